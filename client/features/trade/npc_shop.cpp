/*
 * Hit-tests the NPC shop window, telling which button, list cell or sale area lies under a point,
 * which contains takes in screen coordinates and the other tests relative to the window's origin.
 */
#include "client/features/trade/npc_shop.h"

#include "client/world/npc_services.h"

namespace native
{
namespace
{

bool InShopBox(std::int32_t x, std::int32_t y, std::int32_t left, std::int32_t top, std::int32_t width,
               std::int32_t height)
{
    // Both edges count, so a box 22 wide takes 23 columns of pixels.
    return x >= left && x <= left + width && y >= top && y <= top + height;
}

} // namespace

bool NpcShopWindow::contains(std::int32_t x, std::int32_t y) const
{
    return InShopBox(x - originX, y - originY, 0, 0, kNpcShopWidth, kNpcShopHeight);
}

std::int32_t NpcShopLastPage(std::size_t listSize)
{
    return static_cast<std::int32_t>(InventoryPageOfSlot(static_cast<std::uint32_t>(listSize)));
}

std::int32_t NpcShopPartAt(std::int32_t rx, std::int32_t ry)
{
    if (InShopBox(rx, ry, 234, 11, 22, 22))
        return kNpcShopClose;
    if (InShopBox(rx, ry, 16, 346, 72, 24))
        return kNpcShopPreviousPage;
    if (InShopBox(rx, ry, 180, 346, 72, 24))
        return kNpcShopNextPage;
    return kNpcShopNoPart;
}

std::optional<std::uint32_t> NpcShopCellIndex(std::int32_t page, std::int32_t rx, std::int32_t ry,
                                              std::size_t listSize)
{
    for (std::uint32_t row = 0; row < 5; ++row)
    {
        for (std::uint32_t column = 0; column < 6; ++column)
        {
            // Cells are 32 wide at a pitch of 39, so a point between two of them matches none: rx
            // 55 is past the first cell (20 to 52) and before the second (59).
            if (InShopBox(rx, ry, 20 + 39 * static_cast<std::int32_t>(column), 146 + 39 * static_cast<std::int32_t>(row),
                          32, 32))
                return InventorySlotIndex(page, row, column, static_cast<std::uint32_t>(listSize));
        }
    }
    return std::nullopt;
}

bool NpcShopSaleArea(std::int32_t rx, std::int32_t ry)
{
    return InShopBox(rx, ry, 16, 142, 236, 198);
}

} // namespace native
