/*
 * Tests the entity table by feeding it frames built byte by byte and comparing the records,
 * counters and death events that result. Small builders produce the common frames, and the direct
 * tests walk through spawning, movement, hit points, deaths, hits and parsing. A burst with a
 * fixed seed then mixes these operations and repeatedly checks rules that must hold in any state.
 * The last tests send packets through RouteWorldPacket with a scripted session and look at the
 * world state afterwards.
 */
#include "client/world/nearby_entities.h"

#include "client/world/world_routing.h"
#include "client/world/world_session_for_tests.h"
#include "client/world/world_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>

namespace
{

using native::NearbyEntityTable;
using native::WorldPacket;

// Builds a payload field by field; each call returns the same object, so a chain reads in wire
// order and ends by taking v.
struct Bytes
{
    std::vector<std::uint8_t> v;
    Bytes& u8(std::uint8_t x)
    {
        v.push_back(x);
        return *this;
    }
    Bytes& u16(std::uint16_t x) { return u8(static_cast<std::uint8_t>(x)).u8(static_cast<std::uint8_t>(x >> 8)); }
    // Low half first, and u16 puts the low byte first, so 0x12345678 is stored as 78 56 34 12.
    Bytes& u32(std::uint32_t x) { return u16(static_cast<std::uint16_t>(x)).u16(static_cast<std::uint16_t>(x >> 16)); }
    Bytes& f32(float f)
    {
        // Copies the float's bit pattern; a cast would convert the number and send the wrong
        // bytes.
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return u32(bits);
    }
};

// Fifteen bytes with no height, matching the monster layout, so z follows x directly.
WorldPacket MonsterSpawn(std::uint32_t id, std::uint16_t type, float x = 10, float z = 20)
{
    return {0x0601, Bytes{}.u32(id).u8(0).u16(type).f32(x).f32(z).v};
}
// Twenty-one bytes, with y between x and z and the facing last. The fixed 8 and 4 fill the spawn
// byte and the type word.
WorldPacket NpcSpawn(std::uint32_t id, std::uint16_t facing, float x = 1, float y = 2, float z = 3)
{
    return {0x0E01, Bytes{}.u32(id).u8(8).u16(4).f32(x).f32(y).f32(z).u16(facing).v};
}
// Sends the id alone. For 0x0606 this means the killer fields lie past the end and read as zero.
WorldPacket Id(std::uint16_t op, std::uint32_t id)
{
    return {op, Bytes{}.u32(id).v};
}
WorldPacket IdU32(std::uint16_t op, std::uint32_t id, std::uint32_t value)
{
    return {op, Bytes{}.u32(id).u32(value).v};
}
WorldPacket MaxReport(std::uint32_t id, std::uint32_t maximum, std::uint32_t hp)
{
    return {0x0608, Bytes{}.u32(id).u32(maximum).u32(hp).v};
}
// Always writes four damage bytes. A narrow read takes the low two, so a value up to 65535 means
// the same in both widths.
WorldPacket Damage051B(std::uint32_t id, std::uint32_t damage)
{
    return {0x051B, Bytes{}.u32(0).u32(id).u32(damage).v};
}

TEST(NearbyEntities, SpawnsReadTheirLayoutsAndKeepTheFirstRecord)
{
    NearbyEntityTable t;
    // Indexed by type, so type 3 gets 1000 and types 0 to 2 get no default.
    t.defaultMaximumByType = {0, 0, 0, 1000};
    t.applyPacket(MonsterSpawn(5, 3, 10, 20), false);
    t.applyPacket(NpcSpawn(5, 725), false);
    // Both spawns use id 5, yet two records exist, since the kind is part of the key.
    ASSERT_EQ(t.entities.size(), 2u);
    const native::NearbyEntity& m = *t.find(native::kEntityMonster, 5);
    EXPECT_EQ(m.serial, 1u);
    EXPECT_EQ(m.spawnZ, 20.0f);
    EXPECT_FALSE(m.spawnY);
    EXPECT_FALSE(m.facing);
    EXPECT_EQ(m.defaultMaximumHitPoints, 1000u);
    EXPECT_EQ(m.drawScale, 30.0f);
    const native::NearbyEntity& n = *t.find(native::kEntityNpc, 5);
    EXPECT_EQ(n.facing, 5); // 725 modulo 360
    EXPECT_EQ(n.spawnY, 2.0f);
    EXPECT_EQ(n.destinationZ, 3.0f);
    EXPECT_EQ(n.spawnFlags, 8);

    // A second spawn of a present id: ignored, the old serial stays.
    t.applyPacket(MonsterSpawn(5, 1, 99, 99), false);
    EXPECT_EQ(t.find(0, 5)->serial, 1u);
    EXPECT_EQ(t.find(0, 5)->spawnX, 10.0f);
    EXPECT_EQ(t.ignored, 1u);
    // Unusable coordinates and the short payload.
    t.applyPacket(MonsterSpawn(6, 1, std::numeric_limits<float>::infinity()), false);
    t.applyPacket(MonsterSpawn(7, 1, 2e6f), false);
    // Counts the repeated spawn, the infinite x and the x of 2000000, which is beyond the
    // coordinate limit.
    EXPECT_EQ(t.ignored, 3u);
    // One byte is enough for an id of 9, as the missing three read as zero. The position reads as
    // 0, 0, which is valid, so the spawn is accepted.
    t.applyPacket(WorldPacket{0x0601, {9}}, false);
    EXPECT_EQ(t.find(0, 9)->spawnX, 0.0f);
    EXPECT_EQ(t.spawns, 3u);
}

TEST(NearbyEntities, MovementAndRemoval)
{
    NearbyEntityTable t;
    t.applyPacket(MonsterSpawn(1, 0), false);
    t.applyPacket(NpcSpawn(1, 0), false);
    t.applyPacket({0x0603, Bytes{}.u32(1).u8(1).f32(30).f32(40).v}, false);
    t.applyPacket({0x0E03, Bytes{}.u32(1).u8(0).f32(5).f32(6).f32(7).v}, false);
    const native::NearbyEntity& m = *t.find(0, 1);
    EXPECT_TRUE(m.hasDestination);
    EXPECT_EQ(m.destinationZ, 40.0f);
    // The monster form has no height, so applying it leaves the destination height empty.
    EXPECT_FALSE(m.destinationY);
    EXPECT_EQ(m.running, 1);
    EXPECT_EQ(t.find(1, 1)->destinationY, 6.0f);
    EXPECT_EQ(t.movements, 2u);

    // A dead monster does not move; 0x0E04 removes nothing; 0x0604 and 0x0E02 do.
    t.applyPacket(Id(0x0606, 1), false);
    t.applyPacket({0x0603, Bytes{}.u32(1).u8(1).f32(1).f32(1).v}, false);
    // The move to 1, 1 was refused because the monster is dead, so the earlier destination of 30
    // remains.
    EXPECT_EQ(t.find(0, 1)->destinationX, 30.0f);
    t.applyPacket(Id(0x0E04, 1), false);
    EXPECT_EQ(t.entities.size(), 2u);
    t.applyPacket(Id(0x0604, 1), false);
    t.applyPacket(Id(0x0E02, 1), false);
    t.applyPacket(Id(0x0602, 1), false);
    EXPECT_TRUE(t.entities.empty());
    // Only two of the last three frames removed something: by the time 0x0602 arrives, monster 1
    // is already gone and the frame counts as ignored.
    EXPECT_EQ(t.removals, 2u);
}

TEST(NearbyEntities, HitPointReportsRegenerationAndDamage)
{
    NearbyEntityTable t;
    t.defaultMaximumByType = {0, 1000};
    t.applyPacket(MonsterSpawn(1, 1), false);
    t.applyPacket(MonsterSpawn(2, 0), false);

    t.applyPacket(IdU32(0x0305, 1, 800), false);
    // The report carries hit points only, so the maximum comes from the default for type 1.
    EXPECT_EQ(t.find(0, 1)->maximumHitPoints, 1000u);
    t.applyPacket(MaxReport(2, 500, 600), false);
    // The frame claimed a maximum of 500 with 600 hit points, and the maximum was raised to fit.
    EXPECT_EQ(t.find(0, 2)->maximumHitPoints, 600u);
    EXPECT_EQ(t.find(0, 2)->hitPointRevision, 1u);

    t.applyPacket(IdU32(0x0305, 1, 950), false);
    t.applyPacket(IdU32(0x0610, 1, 100), false);
    // 950 plus 100 would be 1050, and the maximum holds it at 1000.
    EXPECT_EQ(t.find(0, 1)->hitPoints, 1000u);
    // Edits the record directly to get a state with known hit points but no maximum, leaving only
    // the 32-bit ceiling to stop the next regeneration.
    t.entities[{0, 2}].maximumHitPoints.reset();
    t.entities[{0, 2}].hitPoints = 0xFFFFFFF0u;
    t.applyPacket(IdU32(0x0610, 2, 100), false);
    EXPECT_EQ(t.find(0, 2)->hitPoints, 0xFFFFFFFFu);

    // Narrow damage reads two bytes; marker 100 is ignored.
    t.applyPacket(IdU32(0x0305, 1, 0x10000), false);
    t.applyPacket({0x051B, Bytes{}.u32(0).u32(1).u8(0x78).u8(0x56).u8(0x34).u8(0x12).v}, false);
    // The bytes 78 56 read as 0x5678, or 22136, so 65536 becomes 43400. Reading all four would
    // have taken far more than the monster has and left 0.
    EXPECT_EQ(t.find(0, 1)->hitPoints, 0x10000u - 0x5678u);
    std::uint64_t ignoredBefore = t.ignored;
    // The value 100 lands at offset 10, after two ids and a word, which makes the table drop the
    // frame before any damage is taken.
    t.applyPacket({0x051A, Bytes{}.u32(0).u32(1).u16(0).u8(100).u32(5).v}, true);
    EXPECT_EQ(t.ignored, ignoredBefore + 1);
    t.applyPacket({0x051A, Bytes{}.u32(0).u32(1).u16(0).u8(0).u32(0x100).v}, true);
    EXPECT_EQ(t.find(0, 1)->hitPoints, 0x10000u - 0x5678u - 0x100u);
}

TEST(NearbyEntities, DeathsAreQueuedOnceAndWaitForZeroHitPoints)
{
    NearbyEntityTable t;
    t.applyPacket(MonsterSpawn(1, 9), false);
    t.applyPacket(IdU32(0x0305, 1, 50), false);
    // Names a killer of kind 1 with id 77 while 50 hit points remain, so the killer must be
    // remembered until the event is built.
    t.applyPacket({0x0606, Bytes{}.u32(1).u8(1).u32(77).v}, false);
    EXPECT_TRUE(t.find(0, 1)->dead);
    EXPECT_TRUE(t.deathEvents.empty()); // hit points still above zero

    // Takes 80 from 50, which stops at zero. worldReady is still false, so the event is queued
    // inside this call.
    t.applyPacket(Damage051B(1, 80), false);
    ASSERT_EQ(t.deathEvents.size(), 1u);
    EXPECT_EQ(t.deathEvents[0], (native::EntityDeathEvent{1, 9, 1, 77}));
    EXPECT_EQ(t.find(0, 1)->requestedMotion, native::kMotionDeath);
    t.applyPacket(Damage051B(1, 1), false);
    t.kill(1, true);
    // Neither the further damage nor kill added a second event, because deathQueued was already
    // set.
    EXPECT_EQ(t.takeDeathEvents().size(), 1u);
    EXPECT_TRUE(t.deathEvents.empty());
    EXPECT_EQ(native::KillMessageKind({1, 9, 1, 77}, 77, false), 3);
    EXPECT_EQ(native::KillMessageKind({1, 9, 1, 78}, 77, true), 4);
    // The id matches and the party flag is set, but a killer of kind 0 never gives a message.
    EXPECT_FALSE(native::KillMessageKind({1, 9, 0, 77}, 77, true));

    // After world ready a death waits for the world tick.
    t.worldReady = true;
    t.applyPacket(MonsterSpawn(2, 9), false);
    t.applyPacket(Id(0x0606, 2), false);
    // No hit point report came for this monster, so the death frame does not wait for damage and
    // goes straight to pending.
    EXPECT_TRUE(t.find(0, 2)->deathPending);
    EXPECT_TRUE(t.deathEvents.empty());
    t.finishPendingDeath(2);
    t.finishPendingDeath(2);
    EXPECT_EQ(t.deathEvents.size(), 1u);
    // The death came from a frame and not from a local hit, so finishing it leaves it unclaimed.
    EXPECT_FALSE(t.find(0, 2)->deathClaimed);
}

TEST(NearbyEntities, HitsRespectTheRevisionAndTheReactionRules)
{
    NearbyEntityTable t;
    // Uses the type as the id too. Type 2382 is one of the two that never flinch.
    for (std::uint16_t type : {1, 2382})
        t.applyPacket(MonsterSpawn(type, type), false);
    // Five equal reports bring the revision to 5 while the hit points stay at 100, so only the
    // revision can separate the two hits below.
    for (int i = 0; i < 5; ++i)
        t.applyPacket(IdU32(0x0305, 1, 100), false);
    t.applyHit(1, 30, 0, false, 4u);
    EXPECT_EQ(t.find(0, 1)->hitPoints, 100u); // stale revision
    // The outdated hit took no hit points but still asked for the flinch.
    EXPECT_EQ(t.find(0, 1)->requestedMotion, native::kMotionHitReaction);
    t.applyHit(1, 30, 0, false, 5u);
    EXPECT_EQ(t.find(0, 1)->hitPoints, 70u);
    t.applyHit(2382, 1, 0, false, std::nullopt);
    EXPECT_EQ(t.find(0, 2382)->motionRequests, 0u);

    // A timer of 0 lets the first call through, which sets it to 0.05 and marks the request as
    // made. Distance 60 then already counts as far and clears that mark.
    float timer = 0;
    EXPECT_TRUE(t.needsDetails(1, 10, timer));
    EXPECT_FALSE(t.needsDetails(1, 10, timer));
    EXPECT_FALSE(t.needsDetails(1, 60, timer));
    EXPECT_FALSE(t.find(0, 1)->detailsRequested);

    t.forgetHitPoints(1, true); // changed since the report: kept
    EXPECT_TRUE(t.find(0, 1)->hitPointsKnown);
    t.clearHitPointsChanged(1);
    t.forgetHitPoints(1, true);
    EXPECT_FALSE(t.find(0, 1)->hitPointsKnown);
    // No default was given for this type; the 100 is the maximum from the reports, carried over
    // when the hit points were forgotten.
    EXPECT_EQ(t.find(0, 1)->defaultMaximumHitPoints, 100u);
}

TEST(NearbyEntities, ParsersAreStrictAboutTheOpcode)
{
    // An opcode none of the parsers accept. Some throw on it and others return an empty result,
    // and callers depend on which does which.
    const WorldPacket other{0x0001, {}};
    EXPECT_THROW(native::ParseEntitySpawn(other), std::runtime_error);
    EXPECT_THROW(native::ParseEntityMovement(other), std::runtime_error);
    EXPECT_THROW(native::ParseMonsterSkillTick(other, false), std::runtime_error);
    EXPECT_THROW(native::ParseCharacterState(other), std::runtime_error);
    EXPECT_THROW(native::ParseResurrection(other), std::runtime_error);
    EXPECT_FALSE(native::ParseNpcAction(other));
    EXPECT_FALSE(native::ParseCharacterStateClear(other));
    EXPECT_FALSE(native::ParseCharacterPair(other));

    native::MonsterSkillTick tick =
        native::ParseMonsterSkillTick({0x0607, Bytes{}.u32(3).u16(4).u8(5).u32(6).u32(7).u32(8).v}, true);
    EXPECT_EQ(tick.values[2], 8u);
    // Holds only two narrow values. The third would start at offset 11, exactly the payload's end,
    // so it reads as zero.
    tick = native::ParseMonsterSkillTick({0x0607, Bytes{}.u32(3).u16(4).u8(5).u16(6).u16(7).v}, false);
    EXPECT_EQ(tick.values[1], 7u);
    EXPECT_EQ(tick.values[2], 0u);

    EXPECT_EQ(native::NextCharacterState(5, 0, false, 0), 0);
    EXPECT_EQ(native::NextCharacterState(5, 0x67, false, 0), 1);
    // Checks both sides of the limit: 10 keeps the current state and 11 changes it. Being forced
    // makes the number irrelevant.
    EXPECT_EQ(native::NextCharacterState(5, 0x0D, false, 10), 5);
    EXPECT_EQ(native::NextCharacterState(5, 0x0D, false, 11), 1);
    EXPECT_EQ(native::NextCharacterState(5, 0x0D, true, 0), 1);
    EXPECT_EQ(native::NextCharacterState(5, 9, true, 0), 5);
}

// What must hold whatever the server sends.
void ExpectConsistent(const NearbyEntityTable& t, std::uint64_t deathsTaken)
{
    // A fatal check inside a helper returns from the helper only, so the calling test goes on.
    ASSERT_LE(t.entities.size(), native::kNearbyEntityLimit);
    std::set<std::uint64_t> serials;
    for (const auto& [key, e] : t.entities)
    {
        EXPECT_EQ(key.first, e.kind);
        EXPECT_EQ(key.second, e.id);
        EXPECT_TRUE(e.serial >= 1 && e.serial <= t.serial);
        EXPECT_TRUE(serials.insert(e.serial).second) << "serial reused";
        // A height must be present for NPCs and absent for monsters, which shows that the two
        // spawn layouts were not mixed up.
        EXPECT_EQ(e.spawnY.has_value(), e.kind == native::kEntityNpc);
        EXPECT_TRUE(native::IsValidEntityPosition(e.destinationX, e.destinationZ, e.destinationY));
        if (e.hitPointsKnown && e.maximumHitPoints)
        {
            EXPECT_LE(e.hitPoints, *e.maximumHitPoints);
        }
        // Once its death is queued a monster must not be given another motion. This holds for the
        // calls the burst makes; requestMotion, which would replace the motion, is not among them.
        if (e.deathQueued)
        {
            EXPECT_EQ(e.requestedMotion, native::kMotionDeath);
        }
    }
    EXPECT_EQ(t.spawns - t.removals, t.entities.size());
    // A refused spawn must not use up a serial, so the two counters move together.
    EXPECT_EQ(t.serial, t.spawns);
    // Each accepted spawn may yield at most one death event, counting both those already taken and
    // those still waiting.
    EXPECT_LE(deathsTaken + t.deathEvents.size(), t.spawns);
}

TEST(NearbyEntities, StaysConsistentUnderARandomBurst)
{
    // The fixed seed makes each run perform the same steps, so a failure can be repeated.
    std::mt19937 random(34);
    NearbyEntityTable t;
    t.defaultMaximumByType = {0, 500, 0, 2000};
    std::uint64_t deathsTaken = 0;
    for (int step = 0; step < 20000; ++step)
    {
        std::uint32_t id = random() % 700; // more ids than the table holds
        std::uint32_t value = random();
        switch (random() % 11)
        {
        case 0:
        case 1:
            // Types run from 0 to 4 while the default list has four entries, so type 4 exercises
            // the lookup past its end.
            t.applyPacket(MonsterSpawn(id, static_cast<std::uint16_t>(value % 5), (value % 100) - 50.0f), false);
            break;
        case 2:
            t.applyPacket(NpcSpawn(id, static_cast<std::uint16_t>(value)), false);
            break;
        case 3:
            t.applyPacket(Id(std::array<std::uint16_t, 3>{0x0602, 0x0604, 0x0E02}[value % 3], id), false);
            break;
        case 4:
            // An odd value sends a monster move to 10000000, which must be refused. An even value
            // sends an NPC move with usable coordinates.
            t.applyPacket({static_cast<std::uint16_t>(value % 2 ? 0x0603 : 0x0E03), Bytes{}.u32(id).u8(1).f32(value % 2 ? 1e7f : 5).f32(6).f32(7).v},
                          false);
            break;
        case 5:
            // The two remainders differ, so hit points can exceed the maximum sent: 3500 gives
            // maximum 500 and hit points 1500.
            t.applyPacket(MaxReport(id, value % 3000, value % 2000), false);
            break;
        case 6:
            // Damage stays below 700 and so fits two bytes, and both widths must read the same
            // amount.
            t.applyPacket(Damage051B(id, value % 700), value % 2 == 0);
            break;
        case 7:
            // Uses the full 32-bit range, so regeneration often reaches the cap.
            t.applyPacket(IdU32(0x0610, id, value), false);
            break;
        case 8:
            t.applyPacket(Id(0x0606, id), false);
            break;
        case 9:
            // Switching worldReady back and forth sends deaths down both the immediate and the
            // waiting path, sometimes for the same monster.
            t.worldReady = value % 2 == 0;
            t.finishPendingDeath(id);
            t.changeHitPoints(id, value % 300, value % 3 == 0);
            break;
        default:
            deathsTaken += t.takeDeathEvents().size();
            break;
        }
        // Each check walks the whole table, so it runs on every 97th step and once more after the
        // loop.
        if (step % 97 == 0)
            ExpectConsistent(t, deathsTaken);
    }
    ExpectConsistent(t, deathsTaken);
    // Guards against a burst in which nearly everything was ignored and the rules held for lack of
    // activity.
    EXPECT_GT(t.spawns, 500u);
    EXPECT_GT(t.removals, 100u);
}

TEST(NearbyEntities, AGoldPickupAnswerRaisesTheMoneyAtOnce)
{
    native::testing::ScriptedWorldSession session;
    native::PlayerStatus status;
    status.money = 100;
    auto state = native::MakeWorldState(77, status, native::AuthoritativeInventory{});
    native::SocialRequestSettings social;
    native::WorldRoutingContext context{session, *state, social, 77, 0};
    const std::uint64_t revision = state->ownStatus.revision;
    // The last four bytes, 87 D6 12 00, are 1234567 with the low byte first; added to the starting
    // 100 they give the 1234667 expected below.
    native::RouteWorldPacket({0x0205, {1, 0, 26, 0, 0, 0x87, 0xD6, 0x12, 0x00}}, context);
    native::RouteWorldPacket({0x0205, {1, 0, 5, 7, 0}}, context);
    // The state is read under its mutex, the same rule that the routing side follows for the
    // entity table.
    std::lock_guard lock(state->mutex);
    EXPECT_EQ(state->ownStatus.money, 1234667u);
    // The revision rises for both answers, though only the first changes the money.
    EXPECT_EQ(state->ownStatus.revision, revision + 2);
    EXPECT_EQ(state->dropPickups.size(), 2u);
}

// The appearance change and the damage transfer also reach the character-state queue, for the
// effects they show; frames too short to name their character do not.
TEST(NearbyEntities, AppearanceChangesAndDamageTransfersReachTheCharacterStateQueue)
{
    native::testing::ScriptedWorldSession session;
    auto state = native::MakeWorldState(77, native::PlayerStatus{}, native::AuthoritativeInventory{});
    native::SocialRequestSettings social;
    native::WorldRoutingContext context{session, *state, social, 77, 0};
    native::RouteWorldPacket({0x0226, {77, 0, 0, 0, 1, 2, 3, 4}}, context);
    native::RouteWorldPacket({0x021C, {77, 0, 0, 0, 9, 0, 0, 0}}, context);
    // Three bytes cannot hold the four-byte character id, so this frame must not reach the queue;
    // the two before it are complete.
    native::RouteWorldPacket({0x021C, {77, 0, 0}}, context);
    std::lock_guard lock(state->mutex);
    ASSERT_EQ(state->characterStatePackets.size(), 2u);
    EXPECT_EQ(state->characterStatePackets[0].opcode, 0x0226);
    EXPECT_EQ(state->characterStatePackets[1].opcode, 0x021C);
}

TEST(NearbyEntities, RoutingFeedsTheTableAndAMapChangeEmptiesIt)
{
    native::testing::ScriptedWorldSession session;
    auto state = native::MakeWorldState(77, native::PlayerStatus{}, native::AuthoritativeInventory{});
    native::SocialRequestSettings social;
    native::WorldRoutingContext context{session, *state, social, 77, 0};
    native::RouteWorldPacket(MonsterSpawn(3, 1), context);
    native::RouteWorldPacket(NpcSpawn(4, 1), context);
    native::RouteWorldPacket(IdU32(0x0305, 3, 40), context);
    native::RouteWorldPacket(Damage051B(3, 40), context);
    // The monster is down to zero hit points but still present: damage alone neither marks it dead
    // nor removes it.
    EXPECT_EQ(state->nearbyEntities.entities.size(), 2u);
    EXPECT_EQ(state->nearbyEntities.find(0, 3)->hitPoints, 0u);

    // Both map ids start at 3 and the frame below carries 8, after which the table is expected to
    // be empty.
    state->serverMapId = state->installedMapId = 3;
    WorldPacket move{0xF904, Bytes{}.u32(77).u16(8).f32(1).f32(2).f32(3).v};
    native::RouteWorldPacket(move, context);
    EXPECT_TRUE(state->nearbyEntities.entities.empty());
}

} // namespace
