#pragma once
// The world's search box: the query with its caret mark, the matches with their kinds and what
// Enter does for each, and the line telling what is not searched.

#include "client/ui/snapshot/hud_windows_view.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>

namespace native
{

class ModernToolkit;
class SceneRenderer;

inline constexpr std::uint32_t kHudSearchWindowId = 92;

// ((W - 520) / 2, H / 5), 520 wide and 74 + 22 per row high.
std::array<std::int32_t, 4> HudSearchBoxRect(std::uint32_t width, std::uint32_t height, std::size_t rows);

// Nothing unless shown and the toolkit's pipeline is there.
void DrawHudSearchBox(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                      const HudSearchView& view, std::uint32_t width, std::uint32_t height);

} // namespace native
