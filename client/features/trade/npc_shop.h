#pragma once
// The NPC shop window's geometry: 268 x 382 pixels beside the inventory sheet, the merchant's
// list in pages of 30 cells (5 rows of 6), the page buttons, the close button and the area a
// bag item is dropped on to sell it.

#include <cstdint>
#include <optional>
#include <string>

namespace native
{

inline constexpr std::int32_t kNpcShopWidth = 268;
inline constexpr std::int32_t kNpcShopHeight = 382;

enum NpcShopPart : std::int32_t
{
    kNpcShopNoPart = 0,
    kNpcShopClose = 1,
    kNpcShopPreviousPage = 8,
    kNpcShopNextPage = 9,
    kNpcShopWindowDrag = 14,
};

struct NpcShopWindow
{
    std::int32_t originX = 0;
    std::int32_t originY = 0;
    std::int32_t page = 0;
    std::size_t pickedIndex = 0;
    bool picking = false; // an item of the list is being carried to the bags
    std::u16string title;
    std::u16string npcName;

    bool contains(std::int32_t x, std::int32_t y) const;
};

// The last page's index: list size / 30 (a list of exactly 30 has an empty second page).
std::int32_t NpcShopLastPage(std::size_t listSize);
// The close and page buttons under a window-relative point.
std::int32_t NpcShopPartAt(std::int32_t rx, std::int32_t ry);
// The shop index of the cell under a window-relative point on `page`; none off the cells or
// past the list.
std::optional<std::uint32_t> NpcShopCellIndex(std::int32_t page, std::int32_t rx, std::int32_t ry,
                                              std::size_t listSize);
bool NpcShopSaleArea(std::int32_t rx, std::int32_t ry);

} // namespace native
