#pragma once
// An item's whole tooltip placed by the pointer: the emblem (cape) window's cape, the auction
// board's rows, the vendor's wares and the item-service windows' items.

#include "client/features/world_feature.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"

#include <cstdint>

namespace native
{

struct InventoryItem;

// Empty off the world or for an item the tables do not know.
// A market stall's item names its context (3 the own stall, 4 another's) and its unit price.
ItemTooltipView PointerItemTooltip(FeatureContext& context, const InventoryItem& item,
                                   std::uint32_t tooltipContext = 0, std::uint32_t unitPrice = 0);

} // namespace native
