#pragma once
// The minimap of the world screen with its modern frame, the invasion alert beside it and the
// relic status window, each drawn from its frame record.

#include "client/ui/snapshot/minimap_view.h"
#include "platform/gpu/gpu.h"

#include <cstdint>

namespace native
{

class ModernToolkit;
class SceneRenderer;
struct OriginalInterfaceTextures;

inline constexpr std::uint32_t kMinimapFrameCanvasId = 9;
inline constexpr std::uint32_t kInvasionAlertCanvasId = 71;
inline constexpr std::uint32_t kInvasionAlertCloseWidget = 35376;
inline constexpr std::uint32_t kInvasionStatusCanvasId = 187;

// The map picture cut to the ring, the heading cone, the markers, then the frame. Returns whether
// it drew (shown and the artwork loaded).
bool DrawMinimap(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                 const MinimapView& view, const OriginalInterfaceTextures& textures, std::uint32_t uiWidth,
                 std::uint32_t uiHeight);
// The rings, compass marks and the five round buttons at the minimap's origin; the server clock
// box while it is open. Holds no state and takes no input.
void DrawMinimapFrame(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                      const MinimapView& view, std::int32_t x, std::int32_t y, std::uint32_t uiWidth,
                      std::uint32_t uiHeight);
// The alert's frame: at 60 % opacity while the cursor is away, the close box only under it.
void DrawModernInvasionAlertFrame(ModernToolkit& toolkit, platform::gpu::CommandList& list,
                                  const InvasionAlertView& view, std::int32_t mouseX, std::int32_t mouseY,
                                  std::uint32_t uiWidth, std::uint32_t uiHeight);
bool DrawInvasionAlert(ModernToolkit& toolkit, platform::gpu::CommandList& list, const InvasionAlertView& view,
                       const OriginalInterfaceTextures& textures, std::int32_t mouseX, std::int32_t mouseY,
                       std::uint32_t uiWidth, std::uint32_t uiHeight);
// The opacity and downward slide of the window's first 200 ms.
struct InvasionStatusFade
{
    float opacity = 1.0f;
    std::int32_t slide = 0;
};
InvasionStatusFade InvasionStatusFadeAt(std::uint32_t openedMs);
bool DrawInvasionStatus(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                        const RelicStatusView& view, std::uint32_t uiWidth, std::uint32_t uiHeight);

} // namespace native
