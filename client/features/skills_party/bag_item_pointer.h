#pragma once
// Where the bag window's carried item and the item under the pointer meet the other windows of
// the world: the quick-slot bars and potion cells that take a carried item and show a held item's
// tooltip, and the windows whose items Left Ctrl and a right press describe.

#include "client/features/items/bag_window.h"
#include "client/features/skills_party/potion_cells.h"
#include "client/features/skills_party/quick_slot_table.h"

#include <cstdint>
#include <optional>

namespace native
{

class AuctionHouse;
class PlayerCardFeature;
class PlayerMarketWindow;
class QuestServices;

// The bag window's carried item released at a screen point: a shown quick-slot bar's cell under
// it takes the item (a bag group and slot), and a potion is taken by the potion panel's cell.
// The carry ends when the point lay on a bar or the panel; an item a bar may not hold (neither a
// potion, wearable, nor the worn character-state item) is refused and the bag's drop goes on.
// True when the release was taken.
bool AssignCarriedItemToQuickSlots(ItemWindows& items, WorldState& state, QuickSlotTable& table,
                                   PotionPanelPointer& potionPointer, const QuickBarPlaces& places,
                                   const PotionPanelPlace* potionPanel, std::int32_t x, std::int32_t y);

// The tooltip of the bag or worn item a potion cell or a shown quick-slot bar's cell under the
// point holds (the potion cells first); empty over a skill, an action, an empty cell or while
// the bag window carries an item.
ItemTooltipView QuickSlotItemTooltip(ItemWindows& items, const QuickSlotTable& table,
                                     const QuickBarPlaces& places, const PotionPanelPlace* potionPanel,
                                     std::int32_t x, std::int32_t y);

// Where Left Ctrl and a right press look for an item to describe, in this order: another
// player's stall, the market board, the inspect window, the warehouse and the guild storage.
struct ItemInfoSources
{
    PlayerMarketWindow* stall = nullptr;
    AuctionHouse* board = nullptr;
    const PlayerCardFeature* card = nullptr;
    QuestServices* stores = nullptr;
};

// The last of the sources with an item under the point opens it in the item information
// window; true when one did.
bool OpenItemInfoUnderCursor(ItemWindows& items, const ItemInfoSources& sources, std::int32_t x,
                             std::int32_t y);

} // namespace native
