/*
 * Exercises the bank store with hand-built packets and claims, comparing the places, the bag cells
 * and both revision counters afterwards. Refused input is checked as closely as accepted input: it
 * must leave the counters and the stored items as they were. Each test builds its own store, so
 * their order does not matter.
 */
#include "client/features/items/bank_store.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

WorldPacket List(std::vector<std::uint8_t> payload)
{
    return {kOpcodeBankList, std::move(payload)};
}

TEST(BankStore, PlaceIndexOfTabRowColumn)
{
    struct Case
    {
        std::int32_t tab, row, column;
        std::optional<std::uint8_t> place;
    };
    // The limits from both sides: tab 6, row 4, column 7 gives 240 + 32 + 7 - 40 = 239, the last
    // place, while tab 7 starts at 240 and tab 0 ends at 0 + 32 + 7 - 40 = -1.
    for (const Case& c : {Case{1, 0, 0, 0}, Case{1, 4, 7, 39}, Case{2, 0, 0, 40}, Case{6, 4, 7, 239},
                          Case{7, 0, 0, std::nullopt}, Case{0, 4, 7, std::nullopt}, Case{1, -1, 0, std::nullopt}})
        EXPECT_EQ(BagCellIndex(c.tab, c.row, c.column), c.place) << c.tab << " " << c.row << " " << c.column;
}

TEST(BankStore, ListWritesNamedPlacesAndSkipsPlacesPastTheStore)
{
    BankStoredItems store;
    store.places[5] = {9, 9, 9};
    // Three entries, for places 0, 239 and 240. The last is one past the end and must be skipped
    // without spoiling the two before it.
    EXPECT_TRUE(ApplyBankList(store, List({3, 0, 1, 1, 1, 239, 2, 3, 4, 240, 7, 7, 7})));
    EXPECT_EQ(store.places[0].type, 1);
    EXPECT_EQ(store.places[239].type, 2);
    EXPECT_EQ(store.places[239].typeId, 3);
    EXPECT_EQ(store.places[239].count, 4);
    EXPECT_EQ(store.places[5].type, 9); // not named: kept
    // Places 0 and 239 from the list, and place 5 from before it.
    EXPECT_EQ(store.occupiedCount(), 3u);
    EXPECT_EQ(store.revision, 1u);
}

TEST(BankStore, ShortOrEmptyListChangesNothing)
{
    BankStoredItems store;
    EXPECT_FALSE(ApplyBankList(store, List({})));
    // Three entries need 13 bytes.
    EXPECT_FALSE(ApplyBankList(store, List({3, 0, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1})));
    EXPECT_EQ(store.occupiedCount(), 0u);
    EXPECT_EQ(store.revision, 0u);
}

TEST(BankStore, WithdrawalMovesThePlaceIntoTheNamedBagCell)
{
    BankStoredItems store;
    store.places[41] = {1, 2, 3};
    AuthoritativeInventory inventory;
    inventory.at(2, 5).craftCode[0] = 'x'; // an emptied cell keeps old bytes
    const RewardClaim claim = ParseBankWithdrawReply({kOpcodeBankWithdraw, {41, 2, 5}});
    ASSERT_TRUE(claim.valid);
    EXPECT_TRUE(MoveBankItemToBag(store, inventory, claim, 1200));
    const InventoryItem& cell = inventory.at(2, 5);
    EXPECT_TRUE(cell.occupied);
    EXPECT_EQ(cell.type, 1);
    EXPECT_EQ(cell.typeId, 2);
    EXPECT_EQ(cell.count, 3);
    EXPECT_EQ(cell.durability, 1200);
    // Cleared by the reset of the record, since the move itself copies no craft code.
    EXPECT_EQ(cell.craftCode[0], '\0');
    EXPECT_EQ(store.places[41].type, 0);
    EXPECT_EQ(inventory.revision, 1u);
}

TEST(BankStore, WithdrawalOfAnEmptyPlaceClearsTheCellAndStillCounts)
{
    BankStoredItems store;
    AuthoritativeInventory inventory;
    inventory.at(1, 0).occupied = true;
    // Place 7 was never filled, so its type 0 takes the branch that only clears the cell's
    // occupied flag; the move still succeeds.
    EXPECT_TRUE(MoveBankItemToBag(store, inventory, {7, 1, 0, true}, 0));
    EXPECT_FALSE(inventory.at(1, 0).occupied);
    EXPECT_EQ(inventory.revision, 1u);
}

TEST(BankStore, WithdrawalToAnInvalidCellKeepsThePlace)
{
    struct Case
    {
        RewardClaim claim;
        const char* label;
    };
    // Each of the first four claims breaks a single bound by one step, and the last comes from a
    // reply of two bytes where three are needed.
    for (const Case& c : {Case{{3, 0, 0, true}, "equipment"}, Case{{3, 6, 0, true}, "group 6"},
                          Case{{3, 1, 24, true}, "slot 24"}, Case{{240, 1, 0, true}, "place 240"},
                          Case{ParseBankWithdrawReply({kOpcodeBankWithdraw, {3, 1}}), "short"}})
    {
        // Built anew for each case, so a move wrongly made by one cannot affect the next.
        BankStoredItems store;
        store.places[3] = {1, 1, 1};
        AuthoritativeInventory inventory;
        EXPECT_FALSE(MoveBankItemToBag(store, inventory, c.claim, 0)) << c.label;
        EXPECT_EQ(store.places[3].type, 1) << c.label;
        EXPECT_EQ(inventory.revision, 0u) << c.label;
    }
}

TEST(BankStore, WithdrawalRequestCarriesPlaceAndNpc)
{
    const WorldPacket request = BuildRewardChoiceRequest(239, 0x01020304);
    EXPECT_EQ(request.opcode, 0xB102);
    // The place comes first, then the value with its low byte first.
    EXPECT_EQ(request.payload, (std::vector<std::uint8_t>{239, 4, 3, 2, 1}));
}

} // namespace
} // namespace native
