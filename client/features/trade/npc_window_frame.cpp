/*
 * Turns a description, its scroll position and a window's geometry into the text items, scroll bar
 * and button states that get drawn. The functions keep no state of their own: the scroll position
 * lives in the description as a row count with a fraction. The drawn lines and the bar's thumb
 * both derive from that one value, so they agree once ScrollNpcDescription has changed it.
 */
#include "client/features/trade/npc_window_frame.h"

#include "client/ui/layout_helpers.h"

#include <algorithm>
#include <cmath>

namespace native
{
namespace
{

// The thumb's track is the bar less one arrow at each end.
ScrollGeometry NpcScrollGeometry(const NpcDescriptionGeometry& g)
{
    return {g.visibleRows, g.barHeight - 2 * kScrollArrowHeight, g.rowHeight};
}

std::int32_t NpcLineCount(const NpcDescription& description)
{
    return static_cast<std::int32_t>(description.lines.size());
}

} // namespace

// Counts UTF-16 units, so a surrogate pair takes two advances; ten units measure 60 pixels.
std::int32_t NpcTextWidth(const std::u16string& text)
{
    return static_cast<std::int32_t>(text.size()) * kNpcGlyphAdvance;
}

std::int32_t NpcDescriptionScrollable(const NpcDescriptionGeometry& geometry, const NpcDescription& description)
{
    return ScrollableRows(NpcScrollGeometry(geometry), NpcLineCount(description));
}

void ScrollNpcDescription(const NpcDescriptionGeometry& geometry, NpcDescription& description, float rows)
{
    description.scroll =
        ScrollOffsetClamp(NpcScrollGeometry(geometry), description.scroll + rows, NpcLineCount(description));
}

void AppendNpcDescriptionTexts(const NpcDescriptionGeometry& geometry, const NpcDescription& description,
                               std::int32_t wx, std::int32_t wy, std::vector<DialogTextItem>& out)
{
    const std::int32_t first = static_cast<std::int32_t>(std::trunc(description.scroll));
    for (std::int32_t i = 0; i < NpcLineCount(description); ++i)
    {
        const std::int32_t row = i - first;
        if (row < 0 || row >= geometry.visibleRows)
            continue;
        DialogTextItem item;
        item.text = description.lines[static_cast<std::size_t>(i)];
        item.x = wx + geometry.firstX;
        item.y = wy + geometry.firstY + geometry.rowHeight * row;
        item.colour = kNpcWhite;
        out.push_back(std::move(item));
    }
}

NpcScrollBarView NpcDescriptionScrollBar(const NpcDescriptionGeometry& geometry, const NpcDescription& description,
                                            std::int32_t wx, std::int32_t wy)
{
    NpcScrollBarView bar;
    bar.x = wx + geometry.barX;
    bar.y = wy + geometry.barY;
    bar.height = geometry.barHeight;
    const ScrollGeometry scroll = NpcScrollGeometry(geometry);
    bar.thumbOffset = ScrollThumbOffset(scroll, description.scroll, NpcLineCount(description));
    bar.thumbLength = ScrollThumbLength(scroll, NpcLineCount(description));
    return bar;
}

// Ten units are 60 pixels wide, so the text starts (155 - 60) / 2 = 47 pixels into the box.
std::optional<DialogTextItem> NpcHeaderText(const std::u16string& text, std::uint32_t argb, std::int32_t wx,
                                        std::int32_t left, std::int32_t y)
{
    if (text.empty())
        return std::nullopt;
    DialogTextItem item;
    item.text = text;
    // Truncation toward zero: a text wider than the box starts left of it.
    item.x = wx + left + (kNpcHeaderBoxWidth - NpcTextWidth(text)) / 2;
    item.y = y;
    item.colour = argb;
    return item;
}

std::int32_t NpcButtonState(bool hovered, std::int32_t pressedPart, std::int32_t buttonPart)
{
    // Dragging off a held button gives 0 again although the pressed part stays set.
    return hovered ? (pressedPart == buttonPart ? 2 : 1) : 0;
}

bool NpcPointInRect(std::int32_t px, std::int32_t py, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)
{
    return px >= x && px <= x + w && py >= y && py <= y + h;
}

} // namespace native
