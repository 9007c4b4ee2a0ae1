#pragma once
// The drawing surface of the modern interface as the renderer's own passes use it (the loading
// tip and the loading captions): a canvas opened over the target for one window, with gradient
// boxes, outlines, dots and text. The interface toolkit implements it over its ModernCanvas (client/ui/modern), which the
// renderer reaches only through its ModernInterfaceHooks.

#include <array>
#include <cstdint>
#include <string_view>

namespace native
{

using CanvasColour = std::array<float, 4>; // red, green, blue, alpha, each 0..1

// A colour of 0-255 channels with a 0..1 alpha.
constexpr CanvasColour CanvasRgb(float r, float g, float b, float a = 1.0f)
{
    return {r / 255.0f, g / 255.0f, b / 255.0f, a};
}
// The blend from a (t = 0) to b (t = 1), each channel linearly.
constexpr CanvasColour BlendColour(const CanvasColour& a, const CanvasColour& b, float t)
{
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t,
            a[3] + (b[3] - a[3]) * t};
}

class InterfaceCanvas
{
  public:
    virtual ~InterfaceCanvas() = default;

    // Width in pixels of text in one of the interface fonts.
    virtual float measureText(std::u16string_view text, std::uint32_t font) = 0;
    // A box filled from one colour to another (top to bottom, or left to right when
    // horizontal), its corners cut by the two cut sizes.
    virtual void fillGradientRect(float x, float y, float width, float height, const CanvasColour& from,
                                  const CanvasColour& to, bool horizontal, float cutA, float cutB) = 0;
    virtual void outlineRect(float x, float y, float width, float height, const CanvasColour& colour,
                             float cutA, float cutB) = 0;
    // A filled circle with a soft halo around it.
    virtual void fillCircle(float x, float y, float radius, const CanvasColour& colour,
                            const CanvasColour& halo) = 0;
    // The text with the top of its capital letters at y and its pen at x.
    virtual void drawText(std::u16string_view text, std::uint32_t font, float x, float y,
                          const CanvasColour& colour) = 0;
};

} // namespace native
