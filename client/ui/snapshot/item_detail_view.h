#pragma once
// The item information window as a finished view: its corner, close button, the item shown,
// the text lines already scrolled and placed at absolute interface coordinates, its scroll bar,
// the gem sockets and the tooltip of the socket under the cursor. Plain data, filled once per
// frame by the item windows.

#include "client/ui/snapshot/item_tooltip_view.h"

#include <cstdint>
#include <string>
#include <vector>

namespace native
{

struct DetailTextLine
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t colour = 0; // ARGB
    std::string text;         // game text
};

struct DetailScrollBar
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t height = 0;
    std::int32_t thumbOffset = 0;
    std::int32_t thumbLength = 0;
};

struct ItemDetailView
{
    std::uint8_t open = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t closeState = 0; // 0 normal, 1 hovered, 2 pressed
    std::uint8_t itemType = 0;
    std::uint8_t itemId = 0;
    std::vector<DetailTextLine> lines;
    DetailScrollBar scrollBar;
    // Kind 1 (ItemIcon): a gem's icon; any other kind: an empty 16 x 16 socket.
    std::vector<TooltipElement> markers;
    ItemTooltipView tooltip;
};

} // namespace native
