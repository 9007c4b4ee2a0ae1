#pragma once
// The GM live panel: a read-only monitor in the top-left corner of the world screen that shows a
// game master eight live facts of the running client, each a label and a coloured value.

#include "client/ui/snapshot/hud_windows_view.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>

namespace native
{

class ModernToolkit;
class SceneRenderer;

inline constexpr std::uint32_t kGmLivePanelWindowId = 64;

// Under the 84-pixel status panel (its y + 87) while that lies at y 122 or less, else at the top.
std::array<std::int32_t, 2> GmLivePanelPosition(std::int32_t statusPanelY);
// 272 wide, 17 per row and 38 more high.
std::array<float, 2> GmLivePanelSize(std::size_t rows);

// Nothing without rows or without the toolkit's pipeline.
void DrawGmLivePanel(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                     const GmLivePanelView& view, std::uint32_t width, std::uint32_t height);

} // namespace native
