/*
 * Pins the expiry warnings to exact moments, message numbers and packet bytes. The first test
 * gives items in a worn slot, a bag and the warehouse one common end time and scans them at chosen
 * offsets around it. The second covers the notice parser, the message table and the once-a-minute
 * gate, which need no inventory.
 */
#include "client/features/items/item_expiry.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// Below the year stand four bits of month, five of day, five of hour and six each of minute and
// second; the six bits left for the year reach 2063.
std::uint32_t PackedTime(unsigned y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s)
{
    return static_cast<std::uint32_t>((y - 2000) << 26 | mo << 22 | d << 17 | h << 12 | mi << 6 | s);
}

TEST(ItemExpiry, WarningsAtThirtyFiveAndTwelveHoursInInventoryAndWarehouse)
{
    const std::uint32_t end = PackedTime(2026, 12, 20, 12, 0, 0);
    const std::int64_t endSeconds = *PackedDateTimeToSeconds(end);
    AuthoritativeInventory inventory;
    Warehouse warehouse;
    const auto timed = [&](InventoryItem& item, std::uint8_t type)
    {
        item.occupied = true;
        item.type = type;
        item.typeId = 1;
        item.periodEnd = end;
    };
    timed(inventory.at(0, 9), 37); // worn items count like bag items
    timed(inventory.at(2, 4), 25);
    timed(warehouse.items[200], 44);
    warehouse.items[201].periodEnd = end; // empty: skipped
    // 30 minutes and 59 seconds before the end counts as 30 minutes.
    EXPECT_EQ(CollectItemExpiryWarnings(inventory, warehouse, endSeconds - 30 * 60 - 59),
              (std::vector<ItemExpiryWarning>{{37, 1, 885, 30}, {25, 1, 885, 30}, {44, 1, 886, 30}}));
    // The warehouse is listed after the inventory, so the last warning is that of type 44: 720
    // minutes are reported as 12 under message 888.
    EXPECT_EQ(CollectItemExpiryWarnings(inventory, warehouse, endSeconds - 720 * 60).back(),
              (ItemExpiryWarning{44, 1, 888, 12}));
    EXPECT_TRUE(CollectItemExpiryWarnings(inventory, warehouse, endSeconds + 300).empty());
    EXPECT_TRUE(CollectItemExpiryWarnings(inventory, warehouse, endSeconds - 10 * 60).empty());
}

TEST(ItemExpiry, NoticesMessagesAndTheMinuteGate)
{
    // The message number is little-endian: 0x76, 0x03 reads as 0x0376, which is 886.
    EXPECT_EQ(ParseItemExpiryNotice({0x022F, {37, 1, 30, 0x76, 0x03}}), (ItemExpiryWarning{37, 1, 886, 30}));
    // Fields past the end of a short payload read as zero.
    EXPECT_EQ(ParseItemExpiryNotice({0x022F, {37}}), (ItemExpiryWarning{37, 0, 0, 0}));
    EXPECT_FALSE(ClassifyExpiryMessage(890).accepted);
    EXPECT_TRUE(ClassifyExpiryMessage(883).accepted);
    EXPECT_FALSE(ClassifyExpiryMessage(883).showsNumber);
    EXPECT_TRUE(ClassifyExpiryMessage(885).showsNumber);

    ExpiryScanStamp stamp;
    // The first call only starts the stamp.
    EXPECT_FALSE(ExpiryScanDue(stamp, 0xFFFFF000u));
    EXPECT_FALSE(ExpiryScanDue(stamp, 0xFFFFF000u + 60000u));
    EXPECT_TRUE(ExpiryScanDue(stamp, 0xFFFFF000u + 60001u)); // across the wrap of the tick
    EXPECT_FALSE(ExpiryScanDue(stamp, 0xFFFFF000u + 60002u));
}

} // namespace
} // namespace native
