#pragma once
// The bag window, the player's marks on its cells, positioned text pieces and the right-click
// player menu as the interface pass draws them. Plain data, filled once per frame by the item
// windows and the player menu; the drawing reads nothing else of theirs.

#include "client/net/authoritative_inventory.h"
#include "client/ui/snapshot/item_tooltip_view.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace native
{

// The player's marks on the inventory cells, indexed [group][slot] (group 0 the equipment).
struct SlotMarkSet
{
    using Flags = std::array<std::array<std::uint8_t, AuthoritativeInventory::kSlotsPerGroup>,
                             AuthoritativeInventory::kGroupCount>;
    Flags isNew{};
    Flags locked{};
    Flags favourite{};
    Flags junk{};
    Flags reserved{}; // only bags 1..5 are ever set
    // The cells whose lock or favourite change waits for the server's answer; -1 none.
    std::int32_t lockPendingGroup = -1, lockPendingSlot = -1;
    std::int32_t favouritePendingGroup = -1, favouritePendingSlot = -1;
    bool valid = false; // the server supports marks
};

// One positioned text (viewport pixels, ARGB).
struct TextPiece
{
    std::u16string text;
    std::int32_t x = 0, y = 0;
    std::uint32_t colour = 0xFFFFFFFF;
    std::uint8_t outlined = 0;
    std::uint8_t centred = 0;
};

struct FramedPieceList
{
    bool shown = false;
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    std::vector<TextPiece> pieces;
};

using InventoryCellFlags = SlotMarkSet::Flags;

// The bag window: equipment and the 24 cells of the shown bag.
struct InventoryWindowView
{
    bool open = false;
    std::int32_t x = 0, y = 0; // window origin, viewport pixels
    bool closePressed = false;
    AuthoritativeInventory inventory; // `initialized` is the complete flag
    std::uint8_t currentBag = 1;      // 1..5
    InventoryCellFlags busy{};        // held by an open item window
    InventoryCellFlags dimmed{};      // not matching the search text
    SlotMarkSet marks;
    // The cooldown of each cell's item (group x 24 + slot): total and remaining milliseconds,
    // zeros where nothing cools.
    std::array<std::array<std::uint32_t, 2>, AuthoritativeInventory::kRecordCount> cooldowns{};
    std::uint32_t gold = 0;
    bool canCraft = false, canEnhance = false, canSellJunk = false;
    bool searchShown = false, searchFocused = false;
    std::u16string searchText;
    std::uint8_t dragGroup = 0, dragSlot = 0;
    bool dragging = false;
    ItemTooltipView tooltip;
};

// The right-click player menu.
struct PlayerMenuView
{
    bool visible = false;
    std::int32_t x = 0, y = 0, height = 0;
    std::vector<std::u16string> entries;
    std::int32_t highlighted = -1;
    std::uint32_t highlightColour = 0xFFFFFF00;
    std::int32_t rowHeight = 15;
    std::int32_t inset = 10;
};

} // namespace native
