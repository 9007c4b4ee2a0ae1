/*
 * Exercises the party bar's view building, its numeral and icon-place helpers and its mouse
 * handling. The view and click tests share one party of two and each start from a fresh bar whose
 * corner they take to be (100, 100), so pointer positions read as 100 plus an offset. The click
 * test is one running sequence: the selection, drag and position left by a call are what the next
 * call starts from.
 */
#include "client/ui/hud/party_mini_bar.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// The member order fixes the rows: the leader is row 0 and the own character row 1.
PartyBarFacts TwoMembers()
{
    PartyBarFacts facts;
    facts.inParty = true;
    facts.leaderId = 9301;
    PartyMemberFacts brin;
    brin.id = 9301;
    brin.name = u"Brin";
    brin.health = 80;
    brin.maxHealth = 100;
    brin.effects = {{7, 1, true, false, 7, false}, {8, 1, false, false, 0, false}, {9, 100, false, false, 0, false}};
    PartyMemberFacts own;
    own.id = 1;
    own.own = true;
    own.name = u"Me";
    own.health = 50;
    own.maxHealth = 100;
    // More than the 50 health missing, so the expected heal of 50 can only come from the cap.
    own.pendingHeal = 80;
    own.ascensionRank = 14;
    own.effects = {{5, 1, true, true, 5, false}};
    facts.members = {brin, own};
    return facts;
}

TEST(PartyMiniBarTest, RowsCarryNamesColoursHealsAndEffects)
{
    PartyMiniBarState bar;
    PartyBarFacts facts = TwoMembers();
    facts.showIncomingHeal = true;
    std::optional<PartyBarHover> hover;
    // The pointer lies 146 right and 7 down from the bar's corner, on row 0's first effect icon,
    // which is why the hover reports skill 7.
    const PartyWindowView view = BuildPartyWindowView(bar, facts, 100 + 146, 100 + 7, 0x80FFFFFF, &hover);
    ASSERT_TRUE(view.open);
    ASSERT_EQ(view.rows.size(), 2u);
    EXPECT_EQ(view.rows[0].nameColour, kPartyNameLeader);
    EXPECT_EQ(view.rows[1].name, u"Me (XIV)");
    EXPECT_EQ(view.rows[1].incomingHeal, 50u) << "no more than the missing health";
    // The unknown skill is left out, the monster's (level 100) kept and harmful.
    ASSERT_EQ(view.rows[0].effects.size(), 2u);
    EXPECT_TRUE(view.rows[0].effects[1].harmful);
    EXPECT_EQ(view.rows[0].effects[1].x, 100 + 146 + 19);
    EXPECT_TRUE(view.rows[1].effects.empty()) << "an own hidden effect is not shown";
    ASSERT_TRUE(hover);
    EXPECT_EQ(hover->skillId, 7);

    // Brin is still the leader here, so this also shows that zero health wins over the leader's
    // colour.
    facts.members[0].health = 0;
    facts.showIncomingHeal = false;
    const PartyWindowView dead = BuildPartyWindowView(bar, facts, -1, -1, 0xFFFFFFFF);
    EXPECT_EQ(dead.rows[0].nameColour, kPartyNameDead);
    EXPECT_EQ(dead.rows[1].incomingHeal, 0u);
}

TEST(PartyMiniBarTest, RomanNumeralsAndEffectPlaces)
{
    const std::pair<std::uint32_t, std::u16string> numerals[] = {
        {0, u""}, {4, u"IV"}, {9, u"IX"}, {14, u"XIV"}, {1994, u"MCMXCIV"}};
    for (const auto& [value, text] : numerals)
        EXPECT_EQ(RomanNumeral(value), text) << value;
    // Icons stand 19 apart and rows 52 apart: place 4 of row 1 is 4 * 19 = 76 across. Place 5
    // starts the second line, and place 11 is six further along it, 6 * 19 = 114.
    EXPECT_EQ(PartyEffectIconCorner(0, 0, 1, 4), std::make_pair(146 + 76, 52 + 7));
    EXPECT_EQ(PartyEffectIconCorner(0, 0, 0, 5), std::make_pair(146, 26));
    EXPECT_EQ(PartyEffectIconCorner(0, 0, 0, 11), std::make_pair(146 + 114, 26)) << "past ten the second line grows";
}

TEST(PartyMiniBarTest, ClicksPickRowsAndGapsStartDrags)
{
    const PartyBarFacts facts = TwoMembers();
    PartyMiniBarState bar;
    PartyBarPress press = ClickPartyMiniBar(bar, facts, 110, 100 + 52 + 10, true);
    ASSERT_TRUE(press.pick);
    EXPECT_EQ(press.pick->id, 1u);
    EXPECT_TRUE(press.pick->menu);
    EXPECT_EQ(bar.selectedRow, 1);
    EXPECT_FALSE(bar.dragging) << "a right press drags nothing";

    // The gap between the rows: a right press falls through, a left one drags and deselects.
    EXPECT_FALSE(ClickPartyMiniBar(bar, facts, 110, 100 + 51, true).taken);
    press = ClickPartyMiniBar(bar, facts, 110, 100 + 51, false);
    EXPECT_TRUE(press.taken);
    EXPECT_FALSE(press.pick);
    EXPECT_EQ(bar.selectedRow, -1);
    EXPECT_TRUE(bar.dragging);

    // The drag begun by the gap press is still running; the far-off pointer is held so that 165 by
    // 104 pixels, two rows of 52, stay inside the interface.
    EXPECT_TRUE(DragPartyMiniBar(bar, 2, 2000, 2000, true, 800, 600));
    EXPECT_EQ(bar.x, 800 - 165);
    EXPECT_EQ(bar.y, 600 - 104);
    EXPECT_FALSE(DragPartyMiniBar(bar, 2, 0, 0, false, 800, 600)) << "the button came up";
    EXPECT_FALSE(EndPartyMiniBarDrag(bar));

    PartyBarFacts alone = facts;
    alone.inParty = false;
    EXPECT_FALSE(ClickPartyMiniBar(bar, alone, bar.x + 5, bar.y + 5, false).taken);
    bar.selectedRow = 1;
    // The two calls together make the drop from 2 to 1 that clears the choice.
    NotePartyMemberCount(bar, 2);
    NotePartyMemberCount(bar, 1);
    EXPECT_EQ(bar.selectedRow, -1) << "a member leaving clears the choice";
}

} // namespace
} // namespace native
