/*
 * Geometry for the interface: hit tests on rectangles, grids and fixed boxes, scrollbar
 * arithmetic, fading, list order and the placing of points and panels. The functions keep no state
 * of their own; what they change, such as a scroll position, is passed in by reference. Most hit
 * tests go through Within, which counts both ends as inside. The scrollbar functions share
 * ScrollableRows, the number of rows out of view, and ScrollThumbLength, so drawing the thumb and
 * reading its position use the same measures.
 */
#include "client/ui/layout_helpers.h"

#include <algorithm>
#include <cmath>

namespace native
{

namespace
{

// Sums in 64 bits so that far-off origins cannot wrap around into a hit.
bool Within(std::int64_t value, std::int64_t low, std::int64_t extent)
{
    return low <= value && value <= low + extent;
}

bool InBox(std::int32_t px, std::int32_t py, std::uint32_t left, std::uint32_t right, std::uint32_t top,
           std::uint32_t bottom)
{
    // Unsigned: a point left of or above the box is outside.
    const auto x = static_cast<std::uint32_t>(px);
    const auto y = static_cast<std::uint32_t>(py);
    // A coordinate of -1 has become 4294967295 here and fails the upper bound, so no sign test is
    // needed.
    return x >= left && x <= right && y >= top && y <= bottom;
}

// Drops the fraction, so -2.7 gives -2. NaN gives 0 and large values stop at the 32-bit limits,
// because converting a double that does not fit is undefined.
std::int32_t TruncateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    return static_cast<std::int32_t>(std::clamp(std::trunc(value), double(INT32_MIN), double(INT32_MAX)));
}

// Moves half a unit away from zero before cutting: 2.5 gives 3 and -2.5 gives -3.
std::int32_t RoundHalfAway(double value)
{
    return TruncateToInt(value >= 0 ? value + 0.5 : value - 0.5);
}

} // namespace

// Both edges are inside, so a width of 32 covers 33 pixels, and a negative width or height is
// never hit.
bool PointInRect(const UiRect& rect, std::int32_t originX, std::int32_t originY, std::int32_t px, std::int32_t py)
{
    return Within(px, std::int64_t(originX) + rect.x, rect.width) &&
           Within(py, std::int64_t(originY) + rect.y, rect.height);
}

// Where squares overlap or touch, the earlier button in the list wins.
CellIndex ButtonIndexAt(std::span<const UiPoint> buttons, std::int32_t size, std::int32_t originX,
                        std::int32_t originY, std::int32_t px, std::int32_t py)
{
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (PointInRect({buttons[i].x, buttons[i].y, size, size}, originX, originY, px, py))
            return {true, static_cast<std::int32_t>(i)};
    return {};
}

// The margin widens the square only to the left and top: x = 10, margin 2 and size 20 cover 8 to
// 30.
bool PointInMarginSquare(std::int32_t x, std::int32_t y, std::int32_t margin, std::int32_t size,
                         std::int32_t originX, std::int32_t originY, std::int32_t px, std::int32_t py)
{
    return PointInRect({x - margin, y - margin, margin + size, margin + size}, originX, originY, px, py);
}

// Searches row by row and returns the first hit. With a pitch of 39 and a cell of 32, offsets 0 to
// 32 hit the first cell and 33 to 38 fall in the gap.
GridCell HitTestSlotGrid(std::int32_t originX, std::int32_t originY, std::int32_t offsetX, std::int32_t offsetY,
                         std::int32_t pitch, std::int32_t cellSize, std::int32_t rows, std::int32_t columns,
                         std::int32_t px, std::int32_t py)
{
    for (std::int32_t row = 0; row < rows; ++row)
        for (std::int32_t column = 0; column < columns; ++column)
        {
            const std::int64_t left = std::int64_t(originX) + offsetX + std::int64_t(column) * pitch;
            const std::int64_t top = std::int64_t(originY) + offsetY + std::int64_t(row) * pitch;
            if (Within(px, left, cellSize) && Within(py, top, cellSize))
                return {true, row, column};
        }
    return {};
}

GridCell ItemGridCellAt(std::int32_t originX, std::int32_t originY, std::int32_t px, std::int32_t py)
{
    return HitTestSlotGrid(originX, originY, 20, 154, 39, 32, 5, 8, px, py);
}

// The point is relative to the window, as no origin is added. Cells run four to a row: cell 6 is
// column 2 of row 1, with its corner at (98, 185).
CellIndex InventoryCellAt(std::int32_t px, std::int32_t py)
{
    for (std::int32_t i = 0; i < 20; ++i)
        if (Within(px, 20 + 39 * (i % 4), 32) && Within(py, 146 + 39 * (i / 4), 32))
            return {true, i};
    return {};
}

