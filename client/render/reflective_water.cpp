/*
 * Records the water on one command list in stages: an occlusion test of the water quad, the
 * mirrored scene into an off-screen target, then the quad itself, which reads that target and a
 * ripple map. The draw method runs them in that order and gives up on the quad when no reflection
 * could be made. Replaced targets and the used staging buffer go to a retired list that the caller
 * collects, while replaced views and slots are kept here for a few generations. The free functions
 * hold the arithmetic for the quad, the phase, the mirrored view and the clip plane, and need no
 * device.
 */
#include "client/render/reflective_water.h"

#include "client/render/gpu_failure.h"
#include "client/render/ground_patch.h"
#include "client/render/scene_pass_helpers.h"
#include "client/render/world_rendering_hooks.h"
#include "client/world/texture_image.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace native
{

using platform::gpu::CommandList;
using platform::gpu::CpuDescriptorHandle;

namespace
{

constexpr float kWaterHalfExtent = 2048;
constexpr std::uint32_t kRippleSide = 256;

// A zero, infinite or NaN length gives +z instead of a division by it. The test is written as
// !(length > 0) because every ordered comparison with NaN is false.
std::array<float, 3> WaterNormalised(const std::array<float, 3>& v)
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(length > 0) || !std::isfinite(length))
        return {0, 0, 1};
    return {v[0] / length, v[1] / length, v[2] / length};
}

