// The keyboard movement step, its speeds and the wire heading.

#include "client/world/movement_steps.h"

#include <gtest/gtest.h>

#include <vector>

#include <cmath>
#include <stdexcept>

namespace native
{
namespace
{

// Checks the movement functions against results worked out by hand: speeds by level, the step for
// a set of held keys, headings in whole degrees and in radians, an approach that ends on its
// target, and the steps of frightened, following and pushed actors. The cases pass literal values
// and need no world or network. State carries from one call to the next only inside a test, as
// with the fear timer, so the order of calls there is part of the case.
constexpr float kPi = 3.14159265358979f;

TEST(MovementSteps, SpeedsByLevel)
{
    EXPECT_FLOAT_EQ(WorldStepSpeed(4, true), 3.5f);
    EXPECT_FLOAT_EQ(WorldStepSpeed(9, false), 5.0f);
    EXPECT_FLOAT_EQ(WorldStepSpeed(0, false), 3.0f);
    EXPECT_FLOAT_EQ(WorldStepSpeed(255, false), 0.0f);
}

TEST(MovementSteps, KeysGiveStepsFacingsAndKinds)
{
    MovementKeys keys;
    keys.forward = keys.strafeRight = true;
    WorldStep step = WorldMovementStep(keys, 2, false, 0.0f, 0.1f);
    // The diagonal is 0.5 long in total, 5 a second over 0.1 s, and each axis gets 0.5 x 0.7071 =
    // 0.3536.
    EXPECT_NEAR(step.move[0], 0.3536f, 1e-4f);
    EXPECT_NEAR(step.move[2], 0.3536f, 1e-4f);
    EXPECT_FLOAT_EQ(step.facing, kPi / 4);
    EXPECT_EQ(step.heading, 0.0f);
    EXPECT_EQ(step.kind, 0);

    keys = {};
    keys.strafeLeft = true;
    step = WorldMovementStep(keys, 4, true, 0.0f, 0.1f);
    EXPECT_FLOAT_EQ(step.move[0], -0.25f); // side speed 2.5, not halved by walking
    EXPECT_EQ(step.kind, 2);

    keys = {};
    keys.turnRight = true;
    step = WorldMovementStep(keys, 0, false, 0.0f, 0.1f);
    // 45 degrees a second over 0.1 s is 4.5 degrees. Turning changes the heading but leaves the
    // move at zero.
    EXPECT_NEAR(step.heading, 4.5f * kPi / 180.0f, 1e-6f);
    EXPECT_FALSE(MovementIsNonZero(step));

    keys = {};
    keys.backward = true;
    step = WorldMovementStep(keys, 2, false, 0.0f, 0.1f);
    EXPECT_FLOAT_EQ(step.move[2], -0.15f);
    EXPECT_EQ(step.kind, 1);

    step = WorldMovementStep({}, 2, false, -7.0f, 0.1f);
    // The reduction keeps the sign: -7 becomes about -0.717 and is not lifted into 0 to 2 pi.
    EXPECT_FLOAT_EQ(step.heading, std::fmod(-7.0f, 2 * kPi));
    EXPECT_THROW(WorldMovementStep({}, 2, false, 0.0f, 0.2f), std::runtime_error);
}

TEST(MovementSteps, WireHeadings)
{
    EXPECT_EQ(MovementHeadingDegrees({0, 0, 1}), 0);
    EXPECT_EQ(MovementHeadingDegrees({-1, 0, 0}), 90);
    EXPECT_EQ(MovementHeadingDegrees({1, 0, 0}), 270);
    try
    {
        // Height plays no part in a heading, so a vertical direction has none. The message is
        // checked in the catch, and FAIL is reached when nothing is thrown.
        MovementHeadingDegrees({0, 5, 0});
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Invalid movement heading direction");
    }
}

TEST(MovementSteps, ServerHeadingsTurnBackIntoWireHeadings)
{
    for (const std::uint16_t h : {0, 1, 90, 180, 271, 359})
    {
        const float theta = ServerHeadingToRotation(h);
        // Degree 90 points to -x while sin and cos put +x at a quarter turn, so the rotation runs
        // against the degrees. The comparison is exact, so rounding has to absorb the float error.
        EXPECT_EQ(MovementHeadingDegrees({std::sin(theta), 0.0f, std::cos(theta)}), h);
    }
    EXPECT_THROW(ServerHeadingToRotation(360), std::runtime_error);
}

TEST(MovementSteps, ApproachLandsOnTheTargetWithItsLastStep)
{
    // The heights 5 and 0 do not count: the flat offset (3, 4) is 5 long, and the step is 10 x 0.1
    // = 1 along (0.6, 0.8).
    ApproachResult r = ApproachStep({0, 5, 0}, {3, 0, 4}, 0.1f, 10.0f);
    EXPECT_FLOAT_EQ(r.distance, 5.0f);
    EXPECT_FALSE(r.arrived);
    EXPECT_NEAR(r.move[0], 0.6f, 1e-6f);
    EXPECT_NEAR(r.move[2], 0.8f, 1e-6f);
    EXPECT_FLOAT_EQ(r.heading, std::atan2(3.0f, 4.0f));
    r = ApproachStep({0, 0, 0}, {0.004f, 0, 0}, 0.1f, 0.0f); // within 0.005: the whole offset
    EXPECT_TRUE(r.arrived);
    EXPECT_FLOAT_EQ(r.move[0], 0.004f);
    // A target straight above is already reached, and with no flat direction the heading is 0.
    r = ApproachStep({1, 0, 1}, {1, 9, 1}, 0.1f, 1.0f);
    EXPECT_TRUE(r.arrived);
    EXPECT_EQ(r.heading, 0.0f);
    EXPECT_THROW(ApproachStep({0, 0, 0}, {1, 0, 0}, -0.1f, 1.0f), std::runtime_error);
}

TEST(MovementSteps, ScriptedActorSteps)
{
    // Fear: the two draws choose the direction (90 degrees) and the timer (1000 + 500 ms).
    std::vector<std::uint32_t> draws{450, 4500};
    std::size_t next = 0;
    FearState fear;
    // The fresh state takes both draws at once, and 1500 ms less this 100 ms step leaves 1400. A
    // third draw would throw from at().
    ActorStep step = FearStep(fear, 2.0f, 0.1f, [&] { return draws.at(next++); });
    EXPECT_NEAR(step.velocity[0], 2.0f, 1e-5f);
    EXPECT_NEAR(step.velocity[2], 0.0f, 1e-5f);
    EXPECT_EQ(fear.timerMs, 1400);
    EXPECT_TRUE(step.moving);
    EXPECT_THROW(FearStep(fear, -1.0f, 0.1f, {}), std::runtime_error);
    EXPECT_EQ(fear.timerMs, 1400); // a refused step changes nothing

    // Follow: no leader, no step; a far leader pulls, a near one does not.
    step = FollowStep({0, 0, 0}, {}, false, {0, 0, 1}, 1.0f);
    EXPECT_FALSE(step.moving);
    EXPECT_FALSE(step.hasFacing);
    step = FollowStep({0, 0, 0}, {3, 0, 4}, true, {0, 0, 1}, 1.0f);
    EXPECT_TRUE(step.moving);
    EXPECT_NEAR(step.velocity[0], 0.6f, 1e-6f);
    EXPECT_TRUE(step.hasFacing);
    // The leader is sqrt(0.81 + 1) = 1.35 away, which is still near.
    EXPECT_FALSE(FollowStep({0, 0, 0}, {0.9f, 0, 1.0f}, true, {0, 0, 1}, 1.0f).moving);

    step = PushStep(1.0f, 0.0f, 3.0f);
    EXPECT_TRUE(step.moving);
    EXPECT_FLOAT_EQ(step.velocity[0], 3.0f);
    EXPECT_FALSE(PushStep(0.0f, 0.0f, 3.0f).moving);
    EXPECT_THROW(PushStep(1.0f, 0.0f, -1.0f), std::runtime_error);
}

TEST(MovementSteps, LocomotionAndNearbyMovementKinds)
{
    EXPECT_EQ(LocomotionKind({true, true, 0}), 0);
    EXPECT_EQ(LocomotionKind({false, true, 0}), 1);
    EXPECT_EQ(LocomotionKind({false, false, 0}), 2);
    EXPECT_EQ(LocomotionKind({false, false, 3}), 5);
    EXPECT_THROW(LocomotionKind({false, false, 4}), std::runtime_error);

    struct Case
    {
        std::array<float, 3> to;
        std::uint8_t kind;
    };
    // Facing +z; the facing's left is -x.
    for (const Case& c : {Case{{0, 0, 0}, 0}, Case{{0, 0, 1}, 0}, Case{{0, 0, -1}, 1}, Case{{-1, 0, 0}, 2},
                          Case{{1, 0, 0}, 3}})
    {
        // The call flattens the facing in place, so each case starts from a fresh one with a
        // height to clear.
        std::array<float, 3> facing{0, 0.5f, 1};
        EXPECT_EQ(ClassifyNearbyMovement({0, 0, 0}, c.to, facing), c.kind) << c.to[0] << " " << c.to[2];
        EXPECT_EQ(facing[1], 0.0f);
    }
    std::array<float, 3> none{0, 1, 0};
    EXPECT_THROW(ClassifyNearbyMovement({0, 0, 0}, {1, 0, 0}, none), std::runtime_error);
}

} // namespace
} // namespace native
