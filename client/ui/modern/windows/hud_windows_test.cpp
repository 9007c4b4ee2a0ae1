/*
 * Checks the plain-data side of the modern UI windows: rectangles, label texts, hit tests and view
 * structs are computed from inputs and compared, with no canvas drawn on. The quick slot tests
 * carry the most state. They fill a slot table and an inventory, build or mark a frames view from
 * them, and then ask for the hints, texts or marker that view yields. Where drawing and input must
 * agree, one test feeds a drawn button's rectangle back into the press handler. Most expected
 * values are literal pixels or strings, so a layout change has to be made here as well.
 */
#include "client/features/skills_party/revolver_panel.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/windows/gm_live_panel.h"
#include "client/features/skills_party/hud_views.h"
#include "client/ui/modern/windows/main_menu_bar.h"
#include "client/ui/modern/windows/online_reward_panel.h"
#include "client/ui/modern/windows/quest_tracker_drawing.h"
#include "client/ui/modern/windows/quick_slot_frames.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// The bounds matter more than the middle. Reaching the end gives exactly 100, even for an empty
// span (7 in 7..7), while 5 in 7..7 gives 0 instead of dividing by zero. Inside a real span the
// floor is 0.001, so a fresh level doesn't read as 0.
TEST(MainMenuBar, ExperiencePercentAtTheLevelsEdges)
{
    struct Case
    {
        std::uint32_t current, start, end;
        float percent;
    };
    const Case cases[] = {
        {2000, 1000, 2000, 100.0f}, // at the cap
        {1999, 1000, 2000, 99.9f},  // just below it
        {1000, 1000, 2000, 0.001f}, // never below 0.001
        {1500, 1000, 2000, 50.0f},
        {500, 1000, 2000, 0.001f},  // below the level start: clamped
        {5, 7, 7, 0.0f},            // an empty span
        {7, 7, 7, 100.0f},
    };
    // The float comparison allows a few units in the last place, needed because values such as
    // 99.9 and 0.001 have no exact float form.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(MenuExperiencePercent(c.current, c.start, c.end), c.percent)
            << c.current << " in " << c.start << ".." << c.end;
}

TEST(MainMenuBar, StripNarrowsWithTheViewportButTheRowDoesNot)
{
    // The strip is 760 wide and centred: (1280 - 760) / 2 = 260, with its top 36 above the bottom
    // edge, 720 - 36 = 684.
    EXPECT_EQ(MenuStripRect(1280, 720, 0, 0), (UiRect{260, 684, 760, 28}));
    // At 700 the full width no longer fits, so 16 is kept free on either side: 700 - 32 = 668.
    EXPECT_EQ(MenuStripRect(700, 600, 0, 0), (UiRect{16, 564, 668, 28}));
    // The row keeps its 740 and is still centred, so its left edge goes negative: (700 - 740) / 2
    // = -20.
    EXPECT_EQ(MenuRowRect(700, 600, 0, 0), (UiRect{-20, 506, 740, 52}));
    // The last two arguments shift the result: 270 + 15 = 285 across and 626 - 40 = 586 down.
    EXPECT_EQ(MenuRowRect(1280, 720, 15, -40), (UiRect{285, 586, 740, 52}));
}

