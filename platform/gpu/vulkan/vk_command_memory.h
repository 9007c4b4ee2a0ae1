#pragma once
// The host memory a command pool's driver asks for while commands are recorded into it: bump
// allocations from blocks that are used again once everything in them has been freed, which a
// pool reset does for all that its command buffers recorded. A software driver allocates (and at
// the reset frees) each recorded command on the host; from here that costs a pointer bump and a
// count. What must outlive the resets (the pool and its command buffers themselves) comes from
// the heap: `longLived` is set around the calls that make them. Vulkan calls a pool's allocation
// callbacks only on the thread of the command in progress, and a pool is used by one thread at a
// time, so nothing here locks.

#include <cstddef>
#include <memory>
#include <vector>

namespace platform::gpu::vk
{

class CommandMemory
{
  public:
    CommandMemory() = default;
    CommandMemory(const CommandMemory&) = delete;
    CommandMemory& operator=(const CommandMemory&) = delete;

    // The allocation callbacks' three calls: alignment is a power of two (nullptr otherwise or
    // when the heap has no room); reallocating to size 0 frees, and from nullptr allocates.
    void* allocate(std::size_t size, std::size_t alignment);
    void* reallocate(void* original, std::size_t size, std::size_t alignment);
    void release(void* memory);
    // After the pool's reset: every block with nothing left alive in it is filled again from
    // its start; a block still holding a live allocation is left alone until it holds none.
    void rewind();

    bool longLived = false;

    std::size_t blockCount() const { return blocks_.size(); }
    std::size_t liveBlockAllocations() const;

  private:
    struct Block
    {
        std::unique_ptr<std::byte[]> bytes;
        std::size_t used = 0;
        std::size_t live = 0; // allocations not freed yet
    };
    std::vector<std::unique_ptr<Block>> blocks_;
    std::size_t current_ = 0;
};

} // namespace platform::gpu::vk
