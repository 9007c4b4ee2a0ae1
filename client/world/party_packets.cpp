/*
 * Turns party frames into plain structs and builds the party requests, keeping no state between
 * calls. Each decoder checks the opcode first and then reads little-endian fields: fixed layouts
 * by payload offset, member records through a cursor because their length varies with the effects.
 * The list and join decoders share one record reader, and the requests that carry an id share one
 * builder.
 */
#include "client/world/party_packets.h"

#include "client/world/world_payloads.h"

#include <algorithm>
#include <bit>
#include <initializer_list>
#include <stdexcept>

namespace native
{
namespace
{

// A decoder that serves several frames passes all of their opcodes, and the payload is not read
// until one of them matches.
void RequirePartyOpcode(const WorldPacket& packet, std::initializer_list<std::uint16_t> opcodes)
{
    if (std::find(opcodes.begin(), opcodes.end(), packet.opcode) == opcodes.end())
        throw std::runtime_error("Unexpected party packet opcode");
}

float ReadPartyRecordFloat(PayloadCursor& in)
{
    // The wire holds the raw 32 bits of the float, so they are reinterpreted and not converted:
    // 0x3F800000 becomes 1.0f, where a numeric cast would give 1065353216.
    return std::bit_cast<float>(in.readU32());
}

WorldPacket PartyIdRequest(std::uint16_t opcode, std::uint32_t id)
{
    WorldPacket packet{opcode, {}};
    // Low byte first: id 0x1234 goes out as 34 12 00 00.
    for (int i = 0; i < 4; ++i)
        packet.payload.push_back(static_cast<std::uint8_t>(id >> (8 * i)));
    return packet;
}

} // namespace

std::string NameFieldText(const std::array<char, kPartyNameFieldBytes>& field)
{
    const auto end = std::find(field.begin(), field.end(), '\0');
    return std::string(field.begin(), end);
}

PartyMemberRecord ReadPartyMemberRecord(PayloadCursor& in)
{
    PartyMemberRecord r;
    r.id = in.readU32();
    for (char& c : r.name)
        c = static_cast<char>(in.readU8());
    r.level = in.readU16();
    r.characterClass = in.readU8();
    for (std::uint32_t& value : r.stats)
        value = in.readU32();
    r.map = in.readU16();
    r.x = ReadPartyRecordFloat(in);
    r.y = ReadPartyRecordFloat(in);
    r.z = ReadPartyRecordFloat(in);
    // The count decides how far the cursor moves, 7 bytes per effect, so the next record of a list
    // is found only if every entry is read here. A count larger than the payload holds still
    // yields that many entries, the missing ones zero.
    const std::uint8_t count = in.readU8();
    r.effects.reserve(count);
    for (std::uint8_t i = 0; i < count; ++i)
    {
        PartyEffectEntry e;
        e.skillId = in.readU16();
        e.skillLevel = in.readU8();
        e.durationMs = in.readU32();
        r.effects.push_back(e);
    }
    return r;
}

PartyListPacket ParsePartyList(const WorldPacket& packet)
{
    RequirePartyOpcode(packet, {0x0B01});
    PayloadCursor in(packet.payload);
    PartyListPacket list;
    list.leaderIndex = in.readU8();
    const std::uint8_t count = in.readU8();
    list.members.reserve(count);
    for (std::uint8_t i = 0; i < count; ++i)
        list.members.push_back(ReadPartyMemberRecord(in));
    return list;
}

PartyMemberRecord ParsePartyJoin(const WorldPacket& packet)
{
    RequirePartyOpcode(packet, {0x0B04});
    PayloadCursor in(packet.payload);
    return ReadPartyMemberRecord(in);
}

PartyResponse ParsePartyResponse(const WorldPacket& packet)
{
    RequirePartyOpcode(packet, {0x0B03, 0x0B15});
    // The layout BuildPartyAnswer writes: the answer in byte 0, the id in bytes 1 to 4.
    return {PayloadByteAt(packet.payload, 0), PayloadU32At(packet.payload, 1)};
}

std::uint32_t PartyPacketMemberId(const WorldPacket& packet)
{
    RequirePartyOpcode(packet, {0x0B02, 0x0B05, 0x0B06, 0x0B07});
    return PayloadU32At(packet.payload, 0);
}

PartyStatUpdate ParsePartyStatUpdate(const WorldPacket& packet)
{
    RequirePartyOpcode(packet, {0x0C01, 0x0C02});
    return {PayloadU32At(packet.payload, 0), PayloadByteAt(packet.payload, 4), PayloadU32At(packet.payload, 5)};
}

PartyStatsUpdate ParsePartyStatsUpdate(const WorldPacket& packet)
{
    RequirePartyOpcode(packet, {0x0C03, 0x0C08});
    return {PayloadU32At(packet.payload, 0),
            {PayloadU32At(packet.payload, 4), PayloadU32At(packet.payload, 8), PayloadU32At(packet.payload, 12)}};
}

PartyPositionUpdate ParsePartyPositionUpdate(const WorldPacket& packet)
{
    RequirePartyOpcode(packet, {0x0C07});
    const Payload& p = packet.payload;
    // The 16-bit map puts the floats at offsets 6, 10 and 14, so a full frame has 18 bytes.
    return {PayloadU32At(p, 0), PayloadU16At(p, 4), PayloadFloatAt(p, 6), PayloadFloatAt(p, 10), PayloadFloatAt(p, 14)};
}

PartyLevelUpdate ParsePartyLevelUpdate(const WorldPacket& packet)
{
    RequirePartyOpcode(packet, {0x0C09});
    return {PayloadU32At(packet.payload, 0), PayloadU16At(packet.payload, 4)};
}

WorldPacket BuildPartyInvitation(std::uint32_t targetId)
{
    return PartyIdRequest(0x0B02, targetId);
}

WorldPacket BuildPartyAnswer(bool unionForm, std::uint8_t answer, std::uint32_t ownId)
{
    WorldPacket packet = PartyIdRequest(unionForm ? 0x0B15 : 0x0B03, ownId);
    // The answer goes in front of the id already written: answer 1 with id 7 gives 01 07 00 00 00.
    packet.payload.insert(packet.payload.begin(), answer);
    return packet;
}

WorldPacket BuildPartyLeave()
{
    return {0x0B05, {}};
}

WorldPacket BuildPartyExpel(std::uint32_t targetId)
{
    return PartyIdRequest(0x0B06, targetId);
}

WorldPacket BuildPartyLeaderChange(std::uint32_t targetId)
{
    return PartyIdRequest(0x0B07, targetId);
}

} // namespace native
