/*
 * Pins the layout helpers to worked numbers, so a change in an edge, a rounding or a clamp shows
 * up as a failed expectation. Inputs are literals and no window is needed. The cases run from hit
 * tests through scrolling to conversions, and one of them uses the map board clamp from the
 * settings header. The tests share no state, but within the conversions test the order of the fade
 * calls matters, because they pass the same flag along.
 */
#include "client/ui/layout_helpers.h"
#include "client/settings/render_option_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace native
{
namespace
{

TEST(LayoutHitTests, RectanglesIncludeBothEdges)
{
    const UiRect rect{10, 10, 20, 20};
    EXPECT_TRUE(PointInRect(rect, 0, 0, 30, 30));
    EXPECT_TRUE(PointInRect(rect, 0, 0, 10, 10));
    EXPECT_FALSE(PointInRect(rect, 0, 0, 31, 30));
    EXPECT_FALSE(PointInRect(rect, 0, 0, 9, 10));
    EXPECT_TRUE(PointInRect(rect, 100, 50, 110, 60));
    // The left edge is INT32_MAX + 10. Added in 32 bits it would wrap to exactly -2147483639, the
    // pointer's x, and report a false hit.
    EXPECT_FALSE(PointInRect(rect, INT32_MAX, 0, -2147483639, 10)) << "no wrap-around";

    const std::vector<UiPoint> buttons{{0, 0}, {40, 0}, {40, 0}};
    // With the origin at 5, the second button covers x 45 to 65 and y 5 to 25, so the point sits
    // on its bottom edge. The third entry is identical and must lose to it.
    const CellIndex button = ButtonIndexAt(buttons, 20, 5, 5, 60, 25);
    EXPECT_TRUE(button.found);
    EXPECT_EQ(button.index, 1) << "the first of overlapping buttons";
    EXPECT_FALSE(ButtonIndexAt(buttons, 20, 5, 5, 30, 5).found);

    // The square runs from 10 - 3 = 7 to 10 + 8 = 18 on both axes.
    EXPECT_TRUE(PointInMarginSquare(10, 10, 3, 8, 0, 0, 7, 7));
    EXPECT_TRUE(PointInMarginSquare(10, 10, 3, 8, 0, 0, 18, 18));
    EXPECT_FALSE(PointInMarginSquare(10, 10, 3, 8, 0, 0, 19, 18)) << "the margin grows toward the top left only";
}

TEST(LayoutHitTests, Grids)
{
    // Cells start at (20, 154), repeat every 39 pixels and include their edge at +32. Column 0
    // therefore ends at x 52 and column 1 begins at 59.
    const GridCell first = ItemGridCellAt(0, 0, 52, 186);
    EXPECT_TRUE(first.found);
    EXPECT_EQ(first.row, 0);
    EXPECT_EQ(first.column, 0);
    EXPECT_FALSE(ItemGridCellAt(0, 0, 53, 186).found) << "the gap between cells";
    const GridCell second = ItemGridCellAt(0, 0, 59, 186);
    EXPECT_TRUE(second.found);
    EXPECT_EQ(second.column, 1);
    const GridCell last = ItemGridCellAt(10, 10, 10 + 20 + 39 * 7 + 32, 10 + 154 + 39 * 4);
    EXPECT_TRUE(last.found);
    EXPECT_EQ(last.row, 4);
    EXPECT_EQ(last.column, 7);
    EXPECT_FALSE(ItemGridCellAt(0, 0, 20 + 39 * 8, 154).found) << "no ninth column";

    EXPECT_EQ(InventoryCellAt(20, 146).index, 0);
    // Row 4, column 3 of a four-column grid gives 4 * 4 + 3 = 19.
    EXPECT_EQ(InventoryCellAt(20 + 39 * 3 + 32, 146 + 39 * 4 + 32).index, 19);
    EXPECT_FALSE(InventoryCellAt(19, 146).found);
    EXPECT_EQ(EquipmentCellAt(25 + 39, 300 + 39, 300).index, 5);
    EXPECT_FALSE(EquipmentCellAt(25, 299, 300).found);

    // Six cells of width 10 every 12 pixels from x = 100; overlapping cells give the later one.
    const UiRect strip{100, 0, 80, 20};
    EXPECT_EQ(RepeatedCellAt(strip, 100, 12, 10, 0, 0, 100, 5), 1);
    EXPECT_EQ(RepeatedCellAt(strip, 100, 12, 10, 0, 0, 111, 5), 0) << "between cells";
    EXPECT_EQ(RepeatedCellAt(strip, 100, 12, 10, 0, 0, 160, 5), 6);
    // With the step equal to the width, inclusive edges make cells 1 and 2 share x 110, and the
    // higher number wins.
    EXPECT_EQ(RepeatedCellAt(strip, 100, 10, 10, 0, 0, 110, 5), 2);
    EXPECT_EQ(RepeatedCellAt(strip, 100, 12, 10, 0, 0, 100, 21), 0) << "outside the rectangle";

    EXPECT_TRUE(InPanelBox109x64(109, 64));
    EXPECT_TRUE(InPanelBox109x64(174, 89));
    EXPECT_FALSE(InPanelBox109x64(175, 89));
    EXPECT_TRUE(InPanelBox169x1(191, 1));
    EXPECT_FALSE(InPanelBox169x1(-1, 5));
    EXPECT_TRUE(InPanelBox25x35(136, 50));
    EXPECT_FALSE(InPanelBox24x64(23, 64));
}

TEST(LayoutScrolling, ThumbAndPositions)
{
    const ScrollGeometry rows20{10, 200, 20};
    const ScrollGeometry noHeight{10, 200, 0};
    EXPECT_EQ(ScrollableRows(rows20, 20), 10);
    EXPECT_EQ(ScrollableRows(rows20, 4), 0);
    EXPECT_EQ(ScrollThumbLength(rows20, 20), 100);
    // Without a row height the length follows another rule: here ten hidden rows shorten the thumb
    // by 40 pixels, not 100.
    EXPECT_EQ(ScrollThumbLength(noHeight, 20), 160);
    EXPECT_EQ(ScrollThumbLength(noHeight, 70), 40) << "never below a fifth of the track";
    EXPECT_EQ(ScrollThumbLength(noHeight, 5), 200);

    EXPECT_EQ(ScrollThumbOffset(rows20, 0, 20), 19);
    EXPECT_EQ(ScrollThumbOffset(rows20, 10, 20), 19 + 200 - 100);
    // The thumb can travel 200 - 100 = 100 pixels, so row 5 of 10 puts it 50 below the 19-pixel
    // arrow.
    EXPECT_EQ(ScrollThumbOffset(rows20, 5, 20), 19 + 50);
    EXPECT_EQ(ScrollThumbOffset(rows20, 3, 5), 19) << "nothing hidden";

    EXPECT_FLOAT_EQ(ScrollOffsetClamp(rows20, 12.5f, 20), 10.0f);
    EXPECT_FLOAT_EQ(ScrollOffsetClamp(rows20, -1.0f, 20), 0.0f);
    EXPECT_FLOAT_EQ(ScrollOffsetClamp(rows20, 2.5f, 20), 2.5f);
    // NaN compares false with both bounds, so a plain clamp would let it through.
    EXPECT_FLOAT_EQ(ScrollOffsetClamp(rows20, NAN, 20), 0.0f);

    EXPECT_FLOAT_EQ(ScrollPositionFromThumb(rows20, 19 + 50, 20), 5.0f);
    EXPECT_FLOAT_EQ(ScrollPositionFromThumb(rows20, 0, 20), 0.0f);
    EXPECT_FLOAT_EQ(ScrollPositionFromThumb(rows20, 1000, 20), 10.0f);
    EXPECT_FLOAT_EQ(ScrollPositionFromThumb(rows20, 60, 5), 0.0f);

    // The chat log counts from the end: position 0 shows the newest rows, the thumb at the bottom.
    const ScrollbarThumb newest = ScrollbarGeometry(20, 10, 200, 0.0f);
    EXPECT_EQ(newest.length, 160);
    EXPECT_EQ(newest.offset, 19 + 40);
    EXPECT_EQ(ScrollbarGeometry(20, 10, 200, 10.0f).offset, 19);
}

TEST(LayoutScrolling, WheelAndSteps)
{
    const struct
    {
        // Any nonzero delta moves at least one row, as 60 and -1 show.
        std::int32_t delta;
        std::int32_t rows;
    } wheel[] = {{120, -1}, {-120, 1}, {60, -1}, {-360, 3}, {0, 0}, {-1, 1}};
    for (const auto& c : wheel)
        EXPECT_EQ(WheelDeltaToRows(c.delta), c.rows) << c.delta;
    EXPECT_EQ(WholeScrollSteps(0.3f), 1);
    EXPECT_EQ(WholeScrollSteps(-0.3f), -1);
    EXPECT_EQ(WholeScrollSteps(2.7f), 2);
    EXPECT_EQ(WholeScrollSteps(-2.7f), -2);
    EXPECT_EQ(WholeScrollSteps(0.0f), 0);
}

TEST(LayoutConversions, BytesAlphaOrderAndBoard)
{
    EXPECT_EQ(UnitToByte(0.5f), 128);
    EXPECT_EQ(UnitToByte(1.0f), 255);
    EXPECT_EQ(UnitToByte(-0.1f), 0);
    EXPECT_EQ(UnitToByte(NAN), 255);

    bool reached = false;
    EXPECT_EQ(TimedPanelAlpha(500, reached), 0);
    EXPECT_FALSE(reached);
    // The fade is (500 - 200) / 2 = 150 at this point. Once the flag is set, the value follows the
    // time left instead: 199 / 2 = 99.
    EXPECT_EQ(TimedPanelAlpha(200, reached), 150);
    EXPECT_TRUE(reached);
    EXPECT_EQ(TimedPanelAlpha(199, reached), 99);
    EXPECT_EQ(TimedPanelAlpha(0, reached), 0);
    bool fresh = false;
    EXPECT_EQ(TimedPanelAlpha(600, fresh), 0) << "raised to 0, not negative";

    std::array<std::uint8_t, 8> order{3, 1, 4, 0, 2, 6, 5, 7};
    MoveListEntryToFront(order, 4);
    EXPECT_EQ(order, (std::array<std::uint8_t, 8>{4, 3, 1, 0, 2, 6, 5, 7}));
    order = {3, 1, 4, 0, 2, 6, 5, 7};
    MoveListEntryToFront(order, 7);
    EXPECT_EQ(order, (std::array<std::uint8_t, 8>{7, 3, 1, 4, 0, 2, 6, 5}));

    // On a 1024 x 768 screen the largest position is (483, 188); negative coordinates are raised
    // to 0.
    EXPECT_EQ(ClampMapBoardPosition(700, -5, 1024, 768), (std::pair<std::int32_t, std::int32_t>{483, 0}));
    EXPECT_EQ(ClampMapBoardPosition(10, 300, 1024, 768), (std::pair<std::int32_t, std::int32_t>{10, 188}));

    EXPECT_EQ(MapToBoardPoint(128.0f, 128.0f, 256, false, 0, 0), (UiPoint{256, 256}));
    EXPECT_EQ(MapToBoardPoint(0.0f, 0.0f, 256, false, 0, 0), (UiPoint{0, 0})) << "z of 0 is not the bottom edge";
    EXPECT_EQ(MapToBoardPoint(-1.0f, 255.0f, 256, false, 0, 0), (UiPoint{-2, 2})) << "half away from zero";
    EXPECT_EQ(MapToBoardPoint(128.0f, 128.0f, 256, true, 600, 700), (UiPoint{300, 162}));
    // A map size of 0 must give the origin instead of a division by zero.
    EXPECT_EQ(MapToBoardPoint(10.0f, 10.0f, 0, false, 0, 0), (UiPoint{0, 0}));

    EXPECT_EQ(PanelLeftOfPoint(600, 40, 30), (UiPoint{95, 40}));
    // 504 - 505 would be -1, so the panel goes to the right of the anchor, at 504 + 30.
    EXPECT_EQ(PanelLeftOfPoint(504, 40, 30), (UiPoint{534, 40}));
}

} // namespace
} // namespace native
