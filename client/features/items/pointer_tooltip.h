#pragma once
// An item's whole tooltip placed by the pointer: the emblem (cape) window's cape, the auction
// board's rows, the vendor's wares and the item-service windows' items.

#include "client/features/world_feature.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"

namespace native
{

struct InventoryItem;

// Empty off the world or for an item the tables do not know.
ItemTooltipView PointerItemTooltip(FeatureContext& context, const InventoryItem& item);

} // namespace native
