#include "client/net/authoritative_inventory.h"

#include <stdexcept>

namespace native
{

std::uint64_t AuthoritativeInventory::occupiedSlotCount() const
{
    std::uint64_t count = 0;
    for (std::size_t group = 0; group < kGroupCount; ++group)
    {
        count += occupiedSlotCount(group);
    }
    return count;
}

std::uint64_t AuthoritativeInventory::occupiedSlotCount(std::size_t group) const
{
    if (group >= kGroupCount)
    {
        throw std::runtime_error("Invalid inventory group");
    }
    std::uint64_t count = 0;
    for (const InventoryItem& item : groups[group])
    {
        count += item.occupied() ? 1 : 0;
    }
    return count;
}

} // namespace native