// A hovered button decides the tooltip by its index alone. With no button hovered (-1), the
// pointer is tested against the strip, which at 1280x720 spans x 260 to 1020 and is split at 640.
TEST(MainMenuBar, TooltipOfTheButtonOrTheHoveredHalf)
{
    MainMenuBarView view;
    view.experience = 1500;
    view.levelStart = 1000;
    view.levelEnd = 2000;
    view.blessingPoints = 12;
    view.blessingMaximum = 40;
    // The end values bracket the accepted range: 1 and 27 must give lines, 0 and 28 must be
    // skipped without disturbing their neighbours.
    view.blessingEffects = {0, 1, 27, 28};
    const auto messages = [](std::uint32_t n) { return u"text " + std::u16string(1, char16_t(u'0' + n % 10)); };

    view.hoveredButton = 2;
    MenuTooltip tip = MainMenuTooltip(view, 0, 0, 1280, 720, messages);
    EXPECT_EQ(tip.title, u"Bag");
    EXPECT_EQ(tip.lines, std::vector<std::u16string>{u"Shortcut  I"});
    view.hoveredButton = 0;
    EXPECT_TRUE(MainMenuTooltip(view, 0, 0, 1280, 720, messages).lines.empty()); // no shortcut letter

    view.hoveredButton = -1;
    tip = MainMenuTooltip(view, 300, 690, 1280, 720, messages); // the strip's left half
    EXPECT_EQ(tip.title, u"Experience");
    EXPECT_EQ(tip.lines, std::vector<std::u16string>{FormatExperienceText(1500, 1000, 2000)});

    tip = MainMenuTooltip(view, 900, 690, 1280, 720, messages); // the right half
    EXPECT_EQ(tip.title, u"Blessing");
    // Effects 0 and 28 add no line; 1 and 27 are the texts 5127 and 5153.
    EXPECT_EQ(tip.lines, (std::vector<std::u16string>{u"Bless 12 / 40", u"text 7", u"text 3"}));
    // With time left, a single line replaces both the points and the effects. No message is looked
    // up then, so an empty lookup may be passed.
    view.blessingTimeLeftMs = 61000;
    EXPECT_EQ(MainMenuTooltip(view, 900, 690, 1280, 720, {}).lines,
              std::vector<std::u16string>{u"Full blessing " + FormatRemainingMs(61000) + u" left"});

    // The strip covers y 684 to 711, so 712 is the first row outside it.
    EXPECT_TRUE(MainMenuTooltip(view, 900, 712, 1280, 720, messages).title.empty()); // under the strip
}

// Cells sit 40 apart, starting at 30 along the bar: cell 9 is at 30 + 9 * 40 = 390, and the
// vertical bar's cell 3 at 30 + 3 * 40 = 150 down. The hover test takes in the right and bottom
// edge, 62 and 42 for cell 0, which the 32 pixel rectangle itself leaves out.
TEST(QuickSlotFrames, CellPlacesAndTheirWiderHover)
{
    EXPECT_EQ(QuickBarCellRect(0, false), (UiRect{30, 10, 32, 32}));
    EXPECT_EQ(QuickBarCellRect(9, false), (UiRect{390, 10, 32, 32}));
    EXPECT_EQ(QuickBarCellRect(3, true), (UiRect{13, 150, 32, 32}));
    EXPECT_EQ(PotionCellRect(1), (UiRect{50, 12, 32, 32}));
    const UiRect cell = QuickBarCellRect(0, false);
    EXPECT_TRUE(QuickSlotCellHovered(cell, 30, 10));
    EXPECT_TRUE(QuickSlotCellHovered(cell, 62, 42)); // one pixel beyond the cell
    EXPECT_FALSE(QuickSlotCellHovered(cell, 63, 20));
    EXPECT_FALSE(QuickSlotCellHovered(cell, 29, 20));
}

// The drawn list and the press handler must agree on place and numbering, or a click would fire a
// different button from the one seen. Each button's centre is therefore pressed and has to return
// that button's own number.
TEST(QuickSlotFrames, RevolverButtonsAreWhereThePressFindsThemWithTheirLayoutsGlyphs)
{
    struct Case
    {
        bool vertical, expanded;
        std::vector<std::uint8_t> glyphs; // by button number
    };
    // Expanding adds buttons 6 and 7 and also changes the glyph of button 2, from 3 to 2 when
    // horizontal and from 0 to 1 when vertical.
    const Case cases[] = {
        {false, false, {6, 4, 3, 0, 1, 7}},
        {false, true, {6, 4, 2, 0, 1, 7, 8, 9}},
        {true, false, {6, 5, 0, 2, 3, 7}},
        {true, true, {6, 5, 1, 2, 3, 7, 8, 9}},
    };
    for (const Case& c : cases)
    {
        RevolverPanel panel{300, 200, c.vertical, 1, c.expanded};
        QuickSlotTable table;
        // The resize has to come before the copy below, since the view takes its width and height
        // from the panel.
        ResizeRevolver(panel, table);
        RevolverView view;
        view.x = panel.x;
        view.y = panel.y;
        view.vertical = c.vertical;
        view.expanded = c.expanded;
        view.width = panel.width;
        view.height = panel.height;
        const std::vector<QuickBarFrameButton> buttons = ListQuickBarFrameButtons(view);
        // Stops the test on a count mismatch, because the loop indexes the glyphs by button.
        ASSERT_EQ(buttons.size(), c.glyphs.size()) << c.vertical << c.expanded;
        for (std::size_t i = 0; i < buttons.size(); ++i)
        {
            const QuickBarFrameButton& button = buttons[i];
            EXPECT_EQ(button.number, i);
            EXPECT_EQ(button.glyph, c.glyphs[i]) << "button " << i << " vertical " << c.vertical;
            // A fresh pointer for each press keeps one button's pressed state from reaching the
            // next.
            RevolverPointer pointer;
            const RevolverPress press = PressRevolver(pointer, table, panel, button.rect.x + button.rect.width / 2,
                                                      button.rect.y + button.rect.height / 2, false);
            ASSERT_TRUE(press.action.has_value()) << "button " << i;
            EXPECT_EQ(*press.action, i);
        }
    }
}

