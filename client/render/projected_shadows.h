#pragma once
// The projected shadows of the original look: each large caster's skinned parts drawn in black
// into a 128 x 128 silhouette seen from a projector above it, then laid on a small patch of
// ground mesh that follows the terrain under the caster. Casters go in batches of 32 (one
// silhouette each); the patch vertices stream through one mapped ring per frame slot.

#include "client/render/actor_passes.h"
#include "client/render/character_model_drawing.h"
#include "client/render/ground_patch.h"
#include "client/render/retire_list.h"
#include "client/render/world_rendering_hooks.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace native
{

class SceneRenderer;

inline constexpr std::uint32_t kShadowSilhouetteSize = 128;
inline constexpr std::uint32_t kShadowPatchBytes = 600; // 25 vertices of 24 bytes

// The largest |x / z| and |y / z| of the model's skinned points (the parts of both passes
// drawn with the pose) through world x projector view; zeros when nothing lies in front.
std::array<float, 2> MeasureProjectedExtent(const CharacterModel& model, const Pose& pose,
                                            const Matrix4& world, const Matrix4& projectorView);

// A caster the pass can draw: a model whose parts carry their skin points.
bool CanProjectShadow(const UploadedCharacterModel* model);

// The 32 silhouettes with their target views, their shader views from `firstView` on (the
// heap's increment apart) and the patch mesh at the origin. Throws the step's text on failure.
void CreateShadowTargets(platform::gpu::Device& device, ShadowSilhouetteTargets& targets,
                         platform::gpu::CpuDescriptorHandle firstView, std::uint32_t increment,
                         std::uint32_t firstSlot);
// The same for the world renderer, at its silhouette slots.
void CreateShadowTargets(SceneRenderer& renderer);

struct ProjectedShadowFrame
{
    std::uint32_t frameSlot = 0;
    std::uint64_t frameNumber = 0; // what rings that are outgrown wait for
    Matrix4 viewProjection{};
    float viewDistance = 0; // the projectors' far plane
    HeightField ground;
    // Binds the scene's own targets, viewport and scissor again after each batch.
    std::function<void(platform::gpu::CommandList&)> sceneRebind;
};

// Draws the large casters' shadows (others are skipped) with the scene's root signature bound.
// Returns the number of patches drawn. Throws "Projected shadows require
// SceneEffects::sceneRebind" when there is a caster to draw and no rebind.
std::size_t DrawProjectedShadows(CharacterDrawRenderer& drawing, platform::gpu::Device& device,
                                 RetireList& retire, ShadowSilhouetteTargets& targets,
                                 platform::gpu::CommandList& list,
                                 const std::vector<ProjectedShadow>& casters,
                                 const ProjectedShadowFrame& frame);

} // namespace native
