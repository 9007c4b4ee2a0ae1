#pragma once
// GPU time and pipeline statistics of each frame's command list, per frame slot, read back one
// frame cycle later so the CPU never waits for them.

#include "platform/gpu/gpu.h"

#include <memory>
#include <optional>
#include <vector>

namespace native
{

struct GpuFrameTiming
{
    bool valid = false;
    double gpuMilliseconds = 0.0;
    platform::gpu::PipelineStatistics statistics; // zero without a statistics query
};
using GpuFrameSample = GpuFrameTiming;

inline constexpr std::uint32_t kGpuFrameTimingBytes = 104; // two stamps and the statistics

// (end - begin) x 1000 / frequency, or nothing for a wrapped or reset clock.
std::optional<double> GpuMilliseconds(std::uint64_t begin, std::uint64_t end, std::uint64_t frequency);

class GpuFrameTimer
{
  public:
    // May be called again; replaces the heaps and the buffer.
    void create(platform::gpu::Device* device, platform::gpu::CommandQueue* queue, std::uint32_t slots);
    void begin(platform::gpu::CommandList& list, std::uint32_t slot, bool withStatistics);
    void end(platform::gpu::CommandList& list, std::uint32_t slot);
    GpuFrameTiming read(std::uint32_t slot);

  private:
    std::unique_ptr<platform::gpu::QueryHeap> timestampHeap_;
    std::unique_ptr<platform::gpu::QueryHeap> statisticsHeap_;
    std::unique_ptr<platform::gpu::Resource> readback_;
    std::uint64_t frequency_ = 0;
    std::uint32_t slots_ = 0;
    std::vector<bool> ready_;
    std::vector<bool> running_;
    std::vector<bool> withStatistics_;
};

} // namespace native
