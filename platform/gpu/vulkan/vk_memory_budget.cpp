/*
 * Adds up budget and usage over the heaps whose device-local flag matches the requested group;
 * without a match, both keep the result's initial values.
 */
#include "platform/gpu/vulkan/vk_memory_budget.h"

namespace platform::gpu::vk
{

VideoMemoryInfo SumMemoryHeaps(std::span<const MemoryHeapFigures> heaps, MemorySegmentGroup group)
{
    const bool local = group == MemorySegmentGroup::Local;
    VideoMemoryInfo info;
    for (const MemoryHeapFigures& heap : heaps)
    {
        if (heap.deviceLocal != local)
            continue;
        info.budget += heap.budget;
        info.currentUsage += heap.usage;
    }
    return info;
}

} // namespace platform::gpu::vk
