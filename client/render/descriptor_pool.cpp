/*
 * Hands out slot numbers from a shared free list. Acquiring pops the end of the list and releasing
 * a handle pushes its slot back there, so the slot released last is reused first.
 */
#include "client/render/descriptor_pool.h"

namespace native
{

void DescriptorPool::fill(std::uint32_t first, std::uint32_t count, std::uint32_t perEntry)
{
    firstSlot = first;
    slotsPerEntry = perEntry;
    freeList->clear();
    freeList->reserve(count);
    for (std::uint32_t i = count; i-- > 0;)
        freeList->push_back(first + i * perEntry);
}

DescriptorSlotHandle::DescriptorSlotHandle(DescriptorSlotHandle&& other) noexcept
    : pool_(std::move(other.pool_)), slot_(other.slot_)
{
    // The source must let go of the list, or its destructor would return the same slot a second
    // time.
    other.pool_.reset();
}

DescriptorSlotHandle& DescriptorSlotHandle::operator=(DescriptorSlotHandle&& other) noexcept
{
    if (this != &other)
    {
        // The slot held so far goes back before it is overwritten.
        release();
        pool_ = std::move(other.pool_);
        slot_ = other.slot_;
        other.pool_.reset();
    }
    return *this;
}

void DescriptorSlotHandle::release()
{
    if (auto pool = pool_.lock())
        pool->push_back(slot_);
    pool_.reset();
}

std::optional<DescriptorSlotHandle> DescriptorPool::acquire()
{
    if (freeList->empty())
        return std::nullopt;
    const std::uint32_t slot = freeList->back();
    freeList->pop_back();
    return DescriptorSlotHandle(freeList, slot);
}

} // namespace native
