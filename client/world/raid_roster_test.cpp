/*
 * Feeds hand-built raid frames to ApplyRaidPacket and checks the state they leave in the roster
 * and party as well as the RaidUpdate they return. RaidFixture keeps roster, party and identity
 * across the frames of one test, so the order of steps inside a test matters. The last test uses
 * no fixture and covers the request builders and field parsers.
 */
#include "client/world/raid_roster.h"

#include "tools/realm/realm_party_scene.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

constexpr std::uint32_t kRaidOwn = 77;

// Lays a 32-bit value out low byte first: 999 is 0x3E7 and becomes E7 03 00 00.
std::vector<std::uint8_t> RaidWord(std::uint32_t v)
{
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

// Leader and sub-leader are given by slot number, not by position in the list. The member count is
// one byte, so the list must stay under 256.
WorldPacket RaidRosterFrame(std::uint8_t leaderSlot, std::uint8_t subSlot,
                            const std::vector<std::tuple<std::uint16_t, std::uint32_t, std::string>>& members)
{
    WorldPacket frame{0x0B0B, {0, leaderSlot, subSlot, 2, 0, 0, 1, static_cast<std::uint8_t>(members.size())}};
    for (const auto& [slot, id, name] : members)
    {
        frame.payload.push_back(static_cast<std::uint8_t>(slot));
        frame.payload.push_back(static_cast<std::uint8_t>(slot >> 8));
        const std::vector<std::uint8_t> record = realm::PartyMemberRecordBytes(id, name, 40, 50, 100);
        frame.payload.insert(frame.payload.end(), record.begin(), record.end());
    }
    return frame;
}

struct RaidFixture
{
    RaidRoster roster;
    Party party;
    RaidIdentity identity{kRaidOwn, std::nullopt};

    RaidUpdate apply(const WorldPacket& packet) { return ApplyRaidPacket(roster, party, packet, identity); }
    // Sets active and ownRole by hand because the roster frame leaves active at 0. The player sits
    // in slot 3 (3 / 6 = group 0) and Far in slot 14 (14 / 6 = group 2).
    void fill(std::int32_t ownRole)
    {
        apply(RaidRosterFrame(0, 1, {{0, 10, "Lead"}, {1, 11, "Sub"}, {3, kRaidOwn, "Aria"}, {14, 12, "Far"}}));
        roster.active = 1;
        roster.ownRole = ownRole;
    }
};

TEST(RaidRoster, RosterFrameFillsSlotsLeadersAndOwnGroup)
{
    RaidFixture f;
    // Leader slot 2 is the second entry, id 11, and sub-leader slot 0 is id 10, so the checks
    // below tell a lookup by slot from one by list position.
    const RaidUpdate update =
        f.apply(RaidRosterFrame(2, 0, {{0, 10, "Lead"}, {2, 11, "Sub"}, {7, kRaidOwn, "Aria"}, {31, 12, "Beyond"}}));
    EXPECT_EQ(f.roster.roster.size(), 3u); // slot 31 has no place in the five groups
    EXPECT_EQ(f.roster.leaderId, 11u);
    EXPECT_EQ(f.roster.subLeaderId, 10u);
    EXPECT_EQ(f.roster.lootRule, 2);
    EXPECT_EQ(f.roster.option, 1);
    EXPECT_EQ(f.roster.ownGroup, 1);
    EXPECT_TRUE(update.groupChanged);
    EXPECT_TRUE(update.notices.empty());
    EXPECT_EQ(f.roster.active, 0); // the roster frame alone does not make a union party
}

TEST(RaidRoster, RolesDeparturesAndSwaps)
{
    RaidFixture f;
    f.fill(1);
    // The player, sub-leader, is made leader.
    RaidUpdate update = f.apply({0x0B17, RaidWord(kRaidOwn)});
    EXPECT_EQ(f.roster.ownRole, 0);
    EXPECT_EQ(update.notices, (std::vector<RaidRosterNotice>{{307, std::nullopt, 0}}));
    // Another member made sub-leader while the player is sub-leader.
    f.roster.ownRole = 1;
    // Id 12 is Far in slot 14; the player gives up role 1 and becomes a plain member, role 2.
    update = f.apply({0x0B13, RaidWord(12)});
    EXPECT_EQ(f.roster.ownRole, 2);
    EXPECT_EQ(update.notices, (std::vector<RaidRosterNotice>{{6515, std::string("Far"), 0}}));
    // A stranger leaving changes nothing.
    update = f.apply({0x0B0D, RaidWord(999)});
    EXPECT_TRUE(update.notices.empty());
    EXPECT_EQ(f.roster.roster.size(), 4u);
    // Swapping the own slot 3 with slot 14.
    update = f.apply({0x0B12, [] {
                          std::vector<std::uint8_t> p = RaidWord(3);
                          const std::vector<std::uint8_t> b = RaidWord(14);
                          p.insert(p.end(), b.begin(), b.end());
                          return p;
                      }()});
    EXPECT_EQ(f.roster.ownGroup, 2);
    EXPECT_TRUE(update.groupChanged);
    EXPECT_EQ(f.roster.roster.at(3).name, "Far");
    // Counts the exchange alone: the roster and role frames before it left the counter at 0.
    EXPECT_EQ(f.roster.changes, 1u);
}

TEST(RaidRoster, DisbandReleasesEveryoneAndRemembersTheWindow)
{
    RaidFixture f;
    f.fill(2);
    f.roster.windowVisible = 1;
    const RaidUpdate update = f.apply({0x0B16, {}});
    // The ids come in slot order (0, 1, 3, 14), so 77 stands before 12.
    EXPECT_EQ(update.releasedIds, (std::vector<std::uint32_t>{10, 11, kRaidOwn, 12}));
    EXPECT_EQ(update.notices, (std::vector<RaidRosterNotice>{{6531, std::nullopt, 0}}));
    EXPECT_EQ(update.visibility, std::optional<bool>(true));
    EXPECT_TRUE(f.roster.roster.empty());
    EXPECT_EQ(f.roster.ownRole, -1);
    EXPECT_EQ(f.roster.ownGroup, -1);
    // The player's own expulsion ends it too, with its own notice kind.
    f.fill(2);
    const RaidUpdate expelled = f.apply({0x0B1A, RaidWord(kRaidOwn)});
    EXPECT_EQ(expelled.notices, (std::vector<RaidRosterNotice>{{6533, std::nullopt, 2}}));
    // Unlike a disband, an expulsion releases no ids, so releasedIds cannot serve as the sign that
    // the union party ended.
    EXPECT_TRUE(expelled.releasedIds.empty());
}

TEST(RaidRoster, FormationTurnsThePartyIntoTheRoster)
{
    RaidFixture f;
    // The position in the party list becomes the roster slot: 20 takes slot 0, 21 slot 1 and the
    // player slot 2.
    for (std::int32_t id : {20, 21, static_cast<std::int32_t>(kRaidOwn)})
    {
        PartyMember m;
        m.id = id;
        f.party.members.push_back(m);
    }
    f.party.inParty = true;
    // A leader slot beyond the party: the roster holds the party, nothing else changes.
    std::vector<std::uint8_t> beyond{1, 0, 1, 0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0};
    // The leader slot here is 9 while the party fills slots 0 to 2, so the formation stops once
    // the roster is filled and the party stays in use.
    RaidUpdate update = f.apply({0x0B0E, beyond});
    EXPECT_EQ(f.roster.roster.size(), 3u);
    EXPECT_EQ(f.roster.active, 0);
    EXPECT_TRUE(f.party.inParty);
    f.identity.windowVisibleText = "false"; // only the exact "FALSE" hides the window
    std::vector<std::uint8_t> form{1, 1, 4, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    update = f.apply({0x0B0E, form});
    EXPECT_EQ(f.roster.active, 1);
    EXPECT_EQ(f.roster.ownRole, 2);
    EXPECT_EQ(f.roster.windowVisible, 1);
    EXPECT_EQ(f.roster.ownGroup, 0);
    EXPECT_EQ(f.roster.lootRule, 4);
    EXPECT_FALSE(f.party.inParty);
    EXPECT_TRUE(f.party.members.empty());
    EXPECT_EQ(update.notices, (std::vector<RaidRosterNotice>{{6532, std::nullopt, 0}}));
    // The party was emptied, so the answer now comes from the roster, where leader slot 0 made id
    // 20 the leader.
    EXPECT_TRUE(IsNotGroupLeader(f.party, f.roster, 21));
    EXPECT_FALSE(IsNotGroupLeader(f.party, f.roster, 20));
}

TEST(RaidRoster, NoticesForCodesLootAndOption)
{
    RaidFixture f;
    // One fixture without members serves all the cases, so the notices listed here do not depend
    // on a filled roster.
    const std::vector<std::pair<WorldPacket, std::vector<std::int32_t>>> cases = {
        {{0x0B19, RaidWord(12)}, {6535}}, {{0x0B19, RaidWord(7)}, {}},   {{0x0B0F, RaidWord(2)}, {6517}},
        {{0x0B0F, RaidWord(3)}, {}},      {{0x0B10, {1}}, {6520}},        {{0x0B10, {0}}, {6521}},
        {{0x0C01, RaidWord(1)}, {}}, // not a raid frame
    };
    for (const auto& [packet, ids] : cases)
    {
        std::vector<std::int32_t> got;
        for (const RaidRosterNotice& n : f.apply(packet).notices)
            got.push_back(n.messageId);
        EXPECT_EQ(got, ids) << std::hex << packet.opcode;
    }
}

TEST(RaidRoster, RequestsAndNameFields)
{
    EXPECT_EQ(BuildRaidNameRequest(0x0B18, std::string(30, 'n')).payload.size(), 21u);
    EXPECT_EQ(BuildRaidFormRequest(1, 4).payload, (std::vector<std::uint8_t>{1, 1, 4, 0, 0, 0}));
    EXPECT_EQ(BuildRaidSlotSwapRequest(3, 14).payload.size(), 8u);
    // The round trip shows that the NUL padding after the four letters is dropped on reading.
    EXPECT_EQ(ParseRaidName(BuildRaidNameRequest(0x0B09, "Brin")), "Brin");
    EXPECT_THROW(ParseRaidName({0x0B11, {}}), std::runtime_error);
    EXPECT_THROW(ParseRaidWord({0x0B0E, {}}), std::runtime_error);
}

} // namespace
} // namespace native
