/*
 * Pins down the NPC service functions with hand-built frames and literal arguments. The reset
 * cases carry one record from parsing through its message number to the changed tickets and
 * status, and share a status object between steps, so their order matters. The option, shop and
 * grid cases are independent calls that mostly sit on both sides of a limit or on a value without
 * a case of its own.
 */
#include "client/world/npc_services.h"

#include "client/net/player_status.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace native
{
namespace
{

TEST(NpcServicesTest, StatResetResultUpdatesPointsStatsAndTickets)
{
    // Narrow: two-byte values; the six stats land in slots 0, 2, 3, 4, 1, 5.
    const ResetResult r =
        ParseResetResult({0x0214, {1, 7, 0, 10, 0, 11, 0, 12, 0, 13, 0, 14, 0, 15, 0}}, false);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.points, 7u);
    EXPECT_EQ(ResetResultMessage(r), 5239u);
    PlayerStatus status;
    status.characterId = 5;
    ResetTickets tickets{1, 1};
    EXPECT_TRUE(ApplyResetResult(r, tickets, status));
    EXPECT_EQ(status.freeStatPoints, 7u);
    // The frame's fifth stat, 14, moves to slot 1 and pushes 11, 12 and 13 one slot further; 10
    // and 15 stay at the ends.
    EXPECT_EQ(status.baseStats, (std::array<std::uint32_t, 6>{10, 14, 11, 12, 13, 15}));
    // ApplyResetResult sets no revision itself, so this 1 comes out of StoreCharacterStats.
    EXPECT_EQ(status.revision, 1u);
    EXPECT_EQ(tickets.stat, 0);
    EXPECT_EQ(tickets.skill, 1);
    // The same record again meets a stat count of 0, where an unguarded decrement would give 255.
    ApplyResetResult(r, tickets, status);
    EXPECT_EQ(tickets.stat, 0) << "never below 0";

    // Status 2: accepted but not complete; the status block stays.
    const ResetResult partial = ParseResetResult({0x0214, {2, 9, 9}}, false);
    EXPECT_TRUE(partial.accepted);
    EXPECT_FALSE(partial.complete);
    EXPECT_EQ(partial.points, 0u);
    EXPECT_FALSE(ApplyResetResult(partial, tickets, status));
    // Still the 7 of the complete reset: the two 9 bytes were never read as points.
    EXPECT_EQ(status.freeStatPoints, 7u);

    // One byte with status 1: everything reads as zero.
    const ResetResult shortFrame = ParseResetResult({0x0214, {1}}, true);
    EXPECT_TRUE(shortFrame.complete);
    EXPECT_EQ(shortFrame.points, 0u);

    EXPECT_EQ(ResetResultMessage(ParseResetResult({0x0214, {0}}, false)), 5240u);
    EXPECT_THROW(ParseResetResult({0x0216, {}}, false), std::runtime_error);
}

TEST(NpcServicesTest, SkillResetUsesTicketOnlyWhenSaid)
{
    // Wide points fill bytes 1 to 4, which puts the ticket flag at offset 5.
    const ResetResult r = ParseResetResult({0x0215, {1, 3, 0, 0, 0, 1}}, true);
    EXPECT_EQ(r.points, 3u);
    EXPECT_TRUE(r.usesTicket);
    EXPECT_EQ(ResetResultMessage(r), 5241u);
    PlayerStatus status;
    ResetTickets tickets{2, 2};
    ApplyResetResult(r, tickets, status);
    EXPECT_EQ(status.freeSkillPoints, 3u);
    EXPECT_EQ(tickets.skill, 1);
    EXPECT_EQ(tickets.stat, 2);
    EXPECT_EQ(ResetResultMessage(ParseResetResult({0x0215, {0}}, true)), 5242u);
    // Three bytes are too few for a wide value but enough for a narrow one, read low byte first
    // with the third left over.
    EXPECT_EQ(ParseLeadingValue({0x0555, {1, 2, 3}}, true), std::nullopt);
    EXPECT_EQ(ParseLeadingValue({0x0555, {1, 2, 3}}, false), 0x0201u);
}

TEST(NpcServicesTest, OptionsAndStages)
{
    EXPECT_EQ(ChooseNpcOption(13, 0, 2, 0, 0, 0), (NpcOption{0, 0, 1, false}));
    // Outside mode 2, type 13 still gets a second kind, while type 1 on the next line becomes
    // unavailable.
    EXPECT_EQ(ChooseNpcOption(13, 0, 1, 0, 0, 0), (NpcOption{0, 0, 3, false}));
    EXPECT_EQ(ChooseNpcOption(1, 9, 1, 0, 0, 0), (NpcOption{0, 0, 0, true}));
    EXPECT_EQ(ChooseNpcOption(1, 16, 2, 0, 0, 0).option, 120);
    EXPECT_EQ(ChooseNpcOption(1, 3, 2, 0, 0, 0).option, 101);
    EXPECT_EQ(ChooseNpcOption(3, 0, 2, 0, 0, 0), (NpcOption{102, 0x0555, 0, false}));
    EXPECT_EQ(ChooseNpcOption(4, 0, 2, 0, 20, 1), (NpcOption{0, 0x0218, 0, false}));
    EXPECT_EQ(ChooseNpcOption(4, 0, 2, 0, 15, 1).option, 108);
    EXPECT_EQ(ChooseNpcOption(6, 0, 2, 52, 0, 0).option, 114);
    // Map 50 has rank 2, not 1, so it falls to the other option although it ranks higher than 52.
    EXPECT_EQ(ChooseNpcOption(6, 0, 2, 50, 0, 0).option, 103);
    EXPECT_EQ(ChooseNpcOption(11, 0, 2, 51, 0, 0).option, 113);
    // A type without a case gives the default record, which is not the same as unavailable.
    EXPECT_EQ(ChooseNpcOption(12, 0, 2, 51, 0, 0), NpcOption{});

    EXPECT_EQ(StatResetStageMessage(2), 5169u);
    EXPECT_THROW(StatResetStageMessage(0), std::runtime_error);
    EXPECT_EQ(NextStatResetStage(1), 2);
    EXPECT_EQ(NextStatResetStage(3), 4);
    EXPECT_EQ(NextStatResetStage(2), 0);
    EXPECT_EQ(QuestApproachAction(false, 1, 1, true), 0);
    EXPECT_EQ(QuestApproachAction(true, 0, 1, true), 1);
    EXPECT_EQ(QuestApproachAction(true, 1, 0, false), 2);
    EXPECT_EQ(QuestApproachAction(true, 1, 0, true), 3);
    EXPECT_TRUE(IsNpcDialogPacket(0x0809));
    // 0x0216 lies in the gap between the single 0x0215 and the range that starts at 0x0218.
    EXPECT_FALSE(IsNpcDialogPacket(0x0216));
}

TEST(NpcServicesTest, ShopRulesPricesAndGrids)
{
    EXPECT_EQ(ShopBuyAction(false, 42, 0, 0, 0), 0);
    EXPECT_EQ(ShopBuyAction(true, 42, 2, 0, 0), 1);
    EXPECT_EQ(ShopBuyAction(true, 0x0141, 0, 0, 0), 4);
    EXPECT_EQ(ShopBuyAction(true, 42, 0, 1, 2), 3);
    EXPECT_EQ(ShopBuyAction(true, 42, 0, 2, 2), 2);
    EXPECT_EQ(ShopBuyAction(true, 42, 0, 3, 5), 3);
    // Class 9 has no rule, so the item counts as fitting.
    EXPECT_EQ(ShopBuyAction(true, 42, 0, 9, 9), 3);

    // The high byte is set, but the low byte alone decides whether there is something to sell.
    EXPECT_EQ(ShopSellAction(0x0100, 1, 1, 0, 0), 0);
    EXPECT_EQ(ShopSellAction(0x0101, 0xFF, 1, 0, 0), 0);
    EXPECT_EQ(ShopSellAction(0x0101, 1, 3, 0, 0), 1);
    EXPECT_EQ(ShopSellAction(0x0101, 1, 1, 'd', 0), 2);
    EXPECT_EQ(ShopSellAction(0x0101, 1, 1, 28, 0), 2);
    EXPECT_EQ(ShopSellAction(0x0101, 1, 1, 5, 1), 3);
    EXPECT_EQ(ShopSellAction(0x0101, 1, 1, 5, 2), 2);
    EXPECT_EQ(SellConfirmMessage('d'), 817u);
    EXPECT_EQ(SellConfirmMessage(29), 10088u);
    EXPECT_EQ(SellConfirmMessage(1), 860u);

    EXPECT_EQ(DiscountedPrice(999, 10), 900u);
    // A price beyond the signed 32-bit range has to survive the trip through double exactly to end
    // at 0.
    EXPECT_EQ(DiscountedPrice(4000000000u, 100), 0u);
    EXPECT_TRUE(CanAfford(10, 10, true));
    EXPECT_FALSE(CanAfford(10, 10, false));
    EXPECT_EQ(InventorySlotIndex(1, 4, 5, 60), 59u);
    // Slot 59 is the last of 60; page 2 would start at slot 60, one past the end.
    EXPECT_EQ(InventorySlotIndex(2, 0, 0, 60), std::nullopt);
    EXPECT_EQ(InventorySlotIndex(0, 5, 0, 60), std::nullopt);
    EXPECT_EQ(InventorySlotIndex(-1, 0, 0, 60), std::nullopt);
    EXPECT_EQ(InventoryPageOfSlot(59), 1u);
}

} // namespace
} // namespace native
