/*
 * Brackets a command list with two GPU timestamps, and on request a pipeline statistics query, and
 * turns the results into milliseconds. Each slot owns two timestamp entries, one statistics entry
 * and one record in the readback buffer. After create, begin and end record into the list, and
 * read is due once the GPU has finished it, since nothing here waits. running_ and ready_ carry a
 * slot from one step to the next.
 */
#include "client/render/gpu_frame_timer.h"

#include "client/render/gpu_failure.h"

#include <cstring>
#include <stdexcept>

namespace native
{

using namespace platform::gpu;

std::optional<double> GpuMilliseconds(std::uint64_t begin, std::uint64_t end, std::uint64_t frequency)
{
    if (end < begin || frequency == 0)
        return std::nullopt;
    // The subtraction is done on integers so that large counters lose no precision: 50000 ticks at
    // 10000000 per second give 5 ms.
    return static_cast<double>(end - begin) * 1000.0 / static_cast<double>(frequency);
}

void GpuFrameTimer::create(Device* device, CommandQueue* queue, std::uint32_t slots)
{
    if (device == nullptr || queue == nullptr || slots == 0)
        throw std::runtime_error("Invalid GPU frame timer");
    // Everything is built in locals and moved into the members last, so a throw on the way leaves
    // the former heaps and buffer in place.
    std::unique_ptr<QueryHeap> stamps, statistics;
    std::unique_ptr<Resource> readback;
    ThrowIfDeviceFailed(device->createQueryHeap({QueryHeapType::Timestamp, 2 * slots}, stamps),
                        "Create GPU frame timestamps", nullptr);
    ThrowIfDeviceFailed(device->createQueryHeap({QueryHeapType::PipelineStatistics, slots}, statistics),
                        "Create GPU frame statistics", nullptr);
    ThrowIfDeviceFailed(
        device->createCommittedResource(HeapType::Readback,
                                        ResourceDesc::Buffer(std::uint64_t(slots) * kGpuFrameTimingBytes),
                                        kStateCopyDest, nullptr, readback),
        "Create GPU frame timing readback", nullptr);
    std::uint64_t frequency = 0;
    ThrowIfDeviceFailed(queue->getTimestampFrequency(&frequency), "Read GPU timestamp frequency", nullptr);
    timestampHeap_ = std::move(stamps);
    statisticsHeap_ = std::move(statistics);
    readback_ = std::move(readback);
    frequency_ = frequency;
    slots_ = slots;
    // Cleared flags keep read from taking results that were resolved into the replaced buffer.
    ready_.assign(slots, false);
    running_.assign(slots, false);
    withStatistics_.assign(slots, false);
}

void GpuFrameTimer::begin(CommandList& list, std::uint32_t slot, bool withStatistics)
{
    if (frequency_ == 0 || slot >= slots_)
        throw std::runtime_error("GPU frame timer begin without initialization or outside its slots");
    // A timestamp has no begin, only an endQuery that writes the clock. Slot 3 uses entries 6 and
    // 7.
    list.endQuery(*timestampHeap_, QueryType::Timestamp, 2 * slot);
    if (withStatistics)
        list.beginQuery(*statisticsHeap_, QueryType::PipelineStatistics, slot);
    running_[slot] = true;
    // read looks at this flag too, so a slot's result must be fetched before its next begin.
    withStatistics_[slot] = withStatistics;
}

void GpuFrameTimer::end(CommandList& list, std::uint32_t slot)
{
    // A slot outside the range makes at() throw, while an end without a begin records nothing.
    if (!running_.at(slot))
        return;
    if (withStatistics_[slot])
        list.endQuery(*statisticsHeap_, QueryType::PipelineStatistics, slot);
    list.endQuery(*timestampHeap_, QueryType::Timestamp, 2 * slot + 1);
    const std::uint64_t base = std::uint64_t(slot) * kGpuFrameTimingBytes;
    // Slot 2 has its stamps at byte 208 and its statistics at byte 224.
    list.resolveQueryData(*timestampHeap_, QueryType::Timestamp, 2 * slot, 2, *readback_, base);
    if (withStatistics_[slot])
        list.resolveQueryData(*statisticsHeap_, QueryType::PipelineStatistics, slot, 1, *readback_,
                              base + 16);
    running_[slot] = false;
    ready_[slot] = true;
}

GpuFrameTiming GpuFrameTimer::read(std::uint32_t slot)
{
    GpuFrameTiming timing;
    if (frequency_ == 0)
        return timing;
    if (!ready_.at(slot))
        return timing;
    // Each result is handed out once; a second read returns an invalid timing until the next end.
    ready_[slot] = false;
    const std::size_t base = std::size_t(slot) * kGpuFrameTimingBytes;
    const Range readRange{base, base + kGpuFrameTimingBytes};
    void* data = nullptr;
    ThrowIfDeviceFailed(readback_->map(0, &readRange, &data), "Map GPU frame timing", nullptr);
    // The range only announces which bytes will be read. The pointer refers to the start of the
    // buffer, hence the added base.
    const auto* bytes = static_cast<const std::uint8_t*>(data) + base;
    std::uint64_t stamps[2];
    std::memcpy(stamps, bytes, sizeof stamps);
    if (withStatistics_[slot])
        std::memcpy(&timing.statistics, bytes + 16, sizeof timing.statistics);
    // An empty range says that the CPU wrote nothing.
    const Range written{};
    readback_->unmap(0, &written);
    // When the stamps are unusable, valid stays false although the statistics may be filled.
    if (const auto ms = GpuMilliseconds(stamps[0], stamps[1], frequency_))
    {
        timing.valid = true;
        timing.gpuMilliseconds = *ms;
    }
    return timing;
}

} // namespace native
