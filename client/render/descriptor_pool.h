#pragma once
// Ranges of the scene renderer's shader-visible heap handed out at run time: single slots or
// blocks of 64. A handle gives its slot back when it goes away, if the pool still exists.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace native
{

class DescriptorSlotHandle
{
  public:
    DescriptorSlotHandle() = default;
    DescriptorSlotHandle(std::weak_ptr<std::vector<std::uint32_t>> pool, std::uint32_t slot)
        : pool_(std::move(pool)), slot_(slot)
    {
    }
    DescriptorSlotHandle(const DescriptorSlotHandle&) = delete;
    DescriptorSlotHandle& operator=(const DescriptorSlotHandle&) = delete;
    DescriptorSlotHandle(DescriptorSlotHandle&& other) noexcept;
    DescriptorSlotHandle& operator=(DescriptorSlotHandle&& other) noexcept;
    ~DescriptorSlotHandle() { release(); }

    std::uint32_t slot() const { return slot_; }
    bool valid() const { return !pool_.expired(); }
    // Returns the slot to the pool when the pool still exists.
    void release();

  private:
    std::weak_ptr<std::vector<std::uint32_t>> pool_;
    std::uint32_t slot_ = 0;
};

struct DescriptorPool
{
    std::uint32_t firstSlot = 0;
    std::uint32_t slotsPerEntry = 1; // 64 for the block pool
    std::shared_ptr<std::vector<std::uint32_t>> freeList = std::make_shared<std::vector<std::uint32_t>>();

    // Fills the free list with count entries from the highest to the lowest, so that the
    // lowest is taken first.
    void fill(std::uint32_t first, std::uint32_t count, std::uint32_t perEntry);

    // Takes the free entry at the end of the list; nothing when the list is empty.
    std::optional<DescriptorSlotHandle> acquire();
};

} // namespace native
