// The own character's combat record as the receive worker keeps it: which results count as the
// player's attacks and as hits on the player, and a death that holds every result back until
// the resurrection.

#include "client/world/world_state.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

constexpr std::uint32_t kOwnCombatId = 7;

WorldPacket OwnCombatResult(std::uint16_t opcode, std::uint8_t outcome, std::uint32_t attacker, std::uint32_t target)
{
    WorldPacket packet{opcode, std::vector<std::uint8_t>(21, 0)};
    packet.payload[0] = outcome;
    for (int i = 0; i < 4; ++i)
    {
        packet.payload[1 + i] = static_cast<std::uint8_t>(attacker >> (8 * i));
        packet.payload[5 + i] = static_cast<std::uint8_t>(target >> (8 * i));
    }
    return packet;
}

WorldPacket OwnCombatId(std::uint16_t opcode, std::uint32_t id)
{
    return {opcode, {static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8), 0, 0}};
}

TEST(OwnCombatRecordTest, ResultsCountByTheirFrameAndADeathHoldsThemUntilTheResurrection)
{
    OwnCombatRecord record;
    // A monster's blow never counts as the player's attack; the player's blow on a monster
    // never as a hit on the player.
    record.applyPacket(OwnCombatResult(0x0605, 0, kOwnCombatId, kOwnCombatId), kOwnCombatId, true);
    record.applyPacket(OwnCombatResult(0x0503, 0, kOwnCombatId, kOwnCombatId), kOwnCombatId, true);
    record.applyPacket(OwnCombatResult(0x0502, 6, kOwnCombatId, 9), kOwnCombatId, true);
    EXPECT_EQ(record.attackResults, 2u);
    EXPECT_EQ(record.rejectedResults, 1u);
    EXPECT_EQ(record.hitsReceived, 1u);

    record.applyPacket(OwnCombatId(0x0504, 8), kOwnCombatId, true); // someone else
    EXPECT_FALSE(record.dead);
    record.applyPacket(OwnCombatId(0x0504, kOwnCombatId), kOwnCombatId, true);
    record.applyPacket(OwnCombatId(0x0504, kOwnCombatId), kOwnCombatId, true);
    EXPECT_TRUE(record.dead);
    EXPECT_EQ(record.deaths, 1u);
    record.applyPacket(OwnCombatResult(0x0503, 0, kOwnCombatId, 9), kOwnCombatId, true);
    record.applyPacket(OwnCombatResult(0x0605, 0, 9, kOwnCombatId), kOwnCombatId, true);
    EXPECT_EQ(record.attackResults, 2u);
    EXPECT_EQ(record.hitsReceived, 1u);

    record.applyPacket(OwnCombatId(0x0551, kOwnCombatId), kOwnCombatId, true);
    EXPECT_FALSE(record.dead);
    record.applyPacket(OwnCombatResult(0x0503, 0, kOwnCombatId, 9), kOwnCombatId, true);
    EXPECT_EQ(record.attackResults, 3u);
}

} // namespace
} // namespace native
