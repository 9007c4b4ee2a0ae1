/*
 * Checks the party decoders on hand-made frames: that they refuse opcodes of other frames, walk
 * member records of varying length, and read missing bytes as zero. The last test goes one step
 * further and feeds update frames through the party model, to show which member field each wire
 * position reaches. Longer records come from the realm test helpers, shorter payloads are written
 * out byte by byte.
 */
#include "client/world/party_packets.h"

#include "client/world/party_model.h"
#include "tools/realm/realm_party_scene.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace native
{
namespace
{

TEST(PartyPackets, DecodersRefuseForeignOpcodes)
{
    // Each opcode here belongs to one of the sibling decoders, so a check that merely accepted any
    // party opcode would fail the test.
    const std::vector<std::pair<std::uint16_t, std::function<void(const WorldPacket&)>>> cases = {
        {0x0B04, [](const WorldPacket& p) { ParsePartyList(p); }},
        {0x0B01, [](const WorldPacket& p) { ParsePartyJoin(p); }},
        {0x0B05, [](const WorldPacket& p) { ParsePartyResponse(p); }},
        {0x0B03, [](const WorldPacket& p) { PartyPacketMemberId(p); }},
        {0x0C03, [](const WorldPacket& p) { ParsePartyStatUpdate(p); }},
        {0x0C01, [](const WorldPacket& p) { ParsePartyStatsUpdate(p); }},
        {0x0C09, [](const WorldPacket& p) { ParsePartyPositionUpdate(p); }},
        {0x0C07, [](const WorldPacket& p) { ParsePartyLevelUpdate(p); }},
    };
    for (const auto& [opcode, decode] : cases)
    {
        try
        {
            // The empty payload cannot cause the exception, since short frames read as zeros; only
            // the opcode check can throw.
            decode(WorldPacket{opcode, {}});
            ADD_FAILURE() << std::hex << opcode << " was accepted";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "Unexpected party packet opcode");
        }
    }
}

TEST(PartyPackets, ListRecordsFollowEachOtherPastTheirEffects)
{
    WorldPacket list{0x0B01, {1, 2}};
    const std::vector<std::uint8_t> cael =
        realm::PartyMemberRecordBytes(9302, "Cael", 40, 10, 90, {{31, 2, 60000}, {44, 1, 1500}, {12, 3, 9}});
    // 67 fixed bytes and three effects of 7 bytes each.
    ASSERT_EQ(cael.size(), 67u + 21u);
    const std::vector<std::uint8_t> brin = realm::PartyMemberRecordBytes(9301, "Brin", 52, 80, 100);
    list.payload.insert(list.payload.end(), cael.begin(), cael.end());
    list.payload.insert(list.payload.end(), brin.begin(), brin.end());
    const PartyListPacket decoded = ParsePartyList(list);
    ASSERT_EQ(decoded.members.size(), 2u);
    EXPECT_EQ(decoded.leaderIndex, 1);
    EXPECT_EQ(decoded.members[0].effects.size(), 3u);
    EXPECT_EQ(decoded.members[0].effects[2], (PartyEffectEntry{12, 3, 9}));
    // Brin's record starts at byte 90, after the 2 header bytes and the 88 of Cael's. Skipping or
    // miscounting a single effect would make this id wrong.
    EXPECT_EQ(decoded.members[1].id, 9301u);
    EXPECT_EQ(NameFieldText(decoded.members[1].name), "Brin");
    EXPECT_EQ(decoded.members[1].stats[0], 100u); // A0, the maximum
    EXPECT_EQ(decoded.members[1].stats[1], 80u);
    EXPECT_TRUE(ParsePartyList({0x0B01, {0, 0}}).members.empty());
}

TEST(PartyPackets, ShortPayloadsReadAsZeros)
{
    // A join that ends inside the name: the name bytes present, everything later 0.
    const PartyMemberRecord join = ParsePartyJoin({0x0B04, {5, 0, 0, 0, 'K', 'a'}});
    EXPECT_EQ(join.id, 5u);
    EXPECT_EQ(NameFieldText(join.name), "Ka");
    EXPECT_EQ(join.level, 0);
    EXPECT_TRUE(join.effects.empty());
    // Two of the four id bytes are present; 34 12 reading as 0x1234 also pins the low-byte-first
    // order.
    EXPECT_EQ(PartyPacketMemberId({0x0B05, {0x34, 0x12}}), 0x1234u);
    const PartyStatUpdate stat = ParsePartyStatUpdate({0x0C01, {1, 0, 0, 0, 2}});
    EXPECT_EQ(stat.statIndex, 2);
    EXPECT_EQ(stat.value, 0u);
    std::array<char, kPartyNameFieldBytes> full;
    // With no NUL in the field the text must stop at the field's end, at 21 characters.
    full.fill('x');
    EXPECT_EQ(NameFieldText(full).size(), 21u);
}

TEST(PartyPackets, MemberUpdatesSetTheirPairs)
{
    Party party;
    party.members.push_back(MakePartyMember(ParsePartyJoin({0x0B04, realm::PartyMemberRecordBytes(7, "M", 3, 50, 90)})));
    const auto find = [&party](std::int32_t id) { return party.findMember(id); };
    // Id 7 in four bytes, stat index 2, then the value 33 in four bytes.
    ApplyPartyMemberUpdate({0x0C01, {7, 0, 0, 0, 2, 33, 0, 0, 0}}, find); // B2: the current MP
    EXPECT_EQ(party.members[0].mp, 33u);
    ApplyPartyMemberUpdate({0x0C02, {7, 0, 0, 0, 3, 99, 0, 0, 0}}, find); // index 3: nothing
    EXPECT_EQ(PartyGaugeRow(party.members[0]), (std::array<std::uint32_t, 6>{50, 33, 45, 90, 80, 60}));
    // This frame sets the three maxima in pair order. MP is pair 2, so maxMp takes the third
    // value, 202, and not the second.
    ApplyPartyMemberUpdate({0x0C08, {7, 0, 0, 0, 200, 0, 0, 0, 201, 0, 0, 0, 202, 0, 0, 0}}, find);
    EXPECT_EQ(party.members[0].maxHp, 200u);
    EXPECT_EQ(party.members[0].maxMp, 202u);
    ApplyPartyMemberUpdate({0x0C09, {7, 0, 0, 0, 61, 0}}, find);
    EXPECT_EQ(party.members[0].level, 61);
}

} // namespace
} // namespace native
