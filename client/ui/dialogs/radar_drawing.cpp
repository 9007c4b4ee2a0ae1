/*
 * Paints the radar's markers, the tooltip of one marker, and the Filter button with its sliding
 * list, all from records the caller has filled. Each of the three passes opens canvases on the
 * shared toolkit and ends by rebinding the scene's descriptors, unless it returned early with
 * nothing to draw. Fading goes through the toolkit's interface opacity, so a pass that changes it
 * reads the old value first and puts it back last. Markers and filter rows share one icon routine,
 * so a filter's index and a marker's category must stay the same number.
 */
#include "client/ui/dialogs/radar_drawing.h"

#include "client/render/scene_renderer.h"
#include "client/ui/dialogs/dialog_frame.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace native
{
namespace
{

using namespace palette;

// One line of the filter list. Its position in the array is the flag index, not the order on
// screen: entry 8 stands at y 182, above entry 5 at 204.
struct RadarFilterRow
{
    // Top of the row's 20-pixel band, measured from the window's corner.
    float y;
    std::u16string_view label;
};

// The nine layers' rows by flag index (0..4 under "NPC"; 8, 5, 6, 7 under "Monster").
constexpr std::array<RadarFilterRow, 9> kFilterRows{{{50, u"Potion vendor"},
                                                     {72, u"Warehouse keeper"},
                                                     {94, u"Blacksmith"},
                                                     {116, u"Gate keeper"},
                                                     {138, u"Low level quest ( - Lv.5 )"},
                                                     {204, u"Target monster for selected quest"},
                                                     {244, u"( - Lv.3 )"},
                                                     {266, u"( + Lv.5 )"},
                                                     {182, u"Monsters in view"}}};

// The right and bottom edges are outside, so rectangles that touch never both claim a point: left
// 465 with width 64 takes 465 to 528.
bool Inside(std::int32_t x, std::int32_t y, std::int32_t left, std::int32_t top, std::int32_t w, std::int32_t h)
{
    return x >= left && x < left + w && y >= top && y < top + h;
}

} // namespace

// Keeps only the fraction of the second and folds it at the half: 1.25 gives 0.5, 1.5 gives 1 and
// 1.75 gives 0.5 again.
float TriangleWave(float seconds)
{
    float f = seconds - std::floor(seconds);
    if (f < 0.0f)
        f += 1.0f;
    return f < 0.5f ? 2.0f * f : 2.0f * (1.0f - f);
}

// The box is 14 pixels square around (cx, cy), and the one colour serves both the box's edge and
// the letter.
void DrawLetterBadge(ModernCanvas& canvas, float cx, float cy, const std::array<float, 4>& colour,
                     std::u16string_view letter)
{
    canvas.fillGradientRect(cx - 7, cy - 7, 14, 14, ArgbColour(0xF2070405), ArgbColour(0xF21D0F13), colour,
                            {3, 0, 3, 0});
    canvas.drawText(4, letter, cx + 0.5f, cy - 3, colour, 'c');
}

// Types 0 to 8 are also the row indexes of the filter list, while 9 and 10 come only from markers.
// The pictures are optional: without questStart types 4 and 9 draw nothing, and without questEnd
// type 10 draws nothing.
void DrawRadarMarkerIcon(ModernCanvas& canvas, std::uint8_t type, float cx, float cy, float pulse,
                         std::optional<std::uint32_t> questStart, std::optional<std::uint32_t> questEnd)
{
    switch (type)
    {
    case 0:
        DrawLetterBadge(canvas, cx, cy, Jade, u"P");
        break;
    case 1:
        DrawLetterBadge(canvas, cx, cy, Gold, u"W");
        break;
    case 2:
        DrawLetterBadge(canvas, cx, cy, ArgbColour(0xFFFF8A3C), u"B");
        break;
    case 3:
        DrawLetterBadge(canvas, cx, cy, ArgbColour(0xFF4F9DFF), u"G");
        break;
    case 4:
        // Same picture as type 9, darkened to 62 percent so that the two can be told apart.
        if (questStart)
            canvas.drawTexture(*questStart, cx - 8, cy - 8, 16, 16, {0, 0, 1, 1}, {0.62f, 0.62f, 0.62f, 1});
        break;
    case 5:
        // The pulse moves the diamond from green (0.537, 0.871, 0.161) at 0 to red (1, 0.196,
        // 0.196) at 1.
        canvas.fillDiamond(cx, cy, 5.5f,
                           {0.537f + 0.463f * pulse, 0.871f - 0.675f * pulse, 0.161f + 0.035f * pulse, 1.0f},
                           WithAlphaOf(InkDeep, 0.85f));
        break;
    case 6:
        canvas.drawStatusDot(cx, cy, ArgbColour(0xFFCC8EC4), false);
        break;
    case 7:
        canvas.drawStatusDot(cx, cy, ArgbColour(0xFFC24E85), false);
        break;
    case 8:
        canvas.drawStatusDot(cx, cy, ArgbColour(0xFFD55D38), false);
        break;
    case 9:
    case 10:
        if (const std::optional<std::uint32_t> picture = type == 9 ? questStart : questEnd)
            canvas.drawTexture(*picture, cx - 8, cy - 8, 16, 16, {0, 0, 1, 1}, {1, 1, 1, 1});
        break;
    default:
        break;
    }
}

// Marker positions are taken as interface coordinates, since the canvas sits at (0, 0). The list
// order is the drawing order, so a later marker covers an earlier one.
void DrawRadarMarkers(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                      const std::vector<RadarScreenMarker>& markers, const OriginalInterfaceTextures& textures,
                      float opacity, std::uint32_t windowId, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (markers.empty() || toolkit.pipeline() == nullptr || !textures.loaded)
        return;
    // The mouse is given as (-1, -1) because markers do not react to it here.
    ModernCanvas canvas(toolkit, list, 0, 0, -1, -1, uiWidth, uiHeight, windowId);
    // Read once for the whole list, so that all pulsing markers beat together.
    const float pulse = TriangleWave(canvas.seconds());
    const float saved = toolkit.interfaceOpacity();
    const std::optional<std::uint32_t> start = textures.picture(u"Radar_queststart.tga");
    const std::optional<std::uint32_t> end = textures.picture(u"Radar_questend.tga");
    for (const RadarScreenMarker& marker : markers)
    {
        // Worked out from the saved value each time, never from the marker before, or the fades
        // would multiply along the list. With 0.8 saved, opacity 0.5 and alpha 0.5 the marker is
        // drawn at 0.2.
        toolkit.setInterfaceOpacity(saved * opacity * std::clamp(marker.alpha, 0.0f, 1.0f));
        DrawRadarMarkerIcon(canvas, marker.category, static_cast<float>(marker.x), static_cast<float>(marker.y), pulse,
                            start, end);
    }
    // Without this, whatever is drawn next through the toolkit would inherit the last marker's
    // fade.
    toolkit.setInterfaceOpacity(saved);
    RebindSceneDescriptors(renderer, list);
}

// The box stands to the right of and above the given point, and changes side when it would leave
// the screen on the right or at the top.
void DrawRadarMarkerTooltip(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                            const RadarTooltip& tooltip, std::uint32_t windowId, std::uint32_t uiWidth,
                            std::uint32_t uiHeight)
{
    if (!tooltip.shown || toolkit.pipeline() == nullptr)
        return;
    ModernCanvas canvas(toolkit, list, 0, 0, -1, -1, uiWidth, uiHeight, windowId);
    const bool twoLines = !tooltip.name.empty() && !tooltip.detail.empty();
    // With only one of the two texts present, that one takes the large first line.
    const std::u16string& first = tooltip.name.empty() ? tooltip.detail : tooltip.name;
    // Each text is measured in the font it is drawn with, 5 for the name and 4 for the detail, and
    // the wider one sets the box.
    const float width = twoLines ? static_cast<float>(std::max(canvas.measureText(5, tooltip.name),
                                                               canvas.measureText(4, tooltip.detail)))
                                 : static_cast<float>(canvas.measureText(5, first));
    const float height = twoLines ? 38.0f : 24.0f;
    // Leaves 11 pixels on both sides of the text, matching the left + 11 used when drawing.
    const float box = width + 22.0f;
    float left = static_cast<float>(tooltip.x) + 14.0f;
    // On a 1024-wide screen with x 1000 and a box of 102, left would be 1014 and the box would end
    // at 1116, so it moves to 884.
    if (left + box > static_cast<float>(uiWidth))
        left = static_cast<float>(tooltip.x) - 14.0f - box;
    // The box ends 6 pixels above the point. At y 20 with height 38 the top would be -24, so the
    // box goes below instead, to 38.
    float top = static_cast<float>(tooltip.y) - height - 6.0f;
    if (top < 0.0f)
        top = static_cast<float>(tooltip.y) + 18.0f;
    canvas.fillGradientRect(left, top, box, height, ArgbColour(0xF7070405), ArgbColour(0xF71D0F13), RoseLine,
                            {4, 0, 4, 0});
    canvas.fillRect(left, top + 4, 2, height - 4, Ember);
    canvas.drawText(5, first, left + 11, top + 7, Ivory);
    if (twoLines)
        canvas.drawText(4, tooltip.detail, left + 11, top + 25, Ash);
    RebindSceneDescriptors(renderer, list);
}

// The button and the window are independent: each has its own canvas, and openAmount drives only
// the window's fade and slide. A closing window is still drawn while openAmount runs down, but its
// rows no longer light up.
void DrawRadarFilter(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                     const RadarFilterView& view, const OriginalInterfaceTextures& textures, float opacity,
                     std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (toolkit.pipeline() == nullptr || (!view.buttonShown && view.openAmount <= 0.004f))
        return;
    const float saved = toolkit.interfaceOpacity();
    if (view.buttonShown)
    {
        toolkit.setInterfaceOpacity(saved * opacity);
        ModernCanvas canvas(toolkit, list, view.radarX, view.radarY, view.mouseX, view.mouseY, uiWidth, uiHeight,
                            kRadarFilterButtonCanvasId);
        // This rectangle must match the one given to drawButton below, or the pressed look would
        // answer to a different area.
        const bool over = Inside(view.mouseX - view.radarX, view.mouseY - view.radarY, 465, 559, 64, 18);
        canvas.drawButton({465, 559, 64, 18}, u"Filter", 5, true, view.windowOpen, -1, view.mouseHeld && over, 1);
    }
    const float t = std::clamp(view.openAmount, 0.0f, 1.0f);
    if (t > 0.004f)
    {
        const float windowOpacity = saved * opacity * t;
        toolkit.setInterfaceOpacity(windowOpacity);
        // The slide is 12 pixels at most and ends at 0 when fully open. At t 0.25 it is 9 pixels,
        // so with slideDirection 1 the window stands at windowX - 9.
        const std::int32_t left =
            view.windowX - static_cast<std::int32_t>(std::lround((1.0f - t) * 12.0f)) * view.slideDirection;
        ModernCanvas canvas(toolkit, list, left, view.windowY, view.mouseX, view.mouseY, uiWidth, uiHeight,
                            kRadarFilterWindowCanvasId);
        canvas.drawWindowFrame(272, 344, 220);
        canvas.drawText(2, u"Information filter list", 14, 12, Ivory);
        canvas.fillRect(14, 28, 244, 1, RoseLine);
        canvas.drawText(4, u"NPC", 14, 36, Ash);
        canvas.drawText(4, u"Monster", 14, 168, Ash);
        const float pulse = TriangleWave(canvas.seconds());
        const std::optional<std::uint32_t> start =
            textures.loaded ? textures.picture(u"Radar_queststart.tga") : std::nullopt;
        const std::optional<std::uint32_t> end = textures.loaded ? textures.picture(u"Radar_questend.tga") : std::nullopt;
        // Measured from the slid position, so that hovering follows the rows where they are drawn
        // during the slide.
        const std::int32_t mx = view.mouseX - left;
        const std::int32_t my = view.mouseY - view.windowY;
        // The index picks the flag, the row's place and label, and the icon together, so
        // reordering kFilterRows alone would pair labels with the wrong filters.
        for (std::size_t i = 0; i < kFilterRows.size(); ++i)
        {
            const float y = kFilterRows[i].y;
            // Hover uses ids from 16, the check marks ids from 32 and the buttons 64 and 65. The
            // ranges must stay apart within this canvas.
            const float h =
                canvas.hoverAmount(16 + static_cast<std::uint32_t>(i),
                                   view.windowOpen && Inside(mx, my, 14, static_cast<std::int32_t>(y), 244, 20));
            const float c = canvas.hoverAmount(32 + static_cast<std::uint32_t>(i), view.filters[i]);
            // These three layers depend on the map's spawn data. Without it they are only dimmed,
            // and still show their checked state.
            const bool dimmed = !view.spawnDataAvailable && (i == 5 || i == 6 || i == 7);
            // Set for each row, so that the dimming of one does not carry over to the next.
            toolkit.setInterfaceOpacity(dimmed ? windowOpacity * 0.4f : windowOpacity);
            if (h > 0.01f)
                canvas.fillRect(10, y, 252, 20, WithAlphaOf(Rose, 0.06f * h));
            // A checked box reaches the full Ember edge, while hovering alone stops at 60 percent
            // of the way.
            canvas.fillGradientRect(14, y + 2, 16, 16, Abyss, Abyss, MixColour(RoseLine, Ember, std::max(0.6f * h, c)));
            if (c > 0.01f)
            {
                // The mark grows from the middle of the 16-pixel box: at c 0.5 it is 4 pixels wide
                // and starts 6 pixels in.
                const float side = 8.0f * c;
                canvas.fillRect(14 + (16 - side) / 2, y + 2 + (16 - side) / 2, side, side, WithAlphaOf(Ember, c));
            }
            // Row 4's icon is a picture and needs the textures; the other rows are drawn from
            // shapes and letters.
            if (i != 4 || textures.loaded)
                DrawRadarMarkerIcon(canvas, static_cast<std::uint8_t>(i), 45, y + 10, pulse, start, end);
            canvas.drawText(10, kFilterRows[i].label, 60, y + 6, MixColour(Bone, Ivory, h));
        }
        toolkit.setInterfaceOpacity(windowOpacity);
        canvas.drawText(10, u"Monster with similar level to player's level", 14, 230, Ash);
        if (!view.spawnDataAvailable)
            canvas.drawText(4, u"Spawn data is not available for this map", 14, 292, Amber);
        canvas.drawButton({14, 310, 118, 22}, u"All on", 0, true, false, -1,
                          view.mouseHeld && Inside(mx, my, 14, 310, 118, 22), 64);
        canvas.drawButton({140, 310, 118, 22}, u"All off", 0, true, false, -1,
                          view.mouseHeld && Inside(mx, my, 140, 310, 118, 22), 65);
    }
    toolkit.setInterfaceOpacity(saved);
    RebindSceneDescriptors(renderer, list);
}

} // namespace native
