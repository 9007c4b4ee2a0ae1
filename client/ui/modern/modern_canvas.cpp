/*
 * Turns window-relative shapes and texts into draw calls for one window and one frame. The
 * constructor works out the time since the window's previous frame, which hoverAmount uses to ease
 * values held by the toolkit. The shape methods fill in a quad and pass it to addQuad, which adds
 * the origin and records it; drawText adds the origin itself, and drawTexture takes its own path
 * to the renderer. Since recording is immediate, later calls cover earlier ones, and composite
 * methods such as drawWindowFrame depend on their order.
 */
#include "client/ui/modern/modern_canvas.h"

#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/render/textured_quad.h"
#include "client/ui/modern/modern_toolkit.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace native
{

namespace
{

UiQuad CanvasBox(float x, float y, float w, float h)
{
    UiQuad quad;
    quad.x = x;
    quad.y = y;
    quad.width = w;
    quad.height = h;
    return quad;
}

} // namespace

float AnimationStep(float timeStep)
{
    // The exponential makes the easing independent of the frame rate: two steps of 0.008 s move a
    // value as far as one of 0.016 s, about 23% of the way. A step of 0 moves nothing.
    return 1.0f - std::exp(-timeStep / 0.06f);
}

ModernCanvas::ModernCanvas(ModernToolkit& toolkit, platform::gpu::CommandList& list, std::int32_t originX,
                           std::int32_t originY, std::int32_t mouseX, std::int32_t mouseY,
                           std::uint32_t viewportWidth, std::uint32_t viewportHeight, std::uint32_t windowId)
    : toolkit_(toolkit), list_(list), originX_(static_cast<float>(originX)), originY_(static_cast<float>(originY)),
      viewportWidth_(viewportWidth), viewportHeight_(viewportHeight), windowId_(windowId),
      mouseX_(mouseX - originX), mouseY_(mouseY - originY)
{
    const ModernToolkit::Clock::time_point now = toolkit.now();
    // A reference into the toolkit, so the assignment below is what the window's next canvas
    // measures from. It must come after the difference is taken.
    std::optional<ModernToolkit::Clock::time_point>& last = toolkit.windowClock(windowId);
    // On a window's first frame there is no earlier time and the step stays 0, so animations hold
    // still. The 0.1 s limit keeps a long pause from finishing them in one jump: such a step
    // covers about 81% of the distance.
    if (last)
        timeStep_ = std::clamp(std::chrono::duration<float>(now - *last).count(), 0.0f, 0.1f);
    last = now;
    seconds_ = std::chrono::duration<float>(now - toolkit.clockStart()).count();
}

float ModernCanvas::hoverAmount(std::uint32_t widgetId, bool target)
{
    // The window id sits above bit 23 of the key, so widget ids, with the offsets the buttons add,
    // must stay below 2^24 to keep out of other windows' values.
    float& value = toolkit_.widgetValue(WidgetAnimationKey(windowId_, widgetId));
    // Moves the stored value itself, so call this once per widget and frame. From 0 toward 1 in 16
    // ms frames it goes to about 0.23, then 0.41.
    value += AnimationStep(timeStep_) * ((target ? 1.0f : 0.0f) - value);
    return value;
}

void ModernCanvas::addQuad(UiQuad& quad)
{
    // The caller's quad is changed, so adding the same object twice would shift it by the origin
    // twice. Build a new quad for each shape.
    quad.x += originX_;
    quad.y += originY_;
    toolkit_.addUiQuad(list_, quad, viewportWidth_, viewportHeight_);
}

std::int32_t ModernCanvas::drawText(std::uint8_t font, std::u16string_view text, float x, float y,
                                    const UiColour& colour, char alignment)
{
    // The result is passed on unchanged; the text field in drawButton uses it as the drawn width
    // to place its caret.
    return DrawUiText(toolkit_, list_, font, text, originX_ + x, originY_ + y, colour, viewportWidth_,
                      viewportHeight_, alignment);
}

std::int32_t ModernCanvas::measureText(std::uint8_t font, std::u16string_view text)
{
    return toolkit_.measureUiText(font, text);
}

void ModernCanvas::drawWindowFrame(float w, float h, float bloomWidth)
{
    // Lies 3 pixels lower than the body and is added first, so the body covers all but its rim.
    UiQuad shadow = CanvasBox(0, 3, w, h);
    shadow.cuts = {12, 0, 12, 0};
    shadow.glowColor = {0, 0, 0, 0.55f};
    shadow.glowRadius = 9;
    addQuad(shadow);

    UiQuad body = CanvasBox(0, 0, w, h);
    body.cuts = {12, 0, 12, 0};
    body.fillTop = ArgbColour(0xF71D0F13);
    body.fillBottom = ArgbColour(0xF5070405);
    body.strokeColor = palette::RoseLine;
    body.hairlineAlpha = 0.05f;
    body.grain = 0.012f;
    addQuad(body);

    // The size is limited to the window, so the light does not reach past a small frame.
    UiQuad bloom = CanvasBox(0, 1, std::min(w, bloomWidth), std::min(h, 150.0f));
    bloom.kind = UiQuadKind::Bloom;
    bloom.fillTop = bloom.fillBottom = ArgbColour(0x29E01B35);
    bloom.pulseDepth = 0.18f;
    addQuad(bloom);

    // Starts at 14 to clear the 12 pixel cut of the top left corner. The length is 40% of the
    // width up to 120: 100 for a window 250 wide, 120 for one 400 wide.
    UiQuad accent = CanvasBox(14, 0, std::min(0.4f * w, 120.0f), 2);
    accent.fillTop = palette::Ember;
    accent.fillBottom = WithAlphaOf(palette::Crimson, 0);
    accent.horizontalGradient = true;
    accent.glowColor = ArgbColour(0xD9E01B35);
    accent.glowRadius = 3;
    accent.pulseDepth = 0.18f;
    addQuad(accent);

    // The brackets mark the top right and bottom left corners, the two that the body leaves uncut.
    const UiColour bracket = ArgbColour(0xD9FF3B52);
    fillRect(w - 10, 0, 10, 1, bracket);
    fillRect(w - 1, 0, 1, 10, bracket);
    fillRect(0, h - 1, 10, 1, bracket);
    fillRect(0, h - 10, 1, 10, bracket);
}

void ModernCanvas::fillRect(float x, float y, float w, float h, const UiColour& colour)
{
    UiQuad quad = CanvasBox(x, y, w, h);
    quad.fillTop = quad.fillBottom = colour;
    addQuad(quad);
}

void ModernCanvas::fillGradientRect(float x, float y, float w, float h, const UiColour& top, const UiColour& bottom,
                                    const UiColour& stroke, const std::array<float, 4>& cuts)
{
    UiQuad quad = CanvasBox(x, y, w, h);
    quad.fillTop = top;
    quad.fillBottom = bottom;
    quad.strokeColor = stroke;
    quad.cuts = cuts;
    addQuad(quad);
}

void ModernCanvas::fillHorizontalGradient(float x, float y, float w, float h, const UiColour& left,
                                          const UiColour& right)
{
    UiQuad quad = CanvasBox(x, y, w, h);
    // With horizontalGradient set, the top colour serves as the left one and the bottom colour as
    // the right one.
    quad.fillTop = left;
    quad.fillBottom = right;
    quad.horizontalGradient = true;
    addQuad(quad);
}

void ModernCanvas::fillDiamond(float cx, float cy, float r, const UiColour& fill, const UiColour& stroke)
{
    // r is the distance from the centre to a tip, so the box is 2r on each side.
    UiQuad quad = CanvasBox(cx - r, cy - r, 2 * r, 2 * r);
    quad.kind = UiQuadKind::Diamond;
    quad.fillTop = quad.fillBottom = fill;
    quad.strokeColor = stroke;
    addQuad(quad);
}

void ModernCanvas::drawStatusDot(float cx, float cy, const UiColour& colour, bool hollow)
{
    UiQuad quad = CanvasBox(cx - 3.5f, cy - 3.5f, 7, 7);
    quad.kind = UiQuadKind::Ellipse;
    // A hollow dot gets only an outline, a solid one a fill and a soft glow of the same colour.
    if (hollow)
        quad.strokeColor = colour;
    else
    {
        quad.fillTop = quad.fillBottom = colour;
        quad.glowColor = WithAlphaOf(colour, 0.6f);
        quad.glowRadius = 2.5f;
    }
    addQuad(quad);
}

void ModernCanvas::fillCircle(float cx, float cy, float radius, const UiColour& fill, const UiColour& stroke)
{
    UiQuad quad = CanvasBox(cx - radius, cy - radius, 2 * radius, 2 * radius);
    quad.kind = UiQuadKind::Ellipse;
    quad.fillTop = quad.fillBottom = fill;
    quad.strokeColor = stroke;
    addQuad(quad);
}

void ModernCanvas::drawProgressBar(float x, float y, float w, float h, float fraction, const UiColour& top,
                                   const UiColour& bottom)
{
    fillGradientRect(x, y, w, h, palette::Abyss, palette::Abyss, palette::RoseFaint);
    // Inset by one pixel so that the track's outline stays visible around the bar.
    UiQuad bar = CanvasBox(x + 1, y + 1, w - 2, h - 2);
    bar.kind = UiQuadKind::Progress;
    bar.fillTop = top;
    bar.fillBottom = bottom;
    // The box keeps its full width and the fraction travels separately; values outside 0..1 are
    // held at the ends.
    bar.progress = std::clamp(fraction, 0.0f, 1.0f);
    addQuad(bar);
}

void ModernCanvas::drawHudPanel(float w, float h, bool verticalAccent, float accentLength)
{
    UiQuad shadow = CanvasBox(0, 2, w, h);
    shadow.glowColor = {0, 0, 0, 0.55f};
    shadow.glowRadius = 6;
    addQuad(shadow);
    fillGradientRect(0, 0, w, h, ArgbColour(0xED1D0F13), ArgbColour(0xED070405), palette::RoseLine,
                     {7, 0, 7, 0});
    // A length of 0 or less means no accent. It starts at 9, clear of the 7 pixel corner cut, and
    // runs down the left edge or along the top.
    if (accentLength > 0)
    {
        if (verticalAccent)
            fillRect(0, 9, 2, accentLength, palette::Ember);
        else
            fillRect(9, 0, accentLength, 2, palette::Ember);
    }
}

void ModernCanvas::drawTexture(std::uint32_t slot, float x, float y, float w, float h,
                               const std::array<float, 4>& uv, const UiColour& colour)
{
    SceneRenderer* renderer = toolkit_.renderer();
    // Without a renderer there are no device resources to draw with, so the texture is left out.
    if (renderer == nullptr)
        return;
    SceneDeviceResources& g = renderer->gpu();
    // The quad's texture transform is scale then offset.
    const std::array<float, 4> transform{uv[2] - uv[0], uv[3] - uv[1], uv[0], uv[1]};
    // The position is rounded to whole pixels, the size is not. This path bypasses addQuad, so the
    // interface opacity is multiplied into the alpha here.
    DrawTexturedQuad(g.quad, list_, slot, std::round(originX_ + x), std::round(originY_ + y), w, h,
                     viewportWidth_, viewportHeight_, transform,
                     {colour[0], colour[1], colour[2], colour[3] * toolkit_.interfaceOpacity()},
                     g.quad.overlayPipeline, g.heap.get(), 0.0f, false);
}

void ModernCanvas::drawPortraitRing(float cx, float cy, std::uint32_t)
{
    UiQuad ring = CanvasBox(cx - 35, cy - 35, 70, 70);
    ring.kind = UiQuadKind::Ellipse;
    ring.fillTop = ArgbColour(0xF2070405);
    ring.fillBottom = ArgbColour(0xF21D0F13);
    ring.strokeColor = palette::RoseLine;
    addQuad(ring);
}

void ModernCanvas::drawEmblem(std::uint32_t, float cx, float cy, float size, bool selected)
{
    if (selected)
        fillDiamond(cx, cy, size / 2, palette::Garnet, palette::Ember);
    else
        fillDiamond(cx, cy, size / 2, palette::InkRaised, palette::RoseLine);
}

float ModernCanvas::drawTagChip(std::u16string_view text, float rightX, float y, const UiColour& colour)
{
    // Allows 6 pixels on both sides of the text. The chip grows leftwards from rightX, and the
    // returned width tells the caller where its left edge is.
    const float width = static_cast<float>(measureText(4, text)) + 12;
    fillGradientRect(rightX - width, y, width, 17, WithAlphaOf(colour, 0.07f), WithAlphaOf(colour, 0.07f),
                     WithAlphaOf(colour, 0.4f));
    drawText(4, text, rightX - width / 2, y + 5, colour, 'c');
    return width;
}

std::int32_t ModernCanvas::drawLabelButton(float x, float y, std::u16string_view text)
{
    // Short texts still get a button 20 wide. The return value is that of drawText, not this
    // width.
    const float width = std::max(static_cast<float>(measureText(4, text)) + 12, 20.0f);
    fillGradientRect(x, y, width, 19, palette::InkRaised, palette::Ink, palette::RoseLine);
    fillRect(x + 1, y + 17, width - 2, 1, palette::RoseLine);
    return drawText(4, text, x + width / 2, y + 6, palette::Bone, 'c');
}

void ModernCanvas::drawCaret(float x, float y, float height)
{
    // The caret shows for the first 0.55 s of each second, counted from the toolkit's clock start,
    // so carets in different windows blink together.
    if (std::fmod(seconds_, 1.0f) < 0.55f)
        fillRect(x, y, 1, height, palette::Ivory);
}

void ModernCanvas::drawGlyph(std::uint8_t glyph, float cx, float cy, float size, const UiColour& colour,
                             const UiColour& background)
{
    // The glyphs scale from d, half the long side of a triangle; size 12.5 gives d = 4.
    const float d = 0.32f * size;
    // Half of the bar and triangle together: the triangle begins 2 after the bar's edge and is d
    // deep, so the pair is centred.
    const float hd = (d + 2) / 2;
    // Makes a triangle from a box d by 2d by cutting two neighbouring corners by d, so that the
    // cuts meet in the middle of that side. Cutting both left corners gives a tip pointing left.
    const auto triangle = [&](float x, float y, float w, float h, std::array<float, 4> cuts)
    {
        UiQuad quad = CanvasBox(x, y, w, h);
        quad.fillTop = quad.fillBottom = colour;
        quad.cuts = cuts;
        addQuad(quad);
    };
    switch (glyph)
    {
    case 0:
        triangle(cx - d / 2, cy - d, d, 2 * d, {d, 0, 0, d});
        break;
    case 1:
        triangle(cx - d / 2, cy - d, d, 2 * d, {0, d, d, 0});
        break;
    case 2:
        triangle(cx - d, cy - d / 2, 2 * d, d, {d, d, 0, 0});
        break;
    case 3:
        triangle(cx - d, cy - d / 2, 2 * d, d, {0, 0, d, d});
        break;
    case 4:
        fillRect(cx - hd, cy - d, 1.5f, 2 * d, colour);
        triangle(cx - hd + 2, cy - d, d, 2 * d, {d, 0, 0, d});
        break;
    case 5:
        fillRect(cx - d, cy - hd, 2 * d, 1.5f, colour);
        triangle(cx - d, cy - hd + 2, 2 * d, d, {d, d, 0, 0});
        break;
    case 6:
    {
        const float e = d - 0.3f;
        UiQuad ring = CanvasBox(cx - e, cy + 0.75f - e, 2 * e, 2 * e);
        ring.kind = UiQuadKind::Ellipse;
        ring.strokeColor = colour;
        ring.strokeWidth = 1.3f;
        addQuad(ring);
        // Paints over the ring's upper right part to open a gap for the arrow, so background must
        // match what lies behind the glyph. The order is ring, cover, arrow head; the head is
        // centred on the ring's top edge.
        fillRect(cx + 0.5f, cy - 0.25f - e, e + 1, e, background);
        triangle(cx - 0.5f, cy - 1.5f - e, 2.25f, 4.5f, {0, 2.25f, 2.25f, 0});
        break;
    }
    case 8:
        fillRect(cx - d, cy - 0.75f, 2 * d, 1.5f, colour);
        fillRect(cx - 0.75f, cy - d, 1.5f, 2 * d, colour);
        break;
    case 9:
        fillRect(cx - d, cy - 0.75f, 2 * d, 1.5f, colour);
        break;
    default:
        break;
    }
}

std::u16string ModernCanvas::elideText(std::uint8_t font, std::u16string_view text, float maximumWidth)
{
    if (static_cast<float>(measureText(font, text)) <= maximumWidth)
        return std::u16string(text);
    std::u16string candidate(text);
    while (!candidate.empty())
    {
        // Drops one code unit from the end and measures again with the dots, so the longest
        // fitting start of the text is kept, at the cost of one measurement per unit.
        candidate.pop_back();
        if (static_cast<float>(measureText(font, candidate + u"...")) <= maximumWidth)
            return candidate + u"...";
    }
    // Reached when even the dots alone are too wide; they are returned all the same, so the result
    // can exceed maximumWidth.
    return u"...";
}

std::vector<std::u16string> ModernCanvas::wrapText(std::uint8_t font, std::u16string_view text, float width)
{
    std::vector<std::u16string> lines;
    std::u16string line;
    std::size_t at = 0;
    while (at < text.size())
    {
        // Spaces only separate words: runs of them collapse to one, and leading or trailing ones
        // vanish.
        if (text[at] == u' ')
        {
            ++at;
            continue;
        }
        // For the last word find returns npos, which min turns into the end of the text.
        const std::size_t end = std::min(text.find(u' ', at), text.size());
        const std::u16string_view word = text.substr(at, end - at);
        at = end;
        // The first word of a line is taken without measuring, so a word wider than the limit
        // stays whole on a line of its own.
        if (line.empty())
        {
            line = word;
            continue;
        }
        std::u16string joined = line + u' ';
        joined += word;
        if (static_cast<float>(measureText(font, joined)) <= width)
            line = std::move(joined);
        else
        {
            lines.push_back(std::move(line));
            // The word that did not fit opens the next line: if only "aa bb" fits, "aa bb cc"
            // gives "aa bb" and "cc".
            line = word;
        }
    }
    // The last line is still pending after the loop. Text that is empty or only spaces leaves
    // none, and the result has no lines.
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

} // namespace native
