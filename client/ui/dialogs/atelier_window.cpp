/*
 * Draws the dye window and renders the turning character shown in it. RenderAtelierPreview comes
 * first: it dresses a private copy of the player's model in the chosen colours, draws it into the
 * frame's own target and returns the texture slot. DrawAtelierWindow then takes that slot and
 * draws the panel, the equipment cells and either the colour editor or the rolled colours from the
 * same DyeWindowView, which it does not change. FramePreview serves both, so the model and its
 * floor shadow agree as long as both calls get the same body type.
 */
#include "client/ui/dialogs/atelier_window.h"

#include "client/features/items/dye_window.h"
#include "client/render/bone_palette.h"
#include "client/render/character_model_drawing.h"
#include "client/render/gpu_utilities.h"
#include "client/render/original_glow.h"
#include "client/render/preview_targets.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_pass_helpers.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/ui/dialogs/dialog_kit.h"
#include "client/ui/modern/item_icon_drawing.h"
#include "client/ui/modern/modern_toolkit.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace native
{
namespace
{

namespace pal = palette;

// The preview panel's clip: the target is laid at (-90, 20) and cut to this window rectangle.
constexpr float kPreviewClipX = 20, kPreviewClipY = 60, kPreviewClipW = 292, kPreviewClipH = 432;
// Used both for cutting the texture and in AtelierPreviewProjection, so a change here moves the
// target while the model's origin stays at its place in the window.
constexpr float kPreviewTargetX = -90, kPreviewTargetY = 20;

UiColour RgbColour(const DyeRgb& rgb, float alpha = 1.0f)
{
    return {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, alpha};
}

// Callers test the word for 0 first, since 0 stands for a part without a colour and not for black.
UiColour WordColour(std::uint32_t word) { return RgbColour(DyeWordRgb(word)); }

UiQuad Box(float x, float y, float w, float h)
{
    UiQuad quad;
    quad.x = x;
    quad.y = y;
    quad.width = w;
    quad.height = h;
    return quad;
}

// Binds the scene heap's descriptors again before more of the window is drawn, after an icon,
// after the preview panel and once at the end. Without a renderer or a heap the list is left as it
// is.
void Rebind(SceneRenderer* renderer, platform::gpu::CommandList& list)
{
    if (renderer == nullptr)
        return;
    SceneDeviceResources& gpu = renderer->gpu();
    if (gpu.heap)
        BindSceneDescriptors(gpu.quad.descriptors, list, *gpu.heap);
}

void DrawAtelierItemIcon(SceneRenderer* renderer, platform::gpu::CommandList& list, const ModernCanvas& canvas,
                         std::uint8_t itemType, std::uint8_t itemId, float x, float y, std::uint32_t tint,
                         std::uint32_t width, std::uint32_t height)
{
    if (renderer == nullptr)
        return;
    // The view carries just a type and an id, so a stand-alone item with a count of 1 is made up
    // for the icon drawing.
    InventoryItem item;
    item.type = itemType;
    item.typeId = itemId;
    item.count = 1;
    item.occupied = true;
    // The window's coordinates start at its own corner while the icon is placed in whole screen
    // pixels, so the origin is added before rounding: origin 100.25 and x 341 give 441.
    DrawItemIcon(*renderer, list, item, static_cast<std::int32_t>(std::lround(canvas.originX() + x)),
                 static_cast<std::int32_t>(std::lround(canvas.originY() + y)), 32, tint, width, height, false);
    Rebind(renderer, list);
}

void DrawAtelierSectionHeader(ModernCanvas& canvas, float y, std::u16string_view title)
{
    // The rule lies 8 above the text and spans 332 to 756, the width of the right column. A title
    // at y 64 puts it at 56, level with the top of the preview panel.
    canvas.fillRect(332, y - 8, 424, 1, pal::RoseFaint);
    canvas.fillRect(332, y - 8, 24, 2, pal::Ember);
    canvas.drawText(3, title, 332, y, pal::Ivory);
}

void DrawAtelierSideLabel(ModernCanvas& canvas, const UiRect& button, std::u16string_view text)
{
    // Starts 8 to the right of the button and about level with its middle: for the button at (50,
    // 508), 30 x 26, the text goes to (88, 517).
    canvas.drawText(4, text, static_cast<float>(button.x + button.width + 8),
                    static_cast<float>(button.y) + button.height / 2.0f - 4, pal::Smoke);
}

// A 13 x 13 "not dyeable" badge at a cell's top-right corner.
void DrawNoDyeBadge(ModernCanvas& canvas, float right, float top)
{
    // The badge hangs to the left of the given right edge. The inner square is inset by 3 on each
    // side (3 + 7 + 3 = 13), which leaves a coral ring.
    canvas.fillGradientRect(right - 13, top, 13, 13, pal::Coral, WithAlphaOf(pal::Coral, 0.8f), pal::InkDeep);
    canvas.fillRect(right - 10, top + 3, 7, 7, pal::InkDeep);
}

// The preview panel: frame, bloom, shades, shadow, the rendered model, labels and buttons.
void DrawPreviewPanel(ModernCanvas& canvas, const DyeWindowView& view,
                      std::optional<std::uint32_t> previewSlot, std::uint8_t modelKind)
{
    // The canvas holds the mouse relative to the window, as these rectangles are.
    const bool overPanel = canvas.isMouseOver({16, 56, 300, 440});
    // Turning keeps the panel lit even when the drag takes the mouse outside it.
    const float hover = canvas.hoverAmount(96, overPanel || view.turning);
    UiQuad panel = Box(16, 56, 300, 440);
    panel.cuts = {6, 0, 6, 0};
    panel.fillTop = WithAlphaOf(pal::InkDeep, 0.72f);
    panel.fillBottom = ArgbColour(0x573A0A14);
    panel.strokeColor = WithAlphaOf(pal::Rose, 0.13f + 0.15f * hover);
    panel.hairlineAlpha = 0.05f;
    canvas.addQuad(panel);
    UiQuad bloom = Box(40, 57, 252, 240);
    bloom.kind = UiQuadKind::Bloom;
    bloom.fillTop = bloom.fillBottom = WithAlphaOf(pal::Crimson, 0.09f);
    canvas.addQuad(bloom);
    canvas.fillHorizontalGradient(17, 62, 44, 433, WithAlphaOf(pal::InkDeep, 0.5f), pal::Transparent);
    canvas.fillHorizontalGradient(271, 57, 44, 433, pal::Transparent, WithAlphaOf(pal::InkDeep, 0.5f));

    // The same framing as the rendered model's, which is why the shadow can be drawn here, under a
    // texture that holds no floor.
    const PreviewFraming framing = FramePreview(view, modelKind);
    const float shadow = AtelierShadowFactor(framing);
    if (shadow > 0.01f)
    {
        // Centred on the model's origin and scaled with the zoom. At zoom 1 with the origin at
        // (166, 428) it covers 82 to 250 across and 415 to 441 down.
        UiQuad floor = Box(framing.originX - 84 * framing.zoom, framing.originY - 13 * framing.zoom,
                           168 * framing.zoom, 26 * framing.zoom);
        floor.kind = UiQuadKind::Ellipse;
        floor.fillTop = WithAlphaOf(ArgbColour(0xFF3A0A14), 0.5f * shadow);
        floor.fillBottom = WithAlphaOf(pal::InkDeep, 0.6f * shadow);
        floor.strokeColor = WithAlphaOf(pal::Rose, 0.3f * shadow);
        floor.glowColor = WithAlphaOf(pal::Crimson, 0.28f * shadow);
        floor.glowRadius = 8;
        canvas.addQuad(floor);
    }
    if (previewSlot && view.previewAvailable)
    {
        // The target cut to the clip rectangle, its texture coordinates following the cut.
        const float side = static_cast<float>(kPreviewTargetSide);
        // The clip starts 110 right of and 40 below the target's corner, so with a side of 512 u
        // runs from 110/512 to 402/512 and v from 40/512 to 472/512. The picture is cut and not
        // squeezed: one texel stays one pixel.
        const float u0 = (kPreviewClipX - kPreviewTargetX) / side, v0 = (kPreviewClipY - kPreviewTargetY) / side;
        const float u1 = u0 + kPreviewClipW / side, v1 = v0 + kPreviewClipH / side;
        canvas.drawTexture(*previewSlot, kPreviewClipX, kPreviewClipY, kPreviewClipW, kPreviewClipH, {u0, v0, u1, v1},
                           {1, 1, 1, 1});
    }
    canvas.fillRect(28, 56, 24, 2, pal::Ember);
    canvas.drawText(4, u"Character Preview", 28, 68, pal::Ash);
    if (!view.previewAvailable)
        canvas.drawText(4, u"Preview unavailable", 166, 276, pal::Smoke, 'c');
    canvas.drawText(4, u"Drag to turn - wheel to zoom", 166, 478, WithAlphaOf(pal::Ash, 0.7f + 0.3f * hover), 'c');

    canvas.drawButton({16, 508, 30, 26}, u"<", 0, true, false, -1, false, 80);
    canvas.drawButton({50, 508, 30, 26}, u">", 0, true, false, -1, false, 81);
    DrawAtelierSideLabel(canvas, {50, 508, 30, 26}, u"Turn");
    // The zoom runs from 1 to 2.4; the 0.001 of slack keeps a rounding error at either end from
    // leaving a button enabled that can do nothing.
    canvas.drawButton({124, 508, 30, 26}, u"-", 0, view.zoom > 1.001f, false, -1, false, 82);
    canvas.drawButton({158, 508, 30, 26}, u"+", 0, view.zoom < 2.399f, false, -1, false, 83);
    DrawAtelierSideLabel(canvas, {158, 508, 30, 26}, u"Zoom");
    // Either a zoom or a turn is enough to make Reset useful.
    canvas.drawButton({254, 508, 62, 26}, u"Reset", 0, view.zoom > 1.001f || std::fabs(view.yawDegrees) > 0.01f,
                      false, -1, false, 84);
}

void DrawEquipmentSection(ModernCanvas& canvas, SceneRenderer* renderer, platform::gpu::CommandList& list,
                          const DyeWindowView& view, std::uint32_t width, std::uint32_t height)
{
    DrawAtelierSectionHeader(canvas, 64, u"Equipment");
    for (std::size_t i = 0; i < kDyePlaceCount; ++i)
    {
        const DyePlaceView& place = view.slots[i];
        // Seven cells to a row: place 8 is column 1 of row 1, at x 394 and y 136.
        const float x = 332.0f + 62.0f * static_cast<float>(i % 7), y = 78.0f + 58.0f * static_cast<float>(i / 7);
        const bool over =
            canvas.isMouseOver({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), 50, 50});
        // Hover and selection fade separately, under numbers from 16 and from 48. The blocks are
        // 32 apart, and the preview buttons start at 80, so more than 32 places would make numbers
        // collide.
        const float h = canvas.hoverAmount(16 + static_cast<std::uint32_t>(i), place.worn && over);
        const float s = canvas.hoverAmount(48 + static_cast<std::uint32_t>(i),
                                           place.worn && static_cast<std::int32_t>(i) == view.selectedSlot);
        if (!place.worn)
        {
            // An empty place shows the first letter of its name instead of an icon and skips the
            // hover and selection looks below.
            UiQuad cell = Box(x, y, 50, 50);
            cell.cuts = {5, 0, 5, 0};
            cell.fillTop = cell.fillBottom = pal::Abyss;
            cell.strokeColor = WithAlphaOf(pal::Rose, 0.08f);
            canvas.addQuad(cell);
            canvas.drawText(1, place.name.substr(0, 1), x + 25, y + 17, ArgbColour(0xBF6E5F60), 'c');
            continue;
        }
        // A hovered cell rises by up to 2 pixels; the icon and the badge subtract the same 2 * h
        // so that they move with it.
        UiQuad cell = Box(x, y - 2 * h, 50, 50);
        cell.cuts = {5, 0, 5, 0};
        const UiColour fill = MixColour(pal::Ink, pal::Garnet, 0.7f * s);
        cell.fillTop = MixColour(fill, pal::InkRaised, 0.5f * h);
        cell.fillBottom = fill;
        cell.strokeColor = MixColour(WithAlphaOf(pal::Rose, 0.28f + 0.72f * h), pal::Ember, s);
        cell.strokeWidth = 1 + 0.5f * s;
        if (s > 0.01f)
        {
            cell.glowColor = WithAlphaOf(pal::Crimson, 0.5f * s);
            cell.glowRadius = 6;
        }
        canvas.addQuad(cell);
        // A white tint leaves the icon as it is; a grey one darkens an item that cannot be dyed.
        DrawAtelierItemIcon(renderer, list, canvas, place.itemType, place.itemId, std::round(x + 9),
                            std::round(y + 9 - 2 * h), place.dyeable ? 0xFFFFFFFF : 0xFF555555, width, height);
        if (!place.dyeable)
            DrawNoDyeBadge(canvas, x + 50, y - 2 * h);
    }
    // Must come before the lookup below, which uses the selected place as an index; -1 and numbers
    // past the last place both end here.
    if (view.selectedSlot < 0 || view.selectedSlot >= static_cast<std::int32_t>(kDyePlaceCount))
    {
        canvas.drawText(4, u"Nothing worn can be painted", 332, 198, pal::Smoke);
        return;
    }
    const std::u16string& name = view.slots[static_cast<std::size_t>(view.selectedSlot)].name;
    const std::int32_t nameWidth = canvas.drawText(4, name, 332, 198, pal::Ember);
    // The item name takes what the place name leaves of the 424 wide column. A place name 60 wide
    // puts it at 404 with 352 to fill, which ends at the column's right edge, 756.
    canvas.drawText(5, canvas.elideText(5, view.selectedItemName, 424.0f - nameWidth - 12), nameWidth + 344.0f, 195,
                    pal::Ivory);
}

// A colour square of the preset row or the recent row, with its outline when it is the picked one.
void DrawSmallSwatch(ModernCanvas& canvas, float x, float y, float w, float h, const DyeRgb& rgb, std::uint32_t widget,
                     bool allowed, bool picked)
{
    const bool over = canvas.isMouseOver({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                                          static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)});
    const float hover = canvas.hoverAmount(widget, allowed && over);
    DrawSwatchCard(canvas, x, y, w, h, RgbColour(rgb), 3);
    // The picked colour has a full outline whatever the mouse does; the others get at most 0.7 of
    // it, and a disallowed one does not react to the mouse.
    const float outline = picked ? 1.0f : 0.7f * hover;
    if (outline > 0.01f)
    {
        UiQuad box = Box(x - 1, y - 1, w + 2, h + 2);
        box.cuts = {3, 0, 3, 0};
        box.strokeColor = WithAlphaOf(pal::Ivory, outline);
        canvas.addQuad(box);
    }
}

