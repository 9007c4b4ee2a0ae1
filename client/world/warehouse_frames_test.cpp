/*
 * Feeds hand-built payloads to the warehouse frame handlers and checks the cells, inventory slots,
 * money and notices they leave behind. The first test is one running story: its item is listed in
 * cell 7, moves to cell 9, goes out to the inventory, comes back into cell 3 and is then cleared,
 * so its steps cannot be reordered. The other tests start from fresh state and cover short
 * replies, cell numbers, page access and fees.
 */
#include "client/world/warehouse_frames.h"

#include <gtest/gtest.h>

#include <tuple>

namespace native
{
namespace
{

// The frame is 72 bytes: two places of 34 (group, slot and a 32-byte record), then the money,
// lowest byte first. Index 3 and count 1 are fixed, so a test chooses places, types and money;
// type 0 marks a place that is empty after the move.
std::vector<std::uint8_t> WarehouseMoveFrame(std::uint8_t g1, std::uint8_t s1, std::uint8_t t1, std::uint8_t g2,
                                             std::uint8_t s2, std::uint8_t t2, std::uint32_t money)
{
    std::vector<std::uint8_t> p;
    for (auto [g, s, t] : {std::tuple{g1, s1, t1}, std::tuple{g2, s2, t2}})
    {
        p.insert(p.end(), {g, s, t, 3, 1, 0, 0});
        p.insert(p.end(), 6 + 21, 0);
    }
    for (int i = 0; i < 4; ++i)
        p.push_back(static_cast<std::uint8_t>(money >> (8 * i)));
    return p;
}

TEST(WarehouseFrames, ListsMovesAndNotices)
{
    Warehouse store;
    AuthoritativeInventory inventory;
    // Two entries: cell 240 is skipped and the next still read.
    std::vector<std::uint8_t> list{9, 0, 0, 0, 2};
    std::vector<std::uint8_t> entry(41, 0);
    entry[0] = 240;
    // Type 4 goes into both entries, because the second reuses this buffer and changes only the
    // cell and the value byte.
    entry[1] = 4;
    list.insert(list.end(), entry.begin(), entry.end());
    entry[0] = 7;
    entry[12] = 0xAB; // first 32-bit value
    list.insert(list.end(), entry.begin(), entry.end());
    ApplyWarehouseList(store, WorldPacket{0x0711, list});
    EXPECT_EQ(store.storedValue, 9u);
    EXPECT_TRUE(store.items[7].occupied);
    EXPECT_EQ(store.occupiedCount(), 1u);

    // Inside the warehouse the 32-bit values travel with the item.
    std::optional<std::uint32_t> money;
    std::optional<WarehouseNotice> notice;
    // The two records describe the places after the move: type 0 leaves cell 7 empty, type 4 fills
    // cell 9. The reply has no 32-bit values, so the 0xAB found in cell 9 must have come from cell
    // 7.
    EXPECT_TRUE(ApplyWarehouseMove(store, inventory, WorldPacket{0x0204, WarehouseMoveFrame(100, 7, 0, 100, 9, 4, 0)},
                                   money, notice));
    EXPECT_FALSE(store.items[7].occupied);
    EXPECT_EQ(store.items[9].periodStart, 0xABu);

    // Out into the inventory: notice 235 and the money.
    EXPECT_TRUE(ApplyWarehouseMove(store, inventory, WorldPacket{0x0204, WarehouseMoveFrame(100, 9, 0, 1, 2, 4, 500)},
                                   money, notice));
    EXPECT_EQ(money, 500u);
    EXPECT_EQ(notice->message, 235u);
    EXPECT_EQ(notice->item, 4 * 256 + 3);
    EXPECT_TRUE(inventory.groups[1][2].occupied);
    EXPECT_FALSE(store.items[9].occupied);

    // In again: notice 234; from nowhere (255): nothing; inventory-only moves are not ours.
    EXPECT_TRUE(ApplyWarehouseMove(store, inventory, WorldPacket{0x0204, WarehouseMoveFrame(1, 2, 4, 100, 3, 4, 0)},
                                   money, notice));
    EXPECT_EQ(notice->message, 234u);
    EXPECT_FALSE(inventory.groups[1][2].occupied);
    EXPECT_TRUE(store.items[3].occupied);
    // One notice out and one in; the move from cell 7 to cell 9 stayed inside the warehouse and
    // added none.
    EXPECT_EQ(store.notices.size(), 2u);
    EXPECT_FALSE(ApplyWarehouseMove(store, inventory, WorldPacket{0x0204, WarehouseMoveFrame(1, 2, 4, 3, 5, 4, 0)},
                                    money, notice));

    ClearWarehouseCell(store, WorldPacket{0x0714, {3}});
    EXPECT_FALSE(store.items[3].occupied);
}

// A reply cut short of its item records would read as two empty items: it empties nothing,
// and one without its money leaves the money alone.
TEST(WarehouseFrames, ACutShortMoveChangesNothing)
{
    Warehouse store;
    store.items[9].type = 4;
    store.items[9].count = 1;
    store.items[9].occupied = true;
    AuthoritativeInventory inventory;
    std::optional<std::uint32_t> money;
    std::optional<WarehouseNotice> notice;
    std::vector<std::uint8_t> frame = WarehouseMoveFrame(100, 9, 0, 1, 2, 4, 500);
    // 40 bytes hold the first place (34) and just 6 bytes of the second, so the target record is
    // incomplete.
    frame.resize(40);
    EXPECT_TRUE(ApplyWarehouseMove(store, inventory, WorldPacket{0x0204, frame}, money, notice));
    EXPECT_TRUE(store.items[9].occupied);
    EXPECT_FALSE(notice);
    frame = WarehouseMoveFrame(100, 9, 0, 1, 2, 4, 500);
    // 68 bytes are both places in full (2 x 34) without the four money bytes.
    frame.resize(68);
    EXPECT_TRUE(ApplyWarehouseMove(store, inventory, WorldPacket{0x0204, frame}, money, notice));
    EXPECT_FALSE(money);
    EXPECT_FALSE(store.items[9].occupied);
    EXPECT_TRUE(inventory.at(1, 2).occupied);
    EXPECT_EQ(inventory.revision, 1u);
}

TEST(WarehouseFrames, CellsPagesAndFees)
{
    // The last cell: 6 x 40 + 4 x 8 + 7 - 40 = 239.
    EXPECT_EQ(InventoryCellIndex(6, 4, 7), 239u);
    EXPECT_FALSE(InventoryCellIndex(0, 0, 0));
    EXPECT_FALSE(InventoryCellIndex(7, 0, 0));
    EXPECT_FALSE(InventoryCellIndex(1, 5, 0));
    EXPECT_FALSE(InventoryCellIndex(1, 0, 8));
    Warehouse store;
    // Cells 119 and 120 are the two sides of the border between pages 3 and 4.
    EXPECT_TRUE(BagPageAvailable(store, 119));
    EXPECT_FALSE(BagPageAvailable(store, 120));
    SetWarehouseAccess(store, WorldPacket{0xB103, {4}});
    EXPECT_TRUE(BagPageAvailable(store, 239));
    EXPECT_EQ(WarehouseWithdrawalFee(1000), 50u);
    EXPECT_EQ(WarehouseWithdrawalFee(39), 1u);
    EXPECT_EQ(WarehouseWithdrawalFee(19), 0u);
    // Large prices show the single-precision rate: a double 0.05 would give 99999999.
    EXPECT_EQ(WarehouseWithdrawalFee(1999999999), 100000001u);
    EXPECT_EQ(WarehouseWithdrawalFee(4000000000u), 200000002u);
}

} // namespace
} // namespace native
