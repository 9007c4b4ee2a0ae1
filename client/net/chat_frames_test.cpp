/*
 * Checks chat decoding against hand-built payloads, and the request builders against expected
 * bytes. Two helpers assemble the payloads. The first test sends a table of frames through the
 * opcode test and the decoder, then tries opcodes that both must turn down. The second inspects
 * built requests, feeds a built whisper back through the decoder as an echo, and checks the
 * refusal messages. It also changes the game code page for a moment and puts it back.
 */
#include "client/net/chat_frames.h"

#include "client/foundation/game_text.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{

// Each piece brings its own length, so zero bytes inside it survive. That holds for literals with
// the s suffix; a plain literal would end at its first NUL.
std::vector<std::uint8_t> ChatTestBytes(std::initializer_list<std::string_view> pieces)
{
    std::vector<std::uint8_t> bytes;
    for (std::string_view piece : pieces)
    {
        bytes.insert(bytes.end(), piece.begin(), piece.end());
    }
    return bytes;
}

// Pads to the width of the wire field. The width is written out because the decoder's constant
// sits in an unnamed namespace of its own source, so changing it there makes these tests fail.
std::string ChatTestName(std::string_view name)
{
    std::string field(name);
    field.resize(21, '\0');
    return field;
}

} // namespace

TEST(ChatFrames, EveryReceivedFormDecodes)
{
    using std::string_literals::operator""s;
    struct Case
    {
        std::uint16_t opcode;
        std::vector<std::uint8_t> payload;
        native::ChatRecord expected;
    };
    // Little-endian: 7 + 1 * 256. The s suffix keeps the two trailing zero bytes.
    const std::string id = "\x07\x01\x00\x00"s; // 263
    // The 3 counts both letters and the NUL.
    const std::string text = "\x03hi\0"s;
    // Expected records are filled in member order: kind, senderId, senderName, outgoing, gmForm,
    // highlight, messageNumber, text. The three neighbouring bools would still compile if swapped,
    // so reordering the struct means revisiting these rows. Both notice rows carry id 263 yet
    // expect 0, and 0xF10A does not count as a GM form. In the 0x40 row the length asks for 64
    // bytes, 8 remain, and the NUL after "hey" ends the text.
    const std::vector<Case> cases = {
        {0x1101, ChatTestBytes({id, text}), {0, 263, "", false, false, false, 0, "hi"}},
        {0xF101, ChatTestBytes({id, text}), {0, 263, "", false, true, false, 0, "hi"}},
        {0x1105, ChatTestBytes({id, text}), {4, 263, "", false, false, false, 0, "hi"}},
        {0x1107, ChatTestBytes({id, text}), {5, 263, "", false, false, false, 0, "hi"}},
        {0x1112, ChatTestBytes({id, text}), {8, 0, "", false, false, false, 0, "hi"}},
        {0xF10A, ChatTestBytes({id, text}), {8, 0, "", false, false, false, 0, "hi"}},
        {0x1103, ChatTestBytes({ChatTestName("Ana"), text}), {2, 0, "Ana", false, false, false, 0, "hi"}},
        {0xF104, ChatTestBytes({ChatTestName("Ana"), text}), {3, 0, "Ana", false, true, false, 0, "hi"}},
        {0x1108, ChatTestBytes({ChatTestName("Ana"), text}), {6, 0, "Ana", false, false, false, 0, "hi"}},
        {0x1111, ChatTestBytes({ChatTestName("Ana"), text}), {7, 0, "Ana", false, false, false, 0, "hi"}},
        {0x1102, ChatTestBytes({"\x01"s, ChatTestName("Bo"), text}), {1, 0, "Bo", true, false, false, 0, "hi"}},
        {0xF102, ChatTestBytes({"\x00"s, ChatTestName("Bo"), text}), {1, 0, "Bo", false, true, false, 0, "hi"}},
        {0x1109, ChatTestBytes({"\x01"s, id, text}), {9, 263, "", false, false, true, 0, "hi"}},
        {0x110A, ChatTestBytes({id, "\x0c\x00"s}), {9, 263, "", false, false, true, 12, ""}},
        // Short payloads read as zero or empty; a length byte past the end keeps what is there.
        {0x1101, {}, {0, 0, "", false, false, false, 0, ""}},
        {0x1101, ChatTestBytes({id, "\x40hey\0tail"s}), {0, 263, "", false, false, false, 0, "hey"}},
        {0x1103, ChatTestBytes({std::string(21, 'N'), "\x02x"s}), {2, 0, std::string(21, 'N'), false, false, false, 0, "x"}},
    };
    for (const Case& c : cases)
    {
        // Adds the opcode to failure messages, since the rows share the same check lines.
        SCOPED_TRACE(c.opcode);
        ASSERT_TRUE(native::IsChatOpcode({c.opcode, {}}));
        const native::ChatRecord record = native::ApplyChatPacket({c.opcode, c.payload});
        EXPECT_EQ(record.kind, c.expected.kind);
        EXPECT_EQ(record.senderId, c.expected.senderId);
        EXPECT_EQ(record.senderName, c.expected.senderName);
        EXPECT_EQ(record.outgoing, c.expected.outgoing);
        EXPECT_EQ(record.gmForm, c.expected.gmForm);
        EXPECT_EQ(record.highlight, c.expected.highlight);
        EXPECT_EQ(record.messageNumber, c.expected.messageNumber);
        EXPECT_EQ(record.text, c.expected.text);
    }
    // Values at the edges of the accepted ranges: the hole at 0x1106, the neighbours 0x110B,
    // 0x1110, 0xF106 and 0xF109, and one opcode from far outside.
    for (std::uint16_t op : {0x1106, 0x110B, 0x1110, 0xF106, 0xF109, 0x0101})
    {
        EXPECT_FALSE(native::IsChatOpcode({op, {}}));
        // Caught by hand because the message is compared too, which EXPECT_THROW does not do. The
        // payload has bytes in it, so the refusal comes from the opcode and not from a short
        // frame.
        try
        {
            native::ApplyChatPacket({op, {1, 2, 3, 4, 5}});
            // Reached only if nothing was thrown.
            ADD_FAILURE() << op;
        }
        catch (const std::runtime_error& failure)
        {
            EXPECT_STREQ(failure.what(), "Unsupported original chat opcode");
        }
    }
    EXPECT_TRUE(native::IsChatRefusalOpcode({0x1106, {}}));
}