void DrawColourEditor(ModernCanvas& canvas, const DyeWindowView& view)
{
    ModernToolkit& toolkit = canvas.toolkit();
    const float opacity = toolkit.interfaceOpacity();
    const bool allowed = view.customAllowed;
    // Dims the whole editor through the opacity shared by the toolkit. The end of the function
    // puts the old value back, so an early return in between would leave the rest of the window
    // dim.
    if (!allowed)
        toolkit.setInterfaceOpacity(opacity * 0.35f);
    // The range check guards the index. A part whose word is 0 has no colour yet, so no grid cell,
    // hue or preset is marked as picked.
    const bool partSet = view.currentPart >= 0 && view.currentPart <= 2 &&
                         view.partColours[static_cast<std::size_t>(view.currentPart)] != 0;
    if (!view.dyeItemMode)
    {
        static constexpr std::array<std::u16string_view, 3> kParts{u"Primary", u"Secondary", u"Accent"};
        for (std::size_t j = 0; j < 3; ++j)
        {
            const float x = 332.0f + 144.0f * static_cast<float>(j);
            // Bit j of the mask says whether the item has that part: a mask of 5 enables Primary
            // and Accent but not Secondary.
            const bool enabled = allowed && (view.regionMask >> j & 1) != 0;
            canvas.drawButton({static_cast<std::int32_t>(x), 246, 136, 24}, kParts[j], 5, enabled,
                              static_cast<std::int32_t>(j) == view.currentPart, -1, false, 160 + static_cast<std::uint32_t>(j));
            const std::uint32_t word = view.partColours[j];
            canvas.fillGradientRect(x + 119, 254, 8, 8, word != 0 ? WordColour(word) : pal::Transparent,
                                    word != 0 ? WordColour(word) : pal::Transparent,
                                    word != 0 ? pal::RoseLine : pal::Smoke);
        }
    }
    // The saturation and value grid and the hue strip.
    canvas.fillGradientRect(330, 276, 255, 157, pal::Abyss, pal::Abyss, pal::RoseLine);
    // 18 steps of saturation across and 11 of value down, with full value in the top row. The
    // cells of 13 at a pitch of 14 fill 251 x 153, and a border of 2 makes the frame's 255 x 157.
    for (int m = 0; m <= 17; ++m)
        for (int r = 0; r <= 10; ++r)
        {
            const std::array<float, 4> c = HsvToRgb(view.hue, m / 17.0f, 1.0f - r / 10.0f);
            canvas.fillRect(332.0f + 14 * m, 278.0f + 14 * r, 13, 13, {c[0], c[1], c[2], 1});
        }
    canvas.fillGradientRect(590, 276, 22, 157, pal::Abyss, pal::Abyss, pal::RoseLine);
    // 22 hues, 360/22 degrees apart. The last is about 343.6, so red is not shown twice, and 22
    // rows at a pitch of 7 end level with the grid.
    for (int i = 0; i < 22; ++i)
    {
        const std::array<float, 4> c = HsvToRgb(i * 360.0f / 22.0f, 1, 1);
        canvas.fillRect(592, 278.0f + 7 * i, 18, 6, {c[0], c[1], c[2], 1});
    }
    // Rounding a NaN or an infinity to an integer has no useful result, and the clamp would come
    // too late, so such a value counts as 0.
    const auto finite = [](float v) { return std::isfinite(v) ? v : 0.0f; };
    if (allowed && partSet)
    {
        // Picks the nearest cell: a saturation of 0.5 gives 8.5 and so column 9. Value is turned
        // round because row 0 is the brightest.
        const int cs = std::clamp(static_cast<int>(std::lround(finite(view.saturation) * 17)), 0, 17);
        const int cv = std::clamp(static_cast<int>(std::lround((1 - finite(view.value)) * 10)), 0, 10);
        // Hue is a circle, so it wraps where the other two clamp: 355 degrees rounds to step 22,
        // which is step 0 again.
        int ch = static_cast<int>(std::lround(finite(view.hue) / 360.0f * 22)) % 22;
        // The remainder keeps the sign of the hue: -20 degrees gives -1, which becomes step 21.
        if (ch < 0)
            ch += 22;
        DrawSelectionOutline(canvas, 332.0f + 14 * cs, 278.0f + 14 * cv, 13, 13);
        DrawSelectionOutline(canvas, 592, 278.0f + 7 * ch, 18, 6);
        DrawSwatchCard(canvas, 620, 278, 136, 26, RgbColour(view.pickedRgb), 4);
    }
    else
        DrawEmptyChip(canvas, 620, 278, 136, 26, 4);
    static constexpr std::array<std::u16string_view, 3> kChannels{u"R", u"G", u"B"};
    const std::array<UiColour, 3> channelColours{pal::Coral, pal::Jade, ArgbColour(0xFF4F9DFF)};
    for (std::size_t c = 0; c < 3; ++c)
    {
        const float y = 312.0f + 24.0f * static_cast<float>(c);
        canvas.drawText(4, kChannels[c], 624, y + 7, pal::Ash);
        // The digits are plain ASCII, so copying them character by character into UTF-16 is
        // enough.
        canvas.drawText(7, std::u16string(u"") + [&] {
            const std::string digits = std::to_string(view.pickedRgb[c]);
            return std::u16string(digits.begin(), digits.end());
        }(), 701, y + 3, pal::Ivory, 'c');
        canvas.fillRect(674, y + 17, 54, 2, pal::Abyss);
        // The bar's full length of 54 stands for 255; a channel at 85 fills 18.
        canvas.fillRect(674, y + 17, view.pickedRgb[c] * 54.0f / 255.0f, 2, WithAlphaOf(channelColours[c], 0.85f));
        canvas.drawButton({646, static_cast<std::int32_t>(y), 22, 20}, u"-", 0, allowed, false, -1, false,
                          176 + static_cast<std::uint32_t>(c));
        canvas.drawButton({734, static_cast<std::int32_t>(y), 22, 20}, u"+", 0, allowed, false, -1, false,
                          184 + static_cast<std::uint32_t>(c));
    }
    // Four to a row: preset 5 lands at x 655, y 412. Four swatches of 31 with gaps of 4 make 136,
    // the width of the picked colour's card above.
    for (std::size_t k = 0; k < view.presets.size(); ++k)
        DrawSmallSwatch(canvas, 620.0f + 35.0f * static_cast<float>(k % 4), 388.0f + 24.0f * static_cast<float>(k / 4),
                        31, 20, view.presets[k], 192 + static_cast<std::uint32_t>(k), allowed,
                        partSet && view.presets[k] == view.pickedRgb);
    if (!view.dyeItemMode)
    {
        canvas.drawText(4, u"Recent", 332, 452, pal::Ash);
        // Eight is what fits: the last swatch ends at 392 + 7 * 32 + 26 = 642, just before Copy at
        // 654.
        for (std::size_t m = 0; m < view.recent.size() && m < 8; ++m)
            DrawSmallSwatch(canvas, 392.0f + 32.0f * static_cast<float>(m), 446, 26, 18, view.recent[m],
                            512 + static_cast<std::uint32_t>(m), allowed, partSet && view.recent[m] == view.pickedRgb);
        canvas.drawButton({654, 444, 48, 22}, u"Copy", 0, allowed, false, -1, false, 224);
        canvas.drawButton({708, 444, 48, 22}, u"Paste", 0, allowed, false, -1, false, 225);
    }
    toolkit.setInterfaceOpacity(opacity);
}

