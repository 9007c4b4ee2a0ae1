/*
 * Checks the menu rules from player_menu.cpp without a window or a connection. Contexts start from
 * one baseline target and are changed a field at a time, so each expected list shows the effect of
 * the last change. The remaining tests cover the row geometry, the results of running actions and
 * the union lists by role.
 */
#include "client/features/skills_party/player_menu.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

constexpr std::uint32_t kMenuOwn = 77;

// The zero defaults matter here: both factions are 0 and so equal, no stall is open and no duel
// runs. Guild rank stays 255, which keeps entry 7 out until a case sets a rank.
PlayerMenuContext Stranger()
{
    PlayerMenuContext c;
    c.targetId = 9;
    c.ownId = kMenuOwn;
    c.targetKnown = true;
    c.allowFar = true;
    c.distance = 5.0f;
    return c;
}

TEST(PlayerMenu, ActionsForTargets)
{
    struct Case
    {
        const char* name;
        PlayerMenuContext context;
        std::vector<std::int32_t> actions;
    };
    std::vector<Case> cases;
    {
        PlayerMenuContext self = Stranger();
        self.targetId = kMenuOwn;
        cases.push_back({"self alone", self, {100}});
        // Leading a party on one's own character swaps whisper for entry 3, so the list goes from
        // {100} to {3}.
        self.inParty = true;
        self.partyLeaderId = kMenuOwn;
        self.targetInParty = true;
        self.partyCount = 3;
        cases.push_back({"self leading", self, {3}});
    }
    {
        PlayerMenuContext c = Stranger();
        c.inParty = true;
        c.partyLeaderId = kMenuOwn;
        c.partyCount = 6;
        cases.push_back({"leader of six", c, {0, 5, 6, 9, 100}});
        // Only the count changes, from 6 to 7, which removes the invitation and nothing else.
        c.partyCount = 7;
        cases.push_back({"leader of seven", c, {5, 6, 9, 100}});
        c.targetInParty = true;
        cases.push_back({"leader on a member", c, {1, 2, 5, 6, 9, 100}});
    }
    {
        PlayerMenuContext c = Stranger();
        c.targetMarketOpen = 1;
        cases.push_back({"open stall", c, {0, 4, 100}}); // no inspection of a character at its stall
        c.targetMarketOpen = 0;
        // Own mode 2 against the default target mode 0 is the pair that brings in entry 8.
        c.ownMode = 2;
        cases.push_back({"mode match", c, {0, 5, 6, 8, 9, 100}});
    }
    {
        PlayerMenuContext c = Stranger();
        // The leader id alone satisfies the match rule; inParty stays false, so the invitation is
        // allowed as well. At 12, past the limit of 10, entries 5, 6 and 9 disappear.
        c.partyLeaderId = kMenuOwn;
        c.guildRank = 2;
        c.targetGuildValue = 5;
        c.distance = 12.0f;
        cases.push_back({"far match", c, {0, 7, 100}});
        c.allowFar = false;
        cases.push_back({"far match, not in the world", c, {7, 100}});
    }
    for (const Case& c : cases)
        EXPECT_EQ(PlayerMenuActions(c.context), c.actions) << c.name;
}

TEST(PlayerMenu, RowsAndOpening)
{
    PlayerMenu menu;
    EXPECT_THROW(menu.open(10, 10, 0, u"x", {0}), std::runtime_error);
    EXPECT_THROW(menu.open(10, 10, 9, u"x", {}), std::runtime_error);
    menu.open(110, 110, 9, u"Brin", {0, 5, 100});
    EXPECT_EQ(menu.top, 100);
    // The menu opened at 110 has its top at 100, so three rows run from 110 to 155. The shared
    // edge 125 belongs to row 0, and 155 misses because the frame excludes its own bottom edge.
    const std::vector<std::pair<std::int32_t, std::int32_t>> cases = {
        {110, 0}, {125, 0}, {126, 1}, {154, 2}, {155, -1}, {105, -1}};
    for (const auto& [y, row] : cases)
        EXPECT_EQ(menu.rowAt(140, y), row) << "y " << y;
    // The point is inside the frame, which starts past x 100, but one short of the text band at
    // 110.
    EXPECT_EQ(menu.rowAt(109, 115), -1); // left of the text band
    menu.close();
    EXPECT_EQ(menu.rowAt(140, 115), -1);
}

