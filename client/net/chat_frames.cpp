/*
 * Converts chat traffic both ways between world packets and records, keeping nothing between
 * calls. Decoding first folds a GM or notice opcode onto its 0x11xx counterpart, then picks a
 * payload layout by that opcode: sender id first, fixed-width name first, or one of the special
 * forms. Encoding picks the opcode from the kind and hands the text to a shared field writer,
 * which cuts it before measuring it. Requests carry no sender, so a built packet is not laid out
 * like the frame that comes back.
 */
#include "client/net/chat_frames.h"

#include "client/foundation/game_text.h"
#include "client/net/padded_reads.h"

#include <algorithm>
#include <stdexcept>

namespace native
{
namespace
{

// Fixes where the text field starts as well: offset 21 behind a leading name, 22 when a flag byte
// precedes the name.
constexpr std::size_t kChatNameField = 21;

// The bytes from offset up to the first NUL within count bytes, clipped to the payload.
std::string ChatFrameBytesUpToNul(const std::vector<std::uint8_t>& payload, std::size_t offset, std::size_t count)
{
    // Must come before the subtraction below, which is unsigned and would wrap for an offset past
    // the end.
    if (offset >= payload.size())
    {
        return {};
    }
    // With 13 bytes, offset 5 and count 64, min(64, 8) puts the end at 13.
    const std::size_t end = offset + std::min(count, payload.size() - offset);
    const auto first = payload.begin() + static_cast<std::ptrdiff_t>(offset);
    const auto last = std::find(first, payload.begin() + static_cast<std::ptrdiff_t>(end), std::uint8_t{0});
    return std::string(first, last);
}

// A text field: a length byte counting the text and its NUL, then those bytes.
std::string ChatFrameTextField(const std::vector<std::uint8_t>& payload, std::size_t offset)
{
    // A length byte of 0, or a missing one, gives an empty text.
    return ChatFrameBytesUpToNul(payload, offset + 1, PaddedU8(payload, offset));
}

std::string ChatFrameName(const std::vector<std::uint8_t>& payload, std::size_t offset)
{
    // A name filling the whole field has no NUL and comes back with its full 21 bytes.
    return ChatFrameBytesUpToNul(payload, offset, kChatNameField);
}

// Cut at the first NUL, then to 127 bytes; with UTF-8 as the game code page the cut keeps whole
// characters so the server never receives half of one.
std::string ChatSendText(std::string_view text)
{
    // Without a NUL, find returns npos and substr keeps everything.
    text = text.substr(0, text.find('\0'));
    if (text.size() <= kChatSendTextLimit)
    {
        return std::string(text);
    }
    // 126 ASCII bytes followed by a three-byte character keep 126 bytes under UTF-8, where the
    // plain cut would keep 127.
    const std::size_t keep =
        GameCodePage() == 65001 ? GameTextPrefixLength(text, kChatSendTextLimit) : kChatSendTextLimit;
    return std::string(text.substr(0, keep));
}

void AppendChatTextField(std::vector<std::uint8_t>& payload, std::string_view text)
{
    const std::string cut = ChatSendText(text);
    // The cut has to come first: it bounds the size at 127, so the sum fits the byte. Empty text
    // is sent as 1, 0.
    payload.push_back(static_cast<std::uint8_t>(cut.size() + 1));
    payload.insert(payload.end(), cut.begin(), cut.end());
    payload.push_back(0);
}

} // namespace

// Accepts exactly the opcodes ApplyChatPacket can decode, so a new one must be added in both
// places. The gap at 0x1106 is the refusal, which has its own test.
bool IsChatOpcode(const WorldPacket& packet)
{
    const std::uint16_t op = packet.opcode;
    return (op >= 0x1101 && op <= 0x1105) || (op >= 0x1107 && op <= 0x110A) || op == 0x1111 || op == 0x1112 ||
           (op >= 0xF101 && op <= 0xF105) || op == 0xF10A;
}

bool IsChatRefusalOpcode(const WorldPacket& packet)
{
    return packet.opcode == 0x1106;
}

ChatRecord ApplyChatPacket(const WorldPacket& packet)
{
    const std::vector<std::uint8_t>& p = packet.payload;
    ChatRecord record;
    const std::uint16_t op = packet.opcode;
    record.gmForm = op >= 0xF101 && op <= 0xF105;
    // 0xF104 - 0xE000 gives 0x1104. 0xF10A is mapped by hand because the subtraction would give
    // 0x110A, a frame with another layout.
    const std::uint16_t base = op == 0xF10A ? 0x1112 : (record.gmForm ? static_cast<std::uint16_t>(op - 0xE000) : op);
    auto idForm = [&](std::uint32_t kind)
    {
        record.kind = kind;
        record.senderId = PaddedU32(p, 0);
        record.text = ChatFrameTextField(p, 4);
    };
    auto nameForm = [&](std::uint32_t kind)
    {
        record.kind = kind;
        record.senderName = ChatFrameName(p, 0);
        record.text = ChatFrameTextField(p, kChatNameField);
    };
    switch (base)
    {
    case 0x1101: idForm(0); break;
    case 0x1105: idForm(4); break;
    case 0x1107: idForm(5); break;
    case 0x1112:
        idForm(8);
        record.senderId = 0; // the notice names nobody
        break;
    case 0x1103: nameForm(2); break;
    case 0x1104: nameForm(3); break;
    case 0x1108: nameForm(6); break;
    case 0x1111: nameForm(7); break;
    // The leading flag byte moves the name to offset 1 and the text's length byte to 22.
    // BuildWhisperPacket writes no such byte.
    case 0x1102:
        record.kind = 1;
        record.outgoing = PaddedU8(p, 0) != 0;
        record.senderName = ChatFrameName(p, 1);
        record.text = ChatFrameTextField(p, 1 + kChatNameField);
        break;
    case 0x1109:
        record.kind = 9;
        record.highlight = PaddedU8(p, 0) != 0;
        record.senderId = PaddedU32(p, 1);
        record.text = ChatFrameTextField(p, 5);
        break;
    // Carries a message number in place of text, so the text stays empty; highlight is set here,
    // not read from the frame as for 0x1109.
    case 0x110A:
        record.kind = 9;
        record.senderId = PaddedU32(p, 0);
        record.messageNumber = PaddedU16(p, 4);
        record.highlight = true;
        break;
    default: throw std::runtime_error("Unsupported original chat opcode");
    }
    return record;
}

WorldPacket BuildChatPacket(std::uint32_t kind, std::string_view text, bool gm)
{
    WorldPacket packet;
    switch (kind)
    {
    // Kinds 0, 2, 3 and 4 have a GM opcode; for 5, 7 and 8 the gm argument changes nothing.
    case 0: packet.opcode = gm ? 0xF101 : 0x1101; break;
    case 2: packet.opcode = gm ? 0xF103 : 0x1103; break;
    case 3: packet.opcode = gm ? 0xF104 : 0x1104; break;
    case 4: packet.opcode = gm ? 0xF105 : 0x1105; break;
    case 5: packet.opcode = 0x1107; break;
    case 7: packet.opcode = 0x1111; break;
    case 8: packet.opcode = 0x1112; break;
    case 1: throw std::runtime_error("Whispers use the original 1102 builder");
    case 6: throw std::runtime_error("Original 1108 messages are sent only by the server");
    default: throw std::runtime_error("Unsupported original chat channel");
    }
    AppendChatTextField(packet.payload, text);
    return packet;
}

WorldPacket BuildWhisperPacket(std::string_view addressee, std::string_view text, bool gm)
{
    WorldPacket packet;
    packet.opcode = gm ? 0xF102 : 0x1102;
    // Sizes the payload before copy_n writes into it, and leaves a shorter name padded with zeros.
    // A name of 21 bytes or more fills the field without a NUL.
    packet.payload.assign(kChatNameField, 0);
    std::copy_n(addressee.begin(), std::min(addressee.size(), kChatNameField), packet.payload.begin());
    AppendChatTextField(packet.payload, text);
    return packet;
}

} // namespace native