void DrawRolledColours(ModernCanvas& canvas, SceneRenderer* renderer, platform::gpu::CommandList& list,
                       const DyeWindowView& view, std::uint32_t width, std::uint32_t height)
{
    for (std::size_t m = 0; m < kDyeChoiceCount; ++m)
    {
        // Five to a row: choice 7 is column 2 of row 1, at x 508 and y 288.
        const float x = 332.0f + 88.0f * static_cast<float>(m % 5), y = 246.0f + 42.0f * static_cast<float>(m / 5);
        const bool over =
            canvas.isMouseOver({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), 72, 36});
        // Hover numbers start at 768 and selection numbers at 784, so the two blocks stay apart
        // for up to 16 choices. While a roll runs, or for an invalid colour, the cell does not
        // react.
        const float hover = canvas.hoverAmount(768 + static_cast<std::uint32_t>(m), view.rolledValid[m] && !view.rolling && over);
        const float sel = canvas.hoverAmount(784 + static_cast<std::uint32_t>(m),
                                             static_cast<std::int32_t>(m) == view.selectedRolled);
        UiQuad cell = Box(x, y, 72, 36);
        cell.cuts = {6, 0, 6, 0};
        cell.fillTop = pal::Abyss;
        cell.fillBottom = WithAlphaOf(pal::InkDark, 0.95f);
        cell.strokeColor = MixColour(WithAlphaOf(pal::Rose, 0.28f + 0.37f * hover), pal::Gold, sel);
        cell.strokeWidth = 1 + sel;
        if (sel > 0.01f)
        {
            cell.glowColor = WithAlphaOf(pal::Gold, 0.36f * sel);
            cell.glowRadius = 7;
        }
        canvas.addQuad(cell);
        // The colours stay hidden until the roll has ended, even those still marked valid.
        if (view.rolling)
        {
            // The sine is brought to 0.15 to 0.65, and each cell lags the one before by 0.9
            // radians, so the pulse travels through the cells in order.
            const float pulse = (0.5f * std::sin(6 * canvas.seconds() - 0.9f * static_cast<float>(m)) + 0.5f) * 0.5f + 0.15f;
            canvas.fillDiamond(x + 36, y + 18, 5, WithAlphaOf(pal::Ember, pulse), pal::Transparent);
            continue;
        }
        if (!view.rolledValid[m])
        {
            canvas.fillDiamond(x + 36, y + 18, 4, pal::Transparent, pal::RoseLine);
            continue;
        }
        // The swatch grows under the mouse inside a cell of fixed size: an inset of 8 gives 56 x
        // 20, one of 6 gives 60 x 24.
        const float inset = 8 - 2 * hover;
        DrawSwatchCard(canvas, x + inset, y + inset, 72 - 2 * inset, 36 - 2 * inset, RgbColour(view.rolled[m]), 4);
        if (sel > 0.01f)
            canvas.fillDiamond(x + 62, y + 10, 5.5f * sel, pal::Gold, pal::InkDeep);
    }
    // What the item wears now against what is picked.
    canvas.fillGradientRect(332, 334, 424, 96, WithAlphaOf(pal::InkDark, 0.7f), WithAlphaOf(pal::InkDeep, 0.6f),
                            pal::RoseFaint, {6, 0, 6, 0});
    canvas.drawText(4, u"Current", 346, 346, pal::Ash);
    if (view.itemDyed)
        DrawSwatchCard(canvas, 346, 362, 40, 40, RgbColour(view.currentDyeRgb), 4);
    else
        DrawEmptyChip(canvas, 346, 362, 40, 40, 4);
    canvas.drawText(5, view.itemDyed ? u"Dyed" : u"Original", 398, 377, view.itemDyed ? pal::Bone : pal::Ash);
    // The range test comes first because it guards the lookup in rolledValid; a selected cell
    // without a valid colour counts as nothing picked.
    const bool picked = view.selectedRolled >= 0 && view.selectedRolled < static_cast<std::int32_t>(kDyeChoiceCount) &&
                        view.rolledValid[static_cast<std::size_t>(view.selectedRolled)];
    const float arrow = canvas.hoverAmount(136, picked && !view.rolling);
    const UiColour arrowColour = MixColour(pal::Smoke, pal::Gold, arrow);
    canvas.fillRect(526, 381.25f, 24, 1.5f, arrowColour);
    canvas.drawGlyph(1, 552, 382, 16, arrowColour, pal::InkDark);
    canvas.drawText(4, u"Picked", 572, 346, MixColour(pal::Ash, pal::Gold, arrow));
    if (picked)
    {
        DrawSwatchCard(canvas, 572, 362, 40, 40, RgbColour(view.rolled[static_cast<std::size_t>(view.selectedRolled)]), 4);
        // The choices count from 0 inside the view but from 1 for the player.
        const std::string number = std::to_string(view.selectedRolled + 1);
        canvas.drawText(5, u"Colour " + std::u16string(number.begin(), number.end()), 624, 377, pal::Ivory);
    }
    else
    {
        DrawEmptyChip(canvas, 572, 362, 40, 40, 4);
        canvas.drawText(5, u"Pick a colour", 624, 377, pal::Ash);
    }
    canvas.drawText(4, u"The colour you pick is the colour applied.", 346, 413, pal::Ash);
    // The dye item in the bags.
    canvas.fillGradientRect(332, 444, 424, 44, WithAlphaOf(pal::InkDark, 0.7f), WithAlphaOf(pal::InkDeep, 0.6f),
                            pal::RoseFaint, {4, 0, 4, 0});
    // Type and id both 0 mean that there is no dye item; a type of 0 with another id is still an
    // item.
    DrawDialogItemSlot(canvas, 342, 450, view.dyeItemType != 0 || view.dyeItemId != 0, 137);
    if (view.dyeItemType != 0 || view.dyeItemId != 0)
        DrawAtelierItemIcon(renderer, list, canvas, view.dyeItemType, view.dyeItemId, 342, 450, 0xFFFFFFFF, width,
                            height);
    const std::string count = std::to_string(view.dyeItemCount);
    const std::int32_t countWidth = canvas.drawText(7, u"x" + std::u16string(count.begin(), count.end()), 742, 460,
                                                    view.dyeItemCount > 0 ? pal::Gold : pal::Coral, 'r');
    canvas.drawText(4, u"Dye item", 388, 453, pal::Ash);
    // The name may fill the space from 388 to the count, which is right-aligned at 742: 354 less
    // the count's width and a gap of 12.
    canvas.drawText(5, canvas.elideText(5, view.dyeItemName, 354.0f - countWidth - 12), 388, 467, pal::Ivory);
}

} // namespace