// Every bar carries its keys, the revolver its R where a click fires and, expanded, the page
// cells' numbers with a marker on the current cell while it lies on the page.
TEST(QuickSlotFrames, KeyHintsOfEveryBarAndTheRevolver)
{
    HotkeyTable keys;
    InitDefaultKeyBindings(keys);
    keys[kFirstAddKeySlot + 3] = 0; // unbound: no label
    keys[kFirstAddKeySlot + 4] = 0x3B;
    QuickSlotFramesView view;
    FillQuickBarKeyLabels(view, keys);
    EXPECT_TRUE(view.bars[1].keyLabels[3].empty());
    EXPECT_EQ(view.bars[1].keyLabels[4], u"F1");
    // The caret marks the third bar's digits as needing Ctrl, which the press test below also
    // requires.
    EXPECT_EQ(view.bars[2].keyLabels[0], u"^1");
    EXPECT_EQ(view.bars[2].keyLabels[9], u"^0");

    // Hidden bars and a hidden revolver give no hints.
    EXPECT_TRUE(ListQuickSlotKeyHints(view).empty());
    view.bars[1].shown = true;
    view.bars[1].x = 100;
    view.bars[1].y = 50;
    // Ten cells less the unbound cell 3 leave nine hints; an empty label yields none.
    EXPECT_EQ(ListQuickSlotKeyHints(view).size(), 9u);

    struct Case
    {
        bool vertical, expanded;
        std::int32_t rX, rY;         // the R's corner from the panel's
        std::int32_t page0X, page0Y; // page cell 0's number
    };
    // The last two numbers are not read in the collapsed rows, which have no page cells to label.
    const Case cases[] = {
        {false, false, 61, 13, 0, 0},
        {false, true, 61, 13, 29, 63},
        {true, false, 7, 61, 0, 0},
        {true, true, 60, 61, 10, 29},
    };
    for (const Case& c : cases)
    {
        QuickSlotFramesView frames;
        RevolverView& revolver = frames.revolver;
        revolver.shown = true;
        revolver.x = 300;
        revolver.y = 200;
        revolver.vertical = c.vertical;
        revolver.expanded = c.expanded;
        revolver.pageCellCount = 4;
        revolver.current = 2;
        const std::vector<QuickSlotKeyHint> hints = ListQuickSlotKeyHints(frames);
        // The R comes first, followed when expanded by one number for each of the four page cells,
        // so hint 1 belongs to cell 0 and hint 4 to cell 3.
        ASSERT_EQ(hints.size(), c.expanded ? 5u : 1u) << c.vertical << c.expanded;
        EXPECT_EQ(hints[0].text, u"R");
        EXPECT_EQ(hints[0].x, 300 + c.rX) << c.vertical << c.expanded;
        EXPECT_EQ(hints[0].y, 200 + c.rY) << c.vertical << c.expanded;
        const std::optional<UiRect> marker = RevolverSelectionMarker(revolver);
        if (!c.expanded)
        {
            EXPECT_FALSE(marker.has_value());
            continue;
        }
        EXPECT_EQ(hints[1].text, u"1");
        EXPECT_EQ(hints[4].text, u"4");
        EXPECT_EQ(hints[1].x, 300 + c.page0X);
        EXPECT_EQ(hints[1].y, 200 + c.page0Y);
        ASSERT_TRUE(marker.has_value());
        const UiRect cell = RevolverPageRect(revolver, 2);
        // Page rectangles are relative to the panel, so its corner is added; the marker then
        // starts two pixels further left and up to frame the cell.
        EXPECT_EQ(*marker, (UiRect{300 + cell.x - 2, 200 + cell.y - 2, 36, 36}));
        // With four cells the valid indexes are 0 to 3, so 4 is the first value without a marker.
        revolver.current = 4; // past the page
        EXPECT_FALSE(RevolverSelectionMarker(revolver).has_value());
        revolver.current = -1;
        EXPECT_FALSE(RevolverSelectionMarker(revolver).has_value());
    }
}

