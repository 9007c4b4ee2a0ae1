/*
 * Draws the cape customisation window from a view record, back to front. A first canvas paints the
 * panels, buttons, palette and texts; once its scope ends the scene descriptors are bound again
 * for the item icon. A second canvas at the same origin then adds the preview, the tinted layer
 * pictures and the selection mark, which appear only while a cape is in the slot and a renderer is
 * given. The notice box comes last, over everything else, and does not depend on the cape.
 */
#include "client/ui/dialogs/cape_window_drawing.h"

#include "client/data/tables/emblem_artwork.h"
#include "client/render/preview_targets.h"
#include "client/render/scene_renderer.h"
#include "client/ui/dialogs/dialog_frame.h"
#include "client/ui/dialogs/dialog_kit.h"
#include "client/ui/dialogs/dialog_layout.h"
#include "client/ui/modern/item_icon_drawing.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"

#include <algorithm>
#include <array>

namespace native
{
namespace
{

namespace capePalette = dialog_palette;

// Unpacks 0xAARRGGBB into red, green, blue and alpha from 0 to 1: 0xFF804020 becomes about 0.50,
// 0.25, 0.13 and 1.
UiColour CapeArgb(std::uint32_t argb)
{
    return UiColour{static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                    static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24) / 255.0f};
}

// Blends linearly, alpha included: t = 0 gives a and t = 1 gives b. t is not clamped, so the
// caller has to keep it within 0 to 1.
UiColour CapeMix(const UiColour& a, const UiColour& b, float t)
{
    return UiColour{a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t,
                    a[3] + (b[3] - a[3]) * t};
}

// The top of each row's 64 by 64 picture. The frames of the first pass and the pictures of the
// second both use these values, so a row moves as a whole; the arrow buttons take their places
// from CapeButtonRect instead.
constexpr std::array<std::int32_t, 3> kCapeRowTops{87, 228, 369};
constexpr std::array<const char16_t*, 3> kCapeRowLabels{u"Front Pattern", u"Back Pattern", u"Emblem"};
constexpr UiColour kCapePanelFill{5 / 255.0f, 3 / 255.0f, 4 / 255.0f, 0.5f};

} // namespace