CellIndex EquipmentCellAt(std::int32_t px, std::int32_t py, std::int32_t top)
{
    for (std::int32_t i = 0; i < 8; ++i)
        if (Within(px, 25 + 39 * (i % 4), 32) && Within(py, std::int64_t(top) + 39 * (i / 4), 32))
            return {true, i};
    return {};
}

// Gives the 1-based cell, or 0 outside the rectangle or between cells. The loop does not stop at a
// hit, so the later cell wins where two touch: with step and width both 20, offset 20 gives 2.
std::int32_t RepeatedCellAt(const UiRect& rect, std::int32_t start, std::int32_t step, std::int32_t cellWidth,
                            std::int32_t originX, std::int32_t originY, std::int32_t px, std::int32_t py)
{
    if (!PointInRect(rect, originX, originY, px, py))
        return 0;
    std::int32_t answer = 0;
    for (std::int32_t k = 0; k < 6; ++k)
        if (Within(px, std::int64_t(originX) + start + std::int64_t(k) * step, cellWidth))
            answer = k + 1;
    return answer;
}

bool InPanelBox109x64(std::int32_t px, std::int32_t py) { return InBox(px, py, 109, 174, 64, 89); }
bool InPanelBox169x1(std::int32_t px, std::int32_t py) { return InBox(px, py, 169, 191, 1, 23); }
bool InPanelBox25x35(std::int32_t px, std::int32_t py) { return InBox(px, py, 25, 136, 35, 50); }
bool InPanelBox24x64(std::int32_t px, std::int32_t py) { return InBox(px, py, 24, 89, 64, 89); }

std::int32_t ScrollableRows(const ScrollGeometry& geometry, std::int32_t contentRows)
{
    return static_cast<std::int32_t>(std::max<std::int64_t>(0, std::int64_t(contentRows) - geometry.visibleRows));
}

// Holds the position between 0 and the hidden rows. NaN fails both comparisons and ends as 0.
float ScrollOffsetClamp(const ScrollGeometry& geometry, float position, std::int32_t contentRows)
{
    const auto hidden = static_cast<float>(ScrollableRows(geometry, contentRows));
    if (position > hidden)
        return hidden;
    return position >= 0 ? position : 0.0f;
}

// With a row height, the thumb is track * track / content pixels: a track of 100 and 20 rows of 10
// give 50. With a row height of 0 it loses 4 pixels for each hidden row instead. Content that fits
// fills the track, and a fifth of the track is the least length.
std::int32_t ScrollThumbLength(const ScrollGeometry& geometry, std::int32_t contentRows)
{
    const auto hidden = static_cast<float>(ScrollableRows(geometry, contentRows));
    const auto track = static_cast<float>(geometry.trackLength);
    float length = track - 4.0f * hidden;
    const std::int64_t contentPixels = std::int64_t(geometry.rowHeight) * contentRows;
    if (hidden > 0.1f && contentPixels > 0)
        length = track * track / static_cast<float>(contentPixels);
    return TruncateToInt(std::max(track * 0.2f, length));
}

// Measured from the top of the whole bar, so the arrow's height is added. With 40 pixels free and
// 5 of 10 hidden rows passed, the thumb stands 20 below the arrow.
std::int32_t ScrollThumbOffset(const ScrollGeometry& geometry, float position, std::int32_t contentRows)
{
    const std::int32_t hidden = ScrollableRows(geometry, contentRows);
    const float fraction = hidden > 0 ? position / static_cast<float>(hidden) : 0.0f;
    const auto space = static_cast<float>(geometry.trackLength - ScrollThumbLength(geometry, contentRows));
    return TruncateToInt(space * fraction) + kScrollArrowHeight;
}

float ScrollPositionFromThumb(const ScrollGeometry& geometry, std::int32_t thumbPixel, std::int32_t contentRows)
{
    const std::int32_t hidden = ScrollableRows(geometry, contentRows);
    const std::int32_t space = geometry.trackLength - ScrollThumbLength(geometry, contentRows);
    // Avoids dividing by zero when the thumb cannot move, and keeps the bounds of the clamp below
    // in order.
    if (hidden == 0 || space <= 0)
        return 0.0f;
    const std::int32_t clamped = std::clamp(thumbPixel, kScrollArrowHeight, space + kScrollArrowHeight);
    return static_cast<float>(clamped - kScrollArrowHeight) / static_cast<float>(space) * static_cast<float>(hidden);
}

std::int32_t WholeScrollSteps(float amount)
{
    if (amount > 0.0f && amount < 1.0f)
        return 1;
    if (amount < 0.0f && amount > -1.0f)
        return -1;
    return TruncateToInt(amount);
}

