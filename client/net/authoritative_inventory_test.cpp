#include "client/net/authoritative_inventory.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace native
{
namespace
{

// The run report takes these two counts from the world's inventory at exit.
TEST(AuthoritativeInventory, OccupiedSlotsOverAllGroupsAndInOne)
{
    AuthoritativeInventory inventory;
    inventory.groups[0][3].bytes[InventoryItem::kOccupiedFlagOffset] = 1;
    inventory.groups[3][0].bytes[InventoryItem::kOccupiedFlagOffset] = 2;
    inventory.groups[5][23].bytes[InventoryItem::kOccupiedFlagOffset] = 1;
    inventory.groups[5][22].bytes[InventoryItem::kOccupiedFlagOffset - 1] = 1; // not the flag
    EXPECT_EQ(inventory.occupiedSlotCount(), 3u);
    EXPECT_EQ(inventory.occupiedSlotCount(0), 1u);
    EXPECT_EQ(inventory.occupiedSlotCount(5), 1u);
    try
    {
        inventory.occupiedSlotCount(6);
        FAIL();
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Invalid inventory group");
    }
}

} // namespace
} // namespace native