TEST(PlayerMenu, RunningActions)
{
    PlayerMenuActionInput in;
    in.targetId = 9;
    in.targetSeen = true;
    in.sameFaction = true;
    PlayerMenuResult r = RunPlayerMenuAction(0, in);
    ASSERT_TRUE(r.packet);
    EXPECT_EQ(r.packet->opcode, 0x0B02);
    EXPECT_EQ(r.packet->payload, (std::vector<std::uint8_t>{9, 0, 0, 0}));
    EXPECT_EQ(r.messageId, 203);
    EXPECT_EQ(RunPlayerMenuAction(3, in).messageId, 358);
    EXPECT_FALSE(RunPlayerMenuAction(4, in).packet); // no market access
    EXPECT_FALSE(RunPlayerMenuAction(8, in).packet); // no selection
    // Entry 9 depends on the selection and its distance: 3.5 is over the limit of 3 and gives the
    // message, 2.0 gives the packet.
    in.selectedId = 9;
    in.distance = 3.5f;
    r = RunPlayerMenuAction(9, in);
    EXPECT_FALSE(r.packet);
    EXPECT_EQ(r.messageId, 233);
    EXPECT_EQ(r.messageKind, 31);
    EXPECT_TRUE(r.card);
    in.distance = 2.0f;
    EXPECT_EQ(RunPlayerMenuAction(9, in).packet->opcode, 0x0307);
    EXPECT_TRUE(RunPlayerMenuAction(100, in).whisper);
    EXPECT_THROW(RunPlayerMenuAction(10, in), std::runtime_error);
    // The target is checked before the action, so even the valid action 0 throws for id 0.
    in.targetId = 0;
    EXPECT_THROW(RunPlayerMenuAction(0, in), std::runtime_error);
    EXPECT_EQ(PlayerMenuActionLabel(9), 5421);
    EXPECT_EQ(PlayerMenuActionLabel(6513), 6513);
    EXPECT_THROW(PlayerMenuActionLabel(6511), std::runtime_error);
}

TEST(UnionMenus, ActionsByRole)
{
    RaidRoster roster;
    PartyMember lead, sub, own;
    lead.id = 10;
    sub.id = 11;
    sub.name = "Sub";
    own.id = static_cast<std::int32_t>(kMenuOwn);
    // Slots and ids differ on purpose: slot 1 holds member 11, so mixing up the two in a lookup
    // would show.
    roster.insertMember(0, lead);
    roster.insertMember(1, sub);
    roster.insertMember(2, own);
    roster.active = 1;
    roster.subLeaderId = 11;
    roster.ownRole = 0;
    UnionMemberInfo info{11, kMenuOwn, false, {}};
    // Member 11 is already the sub-leader, so 6508 is missing from the full list of role 0.
    EXPECT_EQ(UnionMenuActions(2, roster, info), (std::vector<std::int32_t>{6506, 6507, 6509, 6510}));
    info.memberId = kMenuOwn;
    EXPECT_EQ(UnionMenuActions(2, roster, info), (std::vector<std::int32_t>{6506}));
    roster.ownRole = 2;
    roster.windowOpen = 1;
    EXPECT_EQ(UnionMenuActions(1, roster, info), (std::vector<std::int32_t>{6501, 6503, 6505}));
    roster.ownRole = 1;
    info.hasTarget = true;
    info.target = Stranger();
    // Target 9 is not in the roster, so role 1 gets 6513 first and then the entries
    // TargetMenuFlags allows for a target without a stall.
    EXPECT_EQ(UnionMenuActions(3, roster, info), (std::vector<std::int32_t>{6513, 5, 6, 9}));
    const UnionMenuResult whisper = RunUnionMenuAction(6510, roster, 1, 0, 0);
    EXPECT_EQ(whisper.whisperName, std::optional<std::string>("Sub"));
    EXPECT_FALSE(RunUnionMenuAction(6507, roster, 20, 0, 0).packet); // an empty slot
    // Running an action does not consult the role: ownRole is 1 here, and 6509 still gives its
    // packet because slot 1 is filled.
    EXPECT_EQ(RunUnionMenuAction(6509, roster, 1, 0, 0).packet->opcode, 0x0B1A);
}

} // namespace
} // namespace native
