#pragma once
// The original world's casters in a modern sun-shadow cascade: a depth-only view from the sun
// into which the terrain patches (cells the camera's level of detail dropped still cast at full
// resolution), the static scene parts, the static world objects, the animated buildings, the
// props of group 4 and the skinned character parts drawn this frame are recorded, each culled
// against the cascade's frustum. The three depth-only pipelines are made on the first call.

#include "client/foundation/matrix_math.h"
#include "client/render/character_model_drawing.h"
#include "client/render/gpu_utilities.h"
#include "client/render/static_scene_geometry.h"
#include "client/render/terrain_lod_ring.h"
#include "client/render/world_object_set.h"
#include "platform/gpu/gpu.h"

#include <functional>
#include <memory>
#include <vector>

namespace native
{

class LoginShaders;

struct ModernShadowCasterPipelines
{
    std::unique_ptr<platform::gpu::PipelineState> terrain; // the scene shader's VSMain, depth only
    std::unique_ptr<platform::gpu::PipelineState> caster;  // ... with PSShadowCaster's alpha cut
    std::unique_ptr<platform::gpu::PipelineState> skinned; // VSSkin with PSShadowCaster
};

// D16 depth, no target, both faces, slope-scaled bias 2.0, LESS with writes. Throws "Create
// modern terrain shadow pipeline", "Create modern shadow caster pipeline" or "Create modern
// skinned shadow pipeline" failed with the HRESULT.
void CreateModernShadowCasterPipelines(platform::gpu::Device& device, const platform::gpu::RootSignature& root,
                                       const LoginShaders& shaders, ModernShadowCasterPipelines& out);

// What the casters are drawn from; empty members cast nothing.
struct ModernShadowCasterScene
{
    const StaticSceneGeometry* geometry = nullptr;
    std::uint32_t terrainBlockCount = 0;                                   // the first parts
    const std::vector<std::vector<BoundingSphere>>* cellSpheres = nullptr; // 64 per block
    bool terrainLod = false;
    std::function<const TerrainLodRingEntry*(std::uint32_t block)> lodEntry;
    std::uint32_t defaultTexture = 0;
    WorldObjectSet* objects = nullptr;
    const std::vector<AnimatedObjectInstance>* buildings = nullptr; // the animated buildings' matrices
    bool modernObjectsDrawn = false;
    std::uint32_t firstSceneSlot = 0;
    const std::vector<SkinnedShadowCaster>* skinned = nullptr;
};

// The pipelines must exist (CreateModernShadowCasterPipelines) before the call.
void DrawModernShadowCasters(ModernShadowCasterPipelines& pipelines, SceneDescriptorState& descriptors,
                             platform::gpu::CommandList& list, const Matrix4& cascadeViewProjection,
                             const ModernShadowCasterScene& scene);

} // namespace native
