#pragma once
// What the item-service windows share: their hit boxes and 32 x 32 cells, moving a window by its
// body, the button looks, the scrolled description strip and the copy of the bags they read.

#include "client/data/cooked/definition_records.h"
#include "client/net/authoritative_inventory.h"
#include "client/ui/snapshot/npc_window_views.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace native
{

struct WorldState;

// The bag sheet's width: a service window that finds no room left of the sheet stands right of it.
inline constexpr std::int32_t kServiceSheetWidth = 452;

// A window-relative rectangle; the right and bottom edges lie outside.
struct ServiceBox
{
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    constexpr bool contains(std::int32_t px, std::int32_t py) const
    {
        return px >= x && px < x + w && py >= y && py < y + h;
    }
};

// The cell whose 32 x 32 square holds the point, or with `drop` the one whose square grown by 8
// pixels on each side (53 x 53) holds it; the first one wins.
std::optional<std::int32_t> ServiceCellAt(std::span<const std::array<std::int32_t, 2>> cells, std::int32_t x,
                                          std::int32_t y, bool drop);

// 0 normal, 1 hovered, 2 hovered while pressed, 3 disabled.
std::int32_t ServiceButtonState(const ServiceBox& box, std::int32_t x, std::int32_t y, bool pressed,
                                bool enabled = true);

// The pressed part that moves a window with the pointer.
inline constexpr std::int32_t kServiceDragPart = 14;

// A press on the body: the window follows the pointer, held where it was taken.
void StartServiceWindowDrag(std::int32_t& pressedPart, std::array<std::int32_t, 2>& dragOffset, std::int32_t rx,
                            std::int32_t ry);
// Moves the window while it is dragged; false when it is not.
bool DragServiceWindow(std::array<std::int32_t, 2>& origin, std::int32_t pressedPart,
                       const std::array<std::int32_t, 2>& dragOffset, std::int32_t x, std::int32_t y);

// The description strip of the 505-wide windows: ten rows of 16 pixels from (26, 92) and the
// scroll bar beside them, whose 19-pixel arrows move it by a row.
inline constexpr ServiceBox kServiceScrollBar{228, 82, 13, 167};
inline constexpr std::int32_t kServiceDescriptionRows = 10;
void ScrollServiceDescription(std::int32_t ry, std::size_t lines, float& scroll);
void ShowServiceDescription(std::vector<DialogTextItem>& texts, NpcScrollBarView& bar,
                            const std::vector<std::u16string>& lines, float scroll, std::int32_t ox, std::int32_t oy);

// A copy of the bags taken under the world's lock; none without a world.
std::optional<AuthoritativeInventory> ServiceInventorySnapshot(WorldState* world);
// The name a tooltip shows for an item.
std::u16string ServiceItemName(const ItemDefinition& definition);

} // namespace native
