#pragma once
// The exchange window between two players (a trade, or the exchange of a duel) and the
// creation item dialog of the NPC remake and creation windows, drawn in the modern look from
// their view records.

#include "client/ui/snapshot/npc_window_views.h"
#include "platform/gpu/gpu.h"

#include <cstdint>

namespace native
{

class ModernToolkit;
class SceneRenderer;
struct OriginalInterfaceTextures;

inline constexpr std::uint32_t kNpcTalkCanvasId = 30;
inline constexpr std::uint32_t kTradeWindowCanvasId = 40;
inline constexpr std::uint32_t kRemakeWindowCanvasId = 53;
inline constexpr std::uint32_t kCreationWindowCanvasId = 54;

// Nothing for a closed record or without the interface pipeline; true when drawn. The renderer
// may be null (no item icons then).
bool DrawModernNpcTalkDialog(ModernToolkit& toolkit, SceneRenderer* renderer, const OriginalInterfaceTextures* textures,
                             platform::gpu::CommandList& list, const NpcTalkView& view, std::int32_t mouseX,
                             std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight);
bool DrawModernDuelTradeWindow(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                               const TradeWindowView& view, std::uint32_t uiWidth, std::uint32_t uiHeight);
bool DrawModernCreationItemWindow(ModernToolkit& toolkit, SceneRenderer* renderer,
                                  const OriginalInterfaceTextures* textures, platform::gpu::CommandList& list,
                                  const CombinationWindowView& view, std::uint32_t uiWidth, std::uint32_t uiHeight);

} // namespace native
