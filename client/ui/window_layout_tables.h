#pragma once
// Fixed geometry of windows of the original layout: centred origins, button rectangles, list
// rows, the market board's elements and lists, the crafting slots and the game-hub slot pitch.
// Coordinates are pixels relative to the window's origin unless said otherwise.

#include "client/ui/layout_helpers.h"

#include <array>
#include <cstdint>
#include <vector>

namespace native
{

struct MarketBoardElementInfo
{
    std::int32_t atlas = 0; // 13: the whole texture
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t drawWidth = 0;
    std::int32_t drawHeight = 0;
    std::int32_t hitWidth = 0;
    std::int32_t hitHeight = 0;
    float u = 0;
    float v = 0;
    float uSize = 0;
    float vSize = 0;
    bool framesAlongU = false;
    bool stateTableA = false;
};

inline constexpr std::size_t kMarketBoardElementCount = 55;
inline constexpr std::int32_t kMarketWholeTextureAtlas = 13;

// Indices above 54 answer the first (empty) entry.
const MarketBoardElementInfo& MarketBoardElement(std::uint8_t index);

struct TextureRect
{
    float uSize = 0;
    float vSize = 0;
    float u = 0;
    float v = 0;
    bool operator==(const TextureRect&) const = default;
};
// The frame of a visual state 0 to 5 (other states draw the first frame).
TextureRect MarketElementTextureRect(const MarketBoardElementInfo& element, std::int32_t state);

struct MarketListLayout
{
    UiRect scrollbar;
    ScrollGeometry scroll;
    UiRect list; // where the wheel scrolls the list
};
MarketListLayout MarketLayout(std::int32_t layoutType, bool paneFlag);

// Each slot is a 32 x 32 square; slot 0 is the centre of the 5 x 5 grid.
const std::array<UiPoint, 25>& CraftingLayoutTable();

struct SlotPitch
{
    std::int32_t pitch = 0;
    std::int32_t slotSize = 0;
    std::int32_t slotsPerPage = 0;
    bool operator==(const SlotPitch&) const = default;
};
SlotPitch RaraVivSlotPitch(std::uint8_t slotType);

UiPoint CenteredWindowOrigin256(std::int32_t screenWidth, std::int32_t screenHeight);
UiPoint CenteredWindowOrigin200(std::int32_t screenWidth, std::int32_t screenHeight);
UiPoint CenteredWindowOrigin586(std::int32_t screenWidth, std::int32_t screenHeight);
UiPoint CenteredWindowOrigin253(std::int32_t screenWidth, std::int32_t screenHeight);
// The left edge that centres a w-wide element in the 155-pixel column starting at x = 65.
std::int32_t CenteredColumnLeft(std::int32_t elementWidth);
UiRect NpcDialogButtonRect(std::int32_t optionIndex);
UiPoint TwoColumnSlotPosition(std::int32_t x, std::int32_t y, std::int32_t slotIndex);

struct VisibleRow
{
    std::uint64_t row = 0;
    std::int32_t y = 0;
    bool operator==(const VisibleRow&) const = default;
};
// At most 13 rows of 27 pixels from the first row on.
std::vector<VisibleRow> VisibleListRows(std::uint64_t rowCount, float firstRow);

} // namespace native