TEST(ChatFrames, RequestsCarryTheCutTextAndRoundTrip)
{
    const native::WorldPacket normal = native::BuildChatPacket(0, "hello", true);
    EXPECT_EQ(normal.opcode, 0xF101);
    // The length byte 6 is five letters plus the NUL.
    EXPECT_EQ(normal.payload, (std::vector<std::uint8_t>{6, 'h', 'e', 'l', 'l', 'o', 0}));
    EXPECT_EQ(native::BuildChatPacket(5, "x", true).opcode, 0x1107); // no GM form of yells
    EXPECT_EQ(native::BuildChatPacket(8, "x", false).opcode, 0x1112);

    // A 200-byte text goes out as 127 bytes; a NUL ends it earlier.
    const native::WorldPacket longText = native::BuildChatPacket(2, std::string(200, 'a'), false);
    // 127 + 1 for the NUL; the whole payload is then 1 + 127 + 1 = 129 bytes.
    EXPECT_EQ(longText.payload.front(), 128);
    EXPECT_EQ(longText.payload.size(), 129u);
    // The explicit size 5 puts the NUL inside the string. What remains is a length byte, "ab" and
    // a NUL: 4 bytes.
    EXPECT_EQ(native::BuildChatPacket(2, std::string("ab\0cd", 5), false).payload.size(), 4u);

    // With UTF-8 a character that would cross byte 127 is left out whole.
    const std::uint32_t codePage = native::GameCodePage();
    native::SetGameCodePage(65001);
    // 129 bytes in all. Byte 127 would be the first of the three-byte character, so the cut falls
    // back to 126.
    const native::WorldPacket utf8 = native::BuildChatPacket(0, std::string(126, 'a') + "\xEA\xB0\x80", false);
    native::SetGameCodePage(codePage);
    EXPECT_EQ(utf8.payload.front(), 127); // 126 bytes and the NUL

    // A whisper to a 25-byte name sends 21 bytes of it without a NUL; the server's echo decodes.
    const native::WorldPacket whisper = native::BuildWhisperPacket(std::string(25, 'W'), "psst", false);
    EXPECT_EQ(whisper.opcode, 0x1102);
    EXPECT_EQ(std::string(whisper.payload.begin(), whisper.payload.begin() + 21), std::string(21, 'W'));
    native::WorldPacket echo = whisper;
    // Puts the flag byte of a received whisper in front, which moves the name to offset 1 and the
    // text field to 22, where the decoder looks for them.
    echo.payload.insert(echo.payload.begin(), 1);
    const native::ChatRecord decoded = native::ApplyChatPacket(echo);
    EXPECT_EQ(decoded.senderName, std::string(21, 'W'));
    EXPECT_EQ(decoded.text, "psst");
    EXPECT_TRUE(decoded.outgoing);

    // Kind 9 can be received but has no request; 77 is no kind at all. Both end in the general
    // message, while 1 and 6 have their own.
    const std::pair<std::uint32_t, const char*> refusals[] = {
        {1, "Whispers use the original 1102 builder"},
        {6, "Original 1108 messages are sent only by the server"},
        {9, "Unsupported original chat channel"},
        {77, "Unsupported original chat channel"}};
    for (const auto& [kind, message] : refusals)
    {
        try
        {
            native::BuildChatPacket(kind, "x", false);
            ADD_FAILURE() << kind;
        }
        catch (const std::runtime_error& failure)
        {
            EXPECT_STREQ(failure.what(), message);
        }
    }
}
