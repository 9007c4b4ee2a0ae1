#include "client/features/skills_party/quick_slot_bars.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// Bar 0 across the bottom, bar 1 upright at the left, bar 2 hidden over bar 0.
QuickBarPlaces Places()
{
    QuickBarPlaces places;
    places[0] = {true, 100, 600, false};
    places[1] = {true, 0, 100, true};
    places[2] = {false, 100, 600, false};
    return places;
}

// The centre of bar 0's cell i.
std::array<std::int32_t, 2> Cell0(std::size_t i) { return {100 + 30 + 40 * static_cast<std::int32_t>(i) + 16, 626}; }

TEST(QuickSlotBarsTest, FindsBarsAndCellsByOrientationWithBothEdgesInside)
{
    const QuickBarPlaces places = Places();
    struct Case
    {
        std::int32_t x, y;
        std::optional<std::size_t> bar;
        std::optional<std::size_t> cell;
    };
    const Case cases[] = {
        {130, 610, 0, 0},                  // cell 0's corner
        {162, 642, 0, 0},                  // and its far edge
        {163, 630, 0, std::nullopt},       // between cells 0 and 1
        {100 + 446, 653, 0, std::nullopt}, // the bar's far corner
        {100 + 447, 653, std::nullopt, std::nullopt},
        {13, 100 + 30 + 40 * 9, 1, 9}, // the upright bar's last cell
        {50, 90, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
    {
        const std::optional<QuickBarSpot> spot = QuickSlotBarAt(places, c.x, c.y);
        ASSERT_EQ(spot.has_value(), c.bar.has_value()) << c.x << "," << c.y;
        if (spot)
        {
            EXPECT_EQ(spot->bar, *c.bar) << c.x << "," << c.y;
            EXPECT_EQ(spot->cell, c.cell) << c.x << "," << c.y;
        }
    }
    QuickBarPlaces both = places;
    both[2].shown = true;
    EXPECT_EQ(QuickSlotBarAt(both, 130, 610)->bar, 2u) << "the third bar lies over the first";
}

TEST(QuickSlotBarsTest, PressIsAClickOnItsOwnCellInTimeAndADragOtherwise)
{
    QuickBarPlaces places = Places();
    QuickSlotTable table;
    table.setCell(0, 2, kQuickSlotSkill, 29);
    QuickBarsPointer pointer;
    std::optional<QuickBarUse> use;

    // Released on its own cell within half a second: used.
    ASSERT_TRUE(PressQuickSlotBars(pointer, table, places, Cell0(2)[0], Cell0(2)[1]));
    CountDownQuickSlotHold(pointer, 0.4f);
    EXPECT_TRUE(ReleaseQuickSlotBars(pointer, table, places, Cell0(2)[0], Cell0(2)[1], use));
    EXPECT_EQ(use, (QuickBarUse{0, 2}));

    // After 0.6 s it is a drop onto itself: nothing.
    PressQuickSlotBars(pointer, table, places, Cell0(2)[0], Cell0(2)[1]);
    CountDownQuickSlotHold(pointer, 0.6f);
    ReleaseQuickSlotBars(pointer, table, places, Cell0(2)[0], Cell0(2)[1], use);
    EXPECT_FALSE(use);
    EXPECT_EQ(table.cell(0, 2).id, 29);

    // Leaving the cell makes it a drag even when it comes back in time.
    PressQuickSlotBars(pointer, table, places, Cell0(2)[0], Cell0(2)[1]);
    DragQuickSlotBars(pointer, places, Cell0(3)[0], Cell0(3)[1], 1024, 768);
    DragQuickSlotBars(pointer, places, Cell0(2)[0], Cell0(2)[1], 1024, 768);
    ReleaseQuickSlotBars(pointer, table, places, Cell0(2)[0], Cell0(2)[1], use);
    EXPECT_FALSE(use);

    // Onto another cell (of another bar's page): moved.
    PressQuickSlotBars(pointer, table, places, Cell0(2)[0], Cell0(2)[1]);
    ReleaseQuickSlotBars(pointer, table, places, 20, 100 + 30 + 40 * 4 + 5, use);
    EXPECT_EQ(table.cell(0, 2).used, 0);
    EXPECT_EQ(table.cell(1, 4).id, 29);

    // Onto a bar's free area: unchanged; off the bars: cleared.
    const std::int32_t y = 100 + 30 + 40 * 4 + 5;
    PressQuickSlotBars(pointer, table, places, 20, y);
    ReleaseQuickSlotBars(pointer, table, places, 110, 640, use);
    EXPECT_EQ(table.cell(1, 4).id, 29);
    PressQuickSlotBars(pointer, table, places, 20, y);
    ReleaseQuickSlotBars(pointer, table, places, 500, 300, use);
    EXPECT_EQ(table.cell(1, 4).used, 0);
    EXPECT_FALSE(ReleaseQuickSlotBars(pointer, table, places, 500, 300, use)) << "no press left";
}

TEST(QuickSlotBarsTest, PagesMovesAndTakesDrops)
{
    QuickBarPlaces places = Places();
    QuickSlotTable table;
    QuickBarsPointer pointer;
    std::optional<QuickBarUse> use;

    // Page down on page 0 stays 0; up five times stops at 4.
    EXPECT_TRUE(PressQuickSlotBars(pointer, table, places, 100 + 8, 600 + 6));
    EXPECT_EQ(table.barPages[0], 0);
    for (int i = 0; i < 5; ++i)
        PressQuickSlotBars(pointer, table, places, 100 + 8, 600 + 34);
    EXPECT_EQ(table.barPages[0], 4);
    table.barPages[0] = 0;

    // A skill dropped on a cell goes onto the page the bar shows; between cells it is taken
    // without a change; off the bars it is refused.
    EXPECT_TRUE(AssignQuickSlot(table, places, Cell0(5)[0], Cell0(5)[1], kQuickSlotSkill, 2));
    EXPECT_EQ(table.cell(0, 5), (QuickSlotCell{1, kQuickSlotSkill, 2, 0, 0}));
    EXPECT_TRUE(AssignQuickSlot(table, places, 163, 630, kQuickSlotSkill, 3));
    EXPECT_FALSE(AssignQuickSlot(table, places, 500, 300, kQuickSlotSkill, 3));
    EXPECT_EQ(QuickSlotRightClick(table, places, Cell0(5)[0], Cell0(5)[1]), (QuickBarUse{0, 5}));
    EXPECT_FALSE(QuickSlotRightClick(table, places, Cell0(6)[0], Cell0(6)[1])) << "an empty cell";

    // The free area grabs the bar, which follows the pointer within the client area.
    EXPECT_TRUE(PressQuickSlotBars(pointer, table, places, 100 + 440, 600 + 50));
    DragQuickSlotBars(pointer, places, 2000, 2000, 1024, 768);
    EXPECT_EQ(places[0].x, 1024 - 446);
    EXPECT_EQ(places[0].y, 768 - 53);
    EXPECT_TRUE(ReleaseQuickSlotBars(pointer, table, places, 0, 0, use));
    EXPECT_FALSE(pointer.grabbed);
}

// The orientation button turns only when released on itself; bar 0's plus button shows the
// second bar, then the third, then hides both; the other bars have no plus button.
TEST(QuickSlotBarsTest, OrientationAndPlusButtonsActOnlyWhenReleasedOnThemselves)
{
    QuickSlotTable table;
    const QuickBarPlaces places = Places();
    QuickBarsPointer pointer;
    std::size_t bar = 9;
    ASSERT_TRUE(PressQuickSlotBars(pointer, table, places, 100 + 430, 600 + 30));
    EXPECT_TRUE(pointer.orientationPressed);
    EXPECT_EQ(ReleaseQuickBarButtons(pointer, places, 100 + 430, 600 + 30, bar), QuickBarButton::orientation);
    EXPECT_EQ(bar, 0u);
    ASSERT_TRUE(PressQuickSlotBars(pointer, table, places, 100 + 430, 600 + 30));
    EXPECT_EQ(ReleaseQuickBarButtons(pointer, places, 100 + 300, 600 + 30, bar), QuickBarButton::none);
    EXPECT_FALSE(pointer.orientationPressed);

    ASSERT_TRUE(PressQuickSlotBars(pointer, table, places, 100 + 430, 600 + 10));
    EXPECT_TRUE(pointer.plusPressed);
    EXPECT_EQ(ReleaseQuickBarButtons(pointer, places, 100 + 432, 600 + 12, bar), QuickBarButton::plus);
    // The upright bar 1: its orientation button at (10, 426), no plus button at (29, 426).
    ASSERT_TRUE(PressQuickSlotBars(pointer, table, places, 0 + 12, 100 + 430));
    EXPECT_EQ(ReleaseQuickBarButtons(pointer, places, 0 + 12, 100 + 430, bar), QuickBarButton::orientation);
    EXPECT_EQ(bar, 1u);
    ASSERT_TRUE(PressQuickSlotBars(pointer, table, places, 0 + 31, 100 + 430));
    EXPECT_FALSE(pointer.plusPressed);
    EXPECT_TRUE(pointer.grabbed);

    EXPECT_EQ(NextExtraBarsShown(false, false), (std::array<bool, 2>{true, false}));
    EXPECT_EQ(NextExtraBarsShown(true, false), (std::array<bool, 2>{true, true}));
    EXPECT_EQ(NextExtraBarsShown(true, true), (std::array<bool, 2>{false, false}));
}

} // namespace
} // namespace native

