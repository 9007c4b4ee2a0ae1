/*
 * Checks the layout tables and formulas against fixed expected numbers, mostly at their edges: the
 * last valid index and the one after it, odd screen sizes, screens smaller than the window, and
 * fractional scroll positions. Whole structures are compared where possible, so a shifted column
 * in a table shows up as a failure.
 */
#include "client/ui/window_layout_tables.h"

#include <gtest/gtest.h>

#include <limits>

namespace native
{
namespace
{

TEST(WindowLayoutTables, MarketBoardElementsAndFrames)
{
    const MarketBoardElementInfo& button = MarketBoardElement(3);
    EXPECT_EQ(button.atlas, 0);
    EXPECT_EQ(button.x, 226);
    EXPECT_EQ(button.hitWidth, 118);
    EXPECT_EQ(MarketElementTextureRect(button, 3), (TextureRect{0.25f, 0.25f, 0.25f, 0.25f}))
        << "table A gives frame 1, along v";
    // State 4 is frame 3 in both tables, so v is 3 * 0.25.
    EXPECT_EQ(MarketElementTextureRect(button, 4), (TextureRect{0.25f, 0.25f, 0.25f, 0.75f}));

    const MarketBoardElementInfo& close = MarketBoardElement(1);
    EXPECT_TRUE(close.framesAlongU);
    EXPECT_EQ(MarketElementTextureRect(close, 3), (TextureRect{0.25f, 1.0f, 0.5f, 0.0f})) << "table B gives 2";

    // These two elements use the whole-texture atlas, so none of the six states may move the
    // rectangle.
    for (std::uint8_t index : {16, 17})
        for (std::int32_t state = 0; state < 6; ++state)
            EXPECT_EQ(MarketElementTextureRect(MarketBoardElement(index), state), (TextureRect{1, 1, 0, 0}));

    const MarketBoardElementInfo& last = MarketBoardElement(54);
    EXPECT_EQ(last.atlas, 18);
    EXPECT_EQ(last.y, 473);
    EXPECT_FLOAT_EQ(last.uSize, 0.5f);
    // Comparing addresses proves that an index past the end answers the first entry itself, not
    // just an equal one.
    EXPECT_EQ(&MarketBoardElement(55), &MarketBoardElement(0));
}

TEST(WindowLayoutTables, MarketListsCraftingAndHubPitch)
{
    // Type 0 ignores paneFlag, so passing true must not change its answer.
    const MarketListLayout first = MarketLayout(0, true);
    EXPECT_EQ(first.scrollbar, (UiRect{719, 123, 13, 364}));
    EXPECT_EQ(first.scroll.visibleRows, 7);
    EXPECT_EQ(MarketLayout(1, false).list, (UiRect{14, 122, 345, 419}));
    EXPECT_EQ(MarketLayout(2, true).scrollbar, (UiRect{718, 125, 13, 419}));
    EXPECT_EQ(MarketLayout(-1, false).scroll.trackLength, 391);

    const auto& slots = CraftingLayoutTable();
    EXPECT_EQ(slots[0], (UiPoint{401, 130}));
    EXPECT_EQ(slots[24], (UiPoint{495, 177}));
    // Two slots at the same coordinates would cover each other, so each pair is compared once.
    for (std::size_t a = 0; a < slots.size(); ++a)
        for (std::size_t b = a + 1; b < slots.size(); ++b)
            EXPECT_FALSE(slots[a] == slots[b]) << a << " and " << b << " share a place";

    // Type 5 is the last entry of the table and type 6 the first index beyond it.
    EXPECT_EQ(RaraVivSlotPitch(4), (SlotPitch{80, 220, 7}));
    EXPECT_EQ(RaraVivSlotPitch(5), (SlotPitch{0, 0, 12}));
    EXPECT_EQ(RaraVivSlotPitch(6), SlotPitch{});
}

TEST(WindowLayoutTables, OriginsAndPositions)
{
    // Both sizes are odd: 1025 / 2 = 512 and 769 / 2 = 384 before 128 is taken off.
    EXPECT_EQ(CenteredWindowOrigin256(1025, 769), (UiPoint{384, 256}));
    EXPECT_EQ(CenteredWindowOrigin200(1024, 768), (UiPoint{412, 329}));
    EXPECT_EQ(CenteredWindowOrigin586(1024, 768), (UiPoint{219, 134}));
    EXPECT_EQ(CenteredWindowOrigin253(1024, 768), (UiPoint{385, 276}));
    // The exact values are -26.5 and -57.5; rounding down instead of towards zero would give -27
    // and -58.
    EXPECT_EQ(CenteredWindowOrigin253(200, 100), (UiPoint{-26, -57}));
    // The exact centres are 92.5 and, for the wider element, 62.5; both move towards 65.
    EXPECT_EQ(CenteredColumnLeft(100), 92);
    EXPECT_EQ(CenteredColumnLeft(160), 63);
    EXPECT_EQ(CenteredColumnLeft(155), 65);
    EXPECT_EQ(NpcDialogButtonRect(2), (UiRect{429, 301, 58, 40}));
    EXPECT_EQ(TwoColumnSlotPosition(0, 0, 3), (UiPoint{159, 102}));
    EXPECT_EQ(TwoColumnSlotPosition(10, 10, 0), (UiPoint{56, 68}));
}

TEST(WindowLayoutTables, VisibleListRows)
{
    // Positions 0 and 1 both mean the top of the list, and a fraction above 1 already skips a row.
    for (float first : {0.0f, 1.0f})
        EXPECT_EQ(VisibleListRows(5, first).front(), (VisibleRow{0, 0})) << first;
    for (float first : {1.5f, 2.0f})
        EXPECT_EQ(VisibleListRows(5, first).front(), (VisibleRow{1, 0})) << first;
    EXPECT_EQ(VisibleListRows(5, 3.5f).front(), (VisibleRow{3, 0}));

    const std::vector<VisibleRow> rows = VisibleListRows(20, 0.0f);
    // An assertion that stops the test, since back() on an empty vector is undefined.
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(rows.back(), (VisibleRow{12, 324}));
    EXPECT_EQ(VisibleListRows(3, 0.0f).size(), 3u);
    EXPECT_TRUE(VisibleListRows(3, 10.0f).empty());
    // A huge list scrolled far down answers at once.
    const std::vector<VisibleRow> far = VisibleListRows(std::numeric_limits<std::uint64_t>::max(), 1048576.5f);
    ASSERT_FALSE(far.empty());
    // The float holds 1048576.5 exactly; rounded up and less one, it gives this row.
    EXPECT_EQ(far.front().row, 1048576u);
    EXPECT_EQ(far.size(), 13u);
}

} // namespace
} // namespace native
