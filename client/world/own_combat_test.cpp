// The own character's combat record as the receive worker keeps it: which results count as the
// player's attacks and as hits on the player, and a death that holds every result back until
// the resurrection, and the motions those ask the character to play.

#include "client/world/world_state.h"

#include "client/world/actor_motion.h"
#include "client/world/character_attachments.h"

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

TEST(LocalCombatStateTest, ResultsCountByTheirFrameAndADeathHoldsThemUntilTheResurrection)
{
    LocalCombatState record;
    // A monster's blow never counts as the player's attack; the player's blow on a monster
    // never as a hit on the player.
    record.applyPacket(OwnCombatResult(0x0605, 0, kOwnCombatId, kOwnCombatId), kOwnCombatId, true);
    record.applyPacket(OwnCombatResult(0x0503, 0, kOwnCombatId, kOwnCombatId), kOwnCombatId, true);
    record.applyPacket(OwnCombatResult(0x0502, 6, kOwnCombatId, 9), kOwnCombatId, true);
    EXPECT_EQ(record.ownAttacks, 2u);
    EXPECT_EQ(record.ownOutcomesAbove4, 1u);
    EXPECT_EQ(record.attacksOnSelf, 1u);

    record.applyPacket(OwnCombatId(0x0504, 8), kOwnCombatId, true); // someone else
    EXPECT_FALSE(record.dead);
    record.applyPacket(OwnCombatId(0x0504, kOwnCombatId), kOwnCombatId, true);
    record.applyPacket(OwnCombatId(0x0504, kOwnCombatId), kOwnCombatId, true);
    EXPECT_TRUE(record.dead);
    EXPECT_EQ(record.deaths, 1u);
    record.applyPacket(OwnCombatResult(0x0503, 0, kOwnCombatId, 9), kOwnCombatId, true);
    record.applyPacket(OwnCombatResult(0x0605, 0, 9, kOwnCombatId), kOwnCombatId, true);
    EXPECT_EQ(record.ownAttacks, 2u);
    EXPECT_EQ(record.attacksOnSelf, 1u);

    record.applyPacket(OwnCombatId(0x0551, kOwnCombatId), kOwnCombatId, true);
    EXPECT_FALSE(record.dead);
    record.applyPacket(OwnCombatResult(0x0503, 0, kOwnCombatId, 9), kOwnCombatId, true);
    EXPECT_EQ(record.ownAttacks, 3u);
}


TEST(LocalCombatStateTest, OwnBlowsDeathsAndResurrectionsAskForTheirMotions)
{
    LocalCombatState record;
    record.applyPacket(OwnCombatResult(0x0503, 0, kOwnCombatId, 9), kOwnCombatId, true);
    EXPECT_EQ(record.motion.revision, 0u) << "unarmed: counted, no motion";
    record.weaponCategory = 2;
    record.applyPacket(OwnCombatResult(0x0503, 6, kOwnCombatId, 9), kOwnCombatId, true);
    EXPECT_EQ(record.motion.revision, 0u) << "a refused blow starts no motion";
    record.applyPacket(OwnCombatResult(0x0503, 1, kOwnCombatId, 9), kOwnCombatId, true);
    EXPECT_EQ(record.motion.revision, 1u);
    EXPECT_EQ(record.motion.motionId, BasicCombatAction(2));
    EXPECT_EQ(record.motion.options, (std::array<std::uint8_t, 3>{1, 0, 1}));

    // A held motion ends with a hit only while its timer belongs to it.
    MotionTimer::set(record.motion, 0.0f, true);
    EXPECT_TRUE(MotionTimer::isActive(record.motion));
    EXPECT_TRUE(CombatMotion::completeHeld(record));
    EXPECT_EQ(record.heldMotionsDone, 1u);
    PlayDamageMotion(record, 2);
    EXPECT_EQ(record.motion.motionId, DamageActionForWeapon(2));
    EXPECT_EQ(record.motion.options, (std::array<std::uint8_t, 3>{}));
    EXPECT_FALSE(MotionTimer::isActive(record.motion));
    EXPECT_FALSE(CombatMotion::completeHeld(record));

    // A death while deaths are deferred waits; the dead take no damage motion.
    record.deferDeath = true;
    record.applyPacket(OwnCombatId(0x0504, kOwnCombatId), kOwnCombatId, true);
    EXPECT_TRUE(record.deathPending);
    const std::uint64_t before = record.motion.revision;
    PlayDamageMotion(record, 2);
    EXPECT_EQ(record.motion.revision, before);
    ApplyPendingDeath(record);
    EXPECT_FALSE(record.deathPending);
    EXPECT_EQ(record.motion.revision, before + 1);
    EXPECT_EQ(record.motion.motionId, kDeathMotionId);
    ApplyPendingDeath(record);
    EXPECT_EQ(record.motion.revision, before + 1);

    record.applyPacket(OwnCombatId(0x0551, kOwnCombatId), kOwnCombatId, true);
    EXPECT_FALSE(record.dead);
    EXPECT_EQ(record.motion.motionId, 0u);
    EXPECT_EQ(record.heldMotionsDone, 2u);
    EXPECT_EQ(record.motion.revision, before + 2);
    record.applyPacket(OwnCombatId(0x0551, kOwnCombatId), kOwnCombatId, true);
    EXPECT_EQ(record.motion.revision, before + 2) << "alive: a resurrection changes nothing";

    // Without deferral the death motion starts at once.
    record.deferDeath = false;
    record.applyPacket(OwnCombatId(0x0504, kOwnCombatId), kOwnCombatId, true);
    EXPECT_FALSE(record.deathPending);
    EXPECT_EQ(record.motion.motionId, kDeathMotionId);
}

TEST(LocalCombatStateTest, HitReactionByKindFlagAndState)
{
    struct Case
    {
        std::uint32_t kind;
        bool flag, dead, busy, mounted;
        HitReactionResult want; // interrupt, stagger, cancel, flinch
    };
    const Case cases[] = {
        {0, false, false, false, false, {false, true, true, true}},
        {1, false, false, false, true, {false, true, true, false}},
        {1, false, true, false, false, {false, false, false, false}},
        {2, false, false, true, false, {true, false, true, false}},
        {2, true, false, true, false, {true, false, false, false}},
        {3, false, false, true, false, {false, false, false, false}},
        {100, true, false, false, false, {false, true, true, true}},
        {100, false, false, false, false, {false, false, false, false}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(HitReaction(c.kind, c.flag, c.dead, c.busy, c.mounted), c.want) << "kind " << c.kind;
    }
}

} // namespace
} // namespace native
