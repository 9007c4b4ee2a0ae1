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

// What the round shadows keep from frame to frame for one ground: the placements under the
// foot points of the last frames (a caster standing where it stood is placed without sampling
// the ground again) and the room of the frame's transforms. The ground's heights must stay as
// they are while it is kept; whoever keeps the ground keeps this beside it.
class BlobShadowMemory
{
  public:
    // PlaceBlobShadow(foot, ground), the same to the bit, taken from the memory when the foot
    // point was placed on this ground before and its slot has not gone to another point since.
    BlobShadowPlacement place(const UiVector3& foot, const GroundHeightSource* ground);
    // Room for about `casters` foot points (growing forgets what was kept).
    void reserve(std::size_t casters);
    // The placements sampled from the ground since the memory was made.
    std::size_t sampled() const { return sampled_; }
    std::vector<Matrix4>& transforms() { return transforms_; }

  private:
    struct Slot
    {
        std::array<std::uint32_t, 3> foot{}; // the bits of the foot point
        const GroundHeightSource* ground = nullptr; // null: free
        BlobShadowPlacement placement;
    };
    std::vector<Slot> slots_; // direct-mapped by the foot point's bits: a power of two of them
    std::vector<Matrix4> transforms_;
    std::size_t sampled_ = 0;
};

// One blob per queued caster that is not projected (large), all in one instanced draw of the
// quad with the instanced world blend pipeline (kInstancedWorldBlendPipeline), material
// (0, 0, 0, 1) and the shadow picture; the casters' transforms go to the instance data in
// their order, which is the order they are blended in. The root signature and topology are the
// caller's; the transform constants are left at the last caster's. False when the instance data
// could not be written (nothing is drawn then). With a memory the placements come through it.
bool DrawBlobShadows(SceneDescriptorState& descriptors, platform::gpu::CommandList& list,
                     const std::vector<ProjectedShadow>& casters, TextureBinding picture,
                     const StaticMeshBuffers& quad, platform::gpu::PipelineState& instancedPipeline,
                     const InstanceDataTarget& instances, const Matrix4& viewProjection,
                     const GroundHeightSource* ground, BlobShadowMemory* memory = nullptr);

} // namespace native