// A cell stores a reference, not a copy of the item, so its contents are resolved against the bag
// at the time of asking. A reference that leads nowhere gives Empty.
TEST(QuickSlotFrames, CellsShowWhatTheTableAndTheBagHold)
{
    SkillState skills; // no skill tables: skill cells stay empty
    AuthoritativeInventory inventory;
    inventory.at(1, 4).occupied = true;
    inventory.at(1, 4).type = 3;
    inventory.at(1, 4).typeId = 9;

    QuickSlotCell item{1, 1, 4, 0, 0};
    EXPECT_EQ(QuickSlotCellContents(item, skills, inventory).content, QuickSlotContent::Item);
    // The key packs the type above the type id: 3 in the high byte and 9 in the low one give
    // 0x0309.
    EXPECT_EQ(QuickSlotCellContents(item, skills, inventory).item.key(), 0x0309);
    item.id = 5; // an empty bag slot
    EXPECT_EQ(QuickSlotCellContents(item, skills, inventory).content, QuickSlotContent::Empty);
    item.id = 24; // beyond the bag
    EXPECT_EQ(QuickSlotCellContents(item, skills, inventory).content, QuickSlotContent::Empty);
    const QuickSlotCell action{1, kQuickSlotAction, 3, 0, 0};
    EXPECT_EQ(QuickSlotCellContents(action, skills, inventory).content, QuickSlotContent::Action);
    EXPECT_EQ(QuickSlotCellContents(action, skills, inventory).icon, 3);
    const QuickSlotCell skill{1, kQuickSlotSkill, 6, 0, 0};
    EXPECT_EQ(QuickSlotCellContents(skill, skills, inventory).content, QuickSlotContent::Empty);
    // Points at the same occupied bag slot as the item above, but the leading 0 marks the cell as
    // unused and wins.
    const QuickSlotCell unused{0, 1, 4, 0, 0};
    EXPECT_EQ(QuickSlotCellContents(unused, skills, inventory).content, QuickSlotContent::Empty);

    QuickSlotTable table;
    // The table is flat with ten cells to a page, so page 1, cell 2 is index 12. The main bar
    // finds it because its page is set to 1 on the next line.
    table.cells[10 * 1 + 2] = QuickSlotCell{1, 1, 4, 0, 0}; // page 1, cell 2
    table.barPages = {1, 0, 2};
    QuickSlotLayout layout;
    layout.main = {417, 0, false};
    layout.firstExtra = {1227, 180, true};
    layout.firstExtraShown = true;
    const QuickSlotFramesView view = BuildQuickSlotFramesView(table, skills, inventory, layout);
    EXPECT_TRUE(view.bars[0].shown);
    EXPECT_EQ(view.bars[0].x, 417);
    EXPECT_EQ(view.bars[0].page, 1);
    EXPECT_EQ(view.bars[0].cells[2].content, QuickSlotContent::Item);
    EXPECT_EQ(view.bars[0].keyLabels[0], u"1");
    EXPECT_EQ(view.bars[0].keyLabels[9], u"0");
    EXPECT_TRUE(view.bars[1].shown);
    EXPECT_TRUE(view.bars[1].vertical);
    // The builder is given no key table, so the extra bar's labels stay empty until
    // FillQuickBarKeyLabels adds them. The main bar's digits are set without it.
    EXPECT_TRUE(view.bars[1].keyLabels[0].empty());
    EXPECT_FALSE(view.bars[2].shown);
    EXPECT_EQ(view.bars[2].page, 2); // the third bar's pages 5..9 shown from 0

    // The third bar hangs on the second: the numeric pad's minus hides both.
    layout.secondExtraShown = true;
    EXPECT_TRUE(BuildQuickSlotFramesView(table, skills, inventory, layout).bars[2].shown);
    layout.firstExtraShown = false;
    EXPECT_FALSE(BuildQuickSlotFramesView(table, skills, inventory, layout).bars[2].shown);
}

