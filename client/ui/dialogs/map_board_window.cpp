/*
 * Draws the map board window from its view record in three passes: the frame with its header
 * buttons and legend, then the radar filter, then the pictures and markers. The entry point works
 * out one alpha from the folded state and hands it to each pass. The frame pass applies it through
 * the toolkit's shared interface opacity, while the picture pass puts it into its draw colours.
 * Frame coordinates are relative to the window, but pictures and markers use absolute interface
 * pixels, so the two passes set up their canvases with different origins.
 */
#include "client/ui/dialogs/map_board_window.h"

#include "client/ui/dialogs/dialog_frame.h"
#include "client/ui/dialogs/dialog_kit.h"
#include "client/ui/dialogs/dialog_layout.h"
#include "client/ui/dialogs/radar_drawing.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/render/textured_quad.h"

#include <cmath>
#include <string>

namespace native
{
namespace
{

namespace boardp = dialog_palette;

// Takes colour channels as 0 to 255 but alpha as 0 to 1, so a byte alpha must be divided by the
// caller, as the member name box does with 0xCD / 255.
UiColour BoardRgb(int r, int g, int b, float a = 1.0f)
{
    return UiColour{r / 255.0f, g / 255.0f, b / 255.0f, a};
}

// Blends all four channels, alpha included: t = 0 gives a and t = 1 gives b. t is not clamped, so
// values outside that range overshoot.
UiColour BoardMix(const UiColour& a, const UiColour& b, float t)
{
    return UiColour{a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t,
                    a[3] + (b[3] - a[3]) * t};
}

// Window-relative corner of the 512-pixel map picture. It sits one pixel inside the 514-pixel well
// drawn at 15, 42, which leaves the well's border visible, so the two must move together.
constexpr float kBoardImageLeft = 16.0f;
constexpr float kBoardImageTop = 43.0f;

// One picture of the artwork at an absolute place, through a canvas at the origin.
void BoardPicture(ModernCanvas& canvas, const OriginalInterfaceTextures& textures, const char16_t* name, float x, float y,
             float w, float h, const UiColour& colour)
{
    // A picture that is not available is skipped silently, and the rest of the board still draws.
    if (const std::optional<std::uint32_t> slot = textures.picture(name))
        canvas.drawTexture(*slot, x, y, w, h, {0, 0, 1, 1}, colour);
}

// A header button: the close box for 1, else a small labelled square.
void DrawMapBoardToggle(ModernCanvas& canvas, const MapBoardView& view, std::int32_t i, std::u16string_view label)
{
    // Button numbers start at 1 while the view's arrays start at 0, so i must be at least 1; 0
    // would wrap to a huge index.
    const std::size_t index = static_cast<std::size_t>(i - 1);
    if (!view.buttonShown[index])
        return;
    const auto [ox, oy] = MapBoardButtonOrigin(i);
    const UiRect rect{ox + 4, oy + 4, 22, 22};
    const bool pressed = view.buttonState[index] == 2;
    if (i == 1)
    {
        // The close box uses the base widget id and the others add their number to it, which keeps
        // the hover state of each button separate.
        canvas.drawButton(rect, u"", 7, true, false, -1, pressed, kMapBoardToggleWidget);
        return;
    }
    const float h = canvas.hoverAmount(kMapBoardToggleWidget + static_cast<std::uint32_t>(i), canvas.isMouseOver(rect));
    const UiColour fill = pressed ? boardp::Crimson : BoardMix(boardp::Deep, BoardRgb(224, 27, 53), h);
    const UiColour stroke = BoardMix(UiColour{boardp::Gold[0], boardp::Gold[1], boardp::Gold[2], 0.6f}, boardp::Accent, h);
    // Only the colour of the blended stroke is used; its alpha is worked out again here, from 0.6
    // at rest to 1.0 at full hover.
    canvas.fillGradientRect(static_cast<float>(rect.x), static_cast<float>(rect.y), 22, 22, fill, fill,
                            UiColour{stroke[0], stroke[1], stroke[2], 0.6f + 0.4f * h});
    canvas.drawText(4, label, static_cast<float>(rect.x + 11), static_cast<float>(rect.y + 7), boardp::White, 'c');
}

} // namespace

// Folded gives 0.4 * 255 = 102, then 102 / 255; unfolded gives exactly 1.
float MapBoardDrawAlpha(bool folded)
{
    // Through a byte, rounded, as the original keeps its alpha.
    return static_cast<float>(std::lround((folded ? 0.4f : 1.0f) * 255.0f)) / 255.0f;
}

// Draws in window-relative coordinates, as the canvas origin is the board's position.
void DrawModernMapBoard(ModernToolkit& toolkit, platform::gpu::CommandList& list, const MapBoardView& view, float alpha,
                        std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    const float opacity = toolkit.interfaceOpacity();
    // The opacity belongs to the shared toolkit, so the old value is kept and put back at the end.
    // An early return added in between would leave later drawing faded.
    toolkit.setInterfaceOpacity(opacity * alpha);
    ModernCanvas canvas(toolkit, list, view.state.x, view.state.y, view.cursorX, view.cursorY, uiWidth, uiHeight,
                        kMapBoardCanvasId);
    canvas.drawWindowFrame(541, 580, 300);
    canvas.fillGradientRect(15, 42, 514, 514, boardp::Ink, boardp::Ink, boardp::RuleStrong);
    if (!view.title.empty())
        canvas.drawText(2, canvas.elideText(2, view.title, 318), 278, 15, boardp::White, 'c');
    // The Translucence check box: when folded it gets an accent border and an 8-pixel mark,
    // centred by an inset of 4 in the 16-pixel box.
    canvas.fillGradientRect(16, 19, 16, 16, boardp::Ink, boardp::Ink, view.state.folded ? boardp::Accent : boardp::RuleStrong);
    if (view.state.folded)
        canvas.fillRect(20, 23, 8, 8, boardp::Accent);
    canvas.drawText(4, u"Translucence", 38, 23, BoardRgb(217, 206, 204));
    DrawMapBoardToggle(canvas, view, 2, u"R");
    DrawMapBoardToggle(canvas, view, 3, u"L");
    DrawMapBoardToggle(canvas, view, 4, u"W");
    DrawMapBoardToggle(canvas, view, 1, u"");
    canvas.drawText(4, u"?", 26, 563, BoardRgb(79, 157, 255));
    canvas.drawText(4, u"Completed Quest", 36, 563, BoardRgb(217, 206, 204));
    canvas.drawText(4, u"!", 150, 563, BoardRgb(255, 195, 90));
    canvas.drawText(4, u"Intended Quest", 158, 563, BoardRgb(217, 206, 204));
    toolkit.setInterfaceOpacity(opacity);
}

namespace
{

// A region picture in the texture's own size; nothing while it is not loaded.
void RegionPicture(ModernCanvas& canvas, SceneRenderer* renderer, std::optional<std::uint32_t> slot, float x, float y)
{
    if (!slot || renderer == nullptr)
        return;
    // The slot alone carries no size, so the texture list is searched for its entry. An entry with
    // a zero width or height counts as not loaded.
    for (const LoginTexture& texture : renderer->gpu().textures)
        if (texture.slot == *slot && texture.width > 0 && texture.height > 0)
        {
            canvas.drawTexture(*slot, x, y, static_cast<float>(texture.width), static_cast<float>(texture.height),
                               {0, 0, 1, 1}, {1, 1, 1, 1});
            return;
        }
}

// The board's pictures and markers over its frame.
void DrawBoardPictures(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                       const MapBoardView& view, const OriginalInterfaceTextures& textures, float a,
                       std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    // The pictures and markers are placed in absolute interface pixels.
    ModernCanvas canvas(toolkit, list, 0, 0, view.cursorX, view.cursorY, uiWidth, uiHeight, kMapBoardCanvasId);
    const float ix = static_cast<float>(view.state.x) + kBoardImageLeft;
    const float iy = static_cast<float>(view.state.y) + kBoardImageTop;
    const UiColour white{1, 1, 1, 1};
    // Folding overrides region mode: a folded board shows the ordinary map and markers even while
    // regionMode is set.
    if (view.state.regionMode && !view.state.folded)
    {
        // A selection of -1 means the whole world map; any other value picks a region's own
        // picture, and one out of range draws nothing.
        if (view.state.selectedRegion == -1)
        {
            BoardPicture(canvas, textures, u"wm_map.tga", ix, iy, 512, 512, white);
            // The hovered region lights up under its own picture and names itself above the map.
            const std::size_t hovered = static_cast<std::size_t>(view.state.hoveredRegion);
            // A negative hover has already wrapped to a huge index, so the signed value is tested
            // too. Both lists are checked because their lengths may differ.
            if (view.state.hoveredRegion >= 0 && hovered < view.regions.size() &&
                hovered < textures.regionPictures.size())
            {
                const MapRegion& region = view.regions[hovered];
                RegionPicture(canvas, renderer, textures.regionPictures[hovered][0], ix + region.imageX,
                              iy + region.imageY);
                RegionPicture(canvas, renderer, textures.regionPictures[hovered][1], ix, iy + 10);
            }
            if (view.hereValid)
                BoardPicture(canvas, textures, u"Radar_party.tga", static_cast<float>(view.hereX),
                        static_cast<float>(view.hereY), 16, 16, white);
            // The lettering goes on after the highlight and the position marker so that they do
            // not cover it.
            BoardPicture(canvas, textures, u"wm_letter.tga", ix, iy, 512, 512, white);
            // The notice fills the bottom strip of the map: 480 + 32 = 512.
            if (view.state.notice)
                BoardPicture(canvas, textures, u"wm_warning.tga", ix, iy + 480, 512, 32, white);
        }
        else if (const std::size_t selected = static_cast<std::size_t>(view.state.selectedRegion);
                 view.state.selectedRegion >= 0 && selected < textures.regionPictures.size() &&
                 textures.regionPictures[selected][2])
        {
            canvas.drawTexture(*textures.regionPictures[selected][2], ix, iy, 512, 512, {0, 0, 1, 1}, white);
        }
        // Region mode ends here, so relics, radar markers, the player's arrow and members are not
        // drawn over it.
        return;
    }
    if (textures.boardMap)
    {
        // With markers hidden the map is tinted black at the same alpha, and nothing more is drawn
        // on it.
        const UiColour tint = view.markersShown ? UiColour{1, 1, 1, a} : UiColour{0, 0, 0, a};
        canvas.drawTexture(*textures.boardMap, ix, iy, 512, 512, {0, 0, 1, 1}, tint);
    }
    if (!view.markersShown)
        return;
    const UiColour faded{1, 1, 1, a};
    static constexpr const char16_t* kRelicArt[4] = {u"obelisk_0.tga", u"obelisk_1.tga", u"obelisk_2.tga",
                                                     u"portal.tga"};
    // Kinds 0 to 2 are the obelisks and 3 the portal; the range check guards the array index.
    for (const MapRelicMarker& relic : view.relics)
        if (relic.kind >= 0 && relic.kind < 4)
            BoardPicture(canvas, textures, kRelicArt[relic.kind], static_cast<float>(relic.x), static_cast<float>(relic.y), 32,
                    32, faded);
    DrawRadarMarkers(toolkit, renderer, list, view.radarMarkers, textures, a, kRadarMarkersCanvasId, uiWidth, uiHeight);
    if (view.ownValid)
    {
        // Centred on the player's point, turned to the heading.
        const std::optional<std::uint32_t> arrow = textures.picture(u"arrow_view.tga");
        if (arrow && renderer != nullptr)
        {
            // This sprite goes through the renderer's quad instead of the canvas, so the scene
            // descriptors are bound again before the canvas draws the members.
            DrawRotatedSprite(renderer->gpu().quad, list, *arrow, static_cast<float>(view.ownX),
                              static_cast<float>(view.ownY), 128, view.heading, uiWidth, uiHeight, {1, 1, 1, a});
            RebindSceneDescriptors(renderer, list);
        }
        else if (arrow)
        {
            // Without a renderer the arrow is drawn unrotated; subtracting 64, half its size,
            // keeps it centred on the player.
            canvas.drawTexture(*arrow, static_cast<float>(view.ownX) - 64, static_cast<float>(view.ownY) - 64, 128, 128,
                               {0, 0, 1, 1}, faded);
        }
    }
    for (const MapMemberMarker& member : view.members)
    {
        BoardPicture(canvas, textures, u"Radar_party.tga", static_cast<float>(member.x), static_cast<float>(member.y), 16, 16,
                faded);
        if (!member.hovered)
            continue;
        // The box width is estimated at 6 pixels a character plus 3, so a ten-character name gets
        // 63; the text itself is not measured.
        const float w = 6.0f * static_cast<float>(member.nameLength) + 3.0f;
        canvas.fillGradientRect(static_cast<float>(view.cursorX), static_cast<float>(view.cursorY - 18), w,
                                16, BoardRgb(0x1D, 0x1F, 0x24, 0xCD / 255.0f),
                                BoardRgb(0x1D, 0x1F, 0x24, 0xCD / 255.0f), BoardRgb(0x10, 0x10, 0x10));
        canvas.drawText(4, member.name, static_cast<float>(view.cursorX + 5), static_cast<float>(view.cursorY - 11), white);
    }
    // Drawn last so that the tooltip lies above the markers.
    DrawRadarMarkerTooltip(toolkit, renderer, list, view.radarTooltip, kRadarTooltipCanvasId, uiWidth, uiHeight);
}

} // namespace

bool DrawMapBoardWindow(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                        const MapBoardView& view, const OriginalInterfaceTextures& textures, std::uint32_t uiWidth,
                        std::uint32_t uiHeight)
{
    // Returns before anything is drawn or the toolkit's opacity is touched, so false means the
    // frame is unchanged.
    if (!view.open || !textures.loaded || toolkit.pipeline() == nullptr)
        return false;
    const float a = MapBoardDrawAlpha(view.state.folded);
    // The frame must come first, since its dark well would otherwise cover the map picture.
    DrawModernMapBoard(toolkit, list, view, a, uiWidth, uiHeight);
    DrawRadarFilter(toolkit, renderer, list, view.radarFilter, textures, a, uiWidth, uiHeight);
    DrawBoardPictures(toolkit, renderer, list, view, textures, a, uiWidth, uiHeight);
    return true;
}

} // namespace native
