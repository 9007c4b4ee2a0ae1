/*
 * Counts occupied slots, works out the usable bags and compares item records, without changing its
 * arguments. The total is the sum of the group counts, and the group comparison rests on the
 * record comparison, so a new item field only has to be added there.
 */
#include "client/net/authoritative_inventory.h"

#include <stdexcept>

namespace native
{

std::uint64_t CountInventoryItems(const AuthoritativeInventory& inventory)
{
    std::uint64_t count = 0;
    for (std::size_t group = 0; group < AuthoritativeInventory::kGroupCount; ++group)
    {
        count += CountInventoryGroupItems(inventory, group);
    }
    return count;
}

std::uint64_t Warehouse::occupiedCount() const
{
    std::uint64_t count = 0;
    for (const InventoryItem& item : items)
    {
        count += item.occupied ? 1 : 0;
    }
    return count;
}

std::uint64_t CountInventoryGroupItems(const AuthoritativeInventory& inventory, std::size_t group)
{
    // Must come before the indexing below, which does not check its bounds.
    if (group >= AuthoritativeInventory::kGroupCount)
    {
        throw std::runtime_error("Invalid inventory group");
    }
    std::uint64_t count = 0;
    for (const InventoryItem& item : inventory.groups[group])
    {
        count += item.occupied ? 1 : 0;
    }
    return count;
}

unsigned InventoryBagCount(const AuthoritativeInventory& inventory)
{
    // Levels 0 to 3 give 2 to 5 bags; higher levels stay at 5, the last bag group.
    return inventory.bagLevel < 4 ? inventory.bagLevel + 2u : 5u;
}

bool InventoryItemEquals(const InventoryItem& a, const InventoryItem& b)
{
    // An emptied slot keeps its old bytes, so comparing the fields of two empty slots could find a
    // difference that means nothing.
    if (!a.occupied || !b.occupied)
    {
        return a.occupied == b.occupied;
    }
    return a.type == b.type && a.typeId == b.typeId && a.count == b.count && a.durability == b.durability &&
           a.gems == b.gems && a.craftCode == b.craftCode && a.periodStart == b.periodStart &&
           a.periodEnd == b.periodEnd && a.requiredAmount == b.requiredAmount;
}

bool InventoryGroupEquals(const std::array<InventoryItem, AuthoritativeInventory::kSlotsPerGroup>& a,
                          const std::array<InventoryItem, AuthoritativeInventory::kSlotsPerGroup>& b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        if (!InventoryItemEquals(a[i], b[i]))
        {
            return false;
        }
    }
    return true;
}

} // namespace native