// A skill cell counts its cooldown down over its icon wherever it stands; an item cell's
// cooldown is its sweep alone, and a hidden bar shows nothing.
TEST(QuickSlotFrames, SkillCellsCountTheirCooldownDownOverTheirIcons)
{
    QuickSlotCellView cooling;
    cooling.content = QuickSlotContent::Skill;
    cooling.text = u"00:05";
    // The copy keeps the text "00:05", so the content kind alone must keep the item out of the
    // list.
    QuickSlotCellView item = cooling;
    item.content = QuickSlotContent::Item;
    QuickSlotFramesView view;
    view.bars[0].shown = true;
    view.bars[0].x = 417;
    view.bars[0].cells[3] = cooling;
    view.bars[0].cells[4] = item;
    view.bars[1].cells[0] = cooling; // hidden
    view.revolver.shown = true;
    view.revolver.x = 300;
    view.revolver.y = 200;
    view.revolver.shownCells[1] = cooling;
    const std::vector<QuickSlotCellText> texts = ListQuickSlotCellTexts(view);
    ASSERT_EQ(texts.size(), 2u);
    // Bar corner, first cell offset and three steps of 40: 417 + 30 + 120 = 567. Bar cells are
    // listed before the revolver's.
    EXPECT_EQ(texts[0].x, 417 + 30 + 3 * 40);
    EXPECT_EQ(texts[0].y, 10);
    EXPECT_EQ(texts[0].text, u"00:05");
    const UiRect current = RevolverShownRect(view.revolver, 1);
    EXPECT_EQ(texts[1].x, 300 + current.x);
    EXPECT_EQ(texts[1].y, 200 + current.y);
}

// The cells light while a press may still be a click or while their key is held; the first
// press that turned into a drag gives the cell at the pointer.
TEST(QuickSlotFrames, PressesAndKeysLightCellsAndADragFollowsThePointer)
{
    SkillState skills;
    AuthoritativeInventory inventory;
    inventory.at(1, 4).occupied = true;
    inventory.at(1, 4).type = 3;
    inventory.at(1, 4).typeId = 9;
    QuickSlotTable table;
    table.barPages = {1, 0, 6};
    table.cells[10 * 1 + 2] = QuickSlotCell{1, 1, 4, 0, 0};
    table.potions[1] = QuickSlotCell{1, 1, 4, 0, 0};
    // Revolver pages hold six cells, so this is index 10, found through the panel's page 1.
    table.revolver[6 + 4] = QuickSlotCell{1, kQuickSlotAction, 3, 0, 0}; // page 1, cell 4
    QuickBarsPointer bars;
    PotionPanelPointer potions;
    RevolverPointer revolver;
    RevolverPanel panel;
    panel.page = 1;
    // Captures by reference, so later changes to the pointers show in the next call. The view
    // starts empty each time, and no lit flag carries over from an earlier step.
    const auto mark = [&](const QuickSlotKeysHeld& keys, std::optional<std::size_t> potionUnder)
    {
        QuickSlotFramesView view;
        MarkQuickSlotPresses(view, table, skills, inventory, {bars, potions, revolver, panel}, keys, potionUnder, 300,
                             200);
        return view;
    };
    QuickSlotKeysHeld keys;
    keys.digits[3] = true;
    keys.barOneKeys[5] = true;
    keys.potionKeys[0] = true;
    QuickSlotFramesView view = mark(keys, std::nullopt);
    EXPECT_TRUE(view.bars[0].lit[3]);
    EXPECT_TRUE(view.bars[1].lit[5]);
    EXPECT_FALSE(view.bars[2].lit[3]) << "the third bar's digits need left Ctrl";
    EXPECT_TRUE(view.potions.lit[0]);
    keys.leftCtrl = true;
    view = mark(keys, std::nullopt);
    EXPECT_TRUE(view.bars[2].lit[3]);
    EXPECT_FALSE(view.potions.lit[0]) << "Ctrl+Z uses no potion";
    // Clearing the keys also releases Ctrl, which would otherwise hide the potion cell by itself
    // and leave the chat check proving nothing.
    keys = {};
    keys.potionKeys[1] = true;
    keys.chatActive = true;
    EXPECT_FALSE(mark(keys, std::nullopt).potions.lit[1]);

    // The last number is the click time still left: above zero the press lights its cell, at zero
    // it has become a drag.
    bars = {true, 0, 2, 0.3f};
    potions = {true, 1, 0.2f};
    view = mark({}, 1);
    EXPECT_TRUE(view.bars[0].lit[2]);
    EXPECT_TRUE(view.potions.lit[1]);
    EXPECT_FALSE(mark({}, 0).potions.lit[1]) << "the pointer left the pressed potion cell";
    EXPECT_FALSE(view.dragged.shown);
    // Held past the click time: the bar's cell (page 1's cell 2, the item) follows the pointer,
    // before the potion's and the revolver's.
    bars.hold = 0.0f;
    potions.hold = 0.0f;
    revolver = {true, 4, 0.0f};
    view = mark({}, 1);
    EXPECT_FALSE(view.bars[0].lit[2]);
    ASSERT_TRUE(view.dragged.shown);
    EXPECT_EQ(view.dragged.cell.content, QuickSlotContent::Item);
    // The dragged cell is centred on the pointer at 300, 200, half of 32 pixels back on each axis.
    EXPECT_EQ(view.dragged.x, 284);
    EXPECT_EQ(view.dragged.y, 184);
    // With the bar and potion presses released, the revolver's press is the one left to supply the
    // dragged cell.
    bars.pressed = false;
    potions.pressed = false;
    view = mark({}, std::nullopt);
    EXPECT_EQ(view.dragged.cell.content, QuickSlotContent::Action);
    EXPECT_EQ(view.dragged.cell.icon, 3);
    revolver.cell = 5; // an empty cell drags nothing to draw
    EXPECT_FALSE(mark({}, std::nullopt).dragged.shown);
}

