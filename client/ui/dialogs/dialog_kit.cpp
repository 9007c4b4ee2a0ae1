/*
 * Supplies the parts dialogs of the modern look are put together from: text lists, buttons, scroll
 * bars, item slots, headers and the message box. Text items and scroll bar records arrive in
 * screen coordinates and have the canvas origin subtracted before drawing, while button rectangles
 * are passed on as window coordinates. Text colours are matched by their packed value and swapped
 * for the modern palette. Widget ids link a part to its hover amount, so callers hand out a base
 * id and the parts add fixed offsets to it.
 */
#include "client/ui/dialogs/dialog_kit.h"

#include "client/render/gpu_utilities.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/ui/dialogs/dialog_frame.h"
#include "client/ui/modern/modern_toolkit.h"

#include <algorithm>
#include <cmath>

namespace native
{

namespace
{

namespace dp = dialog_palette;

// Blends each channel, alpha included, in a straight line: t = 0 gives a and t = 1 gives b. t is
// not clamped.
UiColour MixKitColour(const UiColour& a, const UiColour& b, float t)
{
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t, a[3] + (b[3] - a[3]) * t};
}

// Clamping first keeps the result within eight bits, so the shifts in ArgbOfColour cannot spill
// into a neighbouring channel. Rounding rather than truncating gives back the byte a channel was
// divided from.
std::uint32_t KitColourByte(float value)
{
    return static_cast<std::uint32_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// One 13 x 19 arrow of a scroll bar; up or down.
void DrawModernArrowButton(ModernCanvas& canvas, float x, float y, std::int32_t state, bool up,
                           std::uint32_t widgetId)
{
    // A pressed arrow counts as hovered, so its highlight does not fade while it is held down.
    const float h = canvas.hoverAmount(widgetId, state == kButtonHovered || state == kButtonPressed);
    const UiColour top{(29 + 11 * h) / 255.0f, (15 + 5 * h) / 255.0f, (19 + 7 * h) / 255.0f, 1};
    const UiColour bottom = state == kButtonPressed ? dp::Crimson : top;
    UiColour stroke = MixKitColour(dp::Rule, dp::Accent, h);
    stroke[3] = 0.13f + 0.87f * h;
    canvas.fillGradientRect(x, y, 13, 19, top, bottom, stroke);
    const UiColour chevron = MixKitColour(dp::Muted, dp::White, h);
    // Three rows, 2, 4 and 6 wide, all centred on x + 6.5. The narrow row is on top for up; for
    // down the rows are stacked upwards from the tip.
    for (int i = 0; i < 3; ++i)
    {
        const float rowY = up ? y + 19.0f / 2 - 2 + static_cast<float>(i) : y + 19.0f / 2 + 1 - static_cast<float>(i);
        canvas.fillRect(x + 5.5f - static_cast<float>(i), rowY, static_cast<float>(2 * i + 2), 1, chevron);
    }
}

} // namespace

// Returns one line more than there are line breaks, so an empty text gives one empty line and
// "a\n" gives "a" and an empty line. Only the line feed is removed.
std::vector<std::u16string> SplitTextLines(std::u16string_view text)
{
    std::vector<std::u16string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == u'\n')
        {
            lines.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    lines.emplace_back(text.substr(start));
    return lines;
}

// The match covers the whole packed value, so white at half alpha, 0x80FFFFFF, is not swapped and
// keeps its own colour.
UiColour ModernTextColour(std::uint32_t argb)
{
    switch (argb)
    {
    case 0xFF93918C:
        return dp::Faint;
    case 0xFFFFCF73:
        return dp::Gold;
    case 0xFFFFFFFF:
        return dp::White;
    default:
        return ArgbColour(argb);
    }
}

// The colour holds red, green, blue, alpha in that order; the packed form has alpha in the top
// byte.
std::uint32_t ArgbOfColour(const UiColour& colour)
{
    return KitColourByte(colour[3]) << 24 | KitColourByte(colour[0]) << 16 | KitColourByte(colour[1]) << 8 |
           KitColourByte(colour[2]);
}

// Goes through the packed form because the palette swap compares exact values, which floats could
// miss. A channel of 147 / 255 rounds back to 147, so a colour unpacked by TextItemsOf is still
// recognised.
UiColour ModernTextColour(const UiColour& colour)
{
    return ModernTextColour(ArgbOfColour(colour));
}

// Tests the item's position, not the extent of its text. A second test half the rectangle's height
// lower also accepts text that starts a little above it: for y = 100 and h = 20, positions from 90
// to 119 count as inside.
bool TextItemInRect(const UiTextItem& item, const DialogRect& rect)
{
    const std::int32_t x = item.position[0];
    const std::int32_t y = item.position[1];
    if (x < rect.x || x >= rect.x + rect.w)
        return false;
    const auto inside = [&](std::int32_t v) { return v >= rect.y && v < rect.y + rect.h; };
    return inside(y) || inside(y + rect.h / 2);
}

// The first match in list order wins, and an empty result means that no item with text lies in the
// rectangle.
std::u16string FindTextInRect(const std::vector<UiTextItem>& items, const DialogRect& rect)
{
    for (const UiTextItem& item : items)
        if (!item.text.empty() && TextItemInRect(item, rect))
            return item.text;
    return {};
}

// Leaves out items that lie in one of the skip rectangles, by the same test FindTextInRect uses. A
// windowWidth of zero turns shortening off.
void DrawModernTextItems(ModernCanvas& canvas, const std::vector<UiTextItem>& items,
                         const std::vector<DialogRect>& skip, std::uint8_t font, float windowWidth)
{
    for (const UiTextItem& item : items)
    {
        if (item.text.empty())
            continue;
        if (std::any_of(skip.begin(), skip.end(), [&](const DialogRect& r) { return TextItemInRect(item, r); }))
            continue;
        const UiColour colour = ModernTextColour(item.colour);
        const float x = static_cast<float>(item.position[0]) - canvas.originX();
        const float y = static_cast<float>(item.position[1]) - canvas.originY() + 2;
        // Keeps 10 pixels free at the right: in a window of 253, text at x = 100 has 143. With 24
        // or less left the text is drawn whole, since shortening would leave next to nothing of
        // it.
        const float room = windowWidth - 10 - x;
        if (windowWidth > 0 && room > 24)
            canvas.drawText(font, canvas.elideText(font, item.text, room), x, y, colour);
        else
            canvas.drawText(font, item.text, x, y, colour);
    }
}

// Only the disabled and pressed states are told apart here; a normal and a hovered state reach the
// canvas alike.
void DrawModernStateButton(ModernCanvas& canvas, const DialogRect& rect, std::u16string_view label,
                           std::uint8_t style, std::int32_t state, std::uint32_t widgetId)
{
    canvas.drawButton(UiRect{rect.x, rect.y, rect.w, rect.h}, label, style, state != kButtonDisabled, false, -1,
                      state == kButtonPressed, widgetId);
}

// The bar's position is on the screen and is moved to the window's, while the column rectangles
// are used as they are. The headings take ids widgetBase to widgetBase + 3, and the scroll bar's
// parts widgetBase + 17 to + 19.
void DrawGuildRankingColumns(ModernCanvas& canvas, const NpcScrollBarView& bar,
                             const std::array<DialogRect, 4>& columns,
                             const std::array<std::int32_t, 4>& states, std::uint32_t widgetBase)
{
    const float bx = static_cast<float>(bar.x) - canvas.originX(),
                by = static_cast<float>(bar.y) - canvas.originY();
    // The width of bx - 270 from x = 268 ends the list's background 2 pixels before the scroll
    // bar.
    canvas.fillGradientRect(268, by - 4, bx - 270, static_cast<float>(bar.height + 8), dp::Ink60, dp::Ink60,
                            dp::Rule);
    DrawModernScrollBar(canvas, bx, by, bar.height, bar.thumbOffset, bar.thumbLength, bar.upState,
                        bar.downState, widgetBase + 16);
    static constexpr std::u16string_view kLabels[4] = {u"Rank", u"Name", u"Point", u"Master"};
    for (std::size_t i = 0; i < 4; ++i)
    {
        const DialogRect& rect = columns[i];
        canvas.drawButton(UiRect{rect.x, rect.y, rect.w, rect.h}, kLabels[i], 5, states[i] != kButtonDisabled,
                          false, -1, states[i] == kButtonPressed, widgetBase + static_cast<std::uint32_t>(i));
    }
}

// The parts use widgetBase + 1 to + 3, so a caller must keep these ids free. thumbOffset counts
// from the top of the whole bar, not from below the up arrow.
void DrawModernScrollBar(ModernCanvas& canvas, float x, float y, std::int32_t height, std::int32_t thumbOffset,
                         std::int32_t thumbLength, std::int32_t upState, std::int32_t downState,
                         std::uint32_t widgetBase)
{
    // The track is what the two 19 pixel arrows leave: 62 for a height of 100. The lower bound
    // keeps a bar shorter than both arrows from giving a negative height.
    canvas.fillRect(x + 6, y + 19, 1, static_cast<float>(std::max(height - 38, 0)), dp::Rule);
    DrawModernArrowButton(canvas, x, y, upState, true, widgetBase + 1);
    DrawModernArrowButton(canvas, x, y + static_cast<float>(height) - 19, downState, false, widgetBase + 2);
    if (thumbLength > 0)
    {
        // The hover area is the bar's full width of 13, although the thumb is drawn only 5 wide.
        const UiRect thumb{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y) + thumbOffset, 13, thumbLength};
        const float h = canvas.hoverAmount(widgetBase + 3, canvas.isMouseOver(thumb));
        canvas.fillGradientRect(x + 4, y + static_cast<float>(thumbOffset), 5, static_cast<float>(thumbLength),
                                MixKitColour(dp::DarkRed, dp::Accent, h), dp::DarkRed, dp::Clear);
    }
}

