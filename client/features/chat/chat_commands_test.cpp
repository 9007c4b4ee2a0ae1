/*
 * Runs typed chat lines through the slash-command handler and checks the packets, messages,
 * actions and channel state that come back. A fixture holds a small message table, a channel state
 * and a context, and its run() hands the same state to every call. Lines run on one fixture
 * therefore build on each other: the open channel, the whisper name, the colour and the trade
 * throttle carry over. The GM test passes text on to RunChatFallbackCommand as well, and the last
 * tests call the filter decision and the word helpers directly.
 */
#include "client/features/chat/chat_commands.h"

#include "client/net/chat_frames.h"

#include <gtest/gtest.h>

namespace
{

using native::ChatChannel;

struct ChatCommandsFixture
{
    // Maps message numbers to command words. /town, /party and /join have no entry here and are
    // still expected to work, so not every command depends on this table.
    native::MessageTable messages{{5076, u"/home"},  {5077, u"/shout"}, {5078, u"/yell"}, {5114, u"/bow"},
                                  {5115, u"/wave"},  {5079, u"/invite"}, {6605, u"/union"}, {6607, u"/colour"},
                                  {6608, u"/nocolour"}, {5081, u"/leave"}};
    native::ChatChannelState state;
    native::ChatCommandContext context;

    ChatCommandsFixture()
    {
        // Points into this same fixture, so a copied fixture would go on using the first one's
        // table.
        context.messages = &messages;
        context.ownName = "Me";
        context.now = 100000;
    }

