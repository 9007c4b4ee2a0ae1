/*
 * Draws small interface widgets on a ModernCanvas as filled rectangles, quads, glyphs and text,
 * and turns a few numbers into places or short texts. The drawing functions keep nothing between
 * calls: hover fades come from the canvas's hoverAmount, looked up by an id built from the
 * caller's number, and the mouse test is often the edge-inclusive helper at the top. The status
 * bar step draws nothing; it moves a trail that the caller owns and must pass in again on the next
 * frame.
 */
#include "client/ui/modern/modern_widgets.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace native
{

namespace
{

// Both far edges count as inside, so a box at x = 118 with a width of 22 accepts 118 to 140, which
// is 23 whole positions. Two boxes that touch both accept the edge they share.
bool WidgetEdgesInside(float x, float y, float w, float h, std::int32_t mx, std::int32_t my)
{
    const float px = static_cast<float>(mx);
    const float py = static_cast<float>(my);
    return px >= x && px <= x + w && py >= y && py <= y + h;
}

std::u16string WidgetNumberText(std::int32_t value)
{
    // The digits and the minus sign are ASCII, so widening each char by itself gives valid UTF-16.
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

} // namespace

float DrawMenuValuePill(ModernCanvas& canvas, float left, float centreY, float minimumWidth, float height,
                        std::u16string_view text, const UiColour& colour)
{
    const float textWidth = static_cast<float>(canvas.measureText(7, text));
    const float width = std::max(textWidth + 12, minimumWidth);
    // A pill wider than its minimum grows equally to both sides, so its centre stays at left +
    // minimumWidth / 2, where the text is drawn. With a minimum of 60 and a text of 70 the width
    // is 82 and the pill starts 11 before left.
    canvas.fillGradientRect(left - (width - minimumWidth) / 2, centreY - height / 2, width, height, palette::Abyss,
                            palette::Abyss, palette::RoseFaint, {4, 0, 4, 0});
    canvas.drawText(7, text, left + minimumWidth / 2, centreY - 5, colour, 'c');
    return textWidth;
}

void DrawMenuMeter(ModernCanvas& canvas, float x, float y, float width, float height, float value, float trail,
                   const UiColour& top, const UiColour& bottom, const UiColour& accent, float accentAmount,
                   bool rightToLeft, float glowAmount)
{
    // A border of one unit is left on each side. The value and the trail are fractions of this
    // inner width and are not clamped here, so the caller must keep them within 0 to 1.
    const float iw = width - 2;
    const float ih = height - 2;
    canvas.fillGradientRect(x, y, width, height, palette::Abyss, palette::Abyss,
                            MixColour(palette::RoseFaint, accent, accentAmount));
    // The inner area's start: its left end, or its right end from right to left.
    const auto from = [&](float length) { return rightToLeft ? x + 1 + iw - length : x + 1; };
    // The trail runs from the same start as the bar and is drawn first; the bar then goes over it,
    // leaving the stretch between value and trail to show by itself.
    if (value < trail)
        canvas.fillRect(from(trail * iw), y + 1, trail * iw, ih, WithAlphaOf(top, 0.3f));
    if (value > 0)
    {
        UiQuad bar;
        bar.kind = UiQuadKind::Progress;
        bar.x = from(value * iw);
        bar.y = y + 1;
        bar.width = value * iw;
        bar.height = ih;
        bar.fillTop = top;
        bar.fillBottom = bottom;
        if (glowAmount > 0)
        {
            bar.glowColor = WithAlphaOf(top, 0.7f * glowAmount);
            bar.glowRadius = 4;
        }
        canvas.addQuad(bar);
        // The ivory veil has to follow the bar's quad, because it brightens what is already drawn
        // there.
        if (glowAmount > 0)
            canvas.fillRect(from(value * iw), y + 1, value * iw, ih, WithAlphaOf(palette::Ivory, 0.4f * glowAmount));
    }
    for (int k = 1; k <= 3; ++k)
    {
        const float at = static_cast<float>(k) / 4;
        // From right to left a mark is reached once the bar covers the distance from the right
        // end. At value 0.6 the marks at 0.75 and 0.5 are passed, while the one at 0.25 needs
        // 0.75.
        const bool passed = rightToLeft ? value >= 1 - at : value >= at;
        // Rounding puts the one-unit mark on a whole coordinate: x = 10 and iw = 98 give 35.5 for
        // the first mark, drawn at 36.
        canvas.fillRect(std::round(x + 1 + at * iw), y + 2, 1, height - 4,
                        passed ? WithAlphaOf(palette::InkDeep, 0.75f) : palette::RoseLine);
    }
}

void DrawIdentityRowBand(ModernCanvas& canvas, float x, float y, float width, float height, std::u16string_view text)
{
    canvas.fillGradientRect(x, y, width, height, palette::Ink, palette::InkDark, palette::RoseFaint, {4, 0, 4, 0});
    canvas.drawText(4, text, x + width / 2, y + 7, palette::Ivory, 'c');
}

MinimapButtonPlace MinimapButtonPlacement(std::uint32_t button)
{
    switch (button)
    {
    case 0:
        return {{118, 9, 32, 32}, 0};
    case 1:
        return {{134, 27, 32, 32}, 1};
    case 2:
        return {{130, 108, 32, 32}, 2};
    case 3:
        return {{1, 108, 32, 32}, 3};
    case 4:
        return {{115, 126, 64, 32}, 0};
    // Button 5 and any higher number end here, sharing the rectangle of button 4 but with picture
    // 1.
    default:
        return {{115, 126, 64, 32}, 1};
    }
}

void DrawMinimapButton(ModernCanvas& canvas, std::int32_t mouseX, std::int32_t mouseY, bool pressed,
                       std::uint32_t button, std::u16string_view label)
{
    using namespace palette;
    const MinimapButtonPlace place = MinimapButtonPlacement(button);
    const float x = static_cast<float>(place.rect.x);
    const float y = static_cast<float>(place.rect.y);
    // The hit area is the 22-unit square around the drawn circle, not the placement's larger width
    // and height, so the square's corners count as hovered too.
    const bool hovered = WidgetEdgesInside(x, y, 22, 22, mouseX, mouseY);
    const float h = canvas.hoverAmount(button, hovered);
    UiQuad quad;
    quad.kind = UiQuadKind::Ellipse;
    quad.x = x;
    quad.y = y;
    quad.width = quad.height = 22;
    // A press shows only while the mouse is over the button, and its fill replaces the fade at
    // once; the stroke and the glow still follow h.
    if (hovered && pressed)
        quad.fillTop = quad.fillBottom = Garnet;
    else
    {
        quad.fillTop = MixColour(Ink, InkRaised, h);
        quad.fillBottom = MixColour(InkDeep, Ink, h);
    }
    quad.strokeColor = MixColour(RoseLine, Ember, h);
    quad.glowColor = WithAlphaOf(Crimson, 0.4f * h);
    quad.glowRadius = 3;
    canvas.addQuad(quad);
    canvas.drawText(3, label, x + 11, y + 6, MixColour(Bone, Ivory, h), 'c');
}

void DrawQuickBarGlyphButton(ModernCanvas& canvas, const UiRect& rect, std::int32_t originX,
                             std::int32_t originY, std::uint8_t glyph, std::uint32_t widgetId, bool active,
                             bool edgesInside)
{
    using namespace palette;
    const UiRect local{rect.x - originX, rect.y - originY, rect.width, rect.height};
    const bool hovered =
        edgesInside ? WidgetEdgesInside(static_cast<float>(local.x), static_cast<float>(local.y),
                                        static_cast<float>(local.width), static_cast<float>(local.height),
                                        canvas.mouseX(), canvas.mouseY())
                    : canvas.isMouseOver(local);
    // The offset separates these hover ids from those of DrawQuickSlotFrame, which passes widgetId
    // unchanged: with widgetId 3 they are 259 and 3. This holds while the slot ids stay below 256.
    const float h = canvas.hoverAmount(widgetId + 256, hovered);
    UiQuad box;
    box.x = static_cast<float>(local.x);
    box.y = static_cast<float>(local.y);
    box.width = static_cast<float>(local.width);
    box.height = static_cast<float>(local.height);
    box.fillTop = active ? Garnet : MixColour(InkRaised, Ink, h);
    box.fillBottom = InkDark;
    box.strokeColor = MixColour(WithAlphaOf(Rose, 0.28f), Ember, h);
    const UiColour background = MixColour(box.fillTop, InkDark, 0.3f);
    canvas.addQuad(box);
    canvas.drawGlyph(glyph, static_cast<float>(local.x) + box.width / 2, static_cast<float>(local.y) + box.height / 2,
                     std::min(box.width, box.height), MixColour(Bone, Ivory, h), background);
}

void DrawQuickSlotFrame(ModernCanvas& canvas, const UiRect& rect, std::int32_t originX, std::int32_t originY,
                        std::uint32_t widgetId, const UiColour& frame, bool hoverable)
{
    const float x = static_cast<float>(rect.x - originX);
    const float y = static_cast<float>(rect.y - originY);
    const float w = static_cast<float>(rect.width);
    const float ht = static_cast<float>(rect.height);
    const bool hovered = hoverable && WidgetEdgesInside(x, y, w, ht, canvas.mouseX(), canvas.mouseY());
    // hoverAmount is called for a slot that is not hoverable too, with false, so a highlight
    // already begun can fade out.
    const float h = canvas.hoverAmount(widgetId, hovered);
    // This fills the slot's own area as well as the margin, so the slot's content must be drawn
    // afterwards. The hover test above leaves the margin out.
    canvas.fillGradientRect(x - 2, y - 2, w + 4, ht + 4, palette::InkDeep, palette::InkDark,
                            MixColour(frame, WithAlphaOf(palette::Ember, 0.8f), h));
}

std::int32_t DrawKeyHint(ModernCanvas& canvas, std::int32_t x, std::int32_t y, std::u16string_view text)
{
    // The box has two units on each side of the text but is at least 12 wide: a text of 20 gives
    // 24, a text of 5 gives 12 and is centred in it.
    const std::int32_t width = std::max(canvas.measureText(4, text) + 4, 12);
    const float left = static_cast<float>(x - 2);
    canvas.fillGradientRect(left, static_cast<float>(y - 2), static_cast<float>(width), 12, ArgbColour(0xF028141A),
                            ArgbColour(0xF0070405), palette::RoseLine, {3, 0, 3, 0});
    canvas.drawText(4, text, left + static_cast<float>(width) / 2, static_cast<float>(y + 1), palette::Ivory, 'c');
    return width;
}

OriginalStatusBarStep StepOriginalStatusBar(std::uint32_t current, std::uint32_t maximum, float& trail,
                                            float timeStep)
{
    // The lower limit matches the largest overshoot below: a trail just above an empty bar can
    // fall by 60 * 0.1 = 6 in one step. The finite checks are needed because NaN would pass every
    // range comparison.
    if (!std::isfinite(trail) || trail < -6.0f || trail > 128.0f || !std::isfinite(timeStep) || timeStep < 0.0f ||
        timeStep > 0.1f)
        throw std::runtime_error("Invalid original status bar state/frame");
    OriginalStatusBarStep step;
    // A maximum of zero leaves the fill at 0 and avoids the division. Otherwise current is capped
    // at maximum and the result rounded down: 50 of 300 is 21.33, so 21.
    if (maximum != 0)
        step.fill = static_cast<std::int32_t>(
            std::floor(static_cast<double>(std::min(current, maximum)) / static_cast<double>(maximum) * 128.0));
    const float fill = static_cast<float>(step.fill);
    // The fall does not stop at the fill. With fill 64, trail 65 and a step of 0.05 the trail
    // becomes 62, and the next call lifts it back to 64.
    if (trail > fill)
        trail -= 60.0f * timeStep;
    else if (trail < fill)
        trail = fill;
    // The cast cuts toward zero, so -0.5 gives 0 but -3.7 gives -3; users of the step must expect
    // a slightly negative trail.
    step.trail = static_cast<std::int32_t>(trail);
    step.fraction = fill / 128.0f;
    return step;
}

std::u16string GuildRankText(std::int32_t rank)
{
    // Only rank 1 has a title; zero and negative ranks are printed as numbers, such as "Rank 0".
    return rank == 1 ? u"Master" : u"Rank " + WidgetNumberText(rank);
}

std::u16string PresenceText(std::int32_t state)
{
    return state <= 0 ? u"Offline" : u"Online";
}

} // namespace native