// Paints only the frame: x and y are the corner of a 32 pixel square inside it, and the frame
// reaches 2 pixels past it on every side.
void DrawDialogItemSlot(ModernCanvas& canvas, float x, float y, bool selected, std::uint32_t widgetId)
{
    const UiRect rect{static_cast<std::int32_t>(x) - 2, static_cast<std::int32_t>(y) - 2, 36, 36};
    const float h = canvas.hoverAmount(widgetId, canvas.isMouseOver(rect));
    // The fill takes just 60 percent of the hover blend while the border below takes all of it.
    const float f = 0.6f * h;
    const UiColour base = selected ? dp::RuleStrong : dp::Rule;
    canvas.fillGradientRect(x - 2, y - 2, 36, 36, MixKitColour(dp::DeepLight, dp::Crimson, f), dp::SlotBottom,
                            MixKitColour(base, dp::Accent, h), {5, 0, 5, 0});
}

void FillDialogCircle(ModernCanvas& canvas, float cx, float cy, float radius, const UiColour& fill,
                      const UiColour& stroke)
{
    UiQuad circle;
    circle.x = cx - radius;
    circle.y = cy - radius;
    circle.width = circle.height = 2 * radius;
    circle.kind = UiQuadKind::Ellipse;
    circle.fillTop = circle.fillBottom = fill;
    circle.strokeColor = stroke;
    canvas.addQuad(circle);
}

