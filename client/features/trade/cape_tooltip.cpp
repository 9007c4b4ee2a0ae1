/*
 * Builds the tooltip for the cape shown in the cape window, preferring the real bag item over a
 * bare type and id.
 */
#include "client/features/trade/cape_tooltip.h"

#include "client/features/items/pointer_tooltip.h"
#include "client/features/trade/cape_window.h"
#include "client/foundation/session_log.h"
#include "client/world/world_state.h"

#include <mutex>

namespace native
{

ItemTooltipView CapeTooltip::build(FeatureContext& context, const CapeCustomizationView& view, const CapeDesign& design)
{
    WorldState* state = context.worldState();
    if (state == nullptr || !view.open || !view.capeShown)
        return {};
    const std::array<std::int32_t, 2> pointer = context.pointer();
    if (!kCapeIconArea.holds(pointer[0] - view.x, pointer[1] - view.y))
        return {};
    InventoryItem item;
    item.occupied = true;
    item.type = view.capeItemType;
    item.typeId = view.capeItemId;
    {
        std::lock_guard lock(state->mutex);
        // The design's cell may be out of range or hold something else by now, so the bag item is
        // copied only if type and id still match; otherwise the bare item made above is described.
        if (design.group < state->inventory.groups.size() && design.slot < state->inventory.groups[design.group].size())
        {
            const InventoryItem& held = state->inventory.at(design.group, design.slot);
            if (held.type == view.capeItemType && held.typeId == view.capeItemId)
                item = held;
        }
    }
    // Works on the copy, after the lock's scope has ended.
    ItemTooltipView tooltip = PointerItemTooltip(context, item);
    if (tooltip.item.visible != 0 && !logged_)
        SessionLogPrintf("market: cape window item tooltip %u-%u", view.capeItemType, view.capeItemId);
    logged_ = logged_ || tooltip.item.visible != 0;
    return tooltip;
}

} // namespace native