bool DrawModernCapeCustomizationWindow(ModernToolkit& toolkit, SceneRenderer* renderer,
                                       const OriginalInterfaceTextures* textures, platform::gpu::CommandList& list,
                                       const CapeCustomizationView& view, std::int32_t mouseX, std::int32_t mouseY,
                                       std::uint32_t uiWidth, std::uint32_t uiHeight,
                                       std::optional<std::uint32_t> previewSlot, const PreviewDrawn* placed)
{
    if (!view.open || toolkit.pipeline() == nullptr)
        return false;
    {
        ModernCanvas canvas(toolkit, list, view.x, view.y, mouseX, mouseY, uiWidth, uiHeight, kCapeWindowCanvasId);
        canvas.drawWindowFrame(648, 512, 300);
        canvas.drawText(2, u"Cape Customization", 268, 17, capePalette::White);
        canvas.drawButton(UiRect{614, 11, 22, 22}, u"", 7, true, false, -1, view.closeState == kButtonPressed, 35584);
        canvas.fillRect(250, 14, 1, 484, capePalette::Rule);
        canvas.drawText(4, u"Preview", 18, 20, capePalette::Gold);
        canvas.fillGradientRect(14, 34, 222, 360, kCapePanelFill, kCapePanelFill, capePalette::Rule);
        canvas.drawText(4, u"Amount", 60, 412, capePalette::Gold);
        canvas.fillGradientRect(110, 406, 121, 20, capePalette::Ink, capePalette::Ink, capePalette::RuleStrong);
        // The buttons stand where the cape layout table puts them (rows 2 to 7: the arrows).
        DrawModernStateButton(canvas, CapeButtonRect(0), u"Combine", 1, view.combineState, 35600);
        DrawModernStateButton(canvas, CapeButtonRect(1), u"Delete", 2, view.deleteState, 35601);
        // Each row owns two consecutive buttons, states and ids. Row 2, for example, uses
        // rectangles 6 and 7, arrowStates 4 and 5, and ids 35606 and 35607.
        for (std::size_t r = 0; r < 3; ++r)
        {
            const float y = static_cast<float>(kCapeRowTops[r]);
            canvas.drawText(4, kCapeRowLabels[r], 323, y - 16, capePalette::Gold, 'c');
            // The frame is 68 wide and starts 2 above and 2 left of the picture drawn later at x
            // 291, which leaves a border of 2 on every side.
            canvas.fillGradientRect(289, y - 2, 68, 68, capePalette::Ink, capePalette::Ink, capePalette::RuleStrong, {5, 0, 5, 0});
            const auto id = static_cast<std::uint32_t>(2 * r);
            const auto row = static_cast<std::int32_t>(2 * r);
            DrawModernStateButton(canvas, CapeButtonRect(2 + row), u"<", 0, view.arrowStates[2 * r], 35602 + id);
            DrawModernStateButton(canvas, CapeButtonRect(3 + row), u">", 0, view.arrowStates[2 * r + 1], 35603 + id);
        }
        DrawDialogItemSlot(canvas, 560, 81, view.capeShown, 35616);
        canvas.drawText(4, u"Cape", 576, 123, capePalette::Gold, 'c');
        canvas.drawText(4, u"Color", 509, 205, capePalette::Gold, 'c');
        // The palette is a 6 by 6 grid of 30-wide squares at a pitch of 34. Colour 8 is column 2,
        // row 1, so it stands at 409 + 68 = 477 and 221 + 34 = 255.
        for (std::int32_t i = 0; i < 36; ++i)
        {
            const float sx = static_cast<float>(409 + 34 * (i % 6)), sy = static_cast<float>(221 + 34 * (i / 6));
            const bool under = canvas.isMouseOver(UiRect{static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy), 30, 30});
            // Each square has an id of its own, 35648 to 35683, clear of the button and slot ids
            // above, so that its hover amount is kept apart from theirs.
            const float hover = canvas.hoverAmount(35648 + static_cast<std::uint32_t>(i), under);
            // The alpha byte is forced to 255 so that the square is opaque whatever the palette
            // entry holds there.
            const UiColour fill = CapeArgb(PaletteColor(static_cast<std::uint8_t>(i)) | 0xFF000000u);
            canvas.fillGradientRect(sx, sy, 30, 30, fill, fill, CapeMix(capePalette::RuleStrong, capePalette::White, hover));
        }
        for (const CapeTextView& text : view.texts)
            canvas.drawText(10, text.text, static_cast<float>(text.x), static_cast<float>(text.y),
                            ModernTextColour(text.colour), text.rightAligned ? 'r' : 'l');
        if (!view.capeName.empty())
            canvas.drawText(4, view.capeName, 576, 140, capePalette::White, 'c');
    }
    RebindSceneDescriptors(renderer, list);
    if (view.capeShown && renderer != nullptr)
    {
        // The icon drawing takes an inventory item, so a temporary one is filled from the view's
        // type and id with a count of one.
        InventoryItem cape;
        cape.type = view.capeItemType;
        cape.typeId = view.capeItemId;
        cape.count = 1;
        cape.occupied = true;
        // The icon is placed in screen coordinates, hence the added window origin; 560 and 81
        // repeat the slot position of the first pass and must change with it.
        DrawItemIcon(*renderer, list, cape, view.x + 560, view.y + 81, 32, 0xFFFFFFFF, uiWidth, uiHeight, false);
        // A new canvas with the same origin and id, opened after the icon call because the first
        // one has already gone out of scope.
        ModernCanvas canvas(toolkit, list, view.x, view.y, mouseX, mouseY, uiWidth, uiHeight, kCapeWindowCanvasId);
        // The placed model takes precedence: when it is given, previewSlot is ignored even if the
        // composite yields no quad.
        if (placed != nullptr)
        {
            // The cape's own model at the emblem camera, shown inside the preview panel only.
            const PreviewRect panel{static_cast<float>(view.x + 14), static_cast<float>(view.y + 34), 222, 360};
            // The panel and the resulting quad are in screen space while the canvas works relative
            // to the window, so the window origin is subtracted again. No quad means that nothing
            // is drawn in the panel.
            if (const std::optional<PreviewComposite> quad =
                    PreviewCompositeQuad(placed->left, placed->bottom, static_cast<float>(uiHeight), panel))
                canvas.drawTexture(placed->heapSlot, quad->quad.x - static_cast<float>(view.x),
                                   quad->quad.y - static_cast<float>(view.y), quad->quad.width, quad->quad.height,
                                   quad->uv, {1, 1, 1, 1});
        }
        else if (previewSlot)
        {
            // The figure's feet stand near the target's (256, 448); the panel shows the middle.
            constexpr float side = static_cast<float>(kPreviewTargetSide);
            // The crop spans texels 145 to 367 across and 98 to 458 down, which is 222 by 360 and
            // equal to the panel, so the figure is shown unscaled. Changing the panel size means
            // changing these offsets too.
            canvas.drawTexture(*previewSlot, 14, 34, 222, 360,
                               {(256 - 111) / side, (448 - 350) / side, (256 + 111) / side, (448 + 10) / side},
                               {1, 1, 1, 1});
        }
        if (textures != nullptr)
        {
            for (std::size_t r = 0; r < 3; ++r)
            {
                const CapeLayerView& layer = view.layers[r];
                const auto& pictures = textures->capeLayers[r];
                // A layer is skipped when it is hidden, when its index lies outside the loaded
                // pictures, or when that entry holds no picture. The bounds tests must come before
                // the lookup.
                if (!layer.shown || layer.index < 0 || static_cast<std::size_t>(layer.index) >= pictures.size() ||
                    !pictures[static_cast<std::size_t>(layer.index)])
                    continue;
                // The layer colour tints the picture and keeps its own alpha, unlike the palette
                // squares.
                canvas.drawTexture(*pictures[static_cast<std::size_t>(layer.index)], 291,
                                   static_cast<float>(kCapeRowTops[r]), 64, 64, {0, 0, 1, 1}, CapeArgb(layer.colour));
            }
            // Drawn after the pictures so that the mark lies over them; it is left out if its
            // picture is not found.
            if (view.markShown)
                if (const std::optional<std::uint32_t> mark = textures->picture(u"emblem_select_mark.tga"))
                    canvas.drawTexture(*mark, static_cast<float>(view.markX), static_cast<float>(view.markY), 128, 128,
                                       {0, 0, 1, 1}, {1, 1, 1, 1});
        }
        RebindSceneDescriptors(renderer, list);
    }
    if (view.noticeShown)
    {
        ModernMessageBoxView box;
        box.x = view.noticeX;
        box.y = view.noticeY;
        box.okState = view.noticeOkState;
        // Text positions here are built from the notice's own origin, not the cape window's. Lines
        // are 18 apart from 45 below the top, so the third stands at noticeY + 81.
        for (std::size_t row = 0; row < view.noticeLines.size(); ++row)
        {
            UiTextItem item;
            item.text = view.noticeLines[row];
            item.position = {view.noticeX + 26, view.noticeY + 45 + static_cast<std::int32_t>(row) * 18};
            box.texts.push_back(std::move(item));
        }
        DrawModernMessageBox(toolkit, list, box, mouseX, mouseY, uiWidth, uiHeight);
    }
    return true;
}

} // namespace native
