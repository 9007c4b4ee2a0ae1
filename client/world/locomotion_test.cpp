/*
 * Checks the pose steps, speed formulas, visibility rules and surface settling against numbers
 * worked out by hand. Two helpers build a monster or an NPC entity, from which the tests make
 * poses and step them with fixed speeds and times. Several tests keep stepping the same pose, so
 * the order of their calls matters and later expectations build on earlier positions. Terrain and
 * surfaces are small lambdas, which keeps the expected heights easy to derive.
 */
#include "client/world/locomotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>

namespace native
{
namespace
{

// The spawn point keeps its default, and the tests measure from x = 0. A moveCount of 1 differs
// from the 0 in a fresh pose, so the first step takes up the direction.
NearbyEntity Monster(float destinationX, float destinationZ, std::uint8_t running = 0)
{
    NearbyEntity e;
    e.kind = kEntityMonster;
    e.serial = 7;
    e.destinationX = destinationX;
    e.destinationZ = destinationZ;
    e.hasDestination = true;
    e.running = running;
    e.moveCount = 1;
    return e;
}

// Facing 0 looks along +z. No destination is set, so a test that wants the NPC to walk must fill
// in the movement fields itself.
NearbyEntity Npc(std::uint16_t facing, std::uint8_t spawnFlags = 0)
{
    NearbyEntity e;
    e.kind = kEntityNpc;
    e.serial = 9;
    e.spawnX = 10.0f;
    e.spawnY = 2.0f;
    e.spawnZ = 10.0f;
    e.facing = facing;
    e.spawnFlags = spawnFlags;
    return e;
}

TEST(LocomotionTest, FacingFromAngles)
{
    NearbyEntity monster = Monster(0, 0);
    MonsterPose m = InitMonsterPose(monster, 90);
    EXPECT_NEAR(m.facing[0], 1.0f, 1e-6f);
    EXPECT_NEAR(m.facing[2], 0.0f, 1e-6f);
    m = InitMonsterPose(monster, 180);
    EXPECT_NEAR(m.facing[2], -1.0f, 1e-6f);
    EXPECT_EQ(m.motion, 6u);
    // 359 is the highest accepted angle.
    EXPECT_THROW(InitMonsterPose(monster, 360), std::runtime_error);

    NpcPose n = InitNpcPose(Npc(90));
    // Mirrored against the monster above, which faces +x at the same angle.
    EXPECT_NEAR(n.facing[0], -1.0f, 1e-6f);
    EXPECT_EQ(n.position, (std::array<float, 3>{10.0f, 2.0f, 10.0f}));
    NearbyEntity noHeight = Npc(0);
    noHeight.spawnY.reset();
    EXPECT_THROW(InitNpcPose(noHeight), std::runtime_error);
    EXPECT_THROW(InitNpcPose(monster), std::runtime_error);
}

TEST(LocomotionTest, MonsterWalksTurnsAndArrives)
{
    NearbyEntity e = Monster(10.0f, 0.0f);
    MonsterPose pose = InitMonsterPose(e, 0); // facing +z
    // 2.0 * 0.5 moves 1 of the 10 units. The same amount of 1 turns the facing along a gap of
    // 1.414, which leaves facing[0] at about 0.707.
    EXPECT_TRUE(StepMonsterLocomotion(e, pose, 2.0f, 8.0f, 0.5f));
    EXPECT_FLOAT_EQ(pose.position[0], 1.0f);
    EXPECT_EQ(pose.motion, 0u);
    EXPECT_EQ(pose.targetDirection, (std::array<float, 3>{1.0f, 0.0f, 0.0f}));
    EXPECT_GT(pose.facing[0], 0.0f);
    EXPECT_LT(pose.facing[0], 1.0f) << "turns by at most its step";

    e.running = 1;
    // Running covers 8.0 * 0.5 = 4 units, from 1 to 5. The moveCount is unchanged, so the target
    // direction stays as the first step set it.
    EXPECT_TRUE(StepMonsterLocomotion(e, pose, 2.0f, 8.0f, 0.5f));
    EXPECT_FLOAT_EQ(pose.position[0], 5.0f);
    EXPECT_EQ(pose.motion, 1u);

    // A step of 2.0 with 2.003 to go arrives (not below 2.003 - 0.005).
    e.running = 0;
    pose.position[0] = 10.0f - 2.003f;
    EXPECT_FALSE(StepMonsterLocomotion(e, pose, 4.0f, 8.0f, 0.5f));
    EXPECT_EQ(pose.position[0], 10.0f);
    EXPECT_EQ(pose.motion, 6u);
    EXPECT_FALSE(pose.moving);
}

TEST(LocomotionTest, MonsterSnapsFarOrInfiniteAndStopsWhenStopped)
{
    NearbyEntity far = Monster(25.0f, 0.0f);
    MonsterPose pose = InitMonsterPose(far, 0);
    // The step is only 0.2, but 25 units is beyond the snap distance of 20, so the monster is put
    // on its destination at once.
    EXPECT_FALSE(StepMonsterLocomotion(far, pose, 2.0f, 2.0f, 0.1f));
    EXPECT_EQ(pose.position[0], 25.0f);
    EXPECT_EQ(pose.motion, 6u);

    NearbyEntity fast = Monster(3.0f, 4.0f, 1);
    pose = InitMonsterPose(fast, 0);
    const float infinity = std::numeric_limits<float>::infinity();
    // The distance is 5, well inside the snap distance, so it is the infinite step that makes it
    // arrive.
    EXPECT_FALSE(StepMonsterLocomotion(fast, pose, 1.0f, infinity, 0.1f));
    EXPECT_EQ(pose.position, (std::array<float, 3>{3.0f, 0.0f, 4.0f}));

    NearbyEntity stopped = Monster(5.0f, 0.0f);
    stopped.stopped = true;
    pose = InitMonsterPose(stopped, 0);
    // The destination is 5 units away, yet the pose must not move at all.
    EXPECT_FALSE(StepMonsterLocomotion(stopped, pose, 1.0f, 1.0f, 0.1f));
    EXPECT_EQ(pose.position[0], 0.0f);
}

TEST(LocomotionTest, BadInputsThrow)
{
    NearbyEntity e = Monster(1.0f, 0.0f);
    MonsterPose pose = InitMonsterPose(e, 0);
    EXPECT_THROW(StepMonsterLocomotion(e, pose, 1.0f, 1.0f, -0.1f), std::runtime_error);
    EXPECT_THROW(StepMonsterLocomotion(e, pose, std::nanf(""), 1.0f, 0.1f), std::runtime_error);
    MonsterPose stale = pose;
    stale.serial = 3; // the id was removed and spawned again
    EXPECT_THROW(StepMonsterLocomotion(e, stale, 1.0f, 1.0f, 0.1f), std::runtime_error);

    NearbyEntity npc = Npc(0);
    NpcPose n = InitNpcPose(npc);
    const TerrainHeight flat = [](float, float) { return 0.0f; };
    EXPECT_THROW(StepNpcLocomotion(npc, n, 1.0f, -0.1f, flat), std::runtime_error);
    // An empty std::function is refused up front, even for an NPC that is not walking.
    EXPECT_THROW(StepNpcLocomotion(npc, n, 1.0f, 0.1f, {}), std::runtime_error);
    npc.hasDestination = true;
    EXPECT_THROW(StepNpcLocomotion(npc, n, 0.0f, 0.1f, flat), std::runtime_error) << "a walker needs a speed";
    // Flag 8 is needed here: an idle NPC with other flags returns before the terrain is asked, and
    // the NaN height would go unnoticed.
    NearbyEntity grounded = Npc(0, 8);
    NpcPose g = InitNpcPose(grounded);
    EXPECT_THROW(StepNpcLocomotion(grounded, g, 1.0f, 0.1f, [](float, float) { return std::nanf(""); }),
                 std::runtime_error);
}

TEST(LocomotionTest, NpcWalksAndKeepsToTheGround)
{
    NearbyEntity npc = Npc(0, 8);
    NpcPose pose = InitNpcPose(npc);
    const TerrainHeight ground = [](float x, float) { return x * 0.1f; };
    // Never moved: step 0, reports false, but flag 8 keeps it on the terrain.
    EXPECT_FALSE(StepNpcLocomotion(npc, pose, 3.0f, 0.1f, ground));
    // The spawn height of 2 gives way to the terrain at x = 10, which is 10 * 0.1 = 1.
    EXPECT_FLOAT_EQ(pose.position[1], 1.0f);

    // A movement without a height throws once, when it arrives.
    npc.hasDestination = true;
    npc.moveCount = 1;
    npc.destinationX = 14.0f;
    npc.destinationZ = 10.0f;
    EXPECT_THROW(StepNpcLocomotion(npc, pose, 3.0f, 0.1f, ground), std::runtime_error);
    npc.destinationY = 3.0f; // 2 above the ground it stands on
    // The NPC stands at height 1 and aims for 3, so dx is 4, dy is 2 and the sloped distance
    // 4.472. A step of 1 therefore moves x by 0.894, to about 10.894.
    EXPECT_TRUE(StepNpcLocomotion(npc, pose, 2.0f, 0.5f, ground));
    EXPECT_GT(pose.position[0], 10.85f);
    EXPECT_LT(pose.position[0], 10.95f) << "the step runs along the slope";
    EXPECT_EQ(pose.motion, 0u);
    // The heights now agree, so each step covers a full unit: x reaches about 13.894 after three,
    // and the fourth arrives. The remaining passes show that it stays there.
    for (int i = 0; i < 10; ++i)
        StepNpcLocomotion(npc, pose, 2.0f, 0.5f, ground);
    EXPECT_EQ(pose.position[0], 14.0f);
    // Flag 8 still samples the terrain after arrival: 14 * 0.1.
    EXPECT_FLOAT_EQ(pose.position[1], 1.4f);
    EXPECT_EQ(pose.motion, 6u);

    // Other flags keep the server's height once arrived.
    NearbyEntity plain = Npc(0, 0);
    NpcPose p = InitNpcPose(plain);
    // The terrain here would give 1.0, so keeping 2.0 shows that it was not applied.
    StepNpcLocomotion(plain, p, 1.0f, 0.1f, ground);
    EXPECT_EQ(p.position[1], 2.0f);
}

TEST(LocomotionTest, SpeedsAndHelpers)
{
    EXPECT_FLOAT_EQ(MonsterGaitSpeed(10, 1000, 2), 9.7f);
    // (10 + 4) / 0.5 - 0.3, with the highest entry of the adjustment table.
    EXPECT_FLOAT_EQ(MonsterGaitSpeed(10, 500, 4), 27.7f);
    // A move speed of 9 lies past the table and adjusts nothing, so the result equals that of move
    // speed 2.
    EXPECT_FLOAT_EQ(MonsterGaitSpeed(10, 1000, 9), 9.7f);
    EXPECT_TRUE(std::isinf(MonsterGaitSpeed(10, 0, 2)));
    EXPECT_FLOAT_EQ(NpcGaitSpeed(3, 1000, true), 12.0f);
    EXPECT_THROW(NpcGaitSpeed(0, 1000, false), std::runtime_error);
    // 200 units per second is over the limit of 100 even without the running factor.
    EXPECT_THROW(NpcGaitSpeed(200, 1000, false), std::runtime_error);

    MonsterPose pose;
    // The pose stands at the origin; the height of 5 must not enter the direction.
    EXPECT_TRUE(FaceMonsterToward(pose, {0.0f, 5.0f, -2.0f}));
    EXPECT_EQ(pose.targetDirection, (std::array<float, 3>{0.0f, 0.0f, -1.0f}));
    // The point differs in height only, so there is no planar direction to turn to.
    EXPECT_FALSE(FaceMonsterToward(pose, {0.0f, 9.0f, 0.0f}));
    pose.moving = true;
    EXPECT_FALSE(FaceMonsterToward(pose, {1.0f, 0.0f, 0.0f}));

    EXPECT_TRUE(IsShownForFaction({true, false, 1}, 2));
    EXPECT_FALSE(IsShownForFaction({true, false, 2}, 2));
    EXPECT_TRUE(IsShownForFaction({true, true, 2}, 2));
    // A disabled record stays hidden although everything else speaks for showing it.
    EXPECT_FALSE(IsShownForFactionOrRelation({false, true, 0}, 2, true, true));
    EXPECT_TRUE(IsShownForFactionOrRelation({true, false, 2}, 2, false, true));
}

// A bridge deck 3 units up over flat ground at 0: what the settle takes, from where the figure
// stood to where it stands now.
TEST(LocomotionTest, SettleKeepsToTheSurfaceAFigureStoodOn)
{
    // The deck is met only when the probe starts at 3 or higher; from below, the flat ground is
    // found.
    const GroundBelow bridge = [](float, float y, float) -> std::optional<float>
    { return y >= 3.0f ? 3.0f : 0.0f; };
    const GroundBelow nothing = [](float, float, float) -> std::optional<float> { return std::nullopt; };
    const GroundBelow pit = [](float, float, float) -> std::optional<float> { return -4.0f; };
    struct Case
    {
        const char* name;
        std::array<float, 3> previous;
        float ground;
        const GroundBelow* below;
        float expected;
    };
    // The probe starts 0.5 above the height stood on: from 2.6 it starts at 3.1 and meets the
    // deck, from 2.4 it starts at 2.9 and passes beneath. The figure now stands at the origin, so
    // the previous x is also the distance moved.
    const Case cases[] = {
        {"stays on the deck it walked on", {0.0f, 3.0f, 0.0f}, 0.0f, &bridge, 3.0f},
        {"climbs onto a deck up to 0.5 above", {0.0f, 2.6f, 0.0f}, 0.0f, &bridge, 3.0f},
        {"walks under a deck further up", {0.0f, 2.4f, 0.0f}, 0.0f, &bridge, 0.0f},
        {"10 units away starts from the ground", {10.0f, 3.0f, 0.0f}, 0.0f, &bridge, 0.0f},
        {"nothing found keeps the ground", {0.0f, 3.0f, 0.0f}, 1.5f, &nothing, 1.5f},
        {"never below the ground", {0.0f, 0.0f, 0.0f}, 1.0f, &pit, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(SettleOnSurface(c.ground, c.previous, {0.0f, 0.0f, 0.0f}, *c.below), c.expected)
            << c.name;
    EXPECT_THROW(SettleOnSurface(0.0f, {}, {}, GroundBelow{}), std::bad_function_call);
}

} // namespace
} // namespace native
