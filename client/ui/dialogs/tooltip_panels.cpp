/*
 * Walks a tooltip's prepared element list and turns each element into canvas calls, so list order
 * is paint order. DrawTooltipPanels sends both panels of a view through the visibility test in
 * DrawTooltipLayout and on to DrawModernTooltipLayout, which does the drawing. Text runs look back
 * into the same list through TooltipTextRoom to find the frame that bounds them. Icons leave the
 * canvas for one shared, replaceable drawer that records on the same command list, so the scene
 * descriptors are bound on both sides of that call.
 */
#include "client/ui/dialogs/tooltip_panels.h"

#include "client/foundation/game_text.h"
#include "client/render/gpu_utilities.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/ui/dialogs/dialog_kit.h"
#include "client/ui/modern/item_icon_drawing.h"
#include "client/ui/modern/modern_toolkit.h"

#include <algorithm>

namespace native
{

namespace
{

// The right and bottom edges are exclusive: a frame at x 10 with width 100 holds 10 to 109 but not
// 110, so two frames that touch never both claim a point. A frame of zero width or height holds
// nothing.
bool TooltipFrameHolds(const TooltipElement& frame, std::int32_t x, std::int32_t y)
{
    return frame.x <= x && x < frame.x + frame.width && frame.y <= y && y < frame.y + frame.height;
}

void BindTooltipDescriptors(SceneRenderer* renderer, platform::gpu::CommandList& list)
{
    if (renderer == nullptr)
        return;
    SceneDeviceResources& gpu = renderer->gpu();
    if (gpu.heap)
        BindSceneDescriptors(gpu.quad.descriptors, list, *gpu.heap);
}

} // namespace

// The static is built on the first call and handed out by reference, so assigning to the result
// replaces the drawer for all later tooltips. Assigning an empty function turns icons off, because
// the layout tests the hook before calling it.
TooltipItemIconDrawer& TooltipItemIconHook()
{
    // A catalogue item: only its type and id, drawn white without its tessera.
    static TooltipItemIconDrawer drawer = [](SceneRenderer& renderer, platform::gpu::CommandList& list,
                                             std::uint8_t itemType, std::uint8_t itemId, std::int32_t x,
                                             std::int32_t y, std::int32_t size, std::uint32_t uiWidth,
                                             std::uint32_t uiHeight) {
        InventoryItem item;
        item.type = itemType;
        item.typeId = itemId;
        item.occupied = true;
        DrawItemIcon(renderer, list, item, x, y, size, 0xFFFFFFFF, uiWidth, uiHeight, false);
    };
    return drawer;
}

std::int32_t TooltipTextRoom(const TooltipPanel& panel, const TooltipElement& text)
{
    // Searching from the back finds the frame painted last, which is the inner box when boxes are
    // nested. For a frame at x 10, width 200, and text at x 18 the room is 10 + 200 - 18 - 4 =
    // 188. Only the text's start point is tested, and a start within the last 4 pixels gives zero
    // or less.
    for (auto e = panel.elements.rbegin(); e != panel.elements.rend(); ++e)
        if (e->kind == static_cast<std::int32_t>(TooltipElementKind::FrameBox) && TooltipFrameHolds(*e, text.x, text.y))
            return e->x + e->width - text.x - 4;
    return 0;
}

void DrawModernTooltipLayout(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                             const TooltipPanel& panel, TooltipCursor cursor, std::uint32_t uiWidth,
                             std::uint32_t uiHeight)
{
    ModernCanvas canvas(toolkit, list, 0, 0, cursor.x, cursor.y, uiWidth, uiHeight, 47);
    // The first frame box is the panel's body and gets the shadow and accent line; later boxes are
    // drawn as plain insets. The flag is local, so each panel starts afresh.
    bool firstFrame = true;
    for (const TooltipElement& e : panel.elements)
    {
        const float x = static_cast<float>(e.x);
        const float y = static_cast<float>(e.y);
        const float w = static_cast<float>(e.width);
        const float h = static_cast<float>(e.height);
        switch (e.kind)
        {
        case static_cast<std::int32_t>(TooltipElementKind::FrameBox):
            if (firstFrame)
            {
                // The shadow must be added before the body fill, which then covers all but the
                // offset and the glow around it.
                UiQuad shadow;
                shadow.x = x;
                shadow.y = y + 2;
                shadow.width = w;
                shadow.height = h;
                shadow.glowColor = {0, 0, 0, 0.55f};
                shadow.glowRadius = 7;
                canvas.addQuad(shadow);
                canvas.fillGradientRect(x, y, w, h, {29 / 255.0f, 15 / 255.0f, 19 / 255.0f, 0.97f},
                                        {7 / 255.0f, 4 / 255.0f, 5 / 255.0f, 0.96f},
                                        {230 / 255.0f, 140 / 255.0f, 150 / 255.0f, 0.28f}, {6, 0, 6, 0});
                // The accent fades to zero alpha over half the frame's width, at most 90 pixels: a
                // 150-wide frame gets 75, a 300-wide one gets 90.
                canvas.fillHorizontalGradient(x + 6, y, std::min(w / 2, 90.0f), 2, {1, 59 / 255.0f, 82 / 255.0f, 1},
                                              {224 / 255.0f, 27 / 255.0f, 53 / 255.0f, 0});
            }
            else
            {
                const UiColour inner{5 / 255.0f, 3 / 255.0f, 4 / 255.0f, 0.55f};
                canvas.fillGradientRect(x, y, w, h, inner, inner, {230 / 255.0f, 140 / 255.0f, 150 / 255.0f, 0.13f});
            }
            firstFrame = false;
            break;
        case static_cast<std::int32_t>(TooltipElementKind::ItemIcon):
            if (renderer != nullptr && TooltipItemIconHook())
            {
                BindTooltipDescriptors(renderer, list);
                TooltipItemIconHook()(*renderer, list, e.itemType, e.itemId, e.x, e.y, e.width, uiWidth, uiHeight);
                // The drawer may leave other descriptors bound, so the scene's are bound again for
                // the canvas calls that follow.
                BindTooltipDescriptors(renderer, list);
            }
            break;
        case static_cast<std::int32_t>(TooltipElementKind::Marker):
            DrawModernMarkerBox(canvas, x, y, w);
            break;
        case static_cast<std::int32_t>(TooltipElementKind::TextRun):
        {
            if (e.text.empty())
                break;
            const std::int32_t room = TooltipTextRoom(panel, e);
            std::u16string text = GameTextToWide(e.text);
            // Room of 24 or less, including the 0 of a run outside all frames, leaves the text at
            // full length instead of cutting it to almost nothing.
            if (room > 24)
                text = canvas.elideText(10, text, static_cast<float>(room));
            canvas.drawText(10, text, x, y + 2, ModernTextColour(e.colour));
            break;
        }
        default:
            break;
        }
    }
}

void DrawTooltipLayout(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                       const TooltipPanel& panel, TooltipCursor cursor, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (panel.visible == 0)
        return;
    DrawModernTooltipLayout(toolkit, renderer, list, panel, cursor, uiWidth, uiHeight);
}

void DrawTooltipPanels(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                       const ItemTooltipView& view, TooltipCursor cursor, std::uint32_t uiWidth,
                       std::uint32_t uiHeight)
{
    DrawTooltipLayout(toolkit, renderer, list, view.item, cursor, uiWidth, uiHeight);
    DrawTooltipLayout(toolkit, renderer, list, view.compared, cursor, uiWidth, uiHeight);
}

} // namespace native
