/*
 * Draws the item information window in layers on one command list. The canvas pass lays down the
 * frame, icon slot, scroll bar, text lines and marker boxes in window-relative coordinates, so the
 * view's screen positions have the window origin subtracted first. The item icons follow in screen
 * coordinates, between two binds of the scene descriptors, and the tooltip panels go last, over
 * everything else. Without a renderer the icons are skipped and the rest is still drawn.
 */
#include "client/ui/dialogs/item_detail_window.h"

#include "client/foundation/game_text.h"
#include "client/render/gpu_utilities.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/ui/dialogs/dialog_kit.h"
#include "client/ui/dialogs/tooltip_panels.h"
#include "client/ui/modern/item_icon_drawing.h"
#include "client/ui/modern/modern_toolkit.h"

namespace native
{
namespace
{

// Puts the scene's quad descriptors on the command list; without a renderer or a heap the list
// stays as it is.
void BindDetailDescriptors(SceneRenderer* renderer, platform::gpu::CommandList& list)
{
    if (renderer == nullptr)
        return;
    SceneDeviceResources& gpu = renderer->gpu();
    if (gpu.heap)
        BindSceneDescriptors(gpu.quad.descriptors, list, *gpu.heap);
}

// The view names an item by type and id alone, so only those and the occupied flag are set and the
// other fields keep their defaults.
InventoryItem DetailCatalogueItem(std::uint8_t type, std::uint8_t id)
{
    InventoryItem item;
    item.type = type;
    item.typeId = id;
    item.occupied = true;
    return item;
}

} // namespace

std::int32_t DetailLineRoom(std::int32_t relativeX)
{
    // A line at x 20 gets 203 pixels; at 223 the room is zero and beyond it negative, which the
    // caller has to allow for.
    return 223 - relativeX;
}

bool DrawModernItemDetailView(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                              const ItemDetailView& view, std::int32_t mouseX, std::int32_t mouseY,
                              std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (view.open == 0 || toolkit.pipeline() == nullptr)
        return false;
    const std::int32_t wx = view.x, wy = view.y;
    ModernCanvas canvas(toolkit, list, wx, wy, mouseX, mouseY, uiWidth, uiHeight, kItemDetailWindowId);
    canvas.drawWindowFrame(256, 400, 200);
    DrawModernDialogHeader(canvas, 256, u"Detailed view", u"", DialogRect{222, 3, 22, 22}, view.closeState, 34688);
    DrawDialogItemSlot(canvas, 112, 49, true, 34689);
    const UiColour inner{5 / 255.0f, 3 / 255.0f, 4 / 255.0f, 0.6f};
    canvas.fillGradientRect(14, 90, 211, 272, inner, inner, {230 / 255.0f, 140 / 255.0f, 150 / 255.0f, 0.13f});
    const DetailScrollBar& bar = view.scrollBar;
    DrawModernScrollBar(canvas, static_cast<float>(bar.x - wx), static_cast<float>(bar.y - wy), bar.height,
                        bar.thumbOffset, bar.thumbLength, 0, 0, 34704);
    for (const DetailTextLine& line : view.lines)
    {
        if (line.text.empty())
            continue;
        const std::int32_t relativeX = line.x - wx;
        const std::int32_t room = DetailLineRoom(relativeX);
        std::u16string text = GameTextToWide(line.text);
        // With 24 pixels or less, zero and negative room included, the text is drawn uncut instead
        // of elided.
        if (room > 24)
            text = canvas.elideText(10, text, static_cast<float>(room));
        canvas.drawText(10, text, static_cast<float>(relativeX), static_cast<float>(line.y - wy + 2),
                        ModernTextColour(line.colour));
    }
    for (const TooltipElement& marker : view.markers)
    {
        const float mx = static_cast<float>(marker.x - wx), my = static_cast<float>(marker.y - wy);
        if (marker.kind == static_cast<std::int32_t>(TooltipElementKind::ItemIcon))
        {
            // The backing starts 2 pixels up and left and is 20 x 20, which leaves a 2-pixel
            // border around the 16 x 16 icon of the later pass.
            const UiColour fill{5 / 255.0f, 3 / 255.0f, 4 / 255.0f, 1};
            canvas.fillGradientRect(mx - 2, my - 2, 20, 20, fill, fill, {230 / 255.0f, 140 / 255.0f, 150 / 255.0f, 0.28f});
        }
        else
        {
            DrawModernMarkerBox(canvas, mx, my, 16);
        }
    }
    BindDetailDescriptors(renderer, list);
    if (renderer != nullptr)
    {
        DrawItemIcon(*renderer, list, DetailCatalogueItem(view.itemType, view.itemId), wx + 112, wy + 49, 32,
                     0xFFFFFFFF, uiWidth, uiHeight, false);
        // The second walk over the markers draws their icons on the backings; it passes screen
        // coordinates, so the window origin is not subtracted here.
        for (const TooltipElement& marker : view.markers)
            if (marker.kind == static_cast<std::int32_t>(TooltipElementKind::ItemIcon))
                DrawItemIcon(*renderer, list, DetailCatalogueItem(marker.itemType, marker.itemId), marker.x, marker.y,
                             16, 0xFFFFFFFF, uiWidth, uiHeight, false);
        BindDetailDescriptors(renderer, list);
    }
    DrawTooltipPanels(toolkit, renderer, list, view.tooltip, {mouseX, mouseY}, uiWidth, uiHeight);
    return true;
}

} // namespace native
