/*
 * Serves aligned host memory from a list of blocks filled front to back, sending oversized or
 * long-lived requests to the heap. A header in front of the returned bytes tells release and
 * reallocate where they came from. Releasing block memory only lowers that block's live count; its
 * space is handed out again once the count is zero and rewind, or allocate moving on, resets its
 * fill mark.
 */
#include "platform/gpu/vulkan/vk_command_memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace platform::gpu::vk
{

namespace
{

// Written just before each allocation's first byte: its block (none for one from the heap),
// where its room begins and how large it was asked to be.
struct Header
{
    void* block;
    void* start;
    std::size_t size;
};

constexpr std::size_t kBlockBytes = 256 * 1024;
// Larger allocations come from the heap, one each.
constexpr std::size_t kLargestBlockAllocation = 32 * 1024;

// Leaves room for the header, then rounds up: with a 24-byte header, start 0x1000 and alignment
// 64, 0x1018 becomes 0x1040, and the header sits directly below that.
std::byte* PlaceAfterHeader(std::byte* start, std::size_t alignment)
{
    const auto first = reinterpret_cast<std::uintptr_t>(start) + sizeof(Header);
    return reinterpret_cast<std::byte*>((first + alignment - 1) & ~(std::uintptr_t(alignment) - 1));
}

Header& HeaderOf(void* memory)
{
    return *reinterpret_cast<Header*>(static_cast<std::byte*>(memory) - sizeof(Header));
}

} // namespace

void* CommandMemory::allocate(std::size_t size, std::size_t alignment)
{
    if ((alignment & (alignment - 1)) != 0)
        return nullptr;
    // Keeps the header itself aligned too, and turns an alignment of 0 into a valid one.
    alignment = std::max<std::size_t>(alignment, alignof(Header));
    // Worst case, with the most padding the rounding can add. Anything within the block limit
    // therefore fits an empty block, which ends the loop below.
    const std::size_t room = sizeof(Header) + alignment - 1 + size;
    if (longLived || room > kLargestBlockAllocation)
    {
        auto* start = static_cast<std::byte*>(std::malloc(room));
        if (start == nullptr)
            return nullptr;
        std::byte* memory = PlaceAfterHeader(start, alignment);
        HeaderOf(memory) = {nullptr, start, size};
        return memory;
    }
    for (;;)
    {
        if (current_ == blocks_.size())
        {
            auto block = std::make_unique<Block>();
            block->bytes = std::make_unique_for_overwrite<std::byte[]>(kBlockBytes);
            blocks_.push_back(std::move(block));
        }
        Block& block = *blocks_[current_];
        std::byte* start = block.bytes.get() + block.used;
        const std::size_t offset = static_cast<std::size_t>(PlaceAfterHeader(start, alignment) - start);
        if (block.used + offset + size <= kBlockBytes)
        {
            std::byte* memory = start + offset;
            block.used += offset + size;
            ++block.live;
            // The block's address stays valid when blocks_ grows, since the vector holds pointers
            // to the blocks.
            HeaderOf(memory) = {&block, start, size};
            return memory;
        }
        // On to the next block that holds nothing alive, or a new one.
        ++current_;
        while (current_ < blocks_.size() && blocks_[current_]->live != 0)
            ++current_;
        if (current_ < blocks_.size())
            blocks_[current_]->used = 0;
    }
}

void CommandMemory::release(void* memory)
{
    if (memory == nullptr)
        return;
    const Header& header = HeaderOf(memory);
    if (header.block == nullptr)
        std::free(header.start);
    else
        --static_cast<Block*>(header.block)->live;
}

void* CommandMemory::reallocate(void* original, std::size_t size, std::size_t alignment)
{
    if (original == nullptr)
        return allocate(size, alignment);
    if (size == 0)
    {
        release(original);
        return nullptr;
    }
    const std::size_t old = HeaderOf(original).size;
    // The header keeps the old size, so growing back up to it later also stays in place.
    if (size <= old && reinterpret_cast<std::uintptr_t>(original) % std::max<std::size_t>(alignment, 1) == 0)
        return original;
    void* moved = allocate(size, alignment);
    if (moved == nullptr)
        return nullptr; // the original stays, as the callbacks require
    // A smaller size gets here too when the original misses the requested alignment, hence the
    // min.
    std::memcpy(moved, original, std::min(old, size));
    release(original);
    return moved;
}

void CommandMemory::rewind()
{
    // Walking backwards leaves current_ at the lowest empty block: live counts 2, 0, 1, 0 give 1.
    // With none empty it stays past the end, and the next block allocation adds one.
    current_ = blocks_.size();
    for (std::size_t i = blocks_.size(); i-- > 0;)
        if (blocks_[i]->live == 0)
        {
            blocks_[i]->used = 0;
            current_ = i;
        }
}

std::size_t CommandMemory::liveBlockAllocations() const
{
    std::size_t live = 0;
    for (const auto& block : blocks_)
        live += block->live;
    return live;
}

} // namespace platform::gpu::vk