void DrawModernMarkerBox(ModernCanvas& canvas, float x, float y, float size)
{
    canvas.fillGradientRect(x - 1, y - 1, size + 2, size + 2, dp::DeepLight, dp::Deep, WithAlphaOf(dp::Gold, 0.75f));
    FillDialogCircle(canvas, x + size / 2, y + size / 2, size / 5, WithAlphaOf(dp::Gold, 0.18f),
                     WithAlphaOf(dp::Gold, 0.85f));
}

// The order matters: the frame is filled first, the sprite goes over it and the accent line comes
// last. For an id the sprite table lacks, the frame and the line are still drawn.
void DrawModernSpriteBox(SceneRenderer& renderer, const OriginalInterfaceTextures& textures, ModernCanvas& canvas,
                         std::int32_t spriteId, float x, float y, float size, std::uint32_t uiWidth,
                         std::uint32_t uiHeight)
{
    canvas.fillGradientRect(x - 1, y - 1, size + 2, size + 2, dp::Ink, dp::Ink, dp::RuleStrong, {5, 0, 5, 0});
    // The sprite is drawn by the quad renderer straight to the canvas's command list, so the
    // scene's descriptors are bound on that list before it and again after it, provided there is a
    // heap.
    SceneDeviceResources& gpu = renderer.gpu();
    if (gpu.heap)
        BindSceneDescriptors(gpu.quad.descriptors, canvas.list(), *gpu.heap);
    // This call does not go through the canvas, so the origin has to be added by hand.
    DrawOriginalSprite(renderer, canvas.list(), textures, spriteId, x + canvas.originX(), y + canvas.originY(), size,
                       uiWidth, uiHeight);
    if (gpu.heap)
        BindSceneDescriptors(gpu.quad.descriptors, canvas.list(), *gpu.heap);
    canvas.fillRect(x - 1, y + size, size + 2, 1, dp::Accent70);
}

