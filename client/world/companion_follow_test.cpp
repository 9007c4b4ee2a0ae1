// The creature beside a character: when it starts and stops following, and a run of frames in
// which its owner walks off and stops.

#include "client/world/companion_follow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace native
{
namespace
{

TEST(CompanionFollow, StartsBeyondThreeAndStopsWithinOneAndAHalf)
{
    CompanionFollowState state;
    const std::array<float, 3> heading{1.0f, 0.0f, 0.0f};
    InitCompanionFollow(state, {0.0f, 0.0f, 0.0f}, heading, false, 1000, 4);
    EXPECT_EQ(state.position, (std::array<float, 3>{-1.0f, 0.0f, 0.0f})); // one step behind
    EXPECT_EQ(state.facing, heading);
    EXPECT_EQ(state.motion.motion, kMonsterMotionIdle);

    // Exactly 3.0 away: it stays; 3.01: it heads for the point behind its owner and runs.
    state.position = {-3.0f, 0.0f, 0.0f};
    StepCompanionFollow(state, {0.0f, 0.0f, 0.0f}, heading, false);
    EXPECT_FALSE(state.following);
    state.position = {0.0f, 0.0f, -3.01f};
    StepCompanionFollow(state, {0.0f, 0.0f, 0.0f}, heading, false);
    EXPECT_TRUE(state.following);
    EXPECT_EQ(state.target, (std::array<float, 3>{-1.0f, 0.0f, 0.0f}));
    EXPECT_NEAR(std::hypot(state.facing[0], state.facing[2]), 1.0f, 1e-6f);
    EXPECT_TRUE(state.motion.transition.pending);
    EXPECT_EQ(state.motion.transition.target, kMonsterMotionRun);

    // Following, 2.0 away is not near enough; 1.49 is.
    state.position = {0.0f, 0.0f, -2.0f};
    StepCompanionFollow(state, {0.0f, 0.0f, 0.0f}, heading, false);
    EXPECT_TRUE(state.following);
    state.position = {0.0f, 0.0f, -1.49f};
    StepCompanionFollow(state, {0.0f, 0.0f, 0.0f}, heading, false);
    EXPECT_FALSE(state.following);
    EXPECT_EQ(state.target, state.position);

    // Teleport: beside the owner at once.
    StepCompanionFollow(state, {10.0f, 2.0f, 10.0f}, heading, true);
    EXPECT_EQ(state.position, (std::array<float, 3>{8.5f, 2.0f, 11.0f}));
}

// The owner walks 12 units along +x at 5 units per second and stops: the companion runs after
// it on the ground (a slope), catches up once the owner stands and comes to rest beside it.
TEST(CompanionFollow, FollowsAnOwnerThatWalksOffAndStopsBesideIt)
{
    CompanionFollowState state;
    const ClipLengthLookup clips = [](std::int32_t) { return std::optional<std::uint32_t>(30u); };
    int draws = 0;
    const MotionRandom random = [&draws] { return ++draws; };
    const auto ground = [](float x, float) -> std::optional<float> { return 1.0f + 0.1f * x; };
    CompanionOwnerFrame owner;
    owner.heading = 1.5707964f; // facing +x
    owner.level = 2;
    std::uint32_t now = 0;
    bool ranAfter = false;
    for (int frame = 0; frame < 250; ++frame) // 5 s: no idle fidget yet
    {
        const float dt = 0.02f;
        now += 20;
        if (owner.position[0] < 12.0f)
            owner.position[0] = std::min(12.0f, owner.position[0] + 5.0f * dt);
        owner.position[1] = 1.0f + 0.1f * owner.position[0];
        StepWorldCompanion(state, owner, dt, now, clips, random, ground, 0.0f);
        ranAfter = ranAfter || state.following;
        EXPECT_NEAR(state.position[1], 1.0f + 0.1f * state.position[0], 1e-5f);
    }
    EXPECT_TRUE(ranAfter);
    EXPECT_FALSE(state.following);
    const float apart = std::hypot(state.position[0] - owner.position[0], state.position[2] - owner.position[2]);
    EXPECT_LT(apart, kCompanionFollowStop);
    EXPECT_EQ(state.motion.motion, kMonsterMotionIdle);
    EXPECT_EQ(state.motion.mode, kMotionModeIdle);

    // A teleported companion stands at its owner's height, whatever the ground.
    owner.teleport = true;
    owner.position = {0.0f, 7.0f, 0.0f};
    StepWorldCompanion(state, owner, 0.02f, now + 20, clips, random, ground, 0.0f);
    EXPECT_FLOAT_EQ(state.position[1], 7.0f);

    EXPECT_THROW(StepWorldCompanion(state, owner, std::nanf(""), now, clips, random, ground, 0.0f),
                 std::runtime_error);
}

} // namespace
} // namespace native
