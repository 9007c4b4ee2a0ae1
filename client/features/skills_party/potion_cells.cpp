/*
 * Handles the pointer on a movable panel of two potion cells. A press either arms a cell with a
 * half-second hold or grabs the panel; dragging and the countdown then update that state, and the
 * release reads it to use, move or clear the potion. The pointer state is shared by these steps,
 * so they must run in the order press, drag or countdown, release. Drops from the quick slot bars
 * come in separately and can fill a potion cell.
 */
#include "client/features/skills_party/potion_cells.h"

#include <algorithm>

namespace native
{
namespace
{

// Both edges count, so a width of 32 covers 33 positions.
bool Inside(std::int32_t x, std::int32_t y, std::int32_t left, std::int32_t top, std::int32_t width,
            std::int32_t height)
{
    return x >= left && x <= left + width && y >= top && y <= top + height;
}

} // namespace

// With the panel at (500, 600), cell 0 spans x 510 to 542 and cell 1 spans 550 to 582, both at y
// 612 to 644. The gap between them belongs to no cell.
std::optional<std::size_t> PotionCellAt(const PotionPanelPlace& panel, std::int32_t x, std::int32_t y)
{
    for (std::size_t i = 0; i < 2; ++i)
        if (Inside(x, y, panel[0] + 10 + 40 * static_cast<std::int32_t>(i), panel[1] + 12, 32, 32))
            return i;
    return std::nullopt;
}

bool InPotionPanel(const PotionPanelPlace& panel, std::int32_t x, std::int32_t y)
{
    return Inside(x, y, panel[0], panel[1], kPotionPanelWidth, kPotionPanelHeight);
}

bool PressPotionPanel(PotionPanelPointer& pointer, const QuickSlotTable& table, PotionPanelPlace panel,
                      std::int32_t x, std::int32_t y, bool held)
{
    if (!InPotionPanel(panel, x, y))
        return false;
    pointer.pressed = false;
    const std::optional<std::size_t> cell = PotionCellAt(panel, x, y);
    if (!held && cell && table.potions[*cell].used != 0)
    {
        pointer.pressed = true;
        pointer.cell = *cell;
        pointer.hold = 0.5f;
        return true;
    }
    pointer.grabbed = true;
    // The offset keeps the grabbed point of the panel under the pointer while it moves.
    pointer.dx = x - panel[0];
    pointer.dy = y - panel[1];
    return true;
}

void DragPotionPanel(PotionPanelPointer& pointer, PotionPanelPlace& panel, std::int32_t x, std::int32_t y,
                     std::int32_t clientWidth, std::int32_t clientHeight)
{
    if (pointer.grabbed)
    {
        // The outer max wins when the client area is smaller than the panel, which pins it to 0.
        // In a width of 1280 the largest left is 1191.
        panel[0] = std::max(0, std::min(x - pointer.dx, clientWidth - kPotionPanelWidth));
        panel[1] = std::max(0, std::min(y - pointer.dy, clientHeight - kPotionPanelHeight));
    }
    // The hold is not restored when the pointer comes back, so a press that once left its cell can
    // no longer end as a click.
    if (pointer.pressed && PotionCellAt(panel, x, y) != pointer.cell)
        pointer.hold = 0.0f;
}

void CountDownPotionHold(PotionPanelPointer& pointer, float seconds)
{
    if (pointer.pressed)
        pointer.hold = std::max(0.0f, pointer.hold - seconds);
}

bool ReleasePotionPanel(PotionPanelPointer& pointer, QuickSlotTable& table, const QuickBarPlaces& bars,
                        const PotionPanelPlace& panel, std::int32_t x, std::int32_t y, std::optional<std::size_t>& use)
{
    use.reset();
    // A grab ends before any cell is looked at, so moving the panel never changes the table.
    if (pointer.grabbed)
    {
        pointer.grabbed = false;
        return true;
    }
    if (!pointer.pressed)
        return false;
    pointer.pressed = false;
    if (!InPotionPanel(panel, x, y))
    {
        // A release on a bar but between its cells keeps the potion; only a release off all the
        // bars clears it.
        if (const std::optional<QuickBarSpot> spot = QuickSlotBarAt(bars, x, y))
        {
            if (spot->cell)
                table.potionToCell(pointer.cell, table.barPage(spot->bar), *spot->cell);
        }
        else
            table.clearPotion(pointer.cell);
        return true;
    }
    const std::optional<std::size_t> cell = PotionCellAt(panel, x, y);
    if (cell && *cell != pointer.cell)
        table.movePotion(pointer.cell, *cell);
    else if (cell && pointer.hold > 0.0f)
        use = pointer.cell;
    return true;
}

// Returns true for any point on the panel even when nothing moves, which tells the caller that the
// drop was taken here.
bool DropBarCellOnPotionPanel(PotionPanelPointer& pointer, QuickSlotTable& table, const PotionPanelPlace& panel,
                              std::size_t page, std::size_t cell, std::int32_t x, std::int32_t y,
                              const InventorySnapshot& inventory, const std::function<bool(std::uint8_t)>& isPotion)
{
    if (!InPotionPanel(panel, x, y))
        return false;
    pointer.pressed = false;
    const std::optional<std::size_t> potion = PotionCellAt(panel, x, y);
    const QuickSlotCell& from = table.cell(page, cell);
    // The kind and id limits must be tested before the next line uses them as indexes into the
    // inventory.
    if (!potion || !from.used || from.kind > 5 || from.id >= AuthoritativeInventory::kSlotsPerGroup)
        return true;
    const InventoryItem& item = inventory[from.kind][from.id];
    // An empty isPotion is tested first because calling an empty std::function throws; without
    // one, no cell moves.
    if (item.occupied && isPotion && isPotion(item.type))
        table.cellToPotion(page, cell, *potion, item.type, item.typeId);
    return true;
}

} // namespace native