// Gives the model's scale and the window position of its origin. The drawn shadow and the
// projection both start from it, so a change here moves them together.
PreviewFraming FramePreview(const DyeWindowView& view, std::uint8_t modelKind)
{
    PreviewFraming framing;
    // Pixels per model unit at zoom 1, smaller for kind 3.
    framing.base = modelKind == 3 ? 130.0f : 156.0f;
    // A zoom that is not finite counts as 1; otherwise it would pass through the clamp or spread
    // into the positions below.
    framing.zoom = std::isfinite(view.zoom) ? std::clamp(view.zoom, 1.0f, 2.4f) : 1.0f;
    float petShift = 0;
    if (view.selectedSlot >= 0 && view.selectedSlot < static_cast<std::int32_t>(kDyePlaceCount) &&
        view.slots[static_cast<std::size_t>(view.selectedSlot)].slot == 14)
        petShift = ((framing.zoom - 1) / 1.4f + (framing.zoom - 1)) * 100.0f;
    // With slot 14 selected, zooming in slides the view to the side. At zoom 2.4 the shift is (1 +
    // 1.4) * 100 = 240, so originX is -74 and petX is 240 - 74 = 166, the panel's centre; at zoom
    // 1 the shift is 0 and petX is 266.
    framing.originX = 166 - petShift;
    // Moves the origin down as the model grows, so the point framingFactor units above it keeps
    // its height. With a factor of 1 and a base of 156 that point lies at 272 for zoom 1 and zoom
    // 2 alike.
    framing.originY = 428 + framing.base * view.framingFactor * (framing.zoom - 1);
    framing.petX = 100 * framing.zoom + framing.originX;
    return framing;
}

