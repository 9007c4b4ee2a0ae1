/*
 * Draws the minimap, the invasion alert and the relic status window from their frame records. The
 * functions that return a bool first check that there is something to show and that the interface
 * pipeline exists, and return false before drawing anything otherwise. Parts are painted from back
 * to front, so the order of calls decides what covers what. Two windows dim themselves by changing
 * the toolkit's shared interface opacity and must put the old value back. Where a scene renderer
 * is passed in, its descriptors are bound again after canvas or sprite drawing.
 */
#include "client/ui/dialogs/minimap_drawing.h"

#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/render/textured_quad.h"
#include "client/ui/dialogs/dialog_frame.h"
#include "client/ui/dialogs/radar_drawing.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"
#include "client/ui/modern/modern_widgets.h"

#include <cmath>

namespace native
{
namespace
{

using namespace palette;

// The map shows through the ring's 128 x 128 square, (6, 14) from the origin.
constexpr float kRingLeft = 6.0f;
constexpr float kRingTop = 14.0f;
constexpr float kRingSize = 128.0f;
// The player's own point on the minimap.
constexpr float kCentreX = 70.0f;
// The middle of the ring's square: 6 + 64 = 70 and 14 + 64 = 78. Moving the ring means moving this
// point with it.
constexpr float kCentreY = 78.0f;

// The position is the upper left corner of the ellipse's square, not its centre. No fill is set
// here, only the outline and an optional pulsing glow.
void RingEllipse(ModernCanvas& canvas, float x, float y, float size, const UiColour& stroke, float strokeWidth,
                 const UiColour& glow = {}, float glowRadius = 0.0f, float pulse = 0.0f)
{
    UiQuad quad;
    quad.kind = UiQuadKind::Ellipse;
    quad.x = x;
    quad.y = y;
    quad.width = quad.height = size;
    quad.strokeColor = stroke;
    quad.strokeWidth = strokeWidth;
    quad.glowColor = glow;
    quad.glowRadius = glowRadius;
    quad.pulseDepth = pulse;
    canvas.addQuad(quad);
}

// Draws the whole picture untinted as a square; a name without a loaded picture draws nothing.
void Picture(ModernCanvas& canvas, const OriginalInterfaceTextures& textures, const char16_t* name, float x, float y,
             float size)
{
    if (const std::optional<std::uint32_t> slot = textures.picture(name))
        canvas.drawTexture(*slot, x, y, size, size, {0, 0, 1, 1}, {1, 1, 1, 1});
}

} // namespace

void DrawMinimapFrame(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                      const MinimapView& view, std::int32_t x, std::int32_t y, std::uint32_t uiWidth,
                      std::uint32_t uiHeight)
{
    ModernCanvas canvas(toolkit, list, x, y, view.mouseX, view.mouseY, uiWidth, uiHeight, kMinimapFrameCanvasId);
    // All three rings share the centre (70, 78): the outer one is 140 wide from (0, 8), 6 pixels
    // beyond the others on every side.
    RingEllipse(canvas, 6, 14, 128, RoseLine, 6);
    RingEllipse(canvas, 6, 14, 128, ArgbColour(0xBFFF3B52), 1.4f, ArgbColour(0x80E01B35), 3, 0.18f);
    RingEllipse(canvas, 0, 8, 140, RoseFaint, 1);
    canvas.fillDiamond(70, 11, 5, InkDeep, Ember);
    canvas.drawText(4, u"N", 70, 7, Ivory, 'c');
    // Each mark is 67 pixels from the centre, as is the north diamond at (70, 11).
    for (const auto& [cx, cy] : {std::pair{137.0f, 78.0f}, std::pair{70.0f, 145.0f}, std::pair{3.0f, 78.0f}})
        canvas.fillDiamond(cx, cy, 2.5f, RoseLine, Transparent);
    // The buttons take the mouse relative to the minimap's origin, while the canvas was given its
    // plain position.
    const std::int32_t mx = view.mouseX - x;
    const std::int32_t my = view.mouseY - y;
    DrawMinimapButton(canvas, mx, my, view.leftButtonDown, 0, u"-");
    DrawMinimapButton(canvas, mx, my, view.leftButtonDown, 1, u"+");
    DrawMinimapButton(canvas, mx, my, view.leftButtonDown, 2, u"M");
    DrawMinimapButton(canvas, mx, my, view.leftButtonDown, 3, u"!");
    // Buttons 5 and 4 stand in for each other: the first shows while the clock is closed, the
    // second while it is open. Both ways out bind the scene's descriptors again, so a new exit
    // needs that too.
    if (!view.clockOpen)
    {
        DrawMinimapButton(canvas, mx, my, view.leftButtonDown, 5, u"T");
        RebindSceneDescriptors(renderer, list);
        return;
    }
    canvas.fillGradientRect(5, 150, 148, 22, ArgbColour(0xED1D0F13), ArgbColour(0xED070405), RoseLine, {5, 0, 5, 0});
    canvas.drawText(4, u"Server", 35, 158, Ash);
    canvas.drawText(7, view.clockText, 145, 156, Ivory, 'r');
    DrawMinimapButton(canvas, mx, my, view.leftButtonDown, 4, u"x");
    RebindSceneDescriptors(renderer, list);
}

bool DrawMinimap(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                 const MinimapView& view, const OriginalInterfaceTextures& textures, std::uint32_t uiWidth,
                 std::uint32_t uiHeight)
{
    if (!view.shown || !textures.loaded || toolkit.pipeline() == nullptr)
        return false;
    // This canvas starts at the interface's corner, so the minimap's position is added by hand
    // below; DrawMinimapFrame's canvas starts at the minimap instead.
    ModernCanvas canvas(toolkit, list, 0, 0, view.mouseX, view.mouseY, uiWidth, uiHeight, kMinimapFrameCanvasId);
    const float x = static_cast<float>(view.x);
    const float y = static_cast<float>(view.y);
    const float z = view.zoom;
    // The size check also keeps the divisions below from dividing by zero; without a usable map
    // the ring shows black.
    if (textures.boardMap && view.mapSize > 0)
    {
        // The picture's point of the player falls on (70, 78); the shown part is the ring's square.
        const float size = static_cast<float>(view.mapSize);
        // The player's place is cut down to steps of 1/512 of the map. On a map of size 1024, 300
        // becomes 150 steps, so u is 0.293. The other axis is turned round because the picture's
        // rows run downwards: the same 300 gives v = 0.707.
        const float u = std::trunc(view.playerX / size * 512.0f) / 512.0f;
        const float v = 1.0f - std::trunc(view.playerZ / size * 512.0f) / 512.0f;
        // The two factors are 70/512 and 78/512, and a pixel covers zoom/512 of the picture, so
        // the pixel at (70, 78) lands exactly on (u, v). At zoom 1 the ring's 128 pixels show a
        // quarter of the map's width; a smaller zoom shows less of it, enlarged. Changing the
        // centre point means changing these factors.
        const float left = u - z * 0.13671875f;
        const float top = v - z * 0.15234375f;
        const float perPixel = z * 0.5f / 256.0f;
        canvas.drawTexture(*textures.boardMap, x + kRingLeft, y + kRingTop, kRingSize, kRingSize,
                           {left + perPixel * kRingLeft, top + perPixel * kRingTop,
                            left + perPixel * (kRingLeft + kRingSize), top + perPixel * (kRingTop + kRingSize)},
                           {1, 1, 1, 1});
    }
    else
    {
        canvas.fillGradientRect(x + kRingLeft, y + kRingTop, kRingSize, kRingSize, {0, 0, 0, 1}, {0, 0, 0, 1},
                                Transparent);
    }
    // The cone goes through the renderer's own quad drawing, so it is left out without a renderer,
    // and the scene's descriptors are bound again after it.
    if (const std::optional<std::uint32_t> cone = textures.picture(u"arrow_view.tga"); cone && renderer != nullptr)
    {
        DrawRotatedSprite(renderer->gpu().quad, list, *cone, x + kCentreX, y + kCentreY, 128, view.heading, uiWidth,
                          uiHeight, {1, 1, 1, 1});
        RebindSceneDescriptors(renderer, list);
    }
    static constexpr const char16_t* kRelicArt[4] = {u"obelisk_0.tga", u"obelisk_1.tga", u"obelisk_2.tga",
                                                     u"portal.tga"};
    // Marker positions are already interface positions, so the minimap's origin is not added.
    // Quest mark 0 means a relic, 1 a quest start and any other value a quest end.
    for (const MinimapMarker& marker : view.markers)
    {
        const float mx = static_cast<float>(marker.x);
        const float my = static_cast<float>(marker.y);
        if (marker.questMark == 0)
        {
            // Only the four relic pictures exist; another index draws nothing.
            if (marker.relicKind >= 0 && marker.relicKind < 4)
                Picture(canvas, textures, kRelicArt[marker.relicKind], mx, my, 32);
        }
        else
            Picture(canvas, textures, marker.questMark == 1 ? u"Radar_queststart.tga" : u"Radar_questend.tga", mx,
                    my, 16);
    }
    DrawRadarMarkers(toolkit, renderer, list, view.radarMarkers, textures, 1.0f, kMinimapMarkersCanvasId, uiWidth,
                     uiHeight);
    // The frame goes over the map and the markers, and the tooltip comes last so that neither
    // hides it.
    DrawMinimapFrame(toolkit, renderer, list, view, view.x, view.y, uiWidth, uiHeight);
    DrawRadarMarkerTooltip(toolkit, renderer, list, view.radarTooltip, kMinimapTooltipCanvasId, uiWidth, uiHeight);
    return true;
}

void DrawModernInvasionAlertFrame(ModernToolkit& toolkit, platform::gpu::CommandList& list,
                                  const InvasionAlertView& view, std::int32_t mouseX, std::int32_t mouseY,
                                  std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    const float opacity = toolkit.interfaceOpacity();
    // Scales the opacity already set instead of replacing it: 0.8 becomes 0.48 while the cursor is
    // away. It is put back right after the frame, so the obelisks and texts of DrawInvasionAlert
    // are not dimmed.
    toolkit.setInterfaceOpacity(opacity * (view.hover ? 1.0f : 0.6f));
    ModernCanvas canvas(toolkit, list, view.x, view.y, mouseX, mouseY, uiWidth, uiHeight, kInvasionAlertCanvasId);
    canvas.drawWindowFrame(123, 77, 100);
    toolkit.setInterfaceOpacity(opacity);
    if (view.hover)
        canvas.drawButton({108, 3, 16, 16}, u"", 7, true, false, -1, view.closeState == 2, kInvasionAlertCloseWidget);
}

bool DrawInvasionAlert(ModernToolkit& toolkit, platform::gpu::CommandList& list, const InvasionAlertView& view,
                       const OriginalInterfaceTextures& textures, std::int32_t mouseX, std::int32_t mouseY,
                       std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    // The portal state picks one of three texts as state - 1, so a value outside 1 to 3 must be
    // turned away here.
    if (!view.shown || view.portalState < 1 || view.portalState > 3 || !textures.loaded ||
        toolkit.pipeline() == nullptr)
        return false;
    DrawModernInvasionAlertFrame(toolkit, list, view, mouseX, mouseY, uiWidth, uiHeight);
    // The two sides' obelisks, and which side the portal lets through.
    ModernCanvas canvas(toolkit, list, view.x, view.y, mouseX, mouseY, uiWidth, uiHeight, kInvasionAlertCanvasId);
    Picture(canvas, textures, u"obelisk_1.tga", 20, 14, 32);
    Picture(canvas, textures, u"obelisk_2.tga", 72, 14, 32);
    static constexpr const char16_t* kOpenFor[3] = {u"Ruruvivu za Revav", u"Rovov ez Ozur", u"Both factions"};
    canvas.drawText(4, u"Portal open", 62, 50, view.openForFaction ? Ember : Gold, 'c');
    canvas.drawText(4, canvas.elideText(4, kOpenFor[view.portalState - 1], 115), 62, 62, Bone, 'c');
    return true;
}

// Eases out over 200 ms with the fourth power: the window starts invisible and 8 pixels low, and
// after 100 ms is at opacity 0.9375 and 1 pixel low. From 200 ms on the defaults apply, full
// opacity and no offset.
InvasionStatusFade InvasionStatusFadeAt(std::uint32_t openedMs)
{
    if (openedMs >= 200)
        return {};
    const float t = static_cast<float>(openedMs) / 200.0f;
    const float e = 1.0f - std::pow(1.0f - t, 4.0f);
    return {e, static_cast<std::int32_t>(std::lround((1.0f - e) * 8.0f))};
}

bool DrawInvasionStatus(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                        const RelicStatusView& view, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!view.visible || toolkit.pipeline() == nullptr)
        return false;
    const InvasionStatusFade fade = InvasionStatusFadeAt(view.openedMs);
    const float opacity = toolkit.interfaceOpacity();
    // Stays in force for the whole window, so the frame, rows and texts fade together. A return
    // added before the restoring call at the end would leave the rest of the interface dimmed.
    toolkit.setInterfaceOpacity(opacity * fade.opacity);
    ModernCanvas canvas(toolkit, list, view.position[0], view.position[1] + fade.slide, view.mouse[0], view.mouse[1],
                        uiWidth, uiHeight, kInvasionStatusCanvasId);
    canvas.drawWindowFrame(300, 216, 220);
    canvas.fillRect(1, 43, 298, 1, RoseFaint);
    canvas.drawText(2, u"Invasion", 22, 17, Ivory);
    // The title starts at 22, so adding 32 to its measured width leaves a gap of 10 before the
    // second part, whatever the font's width.
    const std::int32_t title = canvas.measureText(2, u"Invasion");
    canvas.drawText(4, u"// Status", static_cast<float>(title + 32), 18, Ash);
    canvas.drawButton({266, 11, 22, 22}, u"", 7, true, false, -1, view.closePressed, 1);
    for (std::size_t i = 0; i < view.rows.size(); ++i)
    {
        // Rows 22 high stand 26 apart; the fourth runs from 134 to 156 and ends above the line at
        // 166. Its value is the one highlighted when the record is marked for the player.
        const float rowY = 56.0f + 26.0f * static_cast<float>(i);
        canvas.fillGradientRect(12, rowY, 276, 22, WithAlphaOf(InkDeep, 0.55f), ArgbColour(0x4D3A0A14), RoseFaint);
        canvas.drawText(4, view.rows[i].first, 22, rowY + 5, Ash);
        const UiColour value = i == 3 && view.forPlayer ? Ember : Ivory;
        // Right-aligned at 278 and at most 166 wide, the value stops at 112 and leaves the space
        // to its left for the label.
        canvas.drawText(4, canvas.elideText(4, view.rows[i].second, 166), 278, rowY + 5, value, 'r');
    }
    canvas.fillRect(12, 166, 276, 1, RoseFaint);
    const std::vector<std::u16string> lines = canvas.wrapText(4, view.detail, 268);
    // Only two lines are drawn, at 172 and 188; further text is dropped, as a third would start at
    // 204 in a window 216 high.
    for (std::size_t i = 0; i < lines.size() && i < 2; ++i)
        canvas.drawText(4, lines[i], 16, 172.0f + 16.0f * static_cast<float>(i), view.forPlayer ? Ember : Gold);
    toolkit.setInterfaceOpacity(opacity);
    RebindSceneDescriptors(renderer, list);
    return true;
}

} // namespace native
