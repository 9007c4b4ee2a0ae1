/*
 * These tests pin down when a character action ends and what its follower takes over. A table
 * drives single clock steps from chosen starting values; the timer test carries one elapsed time
 * through successive steps, and the follower test feeds one request object through successive
 * revisions. In both of those, later expectations depend on the state left by earlier calls, so
 * the order of statements matters.
 */
#include "client/render/animation_clock.h"

#include "client/render/local_character_pass.h"
#include "client/world/world_state.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// One row of the table: the inputs of a single step, the outcome flags and the clock it must
// leave.
struct ClockCase
{
    const char* name;
    float clock, duration;
    bool looping;
    float frameTime;
    bool endRequested;
    // Has no effect unless endRequested is set, and none once a one-shot has run past its
    // duration.
    int endKind;
    AnimationClockOutcome expected;
    // Checked for ending steps too, because the clock is not clamped: 0.75 + 0.5 leaves 1.25
    // against a duration of 1.
    float clockAfter;
};

TEST(AnimationClock, OutcomesOfOneStep)
{
    // An expected value of {} means no flag set, so the action simply plays on.
    const ClockCase cases[] = {
        {"one-shot reaching its duration plays on", 0.5f, 1.0f, false, 0.5f, false, 0, {}, 1.0f},
        {"one-shot carried past its duration ends",
         0.75f,
         1.0f,
         false,
         0.5f,
         false,
         0,
         {false, false, true},
         1.25f},
        {"looping never ends by time", 9.0f, 1.0f, true, 0.5f, false, 0, {}, 9.5f},
        {"end kind 1 restarts a one-shot", 0.0f, 1.0f, false, 0.25f, true, 1, {true, false, false}, 0.25f},
        {"end kind 1 restarts a looping action",
         4.0f,
         1.0f,
         true,
         0.25f,
         true,
         1,
         {true, false, false},
         4.25f},
        {"past the duration only finishes", 0.9f, 1.0f, false, 0.25f, true, 1, {false, false, true}, 1.15f},
        {"end kind 2 moves a looping action on",
         0.0f,
         1.0f,
         true,
         0.25f,
         true,
         2,
         {false, true, false},
         0.25f},
        {"end kind 2 finishes a one-shot", 0.0f, 1.0f, false, 0.25f, true, 2, {false, false, true}, 0.25f},
        {"another end kind finishes", 0.0f, 1.0f, true, 0.25f, true, 7, {false, false, true}, 0.25f},
    };
    for (const ClockCase& c : cases)
    {
        // The step advances its argument in place, so it works on a copy of the const row.
        float clock = c.clock;
        const AnimationClockOutcome outcome =
            AdvanceAnimationClock(clock, c.duration, c.looping, c.frameTime, c.endRequested, c.endKind);
        EXPECT_EQ(c.expected.restart, outcome.restart) << c.name;
        EXPECT_EQ(c.expected.advance, outcome.advance) << c.name;
        EXPECT_EQ(c.expected.finished, outcome.finished) << c.name;
        // Sums such as 0.9 + 0.25 are not exact in binary, hence the tolerant comparison.
        EXPECT_FLOAT_EQ(c.clockAfter, clock) << c.name;
    }
}

TEST(AnimationClock, TheActionTimerEndsAOneShotActionAfterOneRunOfItsMotion)
{
    CharacterMotionHooks hooks;
    UiSeatedAction action;
    action.speed = 30.0f;
    // 15 frames at 30 a second: half a second.
    const float duration = ActionPlayDuration(action, false, 15.0f);
    EXPECT_FLOAT_EQ(0.5f, duration);
    float elapsed = 0.0f;
    // Elapsed goes 0.25, 0.5, 0.75: the second step only reaches the half second, the third passes
    // it.
    EXPECT_FALSE(hooks.actionTimerStep(elapsed, duration, false, 0.25f).done);
    EXPECT_FALSE(hooks.actionTimerStep(elapsed, duration, false, 0.25f).done);
    EXPECT_TRUE(hooks.actionTimerStep(elapsed, duration, false, 0.25f).done);
    // A held action plays on; a record's own duration wins over the motion's length.
    EXPECT_FALSE(hooks.actionTimerStep(elapsed, duration, true, 5.0f).done);
    action.duration = 3.0f;
    EXPECT_FLOAT_EQ(3.0f, ActionPlayDuration(action, true, 15.0f));
}

TEST(AnimationClock, TheOwnActionFollowsNewMotionRequestsButNotDeath)
{
    OwnActionFollower follower;
    CombatMotionRequest request;
    follower.follow(request);
    // A request still at its initial revision starts nothing.
    EXPECT_EQ(0u, follower.action.serial);

    // An attack: a new action at the character's attack rate, blended in, as long as one run of
    // its motion at that rate.
    request.revision = 1;
    request.motionId = 27;
    request.options = {1, 0, 1};
    follower.follow(request, 42);
    EXPECT_EQ(1u, follower.action.serial);
    EXPECT_EQ(27u, follower.action.actionId);
    EXPECT_TRUE(follower.action.flags[0]);
    EXPECT_FALSE(follower.action.flags[2]);
    EXPECT_FLOAT_EQ(42.0f, follower.action.speed);
    EXPECT_FLOAT_EQ(0.0f, follower.action.duration);
    // 21 frames at 42 a second give half a second, since the action's own duration is 0.
    EXPECT_FLOAT_EQ(21.0f / 42.0f, ActionPlayDuration(follower.action, follower.action.flags[2], 21.0f));
    // Same revision, different rate: the running action must keep its 42 rather than be retimed.
    follower.follow(request, 15);
    EXPECT_EQ(1u, follower.action.serial);
    EXPECT_FLOAT_EQ(42.0f, follower.action.speed);

    // The item cast's timer gives its length.
    request.motionId = 85;
    request.options = {};
    // Without a new revision the follower would ignore the changed motion.
    ++request.revision;
    MotionTimer::set(request, 5.0f, false);
    follower.follow(request);
    EXPECT_EQ(2u, follower.action.serial);
    EXPECT_EQ(85u, follower.action.actionId);
    EXPECT_FALSE(follower.action.flags[0]);
    EXPECT_TRUE(follower.action.flags[2]); // not an attack: the own 30 frames a second
    EXPECT_FLOAT_EQ(5.0f, follower.action.duration);

    // Death is played by the dead flag: the action stays as it was, its timer no longer its own.
    ++request.revision;
    request.motionId = kDeathMotionId;
    follower.follow(request);
    // The revision is new, yet the serial stays at 2: a raised serial would mean a new action.
    EXPECT_EQ(2u, follower.action.serial);
    EXPECT_EQ(85u, follower.action.actionId);
    EXPECT_FLOAT_EQ(0.0f, follower.action.duration);
}

} // namespace
} // namespace native
