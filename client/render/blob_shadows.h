#pragma once
// The soft round shadow under characters, monsters and NPCs: a small quad with the world's
// shadow picture laid flat on the ground under each caster the actor passes queued, tilted with
// the ground's slope and floated a little above it, blended over what lies there.

#include "client/render/actor_passes.h"
#include "client/render/gpu_utilities.h"
#include "client/render/instance_data_ring.h"
#include "client/render/static_scene_passes.h"
#include "client/render/world_drawing_hooks.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <vector>

namespace native
{

// The quad's transform (row vectors): rows (size, -nx size, 0, 0), (0, ny, 0, 0),
// (0, -nz size, size, 0), (x, y + 0.05, z, 1); the flat quad follows the ground's slope.
Matrix4 BlobShadowTransform(const std::array<float, 3>& position, const std::array<float, 3>& normal, float size);

// Four 24-byte vertices in the x-z plane from -1 to 1, white, and the indices 0 1 2 2 1 3.
StaticMeshBuffers CreateBlobShadowQuad(platform::gpu::Device& device);

struct BlobShadowPlacement
{
    std::array<float, 3> position{};
    std::array<float, 3> normal{0, 1, 0};
};

// Where the blob under a caster's foot point lies: on the ground with its normal (from the
// heights one unit around) when the ground's heights are ready; otherwise at the foot point,
// flat.
BlobShadowPlacement PlaceBlobShadow(const UiVector3& foot, const GroundHeightSource* ground);

// One blob per queued caster that is not projected (large), all in one instanced draw of the
// quad with the instanced world blend pipeline (kInstancedWorldBlendPipeline), material
// (0, 0, 0, 1) and the shadow picture; the casters' transforms go to the instance data in
// their order, which is the order they are blended in. The root signature and topology are the
// caller's; the transform constants are left at the last caster's. False when the instance data
// could not be written (nothing is drawn then).
bool DrawBlobShadows(SceneDescriptorState& descriptors, platform::gpu::CommandList& list,
                     const std::vector<ProjectedShadow>& casters, TextureBinding picture,
                     const StaticMeshBuffers& quad, platform::gpu::PipelineState& instancedPipeline,
                     const InstanceDataTarget& instances, const Matrix4& viewProjection,
                     const GroundHeightSource* ground);

} // namespace native
