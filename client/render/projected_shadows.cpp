/*
 * Draws character shadows in two steps: a caster is rendered as a silhouette into a small texture
 * through its own projector, and that texture is then projected onto a patch of ground under it.
 * CreateShadowTargets must have filled the ShadowSilhouetteTargets first; without them
 * DrawProjectedShadows returns 0. For every frame it filters and measures the casters, which also
 * writes their bone palettes, makes room for the patch vertices, and then works in batches because
 * the silhouette textures are fewer than the possible casters. The silhouette textures are reused
 * from batch to batch, while the patch vertices are not.
 */
#include "client/render/projected_shadows.h"

#include "client/render/gpu_failure.h"
#include "client/render/login_pipelines.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_pass_helpers.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <stdexcept>

#if defined(__SSE__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace native
{
namespace
{

using namespace platform::gpu;

constexpr float kPatchLift = 0.01f;
constexpr float kProjectorOffset = 20.0f;
constexpr float kProjectorNear = 0.1f;
constexpr std::uint32_t kMinimumPatchCapacity = 64;

// Row vector times matrix, so a w of 1 brings in the translation from the fourth row and a w of 0
// would drop it.
std::array<float, 4> TransformRow(const std::array<float, 4>& p, const Matrix4& m)
{
    std::array<float, 4> out{};
    for (int c = 0; c < 4; ++c)
        out[c] = p[0] * m[0][c] + p[1] * m[1][c] + p[2] * m[2][c] + p[3] * m[3][c];
    return out;
}

// A mesh with no entry in the visibility list counts as hidden, and cloaks are left out here.
// Measuring and drawing both go through this test, so the extent fits the parts that end up in the
// silhouette.
bool PartShown(const CharacterModel& model, std::size_t m, bool helmet)
{
    const std::vector<bool>& visible = helmet ? model.visibleWithHelmet : model.visibleWithoutHelmet;
    return m < visible.size() && visible[m] && !model.meshes[m].cloak;
}

// The palette of the part into `palette` (room kept from caster to caster).
void PartPalette(std::vector<Matrix4>& palette, const CharacterModel& model, const CharacterMesh& mesh,
                 const Pose& pose)
{
    // At least one matrix is kept, so a mesh without bind matrices still has a palette to write
    // and upload.
    palette.resize(std::max<std::size_t>(1, mesh.bones.bindMatrices.size()));
    WriteBonePalette(palette.data(), palette.size() * sizeof(Matrix4), mesh, pose, model.paletteFlag,
                     model.weaponsSheathed);
}

#if defined(__SSE__) || defined(_M_X64)
// The point (w 1) through m: each lane the point's x, y and z times the rows summed first to last,
// then the fourth row, the products and sums of TransformRow in its order (w x m[3] is m[3]).
inline __m128 TransformPoint(__m128 x, __m128 y, __m128 z, const Matrix4& m)
{
    __m128 out = _mm_mul_ps(x, _mm_loadu_ps(m[0].data()));
    out = _mm_add_ps(out, _mm_mul_ps(y, _mm_loadu_ps(m[1].data())));
    out = _mm_add_ps(out, _mm_mul_ps(z, _mm_loadu_ps(m[2].data())));
    return _mm_add_ps(out, _mm_loadu_ps(m[3].data()));
}
#endif

// Extends the extent by the skinned points of one part seen through the projector (`toProjector`
// is world x projector view). Each point is the weighted sum of its bones' projected positions.
void ExtendByPoints(const std::vector<ShadowSkinPoint>& points, std::span<const Matrix4> palette,
                    const Matrix4& toProjector, std::array<float, 2>& extent)
{
#if defined(__SSE__) || defined(_M_X64)
    // Lane 3 of the sum stays 1: what is added to it is masked to 0.
    const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    for (const ShadowSkinPoint& point : points)
    {
        const __m128 px = _mm_set1_ps(point.position[0]);
        const __m128 py = _mm_set1_ps(point.position[1]);
        const __m128 pz = _mm_set1_ps(point.position[2]);
        // _mm_set_ps takes the highest lane first, so this is x, y, z = 0 and w = 1.
        __m128 sum = _mm_set_ps(1, 0, 0, 0);
        for (int i = 0; i < 3; ++i)
        {
            // The bound check protects the palette read. A bone that is skipped adds nothing, and
            // the remaining weights are not scaled up to make good for it.
            if (point.weights[i] == 0 || point.bones[i] >= palette.size())
                continue;
            const __m128 q = TransformPoint(px, py, pz, palette[point.bones[i]]);
            const float w = _mm_cvtss_f32(_mm_shuffle_ps(q, q, _MM_SHUFFLE(3, 3, 3, 3)));
            if (w == 0)
                continue;
            // Dividing by a w of 1 (a rigid bone's, nearly every one) leaves q as it is.
            const __m128 projected = w == 1.0f ? q : _mm_div_ps(q, _mm_set1_ps(w));
            const __m128 part = _mm_mul_ps(projected, _mm_set1_ps(point.weights[i]));
            sum = _mm_add_ps(sum, _mm_and_ps(part, xyz));
        }
        alignas(16) float v[4];
        // The weighted sum is still in model space, and its w of 1 lets toProjector apply its
        // translation.
        _mm_store_ps(v, TransformPoint(_mm_shuffle_ps(sum, sum, _MM_SHUFFLE(0, 0, 0, 0)),
                                       _mm_shuffle_ps(sum, sum, _MM_SHUFFLE(1, 1, 1, 1)),
                                       _mm_shuffle_ps(sum, sum, _MM_SHUFFLE(2, 2, 2, 2)), toProjector));
        // Points level with or behind the projector are dropped. Writing the test as !(depth > 0)
        // also drops a NaN depth, which a plain <= 0 would let through.
        if (v[3] == 0 || !(v[2] / v[3] > 0))
            continue;
        const float depth = v[2] / v[3];
        // Sideways distance over depth is the slope at which the projector sees the point. A point
        // 1 to the side at depth 20 gives 0.05, and one 1.5 to the other side gives 0.075, which
        // wins because the absolute value is taken: the extent is symmetric about the projector's
        // axis.
        extent[0] = std::max(extent[0], std::fabs(v[0] / v[3] / depth));
        extent[1] = std::max(extent[1], std::fabs(v[1] / v[3] / depth));
    }
#else
    // Scalar counterpart of the loop above. A change to which points count, or to the order of the
    // sums, belongs in both branches, or the extents would depend on the platform.
    for (const ShadowSkinPoint& point : points)
    {
        std::array<float, 4> sum{0, 0, 0, 1};
        for (int i = 0; i < 3; ++i)
        {
            if (point.weights[i] == 0 || point.bones[i] >= palette.size())
                continue;
            const std::array<float, 4> q = TransformRow(
                {point.position[0], point.position[1], point.position[2], 1}, palette[point.bones[i]]);
            if (q[3] == 0)
                continue;
            for (int c = 0; c < 3; ++c)
                sum[c] += q[c] / q[3] * point.weights[i];
        }
        const std::array<float, 4> v = TransformRow(sum, toProjector);
        if (v[3] == 0 || !(v[2] / v[3] > 0))
            continue;
        ExtendProjectedExtent({v[0] / v[3], v[1] / v[3], v[2] / v[3]}, extent[0], extent[1]);
    }
#endif
}

// Measures the shown parts and writes their palettes for the frame slot; false when nothing of
// the caster lies in front of its projector. `palette` is room the caller keeps.
bool PrepareCaster(const CharacterModel& model, const Pose& pose, const Matrix4& world,
                   const Matrix4& projectorView, bool helmet, std::uint32_t frameSlot,
                   std::array<float, 2>& extent, std::vector<Matrix4>& palette)
{
    extent = {0, 0};
    // World comes first because vectors are multiplied from the left.
    const Matrix4 toProjector = MultiplyMatrices(world, projectorView);
    for (std::size_t m = 0; m < model.meshes.size(); ++m)
    {
        const CharacterMesh& mesh = model.meshes[m];
        if (!PartShown(model, m, helmet) || !mesh.shadowPoints)
            continue;
        // The palette is worked out even if it is not uploaded, since the measuring below needs
        // it.
        PartPalette(palette, model, mesh, pose);
        // A slot of kPaletteFrameSlots or more turns the upload off; MeasureProjectedExtent relies
        // on this. A valid slot must be one the GPU has finished reading, because its buffer is
        // overwritten in place.
        if (frameSlot < kPaletteFrameSlots && mesh.paletteBuffers[frameSlot])
        {
            Resource& buffer = *mesh.paletteBuffers[frameSlot];
            void* mapped = nullptr;
            const Range nothingRead{};
            ThrowIfFailed(buffer.map(0, &nothingRead, &mapped), "Map fenced shadow palette");
            // The copy is cut to the buffer's width, so a palette longer than the buffer cannot
            // write past its end.
            std::memcpy(mapped, palette.data(),
                        std::min<std::size_t>(palette.size() * sizeof(Matrix4), buffer.desc().width));
            buffer.unmap(0, nullptr);
        }
        ExtendByPoints(*mesh.shadowPoints, palette, toProjector, extent);
    }
    // Both extents have to be positive and finite, as they go on to shape the projection. A caster
    // seen edge-on with extents 0.05 and 0 is refused, and so is one with no accepted points,
    // whose extents stay 0.
    return extent[0] > 0 && extent[1] > 0 && std::isfinite(extent[0]) && std::isfinite(extent[1]);
}

// Makes sure the patch buffer of each frame slot holds `count` patches. Buffers are replaced,
// never shrunk, and the new ones stay mapped so that drawing can copy straight into them.
void GrowPatchRings(Device& device, RetireList& retire, ShadowSilhouetteTargets& targets, std::size_t count,
                    std::uint64_t frameNumber)
{
    if (targets.patchCapacity >= count)
        return;
    for (auto& ring : targets.patchRings)
        if (ring)
        {
            // Frames still in flight may read the old buffer, so after unmapping it goes to the
            // retire list under the current frame number instead of being destroyed here.
            ring->unmap(0, nullptr);
            retire.retire(frameNumber, std::move(ring));
        }
    targets.patchMapped = {};
    // The first growth for 10 casters makes room for 64; a later frame with 70 makes room for
    // exactly 70.
    targets.patchCapacity = static_cast<std::uint32_t>(std::max<std::size_t>(kMinimumPatchCapacity, count));
    const std::vector<std::uint8_t> zeros(std::size_t{targets.patchCapacity} * kShadowPatchBytes, 0);
    for (std::size_t slot = 0; slot < targets.patchRings.size(); ++slot)
    {
        CreateLoginBuffer(device, targets.patchRings[slot], zeros.data(), zeros.size());
        void* mapped = nullptr;
        ThrowIfFailed(targets.patchRings[slot]->map(0, nullptr, &mapped), "Map shadow patch vertices");
        targets.patchMapped[slot] = static_cast<std::uint8_t*>(mapped);
    }
}

// What the filtering pass works out for a caster and the two drawing steps need again. The pointer
// refers into the caller's caster vector, which must stay unchanged during the call.
struct ShownCaster
{
    const ProjectedShadow* caster = nullptr;
    Matrix4 projectorView{};
    Matrix4 projectorProjection{};
    GroundPatchVertices patch;
};

// True when every patch vertex lies outside one and the same side of the view's clip volume.
bool PatchOutOfView(const GroundPatchVertices& patch, const Matrix4& viewProjection)
{
    // One bit per clip side; a bit survives if the vertices so far are all beyond that side. A
    // vertex beyond the left and top gives 1 | 8 = 9, and a next one beyond just the left leaves
    // 1. If a later vertex is inside, the mask drops to 0 and the patch counts as visible. A patch
    // whose corners are beyond different sides is kept too, since it may still cross the view.
    std::uint32_t outside = 0x3F;
    for (const StaticSceneVertex& v : patch)
    {
        const std::array<float, 4> c = TransformRow({v.x, v.y, v.z, 1}, viewProjection);
        std::uint32_t sides = 0;
        if (c[0] < -c[3])
            sides |= 1;
        if (c[0] > c[3])
            sides |= 2;
        if (c[1] < -c[3])
            sides |= 4;
        if (c[1] > c[3])
            sides |= 8;
        // Clip depth runs from 0 to w, not from -w to w as x and y do.
        if (c[2] < 0)
            sides |= 16;
        if (c[2] > c[3])
            sides |= 32;
        outside &= sides;
        if (outside == 0)
            return false;
    }
    return true;
}

// `count` must not exceed kShadowSilhouetteCount, the size of the barrier array; the batch loop
// caps it with std::min.
void TransitionSilhouettes(CommandList& list, ShadowSilhouetteTargets& targets, std::size_t count,
                           std::uint32_t before, std::uint32_t after)
{
    std::array<TransitionBarrier, kShadowSilhouetteCount> barriers{};
    for (std::size_t i = 0; i < count; ++i)
        barriers[i] = {targets.targets[i].get(), kAllSubresources, before, after};
    list.resourceBarrier(barriers.data(), static_cast<std::uint32_t>(count));
}

} // namespace

// Measures without uploading: the slot passed is one past the last valid one, so no palette buffer
// is touched. Helmet visibility is taken as off, and the extent is returned even when
// PrepareCaster would refuse the caster.
std::array<float, 2> MeasureProjectedExtent(const CharacterModel& model, const Pose& pose,
                                            const Matrix4& world, const Matrix4& projectorView)
{
    std::array<float, 2> extent{};
    std::vector<Matrix4> palette;
    PrepareCaster(model, pose, world, projectorView, false, kPaletteFrameSlots, extent, palette);
    return extent;
}

// A null model gives false. Visibility is not looked at, so true does not promise that a shadow
// will be drawn.
bool CanProjectShadow(const UploadedCharacterModel* model)
{
    return model != nullptr &&
           std::any_of(model->model.meshes.begin(), model->model.meshes.end(),
                       [](const CharacterMesh& mesh) { return mesh.shadowPoints != nullptr; });
}

// Builds the new set in a local and moves it over at the end, so a failing step leaves `targets`
// itself as it was.
void CreateShadowTargets(Device& device, ShadowSilhouetteTargets& targets, CpuDescriptorHandle firstView,
                         std::uint32_t increment, std::uint32_t firstSlot)
{
    ShadowSilhouetteTargets made;
    made.firstSlot = firstSlot;
    ThrowIfFailed(device.createDescriptorHeap({DescriptorHeapType::Rtv, kShadowSilhouetteCount, false},
                                              made.targetViews),
                  "Create shadow silhouette RTV descriptors");
    const std::uint32_t rtvIncrement = device.descriptorHandleIncrementSize(DescriptorHeapType::Rtv);
    ClearValue clear;
    clear.format = Format::R8G8B8A8Unorm;
    // The same transparent black that DrawProjectedShadows clears with, as a clear that differs
    // from the creation value is slower and draws a debug-layer warning.
    clear.color = {0, 0, 0, 0};
    for (std::uint32_t i = 0; i < kShadowSilhouetteCount; ++i)
    {
        // Created readable by pixel shaders because that is the state the first batch's barrier
        // starts from.
        ThrowIfFailed(device.createCommittedResource(
                          HeapType::Default,
                          ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, kShadowSilhouetteSize,
                                                  kShadowSilhouetteSize, 1, kResourceFlagAllowRenderTarget),
                          kStatePixelShaderResource, &clear, made.targets[i]),
                      "Create original 128x128 shadow silhouette");
        device.createRenderTargetView(made.targets[i].get(),
                                      {made.targetViews->cpuStart().ptr + std::uintptr_t{i} * rtvIncrement});
        device.createShaderResourceView(made.targets[i].get(), nullptr,
                                        {firstView.ptr + std::uintptr_t{i} * increment});
    }
    // The patch is built once at the origin with default heights. Drawing takes just its index
    // buffer from here; the vertices come fresh from the frame's patch ring, so their order must
    // match these indices.
    const GroundPatchMesh patch = BuildProjectedGroundPatch(0, 0, PatchHeights{}, kPatchLift);
    std::vector<std::uint8_t> vertices(patch.vertices.size() * sizeof(StaticSceneVertex));
    std::memcpy(vertices.data(), patch.vertices.data(), vertices.size());
    std::vector<std::uint8_t> indices(patch.indices.size() * sizeof(std::uint32_t));
    std::memcpy(indices.data(), patch.indices.data(), indices.size());
    made.projectedShadowMesh = CreateStaticMeshBuffers(device, vertices, indices);
    targets = std::move(made);
}

