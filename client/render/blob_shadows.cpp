/*
 * Turns queued casters into ground-hugging quads and records them as a single instanced draw. Each
 * caster's foot point becomes a position and normal, either sampled afresh or taken from a
 * direct-mapped cache, then a matrix already multiplied by the view projection. The matrices go
 * into the instance ring before the command list is touched, so a failed write leaves the list's
 * state unchanged. The cache also lends its matrix vector, which keeps its capacity between
 * frames.
 */
#include "client/render/blob_shadows.h"

#include "client/render/scene_pass_helpers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace native
{
namespace
{

struct BlobQuadVertex
{
    float x, y, z;
    std::uint32_t colour;
    float u, v;
};
// The raw bytes go to the shared static mesh buffers, whose vertex stride this layout must match.
static_assert(sizeof(BlobQuadVertex) == kStaticVertexBytes);

// Copies the object bytes as they lie in memory, so T must be trivially copyable.
template <typename T>
std::vector<std::uint8_t> BlobShadowBytes(const std::vector<T>& items)
{
    std::vector<std::uint8_t> bytes(items.size() * sizeof(T));
    std::memcpy(bytes.data(), items.data(), bytes.size());
    return bytes;
}

} // namespace

// The -n terms lift or lower each edge with the slope. With normal (-0.447, 0.894, 0) and size
// 0.3, the edge 0.3 along x rises 0.134 while the ground rises 0.15; the 0.05 float still leaves
// it about 0.034 above.
Matrix4 BlobShadowTransform(const std::array<float, 3>& p, const std::array<float, 3>& n, float size)
{
    return {{{size, -n[0] * size, 0, 0}, {0, n[1], 0, 0}, {0, -n[2] * size, size, 0}, {p[0], p[1] + 0.05f, p[2], 1}}};
}

StaticMeshBuffers CreateBlobShadowQuad(platform::gpu::Device& device)
{
    const std::vector<BlobQuadVertex> vertices = {{-1, 0, 1, 0xFFFFFFFFu, 0, 0},
                                                  {1, 0, 1, 0xFFFFFFFFu, 1, 0},
                                                  {-1, 0, -1, 0xFFFFFFFFu, 0, 1},
                                                  {1, 0, -1, 0xFFFFFFFFu, 1, 1}};
    const std::vector<std::uint32_t> indices = {0, 1, 2, 2, 1, 3};
    return CreateStaticMeshBuffers(device, BlobShadowBytes(vertices), BlobShadowBytes(indices));
}

BlobShadowPlacement PlaceBlobShadow(const UiVector3& foot, const GroundHeightSource* ground)
{
    BlobShadowPlacement placement;
    placement.position = {foot[0], foot[1], foot[2]};
    if (ground == nullptr || !ground->ready())
        return placement;
    const float x = foot[0], z = foot[2];
    // The foot's own height is dropped: a caster in the air still gets its blob on the ground.
    placement.position[1] = ground->heightAt(x, z);
    // The normal of the plane through the heights one unit to either side.
    const std::array<float, 3> n{ground->heightAt(x - 1, z) - ground->heightAt(x + 1, z), 2,
                                 ground->heightAt(x, z - 1) - ground->heightAt(x, z + 1)};
    // The 2 is the distance between opposite samples. Ground rising 0.5 per unit along x gives
    // (-1, 2, 0), length 2.236, normal (-0.447, 0.894, 0). Heights that are not finite keep the
    // upright default.
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (std::isfinite(length) && length > 0)
        placement.normal = {n[0] / length, n[1] / length, n[2] / length};
    return placement;
}

void BlobShadowMemory::reserve(std::size_t casters)
{
    // At least eight slots per caster, to keep collisions rare, rounded up to a power of two
    // because place() masks the hash with size - 1. Four casters get 64 slots, twenty get 256. The
    // table never shrinks.
    const std::size_t wanted = std::bit_ceil(std::max<std::size_t>(64, 8 * casters));
    if (slots_.size() < wanted)
        slots_.assign(wanted, Slot{});
}

// A hit needs the same ground pointer and identical coordinate bits; a miss samples the ground and
// overwrites whatever held the slot. Collisions therefore cost time, never a wrong placement.
BlobShadowPlacement BlobShadowMemory::place(const UiVector3& foot, const GroundHeightSource* ground)
{
    // Off the ground the foot point is its own placement: nothing to keep.
    if (ground == nullptr || !ground->ready())
        return PlaceBlobShadow(foot, ground);
    if (slots_.empty())
        reserve(0);
    // Comparing bits rather than floats makes 0.0 and -0.0 separate points, and lets a NaN match
    // itself.
    const std::array<std::uint32_t, 3> bits{std::bit_cast<std::uint32_t>(foot[0]),
                                            std::bit_cast<std::uint32_t>(foot[1]),
                                            std::bit_cast<std::uint32_t>(foot[2])};
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (const std::uint32_t word : bits)
        hash = (hash ^ word) * 0x100000001B3ull;
    // The mask keeps only low bits, and multiplication carries changes upward only. Round
    // coordinates differ mainly in their high bits, so those are folded down first.
    Slot& slot = slots_[(hash ^ (hash >> 31)) & (slots_.size() - 1)];
    if (slot.ground == ground && slot.foot == bits)
        return slot.placement;
    slot.foot = bits;
    slot.ground = ground;
    slot.placement = PlaceBlobShadow(foot, ground);
    ++sampled_;
    return slot.placement;
}

bool DrawBlobShadows(SceneDescriptorState& descriptors, platform::gpu::CommandList& list,
                     const std::vector<ProjectedShadow>& casters, TextureBinding picture,
                     const StaticMeshBuffers& quad, platform::gpu::PipelineState& instancedPipeline,
                     const InstanceDataTarget& instances, const Matrix4& viewProjection,
                     const GroundHeightSource* ground, BlobShadowMemory* memory)
{
    if (casters.empty() || !picture.enabled || quad.indexCount == 0)
        return true;
    std::vector<Matrix4> ownTransforms;
    std::vector<Matrix4>& transforms = memory != nullptr ? memory->transforms() : ownTransforms;
    // Drops last frame's matrices but keeps their storage.
    transforms.clear();
    transforms.reserve(casters.size());
    // Sized before the loop, since growing the table discards its placements.
    if (memory != nullptr)
        memory->reserve(casters.size());
    for (const ProjectedShadow& caster : casters)
    {
        if (caster.large)
            continue; // its projected silhouette is its shadow
        const BlobShadowPlacement placement =
            memory != nullptr ? memory->place(caster.centre, ground) : PlaceBlobShadow(caster.centre, ground);
        transforms.push_back(MultiplyMatrices(
            BlobShadowTransform(placement.position, placement.normal, caster.radius), viewProjection));
    }
    // Reached when every caster is large; this counts as success.
    if (transforms.empty())
        return true;
    if (instances.device == nullptr || instances.ring == nullptr || instances.retired == nullptr)
        return false;
    const platform::gpu::GpuVirtualAddress rows =
        instances.ring->write(*instances.device, *instances.retired, instances.frameSlot, instances.frameNumber,
                              transforms.data(), transforms.size() * sizeof(Matrix4));
    // Address 0 means the write failed; nothing has been recorded on the list yet.
    if (rows == 0)
        return false;

    list.setPipelineState(instancedPipeline);
    const std::array<float, 4> uv{1, 1, 0, 0};
    const std::array<float, 4> material{0, 0, 0, 1};
    list.setGraphicsRoot32BitConstants(0, 4, uv.data(), 16);
    list.setGraphicsRoot32BitConstants(0, 4, material.data(), 20);
    SetTransform(list, transforms.back());
    platform::gpu::DescriptorHeap& heap = *descriptors.sceneHeap;
    // The table set below points into this heap, so the heap must be bound first; rebinding is
    // skipped when it already is.
    if (descriptors.lastBoundHeap != &heap)
        BindSceneDescriptors(descriptors, list, heap);
    list.setGraphicsRootDescriptorTable(
        1, {heap.gpuStart().ptr + std::uint64_t(picture.descriptor) * descriptors.descriptorIncrement});
    list.setGraphicsRootShaderResourceView(4, rows);
    list.iaSetVertexBuffers(0, 1, &quad.vertexView);
    list.iaSetIndexBuffer(&quad.indexView);
    // One instance per matrix, so skipped large casters take no instance.
    list.drawIndexedInstanced(quad.indexCount, static_cast<std::uint32_t>(transforms.size()), 0, 0, 0);
    return true;
}

} // namespace native
