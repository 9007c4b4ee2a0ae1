/*
 * Builds the tooltip for any item shown under the pointer: it looks up the item's table entry,
 * gathers the item's own values, the pointer and the screen size into one request, and leaves the
 * text and placing to the tooltip layout.
 */
#include "client/features/items/pointer_tooltip.h"

#include "client/features/items/bag_window.h"
#include "client/features/items/item_tooltip.h"
#include "client/net/authoritative_inventory.h"

namespace native
{

ItemTooltipView PointerItemTooltip(FeatureContext& context, const InventoryItem& item,
                                   std::uint32_t tooltipContext, std::uint32_t unitPrice)
{
    ItemTooltipView tooltip;
    ItemWindows* items = context.itemWindows();
    if (items == nullptr)
        return tooltip;
    // Both lookups can come back null, and the entry is dereferenced below, so either case returns
    // the empty tooltip.
    const TooltipItemInfo* info = items->itemInfoFor(item.type, item.typeId);
    if (info == nullptr)
        return tooltip;
    const std::array<std::int32_t, 2> pointer = context.pointer();
    const auto [width, height] = context.viewport();
    TooltipRequest request;
    request.type = item.type;
    request.typeId = item.typeId;
    request.count = item.count;
    request.context = tooltipContext;
    request.unitPrice = unitPrice;
    request.instance = TooltipInstanceOf(item);
    request.anchorX = pointer[0];
    request.anchorY = pointer[1];
    request.screenWidth = width;
    request.screenHeight = height;
    tooltip.item = LayoutItemTooltip(request, *info, items->tooltipFacts(), items->tooltipServices());
    return tooltip;
}

} // namespace native
