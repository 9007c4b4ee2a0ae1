/*
 * Builds the payload bytes of party frames by hand and returns them as ordered lists of packets.
 * Small append helpers write each number low byte first, and the member record made from them is
 * shared by the join, sample and union scenes. Nothing is kept between calls, so a scene rests on
 * the order of its frames: a member or stranger is introduced before later frames refer to it by
 * bare id, and the end scene leans on the union scene having gone out first.
 */
#include "tools/realm/realm_party_scene.h"

#include <algorithm>
#include <cstring>

namespace realm
{
namespace
{

void PartyPutU16(std::vector<std::uint8_t>& p, std::uint16_t v)
{
    // The cast keeps only the low eight bits, so 0x0C01 is stored as 01 0C.
    p.push_back(static_cast<std::uint8_t>(v));
    p.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PartyPutU32(std::vector<std::uint8_t>& p, std::uint32_t v)
{
    // Shifts by 0, 8, 16 and 24 bits in turn: the id 9301 (0x2455) becomes 55 24 00 00.
    for (int i = 0; i < 4; ++i)
        p.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PartyPutFloat(std::vector<std::uint8_t>& p, float v)
{
    // Copying the bits into an integer sends the float through the same low-byte-first path; 1.0f
    // is 0x3F800000 and becomes 00 00 80 3F.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    PartyPutU32(p, bits);
}

std::vector<std::uint8_t> PartyIdPayload(std::uint32_t id)
{
    std::vector<std::uint8_t> p;
    PartyPutU32(p, id);
    return p;
}

std::vector<std::uint8_t> PartyGaugePayload(std::uint32_t id, std::uint8_t gauge, std::uint32_t value)
{
    std::vector<std::uint8_t> p = PartyIdPayload(id);
    p.push_back(gauge);
    PartyPutU32(p, value);
    return p;
}

} // namespace

// A record without effects takes 67 bytes and each effect adds 7. The fields carry no tags, so a
// changed width or order shifts everything a reader finds after it.
std::vector<std::uint8_t> PartyMemberRecordBytes(std::uint32_t id, const std::string& name,
                                                 std::uint16_t level, std::uint32_t hp, std::uint32_t maxHp,
                                                 const std::vector<PartyEffectSeed>& effects,
                                                 const std::array<float, 3>& place, std::uint16_t map)
{
    std::vector<std::uint8_t> p;
    PartyPutU32(p, id);
    // The name field is always 21 bytes. Stopping at 20 characters keeps the last byte zero
    // however long the name is; "Brin" gives 4 letters and 17 zeros.
    for (std::size_t i = 0; i < 21; ++i)
        p.push_back(i < name.size() && i < 20 ? static_cast<std::uint8_t>(name[i]) : 0);
    PartyPutU16(p, level);
    p.push_back(2);
    // Each maximum goes directly before its current value, the reverse of the parameter order.
    // Only the first pair comes from the caller.
    for (std::uint32_t v : {maxHp, hp, 60u, 45u, 80u, 70u})
        PartyPutU32(p, v);
    PartyPutU16(p, map);
    for (float v : place)
        PartyPutFloat(p, v);
    // The count is a single byte while the loop writes every effect, so callers must stay within
    // 255 effects.
    p.push_back(static_cast<std::uint8_t>(effects.size()));
    for (const PartyEffectSeed& e : effects)
    {
        PartyPutU16(p, e.skill);
        p.push_back(e.level);
        PartyPutU32(p, e.durationMs);
    }
    return p;
}

std::vector<native::WorldPacket> PartyInvitationScene()
{
    std::vector<std::uint8_t> name(21, 0);
    // Copies the four letters without a terminator; the zeros already in the buffer end the name.
    std::memcpy(name.data(), "Brin", 4);
    return {{0x0B09, name}};
}

std::vector<native::WorldPacket> PartyJoinScene(const std::array<float, 3>& place, std::uint16_t map)
{
    std::vector<std::uint8_t> list{0, 1};
    const std::vector<std::uint8_t> brin =
        PartyMemberRecordBytes(kRealmPartyMemberId, "Brin", 52, 100, 100, {}, place, map);
    list.insert(list.end(), brin.begin(), brin.end());
    // The leave must stay the last frame, because PartyFrameSamples removes the final one to keep
    // Brin in the party.
    return {
        {0x0B01, list},
        {0x0C01, PartyGaugePayload(kRealmPartyMemberId, 0, 80)},
        // Brin picks up the demo item 1/1.
        {0x0B08, {static_cast<std::uint8_t>(kRealmPartyMemberId), static_cast<std::uint8_t>(kRealmPartyMemberId >> 8),
                  static_cast<std::uint8_t>(kRealmPartyMemberId >> 16), static_cast<std::uint8_t>(kRealmPartyMemberId >> 24),
                  1, 1}},
        {0x0B05, PartyIdPayload(kRealmPartyMemberId)},
    };
}

std::vector<native::WorldPacket> PartyFrameSamples(std::uint32_t ownId)
{
    std::vector<native::WorldPacket> frames = PartyJoinScene();
    frames.pop_back();
    // Cael has 0 of 90 HP and two effects, so this record is 81 bytes long and covers the effect
    // entries that Brin's record lacks.
    std::vector<std::uint8_t> cael = PartyMemberRecordBytes(9302, "Cael", 40, 0, 90, {{31, 2, 60000}, {44, 1, 1500}});
    frames.push_back({0x0B04, cael});
    frames.push_back({0x0C02, PartyGaugePayload(9302, 2, 120)});
    // One 16-byte payload, the id and three values, serves both 0x0C03 and 0x0C08.
    std::vector<std::uint8_t> three = PartyIdPayload(9302);
    for (std::uint32_t v : {50u, 40u, 30u})
        PartyPutU32(three, v);
    frames.push_back({0x0C03, three});
    frames.push_back({0x0C08, three});
    std::vector<std::uint8_t> position = PartyIdPayload(9302);
    PartyPutU16(position, 3);
    for (float v : {10.0f, 2.0f, -4.5f})
        PartyPutFloat(position, v);
    frames.push_back({0x0C07, position});
    std::vector<std::uint8_t> level = PartyIdPayload(9302);
    PartyPutU16(level, 41);
    frames.push_back({0x0C09, level});
    frames.push_back({0x0B07, PartyIdPayload(ownId)});
    std::vector<std::uint8_t> reply{0};
    PartyPutU32(reply, kRealmPartyMemberId);
    frames.push_back({0x0B03, reply});
    // The 0x0B03 frame already holds its own copy of the bytes, so only the next frame carries the
    // 3.
    reply[0] = 3;
    frames.push_back({0x0B15, reply});
    frames.push_back({0x0B06, PartyIdPayload(9302)});
    frames.push_back({0x0B05, PartyIdPayload(ownId)});
    return frames;
}

std::vector<native::WorldPacket> UnionPartyScene(bool playerLeads, float x, float z)
{
    std::vector<native::WorldPacket> frames;
    std::vector<std::uint8_t> list{0, 1};
    const std::vector<std::uint8_t> brin = PartyMemberRecordBytes(kRealmPartyMemberId, "Brin", 52, 100, 100);
    list.insert(list.end(), brin.begin(), brin.end());
    frames.push_back({0x0B01, list});
    // Formation: option 1, loot rule 2, leader slot 0 (Brin), sub-leader slot 1 (the player).
    std::vector<std::uint8_t> form{1, 1};
    PartyPutU32(form, 2);
    // The leader's slot goes first, then the sub-leader's: 0 and 1 by default, 1 and 0 when the
    // player leads.
    PartyPutU32(form, playerLeads ? 1 : 0);
    PartyPutU32(form, playerLeads ? 0 : 1);
    frames.push_back({0x0B0E, form});
    // The second and third bytes repeat the leader and sub-leader slots of the formation, so both
    // frames must change together.
    std::vector<std::uint8_t> roster{0, static_cast<std::uint8_t>(playerLeads ? 1 : 0),
                                     static_cast<std::uint8_t>(playerLeads ? 0 : 1), 2, 0, 0, 1, 1};
    // Cael's slot precedes the record; the exchange below names the same slot 6.
    PartyPutU16(roster, 6);
    const std::vector<std::uint8_t> cael = PartyMemberRecordBytes(9302, "Cael", 40, 70, 90);
    roster.insert(roster.end(), cael.begin(), cael.end());
    frames.push_back({0x0B0B, roster});
    frames.push_back({0x0C0A, PartyGaugePayload(9302, 0, 55)});
    std::vector<std::uint8_t> swap;
    // Slot 1 is the player and slot 6 is Cael.
    PartyPutU32(swap, 1);
    PartyPutU32(swap, 6);
    PartyPutU32(swap, 0);
    PartyPutU32(swap, 0);
    frames.push_back({0x0B12, swap});
    std::vector<std::uint8_t> effect = PartyIdPayload(kRealmPartyMemberId);
    PartyPutU16(effect, 1);
    effect.push_back(1);
    frames.push_back({0x0C0E, effect});
    std::vector<std::uint8_t> marker = PartyIdPayload(kRealmPartyMemberId);
    marker.insert(marker.end(), {1, 0, 0});
    PartyPutU16(marker, 1);
    marker.push_back(0);
    PartyPutU32(marker, 0);
    for (float v : {120.0f, 5.0f, 340.0f})
        PartyPutFloat(marker, v);
    frames.push_back({0xFE71, marker});
    if (!playerLeads)
    {
        // The stranger stands in view (0x0201) with its name in its looks (0x0303), so the
        // invitation, which carries only the id, can name it.
        std::vector<std::uint8_t> seen(27, 0);
        std::copy_n(PartyIdPayload(kRealmStrangerId).begin(), 4, seen.begin());
        // x fills bytes 7 to 10 and z bytes 15 to 18; the four bytes between them stay zero.
        std::memcpy(seen.data() + 7, &x, 4);
        std::memcpy(seen.data() + 15, &z, 4);
        frames.push_back({0x0201, seen});
        // The buffer is 97 bytes long. The name starts at offset 70 (19 + 3 * 17) in a field of 21
        // bytes, and the zero fill ends it.
        std::vector<std::uint8_t> looks(19 + 3 * 17 + 21 + 6, 0);
        std::copy_n(PartyIdPayload(kRealmStrangerId).begin(), 4, looks.begin());
        looks[11] = 2; // body size
        const std::string name = kRealmStrangerName;
        std::copy(name.begin(), name.end(), looks.begin() + 19 + 3 * 17);
        frames.push_back({0x0303, looks});
        frames.push_back({0x0B02, PartyIdPayload(kRealmStrangerId)});
    }
    return frames;
}

std::vector<native::WorldPacket> UnionPartyEndScene()
{
    return {{0x0B0D, PartyIdPayload(9302)}, {0x0B16, {}}};
}

} // namespace realm
