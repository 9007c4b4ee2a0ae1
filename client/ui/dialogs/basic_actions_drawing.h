#pragma once
// The basic actions window as the world's interface pass draws it: the frame, the close button
// and title, the sixteen action slots with their labels and icons, the one under a held button
// brightened and the dragged icon following the pointer.

#include "client/ui/snapshot/skill_window_views.h"
#include "platform/gpu/gpu.h"

#include <cstdint>
#include <string_view>

namespace native
{

class ModernToolkit;
class SceneRenderer;

inline constexpr std::uint32_t kBasicActionsCanvasId = 70;

// The label of action index 0..15; a line feed splits it into two lines.
std::u16string_view BasicActionLabel(std::int32_t index);

// Returns whether it drew (the window open and the toolkit ready).
bool DrawBasicActionsWindow(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                            const BasicActionsView& view, std::int32_t mouseX, std::int32_t mouseY,
                            std::uint32_t uiWidth, std::uint32_t uiHeight);

} // namespace native
