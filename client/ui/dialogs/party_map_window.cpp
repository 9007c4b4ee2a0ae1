/*
 * Draws the party map in two layers on one command list. DrawPartyMap checks that the map may be
 * drawn, then has DrawModernPartyMapFrame paint the tab and, when expanded, the shadow and panel.
 * Only for an expanded map does it go on to the picture, markers, own arrow and pings, in that
 * order, so later items cover earlier ones. Both functions build a canvas with the same id and
 * origin 0,0, so coordinates here are interface coordinates. All state comes from the view, and
 * nothing is kept between calls.
 */
#include "client/ui/dialogs/party_map_window.h"

#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/render/textured_quad.h"
#include "client/ui/dialogs/dialog_frame.h"
#include "client/ui/dialogs/dialog_kit.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"

namespace native
{
namespace
{

UiColour PartyMapRgb(int r, int g, int b, float a = 1.0f)
{
    return UiColour{r / 255.0f, g / 255.0f, b / 255.0f, a};
}

// Blends all four channels, alpha included: t of 0 gives a and 1 gives b. t is not clamped, so
// callers must keep it within 0 to 1.
UiColour PartyMapMix(const UiColour& a, const UiColour& b, float t)
{
    return UiColour{a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t,
                    a[3] + (b[3] - a[3]) * t};
}

// A name the textures cannot resolve draws nothing, so a missing picture leaves a gap rather than
// stopping the map.
void PartyMapPicture(ModernCanvas& canvas, const OriginalInterfaceTextures& textures, const char16_t* name, float x,
                     float y, float size)
{
    if (const std::optional<std::uint32_t> slot = textures.picture(name))
        canvas.drawTexture(*slot, x, y, size, size, {0, 0, 1, 1}, UiColour{1, 1, 1, 1});
}

} // namespace

void DrawModernPartyMapFrame(ModernToolkit& toolkit, platform::gpu::CommandList& list, const PartyMapView& view,
                             std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    ModernCanvas canvas(toolkit, list, 0, 0, mouseX, mouseY, uiWidth, uiHeight, kPartyMapCanvasId);
    const float tx = static_cast<float>(view.tab.x), ty = static_cast<float>(view.tab.y);
    // The hover amount drives the blend of the top and border colours below, while the bottom
    // colour switches at once when tabHover is 2.
    const float h = canvas.hoverAmount(kPartyMapTabWidget, view.tabHover != 0);
    const UiColour accent = PartyMapRgb(255, 59, 82);
    const UiColour top = PartyMapMix(PartyMapRgb(29, 15, 19), PartyMapRgb(40, 20, 26), h);
    const UiColour bottom = view.tabHover == 2 ? PartyMapRgb(122, 8, 22) : PartyMapRgb(18, 10, 12);
    const UiColour rest = view.expanded ? PartyMapRgb(255, 59, 82, 0.6f) : PartyMapRgb(230, 140, 150, 0.28f);
    canvas.fillGradientRect(tx, ty, 28, 84, top, bottom, PartyMapMix(rest, accent, h), {5, 0, 5, 0});
    const UiColour dot = PartyMapRgb(244, 238, 236);
    // Eight dots form a chevron whose tip shows the state. Collapsed, k = 0 puts dots at x 15, y
    // 38 and 46, and k = 3 at x 12, y 41 and 43, so it points left; expanded, x runs from 12 to 15
    // and it points right.
    for (int k = 0; k < 4; ++k)
    {
        const float x = view.expanded ? tx + 12 + static_cast<float>(k) : tx + 15 - static_cast<float>(k);
        canvas.fillRect(x, ty + 38 + static_cast<float>(k), 1.5f, 1.5f, dot);
        canvas.fillRect(x, ty + 46 - static_cast<float>(k), 1.5f, 1.5f, dot);
    }
    if (!view.expanded)
        return;
    const float mx = static_cast<float>(view.map.x), my = static_cast<float>(view.map.y);
    // Added before the panel so that it lies beneath it. It starts 2 pixels lower than the panel,
    // which lets it show along the bottom edge.
    UiQuad shadow;
    shadow.x = mx - 6;
    shadow.y = my - 4;
    shadow.width = 204;
    shadow.height = 204;
    shadow.fillTop = shadow.fillBottom = UiColour{0, 0, 0, 0.55f};
    shadow.glowColor = UiColour{0, 0, 0, 0.55f};
    shadow.glowRadius = 8.0f / 3.0f;
    canvas.addQuad(shadow);
    // 204 is the 192-pixel map picture plus a 6-pixel margin on each side; change these sizes
    // together with the picture's in DrawPartyMap.
    canvas.fillGradientRect(mx - 6, my - 6, 204, 204, PartyMapRgb(29, 15, 19, 0.97f), PartyMapRgb(7, 4, 5, 0.96f),
                            PartyMapRgb(230, 140, 150, 0.28f), {8, 0, 8, 0});
    canvas.fillHorizontalGradient(mx + 2, my - 6, 70, 2, accent, PartyMapRgb(224, 27, 53, 0));
}

bool DrawPartyMap(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                  const PartyMapView& view, const OriginalInterfaceTextures& textures, std::int32_t mouseX,
                  std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!view.open || !textures.loaded || toolkit.pipeline() == nullptr)
        return false;
    DrawModernPartyMapFrame(toolkit, list, view, mouseX, mouseY, uiWidth, uiHeight);
    if (!view.expanded)
        return true;
    // The mouse is given as -1, -1 because nothing in this layer reacts to the pointer; the frame
    // call above used the real position.
    ModernCanvas canvas(toolkit, list, 0, 0, -1, -1, uiWidth, uiHeight, kPartyMapCanvasId);
    const float mx = static_cast<float>(view.map.x), my = static_cast<float>(view.map.y);
    if (textures.boardMap)
        canvas.drawTexture(*textures.boardMap, mx, my, 192, 192, {0, 0, 1, 1}, UiColour{1, 1, 1, 1});
    // Marker positions are used as they stand, unlike the pings below, which are offsets from the
    // map's corner.
    for (const PartyMapMarkerView& marker : view.markers)
    {
        const char16_t* art = marker.kind == 1   ? u"Radar_Leader.tga"
                              : marker.kind == 2 ? u"Radar_SubLeader.tga"
                                                 : u"Radar_party.tga";
        PartyMapPicture(canvas, textures, art, static_cast<float>(marker.x), static_cast<float>(marker.y), 16);
    }
    if (view.ownValid)
    {
        if (const std::optional<std::uint32_t> arrow = textures.picture(u"arrow.tga"); arrow && renderer != nullptr)
        {
            DrawRotatedSprite(renderer->gpu().quad, list, *arrow, static_cast<float>(view.ownX),
                              static_cast<float>(view.ownY), 16, view.heading, uiWidth, uiHeight, {1, 1, 1, 1});
            // The arrow is drawn straight onto the command list instead of through the canvas, so
            // the scene descriptors are bound again before the pings draw their textures.
            RebindSceneDescriptors(renderer, list);
        }
    }
    for (const PartyMapPingView& ping : view.pings)
    {
        const float px = mx + static_cast<float>(ping.x), py = my + static_cast<float>(ping.y);
        PartyMapPicture(canvas, textures, u"party_ wavelength.tga", px - 8, py - 8, 16);
        // The ring grows from its centre with the phase: 0.5 gives a side of 32, placed 16 pixels
        // left of and above the ping point. At phase 0 there is no ring, only the fixed 16-pixel
        // picture.
        const float side = 64.0f * ping.phase;
        if (side > 0.0f)
            PartyMapPicture(canvas, textures, u"party_ wavelength_2.tga", px - side / 2, py - side / 2, side);
    }
    return true;
}

} // namespace native