    native::SlashCommandResult run(std::string_view text) { return native::RunChatSlashCommand(text, state, context); }
};

// The text a chat request carries: a length byte (NUL counted), the bytes and the NUL; whispers
// put the 21-byte addressee first.
std::string SentText(const native::WorldPacket& packet)
{
    // The low byte tells a whisper apart: 0x1102 skips 21 bytes, while 0x1101 and 0xF101 both
    // start at 0.
    const std::size_t at = (packet.opcode & 0xFF) == 0x02 ? 21 : 0;
    // The length byte and the NUL are the least a request can hold; below that the iterators in
    // the return would cross.
    if (packet.payload.size() < at + 2)
        return "<short>";
    // {6, 'h', 'e', 'l', 'l', 'o', 0} gives "hello". The length byte is skipped, not compared with
    // the text.
    return std::string(packet.payload.begin() + static_cast<std::ptrdiff_t>(at) + 1, packet.payload.end() - 1);
}


TEST(ChatCommands, PrefixesPickTheChannelAndTheRequest)
{
    struct Case
    {
        std::string_view text;
        bool gm;
        std::uint16_t opcode;
        ChatChannel channel;
    };
    // A mark picks its channel only with a blank behind it, so "@x" and "@" go out whole as normal
    // chat. The GM flag changes the opcode from 0x1101 to 0xF101 but not the channel.
    const Case cases[] = {
        {"hello", false, 0x1101, ChatChannel::Normal},    {"hello", true, 0xF101, ChatChannel::Normal},
        {"@ hello", false, 0x1105, ChatChannel::Party},   {"# hello", false, 0x1104, ChatChannel::Guild},
        {"~ hello", false, 0x1111, ChatChannel::Area},    {"$ hello", false, 0x1103, ChatChannel::Trade},
        {"! Bob hello", false, 0x1102, ChatChannel::Whisper}, {"@x", false, 0x1101, ChatChannel::Normal},
        {"@", false, 0x1101, ChatChannel::Normal},
    };
    for (const Case& c : cases)
    {
        ChatCommandsFixture f;
        // Starting on Guild shows that plain text really moves the state to Normal instead of just
        // finding it there.
        f.state.channel = ChatChannel::Guild;
        f.context.gmPlayer = c.gm;
        const native::SlashCommandResult result = f.run(c.text);
        ASSERT_EQ(result.packets.size(), 1u) << c.text;
        EXPECT_EQ(result.packets[0].opcode, c.opcode) << c.text;
        EXPECT_EQ(f.state.channel, c.channel) << c.text;
        // Expected text: the two-byte mark is cut off, a whisper also loses its name, and a line
        // without a valid mark stays whole.
        EXPECT_EQ(SentText(result.packets[0]), c.text.size() > 2 && c.text[1] == ' ' ? (c.text[0] == '!' ? "hello" : c.text.substr(2))
                                                                       : c.text)
            << c.text;
    }
}

TEST(ChatCommands, ChannelStaysUntilPlainTextAndPrefixReopensIt)
{
    ChatCommandsFixture f;
    f.run("@ hello");
    EXPECT_EQ(native::ChatChannelPrefix(f.state), "@ ");
    f.run("hi");
    EXPECT_EQ(f.state.channel, ChatChannel::Normal);
    EXPECT_EQ(native::ChatChannelPrefix(f.state), "");
    f.run("! Bob");
    EXPECT_EQ(f.state.whisperTarget, "Bob");
    EXPECT_EQ(native::ChatChannelPrefix(f.state), "! Bob ");
    // Two blanks after the mark still find the name; the body starts three bytes past it.
    const native::SlashCommandResult result = f.run("!  Bob hi");
    ASSERT_EQ(result.packets.size(), 1u);
    // The body offset is the name's length plus three, 3 + 3 = 6. With one blank that is the first
    // letter of the body; with two it is the blank before "hi", which is therefore sent too.
    EXPECT_EQ(SentText(result.packets[0]), " hi");
}

TEST(ChatCommands, TradeLinesAreThrottledAndBlankLinesNotSent)
{
    ChatCommandsFixture f;
    EXPECT_EQ(f.run("$ a").packets.size(), 1u);
    // A gap of exactly 5000 is still refused and 5001 passes. The refused line does not restart
    // the wait, or the third one would fail as well.
    f.context.now += 5000;
    EXPECT_TRUE(f.run("$ a").packets.empty());
    f.context.now += 1;
    EXPECT_EQ(f.run("$ a").packets.size(), 1u);
    EXPECT_TRUE(f.run("   ").packets.empty());
    EXPECT_TRUE(f.run("@   ").packets.empty());
}

TEST(ChatCommands, ColourIndexColoursOutgoingChat)
{
    ChatCommandsFixture f;
    f.run("/chatcolor 2");
    // The stored index is not always the number typed: 1 stays 1, but 2 is stored as 3 and 8 as 9.
    EXPECT_EQ(f.state.colourIndex, 3);
    const native::SlashCommandResult result = f.run("hello");
    ASSERT_EQ(result.packets.size(), 1u);
    // The packet carries the code in front of the text, here "<<005c03hello".
    EXPECT_EQ(SentText(result.packets[0]), native::ChatColourCode("hello", 3));
    struct Case
    {
        std::string_view text;
        std::int32_t colour;
        std::uint32_t message;
    };
    // Numbers out of range and non-numbers reset the colour to 0 with message 484, while -4 is
    // stored as it is and gives no message. A message of 0 in this table means that none is
    // expected.
    for (const Case& c : {Case{"/CHATCOLOR 1", 1, 483}, Case{"/chatcolor 9", 0, 484}, Case{"/chatcolor x", 0, 484},
                          Case{"/chatcolor -4", -4, 0}, Case{"/colour 8", 9, 483}, Case{"/nocolour", 0, 484}})
    {
        ChatCommandsFixture g;
        const native::SlashCommandResult r = g.run(c.text);
        EXPECT_EQ(g.state.colourIndex, c.colour) << c.text;
        EXPECT_EQ(r.messages.empty() ? 0u : r.messages[0].number, c.message) << c.text;
        EXPECT_TRUE(r.packets.empty()) << c.text;
    }
}

TEST(ChatCommands, PlayerCommandsSendTheirRequests)
{
    struct Case
    {
        std::string_view text;
        std::uint16_t opcode;
        std::vector<std::uint8_t> payload;
        std::uint32_t message;
    };
    // "/townhall" acts as "/town" because the word is matched by its beginning, and "/SHOUT" shows
    // that case is ignored. A shout has a two-byte length, low byte first and counting the NUL:
    // "ab" gives 3, 0, and no text gives 0, 0. Names fill 21 bytes, padded with zeros.
    const Case cases[] = {
        {"/town", 0x0556, {}, 251},
        {"/townhall", 0x0556, {}, 251},
        {"/home", 0x0556, {}, 251},
        {"/SHOUT", 0x1201, {0, 0}, 252},
        {"/shout ab", 0x1201, {3, 0, 'a', 'b', 0}, 252},
        {"/bow", 0x0506, {116}, 0},
        {"/wave", 0x0506, {117}, 0},
        {"/party Bob", 0x0B09, {'B', 'o', 'b', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 203},
        {"/join", 0x0B11, std::vector<std::uint8_t>(21, 0), 0},
        {"/leave", 0x0B05, {}, 0},
    };
    for (const Case& c : cases)
    {
        ChatCommandsFixture f;
        const native::SlashCommandResult result = f.run(c.text);
        ASSERT_EQ(result.packets.size(), 1u) << c.text;
        EXPECT_EQ(result.packets[0].opcode, c.opcode) << c.text;
        EXPECT_EQ(result.packets[0].payload, c.payload) << c.text;
        EXPECT_EQ(result.messages.empty() ? 0u : result.messages[0].number, c.message) << c.text;
        EXPECT_FALSE(result.gmCandidate) << c.text;
    }
}

TEST(ChatCommands, BusyPartyAndAuthorityRefusals)
{
    ChatCommandsFixture busy;
    busy.context.busy = true;
    EXPECT_TRUE(busy.run("/town").packets.empty());
    EXPECT_TRUE(busy.run("/bow").packets.empty());
    // An emote word with anything after it is not the emote.
    ChatCommandsFixture idle;
    EXPECT_TRUE(idle.run("/bow ").packets.empty());

    ChatCommandsFixture union_;
    // Role 2 inside a union party may not invite: the command is answered with message 6540 and no
    // request.
    union_.context.inUnionParty = true;
    union_.context.unionRole = 2;
    native::SlashCommandResult result = union_.run("/party Bob");
    EXPECT_TRUE(result.packets.empty());
    EXPECT_EQ(result.messages.at(0).number, 6540u);
    // Role 2 is not offered the union channel, and the line is not a chat option at all.
    EXPECT_TRUE(union_.run("/union \"hello\"").packets.empty());
    // The same line on the same fixture now goes out, so the role alone decides. Only the quoted
    // part is sent.
    union_.context.unionRole = 0;
    result = union_.run("/union \"hello\"");
    ASSERT_EQ(result.packets.size(), 1u);
    EXPECT_EQ(result.packets[0].opcode, 0x1112);
    EXPECT_EQ(SentText(result.packets[0]), "hello");

    ChatCommandsFixture player;
    // With the default authority the command yields message 254 with the player's own name and no
    // action; with authority 5 the same text yields an action holding the number.
    result = player.run("/time 12");
    EXPECT_TRUE(result.actions.empty());
    EXPECT_EQ(result.messages.at(0).number, 254u);
    EXPECT_EQ(result.messages.at(0).p, "Me");
    player.context.authority = 5;
    result = player.run("/time 12");
    ASSERT_EQ(result.actions.size(), 1u);
    EXPECT_EQ(result.actions[0].value, 12u);
    EXPECT_EQ(player.run("/basic").actions.at(0).value, 3u);
}

TEST(ChatCommands, UnknownSlashTextsAreNeverChatAndGmTextsGoFurther)
{
    ChatCommandsFixture player;
    native::SlashCommandResult result = player.run("/nonsense");
    EXPECT_TRUE(result.packets.empty());
    EXPECT_TRUE(result.messages.empty());
    EXPECT_FALSE(result.gmCandidate);
    // A GM command typed by a player is treated like nonsense: nothing marks it for the GM path.
    EXPECT_FALSE(player.run("/extremespeed on").gmCandidate);

    ChatCommandsFixture gm;
    gm.context.gmPlayer = true;
    EXPECT_TRUE(gm.run("/nonsense").gmCandidate);
    EXPECT_TRUE(gm.run("/extremespeed on").gmCandidate);
    // Second stage for lines flagged gmCandidate. Text unknown here too ends in message 253 on
    // channel 31, which the chat log files under its system lines.
    result = native::RunChatFallbackCommand("/nonsense", gm.state, gm.context);
    EXPECT_EQ(result.messages.at(0).number, 253u);
    EXPECT_EQ(result.messages.at(0).channel, 31);
    result = native::RunChatFallbackCommand("/UQCOUNT", gm.state, gm.context);
    EXPECT_EQ(result.packets.at(0).opcode, 0xF204);
    result = native::RunChatFallbackCommand("/noshot", gm.state, gm.context);
    // A GM's "/noshot" goes out under 0xF101, the opcode that a GM's plain chat uses.
    EXPECT_EQ(result.packets.at(0).opcode, 0xF101);
}

TEST(ChatCommands, FilterDecision)
{
    // The number in the second argument decides: 0 lets the line through, 1 and 4 stop it, and 2
    // lets it through with the filter's text, provided the last argument is true. With false the
    // typed text is kept.
    EXPECT_TRUE(native::ChatFilterDecision("a", {"", 0}, true).proceed);
    const native::ChatInputCheck banned = native::ChatFilterDecision("bad", {"bad", 1}, true);
    EXPECT_FALSE(banned.proceed);
    EXPECT_EQ(banned.notice, "bad");
    EXPECT_EQ(native::ChatFilterDecision("bad", {"***", 2}, true).text, "***");
    EXPECT_EQ(native::ChatFilterDecision("bad", {"***", 2}, false).text, "bad");
    EXPECT_FALSE(native::ChatFilterDecision("bad", {"", 4}, true).proceed);
}

TEST(ChatCommands, WordHelpers)
{
    std::size_t position = 0;
    EXPECT_EQ(native::NextWord("  ab  cd", position), "ab");
    // The position ends just past the word, 2 blanks + 2 letters = 4, so a further call can go on
    // from there.
    EXPECT_EQ(position, 4u);
    EXPECT_EQ(native::SecondWord("  ab  cd"), "cd");
    EXPECT_EQ(native::TextAfterFirstWord("  ab  cd"), "  cd");
    // Parsing skips leading blanks and stops at the first non-digit; it fails only if no digit was
    // found at the start. Values too large for 32 bits are held at the nearest limit instead of
    // wrapping.
    EXPECT_EQ(native::ParseDecimal(" -12x").value, -12);
    EXPECT_TRUE(native::ParseDecimal(" -12x").ok);
    EXPECT_FALSE(native::ParseDecimal("x12").ok);
    EXPECT_EQ(native::ParseDecimal("99999999999").value, 2147483647);
    EXPECT_EQ(native::ParseDecimal("-99999999999").value, -2147483647 - 1);
    EXPECT_TRUE(native::StartsWithText("/town", "/town"));
    EXPECT_FALSE(native::StartsWithText("/tow", "/town"));
    // An empty prefix matches nothing, unlike std::string_view::starts_with.
    EXPECT_FALSE(native::StartsWithText("/tow", ""));
    EXPECT_EQ(native::QuotedText("say \"hi\""), "hi");
    // A doubled quote inside the quotes stands for one quote character, and a missing closing
    // quote lets the text run to the end.
    EXPECT_EQ(native::QuotedText("\"a\"\"b\""), "a\"b");
    EXPECT_EQ(native::QuotedText("x \"open"), "open");
    EXPECT_EQ(native::QuotedText("none"), "");
    // A name of 25 characters is cut to 21, which leaves no room for a closing NUL.
    EXPECT_EQ(native::BuildNamedRequest(0xF709, std::string(25, 'n')).payload, std::vector<std::uint8_t>(21, 'n'));
}

} // namespace
