#pragma once
// The video-memory figures of an adapter (IDXGIAdapter3::QueryVideoMemoryInfo) from the
// per-heap budgets and usages of VK_EXT_memory_budget: the local segment group is the
// device-local heaps, the non-local group every other heap.

#include "platform/gpu/gpu.h"

#include <cstdint>
#include <span>

namespace platform::gpu::vk
{

struct MemoryHeapFigures
{
    bool deviceLocal = false;
    std::uint64_t budget = 0;
    std::uint64_t usage = 0;
};

// The sums over the group's heaps; no reservation is kept.
VideoMemoryInfo SumMemoryHeaps(std::span<const MemoryHeapFigures> heaps, MemorySegmentGroup group);

} // namespace platform::gpu::vk
