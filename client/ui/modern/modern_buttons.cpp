/*
 * Draws the text button in ten styles and the square icon button as quads and texts on the canvas.
 * Both methods first advance two eased values kept per widget, hover h and selection s, then mix
 * colours, glows and positions from them, so a control changes its look over several frames. Quads
 * are recorded in the order they are added, so backgrounds come before bars, marks and labels. The
 * caller decides the enabled, selected and active states and must pass the same widgetId each
 * frame, or the easing loses its stored value.
 */
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"

#include <algorithm>
#include <string>

namespace native
{

namespace
{

// Lowers the interface opacity for a disabled control and gives the value back at the end.
class DisabledOpacity
{
  public:
    // The opacity in force is read before it is lowered, so the factor multiplies it: 0.8 becomes
    // 0.28 for a disabled control.
    DisabledOpacity(ModernToolkit& toolkit, bool enabled) : toolkit_(toolkit), saved_(toolkit.interfaceOpacity())
    {
        if (!enabled)
            toolkit_.setInterfaceOpacity(saved_ * 0.35f);
    }
    // Runs on each way out of the scope and writes the saved value even for an enabled control, so
    // an opacity set elsewhere during this object's life is overwritten.
    ~DisabledOpacity() { toolkit_.setInterfaceOpacity(saved_); }
    // A copy would restore the opacity a second time, at a moment of its own.
    DisabledOpacity(const DisabledOpacity&) = delete;
    DisabledOpacity& operator=(const DisabledOpacity&) = delete;

