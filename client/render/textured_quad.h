#pragma once
// The one 2D sprite path (a texture rectangle placed in pixels), descriptor handles that bind
// their heap first, the renderer's pipeline-table variants, and interface-scale rounding.

#include "client/render/gpu_utilities.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <functional>
#include <map>
#include <memory>

namespace native
{

// The pixel-to-clip transform of a quad (row-major, row vectors).
std::array<float, 16> QuadTransform(float x, float y, float width, float height, std::uint32_t viewportWidth,
                                    std::uint32_t viewportHeight, float depth);

// What the quad uses of the scene renderer.
struct QuadRenderer
{
    SceneDescriptorState descriptors;
    platform::gpu::PipelineState* overlayPipeline = nullptr;
    // The overlay pipeline with its sampler fixed, filtered and point sampled; the quads take
    // them in its place when set.
    platform::gpu::PipelineState* smoothOverlayPipeline = nullptr;
    platform::gpu::PipelineState* pointOverlayPipeline = nullptr;
    platform::gpu::VertexBufferView unitQuadVertices;
    platform::gpu::IndexBufferView unitQuadIndices;
};

// The caller has set targets, viewport, scissor, topology and the scene root signature. Sets
// the pipeline (the overlay pipeline for the sampling when none is given), root constants 0-23 and 28-31 of
// parameter 0, the heap (only when it changes) and table 1, and draws the unit quad.
void DrawTexturedQuad(QuadRenderer& renderer, platform::gpu::CommandList& list, std::uint32_t textureSlot,
                      float x, float y, float width, float height, std::uint32_t viewportWidth,
                      std::uint32_t viewportHeight, const std::array<float, 4>& uvTransform,
                      const std::array<float, 4>& colour, platform::gpu::PipelineState* pipeline,
                      platform::gpu::DescriptorHeap* heap, float depth, bool pointSampling);

// The whole texture as a size x size square centred on (centreX, centreY), turned by the angle
// (radians; y points down, so a positive angle turns clockwise on the screen), through the
// overlay pipeline.
std::array<float, 16> RotatedQuadTransform(float centreX, float centreY, float size, float angle,
                                           std::uint32_t viewportWidth, std::uint32_t viewportHeight);
void DrawRotatedSprite(QuadRenderer& renderer, platform::gpu::CommandList& list, std::uint32_t textureSlot,
                       float centreX, float centreY, float size, float angle, std::uint32_t viewportWidth,
                       std::uint32_t viewportHeight, const std::array<float, 4>& colour);

// Everything DrawTexturedQuad sets, without the draw: the state a quad drawn in another way
// (a copy of its finished picture) would have left.
void BindTexturedQuad(QuadRenderer& renderer, platform::gpu::CommandList& list, std::uint32_t textureSlot,
                      float x, float y, float width, float height, std::uint32_t viewportWidth,
                      std::uint32_t viewportHeight, const std::array<float, 4>& uvTransform,
                      const std::array<float, 4>& colour, platform::gpu::PipelineState* pipeline,
                      platform::gpu::DescriptorHeap* heap, float depth, bool pointSampling);

platform::gpu::GpuDescriptorHandle SceneDescriptorHandle(QuadRenderer& renderer,
                                                         platform::gpu::CommandList& list,
                                                         platform::gpu::DescriptorHeap& heap,
                                                         std::uint32_t slot);

// pixels / scale, in double precision, rounded half away from zero.
std::uint32_t LogicalExtent(std::uint32_t pixels, float scale);

inline constexpr std::size_t kLoginPipelineCount = 35;

// The scene renderer's pipeline states by slot. A slot holds its state or the way to make it:
// a deferred slot makes its state the first time it is read, so a screen pays only for the
// states it draws with. A failure to make one is thrown from that read (and from the next).
class LoginPipelineTable
{
  public:
    using State = std::unique_ptr<platform::gpu::PipelineState>;
    // Makes the state of a deferred slot into out; throws on failure (out may stay empty).
    using Maker = std::function<void(std::size_t slot, State& out)>;

    // The slot's state, made first if the slot is deferred.
    State& operator[](std::size_t slot)
    {
        if (makers_[slot])
            make(slot);
        return states_[slot];
    }
    // The slot's state if it is made, without making it.
    platform::gpu::PipelineState* made(std::size_t slot) const { return states_[slot].get(); }
    bool deferred(std::size_t slot) const { return makers_[slot] != nullptr; }
    // Releases the slot's state; its next read makes it with the maker (shared by the slots).
    void defer(std::size_t slot, std::shared_ptr<const Maker> maker);
    // Releases the slot's state and leaves it empty.
    void release(std::size_t slot);
    // Neither a state nor a deferred slot.
    bool empty() const;

  private:
    void make(std::size_t slot);

    std::array<State, kLoginPipelineCount> states_;
    std::array<std::shared_ptr<const Maker>, kLoginPipelineCount> makers_;
};

struct PipelineVariant
{
    std::uint32_t sampleCount = 1;
    bool clipPlane = false;
    platform::gpu::Format targetFormat = platform::gpu::Format::R8G8B8A8Unorm;
    bool wireframe = false;
    std::uint32_t surfaceSampling = 0; // see LoginSurfaceSampling
};

// A pipeline key carries the surface sampling in the bits from here up.
inline constexpr std::uint32_t kPipelineKeySurfaceSamplingShift = 20;

PipelineVariant DecodePipelineKey(std::uint32_t key);

// The renderer's current pipeline table and the tables of every other key it has used. A key's
// table lives in exactly one of the two places.
class PipelineVariants
{
  public:
    using Builder = std::function<LoginPipelineTable(const PipelineVariant&)>;

    explicit PipelineVariants(Builder builder) : builder_(std::move(builder)) {}
    void updatePipelines(std::uint32_t key);
    std::uint32_t currentKey() const { return currentKey_; }
    LoginPipelineTable& current() { return current_; }

  private:
    Builder builder_;
    std::uint32_t currentKey_ = 0; // 0: nothing built yet
    LoginPipelineTable current_;
    std::map<std::uint32_t, LoginPipelineTable> cache_;
};

} // namespace native
