#pragma once
// The gamma level of the options applied to the finished frame: the frame draws into this
// object's full-size target, and submit draws that target onto the back buffer through a
// 256-entry table per colour channel. The target is made when a frame first asks for it: a run
// whose ramp never corrects anything keeps none. One target serves every frame slot: the frames
// run on one queue, and the target's move back to a render target after the pass orders the next
// frame's drawing behind this frame's reading; only the ramps, which the processor writes while
// earlier frames may still read theirs, are one per slot.

#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <future>
#include <memory>

namespace native
{

using ColorRamp = std::array<std::uint16_t, 256>;

// True when the ramp changes nothing at 8-bit precision.
bool ColorRampIsIdentity(const ColorRamp& ramp);

class ColorCorrection
{
  public:
    // Throws "Color correction requires a graphics device" without one.
    explicit ColorCorrection(platform::gpu::Device* device);
    ~ColorCorrection();
    ColorCorrection(const ColorCorrection&) = delete;
    ColorCorrection& operator=(const ColorCorrection&) = delete;

    // Sets the size of the target and recreates it if it exists; after the queue has been drained.
    void resize(std::uint32_t width, std::uint32_t height);
    // The target for the frame of slot (0-2); made on the first call after it was sized.
    platform::gpu::CpuDescriptorHandle targetHandle(std::uint32_t slot);
    // Whether the target exists.
    bool targetsAllocated() const { return target_ != nullptr; }
    // Starts making the pass's pipeline on a worker, once: a frame that will correct colour calls
    // it before it records its scene, so that the pass finds the pipeline made (or waits only for
    // the rest of it) instead of making it on the recording thread. Without a thread the pass
    // makes it.
    void preparePipeline();
    // Records the pass onto destination; the frame's viewport and scissor are already set.
    void submit(platform::gpu::CommandList* list, std::uint32_t slot,
                platform::gpu::CpuDescriptorHandle destination, const ColorRamp& ramp);

    // How many times a slot's ramp buffer was written (the upload happens only on a change).
    std::uint32_t rampUploads(std::uint32_t slot) const { return rampUploads_.at(slot); }

  private:
    struct RampCache
    {
        ColorRamp entries{};
        bool valid = false;
    };
    void createTarget(std::uint32_t width, std::uint32_t height);

    platform::gpu::Device* device_;
    std::unique_ptr<platform::gpu::RootSignature> rootSignature_;
    std::unique_ptr<platform::gpu::PipelineState> pipeline_;
    std::unique_ptr<platform::gpu::DescriptorHeap> srvHeap_;
    std::unique_ptr<platform::gpu::DescriptorHeap> rtvHeap_;
    std::unique_ptr<platform::gpu::Resource> target_;
    std::array<std::unique_ptr<platform::gpu::Resource>, 3> rampBuffers_;
    std::array<RampCache, 3> rampCache_;
    std::array<std::uint32_t, 3> rampUploads_{};
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    bool preparationStarted_ = false;
    std::future<void> preparation_; // last, so that it is waited for before the pipeline goes
};

} // namespace native
