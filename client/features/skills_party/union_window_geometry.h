#pragma once
// The fixed geometry of the union window and the player card: the member grids, option boxes,
// buttons, transparency slider, window drag and the card's equipment slots. Coordinates are
// relative to the window's or the card's origin; ranges include both ends.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace native
{

struct CardSlotPlace
{
    std::int32_t x = 0, y = 0, size = 32;
};

bool CardCloseHit(std::int32_t x, std::int32_t y);
bool CardAreaHit(std::int32_t x, std::int32_t y);
std::optional<CardSlotPlace> CardSlotPosition(std::int32_t slot);
std::int32_t CardSlotSize(std::int32_t slot);
bool CardSlotHit(std::int32_t slot, std::int32_t x, std::int32_t y);

// 1 close, 2 and 3 the two lower buttons, 0 none.
std::int32_t UnionButtonAt(std::int32_t x, std::int32_t y);
bool UnionOptionBoxHit(std::int32_t index, std::int32_t x, std::int32_t y);
bool UnionToolbarCellHit(std::int32_t cell, std::int32_t x, std::int32_t y);
std::pair<std::int32_t, std::int32_t> UnionListCellOrigin(std::int32_t slot);
std::pair<std::int32_t, std::int32_t> UnionWindowCellOrigin(std::int32_t slot);
// -1 outside; on an edge between columns the right column, between rows the upper row.
std::int32_t UnionListGridSlot(std::int32_t x, std::int32_t y);
std::int32_t UnionWindowGridSlot(std::int32_t x, std::int32_t y);
std::int32_t UnionSixRowHit(std::int32_t x, std::int32_t y);
float UnionCellHighlight(bool selected, bool moveSource);
// min(value, maximum) / maximum x 90; 0 over a maximum of 0.
std::int32_t UnionBarLength(std::uint32_t value, std::uint32_t maximum);
std::uint8_t ColourByte(float fraction);

struct UnionOptionFlags
{
    std::array<std::uint8_t, 5> flags{}; // loot 1, loot 2, loot 4, option, carried value

    static UnionOptionFlags from(std::int32_t lootRule, std::int32_t option, std::uint8_t value);
    std::int32_t lootRule() const;
    // Inverts flag i; a radio flag that became set clears the other two. True when it became set.
    bool toggle(std::size_t index);
};

struct WindowDragState
{
    bool dragging = false;
    std::int32_t grabX = 0, grabY = 0;

    bool press(std::int32_t cursorX, std::int32_t cursorY, std::int32_t originX, std::int32_t originY,
               std::int32_t width, std::int32_t height);
    std::pair<std::int32_t, std::int32_t> follow(std::int32_t cursorX, std::int32_t cursorY, std::int32_t width,
                                                 std::int32_t height, std::int32_t screenWidth,
                                                 std::int32_t screenHeight) const;
};

inline constexpr std::int32_t kSliderNone = 0;
inline constexpr std::int32_t kSliderPageDown = 32;
inline constexpr std::int32_t kSliderPageUp = 64;
inline constexpr std::int32_t kSliderDragStarted = 128;
inline constexpr std::int32_t kSliderDragging = 240;
inline constexpr std::int32_t kSliderDragEnded = 256;

struct UnionSliderState
{
    float value = 100.0f; // 0..100
    std::int32_t knobOffset = 256;
    bool dragging = false;
    float grab = 0.0f;
    float lastCursorX = 0.0f;

    // event 1 press, 2 release, others move; cursor relative to the bar.
    std::int32_t handle(std::int32_t event, float cursorX, float cursorY);
};

} // namespace native