bool ClickListScrollbar(const UiRect& track, const ScrollGeometry& geometry, float& position,
                        std::int32_t contentRows, std::int32_t px, std::int32_t py)
{
    if (!PointInRect(track, 0, 0, px, py))
        return false;
    // Nothing to scroll, but the press was on the bar and is still consumed.
    if (ScrollableRows(geometry, contentRows) == 0)
        return true;
    const std::int32_t at = py - track.y;
    float step = 0.0f;
    if (at < kScrollArrowHeight)
        step = -1.0f;
    else if (at > track.height - kScrollArrowHeight)
        step = 1.0f;
    else
        step = static_cast<float>(at < ScrollThumbOffset(geometry, position, contentRows) ? -geometry.visibleRows
                                                                                           : geometry.visibleRows);
    position = ScrollOffsetClamp(geometry, position + step, contentRows);
    return true;
}

std::int32_t WheelDeltaToRows(std::int32_t delta)
{
    // The sign turns over because a positive delta moves towards the first row: 120 gives -1, -240
    // gives 2, and a partial 60 still gives -1.
    return WholeScrollSteps(-static_cast<float>(delta) / 120.0f);
}

ScrollbarThumb ScrollbarGeometry(std::int32_t contentRows, std::int32_t visibleRows, std::int32_t trackLength,
                                 float positionFromEnd)
{
    const ScrollGeometry geometry{visibleRows, trackLength, 0};
    const auto hidden = static_cast<float>(ScrollableRows(geometry, contentRows));
    // The position counts from the end, so it is turned round first: with 20 hidden rows, 5 from
    // the end is 15 from the top. The row height of 0 above selects the thumb length by hidden
    // rows.
    const float fromTop = hidden - ScrollOffsetClamp(geometry, positionFromEnd, contentRows);
    return {ScrollThumbOffset(geometry, fromTop, contentRows), ScrollThumbLength(geometry, contentRows)};
}

std::uint8_t UnitToByte(float value)
{
    // Written as a negated comparison so that NaN also ends here, as 255, and never reaches the
    // conversion below.
    if (!(value < 1.0f))
        return 255;
    if (value <= 0.0f)
        return 0;
    return static_cast<std::uint8_t>(std::trunc(double(value) * 255.0 + 0.5));
}

std::int32_t TimedPanelAlpha(std::uint32_t millisecondsLeft, bool& reached)
{
    const double half = millisecondsLeft * 0.5;
    const double alpha = reached ? half : 250.0 - half;
    // Set after alpha is chosen, so the call that first sees 200 or less still uses the rising
    // branch. Alpha grows from 0 at 500 milliseconds left to 150 at 200; later calls give half the
    // time left, such as 50 at 100.
    if (millisecondsLeft <= 200)
        reached = true;
    return std::max(0, TruncateToInt(alpha));
}

void MoveListEntryToFront(std::array<std::uint8_t, 8>& order, std::uint8_t id)
{
    // The order holds each of the 8 ids once, so the last place holds the id when the first
    // seven do not.
    std::size_t position = 7;
    for (std::size_t i = 0; i < 7; ++i)
        if (order[i] == id)
        {
            position = i;
            break;
        }
    const std::uint8_t moved = order[position];
    // Shifts from the back so that each id is copied before it is overwritten: 3, 1, 4 with id 4
    // becomes 4, 3, 1, and the places behind stay as they were.
    for (std::size_t i = position; i > 0; --i)
        order[i] = order[i - 1];
    order[0] = moved;
}

UiPoint MapToBoardPoint(float worldX, float worldZ, std::uint32_t mapSize, bool useCustomSize,
                        std::int32_t customWidth, std::int32_t customHeight)
{
    const double width = useCustomSize ? customWidth : 512;
    const double height = useCustomSize ? customHeight : 512;
    // A map without a size has no board position; dividing by it would give infinities.
    if (mapSize == 0)
        return {};
    const double size = mapSize;
    double bx = worldX != 0.0f ? double(worldX) / size * width : 0.0;
    // The board's y runs down while world z runs up: on a map of 1024 and a board of 512, z = 256
    // gives 768 / 1024 * 512 = 384.
    double by = worldZ != 0.0f ? (size - double(worldZ)) / size * height : 0.0;
    if (useCustomSize)
        by -= height - 512.0;
    return {RoundHalfAway(bx), RoundHalfAway(by)};
}

// Puts the panel 505 pixels left of the point when that stays on the screen, otherwise right of
// the anchor: x = 600 gives 95, and x = 300 with an anchor 40 wide gives 340.
UiPoint PanelLeftOfPoint(std::int32_t x, std::int32_t y, std::int32_t anchorWidth)
{
    if (std::int64_t(x) - 505 >= 0)
        return {x - 505, y};
    return {x + anchorWidth, y};
}

} // namespace native
