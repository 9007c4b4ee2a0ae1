#pragma once
// The map board as the world's interface pass draws it from its record: the modern frame with
// the fold box, the header buttons and the legend, then the map image with its markers, or the
// country overview in region mode. A folded board is drawn faded.

#include "client/ui/snapshot/map_board_view.h"
#include "platform/gpu/gpu.h"

#include <cstdint>

namespace native
{

class ModernToolkit;
class SceneRenderer;
struct OriginalInterfaceTextures;

inline constexpr std::uint32_t kMapBoardCanvasId = 75;
inline constexpr std::uint32_t kMapBoardToggleWidget = 0x8BA0;

// 0.4 while folded, else 1, through a byte as the original keeps it.
float MapBoardDrawAlpha(bool folded);

// Returns whether it drew (open and the interface artwork loaded). The renderer turns the
// player's arrow to the heading; without one the arrow stands upright.
bool DrawMapBoardWindow(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                        const MapBoardView& view, const OriginalInterfaceTextures& textures, std::uint32_t uiWidth,
                        std::uint32_t uiHeight);
void DrawModernMapBoard(ModernToolkit& toolkit, platform::gpu::CommandList& list, const MapBoardView& view, float alpha,
                        std::uint32_t uiWidth, std::uint32_t uiHeight);

} // namespace native
