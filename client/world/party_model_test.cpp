/*
 * Drives the party model with frames and checks the roster, leader and notices that result. Most
 * tests go through PartyFixture, which calls DispatchPartyPacket on a party of its own; the last
 * sends frames through RouteWorldPacket and looks at the world state instead. Frames are applied
 * in order and build on each other, so the expected roster depends on what came before. The own id
 * is 77 throughout.
 */
#include "client/world/party_model.h"

#include "client/world/world_routing.h"
#include "client/world/world_session_for_tests.h"
#include "client/world/world_state.h"
#include "tools/realm/realm_party_scene.h"

#include <gtest/gtest.h>

#include <map>

namespace native
{
namespace
{

constexpr std::uint32_t kPartyTestOwnId = 77;

std::vector<std::uint8_t> PartyTestId(std::uint32_t id)
{
    return {static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id >> 16),
            static_cast<std::uint8_t>(id >> 24)};
}

// The lookup captures this, so a copied or moved fixture would still search the first one's map;
// the tests build each fixture in place.
struct PartyFixture
{
    Party party;
    // Brin is both nearby and a member, Dorn is nearby but never joins, and Cael, 9302, is left
    // out so that a lookup for him fails.
    std::map<std::uint32_t, std::string> nearby{{9301, "Brin"}, {9400, "Dorn"}};
    PartyNameLookup lookup = [this](std::uint32_t id) -> std::optional<std::string>
    {
        auto found = nearby.find(id);
        return found == nearby.end() ? std::nullopt : std::optional<std::string>(found->second);
    };