void CreateShadowTargets(SceneRenderer& renderer)
{
    SceneDeviceResources& gpu = renderer.gpu();
    const std::uint32_t slot = gpu.layout.shadowSilhouettes;
    CreateShadowTargets(*gpu.device, renderer.editResources().shadowSilhouettes,
                        {gpu.heapCpuStart.ptr + std::uintptr_t{slot} * gpu.descriptorIncrement},
                        gpu.descriptorIncrement, slot);
}

// Returns the number of patches drawn, which is 0 when there is nothing to cast or no ground to
// cast on. It records into `list` and writes this frame slot's palettes and patch vertices
// directly, so the GPU must be done with that slot before the call.
std::size_t DrawProjectedShadows(CharacterDrawRenderer& drawing, Device& device, RetireList& retire,
                                 ShadowSilhouetteTargets& targets, CommandList& list,
                                 const std::vector<ProjectedShadow>& casters,
                                 const ProjectedShadowFrame& frame)
{
    // These tests come before the throwing ones, so a frame without a large caster needs no
    // sceneRebind.
    if (frame.ground.samples == nullptr || frame.ground.rowLength == 0 || !targets.targetViews ||
        targets.projectedShadowMesh.indexCount == 0 ||
        std::none_of(casters.begin(), casters.end(),
                     [](const ProjectedShadow& c) { return c.large && c.model != nullptr; }))
        return 0;
    if (!frame.sceneRebind)
        throw std::runtime_error("Projected shadows require SceneEffects::sceneRebind");
    if (frame.frameSlot >= targets.patchRings.size())
        throw std::out_of_range("Shadow patch frame slot outside its ring");

    // Only casters whose patch lies on the height field and in view, and whose silhouette has
    // something in front of its projector, take a silhouette: the others would draw nothing.
    std::vector<ShownCaster> shown;
    std::vector<Matrix4> palette;
    for (const ProjectedShadow& caster : casters)
    {
        if (!caster.large || caster.model == nullptr)
            continue;
        PatchHeights heights{};
        // No heights for the patch means no ground to draw the shadow on, so the caster is dropped
        // before any costlier work.
        if (!SampleGroundPatchHeights(frame.ground, caster.position[0], caster.position[2], heights))
            continue;
        ShownCaster entry;
        entry.caster = &caster;
        WriteProjectedGroundPatchVertices(caster.position[0], caster.position[2], heights, kPatchLift,
                                          entry.patch);
        if (PatchOutOfView(entry.patch, frame.viewProjection))
            continue;
        entry.projectorView =
            ProjectorFrame({caster.position[0], caster.position[1], caster.position[2]}, kProjectorOffset);
        std::array<float, 2> extent{};
        // Besides measuring, this uploads the palettes that the silhouette draws read. It runs
        // after the view test so that casters out of view cost no skinning, and it needs the same
        // helmet option as the draws below.
        if (!PrepareCaster(caster.model->model, caster.palette, caster.world, entry.projectorView,
                           drawing.helmetOption, frame.frameSlot, extent, palette))
            continue;
        // The lower bound keeps the far plane beyond the near one at 0.1: a view distance of 0
        // still gives a far plane of 1.
        entry.projectorProjection =
            MakeProjectorTransform(extent[0], extent[1], kProjectorNear, std::max(frame.viewDistance, 1.0f));
        shown.push_back(std::move(entry));
    }
    if (shown.empty())
        return 0;
    // Must come before the draws are recorded, as they take the rings' addresses, and it needs the
    // filtered count, not casters.size().
    GrowPatchRings(device, retire, targets, shown.size(), frame.frameNumber);

    LoginPipelineTable& pipelines = *drawing.pipelines;
    if (!pipelines[kShadowSilhouettePipeline] || !pipelines[kProjectedShadowPipeline])
        throw std::logic_error("Projected shadow pipelines are missing");
    const std::uint32_t rtvIncrement = device.descriptorHandleIncrementSize(DescriptorHeapType::Rtv);
    DescriptorHeap& sceneHeap = *drawing.descriptors->sceneHeap;
    const std::uint64_t increment = drawing.descriptors->descriptorIncrement;
    const std::array<float, 4> uv{1, 1, 0, 0};
    const Viewport viewport{0, 0, float(kShadowSilhouetteSize), float(kShadowSilhouetteSize), 0, 1};
    const Rect scissor{0, 0, std::int32_t(kShadowSilhouetteSize), std::int32_t(kShadowSilhouetteSize)};
    // Runs on across batches and so doubles as the index of the next free place in the patch ring.
    std::size_t patches = 0;

    // Were there 8 silhouettes, 20 shown casters would go in batches of 8, 8 and 4. A batch's
    // patches must be recorded before the next one starts, because that one clears and redraws the
    // same textures.
    for (std::size_t first = 0; first < shown.size(); first += kShadowSilhouetteCount)
    {
        const std::size_t count = std::min<std::size_t>(kShadowSilhouetteCount, shown.size() - first);
        // One barrier each way for the whole batch: on a software rasteriser every barrier
        // waits for all the work recorded before it.
        TransitionSilhouettes(list, targets, count, kStatePixelShaderResource, kStateRenderTarget);
        list.rsSetViewports(1, &viewport);
        list.rsSetScissorRects(1, &scissor);
        list.setPipelineState(*pipelines[kShadowSilhouettePipeline]);
        list.setGraphicsRoot32BitConstants(0, 4, uv.data(), 16);
        for (std::size_t i = 0; i < count; ++i)
        {
            const ShownCaster& entry = shown[first + i];
            const ProjectedShadow& caster = *entry.caster;
            CharacterModel& model = caster.model->model;
            const CpuDescriptorHandle rtv{targets.targetViews->cpuStart().ptr + std::uintptr_t(i) * rtvIncrement};
            list.clearRenderTargetView(rtv, {0, 0, 0, 0});
            // No depth view is bound, so parts are not depth-tested against one another.
            list.omSetRenderTargets(1, &rtv, nullptr);
            SetTransform(list, MultiplyMatrices(MultiplyMatrices(caster.world, entry.projectorView),
                                                entry.projectorProjection));
            // A caster's texture indices count from the start of its own heap, or of the scene
            // heap when it brings none. The heap is bound again just when it differs from the last
            // one.
            DescriptorHeap& heap = caster.heap != nullptr ? *caster.heap : sceneHeap;
            if (drawing.descriptors->lastBoundHeap != &heap)
                BindSceneDescriptors(*drawing.descriptors, list, heap);
            for (std::size_t m = 0; m < model.meshes.size(); ++m)
            {
                CharacterMesh& mesh = model.meshes[m];
                // The same conditions under which PrepareCaster uploaded a palette, so no part is
                // drawn with one left from an earlier frame.
                if (!PartShown(model, m, drawing.helmetOption) || !mesh.shadowPoints ||
                    !mesh.paletteBuffers[frame.frameSlot])
                    continue;
                // Blended parts keep their texture's cut-outs; opaque parts are solid.
                const std::array<float, 4> material{mesh.pass != 0 ? 1.0f : 0.0f, 80.0f / 255.0f, 0, 0};
                list.setGraphicsRoot32BitConstants(0, 4, material.data(), 20);
                SetPaletteView(list, mesh.paletteBuffers[frame.frameSlot]->gpuVirtualAddress());
                list.setGraphicsRootDescriptorTable(
                    1, {heap.gpuStart().ptr + std::uint64_t(mesh.texture) * increment});
                list.iaSetVertexBuffers(0, 1, &mesh.vertexView);
                list.iaSetIndexBuffer(&mesh.indexView);
                list.drawIndexedInstanced(mesh.indexCount, 1, 0, 0, 0);
            }
        }
        // The patches sample these textures next, so they must be readable again before the first
        // patch draw.
        TransitionSilhouettes(list, targets, count, kStateRenderTarget, kStatePixelShaderResource);
        // The silhouettes replaced the render target, viewport and scissor. Nothing below sets
        // them again, so the patches reach the scene only if this callback restores them.
        frame.sceneRebind(list);

        // The silhouettes' shader views live in the scene heap, while the last caster may have
        // left its own heap bound.
        if (drawing.descriptors->lastBoundHeap != &sceneHeap)
            BindSceneDescriptors(*drawing.descriptors, list, sceneHeap);
        list.setPipelineState(*pipelines[kProjectedShadowPipeline]);
        list.iaSetIndexBuffer(&targets.projectedShadowMesh.indexView);
        SetTransform(list, frame.viewProjection);
        const std::array<float, 4> material{90.0f / 255.0f, 80.0f / 255.0f, 0, 0};
        list.setGraphicsRoot32BitConstants(0, 4, material.data(), 20);
        // The callback takes precedence over the fog settings; with neither present the constants
        // stay as they are.
        if (drawing.setRendererSettings)
            drawing.setRendererSettings(list);
        else if (drawing.fog != nullptr)
            SetRendererSettings(list, *drawing.fog);
        for (std::size_t i = 0; i < count; ++i)
        {
            const ShownCaster& entry = shown[first + i];
            // Uses the running count and not i, which starts again at 0 in each batch. The GPU
            // reads the ring when the list is executed, after every batch has been written, so
            // reusing an offset would give earlier patches the vertices of later ones.
            const std::size_t offset = patches * kShadowPatchBytes;
            static_assert(sizeof(GroundPatchVertices) == kShadowPatchBytes);
            std::memcpy(targets.patchMapped[frame.frameSlot] + offset, entry.patch.data(), kShadowPatchBytes);
            const VertexBufferView view{targets.patchRings[frame.frameSlot]->gpuVirtualAddress() + offset,
                                        kShadowPatchBytes, kStaticVertexBytes};
            list.iaSetVertexBuffers(0, 1, &view);
            const auto rows = MakeProjectedPatchTransform(frame.viewProjection, entry.projectorView,
                                                          entry.projectorProjection);
            list.setGraphicsRoot32BitConstants(0, 12, rows.data(), kWorldViewColumnsOffset);
            // Slot firstSlot + i shows the silhouette that caster i of this batch was drawn into
            // above.
            list.setGraphicsRootDescriptorTable(
                1, {sceneHeap.gpuStart().ptr + std::uint64_t(targets.firstSlot + i) * increment});
            list.drawIndexedInstanced(targets.projectedShadowMesh.indexCount, 1, 0, 0, 0);
            ++patches;
        }
    }
    return patches;
}

} // namespace native