std::array<std::array<float, 4>, 4> AtelierPreviewProjection(const PreviewFraming& framing, float yawDegrees)
{
    // Row vectors: turn by -yaw about the vertical, scale to pixels, move the origin to its place
    // in the 512 x 512 target (left edge at window x -90, bottom at window y 532), then pixels
    // to clip space; depth z / 1600 + 0.5 in pixels.
    const float s = framing.base * framing.zoom;
    const float a = -yawDegrees * std::numbers::pi_v<float> / 180.0f;
    const float c = std::cos(a), n = std::sin(a);
    // Distances from the target's left and bottom edges, since clip space counts upwards while the
    // window counts down. The origin (166, 428) gives 256 and 104, so x becomes 0, the middle of
    // the target.
    const float px = framing.originX - kPreviewTargetX;
    const float py = (kPreviewTargetY + kPreviewTargetSide) - framing.originY;
    // 256 is half the target's side, which turns pixels into the clip range of -1 to 1. The last
    // column keeps w at 1, so the view has no perspective and zooming changes the size alone.
    return {{{c * s / 256.0f, 0, -n * s / 1600.0f, 0},
             {0, s / 256.0f, 0, 0},
             {n * s / 256.0f, 0, c * s / 1600.0f, 0},
             {px / 256.0f - 1.0f, py / 256.0f - 1.0f, 0.5f, 1}}};
}

