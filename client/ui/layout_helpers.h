#pragma once
// The small pure helpers the game's windows share: rectangle and grid hit tests, scrollbar
// arithmetic and a few conversions. Coordinates are integer interface pixels, x to the right and
// y down; a window passes its own origin and the mouse position. Rectangle edges are inclusive:
// a rectangle covers width + 1 columns and height + 1 rows.

#include "client/ui/modern/ui_rect.h"

#include <array>
#include <cstdint>
#include <span>

namespace native
{

struct UiPoint
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const UiPoint&) const = default;
};

struct GridCell
{
    bool found = false;
    std::int32_t row = 0;
    std::int32_t column = 0;
};

struct CellIndex
{
    bool found = false;
    std::int32_t index = 0;
};

bool PointInRect(const UiRect& rect, std::int32_t originX, std::int32_t originY, std::int32_t px, std::int32_t py);
// The first button whose size x size square holds the point.
CellIndex ButtonIndexAt(std::span<const UiPoint> buttons, std::int32_t size, std::int32_t originX,
                        std::int32_t originY, std::int32_t px, std::int32_t py);
// The square grows by the margin toward the top left only.
bool PointInMarginSquare(std::int32_t x, std::int32_t y, std::int32_t margin, std::int32_t size,
                         std::int32_t originX, std::int32_t originY, std::int32_t px, std::int32_t py);
GridCell HitTestSlotGrid(std::int32_t originX, std::int32_t originY, std::int32_t offsetX, std::int32_t offsetY,
                         std::int32_t pitch, std::int32_t cellSize, std::int32_t rows, std::int32_t columns,
                         std::int32_t px, std::int32_t py);
// The 5 x 8 item grid of the trade and storage windows.
GridCell ItemGridCellAt(std::int32_t originX, std::int32_t originY, std::int32_t px, std::int32_t py);
// The 20 inventory cells (4 columns), relative to the window.
CellIndex InventoryCellAt(std::int32_t px, std::int32_t py);
// The 8 equipment cells (4 columns) below `top`.
CellIndex EquipmentCellAt(std::int32_t px, std::int32_t py, std::int32_t top);
// 0 outside the rectangle or between cells; else 1 + the highest of six cells holding px.
std::int32_t RepeatedCellAt(const UiRect& rect, std::int32_t start, std::int32_t step, std::int32_t cellWidth,
                            std::int32_t originX, std::int32_t originY, std::int32_t px, std::int32_t py);

// Boxes of the small exchange panel, relative to the panel.
bool InPanelBox109x64(std::int32_t px, std::int32_t py);
bool InPanelBox169x1(std::int32_t px, std::int32_t py);
bool InPanelBox25x35(std::int32_t px, std::int32_t py);
bool InPanelBox24x64(std::int32_t px, std::int32_t py);

inline constexpr std::int32_t kScrollArrowHeight = 19;

struct ScrollGeometry
{
    std::int32_t visibleRows = 0;
    std::int32_t trackLength = 0; // pixels the thumb moves in, between the two arrow buttons
    std::int32_t rowHeight = 0;   // 0 when the list has none
};

// Rows that do not fit: max(0, content - visible).
std::int32_t ScrollableRows(const ScrollGeometry& geometry, std::int32_t contentRows);
float ScrollOffsetClamp(const ScrollGeometry& geometry, float position, std::int32_t contentRows);
std::int32_t ScrollThumbLength(const ScrollGeometry& geometry, std::int32_t contentRows);
std::int32_t ScrollThumbOffset(const ScrollGeometry& geometry, float position, std::int32_t contentRows);
// The pointer's offset from the top of the scrollbar to a row position.
float ScrollPositionFromThumb(const ScrollGeometry& geometry, std::int32_t thumbPixel, std::int32_t contentRows);
// 120 per notch; turning the wheel away from the user scrolls up.
std::int32_t WheelDeltaToRows(std::int32_t delta);
// A fraction of a step still moves one step; otherwise truncated toward zero.
std::int32_t WholeScrollSteps(float amount);
// A press on a list's scroll track (x, y, width, length; edges included) at the pointer's
// offset from the list's window: when rows lie beyond the visible ones, the first and last 19
// pixels move one row, the rest one page towards the press (above or below the thumb). Every
// press inside the track is taken (true), even one that moves nothing.
bool ClickListScrollbar(const UiRect& track, const ScrollGeometry& geometry, float& position,
                        std::int32_t contentRows, std::int32_t px, std::int32_t py);

struct ScrollbarThumb
{
    std::int32_t offset = 0;
    std::int32_t length = 0;
};
// For lists that keep their newest line at the bottom: the position counts from the end.
ScrollbarThumb ScrollbarGeometry(std::int32_t contentRows, std::int32_t visibleRows, std::int32_t trackLength,
                                 float positionFromEnd);

std::uint8_t UnitToByte(float value);
// Fades a timed panel in over its first 500 ms; `reached` is set once 200 ms or less remain.
std::int32_t TimedPanelAlpha(std::uint32_t millisecondsLeft, bool& reached);
// Moves the window id to the front of the drawing order; the entries before it shift back.
void MoveListEntryToFront(std::array<std::uint8_t, 8>& order, std::uint8_t id);
// The map board is kept on the screen by ClampMapBoardPosition of the settings
// (client/settings/render_option_rules.h), which the window layout shares.
UiPoint MapToBoardPoint(float worldX, float worldZ, std::uint32_t mapSize, bool useCustomSize,
                        std::int32_t customWidth, std::int32_t customHeight);
// A 505-pixel panel left of the anchor, or right of it when it would leave the screen.
UiPoint PanelLeftOfPoint(std::int32_t x, std::int32_t y, std::int32_t anchorWidth);

} // namespace native
