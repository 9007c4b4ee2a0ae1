#pragma once
// The world's bloom: the frame draws the world into a full-size image of this effect, and
// apply copies that image to the real destination, blurs a half-size copy with a five-tap
// cross and adds the square of the blurred colour on top. Three frame slots, three images each
// (full, half, half), so frames in flight never share an image. The images are made when a frame
// first asks for them: a run that never glows (the login screens, GLOW_LEVEL 0) keeps none.

#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <memory>

namespace native
{

inline constexpr std::uint8_t kGlowScreenKindWorld = 6;

// Records one transition barrier of all subresources.
void TransitionResource(platform::gpu::CommandList& list, platform::gpu::Resource& resource,
                        std::uint32_t before, std::uint32_t after);

// Whether a frame with this Glow quality and mode uses the effect at all: quality 0 never,
// quality 1 or 2 unless the mode is 3 or 4. Other qualities throw
// "Original Options Glow quality must be 0..2".
bool GlowNeedsBlur(std::uint32_t quality, std::uint8_t mode);

class OriginalGlow
{
  public:
    // Throws "Original Glow requires a graphics device" without one.
    explicit OriginalGlow(platform::gpu::Device* device);
    ~OriginalGlow();
    OriginalGlow(const OriginalGlow&) = delete;
    OriginalGlow& operator=(const OriginalGlow&) = delete;

    // Sets the size of the nine images and recreates them if they exist; call after the queue has
    // been drained. A failure keeps the previous size and images.
    void resize(std::uint32_t width, std::uint32_t height);
    // The full-size image of the slot, into which the frame draws the world; makes the nine
    // images on the first call after they were sized.
    platform::gpu::CpuDescriptorHandle targetHandle(std::uint32_t slot);
    // Leaves destination bound as the only render target, with this effect's pipeline, root
    // signature and descriptor heap still set.
    void apply(platform::gpu::CommandList* list, std::uint32_t slot,
               platform::gpu::CpuDescriptorHandle destination, std::uint32_t quality, std::uint8_t mode);

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    // Whether the images exist (made by the first targetHandle or apply).
    bool imagesAllocated() const { return images_[0] != nullptr; }
    // The description image j was created with (for checks of the half sizes); throws
    // "Invalid original Glow frame" before the images exist.
    platform::gpu::ResourceDesc imageDesc(std::uint32_t j) const;

  private:
    void pass(platform::gpu::CommandList& list, std::uint32_t source,
              platform::gpu::CpuDescriptorHandle target, std::uint32_t w, std::uint32_t h,
              platform::gpu::PipelineState& pipeline, float alpha, std::int32_t offsetX,
              std::int32_t offsetY);
    platform::gpu::CpuDescriptorHandle rtv(std::uint32_t j) const;
    void createImages(std::uint32_t width, std::uint32_t height);
    void requireImages();
    bool usable(std::uint32_t slot) const { return slot < 3 && width_ != 0; }

    platform::gpu::Device* device_;
    std::unique_ptr<platform::gpu::RootSignature> rootSignature_;
    std::unique_ptr<platform::gpu::PipelineState> copyPipeline_;
    std::unique_ptr<platform::gpu::PipelineState> accumulatePipeline_;
    std::unique_ptr<platform::gpu::PipelineState> composePipeline_;
    std::unique_ptr<platform::gpu::DescriptorHeap> srvHeap_;
    std::unique_ptr<platform::gpu::DescriptorHeap> rtvHeap_;
    std::array<std::unique_ptr<platform::gpu::Resource>, 9> images_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t srvIncrement_ = 0;
    std::uint32_t rtvIncrement_ = 0;
};

} // namespace native
