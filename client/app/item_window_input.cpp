#include "client/app/item_window_input.h"

#include "client/features/items/item_kinds.h"
#include "client/foundation/session_log.h"
#include "client/world/world_state.h"
#include "platform/window.h"

#include <mutex>

namespace native
{

bool ItemWindowInput(ItemWindows& items, InputCall which, const InputArgs& args)
{
    switch (which)
    {
    case InputCall::bagMouseDown:
        return items.mouseDown(args.x, args.y);
    case InputCall::bagMouseUp:
        return items.mouseUp(args.x, args.y);
    case InputCall::bagRightDown:
        return items.rightDown(args.x, args.y);
    case InputCall::itemInfoMouseDown:
        return items.infoMouseDown(args.x, args.y);
    case InputCall::itemInfoMouseUp:
        return items.infoMouseUp(args.x, args.y);
    case InputCall::itemInfoWheel:
        return items.infoWheel(args.x, args.y, args.delta);
    case InputCall::bagKeyMessage:
        return args.message != nullptr &&
               items.searchKeyMessage(args.message->message == platform::WM_KEYDOWN, args.virtualKey);
    case InputCall::bagCharInput:
        return items.searchCharacter(args.character);
    case InputCall::ResetInventoryModalFlag:
        items.resetModalFlag();
        return false;
    default:
        return false;
    }
}

bool AssignCarriedItemToQuickSlots(ItemWindows& items, WorldState& state, QuickSlotTable& table,
                                   PotionPanelPointer& potionPointer, const QuickBarPlaces& places,
                                   const PotionPanelPlace* potionPanel, std::int32_t x, std::int32_t y)
{
    if (!items.holding())
        return false;
    const std::optional<QuickBarSpot> spot = QuickSlotBarAt(places, x, y);
    const bool onPanel = potionPanel != nullptr && InPotionPanel(*potionPanel, x, y);
    if (!spot && !onPanel)
        return false;
    const InventoryAddress address = items.heldAddress();
    const std::uint8_t group = InventoryAddressGroup(address), slot = InventoryAddressSlot(address);
    InventoryItem item;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (InventoryAddressValid(address))
            item = state.inventory.at(group, slot);
    }
    if (!item.occupied || !QuickSlotTakesItem(group, item.type))
        return false;
    items.releaseHeld();
    if (spot)
    {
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
    const std::uint8_t kind = ItemKindOfType(item.type);
    if (const std::optional<std::size_t> potion = PotionCellAt(*potionPanel, x, y);
        potion && IsPotionCellCategory(kind))
    {
        table.setPotion(*potion, group, slot, item.type, item.typeId);
        SessionLogPrintf("items: bag item %u %u put on potion cell %zu", static_cast<unsigned>(group),
                         static_cast<unsigned>(slot), *potion + 1);
    }
    return true;
}

} // namespace native
