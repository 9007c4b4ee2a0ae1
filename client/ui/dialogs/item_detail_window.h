#pragma once
// The item information window (256 x 400): the item's icon in a slot at the top, its scrolled
// text lines, the gem sockets placed by the item windows and the tooltip of what the cursor
// points at, drawn from the frame's detail view.

#include "client/ui/snapshot/item_detail_view.h"
#include "platform/gpu/gpu.h"

#include <cstdint>

namespace native
{

class ModernToolkit;
class SceneRenderer;

inline constexpr std::uint32_t kItemDetailWindowId = 58;

// The room a line has from its window-relative x to the list's right end (223).
std::int32_t DetailLineRoom(std::int32_t relativeX);

// Nothing for a closed view or without the interface pipeline; true when drawn.
bool DrawModernItemDetailView(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                              const ItemDetailView& view, std::int32_t mouseX, std::int32_t mouseY,
                              std::uint32_t uiWidth, std::uint32_t uiHeight);

} // namespace native
