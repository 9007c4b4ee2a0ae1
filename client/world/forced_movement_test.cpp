// The own character's forced movement: which control effect drives it and one frame of each.

#include "client/world/forced_movement.h"

#include <gtest/gtest.h>

#include <cmath>

namespace native
{
namespace
{

TEST(ForcedMovement, ControlFlagsChooseTheMovement)
{
    ForcedMovement forced;
    // Held wins over both flags, and names the character followed.
    EXPECT_TRUE(forced.take(true, 77, true, true, 1.0f, 0.0f));
    EXPECT_EQ(forced.kind, ForcedMoveKind::Follow);
    EXPECT_EQ(forced.followId, 77u);
    EXPECT_FALSE(forced.take(true, 77, false, false, 0.0f, 0.0f));
    EXPECT_TRUE(forced.take(true, 78, false, false, 0.0f, 0.0f)); // another holder
    // Kind 75 before kind 76; a push keeps its direction only while it pushes.
    EXPECT_TRUE(forced.take(false, 0, true, true, 0.6f, 0.8f));
    EXPECT_EQ(forced.kind, ForcedMoveKind::Fear);
    EXPECT_EQ(forced.pushX, 0.0f);
    EXPECT_TRUE(forced.take(false, 0, false, true, 0.6f, 0.8f));
    EXPECT_EQ(forced.kind, ForcedMoveKind::Push);
    EXPECT_FLOAT_EQ(forced.pushZ, 0.8f);
    EXPECT_TRUE(forced.take(false, 0, false, false, 0.6f, 0.8f));
    EXPECT_FALSE(forced.active());
}

TEST(ForcedMovement, FearChoosesAtOnceAndKeepsItsWayUntilTheTimerRunsOut)
{
    ForcedMovement forced;
    forced.seed = 12345;
    forced.take(false, 0, true, false, 0, 0);
    const ForcedStep first = ForcedMovementStep(forced, {0, 0, 0}, 0.0f, std::nullopt, 0.5f, 0.1f);
    ASSERT_TRUE(first.moved);
    EXPECT_FALSE(first.yaw.has_value());
    EXPECT_NEAR(std::hypot(first.move[0], first.move[2]), 0.5f, 1e-5f);
    // 1000..4999 ms less this frame's 100.
    EXPECT_GE(forced.fear.timerMs, 900);
    EXPECT_LT(forced.fear.timerMs, 4900);
    const std::uint32_t seed = forced.seed;
    const ForcedStep second = ForcedMovementStep(forced, {0, 0, 0}, 0.0f, std::nullopt, 0.5f, 0.1f);
    EXPECT_EQ(second.move, first.move);
    EXPECT_EQ(forced.seed, seed); // nothing drawn while the timer runs
    // A fear that ends and starts again chooses again.
    forced.take(false, 0, false, false, 0, 0);
    forced.take(false, 0, true, false, 0, 0);
    EXPECT_LT(forced.fear.timerMs, 0);
}

TEST(ForcedMovement, FollowAndPushSteps)
{
    ForcedMovement forced;
    forced.take(true, 9, false, false, 0, 0);
    // The holder 10 units along +x: the character walks 0.4 towards it and turns that way.
    ForcedStep step = ForcedMovementStep(forced, {0, 0, 0}, 0.0f, std::array<float, 3>{10, 0, 0}, 0.4f, 0.1f);
    EXPECT_TRUE(step.moved);
    EXPECT_NEAR(step.move[0], 0.4f, 1e-6f);
    EXPECT_NEAR(step.move[2], 0.0f, 1e-6f);
    // The leader lies straight along x, so the facing is left as it is.
    EXPECT_FALSE(step.yaw.has_value());
    step = ForcedMovementStep(forced, {0, 0, 0}, 0.0f, std::array<float, 3>{6, 0, 8}, 0.4f, 0.1f);
    ASSERT_TRUE(step.yaw.has_value());
    EXPECT_GT(*step.yaw, 0.0f);
    EXPECT_LT(*step.yaw, std::atan2(6.0f, 8.0f));
    // Within reach of the holder, or with the holder out of view, the character stays.
    EXPECT_FALSE(ForcedMovementStep(forced, {0, 0, 0}, 0.0f, std::array<float, 3>{0.8f, 0, 0}, 0.4f, 0.1f).moved);
    step = ForcedMovementStep(forced, {0, 0, 0}, 0.0f, std::nullopt, 0.4f, 0.1f);
    EXPECT_FALSE(step.moved);
    EXPECT_EQ(step.move[0], 0.0f);

    forced.take(false, 0, false, true, 0.6f, -0.8f);
    step = ForcedMovementStep(forced, {0, 0, 0}, 0.0f, std::nullopt, 0.5f, 0.1f);
    EXPECT_TRUE(step.moved);
    EXPECT_NEAR(step.move[0], 0.3f, 1e-6f);
    EXPECT_NEAR(step.move[2], -0.4f, 1e-6f);
    // A push without a direction (caster on the character) does not move it.
    forced.take(false, 0, false, true, 0.0f, 0.0f);
    EXPECT_FALSE(ForcedMovementStep(forced, {0, 0, 0}, 0.0f, std::nullopt, 0.5f, 0.1f).moved);
}

} // namespace
} // namespace native