// Unpacks each colour into the red, green, blue, alpha order of UiTextItem: 0xFFFFCF73 becomes 1,
// 207 / 255, 115 / 255, 1. Order and positions stay as they are, so the items remain in screen
// coordinates.
std::vector<UiTextItem> TextItemsOf(const std::vector<DialogTextItem>& texts)
{
    std::vector<UiTextItem> items;
    items.reserve(texts.size());
    for (const DialogTextItem& text : texts)
    {
        UiTextItem item;
        item.text = text.text;
        item.position = {text.x, text.y};
        item.colour = {static_cast<float>(text.colour >> 16 & 0xFF) / 255.0f,
                       static_cast<float>(text.colour >> 8 & 0xFF) / 255.0f,
                       static_cast<float>(text.colour & 0xFF) / 255.0f,
                       static_cast<float>(text.colour >> 24 & 0xFF) / 255.0f};
        items.push_back(std::move(item));
    }
    return items;
}

// The portrait needs both the renderer and the textures; with either null the rest of the header
// is drawn without it. Titles are centred on the middle of the header's span, so x = 70 and width
// = 180 centre them at 160.
void DrawModernNpcHeader(ModernCanvas& canvas, SceneRenderer* renderer,
                         const OriginalInterfaceTextures* textures, const NpcHeader& header,
                         std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (renderer != nullptr && textures != nullptr)
        DrawModernSpriteBox(*renderer, *textures, canvas, header.sprite, 12, 13, 58, uiWidth, uiHeight);
    const float centre = header.x + header.width / 2.0f;
    if (header.subtitles != nullptr)
        for (const DialogTextItem& title : *header.subtitles)
            if (!title.text.empty())
                canvas.drawText(2, canvas.elideText(2, title.text, header.width), centre, 24, dp::Muted, 'c');
    FillDialogCircle(canvas, centre, 44, 2.5f, dp::Accent, dp::Accent);
    if (!header.title.empty())
        canvas.drawText(1, canvas.elideText(1, header.title, header.width), centre, 54, dp::Gold, 'c');
    canvas.drawButton(UiRect{header.close.x, header.close.y, header.close.w, header.close.h}, u"", 7, true,
                      false, -1, header.closeState == kButtonPressed, header.closeWidget);
}

// Ids count from widgetBase: the close button takes the base itself, the scroll bar's parts + 17
// to + 19 and the slots + 32 onwards, so windows shown together need bases far enough apart for
// their slots.
void DrawModernItemListWindow(ModernCanvas& canvas, SceneRenderer* renderer,
                              const OriginalInterfaceTextures* textures, const ItemListWindow& window,
                              std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    canvas.drawWindowFrame(window.width, window.height, 260);
    const float wx = canvas.originX(), wy = canvas.originY();
    // The NPC's name leaves the list for the header.
    std::vector<DialogTextItem> texts =
        window.texts != nullptr ? *window.texts : std::vector<DialogTextItem>{};
    NpcHeader header;
    header.sprite = window.sprite;
    header.subtitles = window.subtitles;
    header.close = window.close;
    header.closeState = window.closeState;
    header.closeWidget = window.widgetBase;
    // The name is recognised as the first text in this exact colour less than 80 pixels below the
    // window's top. With wy = 100, a text at y = 130 gives 30 and qualifies. It is erased from the
    // local copy so that the text pass at the end does not draw it again, and the window's own
    // list stays whole.
    const auto name =
        std::find_if(texts.begin(), texts.end(),
                     [&](const DialogTextItem& text)
                     { return text.colour == 0xFFFFCF73 && static_cast<float>(text.y) - wy < 80; });
    if (name != texts.end())
    {
        header.title = name->text;
        texts.erase(name);
    }
    DrawModernNpcHeader(canvas, renderer, textures, header, uiWidth, uiHeight);
    canvas.fillRect(14, 80, 238, 1, dp::Rule);
    // A list without a bar, or with one of no height, gets neither the bar nor the background
    // behind the list.
    if (window.scrollBar != nullptr && window.scrollBar->height > 0)
    {
        const NpcScrollBarView& bar = *window.scrollBar;
        canvas.fillGradientRect(16, static_cast<float>(bar.y) - wy - 2, static_cast<float>(bar.x) - wx - 20,
                                static_cast<float>(bar.height + 4), dp::Ink60, dp::Ink60, dp::Rule);
        DrawModernScrollBar(canvas, static_cast<float>(bar.x) - wx, static_cast<float>(bar.y) - wy,
                            bar.height, bar.thumbOffset, bar.thumbLength, bar.upState, bar.downState,
                            window.widgetBase + 16);
    }
    canvas.fillRect(256, 14, 1, window.height - 28, dp::Rule);
    if (!window.title.empty())
    {
        FillDialogCircle(canvas, 276, 21, 2.5f, dp::Accent, dp::Accent);
        // A title that fits is drawn in font 2; a longer one changes to font 10 and is shortened.
        // In a window 600 wide the limit is 270, and the shortened title gets 280.
        if (static_cast<float>(canvas.measureText(2, window.title)) <= window.width - 330)
            canvas.drawText(2, window.title, 286, 17, dp::White);
        else
            canvas.drawText(10, canvas.elideText(10, window.title, window.width - 320), 286, 15, dp::Gold);
    }
    for (std::size_t k = 0; k < window.slots.size(); ++k)
    {
        const ItemListSlot& slot = window.slots[k];
        DrawDialogItemSlot(canvas, slot.x, slot.y, false,
                           window.widgetBase + 32 + static_cast<std::uint32_t>(k));
        if (!slot.caption.empty())
            canvas.drawText(4, slot.caption, slot.x + 16, slot.y + 40, dp::Gold, 'c');
    }
    // Drawn last, so the remaining texts lie over the slots and the list's background.
    DrawModernTextItems(canvas, TextItemsOf(texts), {}, 10, window.width);
}

