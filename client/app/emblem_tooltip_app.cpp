// The per-frame HUD check of the emblem (cape) window: the tooltip of the item it holds while
// the pointer rests on the item's icon, drawn in the tooltip place right after the window.

#include "client/app/client_application.h"

#include "client/app/mouse_routing.h"

#include "client/app/world_entry_flow.h"
#include "client/features/items/bag_window.h"
#include "client/features/items/item_tooltip.h"
#include "client/features/trade/cape_window.h"
#include "client/app/world_market_desk.h"
#include "client/foundation/session_log.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/world_state.h"

#include <mutex>

namespace native
{

// Works on the view already built for the window, so the hit test uses the same position that is
// drawn. Any failed condition gives a default tooltip.
ItemTooltipView ClientApplication::emblemItemTooltip(const CapeCustomizationView& view)
{
    WorldState* state = world_ ? world_->worldState() : nullptr;
    if (state == nullptr || !view.open || !view.capeShown)
        return {};
    const WindowRouting& pointer = routing();
    // The icon area is relative to the window: a pointer at x 340 over a window at x 300 is tested
    // as 40.
    if (!kCapeIconArea.holds(pointer.pointer[0] - view.x, pointer.pointer[1] - view.y))
        return {};
    // Stand-alone item with just the type and id, used when the bag no longer holds the cape at
    // the design's place.
    InventoryItem item;
    item.occupied = true;
    item.type = view.capeItemType;
    item.typeId = view.capeItemId;
    const CapeDesign& design = world_->market().cape().design();
    {
        std::lock_guard lock(state->mutex);
        // Both indexes are checked before the access, since the design's place may lie outside the
        // groups.
        if (design.group < state->inventory.groups.size() && design.slot < state->inventory.groups[design.group].size())
        {
            const InventoryItem& held = state->inventory.at(design.group, design.slot);
            // The place may hold something else by now, so the bag's item, with its count and
            // instance data, is used only if type and id still match.
            if (held.type == view.capeItemType && held.typeId == view.capeItemId)
                item = held;
        }
    }
    // Runs on the copied item after the mutex is released.
    ItemTooltipView tooltip = itemTooltipAtPointer(item);
    if (tooltip.item.visible != 0 && !emblemTooltipLogged_)
        SessionLogPrintf("market: cape window item tooltip %u-%u", view.capeItemType, view.capeItemId);
    emblemTooltipLogged_ = emblemTooltipLogged_ || tooltip.item.visible != 0;
    return tooltip;
}

// The caller must make sure the world exists, since it is dereferenced unchecked. An item without
// known information gives a default tooltip.
ItemTooltipView ClientApplication::itemTooltipAtPointer(const InventoryItem& item)
{
    ItemTooltipView tooltip;
    ItemWindows& items = world_->items();
    const TooltipItemInfo* info = items.itemInfoFor(item.type, item.typeId);
    if (info == nullptr)
        return tooltip;
    const WindowRouting& pointer = routing();
    TooltipRequest request;
    request.type = item.type;
    request.typeId = item.typeId;
    request.count = item.count;
    request.instance = TooltipInstanceOf(item);
    request.anchorX = pointer.pointer[0];
    request.anchorY = pointer.pointer[1];
    request.screenWidth = pointer.viewportWidth;
    request.screenHeight = pointer.viewportHeight;
    tooltip.item = LayoutItemTooltip(request, *info, items.tooltipFacts(), items.tooltipServices());
    return tooltip;
}

} // namespace native
