/*
 * Answers layout questions for several fixed windows from constant tables and small formulas. The
 * functions keep no state and call no drawing code, so they can be called in any order, and the
 * same arguments give the same answer. For the market board, an element looked up by index is
 * passed on with its visual state to get the part of the texture to draw. The other functions turn
 * a screen size, a slot or option index, or a scroll position into pixel positions.
 */
#include "client/ui/window_layout_tables.h"

#include <cmath>

namespace native
{

namespace
{

// Each row lists the fields in the order of MarketBoardElementInfo, and the trailing number is the
// index that callers pass. Rows must not be inserted or reordered without changing those callers.
// The drawn size and the hit size differ on purpose in the data: element 2 draws 128 x 64 but
// reacts on 118 x 30. Too few rows would still compile, leaving zeroed entries at the end.
constexpr std::array<MarketBoardElementInfo, kMarketBoardElementCount> kMarketBoardElements = {{
    {14, 0, 0, 0, 0, 0, 0, 0.0f, 0.0f, 1.0f, 1.0f, false, false}, // 0
    {14, 709, 9, 32, 32, 22, 22, 0.0f, 0.0f, 0.25f, 1.0f, true, false}, // 1
    {0, 67, 20, 128, 64, 118, 30, 0.0f, 0.0f, 0.25f, 0.25f, false, true}, // 2
    {0, 226, 20, 128, 64, 118, 30, 0.25f, 0.0f, 0.25f, 0.25f, false, true}, // 3
    {0, 394, 20, 128, 64, 118, 30, 0.5f, 0.0f, 0.25f, 0.25f, false, true}, // 4
    {0, 553, 20, 128, 64, 118, 30, 0.75f, 0.0f, 0.25f, 0.25f, false, true}, // 5
    {5, 326, 563, 128, 32, 84, 28, 0.0f, 0.0f, 0.25f, 0.25f, false, true}, // 6
    {5, 426, 563, 128, 32, 84, 28, 0.25f, 0.0f, 0.25f, 0.25f, false, true}, // 7
    {5, 526, 563, 128, 32, 84, 28, 0.5f, 0.0f, 0.25f, 0.25f, false, true}, // 8
    {5, 626, 563, 128, 32, 84, 28, 0.75f, 0.0f, 0.25f, 0.25f, false, true}, // 9
    {10, 659, 67, 64, 32, 47, 22, 0.0f, 0.0f, 1.0f, 0.25f, false, false}, // 10
    {11, 383, 503, 32, 32, 23, 23, 0.0f, 0.0f, 0.5f, 0.25f, false, false}, // 11
    {11, 475, 503, 32, 32, 23, 23, 0.5f, 0.0f, 0.5f, 0.25f, false, false}, // 12
    {12, 193, 66, 32, 32, 20, 20, 0.0f, 0.0f, 0.25f, 1.0f, true, false}, // 13
    {12, 266, 66, 32, 32, 20, 20, 0.0f, 0.0f, 0.25f, 1.0f, true, false}, // 14
    {12, 440, 66, 32, 32, 20, 20, 0.0f, 0.0f, 0.25f, 1.0f, true, false}, // 15
    {13, 35, 67, 16, 16, 16, 16, 0.0f, 0.0f, 1.0f, 1.0f, false, false}, // 16
    {13, 86, 67, 16, 16, 16, 16, 0.0f, 0.0f, 1.0f, 1.0f, false, false}, // 17
    {9, 18, 132, 128, 32, 128, 20, 0.0f, 0.0f, 0.125f, 0.25f, false, true}, // 18
    {9, 18, 157, 128, 32, 128, 20, 0.125f, 0.0f, 0.125f, 0.25f, false, true}, // 19
    {9, 18, 182, 128, 32, 128, 20, 0.25f, 0.0f, 0.125f, 0.25f, false, true}, // 20
    {9, 18, 207, 128, 32, 128, 20, 0.375f, 0.0f, 0.125f, 0.25f, false, true}, // 21
    {9, 18, 232, 128, 32, 128, 20, 0.5f, 0.0f, 0.125f, 0.25f, false, true}, // 22
    {6, 21, 561, 128, 32, 84, 28, 0.0f, 0.0f, 0.5f, 0.25f, false, true}, // 23
    {6, 121, 561, 128, 32, 84, 28, 0.5f, 0.0f, 0.5f, 0.25f, false, true}, // 24
    {5, 534, 561, 128, 32, 84, 28, 0.25f, 0.0f, 0.25f, 0.25f, false, true}, // 25
    {5, 634, 561, 128, 32, 84, 28, 0.5f, 0.0f, 0.25f, 0.25f, false, true}, // 26
    {7, 21, 561, 128, 32, 84, 28, 0.0f, 0.0f, 0.25f, 0.25f, false, true}, // 27
    {7, 121, 561, 128, 32, 84, 28, 0.25f, 0.0f, 0.25f, 0.25f, false, true}, // 28
    {7, 534, 561, 128, 32, 84, 28, 0.5f, 0.0f, 0.25f, 0.25f, false, true}, // 29
    {7, 634, 561, 128, 32, 84, 28, 0.75f, 0.0f, 0.25f, 0.25f, false, true}, // 30
    {8, 21, 561, 128, 32, 84, 28, 0.0f, 0.0f, 0.25f, 0.25f, false, true}, // 31
    {8, 121, 561, 128, 32, 84, 28, 0.25f, 0.0f, 0.25f, 0.25f, false, true}, // 32
    {8, 534, 561, 128, 32, 84, 28, 0.5f, 0.0f, 0.25f, 0.25f, false, true}, // 33
    {8, 634, 561, 128, 32, 84, 28, 0.75f, 0.0f, 0.25f, 0.25f, false, true}, // 34
    {14, 228, 2, 32, 32, 22, 22, 0.0f, 0.0f, 0.25f, 1.0f, true, false}, // 35
    {5, 28, 181, 128, 32, 84, 28, 0.0f, 0.0f, 0.25f, 0.25f, false, true}, // 36
    {5, 140, 181, 128, 32, 84, 28, 0.25f, 0.0f, 0.25f, 0.25f, false, true}, // 37
    {5, 28, 216, 128, 32, 84, 28, 0.5f, 0.0f, 0.25f, 0.25f, false, true}, // 38
    {18, 140, 216, 128, 32, 84, 28, 0.5f, 0.0f, 0.5f, 0.25f, false, true}, // 39
    {16, 205, 139, 64, 32, 42, 20, 0.0f, 0.0f, 1.0f, 0.25f, false, true}, // 40
    {14, 230, 2, 32, 32, 22, 22, 0.0f, 0.0f, 0.25f, 1.0f, true, false}, // 41
    {12, 200, 139, 32, 32, 20, 20, 0.0f, 0.0f, 0.25f, 1.0f, true, false}, // 42
    {16, 205, 87, 64, 32, 42, 20, 0.0f, 0.0f, 1.0f, 0.25f, false, true}, // 43
    {16, 205, 113, 64, 32, 42, 20, 0.0f, 0.0f, 1.0f, 0.25f, false, true}, // 44
    {18, 27, 211, 128, 32, 84, 28, 0.0f, 0.0f, 0.5f, 0.25f, false, true}, // 45
    {18, 145, 211, 128, 32, 84, 28, 0.5f, 0.0f, 0.5f, 0.25f, false, true}, // 46
    {14, 228, 1, 32, 32, 22, 22, 0.0f, 0.0f, 0.25f, 1.0f, true, false}, // 47
    {5, 31, 437, 128, 32, 84, 28, 0.0f, 0.0f, 0.25f, 0.25f, false, true}, // 48
    {5, 141, 437, 128, 32, 84, 28, 0.25f, 0.0f, 0.25f, 0.25f, false, true}, // 49
    {5, 31, 472, 128, 32, 84, 28, 0.5f, 0.0f, 0.25f, 0.25f, false, true}, // 50
    {7, 31, 472, 128, 32, 84, 28, 0.0f, 0.0f, 0.25f, 0.25f, false, true}, // 51
    {7, 31, 472, 128, 32, 84, 28, 0.5f, 0.0f, 0.25f, 0.25f, false, true}, // 52
    {8, 31, 472, 128, 32, 84, 28, 0.5f, 0.0f, 0.25f, 0.25f, false, true}, // 53
    {18, 141, 473, 128, 32, 84, 28, 0.5f, 0.0f, 0.5f, 0.25f, false, true}, // 54
}};

// Both tables turn a visual state 0 to 5 into a frame number. They differ only at state 3, where A
// repeats frame 1 and B repeats frame 2; state 4 shows frame 3 and state 5 falls back to frame 0.
constexpr std::uint8_t kStateFramesA[6] = {0, 1, 2, 1, 3, 0};
constexpr std::uint8_t kStateFramesB[6] = {0, 1, 2, 2, 3, 0};

} // namespace

const MarketBoardElementInfo& MarketBoardElement(std::uint8_t index)
{
    // The reference points into the constant table, so it stays valid for the whole run.
    return kMarketBoardElements[index < kMarketBoardElements.size() ? index : 0];
}

TextureRect MarketElementTextureRect(const MarketBoardElementInfo& element, std::int32_t state)
{
    // These elements have no frames, so the state is ignored. TextureRect puts the size before the
    // origin, the reverse of the element's own field order.
    if (element.atlas == kMarketWholeTextureAtlas)
        return {1.0f, 1.0f, 0.0f, 0.0f};
    const std::uint8_t* frames = element.stateTableA ? kStateFramesA : kStateFramesB;
    // The range check must come before the lookup, as the state is a signed number from the caller
    // and the tables hold six entries.
    const float frame = state >= 0 && state < 6 ? frames[state] : 0;
    // The frame shifts the origin by whole frame sizes along one axis. Element 1 in state 3 takes
    // frame 2 from table B, so u = 0 + 0.25 * 2 = 0.5 and v stays 0.
    if (element.framesAlongU)
        return {element.uSize, element.vSize, element.u + element.uSize * frame, element.v};
    // Element 3 in state 4 takes frame 3 from table A, so v = 0 + 0.25 * 3 = 0.75 and u stays
    // 0.25.
    return {element.uSize, element.vSize, element.u, element.v + element.vSize * frame};
}

MarketListLayout MarketLayout(std::int32_t layoutType, bool paneFlag)
{
    // Only types 1 and 2 look at paneFlag: when it is set, the list starts at x = 373 instead of
    // 14 and the scrollbar moves right with it. The scrollbar, scroll and list values of a case
    // belong together and should be changed together.
    switch (layoutType)
    {
    case 0:
        return {{719, 123, 13, 364}, {7, 326, 18}, {155, 124, 557, 364}};
    case 1:
        return paneFlag ? MarketListLayout{{719, 124, 13, 421}, {8, 381, 18}, {373, 122, 339, 419}}
                        : MarketListLayout{{356, 124, 13, 421}, {8, 381, 18}, {14, 122, 345, 419}};
    case 2:
        return paneFlag ? MarketListLayout{{718, 125, 13, 419}, {8, 381, 18}, {373, 122, 339, 419}}
                        : MarketListLayout{{356, 125, 13, 419}, {8, 381, 18}, {14, 122, 345, 419}};
    // Any other type, negative ones included, gets the columns of type 0 with a taller list: 429
    // pixels instead of 364, and 8 visible rows instead of 7.
    default:
        return {{719, 123, 13, 429}, {8, 391, 18}, {155, 124, 557, 429}};
    }
}

const std::array<UiPoint, 25>& CraftingLayoutTable()
{
    // Columns and rows are 47 pixels apart, which leaves 15 pixels between the squares. The order
    // is not row by row: slots 1 to 4 lie above, left, right and below the centre, 5 to 8 on its
    // diagonals, and 9 to 24 form the outer ring. The array is static because a reference to it is
    // returned.
    static constexpr std::array<UiPoint, 25> kSlots = {{
        {401, 130}, {401, 83},  {354, 130}, {448, 130}, {401, 177}, // 0-4
        {354, 83},  {448, 177}, {448, 83},  {354, 177}, {495, 36},  // 5-9
        {307, 224}, {307, 36},  {495, 224}, {401, 36},  {307, 130}, // 10-14
        {401, 224}, {495, 130}, {354, 36},  {307, 177}, {448, 224}, // 15-19
        {495, 83},  {448, 36},  {307, 83},  {354, 224}, {495, 177}, // 20-24
    }};
    return kSlots;
}

SlotPitch RaraVivSlotPitch(std::uint8_t slotType)
{
    // Type 5 has 12 slots per page but no pitch or size, and types from 6 on answer all zeros, so
    // a caller must not divide by the pitch unchecked.
    static constexpr SlotPitch kPitches[] = {{62, 56, 6}, {52, 46, 7}, {92, 86, 4}, {37, 33, 10}, {80, 220, 7}, {0, 0, 12}};
    return slotType < std::size(kPitches) ? kPitches[slotType] : SlotPitch{};
}

UiPoint CenteredWindowOrigin256(std::int32_t screenWidth, std::int32_t screenHeight)
{
    // The screen is halved as an integer before the subtraction, so an odd pixel is dropped: a
    // width of 1025 gives 512 - 128 = 384.
    return {screenWidth / 2 - 128, screenHeight / 2 - 128};
}

UiPoint CenteredWindowOrigin200(std::int32_t screenWidth, std::int32_t screenHeight)
{
    // The offsets are half of 200 x 110, so 1024 x 768 gives 412, 329.
    return {screenWidth / 2 - 100, screenHeight / 2 - 55};
}

UiPoint CenteredWindowOrigin586(std::int32_t screenWidth, std::int32_t screenHeight)
{
    // The offsets are half of 586 x 500, so 1024 x 768 gives 219, 134.
    return {screenWidth / 2 - 293, screenHeight / 2 - 250};
}

UiPoint CenteredWindowOrigin253(std::int32_t screenWidth, std::int32_t screenHeight)
{
    // The window is 253 x 215, and the odd sizes make the rounding matter. Subtracting first and
    // then truncating gives (1024 - 253) * 0.5 = 385.5, so 385; halving both numbers as integers
    // would give 512 - 126 = 386. A screen smaller than the window gives a negative origin, cut
    // towards zero.
    return {static_cast<std::int32_t>(std::trunc((double(screenWidth) - 253) * 0.5)),
            static_cast<std::int32_t>(std::trunc((double(screenHeight) - 215) * 0.5))};
}

std::int32_t CenteredColumnLeft(std::int32_t elementWidth)
{
    // Truncating the offset, not the sum, rounds a half pixel towards x = 65 from either side.
    // Width 100 gives 65 + 27 = 92, while width 160, wider than the column, gives 65 - 2 = 63.
    return 65 - static_cast<std::int32_t>(std::trunc((155.0 - elementWidth) * -0.5));
}

UiRect NpcDialogButtonRect(std::int32_t optionIndex)
{
    // Option 2 lies at y = 75 + 226 = 301. The index is not limited here, so the caller decides
    // how many options there are.
    return {429, 75 + 113 * optionIndex, 58, 40};
}

UiPoint TwoColumnSlotPosition(std::int32_t x, std::int32_t y, std::int32_t slotIndex)
{
    // Even slots go to the left column and odd ones to the right, two to a row. Slot 3 from origin
    // 0, 0 is in the second row at 159, 58 + 44 = 102.
    return {slotIndex % 2 != 0 ? x + 159 : x + 46, y + 58 + (slotIndex / 2) * 44};
}

std::vector<VisibleRow> VisibleListRows(std::uint64_t rowCount, float firstRow)
{
    std::vector<VisibleRow> rows;
    std::int32_t y = 0;
    // Rows before the first one are skipped; start near it rather than walking a long list.
    std::uint64_t start = 0;
    // A row j shows once firstRow is at most j + 1, so positions up to 1 begin at row 0. For 3.5
    // the first visible row is ceil(3.5) - 1 = 3, and the walk starts one row earlier, at 2,
    // leaving the decision to the test in the loop. Above 1 the rounded value is at least 2, so
    // the subtraction cannot go below zero.
    if (firstRow > 1.0f)
    {
        const double before = std::ceil(static_cast<double>(firstRow)) - 1.0;
        // Comparing as doubles before the cast keeps a position beyond the end, however large,
        // from being converted; the loop then has nothing to do and the list is empty.
        start = before >= static_cast<double>(rowCount) ? rowCount : static_cast<std::uint64_t>(before) - 1;
    }
    for (std::uint64_t j = start; j < rowCount; ++j)
    {
        if (firstRow > static_cast<float>(j + 1))
            continue;
        rows.push_back({j, y});
        // 324 is 12 * 27, the place of the thirteenth row. The test is for equality, so it only
        // works while y starts at 0 and grows by 27.
        if (y == 324)
            break;
        y += 27;
    }
    return rows;
}

} // namespace native
