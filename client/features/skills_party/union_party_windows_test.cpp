/*
 * Drives the union party windows through their public functions and checks the state, packets and
 * views that come back. Most tests share a fixture with one window state and one roster, built
 * anew for each test. A setup case runs in order: the menu choice opens the window, presses change
 * option boxes or mark a button, the release reports that button, and the close call turns the
 * boxes into requests. Other cases hand state and roster to the hit tests and view builders and
 * compare positions, colours and counts.
 */
#include "client/features/skills_party/union_party_windows.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

constexpr std::uint32_t kUnionOwnId = 7001;

// Level 40 and a maximum of 100 are fixed, so the default health is half a bar and an explicit 0
// makes a dead member.
PartyMember UnionMemberOf(std::int32_t id, const char* name, std::uint8_t cls, std::uint32_t hp = 50)
{
    PartyMember m;
    m.id = id;
    m.name = name;
    m.characterClass = cls;
    m.level = 40;
    m.hp = hp;
    m.maxHp = 100;
    return m;
}

// The own character leads from slot 0 and Brin is second in slot 1, while Cael lies dead in slot
// 6, the first row of group 1. The other slots stay empty, which the move and menu cases rely on.
struct UnionWindowsFixture : ::testing::Test
{
    UnionWindowsState state;
    RaidRoster roster;

    void SetUp() override
    {
        ResetUnionPartyWindows(state, std::u16string(u"100"));
        roster.active = 1;
        roster.windowOpen = 1;
        roster.windowVisible = 1;
        roster.ownRole = 0;
        roster.leaderId = kUnionOwnId;
        roster.subLeaderId = 9301;
        roster.lootRule = 2;
        roster.insertMember(0, UnionMemberOf(kUnionOwnId, "Aria", 1));
        roster.insertMember(1, UnionMemberOf(9301, "Brin", 3));
        roster.insertMember(6, UnionMemberOf(9302, "Cael", 0, 0));
    }

    // The setup window's own points.
    UnionPressResult pressSetup(std::int32_t x, std::int32_t y, bool right = false)
    {
        // Presses are taken in screen coordinates, so the window's current place is added to the
        // layout's own numbers.
        return PressUnionWindows(state, roster, state.setupX + x, state.setupY + y, right);
    }
    UnionReleaseResult releaseSetup(std::int32_t x, std::int32_t y)
    {
        return ReleaseUnionWindows(state, state.setupX + x, state.setupY + y);
    }
    // The choice also loads the roster's settings into the option boxes, so the roster must be
    // filled first. A failed assertion ends only this helper, not the calling test.
    void openSettings() { ASSERT_TRUE(ApplyUnionMenuChoice(state, roster, {}, 6503)); }
};

TEST(UnionPartyWindowsReset, ReadsTheSavedOpacity)
{
    struct Case
    {
        std::optional<std::u16string> text;
        float opacity;
        bool writeDefault;
    };
    // A finite number is clamped, so 1e10 becomes 100 percent and -5 becomes 0, while inf is not
    // finite and gives 0 rather than 100.
    for (const Case& c : {Case{std::nullopt, 1.0f, true}, Case{u"", 1.0f, true}, Case{u"55", 0.55f, false},
                          Case{u"high", 0.0f, false}, Case{u"1e10", 1.0f, false}, Case{u"-5", 0.0f, false},
                          Case{u"nan", 0.0f, false}, Case{u"inf", 0.0f, false}})
    {
        UnionWindowsState state;
        state.selectedSlot = 4;
        EXPECT_EQ(c.writeDefault, ResetUnionPartyWindows(state, c.text));
        EXPECT_FLOAT_EQ(c.opacity, state.opacity);
        // The slider counts in percent and the opacity in fractions, so 0.55 has to stand beside
        // 55.
        EXPECT_FLOAT_EQ(c.opacity * 100.0f, state.slider.value);
        EXPECT_EQ(-1, state.selectedSlot);
        EXPECT_EQ((std::array<std::uint8_t, 6>{0, 0, 0, 0, 0, 1}), state.boxes);
    }
}

