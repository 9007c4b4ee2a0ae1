#pragma once
// Item tooltips drawn from their finished layouts: the item composer placed every frame box,
// icon, marker and text run; the drawing walks the element list of each visible panel in order
// (the item's panel, then the compared one over it) on one full-interface canvas, window 47.

#include "client/ui/modern/modern_canvas.h"
#include "client/ui/snapshot/item_tooltip_view.h"
#include "platform/gpu/gpu.h"

#include <cstdint>
#include <functional>

namespace native
{

class SceneRenderer;

// Draws an item's icon at (x, y) with the given size: DrawItemIcon of a catalogue item unless
// replaced (tests count the calls). The tooltip only asks for the item type and id.
using TooltipItemIconDrawer =
    std::function<void(SceneRenderer&, platform::gpu::CommandList&, std::uint8_t itemType, std::uint8_t itemId,
                       std::int32_t x, std::int32_t y, std::int32_t size, std::uint32_t uiWidth,
                       std::uint32_t uiHeight)>;
// The drawer the tooltips use; draws nothing until one is installed.
TooltipItemIconDrawer& TooltipItemIconHook();

// The room a text run of the panel has: from its x to 4 pixels inside the right edge of the
// last frame box in the list that holds its position; 0 when none does.
std::int32_t TooltipTextRoom(const TooltipPanel& panel, const TooltipElement& text);

// The cursor position of the canvas the tooltips draw on.
struct TooltipCursor
{
    std::int32_t x = -1, y = -1;
};

void DrawModernTooltipLayout(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                             const TooltipPanel& panel, TooltipCursor cursor, std::uint32_t uiWidth,
                             std::uint32_t uiHeight);
void DrawTooltipLayout(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                       const TooltipPanel& panel, TooltipCursor cursor, std::uint32_t uiWidth, std::uint32_t uiHeight);
void DrawTooltipPanels(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                       const ItemTooltipView& view, TooltipCursor cursor, std::uint32_t uiWidth,
                       std::uint32_t uiHeight);

} // namespace native
