#pragma once
// The canvas the modern front-end screens draw on: the interface toolkit's ModernCanvas over the
// whole target, so the screens go through the same shader, fonts and text cache as every other
// modern window. On top of it the screens' own pieces: shapes (cut boxes, ellipses and light
// cones with strokes and glows), aligned, cut and wrapped texts, key labels and badges, and
// hover values kept in the front-end drawing's store at the frame's time step (pictures that
// must not depend on the frame time snap them).

#include "client/render/front_end_drawing.h"
#include "client/ui/modern/modern_canvas.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

class ModernToolkit;

// One shape of a front-end screen.
struct CanvasQuad
{
    enum Kind : std::uint32_t
    {
        kBox = 0,
        kEllipse = 1,
        kLightCone = 5, // the shader's bloom: a soft cone of light widening downward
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

// The toolkit the application installed on the frame's renderer, once that renderer is built
// with the interface pipeline; none in the original look.
ModernToolkit* FrontEndScreenToolkit(const ModernScreenFrame& frame);

class FrontEndScreenCanvas
{
  public:
    FrontEndScreenCanvas(ModernToolkit& toolkit, const ModernScreenFrame& frame);

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    ModernCanvas& modern() { return canvas_; }

    float measureText(std::u16string_view text, std::uint32_t font);
    // A box filled from one colour to another (top to bottom, or left to right when
    // horizontal), its top-left and bottom-right corners cut by the two cut sizes.
    void fillGradientRect(float x, float y, float width, float height, const CanvasColour& from,
                          const CanvasColour& to, bool horizontal, float cutA, float cutB);
    void outlineRect(float x, float y, float width, float height, const CanvasColour& colour, float cutA,
                     float cutB);
    // A filled circle with a soft halo around it.
    void fillCircle(float x, float y, float radius, const CanvasColour& colour, const CanvasColour& halo);
    void drawText(std::u16string_view text, std::uint32_t font, float x, float y, const CanvasColour& colour);

    void drawQuad(const CanvasQuad& quad);
    void fillRect(float x, float y, float width, float height, const CanvasColour& colour);
    void strokeCircle(float x, float y, float radius, const CanvasColour& colour, float strokeWidth);
    enum Align
    {
        kLeft,
        kCentre,
        kRight,
    };
    // The text with the top of its capital letters at y; returns its width.
    float text(std::u16string_view text, std::uint32_t font, float x, float y, const CanvasColour& colour,
               Align align);
    // The text cut with "..." to fit the width.
    std::u16string cutToWidth(std::u16string_view text, std::uint32_t font, float width);
    // The text broken at spaces into lines that fit the width (a longer word keeps its own line).
    std::vector<std::u16string> wrap(std::u16string_view text, std::uint32_t font, float width);
    // A key label: the key's name in a small framed box with its top-left at (x, y).
    void keyLabel(std::u16string_view key, float x, float y);
    // A pill badge right-aligned at x; returns its width.
    float badge(std::u16string_view text, float rightX, float y, const CanvasColour& colour);

    float hoverAmount(std::int64_t widget, bool active);
    // The interface opacity every drawing is multiplied by (disabled buttons lower it and put
    // it back).
    float opacity() const;
    void setOpacity(float opacity);

  private:
    ModernToolkit& toolkit_;
    ModernCanvas canvas_;
    std::uint32_t width_;
    std::uint32_t height_;
    std::uint32_t windowId_;
    CanvasHoverStore& hover_;
    float dt_;
    bool snap_;
};

} // namespace native