TEST_F(UnionWindowsFixture, OkWithoutALootModeKeepsTheSetupOpenAndSendsNothing)
{
    openSettings();
    ASSERT_EQ(1, state.boxes[1]); // the roster's random loot
    pressSetup(142 + 4, 311 + 4);  // unchecking it leaves no loot mode
    EXPECT_EQ(0, state.boxes[1]);
    // The press marks OK, which spans x 380 to 445 and y 402 to 427. The release only reports it;
    // closing is left to CloseUnionSetup.
    pressSetup(400, 410);
    ASSERT_EQ(std::optional<bool>(true), releaseSetup(400, 410).closeSetup);
    const UnionSetupClose close = CloseUnionSetup(state, roster, true);
    EXPECT_TRUE(close.noLootMode);
    EXPECT_TRUE(close.requests.empty());
    EXPECT_FALSE(close.saved);
    EXPECT_TRUE(state.setupOpen);
}

TEST_F(UnionWindowsFixture, OkSendsTheChangedLootModeAndInvitationAndSavesTheWindowSettings)
{
    openSettings();
    // Loot boxes exclude one another, so checking box 0 clears box 1, set from the roster's rule
    // 2, and the mode to send becomes 1.
    pressSetup(30 + 4, 311 + 4);         // group loot
    const UnionPressResult invite = pressSetup(306 + 4, 311 + 4);
    EXPECT_TRUE(invite.askInvitePrompt); // automatic invitation asks first
    AnswerUnionOptionPrompt(state, true);
    // 80.6 percent must come back as 80: the fraction is dropped, not rounded.
    state.opacity = 0.806f;
    const UnionSetupClose close = CloseUnionSetup(state, roster, true);
    ASSERT_EQ(2u, close.requests.size());
    EXPECT_EQ(0x0B0F, close.requests[0].opcode);
    // The loot mode travels as four bytes, low byte first; the invitation below is a single byte.
    EXPECT_EQ((std::vector<std::uint8_t>{1, 0, 0, 0}), close.requests[0].payload);
    EXPECT_EQ(0x0B10, close.requests[1].opcode);
    EXPECT_EQ((std::vector<std::uint8_t>{1}), close.requests[1].payload);
    EXPECT_TRUE(close.saved);
    EXPECT_EQ(80, close.alphaPercent);
    EXPECT_EQ(std::optional<bool>(true), close.windowVisible);
    EXPECT_FALSE(state.setupOpen);
}

TEST_F(UnionWindowsFixture, ANoToTheInvitationPromptUnchecksTheBox)
{
    openSettings();
    EXPECT_TRUE(pressSetup(306 + 8, 311 + 8).askInvitePrompt);
    EXPECT_TRUE(pressSetup(30 + 4, 311 + 4).handled == false); // presses wait for the prompt
    AnswerUnionOptionPrompt(state, false);
    EXPECT_EQ(0, state.boxes[3]);
}

// Where a press grips the setup window for the window manager to carry it, and where it stays
// with the window's controls.
TEST_F(UnionWindowsFixture, TheSetupWindowIsGrippedOnlyByItsBareParts)
{
    openSettings();
    struct Case
    {
        std::int32_t x, y;
        bool grips;
        const char* what;
    };
    // The slot board begins at (20, 68), so (60, 100) is column 0, row 0. The point at x 600 is
    // past the window's width of 575.
    for (const Case& c : {Case{200, 20, true, "the title"}, Case{100, 430, true, "the bare foot"},
                          Case{549, 25, false, "the close button"}, Case{400, 410, false, "OK"},
                          Case{296, 365, false, "the opacity slider"}, Case{30 + 4, 311 + 4, false, "a loot box"},
                          Case{60, 100, false, "a slot of the union"}, Case{600, 20, false, "outside"}})
        EXPECT_EQ(c.grips, UnionSetupGripsAt(state, roster, c.x, c.y)) << c.what;
    // Out of a union the slots are bare too; while the invitation prompt waits nothing grips.
    roster.active = 0;
    EXPECT_TRUE(UnionSetupGripsAt(state, roster, 60, 100));
    state.promptUp = true;
    EXPECT_FALSE(UnionSetupGripsAt(state, roster, 200, 20));
    // A press on a bare part no longer carries the window by itself.
    state.promptUp = false;
    const std::int32_t x = state.setupX, y = state.setupY;
    pressSetup(200, 20);
    UpdateUnionPartyDrag(state, roster, x + 300, y + 120, true, std::nullopt);
    EXPECT_EQ(x, state.setupX);
    EXPECT_EQ(y, state.setupY);
}

