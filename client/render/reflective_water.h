#pragma once
// The reflective water: the scene drawn a second time from a camera mirrored in the water plane
// (y = 0) into an off-screen reflection target, clipped to what lies above the water, then a
// large quad at height 0 that mixes that reflection, moved by a scrolling ripple map, with the
// water colour. An occlusion test of the water quad lets the GPU skip the reflection when no
// water is in view (where the device can predicate; elsewhere it is recorded anyway and the
// picture is the same).

#include "client/foundation/matrix_math.h"
#include "client/render/descriptor_pool.h"
#include "client/render/gpu_utilities.h"
#include "client/render/scene_textures.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace native
{

// One 24-byte vertex of the water quad.
struct WaterQuadVertex
{
    float x, y, z;
    std::uint32_t colour; // bytes 0x66 0x9E 0x3F 0x72: alpha 0x72, red 0x3F, green 0x9E, blue 0x66
    float u, v;
};
static_assert(sizeof(WaterQuadVertex) == 24);

inline constexpr std::uint32_t kWaterColour = 0x723F9E66u;

// The quad over -2048..2048 at height 0; its ripple coordinates scroll with the phase.
std::array<WaterQuadVertex, 4> BuildWaterQuad(float phase);
// phase + seconds x 0.7.
float AdvanceWaterPhase(float phase, float seconds);
// The one water phase of the process, shared by every renderer.
float& ProcessWaterPhase();
// The reflection's size: the render size at texture setting 2, else each side halved.
std::array<std::uint32_t, 2> WaterReflectionSize(std::uint32_t width, std::uint32_t height, int textureSetting);
// The view from the eye mirrored in the water plane, looking along the mirrored direction.
Matrix4 MirroredWaterView(const std::array<float, 3>& eye, const std::array<float, 3>& target);
// The world plane (a, b, c, d) in the clip space of viewProjection; (0, 0, 0, 0) (nothing cut)
// when the matrix cannot be inverted.
std::array<float, 4> ClipSpacePlane(const std::array<float, 4>& plane, const Matrix4& viewProjection);

inline constexpr float kWaterReflectionShare = 240.0f / 255.0f;
inline constexpr float kWaterRippleScale = 0.002f;

// What one frame's water needs from the scene renderer.
struct WaterFrame
{
    std::array<float, 3> eye{};
    std::array<float, 3> target{};
    Matrix4 view{};
    Matrix4 projection{};
    float seconds = 0;
    std::uint32_t frameSlot = 0; // 0..2
    std::uint32_t renderWidth = 0;
    std::uint32_t renderHeight = 0;
    int textureSetting = 2; // the TEXTURE display setting
    platform::gpu::PipelineState* waterPipeline = nullptr;
    platform::gpu::PipelineState* occlusionPipeline = nullptr; // may be null: no test
};

// The scene renderer's part of the reflection pass. Every member is required.
struct WaterReflectionHooks
{
    // Switches the pipeline set to the reflection's form (true) or back to the frame's (false).
    std::function<void(platform::gpu::CommandList&, bool reflection)> switchPipelines;
    // Draws the mirrored scene: the reflection's target, viewport and clip-plane pipelines are
    // bound; the view is the mirrored one.
    std::function<void(platform::gpu::CommandList&, const Matrix4& mirroredView,
                       const Matrix4& reflectionViewProjection)>
        drawScene;
    // Binds the frame's own target, depth, viewport and scissor and the scene's root state again.
    std::function<void(platform::gpu::CommandList&)> restoreScene;
};

class ReflectiveWater
{
  public:
    // The ripple map's view goes to rippleSlot of the scene heap; the reflection's view takes a
    // slot of pool. Makes the ripple map (its upload is recorded with the first water drawn).
    ReflectiveWater(platform::gpu::Device& device, SceneDescriptorState& descriptors, std::uint32_t rippleSlot,
                    DescriptorPool& pool);
    ~ReflectiveWater();
    ReflectiveWater(const ReflectiveWater&) = delete;
    ReflectiveWater& operator=(const ReflectiveWater&) = delete;

    // The phase steps every call. Returns whether the water was drawn (it is not when no
    // reflection could be made). Leaves the renderer settings, fog and transform constants to
    // the caller; the uv transform is (1, 1, 0, 0) afterwards.
    bool draw(platform::gpu::CommandList& list, const WaterFrame& frame, const WaterReflectionHooks& hooks);

    // The reflection target is made again at the next draw (the water option went off).
    void invalidate() { reflectionValid_ = false; }
    // The objects a frame in flight may still use, handed over once the frame is done with them.
    std::vector<std::unique_ptr<platform::gpu::Resource>> takeRetired();
    bool occlusionTestFailed() const { return occlusionFailed_; }
    std::array<std::uint32_t, 2> reflectionSize() const { return {reflectionWidth_, reflectionHeight_}; }
    std::uint32_t reflectionSlot() const { return reflectionSlot_ ? reflectionSlot_->slot() : 0; }

  private:
    bool prepareReflection(const WaterFrame& frame);
    bool drawOcclusionTest(platform::gpu::CommandList& list, const WaterFrame& frame, const Matrix4& viewProjection,
                           const platform::gpu::VertexBufferView& quad);
    bool drawReflection(platform::gpu::CommandList& list, const WaterFrame& frame, const WaterReflectionHooks& hooks);
    platform::gpu::GpuDescriptorHandle slotGpu(std::uint32_t slot) const;

    platform::gpu::Device& device_;
    SceneDescriptorState& descriptors_;
    DescriptorPool& pool_;
    std::uint32_t rippleSlot_ = 0;
    PendingTextureUpload ripple_;
    bool rippleRecorded_ = false;
    StaticMeshBuffers quadIndices_; // the six indices; the vertices come from the rings
    std::array<std::unique_ptr<platform::gpu::Resource>, 3> quadRings_;

    std::unique_ptr<platform::gpu::Resource> reflection_;
    std::unique_ptr<platform::gpu::Resource> reflectionDepth_;
    std::unique_ptr<platform::gpu::DescriptorHeap> reflectionRtv_;
    std::unique_ptr<platform::gpu::DescriptorHeap> reflectionDsv_;
    std::optional<DescriptorSlotHandle> reflectionSlot_;
    std::uint32_t reflectionWidth_ = 0, reflectionHeight_ = 0;
    std::uint32_t madeForWidth_ = 0, madeForHeight_ = 0;
    bool reflectionValid_ = false;

    std::unique_ptr<platform::gpu::QueryHeap> occlusionQuery_;
    std::unique_ptr<platform::gpu::Resource> occlusionResult_;
    bool occlusionFailed_ = false;

    std::vector<std::unique_ptr<platform::gpu::Resource>> retired_;
    struct RetiredReflectionViews
    {
        std::unique_ptr<platform::gpu::DescriptorHeap> targetView, depthView;
        std::optional<DescriptorSlotHandle> slot;
    };
    std::deque<RetiredReflectionViews> retiredViews_;
};

} // namespace native
