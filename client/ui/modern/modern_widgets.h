#pragma once
// Small widgets several modern windows draw by name: the main menu bar's value pills and
// meters, the identity window's row bands, the minimap frame's round buttons, the quick-slot
// frames and glyph buttons, key hints, the trailing indicator of the original status bars and
// the community window's short texts. Several heads-up widgets count the right and bottom
// edges of their rectangles as inside, unlike ModernCanvas::isMouseOver.

#include "client/ui/modern/modern_canvas.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace native
{

// Returns the width of the text.
float DrawMenuValuePill(ModernCanvas& canvas, float left, float centreY, float minimumWidth, float height,
                        std::u16string_view text, const UiColour& colour);
void DrawMenuMeter(ModernCanvas& canvas, float x, float y, float width, float height, float value, float trail,
                   const UiColour& top, const UiColour& bottom, const UiColour& accent, float accentAmount,
                   bool rightToLeft, float glowAmount);
void DrawIdentityRowBand(ModernCanvas& canvas, float x, float y, float width, float height,
                         std::u16string_view text);

struct MinimapButtonPlace
{
    UiRect rect;
    std::uint8_t picture = 0;
};
MinimapButtonPlace MinimapButtonPlacement(std::uint32_t button);
// The 22 x 22 round button at the placement; mouse window-relative, all four edges inside.
void DrawMinimapButton(ModernCanvas& canvas, std::int32_t mouseX, std::int32_t mouseY, bool pressed,
                       std::uint32_t button, std::u16string_view label);

// A glyph button of the quick-slot bar (rectangle in bar coordinates, made relative to the bar's
// origin); hovered by the half-open test, or with all edges inside for the bar frame's own buttons.
void DrawQuickBarGlyphButton(ModernCanvas& canvas, const UiRect& rect, std::int32_t originX,
                             std::int32_t originY, std::uint8_t glyph, std::uint32_t widgetId, bool active,
                             bool edgesInside = false);
// The frame two pixels around a quick slot; hovered (when hoverable) with all edges inside.
void DrawQuickSlotFrame(ModernCanvas& canvas, const UiRect& rect, std::int32_t originX, std::int32_t originY,
                        std::uint32_t widgetId, const UiColour& frame, bool hoverable);
// A key's name in a small box with its text at (x, y); returns the box width.
std::int32_t DrawKeyHint(ModernCanvas& canvas, std::int32_t x, std::int32_t y, std::u16string_view text);

struct OriginalStatusBarStep
{
    std::int32_t fill = 0; // 0..128
    std::int32_t trail = 0;
    float fraction = 0;
};
// Advances the trail (changed in place) toward the fill of current / maximum: it falls 60 units
// a second and jumps up. Throws "Invalid original status bar state/frame" for a trail that is
// not finite or outside -6..128, or a time step that is not finite or outside 0..0.1.
OriginalStatusBarStep StepOriginalStatusBar(std::uint32_t current, std::uint32_t maximum, float& trail,
                                            float timeStep);

std::u16string GuildRankText(std::int32_t rank);
std::u16string PresenceText(std::int32_t state);

} // namespace native