namespace native
{
namespace
{

TEST(QuickSlotKeys, DigitsPagesAndTheExtraBars)
{
    QuickSlotTable table;
    QuickBarPlaces places{};
    places[0].shown = true;
    std::array<std::uint8_t, 10> barOne{};
    barOne[6] = 0x47; // numeric pad 7
    const QuickSlotKeyModifiers none{}, shift{true, false, false}, ctrl{false, true, false};

    // A digit uses bar 0's cell on its page; page keys stay within 0..4.
    EXPECT_EQ((QuickBarUse{0, 2}), HandleQuickSlotKey(table, places, 4, none, barOne).use);
    EXPECT_TRUE(HandleQuickSlotKey(table, places, 12, none, barOne).taken);
    EXPECT_EQ(0, table.barPages[0]);
    for (int i = 0; i < 6; ++i)
        HandleQuickSlotKey(table, places, 13, none, barOne);
    EXPECT_EQ(4, table.barPages[0]);
    EXPECT_EQ((QuickBarUse{4, 9}), HandleQuickSlotKey(table, places, 11, none, barOne).use);
    const QuickSlotKeyResult picked = HandleQuickSlotKey(table, places, 3, shift, barOne);
    EXPECT_TRUE(picked.taken);
    EXPECT_FALSE(picked.use);
    EXPECT_EQ(1, table.barPages[0]);

    // With bars 1 and 2 hidden Ctrl+3 does nothing; the numeric pad's plus shows bar 1, and
    // with bar 2 shown too Ctrl+3 uses bar 2's cell 2 (table page 5 + its page).
    EXPECT_FALSE(HandleQuickSlotKey(table, places, 4, ctrl, barOne).taken);
    EXPECT_FALSE(HandleQuickSlotKey(table, places, 0x47, none, barOne).use);
    EXPECT_TRUE(HandleQuickSlotKey(table, places, 78, none, barOne).shownChanged);
    EXPECT_TRUE(places[1].shown);
    EXPECT_EQ((QuickBarUse{1, 6}), HandleQuickSlotKey(table, places, 0x47, none, barOne).use);
    EXPECT_FALSE(HandleQuickSlotKey(table, places, 4, ctrl, barOne).taken);
    places[2].shown = true;
    table.barPages[2] = 2;
    EXPECT_EQ((QuickBarUse{7, 2}), HandleQuickSlotKey(table, places, 4, ctrl, barOne).use);
    // Hiding bar 1 hides bar 2 in effect.
    HandleQuickSlotKey(table, places, 74, none, barOne);
    EXPECT_FALSE(HandleQuickSlotKey(table, places, 4, ctrl, barOne).taken);
    // An unbound key (0) never matches.
    places[1].shown = true;
    EXPECT_FALSE(HandleQuickSlotKey(table, places, 0, none, barOne).taken);
}

} // namespace
} // namespace native
