/*
 * Builds the payloads of the character service's requests and reads its short status replies. Name
 * check, creation and mutation requests are validated before a packet exists, so bad input throws
 * instead of being sent. Replies are checked for their opcode and then read through padded reads,
 * where a missing byte counts as zero. Nothing here sends, receives or keeps state; the session
 * passes the packets on.
 */
#include "client/net/character_requests.h"
#include "client/net/padded_reads.h"

#include <algorithm>
#include <stdexcept>

namespace native
{
namespace
{

// Appends the low byte first: 0x01020304 becomes 04 03 02 01, the order ParseMutationReply reads
// back.
void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
    {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

void CheckName(std::string_view name)
{
    // The limit counts encoded bytes, not characters. An inner zero byte would end the name early,
    // since the payload marks its end with a zero.
    if (name.empty() || name.size() > kMaxCharacterNameBytes || name.find('\0') != std::string_view::npos)
    {
        throw std::runtime_error(
            "Character name must contain 1-20 encoded bytes without embedded terminators");
    }
}

} // namespace

WorldPacket MakeNameCheckRequest(std::string_view name)
{
    CheckName(name);
    WorldPacket packet{kOpcodeNameCheck, {}};
    packet.payload.assign(name.begin(), name.end());
    packet.payload.push_back(0);
    return packet;
}

WorldPacket MakeCreateCharacterRequest(const CharacterCreation& c)
{
    // The session uses slot as an index into the five roster slots after this call, so the bound
    // of 4 must hold here.
    if (c.slot > 4 || c.family > 3 || c.mode > 3 || c.classId > 5 || c.sex > 1)
    {
        throw std::runtime_error("Invalid original character creation slot, family, mode, class or sex");
    }
    CheckName(c.name);
    const std::uint8_t head[8] = {c.slot,          c.family,        c.mode,    c.appearance[0],
                                  c.appearance[1], c.appearance[2], c.classId, c.sex};
    // The zero fill supplies the name's terminator: a 5-byte name gives 8 + 5 + 1 = 14 bytes, the
    // last left at zero.
    WorldPacket packet{kOpcodeCreateCharacter, std::vector<std::uint8_t>(8 + c.name.size() + 1, 0)};
    std::copy_n(head, 8, packet.payload.begin());
    std::copy(c.name.begin(), c.name.end(), packet.payload.begin() + 8);
    return packet;
}

WorldPacket MakeMutationRequest(std::uint16_t opcode, std::uint32_t characterId)
{
    if (characterId == 0)
    {
        throw std::runtime_error("Character mutation requires a nonzero character identity");
    }
    WorldPacket packet{opcode, {}};
    AppendU32(packet.payload, characterId);
    return packet;
}

WorldPacket MakeRenameRequest(std::uint32_t characterId, std::string_view name)
{
    // Fixed at 25 bytes. At most 20 name bytes are copied, so the last byte stays zero.
    WorldPacket packet{kOpcodeRenameCharacter, std::vector<std::uint8_t>(4 + 21, 0)};
    for (int i = 0; i < 4; ++i)
    {
        packet.payload[i] = static_cast<std::uint8_t>(characterId >> (8 * i));
    }
    std::copy_n(name.begin(), std::min(name.size(), kMaxCharacterNameBytes), packet.payload.begin() + 4);
    return packet;
}

bool ParseNameAvailability(const WorldPacket& packet)
{
    if (packet.opcode != kOpcodeNameCheck)
    {
        throw std::runtime_error("Expected original 0119 character-name availability");
    }
    return PaddedU8(packet.payload, 0) == 1;
}

std::uint8_t ParseCreateStatus(const WorldPacket& packet)
{
    if (packet.opcode != kOpcodeCreateCharacter)
    {
        throw std::runtime_error("Expected original 0102 character-create status");
    }
    return PaddedU8(packet.payload, 0);
}

MutationReply ParseMutationReply(const WorldPacket& packet)
{
    if (packet.opcode != kOpcodeDeleteCharacter && packet.opcode != kOpcodeRestoreCharacter &&
        packet.opcode != kOpcodeEnterWorld)
    {
        throw std::runtime_error("Expected character mutation opcode, status and character identity");
    }
    MutationReply reply;
    reply.status = PaddedU8(packet.payload, 0);
    for (int i = 0; i < 4; ++i)
    {
        // The cast comes before the shift, because a byte promoted to int could not hold a top
        // byte of 0x80 or more shifted by 24.
        reply.characterId |= static_cast<std::uint32_t>(PaddedU8(packet.payload, 1 + i)) << (8 * i);
    }
    return reply;
}

} // namespace native
