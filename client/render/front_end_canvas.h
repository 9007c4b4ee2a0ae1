#pragma once
// The drawing surface of the modern front-end screens: shapes (boxes with cut corners, ellipses,
// light cones, with gradient fills, strokes and glows), circles and texts in the interface
// fonts, recorded as they are drawn and composed on the CPU into one picture the size of the
// screen, which the renderer then uploads and draws as a single quad over the frame. Hover values are
// smoothed per widget with a 0.06 s time constant and kept between frames by the owner's hover store.

#include "client/render/interface_canvas.h"
#include "client/render/scene_utilities.h"
#include "platform/text_surface.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

// The smoothed hover values of every window's widgets.
class CanvasHoverStore
{
  public:
    // Moves the value of (window, widget) toward 1 while active, toward 0 otherwise, by the
    // frame time; with snap it takes its target at once.
    float amount(std::uint32_t window, std::int64_t widget, bool active, float dt, bool snap);

  private:
    std::map<std::pair<std::uint32_t, std::int64_t>, float> values_;
};

// The interface fonts by number, drawn with the platform text surface.
class CanvasFonts
{
  public:
    CanvasFonts();
    bool ready() const { return context_ != nullptr; }
    // Width in pixels of the text in the font.
    std::int32_t measure(std::u16string_view text, std::uint32_t font);
    // The size of the text's coverage picture (rasterize's width and height).
    void cell(std::u16string_view text, std::uint32_t font, std::int32_t& width, std::int32_t& height);
    // Coverage (0..255) of the text's glyphs, its cell's top-left at (0, 0); width x height.
    const std::vector<std::uint8_t>& rasterize(std::u16string_view text, std::uint32_t font,
                                               std::int32_t& width, std::int32_t& height);

  private:
    platform::TextFont* select(std::uint32_t font);
    std::unique_ptr<platform::TextDeviceContext> context_;
    std::unique_ptr<platform::TextBitmap> scratch_;
    std::map<std::uint32_t, std::unique_ptr<platform::TextFont>> fonts_;
    std::vector<std::uint8_t> coverage_;
};

// One shape of the toolkit.
struct CanvasQuad
{
    enum Kind : std::uint32_t
    {
        kBox = 0,
        kEllipse = 1,
        kLightCone = 5,
    };
    float x = 0, y = 0, width = 0, height = 0;
    std::uint32_t kind = kBox;
    // Cut corners: top left, top right, bottom right, bottom left.
    std::array<float, 4> cuts{};
    CanvasColour top{};
    CanvasColour bottom{};
    CanvasColour stroke{};
    CanvasColour glow{};
    float strokeWidth = 1.0f;
    float glowRadius = 0.0f;
};

class FrontEndCanvas final : public InterfaceCanvas
{
  public:
    FrontEndCanvas(std::uint32_t width, std::uint32_t height, CanvasFonts& fonts, CanvasHoverStore& hover,
                   std::uint32_t window, float dt, bool snapHover);

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }

    // InterfaceCanvas.
    float measureText(std::u16string_view text, std::uint32_t font) override;
    void fillGradientRect(float x, float y, float width, float height, const CanvasColour& from,
                          const CanvasColour& to, bool horizontal, float cutA, float cutB) override;
    void outlineRect(float x, float y, float width, float height, const CanvasColour& colour, float cutA,
                     float cutB) override;
    void fillCircle(float x, float y, float radius, const CanvasColour& colour,
                    const CanvasColour& halo) override;
    void drawText(std::u16string_view text, std::uint32_t font, float x, float y,
                  const CanvasColour& colour) override;

    // The toolkit's own primitives.
    void drawQuad(const CanvasQuad& quad);
    void fillRect(float x, float y, float width, float height, const CanvasColour& colour);
    void strokeCircle(float x, float y, float radius, const CanvasColour& colour, float strokeWidth);
    enum Align
    {
        kLeft,
        kCentre,
        kRight,
    };
    // The text with the top of its cell at y; returns its width.
    float text(std::u16string_view text, std::uint32_t font, float x, float y, const CanvasColour& colour,
               Align align);
    // The text cut with "..." to fit the width.
    std::u16string cutToWidth(std::u16string_view text, std::uint32_t font, float width);
    // The text broken into lines that fit the width.
    std::vector<std::u16string> wrap(std::u16string_view text, std::uint32_t font, float width);
    // A key label: the key's name in a small framed box with its top-left at (x, y).
    void keyLabel(std::u16string_view key, float x, float y);
    // A pill badge right-aligned at x; returns its width.
    float badge(std::u16string_view text, float rightX, float y, const CanvasColour& colour);

    float hoverAmount(std::int64_t widget, bool active);
    // The interface opacity every drawing is multiplied by (disabled buttons lower it).
    float opacity() const { return opacity_; }
    void setOpacity(float opacity) { opacity_ = opacity; }

    // The composed picture: RGBA, straight alpha, top row first. Drawing only records what is
    // drawn; the picture is composed here, so a caller that already holds the picture of the
    // same content (contentKey) need not compose it at all.
    std::vector<std::uint8_t> pixels() const;
    // Everything that decides the picture: its size and each drawing with its parameters and
    // opacity, as bytes. Two canvases with equal keys compose the same picture.
    const std::vector<std::uint8_t>& contentKey() const { return key_; }

  private:
    struct Operation
    {
        enum Kind : std::uint32_t
        {
            kQuad,
            kHorizontalGradient,
            kText,
        };
        Kind kind = kQuad;
        float opacity = 1.0f;
        // The shape; a gradient's box and colours (top: from, bottom: to); a text's colour (top).
        CanvasQuad quad;
        std::u16string text;
        std::uint32_t font = 0;
        std::int32_t left = 0, top = 0;
        std::int32_t cellWidth = 0, cellHeight = 0;
    };
    struct Bounds
    {
        std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    };
    // The composed part of the canvas: premultiplied RGBA from (left, top) to (right, bottom).
    struct Layer
    {
        std::vector<float> pixels;
        std::int32_t left = 0, top = 0, right = 0, bottom = 0;
        float* at(std::int32_t x, std::int32_t y)
        {
            return &pixels[(std::size_t(y - top) * std::size_t(right - left) + std::size_t(x - left)) * 4];
        }
    };
    // Every pixel the drawing may touch lies inside.
    Bounds boundsOf(const Operation& operation) const;
    void appendKey(const void* bytes, std::size_t size);
    void record(Operation operation);
    void blend(Layer& layer, std::int32_t x, std::int32_t y, const CanvasColour& colour, float coverage,
               float opacity) const;
    void paintQuad(Layer& layer, const CanvasQuad& quad, float opacity) const;
    void paintHorizontalGradient(Layer& layer, const CanvasQuad& box, float opacity) const;
    void paintText(Layer& layer, const Operation& operation) const;

    std::uint32_t width_, height_;
    CanvasFonts& fonts_;
    CanvasHoverStore& hover_;
    std::uint32_t window_;
    float dt_;
    bool snap_;
    float opacity_ = 1.0f;
    std::vector<Operation> operations_;
    std::vector<std::uint8_t> key_;
};

// Colour helpers: 0-255 channels with a 0..1 alpha, and the blend from a to b by t (WithAlpha
// comes with the scene utilities).
inline CanvasColour CanvasRgb(float r, float g, float b, float a = 1.0f)
{
    return {r / 255.0f, g / 255.0f, b / 255.0f, a};
}
CanvasColour BlendColour(const CanvasColour& a, const CanvasColour& b, float t);

} // namespace native
