/*
 * Pins the window geometry with fixed points, mostly on the edges where neighbouring cells, slots
 * and buttons meet, then runs the option flags, window drag and slider through short event
 * sequences.
 */
#include "client/features/skills_party/union_window_geometry.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

TEST(UnionWindowGeometry, GridsAndSlots)
{
    const std::vector<std::tuple<int, int, int>> list = {
        {98, 35, 6}, {0, 0, 0}, {97, 36, 1}, {490, 0, 24}, {490, 210, 29}, {491, 0, -1}, {-1, 5, -1}};
    for (const auto& [x, y, slot] : list)
        EXPECT_EQ(UnionListGridSlot(x, y), slot) << x << "," << y;
    const std::vector<std::tuple<int, int, int>> window = {
        {20, 68, 0}, {131, 105, 6}, {575, 290, 29}, {19, 68, -1}, {130, 106, 1}};
    for (const auto& [x, y, slot] : window)
        EXPECT_EQ(UnionWindowGridSlot(x, y), slot) << x << "," << y;
    // Slot 7 is column 1, row 1, with slots counted down the columns: 20 + 111 and 68 + 37. The
    // same point hits slot 6 above, because a row edge belongs to the upper row.
    EXPECT_EQ(UnionWindowCellOrigin(7), (std::pair<std::int32_t, std::int32_t>{131, 105}));
    EXPECT_TRUE(CardSlotHit(9, 216, 102));
    EXPECT_FALSE(CardSlotHit(9, 217, 102));
    EXPECT_FALSE(CardSlotPosition(17));
    EXPECT_EQ(UnionButtonAt(400, 410), 2);
    EXPECT_EQ(UnionSixRowHit(10, 76), 0);
    EXPECT_EQ(UnionSixRowHit(10, 77), 1);
    EXPECT_FALSE(CardAreaHit(-1, 5));
}

TEST(UnionWindowGeometry, BarsFlagsAndDrag)
{
    EXPECT_EQ(UnionBarLength(150, 100), 90);
    EXPECT_EQ(UnionBarLength(0, 0), 0);
    EXPECT_EQ(UnionBarLength(50, 100), 45);
    UnionOptionFlags flags = UnionOptionFlags::from(2, 1, 7);
    EXPECT_EQ(flags.lootRule(), 2);
    EXPECT_TRUE(flags.toggle(2));
    EXPECT_EQ(flags.lootRule(), 4);
    EXPECT_FALSE(flags.toggle(2));
    EXPECT_EQ(flags.lootRule(), 0);
    WindowDragState drag;
    EXPECT_TRUE(drag.press(110, 120, 100, 100, 50, 50));
    EXPECT_FALSE(drag.press(10, 10, 100, 100, 50, 50));
    // The grab of 10,20 from the first press survives the missed one: 800 - 10 is held to 800 - 50
    // = 750, and 5 - 20 is held to 0.
    EXPECT_EQ(drag.follow(800, 5, 50, 50, 800, 600), (std::pair<std::int32_t, std::int32_t>{750, 0}));
}

TEST(UnionWindowGeometry, TransparencySlider)
{
    UnionSliderState s;
    s.value = 50.0f;
    // Half of 241 plus 15 is 135.5, cut to 135, so the presses at 260 and 20 fall on either side
    // of the knob.
    s.knobOffset = static_cast<std::int32_t>(50.0f / 100.0f * 241.0f + 15.0f);
    EXPECT_EQ(s.handle(1, 260.0f, 5.0f), kSliderPageUp);
    EXPECT_FLOAT_EQ(s.value, 56.0f);
    EXPECT_EQ(s.handle(1, 20.0f, 5.0f), kSliderPageDown);
    EXPECT_FLOAT_EQ(s.value, 50.0f);
    EXPECT_EQ(s.handle(1, static_cast<float>(s.knobOffset) + 4.0f, 5.0f), kSliderDragStarted);
    EXPECT_EQ(s.handle(0, 300.0f, 5.0f), kSliderDragging);
    EXPECT_FLOAT_EQ(s.value, 100.0f);
    s.value = 99.6f;
    EXPECT_EQ(s.handle(2, 300.0f, 5.0f), kSliderDragEnded);
    EXPECT_FLOAT_EQ(s.value, 100.0f);
}

} // namespace
} // namespace native