float AtelierShadowFactor(const PreviewFraming& framing)
{
    // The gaps between the shadow ellipse and the panel's left (16), right (316) and bottom (496)
    // edges; a gap turns negative once the ellipse crosses that edge.
    const float left = framing.originX - 84 * framing.zoom - 16;
    const float right = 316 - (framing.originX + 84 * framing.zoom);
    const float bottom = 496 - (framing.originY + 13 * framing.zoom);
    const float d = std::min({left, right, bottom});
    // Fades the shadow out before it would spill over the frame: full from a gap of 30, half at
    // 22, gone at 14. At zoom 1 with the origin at (166, 428) the smallest gap is 55, so the
    // factor is 1.
    return std::clamp((d - 14) / 16, 0.0f, 1.0f);
}

void DrawSwatchCard(ModernCanvas& canvas, float x, float y, float width, float height, const UiColour& colour,
                    float cut)
{
    // Light falls from above: the top moves 14% towards white, the bottom drops to 78% and the
    // border to 45%. A channel of 0.5 becomes 0.57, 0.39 and 0.225. An alpha of 1 stays 1
    // throughout.
    const auto lighten = [](float c) { return c + (1 - c) * 0.14f; };
    const UiColour top{lighten(colour[0]), lighten(colour[1]), lighten(colour[2]), lighten(colour[3])};
    const UiColour bottom{colour[0] * 0.78f, colour[1] * 0.78f, colour[2] * 0.78f, colour[3] + (1 - colour[3]) * 0.22f};
    const UiColour border{colour[0] * 0.45f, colour[1] * 0.45f, colour[2] * 0.45f, colour[3] + (1 - colour[3]) * 0.55f};
    canvas.fillGradientRect(x, y, width, height, top, bottom, border, {cut, 0, cut, 0});
    // The light line starts after the cut corner at the top left and the dark line below stops
    // before the one at the bottom right, so neither sticks out of the card.
    canvas.fillRect(x + cut + 1, y + 1, width - cut - 2, 1, {1, 1, 1, 0.24f});
    canvas.fillRect(x + 1, y + height - 2, width - cut - 2, 1, {0, 0, 0, 0.22f});
}

