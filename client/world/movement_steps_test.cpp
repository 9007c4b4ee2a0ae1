// The keyboard movement step, its speeds and the wire heading.

#include "client/world/movement_steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace native
{
namespace
{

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
    EXPECT_NEAR(step.heading, 4.5f * kPi / 180.0f, 1e-6f);
    EXPECT_FALSE(HasHorizontalMotion(step.move));

    keys = {};
    keys.backward = true;
    step = WorldMovementStep(keys, 2, false, 0.0f, 0.1f);
    EXPECT_FLOAT_EQ(step.move[2], -0.15f);
    EXPECT_EQ(step.kind, 1);

    step = WorldMovementStep({}, 2, false, -7.0f, 0.1f);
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
        MovementHeadingDegrees({0, 5, 0});
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Invalid movement heading direction");
    }
}

} // namespace
} // namespace native
