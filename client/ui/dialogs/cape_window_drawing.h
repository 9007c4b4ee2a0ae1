#pragma once
// The cape customisation window in the modern look: the preview panel, the fee box, Combine and
// Delete, the three layer rows with their pictures tinted, the cape slot, the 36-colour palette,
// the selection mark and the window's notice box. It only reads its record.

#include "client/ui/snapshot/cape_window_view.h"
#include "client/render/shop_previews.h"

#include <cstdint>
#include <optional>

namespace platform::gpu
{
class CommandList;
}

namespace native
{

class ModernToolkit;
class SceneRenderer;
struct OriginalInterfaceTextures;

inline constexpr std::uint32_t kCapeWindowCanvasId = 73;

// previewSlot: the character's preview target, laid into the preview panel while a cape lies
// in the slot; placed: the cape's own preview model, drawn at its camera and clipped to the
// panel (the previewSlot is then not used). False when nothing was drawn (closed record or no
// modern pipeline).
bool DrawModernCapeCustomizationWindow(ModernToolkit& toolkit, SceneRenderer* renderer,
                                       const OriginalInterfaceTextures* textures, platform::gpu::CommandList& list,
                                       const CapeCustomizationView& view, std::int32_t mouseX, std::int32_t mouseY,
                                       std::uint32_t uiWidth, std::uint32_t uiHeight,
                                       std::optional<std::uint32_t> previewSlot = std::nullopt,
                                       const PreviewDrawn* placed = nullptr);

} // namespace native
