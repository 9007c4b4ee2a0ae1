/*
 * Turns the front-end screens' shapes and texts into quads and text draws on one toolkit canvas.
 * Shapes described as a CanvasQuad pass through drawQuad and FrontEndUiQuad, while plain fills,
 * gradients and outlines go straight to the canvas. Fitting, wrapping, key labels and badges size
 * themselves with measureText, so the font number measured must be the one drawn.
 * FrontEndScreenToolkit comes first and may return null; the canvas takes a reference, so it can
 * be built only after that check.
 */
#include "client/ui/front_end_draw_canvas.h"

#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_utilities.h"
#include "client/ui/modern/modern_toolkit.h"

#include <algorithm>

namespace native
{

namespace
{

// Any kind other than ellipse or light cone becomes a cut box. Stroke and glow keep the UiQuad
// defaults unless they are switched on below.
UiQuad FrontEndUiQuad(const CanvasQuad& q)
{
    UiQuad quad;
    quad.x = q.x;
    quad.y = q.y;
    quad.width = q.width;
    quad.height = q.height;
    quad.kind = q.kind == CanvasQuad::kEllipse     ? UiQuadKind::Ellipse
                : q.kind == CanvasQuad::kLightCone ? UiQuadKind::Bloom
                                                   : UiQuadKind::CutBox;
    quad.cuts = q.cuts;
    quad.fillTop = q.top;
    quad.fillBottom = q.bottom;
    // CanvasQuad starts with a stroke width of 1, so a shape that wants no stroke has to set the
    // width to 0.
    if (q.strokeWidth > 0)
    {
        quad.strokeColor = q.stroke;
        quad.strokeWidth = q.strokeWidth;
    }
    // The screens give a glow's reach; the shader's glow is a Gaussian that fades out by three
    // of its sigmas.
    if (q.glowRadius > 0 && q.glow[3] > 0)
    {
        quad.glowColor = q.glow;
        // A reach of 12 is passed on as a sigma of 4.
        quad.glowRadius = q.glowRadius / 3.0f;
    }
    return quad;
}

} // namespace

ModernToolkit* FrontEndScreenToolkit(const ModernScreenFrame& frame)
{
    auto* toolkit = dynamic_cast<ModernToolkit*>(frame.renderer.gpu().modernInterface);
    // The cast gives null both for a missing interface and for one of another type, so the first
    // test covers both and guards the calls after it. A toolkit bound to another renderer is
    // refused too.
    if (toolkit == nullptr || toolkit->renderer() != &frame.renderer || toolkit->pipeline() == nullptr)
        return nullptr;
    return toolkit;
}

// The toolkit and the hover store are held by reference and must outlive the canvas. Size, window
// id, time step and snap flag are copied, which ties the canvas to one frame.
FrontEndScreenCanvas::FrontEndScreenCanvas(ModernToolkit& toolkit, const ModernScreenFrame& frame)
    : toolkit_(toolkit), canvas_(toolkit, frame.list, 0, 0, -1, -1, frame.width, frame.height, frame.windowId),
      width_(frame.width), height_(frame.height), windowId_(frame.windowId), hover_(frame.hover), dt_(frame.dt),
      snap_(frame.snapHover)
{
}

float FrontEndScreenCanvas::measureText(std::u16string_view text, std::uint32_t font)
{
    // The font number is narrowed to eight bits, so 256 would select font 0.
    return static_cast<float>(canvas_.measureText(static_cast<std::uint8_t>(font), text));
}

void FrontEndScreenCanvas::fillGradientRect(float x, float y, float w, float h, const CanvasColour& from,
                                            const CanvasColour& to, bool horizontal, float cutA, float cutB)
{
    UiQuad quad;
    quad.x = x;
    quad.y = y;
    quad.width = w;
    quad.height = h;
    // The zeros keep the top-right and bottom-left corners square.
    quad.cuts = {cutA, 0, cutB, 0};
    quad.fillTop = from;
    quad.fillBottom = to;
    quad.horizontalGradient = horizontal;
    canvas_.addQuad(quad);
}

void FrontEndScreenCanvas::outlineRect(float x, float y, float w, float h, const CanvasColour& colour, float cutA,
                                       float cutB)
{
    // Both ends of the gradient are transparent, so just the outline colour shows.
    canvas_.fillGradientRect(x, y, w, h, palette::Transparent, palette::Transparent, colour, {cutA, 0, cutB, 0});
}

// (x, y) is the centre. A radius of 5 gives a 10 by 10 box and a halo reach of 10.
void FrontEndScreenCanvas::fillCircle(float x, float y, float radius, const CanvasColour& colour,
                                      const CanvasColour& halo)
{
    CanvasQuad q;
    q.kind = CanvasQuad::kEllipse;
    q.x = x - radius;
    q.y = y - radius;
    q.width = q.height = radius * 2;
    q.top = q.bottom = colour;
    q.glow = halo;
    q.glowRadius = radius * 2;
    q.strokeWidth = 0;
    drawQuad(q);
}

void FrontEndScreenCanvas::drawText(std::u16string_view s, std::uint32_t font, float x, float y,
                                    const CanvasColour& colour)
{
    text(s, font, x, y, colour, kLeft);
}

void FrontEndScreenCanvas::drawQuad(const CanvasQuad& q)
{
    UiQuad quad = FrontEndUiQuad(q);
    canvas_.addQuad(quad);
}

void FrontEndScreenCanvas::fillRect(float x, float y, float w, float h, const CanvasColour& colour)
{
    canvas_.fillRect(x, y, w, h, colour);
}

void FrontEndScreenCanvas::strokeCircle(float x, float y, float radius, const CanvasColour& colour,
                                        float strokeWidth)
{
    CanvasQuad q;
    q.kind = CanvasQuad::kEllipse;
    q.x = x - radius;
    q.y = y - radius;
    q.width = q.height = radius * 2;
    q.stroke = colour;
    q.strokeWidth = strokeWidth;
    drawQuad(q);
}

// x is the left edge, the middle or the right edge of the text, depending on align. Empty text is
// measured but not drawn.
float FrontEndScreenCanvas::text(std::u16string_view s, std::uint32_t font, float x, float y,
                                 const CanvasColour& colour, Align align)
{
    const float width = measureText(s, font);
    if (!s.empty())
        canvas_.drawText(static_cast<std::uint8_t>(font), s, x, y, colour,
                         align == kCentre ? 'c' : (align == kRight ? 'r' : 'l'));
    return width;
}

// Drops one UTF-16 unit at a time and measures again with the dots included. When no shortened
// text fits, the bare dots come back even if they are wider than the width.
std::u16string FrontEndScreenCanvas::cutToWidth(std::u16string_view s, std::uint32_t font, float width)
{
    if (measureText(s, font) <= width)
        return std::u16string(s);
    std::u16string cut(s);
    while (!cut.empty())
    {
        cut.pop_back();
        if (measureText(cut + u"...", font) <= width)
            return cut + u"...";
    }
    return u"...";
}

std::vector<std::u16string> FrontEndScreenCanvas::wrap(std::u16string_view s, std::uint32_t font, float width)
{
    std::vector<std::u16string> lines;
    std::u16string line;
    std::size_t at = 0;
    // The last word sets at to one past the size, which ends the loop. Empty text takes one pass
    // and yields no lines.
    while (at <= s.size())
    {
        std::size_t end = s.find(u' ', at);
        if (end == std::u16string_view::npos)
            end = s.size();
        const std::u16string word(s.substr(at, end - at));
        const std::u16string candidate = line.empty() ? word : line + u" " + word;
        // Without the empty test, a first word wider than the limit would push an empty line ahead
        // of itself.
        if (!line.empty() && measureText(candidate, font) > width)
        {
            lines.push_back(line);
            line = word;
        }
        else
        {
            line = candidate;
        }
        at = end + 1;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

void FrontEndScreenCanvas::keyLabel(std::u16string_view key, float x, float y)
{
    // A name 30 wide gets a box of 42; one 8 wide would get 20 and is raised to 22.
    const float w = std::max(22.0f, measureText(key, 4) + 12.0f);
    CanvasQuad q;
    q.x = x, q.y = y, q.width = w, q.height = 20;
    q.cuts = {3, 3, 3, 3};
    q.top = q.bottom = CanvasRgb(18, 10, 12, 0.8f);
    q.stroke = CanvasRgb(230, 140, 150, 0.45f);
    drawQuad(q);
    text(key, 4, x + w / 2, y + 6, CanvasRgb(217, 206, 204), kCentre);
}

float FrontEndScreenCanvas::badge(std::u16string_view s, float rightX, float y, const CanvasColour& colour)
{
    // With rightX 200 and text 28 wide, the box spans 160 to 200 and the text is centred at 180.
    const float w = measureText(s, 4) + 12.0f;
    CanvasQuad q;
    q.x = rightX - w, q.y = y, q.width = w, q.height = 17;
    q.cuts = {8, 8, 8, 8};
    q.top = q.bottom = WithAlpha(colour, 0.07f);
    q.stroke = WithAlpha(colour, 0.4f);
    drawQuad(q);
    text(s, 4, rightX - w / 2, y + 5, colour, kCentre);
    return w;
}

float FrontEndScreenCanvas::hoverAmount(std::int64_t widget, bool active)
{
    return hover_.amount(windowId_, widget, active, dt_, snap_);
}

float FrontEndScreenCanvas::opacity() const
{
    return toolkit_.interfaceOpacity();
}

void FrontEndScreenCanvas::setOpacity(float opacity)
{
    // The opacity lives in the toolkit, not in this canvas, so a changed value stays until it is
    // set back.
    toolkit_.setInterfaceOpacity(opacity);
}

} // namespace native