    std::vector<PartyNotice> apply(const WorldPacket& packet)
    {
        return DispatchPartyPacket(party, packet, kPartyTestOwnId, "Aria", lookup);
    }
};

// The payload is the leader's index, the count, then the records back to back; the own character
// isn't among the records unless the caller adds it.
WorldPacket PartyTestList(std::uint8_t leader, std::vector<std::pair<std::uint32_t, std::string>> members)
{
    WorldPacket list{0x0B01, {leader, static_cast<std::uint8_t>(members.size())}};
    for (const auto& [id, name] : members)
    {
        const std::vector<std::uint8_t> record = realm::PartyMemberRecordBytes(id, name, 30, 100, 100);
        list.payload.insert(list.payload.end(), record.begin(), record.end());
    }
    return list;
}

TEST(PartyModel, TheRealmsFramesBuildAndChangeTheRoster)
{
    PartyFixture f;
    std::vector<PartyNotice> notices;
    for (const WorldPacket& frame : realm::PartyFrameSamples(kPartyTestOwnId))
    {
        if (frame.opcode == 0x0B06) // stop before the roster shrinks
            break;
        for (PartyNotice& n : f.apply(frame))
            notices.push_back(n);
    }
    ASSERT_TRUE(f.party.inParty);
    // The own row was appended right after the list, so Cael, who joined later, stands behind it.
    EXPECT_EQ(f.party.memberIds(), (std::vector<std::int32_t>{9301, 77, 9302}));
    EXPECT_EQ(f.party.leaderId, kPartyTestOwnId); // 0x0B07 handed it over
    const PartyMember& brin = *f.party.findMember(9301);
    EXPECT_EQ(brin.name, "Brin");
    EXPECT_EQ(brin.level, 52);
    EXPECT_EQ(brin.hp, 80u);
    EXPECT_EQ(f.party.findMember(77)->name, "Aria");
    // The own row starts with just an id and a name, hence the zero maximum.
    EXPECT_EQ(f.party.findMember(77)->maxHp, 0u);
    const PartyMember& cael = *f.party.findMember(9302);
    ASSERT_EQ(cael.effects.size(), 2u);
    EXPECT_EQ(cael.effects[1].skillId, 44);
    EXPECT_EQ(cael.effects[1].durationMs, 1500u);
    // The row puts MP before SP, so these values mean HP 50, MP 30 and SP 40, followed by their
    // maxima.
    EXPECT_EQ(PartyGaugeRow(cael), (std::array<std::uint32_t, 6>{50, 30, 40, 50, 30, 40}));
    EXPECT_EQ(cael.map, 3);
    EXPECT_FLOAT_EQ(cael.z, -4.5f);
    EXPECT_EQ(cael.level, 41);
    // The last two come from invitation answers: 206 is code 0 with the nearby name, and 346 is
    // code 3, as 343 + 3.
    EXPECT_EQ(notices, (std::vector<PartyNotice>{{207, std::nullopt, kPartySoundJoin},
                                                 {205, "Cael", kPartySoundJoin},
                                                 {307, std::nullopt, kPartySoundNone},
                                                 {206, "Brin", kPartySoundLeave},
                                                 {346, std::nullopt, kPartySoundLeave}}));
}

TEST(PartyModel, LeavingExpellingAndLeadershipNotices)
{
    struct Case
    {
        const char* what;
        WorldPacket frame;
        std::vector<std::int32_t> membersAfter;
        std::vector<PartyNotice> notices;
    };
    // Each frame meets the same party of 9301, 77 and 9302. In the gauge case the bytes 0x55, 0x24
    // are 0x2455, which is 9301, so the member is found and only the gauge number is refused. The
    // cut frame reads as id 0x55, or 85, which matches nobody.
    const std::vector<Case> cases = {
        {"member leaves", {0x0B05, PartyTestId(9301)}, {77, 9302}, {{306, "Brin", kPartySoundNone}}},
        {"unknown leaves", {0x0B05, PartyTestId(5)}, {9301, 77, 9302}, {}},
        {"own leave ends it", {0x0B05, PartyTestId(77)}, {}, {{305, std::nullopt, kPartySoundNone}}},
        {"expelled, nearby name", {0x0B06, PartyTestId(9302)}, {9301, 77}, {}},
        {"expel of a nearby stranger", {0x0B06, PartyTestId(9400)}, {9301, 77, 9302}, {{310, "Dorn", kPartySoundNone}}},
        {"own expel", {0x0B06, PartyTestId(77)}, {}, {{309, std::nullopt, kPartySoundLeave}}},
        {"leader to a member", {0x0B07, PartyTestId(9302)}, {9301, 77, 9302}, {{308, "Cael", kPartySoundNone}}},
        {"leader cleared", {0x0B07, PartyTestId(0)}, {9301, 77, 9302}, {}},
        {"joined twice", {0x0B04, realm::PartyMemberRecordBytes(9302, "Cael", 1, 1, 1)}, {9301, 77, 9302}, {}},
        {"refusal code 7", {0x0B03, {7, 1, 0, 0, 0}}, {9301, 77, 9302}, {{0, std::nullopt, kPartySoundLeave}}},
        {"refusal of a stranger", {0x0B03, {1, 5, 0, 0, 0}}, {9301, 77, 9302}, {}},
        {"gauge type 3", {0x0C01, {0x55, 0x24, 0, 0, 3, 9, 0, 0, 0}}, {9301, 77, 9302}, {}},
        {"the invitation is not the party's", {0x0B02, PartyTestId(9301)}, {9301, 77, 9302}, {}},
        {"a cut frame reads as zero", {0x0C09, {0x55}}, {9301, 77, 9302}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PartyFixture f;
        // Index 0 makes Brin the leader; Cael then joins behind the own character.
        f.apply(PartyTestList(0, {{9301, "Brin"}}));
        f.apply({0x0B04, realm::PartyMemberRecordBytes(9302, "Cael", 40, 90, 90)});
        const std::uint32_t leader = f.party.leaderId;
        EXPECT_EQ(f.apply(c.frame), c.notices);
        EXPECT_EQ(f.party.memberIds(), c.membersAfter);
        // An empty expected roster stands for the player's own leave or expulsion, which also end
        // the party.
        EXPECT_EQ(f.party.inParty, !c.membersAfter.empty());
        // Only a leadership frame or the end of the party may change the leader, so those cases
        // are left out.
        if (c.frame.opcode != 0x0B07 && !c.membersAfter.empty())
        {
            EXPECT_EQ(f.party.leaderId, leader);
        }
        EXPECT_EQ(f.party.findMember(9301) ? f.party.findMember(9301)->hp : 100u, 100u);
    }
}

TEST(PartyModel, MemberListsAppendAndNameTheLeaderByIndex)
{
    PartyFixture f;
    EXPECT_TRUE(f.apply(PartyTestList(0, {})).empty()); // an empty list: no notice, the own character leads
    EXPECT_TRUE(f.party.inParty);
    EXPECT_EQ(f.party.leaderId, kPartyTestOwnId);
    // The second list is appended to the own row left by the first, and its index counts from the
    // start of the whole roster: index 1 is Brin, not the own character.
    f.apply(PartyTestList(1, {{9301, "Brin"}}));
    EXPECT_EQ(f.party.memberIds(), (std::vector<std::int32_t>{77, 9301, 77}));
    EXPECT_EQ(f.party.leaderId, 9301u);
    // The roster now has four rows, so index 9 names nobody.
    f.apply(PartyTestList(9, {}));
    EXPECT_EQ(f.party.leaderId, 9301u); // beyond the list: kept
}

// The receive worker applies party frames to the world state's record and queues the notices;
// the raid frames still wait in their own queue.
TEST(PartyModel, TheWorkerAppliesPartyFramesUnderTheWorldState)
{
    testing::ScriptedWorldSession session;
    std::shared_ptr<WorldState> state = MakeWorldState(kPartyTestOwnId, PlayerStatus{}, AuthoritativeInventory{});
    state->ownName = "Aria";
    SocialRequestSettings social;
    WorldRoutingContext context{session, *state, social, kPartyTestOwnId, 0};
    for (const WorldPacket& frame : realm::PartyJoinScene())
        RouteWorldPacket(frame, context);
    RouteWorldPacket({0x0B0B, {}}, context);
    for (const WorldPacket& frame : realm::PartyInvitationScene())
        RouteWorldPacket(frame, context);
    // Brin came with the list and left again, which leaves the own row alone; the player is not
    // thrown out of the party by that.
    EXPECT_EQ(state->party.memberIds(), (std::vector<std::int32_t>{77}));
    // The join and the leave each queued one notice; the 0x0B0B frame and the invitation added
    // none.
    ASSERT_EQ(state->partyNotices.size(), 2u);
    EXPECT_EQ(state->partyNotices[0].messageId, 207u);
    EXPECT_EQ(state->partyNotices[1], (PartyNotice{306, "Brin", kPartySoundNone}));
    // The invitation ends up among the social requests, carrying the inviter's name, since the
    // party model ignores its opcode.
    ASSERT_EQ(state->socialRequests.size(), 1u);
    EXPECT_EQ(state->socialRequests[0].request.name, "Brin");
}

} // namespace
} // namespace native