TEST_F(UnionWindowsFixture, HidingTheWindowAlsoLocksIt)
{
    openSettings();
    ASSERT_EQ(1, state.boxes[4]);
    pressSetup(439 + 4, 311 + 4);
    EXPECT_EQ(0, state.boxes[4]);
    EXPECT_EQ(0, state.boxes[5]);
    EXPECT_FALSE(state.unlocked);
    // At its default place the open setup window covers x 262 to 837 and y 105 to 545, so it would
    // lie over the point (530, 435) pressed next.
    state.setupOpen = false;
    // The window no longer takes presses; they fall through.
    EXPECT_FALSE(PressUnionWindows(state, roster, state.windowX + 10, state.windowY + 10, false).handled);
}

TEST_F(UnionWindowsFixture, SlotMovesOnTheWindow)
{
    roster.windowOpen = 0; // the panel out of the way
    // Gives a point 5 pixels inside a slot's cell, six slots to a column: slot 13 is column 2, row
    // 1, at offset (201, 40).
    const auto press = [&](std::int32_t slot, bool right = false)
    { return PressUnionWindows(state, roster, state.windowX + (slot / 6) * 98 + 5, state.windowY + (slot % 6) * 35 + 5, right); };
    // Between two empty slots nothing is sent and the move ends.
    state.moveSource = 3;
    // Both slots are empty. The source must still be cleared, or the next press would count as the
    // end of the same move.
    EXPECT_FALSE(press(4).request);
    EXPECT_EQ(-1, state.moveSource);
    // A member onto an empty slot.
    press(6);
    // Choice 6506 takes the selected slot as the source, so the press that selects slot 6 has to
    // come first.
    ApplyUnionMenuChoice(state, roster, {}, 6506);
    EXPECT_EQ(6, state.moveSource);
    const UnionPressResult moved = press(13);
    ASSERT_TRUE(moved.request);
    EXPECT_EQ(0x0B12, moved.request->opcode);
    EXPECT_EQ((std::vector<std::uint8_t>{6, 0, 0, 0, 13, 0, 0, 0}), moved.request->payload);
    // A plain member's right press on an empty slot opens nothing; on a member the member menu.
    roster.ownRole = 2;
    EXPECT_FALSE(press(20, true).menu);
    const UnionPressResult menu = press(1, true);
    ASSERT_TRUE(menu.menu);
    EXPECT_EQ(2, menu.menu->kind);
    EXPECT_EQ(9301u, menu.menu->targetId);
}

TEST_F(UnionWindowsFixture, CancellingANewUnionsPreviewEmptiesTheRoster)
{
    // A default roster has no active union, unlike the fixture's, and choice 6500 is for a union
    // that does not exist yet.
    RaidRoster none;
    std::vector<PartyMember> party{UnionMemberOf(9301, "Brin", 3), UnionMemberOf(kUnionOwnId, "Aria", 1)};
    ASSERT_TRUE(ApplyUnionMenuChoice(state, none, party, 6500));
    EXPECT_EQ(2u, none.roster.size());
    EXPECT_EQ((std::array<std::uint8_t, 6>{0, 0, 0, 0, 1, 1}), state.boxes);
    CloseUnionSetup(state, none, false);
    EXPECT_TRUE(none.roster.empty());
    EXPECT_FALSE(state.setupOpen);
}

