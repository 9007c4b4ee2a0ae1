#include "client/render/instance_data_ring.h"

#include "client/render/gpu_utilities.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace native
{

platform::gpu::GpuVirtualAddress InstanceDataRing::write(platform::gpu::Device& device, RetireList& retired,
                                                         std::uint32_t frameSlot, std::uint64_t frameNumber,
                                                         const void* bytes, std::size_t size)
{
    return write(device, retired, frameSlot, frameNumber, {Piece{bytes, size}});
}

platform::gpu::GpuVirtualAddress InstanceDataRing::write(platform::gpu::Device& device, RetireList& retired,
                                                         std::uint32_t frameSlot, std::uint64_t frameNumber,
                                                         std::initializer_list<Piece> pieces)
{
    std::size_t size = 0;
    for (const Piece& piece : pieces)
        size += piece.size;
    if (frameSlot >= kSlots)
        throw std::out_of_range("Instance data frame slot outside its ring");
    Slot& slot = slots_[frameSlot];
    if (!slot.written || slot.frameNumber != frameNumber)
    {
        slot.used = 0;
        slot.frameNumber = frameNumber;
        slot.written = true;
    }
    const std::uint64_t start = (slot.used + kAlignment - 1) / kAlignment * kAlignment;
    if (!slot.buffer || start + size > slot.capacity)
    {
        // Outgrown: a larger buffer; the frame being recorded may read the old one.
        const std::uint64_t wanted = std::max<std::uint64_t>({64 * 1024, slot.capacity * 2, size * 2});
        std::unique_ptr<platform::gpu::Resource> grown;
        if (platform::gpu::Failed(device.createCommittedResource(platform::gpu::HeapType::Upload,
                                                                 MakeBufferDesc(wanted),
                                                                 platform::gpu::kStateGenericRead, nullptr, grown)))
            return 0;
        if (slot.buffer)
            retired.retire(frameNumber, std::move(slot.buffer));
        slot.buffer = std::move(grown);
        slot.capacity = wanted;
        slot.used = 0;
        return write(device, retired, frameSlot, frameNumber, pieces);
    }
    void* mapped = nullptr;
    const platform::gpu::Range nothingRead{};
    if (platform::gpu::Failed(slot.buffer->map(0, &nothingRead, &mapped)) || mapped == nullptr)
        return 0;
    std::uint8_t* to = static_cast<std::uint8_t*>(mapped) + start;
    for (const Piece& piece : pieces)
    {
        if (piece.size != 0)
            std::memcpy(to, piece.bytes, piece.size);
        to += piece.size;
    }
    slot.buffer->unmap(0, nullptr);
    slot.used = start + size;
    return slot.buffer->gpuVirtualAddress() + start;
}

std::uint64_t InstanceDataRing::capacity(std::uint32_t frameSlot) const
{
    return frameSlot < kSlots ? slots_[frameSlot].capacity : 0;
}

} // namespace native