void DrawEmptyChip(ModernCanvas& canvas, float x, float y, float width, float height, float cut)
{
    canvas.fillGradientRect(x, y, width, height, pal::Abyss, pal::InkDeep, pal::RoseLine, {cut, 0, cut, 0});
    // The mark in the middle follows the shorter side, so a wide chip and a square one look alike:
    // 136 x 26 gives 10.92. The max keeps the corner cuts from going negative on a tiny chip.
    const float e = 0.42f * std::min(width, height);
    const float cuts = std::max(e - 1, 0.0f);
    canvas.fillGradientRect(x + (width - e) / 2, y + (height - e) / 2, e, e, pal::Smoke, pal::Smoke, pal::Transparent,
                            {cuts, cuts, cuts, cuts});
}

void DrawSelectionOutline(ModernCanvas& canvas, float x, float y, float width, float height)
{
    // The upright strips leave out the corner pixels, which the level strips have drawn already; a
    // translucent colour would come out darker where the two overlapped.
    const auto outline = [&](float left, float top, float w, float h, const UiColour& colour)
    {
        canvas.fillRect(left, top, w, 1, colour);
        canvas.fillRect(left, top + h - 1, w, 1, colour);
        canvas.fillRect(left, top + 1, 1, h - 2, colour);
        canvas.fillRect(left + w - 1, top + 1, 1, h - 2, colour);
    };
    // A dark ring 2 pixels out and an ivory one 1 pixel out, so the mark shows on pale and on dark
    // colours. Around a 13 x 13 cell they measure 17 and 15.
    outline(x - 2, y - 2, width + 4, height + 4, {0, 0, 0, 0.85f});
    outline(x - 1, y - 1, width + 2, height + 2, pal::Ivory);
}

// Records the model into the target of the current frame slot and returns the texture slot for
// DrawAtelierWindow, or nothing when the preview cannot be drawn. It must be recorded before the
// window that samples it, and past the early exits it hands the list back with the interface's
// target set.
std::optional<std::uint32_t> RenderAtelierPreview(SceneRenderer& renderer, platform::gpu::CommandList& list,
                                                  const DyeWindowView& view, std::uint8_t bodyType,
                                                  const StatusHudFrame& frame, InventoryPreviewState& state,
                                                  std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    const PreviewTargets& targets = renderer.resources().modelPreviews;
    // Checked before anything is recorded, so an early return leaves the list as it was. The test
    // of the frame slot also guards the lookup in the targets that follows it.
    if (!view.visible || !frame.localModel || frame.frameSlot >= 3 || frame.backBuffer.ptr == 0 ||
        !targets.targetViews || !targets.depthViews || !targets.targets[frame.frameSlot] ||
        !PreviewPipelinesFit(renderer))
        return std::nullopt;
    const UploadedCharacterModel& source = *frame.localModel;
    const CharacterActionRow* first = nullptr;
    // A model with an action table needs action 0 with a clip; one without a table goes on with no
    // row, and its clock then stays at 0.
    if (source.actions)
    {
        const auto found = source.actions->rows.find(0);
        if (found == source.actions->rows.end() || !found->second.clip)
            return std::nullopt;
        first = &found->second;
    }
    SceneDeviceResources& gpu = renderer.gpu();
    // The copy is made once per model; the old one waits out the frames in flight.
    if (state.source != frame.localModel || !state.copy)
    {
        // A copy of its own lets the dye words below change without recolouring the player's model
        // in the world. It is made before the state is touched, so a failure that throws leaves
        // the old pair in place.
        std::shared_ptr<CharacterModel> copy = CopyPreviewCharacterModel(*gpu.device, source.model);
        if (state.copy)
        {
            gpu.retireList.retireShared(gpu.frameNumber, state.copy);
            gpu.retireList.retireShared(gpu.frameNumber, state.source);
        }
        state.copy = std::move(copy);
        state.source = frame.localModel;
    }
    // Dressed in the colours being chosen.
    for (std::size_t k = 0; k < state.copy->dyes.size() && k < view.previewDyes.size(); ++k)
        state.copy->dyes[k].words = view.previewDyes[k];
    const float frames = first != nullptr ? static_cast<float>(first->lastFrame()) : 0.0f;
    // The clock counts animation frames, 30 to the second. The clamp limits a step to 3 frames, so
    // a long stall does not make the pose leap.
    state.clock += std::clamp(frame.frameTime, 0.0f, 0.1f) * 30.0f;
    // Written as a negation so that a NaN clock and a length of 0 also reset it; at the end of the
    // clip it starts again from 0.
    if (!(state.clock < frames))
        state.clock = 0;

    platform::gpu::Resource& colour = *targets.targets[frame.frameSlot];
    const std::uint32_t rtvIncrement = gpu.device->descriptorHandleIncrementSize(platform::gpu::DescriptorHeapType::Rtv);
    // Every frame slot has its own colour target, so this frame does not draw over one that an
    // earlier frame may still be reading. The depth view is shared and is cleared on each render.
    const platform::gpu::CpuDescriptorHandle rtv{targets.targetViews->cpuStart().ptr +
                                                 std::uintptr_t{frame.frameSlot} * rtvIncrement};
    const platform::gpu::CpuDescriptorHandle dsv = targets.depthViews->cpuStart();
    // The target rests in the shader-readable state between renders; the transition after the
    // drawing must put it back there, or the next render would start from the wrong state.
    TransitionResource(list, colour, platform::gpu::kStatePixelShaderResource, platform::gpu::kStateRenderTarget);
    // Cleared to transparent, so that the pixels around the model carry no colour of their own
    // into the panel.
    list.clearRenderTargetView(rtv, {0, 0, 0, 0});
    list.clearDepthStencilView(dsv, 1.0f);
    list.omSetRenderTargets(1, &rtv, &dsv);
    const platform::gpu::Viewport viewport{0, 0, static_cast<float>(kPreviewTargetSide),
                                           static_cast<float>(kPreviewTargetSide), 0, 1};
    list.rsSetViewports(1, &viewport);
    const platform::gpu::Rect scissor{0, 0, static_cast<std::int32_t>(kPreviewTargetSide),
                                      static_cast<std::int32_t>(kPreviewTargetSide)};
    list.rsSetScissorRects(1, &scissor);
    renderer.bindSceneRoot(list);
    // The heap bound here must be the one handed to the model drawing below, because the
    // descriptors it uses are looked up in the bound heap.
    platform::gpu::DescriptorHeap& heap = frame.modelHeap != nullptr ? *frame.modelHeap : *gpu.heap;
    BindSceneDescriptors(gpu.quad.descriptors, list, heap);

    const Pose pose = PoseOfAction(source.actions.get(), 0, state.clock);
    // The body type picks the scale in FramePreview, so the window has to be drawn with the same
    // value as its modelKind or the shadow would not match the model.
    SetTransform(list, AtelierPreviewProjection(FramePreview(view, bodyType), view.yawDegrees));
    CharacterDrawRenderer drawing = CharacterDrawingOf(renderer);
    // The preview is not part of the world, so its model must not be recorded among the scene's
    // shadow casters.
    drawing.recordShadowCasters = false;
    drawing.shadowCasters = nullptr;
    DrawCharacterModel(drawing, list, *state.copy, pose, frame.frameSlot, 0, heap, 1.0f, false, {});
    DrawCharacterModel(drawing, list, *state.copy, pose, frame.frameSlot, 1, heap, 1.0f, false, {});
    TransitionResource(list, colour, platform::gpu::kStateRenderTarget, platform::gpu::kStatePixelShaderResource);
    ++state.renders;
    // The preview has replaced the render target, viewport and scissor; without this the interface
    // would go on drawing into the preview.
    RestoreInterfaceTarget(renderer, list, frame.backBuffer, uiWidth, uiHeight);
    // The texture slots of the targets follow one another in the order of the frame slots.
    return targets.firstSlot + frame.frameSlot;
}

