#pragma once
// The modern drawings of the item mall (the point shop), its gift box and the identity window
// (the cosmetic loadout), each from its view in the frame's snapshot.

#include "client/ui/snapshot/shop_views.h"
#include "client/render/shop_previews.h"
#include "platform/gpu/gpu.h"

#include <cstdint>
#include <optional>

namespace native
{

class ModernToolkit;
class SceneRenderer;

inline constexpr std::uint32_t kItemMallCanvasId = 25;
inline constexpr std::uint32_t kGiftBoxCanvasId = 26;
inline constexpr std::uint32_t kIdentityCanvasId = 1;

// Each returns whether it drew (nothing while its view is closed or without the pipeline).
// previewSlot: the character's preview target (the renderer's local model), stood on the
// preview panel's pedestal; placed: the shop's own preview model (costume or vehicle), drawn at
// its camera and clipped to the preview panel, in place of previewSlot. The panel stays empty
// without either.
bool DrawItemMallWindow(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                        const ItemMallView& view, std::uint32_t frameSlot, std::uint32_t width, std::uint32_t height,
                        float frameSeconds, std::optional<std::uint32_t> previewSlot = std::nullopt,
                        const PreviewDrawn* placed = nullptr);
bool DrawPointShopTooltip(ModernToolkit& toolkit, platform::gpu::CommandList& list, const PointShopTooltipView& tip,
                          std::uint32_t width, std::uint32_t height);
bool DrawGiftBox(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                 const GiftBoxView& view, std::uint32_t width, std::uint32_t height);
bool DrawIdentityWindow(ModernToolkit& toolkit, platform::gpu::CommandList& list, const IdentityWindowView& view,
                        std::uint32_t width, std::uint32_t height);

} // namespace native
