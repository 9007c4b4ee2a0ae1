#pragma once
// The drawing context of one modern window for one frame. A window builds it on the stack each
// frame, draws its frame, texts and widgets through it in painter's order and drops it: every
// shape and text is recorded at once through the toolkit (nothing is batched), and nothing of
// the window survives the frame except the animation values the toolkit keeps per window and
// widget. Coordinates are window-relative interface pixels; colours RGBA 0..1.

#include "client/ui/modern/ui_quad.h"
#include "client/ui/modern/ui_rect.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

class ModernToolkit;

// The key of a widget's animation value: (window id << 24) XOR widget id.
constexpr std::uint32_t WidgetAnimationKey(std::uint32_t windowId, std::uint32_t widgetId)
{
    return (windowId << 24) ^ widgetId;
}

// The fraction of the remaining distance an animated value moves in a time step (0.06 s time
// constant).
float AnimationStep(float timeStep);

class ModernCanvas
{
  public:
    // Mouse position in viewport pixels; (-1, -1) for a window that shows no hover.
    ModernCanvas(ModernToolkit& toolkit, platform::gpu::CommandList& list, std::int32_t originX,
                 std::int32_t originY, std::int32_t mouseX, std::int32_t mouseY, std::uint32_t viewportWidth,
                 std::uint32_t viewportHeight, std::uint32_t windowId);

    ModernToolkit& toolkit() const { return toolkit_; }
    platform::gpu::CommandList& list() const { return list_; }
    float originX() const { return originX_; }
    float originY() const { return originY_; }
    std::uint32_t windowId() const { return windowId_; }
    float timeStep() const { return timeStep_; }
    float seconds() const { return seconds_; }
    std::int32_t mouseX() const { return mouseX_; }
    std::int32_t mouseY() const { return mouseY_; }
    // Moves the mouse point the widgets see, relative to the origin ((-1, -1): no hover), for
    // widgets whose hover is decided by their caller.
    void setMouse(std::int32_t x, std::int32_t y)
    {
        mouseX_ = x;
        mouseY_ = y;
    }

    // Advances and returns the widget's animation value toward 1 (target) or 0.
    float hoverAmount(std::uint32_t widgetId, bool target);
    // Left and top edges inside, right and bottom edges outside.
    bool isMouseOver(const UiRect& rect) const { return rect.contains(mouseX_, mouseY_); }

    // Moves where the following shapes and texts land by (dx, dy); the pointer stays tested
    // against the rectangles as they were (a row sliding in takes the pointer in its place).
    void shiftOrigin(float dx, float dy)
    {
        originX_ += dx;
        originY_ += dy;
    }
    // Moves the quad by the origin (the caller's copy too) and records it.
    void addQuad(UiQuad& quad);
    std::int32_t drawText(std::uint8_t font, std::u16string_view text, float x, float y, const UiColour& colour,
                          char alignment = 'l');
    std::int32_t measureText(std::uint8_t font, std::u16string_view text);
    void drawWindowFrame(float width, float height, float bloomWidth);

    // --- Shapes -------------------------------------------------------------------------------
    void fillRect(float x, float y, float w, float h, const UiColour& colour);
    void fillGradientRect(float x, float y, float w, float h, const UiColour& top, const UiColour& bottom,
                          const UiColour& stroke, const std::array<float, 4>& cuts = {});
    void fillHorizontalGradient(float x, float y, float w, float h, const UiColour& left, const UiColour& right);
    void fillDiamond(float cx, float cy, float r, const UiColour& fill, const UiColour& stroke);
    void drawStatusDot(float cx, float cy, const UiColour& colour, bool hollow);
    // A disc filled with the fill colour and outlined in the stroke colour (either may be clear).
    void fillCircle(float cx, float cy, float radius, const UiColour& fill, const UiColour& stroke);
    void drawProgressBar(float x, float y, float w, float h, float fraction, const UiColour& top,
                         const UiColour& bottom);
    void drawHudPanel(float w, float h, bool verticalAccent, float accentLength);
    // Texture rectangle: left, top, right, bottom texture coordinates.
    void drawTexture(std::uint32_t slot, float x, float y, float w, float h, const std::array<float, 4>& uv,
                     const UiColour& colour);
    // The ring of a portrait; the portrait artwork itself is the original interface's.
    void drawPortraitRing(float cx, float cy, std::uint32_t overlayIndex);
    void drawEmblem(std::uint32_t index, float cx, float cy, float size, bool selected);
    float drawTagChip(std::u16string_view text, float rightX, float y, const UiColour& colour);
    std::int32_t drawLabelButton(float x, float y, std::u16string_view text);
    void drawCaret(float x, float y, float height);
    // Glyphs 0..9: left, right, up and down triangles, to start, to top, reload, nothing, plus, minus.
    void drawGlyph(std::uint8_t glyph, float cx, float cy, float size, const UiColour& colour,
                   const UiColour& background);

    // --- Texts --------------------------------------------------------------------------------
    std::u16string elideText(std::uint8_t font, std::u16string_view text, float maximumWidth);
    std::vector<std::u16string> wrapText(std::uint8_t font, std::u16string_view text, float width);

    // --- Controls -----------------------------------------------------------------------------
    // Styles: 0 standard, 1 primary, 2 warning, 3 navigation item, 4 option item, 5 tab,
    // 6 toggle, 7 close, 8 text link, 9 text field (label: placeholder, detail: value).
    void drawButton(const UiRect& rect, std::u16string_view label, std::uint8_t style, bool enabled, bool selected,
                    std::int32_t count, bool active, std::uint32_t widgetId, std::u16string_view detail = {});
    // A square tool button with an icon of the vector set; returns its hover value.
    float drawIconButton(const UiRect& rect, std::uint8_t icon, bool enabled, bool selected, bool active,
                         std::uint32_t widgetId);

  private:
    ModernToolkit& toolkit_;
    platform::gpu::CommandList& list_;
    float originX_;
    float originY_;
    std::uint32_t viewportWidth_;
    std::uint32_t viewportHeight_;
    std::uint32_t windowId_;
    float timeStep_ = 0;
    float seconds_ = 0;
    std::int32_t mouseX_;
    std::int32_t mouseY_;
};

// The 22 pictograms (0..14 the main menu bar's entries, 15..21 the inventory's tools) drawn on a
// 20 x 20 grid scaled to the size, centred on (cx, cy); other numbers draw nothing.
void DrawModernIcon(ModernCanvas& canvas, std::uint8_t icon, float cx, float cy, float size, const UiColour& colour,
                    const UiColour& second);
inline constexpr std::uint8_t kModernIconCount = 22;

// "%02u:%02u" of whole minutes and seconds, the milliseconds rounded up to whole seconds.
std::u16string FormatRemainingMs(std::uint32_t milliseconds);
// The value's digits and one "0" (ten times the value), grouped in threes with ",".
std::u16string FormatTenfoldThousands(std::uint32_t value);
// "Exp " + the progress within the level + " / " + the level's span, each tenfold.
std::u16string FormatExperienceText(std::uint32_t current, std::uint32_t levelStart, std::uint32_t levelEnd);

} // namespace native