void DrawModernDialogHeader(ModernCanvas& canvas, float windowWidth, std::u16string_view title,
                            std::u16string_view subtitle, const DialogRect& close, std::int32_t closeState,
                            std::uint32_t closeWidgetId)
{
    canvas.fillRect(1, 43, windowWidth - 2, 1, dp::Rule);
    // Without a subtitle the title may use all but 64 pixels of the width; with one, 120 are held
    // back.
    const float room = subtitle.empty() ? windowWidth - 64 : windowWidth - 120;
    const std::int32_t w = canvas.drawText(2, canvas.elideText(2, title, room), 22, 17, dp::White);
    // The title starts at 22, so w + 32 leaves a gap of 10 after it: a title 100 wide puts the
    // subtitle at 132.
    if (!subtitle.empty())
        canvas.drawText(4, subtitle, static_cast<float>(w) + 32, 18, dp::Muted);
    // A close rectangle without width means a dialog that has no close button.
    if (close.w > 0)
        canvas.drawButton(UiRect{close.x, close.y, close.w, close.h}, u"", 7, true, false, -1,
                          closeState == kButtonPressed, closeWidgetId);
}

// The rectangles are relative to the message box's corner. With one button the second rectangle is
// empty, so callers must check twoButtons before using it.
std::pair<DialogRect, DialogRect> ModernMessageBoxButtons(bool twoButtons)
{
    if (twoButtons)
        return {DialogRect{46, 175, 65, 25}, DialogRect{145, 175, 65, 25}};
    return {DialogRect{95, 175, 65, 25}, DialogRect{}};
}

void DrawModernMessageBox(ModernToolkit& toolkit, platform::gpu::CommandList& list, const ModernMessageBoxView& view,
                          std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    // The box draws on its own canvas at the view's position, which is what the screen positions
    // of its texts are measured against.
    ModernCanvas canvas(toolkit, list, view.x, view.y, mouseX, mouseY, uiWidth, uiHeight, 48);
    canvas.drawWindowFrame(253, 215, 160);
    FillDialogCircle(canvas, 126.5f, 26, 3, dp::Accent, dp::Clear);
    DrawModernTextItems(canvas, view.texts, {}, 10, 253);
    const auto [ok, cancel] = ModernMessageBoxButtons(view.twoButtons);
    DrawModernStateButton(canvas, ok, u"OK", 1, view.okState, 0x8601);
    if (view.twoButtons)
        DrawModernStateButton(canvas, cancel, u"Cancel", 0, view.cancelState, 0x8602);
}

} // namespace native
