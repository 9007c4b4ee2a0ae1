#pragma once
// The character stat window and the battlefield entry window as the world's interface pass
// draws them from the frame's records, through the modern toolkit.

#include "client/ui/snapshot/character_window_views.h"
#include "platform/gpu/gpu.h"

#include <cstdint>

namespace native
{

class ModernToolkit;

inline constexpr std::uint32_t kStatWindowCanvasId = 143;
inline constexpr std::uint32_t kBattlefieldWindowCanvasId = 144;

// Each returns whether it drew (the window shown).
bool DrawStatWindow(ModernToolkit& toolkit, platform::gpu::CommandList& list, const StatWindowFrame& frame,
                    std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight);
bool DrawBattlefieldWindow(ModernToolkit& toolkit, platform::gpu::CommandList& list,
                           const BattlefieldWindowView& view, std::uint32_t uiWidth, std::uint32_t uiHeight);

} // namespace native
