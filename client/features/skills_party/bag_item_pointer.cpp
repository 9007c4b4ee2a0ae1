/*
 * Ties the item under the pointer, or the one carried from the bag, to the quick-slot bars, the
 * potion panel and the windows that show other items. A release first finds its target, then
 * checks the item against the inventory, and only then ends the carry and writes the
 * QuickSlotTable. The tooltip reads the same table back and turns a cell into an inventory
 * address. The item lookup instead works on whole item records, which the source windows hand over
 * for a point. WorldState is locked only while the carried item is copied out.
 */
#include "client/features/skills_party/bag_item_pointer.h"

#include "client/features/items/item_kinds.h"
#include "client/features/quests/quest_services.h"
#include "client/features/skills_party/player_card_feature.h"
#include "client/features/trade/auction_house.h"
#include "client/features/trade/player_market_window.h"
#include "client/foundation/session_log.h"
#include "client/world/world_state.h"

#include <mutex>

namespace native
{

bool AssignCarriedItemToQuickSlots(ItemWindows& items, WorldState& state, QuickSlotTable& table,
                                   PotionPanelPointer& potionPointer, const QuickBarPlaces& places,
                                   const PotionPanelPlace* potionPanel, std::int32_t x, std::int32_t y)
{
    // Returning false leaves the release to the caller; that holds for each exit above
    // releaseHeld, so the carry is still intact there.
    if (!items.holding())
        return false;
    const std::optional<QuickBarSpot> spot = QuickSlotBarAt(places, x, y);
    const bool onPanel = potionPanel != nullptr && InPotionPanel(*potionPanel, x, y);
    if (!spot && !onPanel)
        return false;
    // The address is taken before releaseHeld ends the carry, and it is what the cells store:
    // group and slot, not a copy of the item.
    const InventoryAddress address = items.heldAddress();
    const std::uint8_t group = InventoryAddressGroup(address), slot = InventoryAddressSlot(address);
    InventoryItem item;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        // An invalid address leaves the default item, which the occupied test below then turns
        // away.
        if (InventoryAddressValid(address))
            item = state.inventory.at(group, slot);
    }
    if (!item.occupied || !QuickSlotTakesItem(group, item.type))
        return false;
    items.releaseHeld();
    if (spot)
    {
        // A point on the bar but on none of its cells still ends the carry and counts as taken;
        // the table stays as it was.
        if (spot->cell)
        {
            const std::size_t page = table.barPage(spot->bar);
            table.setCell(page, *spot->cell, group, slot);
            SessionLogPrintf("items: bag item %u %u put on quick-slot bar %zu cell %zu", static_cast<unsigned>(group),
                             static_cast<unsigned>(slot), spot->bar + 1, *spot->cell + 1);
        }
        return true;
    }
    potionPointer.pressed = false;
    // With no bar under the point, onPanel must be true here, so potionPanel is not null and may
    // be dereferenced.
    const std::uint8_t kind = ItemKindOfType(item.type);
    if (const std::optional<std::size_t> potion = PotionCellAt(*potionPanel, x, y);
        potion && IsPotionCellCategory(kind))
    {
        // Unlike a bar cell, a potion cell also gets the item's type and typeId. An item that is
        // no potion, or a point between the cells, changes nothing but still ends the carry.
        table.setPotion(*potion, group, slot, item.type, item.typeId);
        SessionLogPrintf("items: bag item %u %u put on potion cell %zu", static_cast<unsigned>(group),
                         static_cast<unsigned>(slot), *potion + 1);
    }
    return true;
}

bool OpenItemInfoUnderCursor(ItemWindows& items, const ItemInfoSources& sources, std::int32_t x,
                             std::int32_t y)
{
    std::optional<InventoryItem> found;
    const auto take = [&found](std::optional<InventoryItem> item)
    {
        // An empty answer keeps the earlier find and a filled one replaces it, so with both a
        // stall and a card item under the point the card's is shown.
        if (item)
            found = std::move(item);
    };
    if (sources.stall != nullptr)
        take(sources.stall->browsedItemAt(x, y));
    if (sources.board != nullptr)
    {
        // The board's row under the point, as its drawing reports it.
        AuctionBoardHover hover;
        sources.board->view(x, y, &hover);
        take(hover.tooltipItem);
    }
    if (sources.card != nullptr)
        take(sources.card->itemAt(x, y));
    if (sources.stores != nullptr)
        take(sources.stores->storedItemAt(x, y));
    if (!found)
        return false;
    found->occupied = true;
    items.openItemInfoForRecord(*found);
    // An item the tables do not describe leaves the window without content.
    if (!items.infoWindow().hasContent)
        return false;
    SessionLogPrintf("items: item information opened for %u/%u under the pointer, at %d,%d",
                     static_cast<unsigned>(found->type), static_cast<unsigned>(found->typeId),
                     items.infoWindow().x, items.infoWindow().y);
    return true;
}

ItemTooltipView QuickSlotItemTooltip(ItemWindows& items, const QuickSlotTable& table,
                                     const QuickBarPlaces& places, const PotionPanelPlace* potionPanel,
                                     std::int32_t x, std::int32_t y)
{
    const QuickSlotCell* cell = nullptr;
    if (potionPanel != nullptr)
        if (const std::optional<std::size_t> potion = PotionCellAt(*potionPanel, x, y))
            cell = &table.potions[*potion];
    if (cell == nullptr)
        if (const std::optional<QuickBarSpot> spot = QuickSlotBarAt(places, x, y); spot && spot->cell)
            cell = &table.cell(table.barPage(spot->bar), *spot->cell);
    // A cell holding an item names its bag (0 the worn items) and the slot there.
    std::optional<InventoryAddress> address;
    // A kind below kGroupCount is a bag group; other kinds leave the address empty. The id is
    // checked before the cast to eight bits, which would turn 300 into 44.
    if (!items.holding() && cell != nullptr && cell->used != 0 &&
        cell->kind < AuthoritativeInventory::kGroupCount && cell->id < AuthoritativeInventory::kSlotsPerGroup)
        address = MakeInventoryAddress(cell->kind, static_cast<std::uint8_t>(cell->id));
    return items.quickSlotTooltip(address, x, y);
}

} // namespace native