std::array<float, 3> WaterCross(const std::array<float, 3>& a, const std::array<float, 3>& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float WaterDot(const std::array<float, 3>& a, const std::array<float, 3>& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void SetWaterConstants(CommandList& list, const std::array<float, 4>& values, std::uint32_t offset)
{
    list.setGraphicsRoot32BitConstants(0, 4, values.data(), offset);
}

// Offsets into root parameter 0, counted in 32-bit values. The world-view group takes twelve
// values, from 36 up to the clip plane at 48, so neither can grow without moving the other.
constexpr std::uint32_t kUvConstants = 16;
constexpr std::uint32_t kMaterialConstants = 20;
constexpr std::uint32_t kWorldViewConstants = 36;
constexpr std::uint32_t kClipPlaneConstants = 48;

} // namespace

// The phase enters only as p / 2 in v: a phase of 1.4 shifts v by 0.7 at all four corners, so the
// ripples scroll while the positions stay fixed.
std::array<WaterQuadVertex, 4> BuildWaterQuad(float p)
{
    const float e = kWaterHalfExtent;
    return {{{-e, 0, -e, kWaterColour, 0.5f, p / 2 + 400},
             {-e, 0, e, kWaterColour, 0.5f, p / 2},
             {e, 0, -e, kWaterColour, 400.5f, p / 2},
             {e, 0, e, kWaterColour, 400.5f, p / 2 + 400}}};
}

float AdvanceWaterPhase(float phase, float seconds)
{
    return phase + seconds * 0.7f;
}

// The static outlives any one ReflectiveWater, so the ripples carry on from the same phase when
// the object is made again.
float& ProcessWaterPhase()
{
    static float phase = 0;
    return phase;
}

std::array<std::uint32_t, 2> WaterReflectionSize(std::uint32_t width, std::uint32_t height, int textureSetting)
{
    if (textureSetting == 2)
        return {width, height};
    // Integer division rounds down: 1281 x 721 becomes 640 x 360, and a side of 1 becomes 0, which
    // prepareReflection turns down.
    return {width / 2, height / 2};
}

Matrix4 MirroredWaterView(const std::array<float, 3>& eye, const std::array<float, 3>& target)
{
    // Left-handed look-to frame from the mirrored eye along the mirrored direction, up (0, 1, 0).
    const std::array<float, 3> mirroredEye{eye[0], -eye[1], eye[2]};
    // The target is a point, not a direction. From eye (0, 10, 0) to target (0, 0, 10) the
    // mirrored eye is (0, -10, 0) and the direction is (0, 10, 10) before scaling, so a camera
    // looking down becomes one looking up. An eye equal to its target falls back to +z.
    const std::array<float, 3> forward =
        WaterNormalised({target[0] - eye[0], -(target[1] - eye[1]), target[2] - eye[2]});
    std::array<float, 3> right = WaterCross({0, 1, 0}, forward);
    if (WaterDot(right, right) == 0)
        right = {1, 0, 0}; // looking straight up or down: any right axis will do
    right = WaterNormalised(right);
    const std::array<float, 3> up = WaterCross(forward, right);
    // Laid out for row vectors: the axes stand in the columns and the translation in the last row,
    // which brings the mirrored eye to the origin. As up is built from a cross product and not
    // mirrored, the matrix is a plain rotation and shift and does not reverse triangle winding.
    return {{{right[0], up[0], forward[0], 0},
             {right[1], up[1], forward[1], 0},
             {right[2], up[2], forward[2], 0},
             {-WaterDot(right, mirroredEye), -WaterDot(up, mirroredEye), -WaterDot(forward, mirroredEye), 1}}};
}

std::array<float, 4> ClipSpacePlane(const std::array<float, 4>& plane, const Matrix4& viewProjection)
{
    const std::optional<Matrix4> inverse = InvertMatrix(viewProjection);
    if (!inverse)
        return {0, 0, 0, 0};
    // A clip point c = p x M lies on the plane when dot(P, c x M^-1) = 0, that is when
    // dot(M^-1 P, c) = 0 with P taken as a column.
    std::array<float, 4> out{};
    // If the matrix only doubles y, the plane (0, 1, 0, 0) becomes (0, 0.5, 0, 0): a point at
    // height 3 has clip y 6 and still measures 3 from the plane.
    for (int i = 0; i < 4; ++i)
        out[i] = (*inverse)[i][0] * plane[0] + (*inverse)[i][1] * plane[1] + (*inverse)[i][2] * plane[2] +
                 (*inverse)[i][3] * plane[3];
    return out;
}

ReflectiveWater::ReflectiveWater(platform::gpu::Device& device, SceneDescriptorState& descriptors,
                                 std::uint32_t rippleSlot, DescriptorPool& pool)
    : device_(device), descriptors_(descriptors), pool_(pool), rippleSlot_(rippleSlot)
{
    TextureImage ripple;
    ripple.width = kRippleSide;
    ripple.height = kRippleSide;
    ripple.format = platform::gpu::Format::R8G8Snorm;
    // Two signed 8-bit channels make two bytes a texel, so the layout is 256 rows of 512 bytes,
    // 131072 in all, and the bytes from BuildWaterBumpMap have to match it.
    ripple.base.rowBytes = kRippleSide * 2;
    ripple.base.rowCount = kRippleSide;
    ripple.base.bytes = BuildWaterBumpMap();
    ripple_ = CreateSceneTexture(
        device, ripple,
        CpuDescriptorHandle{descriptors.sceneHeap->cpuStart().ptr +
                            std::uintptr_t{rippleSlot} * descriptors.descriptorIncrement});
    // These phase 0 vertices only complete the mesh buffers. Drawing takes the index view and
    // count from quadIndices_ and binds the vertices of the frame's own ring.
    const auto quad = BuildWaterQuad(0);
    const std::vector<std::uint32_t> indices = BuildWaterQuadMesh().indices;
    std::vector<std::uint8_t> vertexBytes(sizeof(quad)), indexBytes(indices.size() * sizeof(std::uint32_t));
    std::memcpy(vertexBytes.data(), quad.data(), vertexBytes.size());
    std::memcpy(indexBytes.data(), indices.data(), indexBytes.size());
    quadIndices_ = CreateStaticMeshBuffers(device, vertexBytes, indexBytes);
}

ReflectiveWater::~ReflectiveWater() = default;

std::vector<std::unique_ptr<platform::gpu::Resource>> ReflectiveWater::takeRetired()
{
    // The exchange leaves an empty list behind, so each resource is handed over once and the
    // caller alone then decides when it is destroyed.
    return std::exchange(retired_, {});
}

platform::gpu::GpuDescriptorHandle ReflectiveWater::slotGpu(std::uint32_t slot) const
{
    return {descriptors_.sceneHeap->gpuStart().ptr + std::uint64_t{slot} * descriptors_.descriptorIncrement};
}

bool ReflectiveWater::draw(CommandList& list, const WaterFrame& frame, const WaterReflectionHooks& hooks)
{
    float& phase = ProcessWaterPhase();
    // Stepped ahead of the early returns, so the ripples keep time through frames in which no
    // water is drawn.
    phase = AdvanceWaterPhase(phase, frame.seconds);
    // There are three rings, so a frame slot of 3 or more stops here, before it could index past
    // them.
    if (frame.waterPipeline == nullptr || frame.frameSlot >= quadRings_.size())
        return false;

    // This slot's quad: its previous frame has completed before the slot is recorded again.
    const auto quad = BuildWaterQuad(phase);
    std::unique_ptr<platform::gpu::Resource>& ring = quadRings_[frame.frameSlot];
    if (!ring)
        CreateLoginBuffer(device_, ring, quad.data(), sizeof(quad));
    else
    {
        void* mapped = nullptr;
        ThrowIfDeviceFailed(ring->map(0, nullptr, &mapped), "Map fenced water quad", &device_);
        std::memcpy(mapped, quad.data(), sizeof(quad));
        ring->unmap(0, nullptr);
    }
    const platform::gpu::VertexBufferView quadView{ring->gpuVirtualAddress(), sizeof(quad), sizeof(WaterQuadVertex)};

    const Matrix4 viewProjection = MultiplyMatrices(frame.view, frame.projection);
    const bool predicated = drawOcclusionTest(list, frame, viewProjection, quadView);
    const bool drawn = drawReflection(list, frame, hooks);
    // Predication has to end here, ahead of the return below as well. Left on, a zero test result
    // would also suppress the visible quad, and could drop the ripple upload, which is recorded
    // only once.
    if (predicated)
        list.setPredication(nullptr, 0, platform::gpu::PredicationOp::EqualZero);
    if (!drawn)
        return false;

    if (!rippleRecorded_)
    {
        RecordTextureUpload(list, ripple_);
        rippleRecorded_ = true;
        // The list just recorded reads the staging buffer when the GPU runs it, so the buffer is
        // retired, not freed here.
        if (ripple_.staging)
            retired_.push_back(std::move(ripple_.staging));
    }
    list.setPipelineState(*frame.waterPipeline);
    SetTransform(list, viewProjection);
    const Matrix4 mirrored = MirroredWaterView(frame.eye, frame.target);
    const auto columns = MakeProjectedPatchTransform(frame.view, mirrored, frame.projection);
    list.setGraphicsRoot32BitConstants(0, 12, columns.data(), kWorldViewConstants);
    SetWaterConstants(list, {kWaterReflectionShare, kWaterRippleScale, 0, 0}, kMaterialConstants);
    // Both tables set below point into the scene heap, so it has to be the bound one; the mirrored
    // scene may have bound another.
    if (descriptors_.lastBoundHeap != descriptors_.sceneHeap)
        BindSceneDescriptors(descriptors_, list, *descriptors_.sceneHeap);
    list.setGraphicsRootDescriptorTable(1, slotGpu(rippleSlot_));
    // The slot needs no test here: drawReflection returned true, which it does only once a slot
    // has been acquired.
    list.setGraphicsRootDescriptorTable(2, slotGpu(reflectionSlot_->slot()));
    list.iaSetVertexBuffers(0, 1, &quadView);
    list.iaSetIndexBuffer(&quadIndices_.indexView);
    list.drawIndexedInstanced(quadIndices_.indexCount, 1, 0, 0, 0);
    // Points parameter 2 back at the first slot of the heap, so that later draws do not go on
    // naming the reflection.
    list.setGraphicsRootDescriptorTable(2, descriptors_.sceneHeap->gpuStart());
    return true;
}

// Returns whether predication is now switched on, in which case the caller has to switch it off
// again after the reflection.
bool ReflectiveWater::drawOcclusionTest(CommandList& list, const WaterFrame& frame, const Matrix4& viewProjection,
                                        const platform::gpu::VertexBufferView& quad)
{
    if (frame.occlusionPipeline == nullptr || occlusionFailed_)
        return false;
    // Made at the first use and then kept. The 8-byte buffer holds the single 64-bit result of one
    // query.
    if (!occlusionQuery_)
    {
        const bool made =
            !platform::gpu::Failed(device_.createQueryHeap({platform::gpu::QueryHeapType::Occlusion, 1}, occlusionQuery_)) &&
            !platform::gpu::Failed(device_.createCommittedResource(platform::gpu::HeapType::Default, MakeBufferDesc(8),
                                                                   platform::gpu::kStateCopyDest, nullptr,
                                                                   occlusionResult_));
        if (!made || !occlusionQuery_ || !occlusionResult_)
        {
            // Without the test the reflection is simply always drawn.
            occlusionQuery_.reset();
            occlusionResult_.reset();
            // Remembered so that creation is not tried again on every frame.
            occlusionFailed_ = true;
            return false;
        }
    }
    list.setPipelineState(*frame.occlusionPipeline);
    SetTransform(list, viewProjection);
    list.iaSetVertexBuffers(0, 1, &quad);
    list.iaSetIndexBuffer(&quadIndices_.indexView);
    list.beginQuery(*occlusionQuery_, platform::gpu::QueryType::BinaryOcclusion, 0);
    list.drawIndexedInstanced(quadIndices_.indexCount, 1, 0, 0, 0);
    list.endQuery(*occlusionQuery_, platform::gpu::QueryType::BinaryOcclusion, 0);
    // The result has to be in the buffer before it can act as a predicate. It is 0 when no sample
    // of the quad passed, and EqualZero then makes the GPU skip the commands that follow.
    list.resolveQueryData(*occlusionQuery_, platform::gpu::QueryType::BinaryOcclusion, 0, 1, *occlusionResult_, 0);
    // Where the device cannot predicate the reflection is recorded unconditionally.
    return list.setPredication(occlusionResult_.get(), 0, platform::gpu::PredicationOp::EqualZero);
}

bool ReflectiveWater::prepareReflection(const WaterFrame& frame)
{
    // Only the render size is compared, not the texture setting, so a new setting takes effect
    // when something else, such as invalidate, forces a new target.
    if (reflectionValid_ && reflection_ && madeForWidth_ == frame.renderWidth && madeForHeight_ == frame.renderHeight)
        return true;
    // The old target may still be read by a frame in flight.
    for (auto* old : {&reflection_, &reflectionDepth_})
        if (*old)
            retired_.push_back(std::move(*old));
    // The views and the slot may still be named by a frame in flight: the last three generations
    // are kept (one is made per frame at most, and at most three frames are in flight).
    retiredViews_.push_back({std::move(reflectionRtv_), std::move(reflectionDsv_), std::move(reflectionSlot_)});
    // Moving out of an optional leaves it holding a moved-from value, so it is emptied explicitly.
    reflectionSlot_.reset();
    // The fourth generation pushed drops the first, and with it two descriptor heaps and a slot
    // handle.
    if (retiredViews_.size() > 3)
        retiredViews_.pop_front();
    madeForWidth_ = frame.renderWidth;
    madeForHeight_ = frame.renderHeight;
    const auto size = WaterReflectionSize(frame.renderWidth, frame.renderHeight, frame.textureSetting);
    reflectionWidth_ = size[0];
    reflectionHeight_ = size[1];
    reflectionSlot_ = pool_.acquire();
    if (size[0] == 0 || size[1] == 0 || !reflectionSlot_)
    {
        // The old target was moved away above, so reflection_ is null on this path. The shortcut
        // at the top then cannot succeed, and the next draw tries again.
        reflectionSlot_.reset();
        return false;
    }
    using platform::gpu::DescriptorHeapType;
    using platform::gpu::Format;
    ThrowIfDeviceFailed(device_.createDescriptorHeap({DescriptorHeapType::Rtv, 1, false}, reflectionRtv_),
                        "Create water reflection RTV descriptor", &device_);
    ThrowIfDeviceFailed(device_.createDescriptorHeap({DescriptorHeapType::Dsv, 1, false}, reflectionDsv_),
                        "Create water reflection depth descriptor", &device_);
    platform::gpu::ClearValue colourClear;
    colourClear.format = Format::R8G8B8A8Unorm;
    // The same opaque white that drawReflection clears to. Direct3D 12 clears fastest when the two
    // agree, so change both together; the same goes for the depth of 1 below.
    colourClear.color = {1, 1, 1, 1};
    // Created in the pixel shader state because drawReflection moves the target out of that state
    // and returns it there each time.
    ThrowIfDeviceFailed(device_.createCommittedResource(
                            platform::gpu::HeapType::Default,
                            platform::gpu::ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, size[0], size[1], 1,
                                                                   platform::gpu::kResourceFlagAllowRenderTarget),
                            platform::gpu::kStatePixelShaderResource, &colourClear, reflection_),
                        "Create water reflection target", &device_);
    device_.createRenderTargetView(reflection_.get(), reflectionRtv_->cpuStart());
    device_.createShaderResourceView(
        reflection_.get(), nullptr,
        CpuDescriptorHandle{descriptors_.sceneHeap->cpuStart().ptr +
                            std::uintptr_t{reflectionSlot_->slot()} * descriptors_.descriptorIncrement});
    platform::gpu::ClearValue depthClear;
    depthClear.format = Format::D32Float;
    depthClear.depth = 1.0f;
    ThrowIfDeviceFailed(device_.createCommittedResource(
                            platform::gpu::HeapType::Default,
                            platform::gpu::ResourceDesc::Texture2D(Format::D32Float, size[0], size[1], 1,
                                                                   platform::gpu::kResourceFlagAllowDepthStencil),
                            platform::gpu::kStateDepthWrite, &depthClear, reflectionDepth_),
                        "Create water reflection depth", &device_);
    device_.createDepthStencilView(reflectionDepth_.get(), reflectionDsv_->cpuStart());
    return true;
}

