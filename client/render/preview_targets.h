#pragma once
// The off-screen target sets of the live previews (point shop, emblem, inspect; the status
// portrait makes its own the same way): three square colour targets, one per frame in flight,
// so a preview is drawn every frame without waiting for the GPU, one depth target they share,
// and shader views at three consecutive slots of the renderer's heap.

#include "client/render/world_rendering_hooks.h"
#include "platform/gpu/gpu.h"

#include <cstdint>

namespace native
{

class SceneRenderer;

// The failure texts of a set's four creation steps.
struct PreviewTargetMessages
{
    const char* targetViews;
    const char* depthViews;
    const char* target;
    const char* depth;
};

inline constexpr std::uint32_t kPreviewTargetSide = 512;

// Replaces every object of the set: the render-target and depth heaps, the three R8G8B8A8
// colour targets (left readable by pixel shaders, views at heapStart + (firstSlot + i) x
// increment) and the D32 depth target. Returns the depth view. A failed step throws with its
// message; what was made before it stays in the set.
platform::gpu::CpuDescriptorHandle CreatePreviewRenderTarget(platform::gpu::Device& device,
                                                             platform::gpu::CpuDescriptorHandle heapStart,
                                                             std::uint32_t increment, std::uint32_t side,
                                                             std::uint32_t firstSlot, PreviewTargets& targets,
                                                             const PreviewTargetMessages& messages);

// The three sets of the world renderer at their slots.
void CreatePointShopPreviewTargets(SceneRenderer& renderer);
void CreateEmblemPreviewTargets(SceneRenderer& renderer);
void CreateInspectPreviewTargets(SceneRenderer& renderer);

} // namespace native