TEST_F(UnionWindowsFixture, ANewUnionIsAskedForWithItsLootModeAndInvitation)
{
    RaidRoster none;
    ApplyUnionMenuChoice(state, none, {UnionMemberOf(kUnionOwnId, "Aria", 1)}, 6500);
    // The preview starts with no loot mode, and OK needs one before it sends a request. Box 2
    // stands for mode 4, the 4 in the payload below.
    state.boxes[2] = 1;
    const UnionSetupClose close = CloseUnionSetup(state, none, true);
    ASSERT_EQ(1u, close.requests.size());
    EXPECT_EQ(0x0B0E, close.requests[0].opcode);
    EXPECT_EQ((std::vector<std::uint8_t>{1, 0, 4, 0, 0, 0}), close.requests[0].payload);
    EXPECT_FALSE(close.windowVisible); // outside a union nothing is remembered
}

TEST_F(UnionWindowsFixture, PanelTabsAndControlDigitsChooseTheGroup)
{
    // Tabs are 24 pixels wide from x 20, so tab 2 begins at 68.
    const std::int32_t tabX = state.panelX + 20 + 24 * 2 + 5, tabY = state.panelY + 10;
    EXPECT_TRUE(PressUnionWindows(state, roster, tabX, tabY, false).handled);
    EXPECT_EQ(2, state.pressedTab);
    EXPECT_TRUE(ReleaseUnionWindows(state, tabX, tabY).handled);
    EXPECT_EQ(2, state.currentGroup);
    // Digits count from 1 and groups from 0, so Ctrl+4 gives group 3 on the first page.
    UpdateUnionPartyDrag(state, roster, 0, 0, false, 4);
    EXPECT_EQ(3, state.currentGroup);
    // A row of the panel chooses its slot and its member becomes the target.
    state.currentGroup = 1;
    // This is row 0 of group 1, so the slot is 1 * 6 + 0 = 6. Cael's health of 0 does not keep him
    // from becoming the target.
    const UnionPressResult row = PressUnionWindows(state, roster, state.panelX + 50, state.panelY + 24 + 10, false);
    EXPECT_EQ(6, state.selectedSlot);
    EXPECT_EQ(std::optional<std::uint32_t>(9302), row.select);
}

// The panel is carried by the window manager from its bare corners beside the group tabs; its
// tabs and rows keep their presses, and a press on a bare part stays with the panel without moving it.
TEST_F(UnionWindowsFixture, ThePanelIsGrippedOnlyByItsBareParts)
{
    struct Case
    {
        std::int32_t x, y;
        bool grips;
        const char* what;
    };
    // The tabs cover x 20 to 140 from y 7 and the rows start at y 24, which leaves only the strips
    // beside and above the tabs bare.
    for (const Case& c : {Case{8, 12, true, "left of the tabs"}, Case{150, 12, true, "right of the tabs"},
                          Case{80, 3, true, "above the tabs"}, Case{30, 12, false, "the first tab"},
                          Case{50, 100, false, "a member row"}, Case{170, 12, false, "outside"}})
        EXPECT_EQ(c.grips, UnionPanelGripsAt(state, c.x, c.y)) << c.what;
    openSettings();
    EXPECT_FALSE(UnionPanelGripsAt(state, 8, 12)); // the setup window has the presses
    state.setupOpen = false;
    const std::int32_t x = state.panelX, y = state.panelY;
    EXPECT_TRUE(PressUnionWindows(state, roster, x + 8, y + 12, false).handled);
    UpdateUnionPartyDrag(state, roster, x + 200, y + 100, true, std::nullopt);
    EXPECT_EQ(x, state.panelX);
    EXPECT_EQ(y, state.panelY);
}

TEST_F(UnionWindowsFixture, PageButtonsChooseThePageAboveOrBelowTheWindow)
{
    roster.windowOpen = 0;
    state.currentGroup = 2;
    // Buttons start 24 pixels apart from x 370, so 392 lies just before the second one at 394.
    EXPECT_FALSE(UnionPageTabAt(state, state.windowX + 392, state.windowY - 10)); // between buttons
    EXPECT_TRUE(PressUnionWindows(state, roster, state.windowX + 370 + 24 * 3, state.windowY - 25, false).handled);
    EXPECT_EQ(3, state.page);
    // The place within the page is kept: group 2 on page 0 becomes 3 * 5 + 2 = 17 on page 3.
    EXPECT_EQ(17, state.currentGroup);
    state.windowY = 10; // near the top the buttons lie below
    EXPECT_FALSE(UnionPageTabAt(state, state.windowX + 375, state.windowY - 10));
    // The window is 210 high, so the last row that still hits is 23 pixels under its lower edge.
    EXPECT_EQ(std::optional<std::int32_t>(0), UnionPageTabAt(state, state.windowX + 375, state.windowY + 233));
    EXPECT_FALSE(UnionPageTabAt(state, state.windowX + 375, state.windowY + 234));
}

