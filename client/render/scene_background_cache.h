#pragma once
// A login screen's background picture, drawn once into an image of the frame's size and copied
// into the frame's target from then on. The picture is a large texture stretched over the whole
// screen: on a software adapter that draw costs more than the rest of the screen together, a
// copy of the finished image a small part of it. The image is drawn over the same opaque black
// the frame loop clears its target to, with the same pipeline, quad and viewport, so the copied
// frame is the drawn one to the byte.

#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace native
{

class RetireList;

// What the finished picture depends on besides the texture's content.
struct BackgroundPictureKey
{
    std::uint32_t textureSlot = 0;
    float x = 0, y = 0, width = 0, height = 0; // the quad, in pixels
    std::uint32_t targetWidth = 0;
    std::uint32_t targetHeight = 0;
    platform::gpu::Format format = platform::gpu::Format::Unknown;
    const platform::gpu::PipelineState* pipeline = nullptr;

    bool operator==(const BackgroundPictureKey&) const = default;
};

// The colour the frame loop clears its target to before the scene, and the picture's image to.
inline constexpr std::array<float, 4> kClearedTargetColour{0.0f, 0.0f, 0.0f, 1.0f};

class SceneBackgroundCache
{
  public:
    // Puts the picture into target, a render target of the key's size and format that holds
    // nothing but kClearedTargetColour: a copy of the image made for this key, which is drawn
    // first (drawPicture records the draw into the bound target; viewport and scissor cover it)
    // when the key differs from the last one. An image it replaces goes to retired. Returns with
    // the target back in the render-target state and restore run; returns false, having recorded
    // nothing, when the image cannot be made (the caller then draws the picture itself).
    bool copyInto(platform::gpu::Device& device, platform::gpu::CommandList& list,
                  const BackgroundPictureKey& key, platform::gpu::Resource& target,
                  const std::function<void(platform::gpu::CommandList&)>& drawPicture,
                  const std::function<void(platform::gpu::CommandList&)>& restore, RetireList& retired,
                  std::uint64_t frameNumber);

    // Forgets the picture (its texture changed); the image goes to retired.
    void forget(RetireList& retired, std::uint64_t frameNumber);
    // Releases the image at once; the GPU has finished with it.
    void reset();
    bool holdsPicture() const { return key_.has_value(); }

  private:
    struct Picture
    {
        std::unique_ptr<platform::gpu::Resource> image;
        std::unique_ptr<platform::gpu::DescriptorHeap> targetView;
    };

    std::optional<BackgroundPictureKey> key_;
    Picture picture_;
};

} // namespace native
