#pragma once
// The inspect window (another character's player card) and the shop signs over stall holders,
// as the frame's snapshot carries them.

#include "client/net/authoritative_inventory.h"
#include "client/ui/snapshot/item_tooltip_view.h"

#include <cstdint>
#include <string>
#include <vector>

namespace native
{

// One worn item of the inspected character, placed on the screen.
struct InspectPlacedItem
{
    InventoryItem item;
    std::int32_t x = 0, y = 0; // absolute
    std::int32_t size = 32;
};

struct InspectView
{
    bool open = false;
    std::int32_t x = 0, y = 0;
    std::uint32_t characterId = 0; // the drawn figure's character
    bool previewShown = false;     // the character is near and its figure drawn
    std::uint8_t previewKind = 0;  // 3: the smaller figure
    std::vector<InspectPlacedItem> items;
    ItemTooltipView tooltip;
    std::int32_t closeState = 0; // 0 normal, 1 under the pointer, 2 pressed
    // The "Player Card" text panel (drawn while it has rows) and its corner.
    std::vector<std::u16string> textRows;
    std::int32_t textX = 0, textY = 0;
};

// A character running a personal shop: the sign over its head shows the title.
struct ShopSignEntry
{
    std::uint32_t actorId = 0; // not used for the own entry
    bool own = false;
    std::u16string title; // empty: no sign
};

} // namespace native