TEST_F(UnionWindowsFixture, ViewsShowTheRosterWithTheOwnCharacter)
{
    // Health 0 and level 41 differ from the roster's 50 and 40 for the same id, so the views show
    // which source the own slot uses.
    UnionOwnFacts own{kUnionOwnId, "Aria", 0, 200, 41, 1};
    state.opacity = 0.5f;
    const UnionPartyPagesView window = BuildUnionPartyWindowView(state, roster, own);
    ASSERT_EQ(30u, window.members.size());
    // Half opacity is 127.5 of 255. The fade colour has 0x80 in its top byte and the name colour
    // below 0x7F, so the two are not rounded alike.
    EXPECT_EQ(0x80FFFFFFu, window.fadeColor);
    EXPECT_EQ(u"Aria", window.members[0].name);
    EXPECT_EQ(0x7FA49D9Du, window.members[0].nameColour); // the own health of 0
    EXPECT_EQ(1, window.members[0].leaderMark);
    EXPECT_EQ(2, window.members[1].leaderMark);
    EXPECT_EQ(0, window.members[1].classIcon); // class 3 is icon cell 0
    EXPECT_EQ(state.windowX + 98, window.members[6].x);
    // A dead member keeps a bar of length 0, which sets the slot apart from an empty one.
    EXPECT_EQ(0, window.members[6].barWidth); // Cael lies dead
    EXPECT_TRUE(window.members[6].hasBar);
    EXPECT_FALSE(window.members[2].hasBar); // an empty slot
    openSettings();
    const RaidGroupView setup = BuildUnionSetupView(state, roster, own, 0, 0);
    EXPECT_EQ(u" 41", setup.members[0].secondText);
    EXPECT_EQ(state.setupX + 111 + 20, setup.members[6].x);
}

TEST(UnionInformationPanel, SizeAndPlaceFollowTheContent)
{
    EXPECT_EQ(44, UnionInfoHeight(false, 0));
    EXPECT_EQ(85, UnionInfoHeight(true, 4));
    // The panel is 272 wide, so a screen of 700 limits x to 428. A screen of 800 would allow 528,
    // and the usual 520 stands.
    EXPECT_EQ(428, UnionInfoDefaultPlace(85, 700, 600).first);
    EXPECT_EQ(520, UnionInfoDefaultPlace(85, 800, 600).first);
    EXPECT_EQ(336, UnionInfoDefaultPlace(85, 800, 600).second);
    // 400 - 85 = 315 is less than the usual 336, so here the screen's height decides.
    EXPECT_EQ(315, UnionInfoDefaultPlace(85, 800, 400).second);

    RaidRoster roster;
    EXPECT_FALSE(BuildUnionInfoView(roster, {}).visible);
    roster.active = 1;
    roster.lootRule = 4;
    roster.subLeaderId = kUnionOwnId;
    roster.insertMember(0, UnionMemberOf(kUnionOwnId, "Aria", 1));
    roster.insertMember(1, UnionMemberOf(9301, "Brin", 6)); // counted among the members only
    roster.insertMember(2, UnionMemberOf(9302, "Cael", 1));
    // The own class 5 replaces the roster's class 1, which leaves Cael as the one member counted
    // under class 1.
    const PartyInfoView view = BuildUnionInfoView(roster, UnionOwnFacts{kUnionOwnId, "Aria", 1, 1, 1, 5});
    EXPECT_EQ(3, view.memberCount);
    EXPECT_EQ((std::array<std::int32_t, 6>{0, 1, 0, 0, 0, 1}), view.classCounts);
    EXPECT_TRUE(view.showClasses);
    EXPECT_EQ(4, view.lootMode);
}

} // namespace
} // namespace native