// The panel sits 87 below the given value: 100 gives 187 and 122 gives 209. At 123 it would reach
// 210, and it goes to the top at 3 instead.
TEST(GmLivePanel, PlaceUnderTheStatusPanelAndSize)
{
    EXPECT_EQ(GmLivePanelPosition(100), (std::array<std::int32_t, 2>{3, 187}));
    EXPECT_EQ(GmLivePanelPosition(122), (std::array<std::int32_t, 2>{3, 209}));
    EXPECT_EQ(GmLivePanelPosition(123), (std::array<std::int32_t, 2>{3, 3}));
    EXPECT_EQ(GmLivePanelSize(8), (std::array<float, 2>{272, 174}));
}

// Part seconds round up, so 61001 ms reads as 62 seconds and zero appears only once the time is
// really over. Hours are added when needed, without a leading zero.
TEST(OnlineRewardPanel, CountdownTexts)
{
    EXPECT_EQ(FormatRewardCountdown(61001), u"01:02");
    EXPECT_EQ(FormatRewardCountdown(3600000), u"1:00:00");
    EXPECT_EQ(FormatRewardCountdown(0), u"00:00");
    // The largest 32-bit value rounds up to 4294968 seconds, or 1193 hours, 2 minutes and 48
    // seconds. Adding 999 in 32 bits before dividing would wrap round to almost nothing.
    EXPECT_EQ(FormatRewardCountdown(4294967295u), u"1193:02:48");
    EXPECT_EQ(TwoDigitText(7), u"07");
    EXPECT_EQ(TwoDigitText(123), u"123");
}

// The step list opens above the panel when there is room, else below when that fits, else at
// the top; it keeps inside the viewport's width.
TEST(OnlineRewardPanel, StepListPlace)
{
    OnlineRewardView view;
    view.steps.resize(3); // 100 high
    struct Case
    {
        std::int32_t x, y;
        std::uint32_t width, height;
        std::int32_t wantX, wantY;
        bool above;
    };
    // Above, the list starts 106 over the panel's y: 300 - 106 = 194, while 20 leaves no room.
    // Below, it starts at 20 + 62 = 82 and ends at 182, which fits in 600 but not in 150. The list
    // is 300 wide, so x 700 is pulled back to 500 in an 800 viewport, and a 200 wide one pins it
    // to 0.
    for (const Case& c : {Case{10, 20, 800, 600, 10, 82, false}, Case{10, 300, 800, 600, 10, 194, true},
                          Case{700, 300, 800, 600, 500, 194, true}, Case{10, 20, 800, 150, 10, 0, false},
                          Case{10, 20, 200, 600, 0, 82, false}})
    {
        view.x = c.x;
        view.y = c.y;
        const OnlineRewardListPlace place = OnlineRewardStepListPlace(view, c.width, c.height);
        EXPECT_EQ(place.height, 100);
        EXPECT_EQ(place.x, c.wantX) << c.x << "," << c.y;
        EXPECT_EQ(place.y, c.wantY) << c.x << "," << c.y;
        EXPECT_EQ(place.above, c.above) << c.x << "," << c.y;
    }
}

// The count shown is capped at the goal, so 7 of 5 reads 5/5. An empty name keeps its separators,
// which leaves two spaces before the colon.
TEST(QuestTrackerPanel, ObjectiveLines)
{
    EXPECT_EQ(FormatObjectiveLine({u"Grey Wolf", 7, 5}), u" - Grey Wolf : 5/5");
    EXPECT_EQ(FormatObjectiveLine({u"", 0, 2}), u" -  : 0/2");
}

} // namespace
} // namespace native
