#pragma once
// The party map as the world's interface pass draws it: the modern tab and panel, then the map's
// picture with the members' dots, the player's arrow and the pulsing pings.

#include "client/ui/snapshot/party_map_view.h"
#include "platform/gpu/gpu.h"

#include <cstdint>

namespace native
{

class ModernToolkit;
class SceneRenderer;
struct OriginalInterfaceTextures;

inline constexpr std::uint32_t kPartyMapCanvasId = 63;
inline constexpr std::uint32_t kPartyMapTabWidget = 34800;

void DrawModernPartyMapFrame(ModernToolkit& toolkit, platform::gpu::CommandList& list, const PartyMapView& view,
                             std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight);
// Returns whether it drew (open, the artwork loaded and the modern pipeline there).
bool DrawPartyMap(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                  const PartyMapView& view, const OriginalInterfaceTextures& textures, std::int32_t mouseX,
                  std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight);

} // namespace native
