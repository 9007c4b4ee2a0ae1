#pragma once
// An item tooltip as a finished layout: the item composer places every frame box, icon, marker
// and text run at absolute interface coordinates (already kept inside the screen); the
// interface pass only walks the list. Plain data, filled once per frame.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace native
{

enum class TooltipElementKind : std::int32_t
{
    FrameBox = 0,
    ItemIcon = 1,
    Marker = 2, // a filled square marker
    TextRun = 3,
};

struct TooltipElement
{
    std::int32_t kind = 0; // a TooltipElementKind; any other value is skipped when drawn
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0; // for icons and markers the size of the square
    std::int32_t height = 0;
    std::uint32_t colour = 0;       // ARGB: fill (frame box), marker or text colour
    std::uint32_t secondColour = 0; // ARGB: the frame box's border
    std::uint8_t itemType = 0;      // the item an icon shows
    std::uint8_t itemId = 0;
    std::int32_t textParameter = 0; // the composer's own value for a text run
    std::string text;               // game text (the game's code page) of a text run
};

struct TooltipPanel
{
    std::uint8_t visible = 0; // 0: the whole panel is skipped
    std::int32_t x = 0;       // top-left corner; every element carries its own position
    std::int32_t y = 0;
    // The composer's own bookkeeping; the drawing reads none of these.
    std::int32_t lineCount = 0;
    std::array<std::int32_t, 2> layoutValues{};
    std::vector<TooltipElement> elements; // drawn in list order
};

// The item under the cursor and, beside it, the equipped item of the same slot it is compared
// with (invisible when there is nothing to compare).
struct ItemTooltipView
{
    TooltipPanel item;
    TooltipPanel compared;
};

} // namespace native