bool ReflectiveWater::drawReflection(CommandList& list, const WaterFrame& frame, const WaterReflectionHooks& hooks)
{
    // Checked before anything is retired or recorded, since an empty hook found later would throw
    // halfway, with the pipelines already switched.
    if (!hooks.restoreScene || !hooks.switchPipelines || !hooks.drawScene)
        throw std::runtime_error("The water reflection requires SceneEffects::sceneRebind");
    if (!prepareReflection(frame))
        return false;
    // Set only once a target exists; this ends the request made by invalidate.
    reflectionValid_ = true;
    const Matrix4 mirrored = MirroredWaterView(frame.eye, frame.target);
    const Matrix4 reflectionViewProjection = MultiplyMatrices(mirrored, frame.projection);

    hooks.switchPipelines(list, true);
    list.transition(*reflection_, platform::gpu::kStatePixelShaderResource, platform::gpu::kStateRenderTarget);
    const CpuDescriptorHandle rtv = reflectionRtv_->cpuStart();
    const CpuDescriptorHandle dsv = reflectionDsv_->cpuStart();
    list.clearRenderTargetView(rtv, {1, 1, 1, 1});
    list.clearDepthStencilView(dsv, 1.0f);
    list.omSetRenderTargets(1, &rtv, &dsv);
    const platform::gpu::Viewport viewport{0, 0, float(reflectionWidth_), float(reflectionHeight_), 0, 1};
    const platform::gpu::Rect scissor{0, 0, std::int32_t(reflectionWidth_), std::int32_t(reflectionHeight_)};
    list.rsSetViewports(1, &viewport);
    list.rsSetScissorRects(1, &scissor);
    // What lies below the water is cut away; the caller's geometry may set its own plane.
    SetWaterConstants(list, ClipSpacePlane({0, 1, 0, 0}, reflectionViewProjection), kClipPlaneConstants);
    hooks.drawScene(list, mirrored, reflectionViewProjection);
    list.transition(*reflection_, platform::gpu::kStateRenderTarget, platform::gpu::kStatePixelShaderResource);
    // The main pass draws without a clip plane.
    SetWaterConstants(list, {0, 0, 0, 0}, kClipPlaneConstants);
    // The frame's pipelines come back first, then restoreScene binds the frame's target, viewport
    // and root state. Without these two calls the water quad would be drawn into the reflection it
    // reads from.
    hooks.switchPipelines(list, false);
    hooks.restoreScene(list);
    // The scene drawn above may have left another uv transform; scale 1 and offset 0 pass the
    // water quad's coordinates on unchanged.
    SetWaterConstants(list, {1, 1, 0, 0}, kUvConstants);
    return true;
}

} // namespace native
