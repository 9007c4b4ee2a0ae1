#pragma once
// The own shoulder companion's status panel in the world's HUD: a badge with the kind's code
// (lit while the companion is ready), its ability and status line, the Ctrl+H hint, a bar
// filling up while it rests, and, while the pointer stays on it, the companion's name and
// description above it.

#include "client/ui/modern/ui_rect.h"
#include "client/ui/snapshot/hud_windows_view.h"
#include "platform/gpu/gpu.h"

#include <cstdint>

namespace native
{

class ModernToolkit;
class SceneRenderer;

inline constexpr std::uint32_t kCompanionPanelWindowId = 151;

// The panel's top-left corner: 12 pixels from the left, at 58 % of the viewport's height.
UiRect CompanionPanelRect(std::uint32_t viewportHeight);

// Nothing unless the view is visible and the toolkit's pipeline is there. Binds the scene's
// descriptors again afterwards.
void DrawCompanionPanel(ModernToolkit& toolkit, SceneRenderer& renderer, platform::gpu::CommandList& list,
                        const CompanionPanelView& view, std::int32_t mouseX, std::int32_t mouseY,
                        std::uint32_t width, std::uint32_t height);

} // namespace native
