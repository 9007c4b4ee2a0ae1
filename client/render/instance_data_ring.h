#pragma once
// What instanced draws read per copy (transforms, bone palettes), written by the CPU each frame
// into an upload-heap buffer of the frame slot. A slot's buffer is written only while that slot
// is recorded, after the frame loop has waited for the slot's fence, so its space starts over at
// the first write of each frame; a buffer that is outgrown goes to the retire list, since the
// frame being recorded may already read it.

#include "client/render/retire_list.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>

namespace native
{

class InstanceDataRing
{
  public:
    static constexpr std::uint32_t kSlots = 3;
    // Where each write starts: a multiple of this (a storage buffer's offset must be aligned).
    static constexpr std::uint64_t kAlignment = 256;

    // Copies bytes into the slot's space for the frame and returns their GPU address; 0 when no
    // buffer could be made or mapped. A slot of kSlots or more throws std::out_of_range.
    platform::gpu::GpuVirtualAddress write(platform::gpu::Device& device, RetireList& retired, std::uint32_t frameSlot,
                                           std::uint64_t frameNumber, const void* bytes, std::size_t size);
    // The same for pieces laid one after another, each copied once.
    struct Piece
    {
        const void* bytes = nullptr;
        std::size_t size = 0;
    };
    platform::gpu::GpuVirtualAddress write(platform::gpu::Device& device, RetireList& retired, std::uint32_t frameSlot,
                                           std::uint64_t frameNumber, std::initializer_list<Piece> pieces);

    // Room of `size` bytes in the slot's space for the frame, mapped while `fill(bytes)` writes all
    // of it in place (nothing is built elsewhere to be copied in). Returns the room's GPU address;
    // 0, without calling fill, when no buffer could be made or mapped.
    template <typename Fill>
    platform::gpu::GpuVirtualAddress writeInPlace(platform::gpu::Device& device, RetireList& retired,
                                                  std::uint32_t frameSlot, std::uint64_t frameNumber,
                                                  std::size_t size, Fill&& fill)
    {
        std::uint8_t* to = nullptr;
        const platform::gpu::GpuVirtualAddress address =
            open(device, retired, frameSlot, frameNumber, size, to);
        if (address == 0)
            return 0;
        struct Closing
        {
            InstanceDataRing& ring;
            std::uint32_t slot;
            ~Closing() { ring.close(slot); }
        } closing{*this, frameSlot};
        fill(to);
        return address;
    }

    // The slot's buffer size in bytes (0 before its first write).
    std::uint64_t capacity(std::uint32_t frameSlot) const;

  private:
    // Takes the room and maps the slot's buffer: `to` is where the room starts.
    platform::gpu::GpuVirtualAddress open(platform::gpu::Device& device, RetireList& retired,
                                          std::uint32_t frameSlot, std::uint64_t frameNumber,
                                          std::size_t size, std::uint8_t*& to);
    void close(std::uint32_t frameSlot);

    struct Slot
    {
        std::unique_ptr<platform::gpu::Resource> buffer;
        std::uint64_t capacity = 0;
        std::uint64_t used = 0;
        std::uint64_t frameNumber = 0;
        bool written = false;
    };
    std::array<Slot, kSlots> slots_;
};

// Where instanced draws put their per-copy data this frame.
struct InstanceDataTarget
{
    platform::gpu::Device* device = nullptr;
    InstanceDataRing* ring = nullptr;
    RetireList* retired = nullptr;
    std::uint32_t frameSlot = 0;
    std::uint64_t frameNumber = 0;
};

} // namespace native