  private:
    ModernToolkit& toolkit_;
    float saved_;
};

UiQuad ButtonBox(const UiRect& rect, float cut)
{
    UiQuad quad;
    quad.x = static_cast<float>(rect.x);
    quad.y = static_cast<float>(rect.y);
    quad.width = static_cast<float>(rect.width);
    quad.height = static_cast<float>(rect.height);
    // Indices 0 and 2 are the top left and bottom right corners, so a positive cut bevels one
    // diagonal pair and 0 leaves a plain rectangle.
    quad.cuts = {cut, 0, cut, 0};
    return quad;
}

std::u16string ButtonCountText(std::int32_t count)
{
    // The digits and minus sign are plain ASCII, so widening them one by one gives valid UTF-16.
    const std::string digits = std::to_string(count);
    return std::u16string(digits.begin(), digits.end());
}

} // namespace

void ModernCanvas::drawButton(const UiRect& rect, std::u16string_view label, std::uint8_t style, bool enabled,
                              bool selected, std::int32_t count, bool active, std::uint32_t widgetId,
                              std::u16string_view detail)
{
    using namespace palette;
    // A disabled button aims at 0, so its highlight fades out even under the pointer. Each call
    // moves the stored value, so reuse h below instead of asking again in the same frame.
    const float h = hoverAmount(widgetId, enabled && isMouseOver(rect));
    // The selection value lives 4096 above the hover value, so two widget ids of one window must
    // not lie 4096 apart, or two animations would pull on one value.
    const float s = hoverAmount(widgetId + 4096, selected);
    const DisabledOpacity opacity(toolkit_, enabled);
    const float x = static_cast<float>(rect.x);
    const float y = static_cast<float>(rect.y);
    const float w = static_cast<float>(rect.width);
    const float ht = static_cast<float>(rect.height);
    const float cx = x + w / 2;
    const float my = y + ht / 2;
    // Joins both values without passing 1: h = s = 0.5 gives 0.75, and either one at 1 gives 1.
    const float lit = 1 - (1 - h) * (1 - s);
    switch (style)
    {
    case 0:
    case 2:
    {
        UiQuad box = ButtonBox(rect, 5);
        const bool warning = style == 2;
        const UiColour rest = warning ? MixColour(Ink, WithAlphaOf(Garnet, 0.75f), h) : MixColour(Ink, InkRaised, h);
        // The pressed colour replaces the eased one at once.
        box.fillTop = box.fillBottom = active ? Garnet : rest;
        box.strokeColor = MixColour(warning ? WithAlphaOf(Coral, 0.45f) : RoseLine, Ember, h);
        addQuad(box);
        drawText(3, label, cx, my - 4, MixColour(warning ? Blush : Bone, Ivory, h), 'c');
        break;
    }
    case 1:
    {
        if (enabled)
        {
            // The glow is a quad of its own, added first so that it lies beneath the box.
            UiQuad glow = ButtonBox(rect, 5);
            glow.glowColor = WithAlphaOf(Crimson, 0.25f + 0.3f * h);
            glow.glowRadius = 5;
            addQuad(glow);
        }
        UiQuad box = ButtonBox(rect, 5);
        // Hover lifts only green (0.2314 to 0.2775) and blue (0.3216 to 0.3628); red is already
        // full.
        box.fillTop = {1.0f, 0.2314f + 0.0461f * h, 0.3216f + 0.0412f * h, 1.0f};
        box.fillBottom = active ? Garnet : Wine;
        box.strokeColor = Ember;
        addQuad(box);
        drawText(3, label, cx, my - 4, Ivory, 'c');
        break;
    }
    case 3:
    {
        if (h > 0)
            fillRect(x, y, w - 1, ht, WithAlphaOf(Rose, 0.035f * h));
        if (s > 0)
        {
            fillHorizontalGradient(x, y, w - 1, ht, WithAlphaOf(Crimson, 0.18f * s), WithAlphaOf(Crimson, 0));
            UiQuad bar;
            bar.x = x;
            bar.y = y;
            bar.width = 2;
            bar.height = ht;
            bar.fillTop = bar.fillBottom = Ember;
            bar.glowColor = WithAlphaOf(Crimson, 0.7f * s);
            bar.glowRadius = 3;
            addQuad(bar);
        }
        drawText(3, label, x + 20, my - 5, MixColour(Ash, Ivory, lit), 'l');
        // A count of 0 is shown here and a negative one means no count, while style 4 hides 0 as
        // well.
        if (count >= 0)
            drawText(7, ButtonCountText(count), x + w - 16, my - 6, MixColour(Smoke, Bone, std::max(h, s)), 'r');
        break;
    }
    case 4:
    {
        // The mark follows the selected flag and not s, so it appears and vanishes without a fade.
        if (selected)
        {
            UiQuad mark;
            mark.kind = UiQuadKind::Diamond;
            mark.x = x + 0.5f;
            mark.y = my - 2.5f;
            mark.width = mark.height = 5;
            mark.fillTop = mark.fillBottom = Ember;
            addQuad(mark);
        }
        drawText(4, label, x + 12, my - 4, selected ? Ember : MixColour(Ash, Ivory, h), 'l');
        if (count > 0)
        {
            const std::u16string number = ButtonCountText(count);
            // Leaves 4 pixels on both sides of the number: a text 12 wide gives a badge of 20,
            // centred 10 from the right edge.
            const float badge = static_cast<float>(measureText(4, number)) + 8;
            fillRect(x + w - badge, my - 7.5f, badge, 15, Crimson);
            drawText(4, number, x + w - badge / 2, my - 4, Ivory, 'c');
        }
        break;
    }
    case 5:
    {
        UiQuad box = ButtonBox(rect, 0);
        // Hover is mixed first and selection last, so a fully selected tab is Garnet whether
        // hovered or not.
        box.fillTop = box.fillBottom = MixColour(MixColour(WithAlphaOf(Abyss, 0.6f), InkRaised, h), Garnet, s);
        addQuad(box);
        UiQuad outline = ButtonBox(rect, 0);
        outline.strokeColor = RoseLine;
        addQuad(outline);
        if (selected)
            fillRect(x + 1, y + ht - 2, w - 2, 2, Ember);
        drawText(4, label, cx, my - 4, MixColour(Ash, Ivory, lit), 'c');
        break;
    }
    case 6:
        fillGradientRect(x, my - 6, 26, 12, Abyss, Abyss, MixColour(RoseLine, WithAlphaOf(Jade, 0.6f), s));
        // The knob slides with s from x + 3 to x + 17; being 6 wide, it keeps a 3 pixel margin at
        // both ends of the 26 pixel track.
        fillRect(x + 3 + 14 * s, my - 3, 6, 6, MixColour(Smoke, Jade, s));
        drawText(4, label, x + 34, my - 4, MixColour(Ash, Ivory, std::max(h, s)), 'l');
        break;
    case 7:
    {
        UiQuad box = ButtonBox(rect, 0);
        box.fillTop = box.fillBottom = MixColour(Ink, Crimson, h);
        box.strokeColor = MixColour(RoseLine, Ember, h);
        addQuad(box);
        const float x0 = x + (w - 9.3f) / 2;
        const float y0 = y + (w - 9.3f) / 2;
        const UiColour cross = MixColour(Ash, Ivory, h);
        // Nine small squares per diagonal, one pixel apart, form the cross: 8 steps plus the 1.3
        // square make its 9.3 extent. The two diagonals meet at i = 4.
        for (int i = 0; i <= 8; ++i)
        {
            const float step = static_cast<float>(i);
            fillRect(x0 + step, y0 + step, 1.3f, 1.3f, cross);
            fillRect(x0 + 8 - step, y0 + step, 1.3f, 1.3f, cross);
        }
        break;
    }
    case 8:
    {
        // The underline takes the measured text width, so it stays under the right-aligned label
        // however wide the rectangle is.
        const float width = static_cast<float>(measureText(4, label));
        drawText(4, label, x + w, y + 5, MixColour(Ash, Ember, h), 'r');
        fillRect(x + w - width, y + 15, width, 1, MixColour(WithAlphaOf(Ember, 0.35f), Ember, h));
        break;
    }
    case 9:
    {
        UiQuad box = ButtonBox(rect, 0);
        box.fillTop = box.fillBottom = Abyss;
        box.strokeColor = MixColour(MixColour(WithAlphaOf(Rose, 0.28f), WithAlphaOf(Rose, 0.45f), h),
                                    WithAlphaOf(Ember, 0.85f), s);
        addQuad(box);
        fillRect(x, y, 2, ht, Crimson);
        std::int32_t drawn = 0;
        // The placeholder gives way as soon as the field is selected, so an empty selected field
        // shows only the caret.
        if (detail.empty() && !selected)
            drawText(4, label, x + 14, my - 4, Smoke, 'l');
        else if (!detail.empty())
            drawn = drawText(5, elideText(5, detail, w - 30), x + 14, my - 5, Ivory, 'l');
        // The caret stands one pixel after the drawn text, which starts at x + 14; with no text
        // drawn is 0 and it stands at x + 15.
        if (selected)
            drawCaret(x + 15 + static_cast<float>(drawn), my - 7, 14);
        break;
    }
    default:
        break;
    }
}

float ModernCanvas::drawIconButton(const UiRect& rect, std::uint8_t icon, bool enabled, bool selected, bool active,
                                   std::uint32_t widgetId)
{
    using namespace palette;
    const float h = hoverAmount(widgetId, enabled && isMouseOver(rect));
    // Uses a different offset from drawButton, and again no other widget id of the window may fall
    // on the sum.
    const float s = hoverAmount(widgetId + 65536, selected);
    const float x = static_cast<float>(rect.x);
    const float y = static_cast<float>(rect.y);
    const float w = static_cast<float>(rect.width);
    const float ht = static_cast<float>(rect.height);
    UiQuad tile = ButtonBox(rect, 4);
    // The pressed fill needs the hover value past its middle, which takes about 0.04 s from 0, and
    // it goes once the pointer has left.
    if (active && h > 0.5f)
        tile.fillTop = tile.fillBottom = Garnet;
    else
    {
        tile.fillTop = MixColour(Ink, InkRaised, h);
        tile.fillBottom = MixColour(InkDark, Ink, h);
    }
    const UiColour strokeRest = WithAlphaOf(Rose, 0.13f + 0.15f * s);
    tile.strokeColor = MixColour(strokeRest, WithAlphaOf(Ember, 0.8f), h);
    // Handed to the icon as its second colour, so it follows the tile's hover and pressed fill.
    const UiColour second = tile.fillTop;
    addQuad(tile);
    // Easing only approaches 0, so a small threshold ends the line and the icon's one pixel lift.
    if (s > 0.01f)
    {
        UiQuad line;
        line.x = x + 8;
        line.y = y + ht - 3;
        line.width = w - 16;
        line.height = 2;
        line.fillTop = line.fillBottom = Ember;
        line.glowColor = WithAlphaOf(Crimson, 0.7f * s);
        line.glowRadius = 3;
        addQuad(line);
    }
    // A disabled icon is greyed by its colour; the interface opacity is left alone here.
    const UiColour colour = enabled ? MixColour(MixColour(Ash, Bone, s), Ivory, h) : Smoke;
    DrawModernIcon(*this, icon, x + w / 2, y + ht / 2 - (s > 0.01f ? 1.0f : 0.0f), std::min(w, ht) - 14, colour,
                   second);
    return h;
}

} // namespace native