// Draws the frame, the preview panel, the equipment and the colour section in that order, then the
// status line and the buttons. Returns false without drawing when the window is hidden or the
// toolkit has no pipeline. A missing renderer still gives a window, just without item icons.
bool DrawAtelierWindow(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                       const DyeWindowView& view, std::uint32_t viewWidth, std::uint32_t viewHeight,
                       std::optional<std::uint32_t> previewSlot, std::uint8_t modelKind)
{
    if (!view.visible || toolkit.pipeline() == nullptr)
        return false;
    const float opacity = toolkit.interfaceOpacity();
    ModernCanvas canvas(toolkit, list, view.originX, view.originY, view.mouseX, view.mouseY, viewWidth, viewHeight,
                        kAtelierWindowId);
    canvas.drawWindowFrame(kAtelierWidth, kAtelierHeight, 520);
    canvas.fillRect(1, 43, 770, 1, pal::RoseFaint);
    const std::int32_t title = canvas.drawText(2, u"Painting", 22, 17, pal::Ivory);
    canvas.drawText(4, u"// Atelier", static_cast<float>(title) + 32, 18, pal::Ash);
    canvas.drawTagChip(view.dyeItemMode ? u"Dye item" : u"Free colour", 726, 13, pal::Ash);
    canvas.drawButton({738, 11, 22, 22}, u"", 7, true, false, -1, false, 1);

    DrawPreviewPanel(canvas, view, previewSlot, modelKind);
    Rebind(renderer, list);
    DrawEquipmentSection(canvas, renderer, list, view, viewWidth, viewHeight);

    DrawAtelierSectionHeader(canvas, 222, u"Colours");
    // The choice between rolled and custom colours exists with a dye item alone, and Reroll is
    // disabled on the custom page.
    if (view.dyeItemMode)
    {
        canvas.drawButton({482, 216, 70, 22}, u"Rolled", 5, true, !view.customMode, -1, false, 146);
        canvas.drawButton({556, 216, 70, 22}, u"Custom", 5, true, view.customMode, -1, false, 147);
        canvas.drawButton({680, 216, 76, 22}, u"Reroll", 0, view.rerollAllowed && !view.customMode, false, -1, false,
                          144);
    }
    // Free colour uses the editor whatever customMode says; with a dye item, customMode decides
    // between the two.
    if (!view.dyeItemMode || view.customMode)
        DrawColourEditor(canvas, view);
    else
        DrawRolledColours(canvas, renderer, list, view, viewWidth, viewHeight);

    if (!view.status.empty())
        canvas.drawText(4, canvas.elideText(4, view.status, 424), 332, 494, pal::Gold);

    // Without a dye item both buttons depend on the editor being allowed; with one they follow
    // their own flags alone.
    const bool editorInUse = view.dyeItemMode || view.customAllowed;
    canvas.drawButton({516, 508, 72, 26}, view.dyeItemMode ? u"Clear" : u"Reset", 0, editorInUse && view.clearEnabled,
                      false, -1, false, 240);
    canvas.drawButton({594, 508, 72, 26}, u"Close", 0, true, false, -1, false, 241);
    canvas.drawButton({672, 508, 84, 26}, view.dyeItemMode ? u"Dye" : u"Apply", 1, editorInUse && view.applyEnabled,
                      false, -1, false, 242);
    // The opacity belongs to the toolkit and outlives this window, so it leaves with the value it
    // came with.
    toolkit.setInterfaceOpacity(opacity);
    Rebind(renderer, list);
    return true;
}

} // namespace native
