/*
 * Both write overloads end in the header's writeInPlace, which calls open to reserve room and map
 * the buffer, runs the writer, and calls close to unmap. The shared state is slots_: open rewinds
 * a slot when the frame number changes, rounds the start up to kAlignment and swaps in a larger
 * buffer when the room does not fit. Two successive uses of a slot need different frame numbers,
 * or the later data is appended behind the earlier.
 */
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
    // Summed first so that the pieces share one reservation; the first piece starts aligned and
    // the others follow without padding.
    std::size_t size = 0;
    for (const Piece& piece : pieces)
        size += piece.size;
    return writeInPlace(device, retired, frameSlot, frameNumber, size,
                        [&](std::uint8_t* to)
                        {
                            for (const Piece& piece : pieces)
                            {
                                // An empty piece may carry a null pointer, which memcpy must not
                                // get even for zero bytes.
                                if (piece.size != 0)
                                    std::memcpy(to, piece.bytes, piece.size);
                                to += piece.size;
                            }
                        });
}

platform::gpu::GpuVirtualAddress InstanceDataRing::open(platform::gpu::Device& device, RetireList& retired,
                                                        std::uint32_t frameSlot, std::uint64_t frameNumber,
                                                        std::size_t size, std::uint8_t*& to)
{
    if (frameSlot >= kSlots)
        throw std::out_of_range("Instance data frame slot outside its ring");
    Slot& slot = slots_[frameSlot];
    // written tells an unused slot from one last used in frame 0, as frameNumber starts at 0 too.
    if (!slot.written || slot.frameNumber != frameNumber)
    {
        slot.used = 0;
        slot.frameNumber = frameNumber;
        slot.written = true;
    }
    // Rounds up: used 300 gives (300 + 255) / 256 * 256 = 512, while 512 stays 512.
    std::uint64_t start = (slot.used + kAlignment - 1) / kAlignment * kAlignment;
    if (!slot.buffer || start + size > slot.capacity)
    {
        // Outgrown: a larger buffer; the frame being recorded may read the old one.
        const std::uint64_t wanted = std::max<std::uint64_t>({64 * 1024, slot.capacity * 2, size * 2});
        // Made before the old buffer is given up, so a failure leaves the slot as it was.
        std::unique_ptr<platform::gpu::Resource> grown;
        if (platform::gpu::Failed(device.createCommittedResource(platform::gpu::HeapType::Upload,
                                                                 MakeBufferDesc(wanted),
                                                                 platform::gpu::kStateGenericRead, nullptr, grown)))
            return 0;
        if (slot.buffer)
            retired.retire(frameNumber, std::move(slot.buffer));
        slot.buffer = std::move(grown);
        slot.capacity = wanted;
        // Earlier writes of the frame stay in the retired buffer at the addresses already
        // returned, so nothing is copied across.
        slot.used = 0;
        start = 0;
    }
    void* mapped = nullptr;
    const platform::gpu::Range nothingRead{};
    if (platform::gpu::Failed(slot.buffer->map(0, &nothingRead, &mapped)) || mapped == nullptr)
        return 0;
    to = static_cast<std::uint8_t*>(mapped) + start;
    slot.used = start + size;
    return slot.buffer->gpuVirtualAddress() + start;
}

void InstanceDataRing::close(std::uint32_t frameSlot)
{
    slots_[frameSlot].buffer->unmap(0, nullptr);
}

std::uint64_t InstanceDataRing::capacity(std::uint32_t frameSlot) const
{
    return frameSlot < kSlots ? slots_[frameSlot].capacity : 0;
}

} // namespace native
