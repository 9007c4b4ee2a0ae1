/*
 * Checks the motion rules by feeding hand-picked frame times, clocks and random draws through the
 * functions and comparing the state they leave behind. Nothing reads a real clock, model or
 * generator: small helpers stand in for the clip lookup, the clip itself and the random source.
 * Character tests pass motion id, clip time and transition as separate locals, while monster tests
 * carry them in one MotionState. Many tests are a running sequence in which each call starts from
 * what the previous one left, so their steps can't be reordered or dropped alone. Frame arithmetic
 * uses 30 frames per second throughout.
 */
#include "client/world/actor_motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace native
{
namespace
{

// A random source that hands out the given values in turn.
MotionRandom Draws(std::vector<int> values)
{
    // The values and the position sit behind shared pointers because a MotionRandom may be copied:
    // the copies then go on in one sequence instead of each starting over. The position wraps at
    // the end, so a single value repeats for good. The list must not be empty, since the modulo
    // would divide by zero.
    auto shared = std::make_shared<std::vector<int>>(std::move(values));
    auto next = std::make_shared<std::size_t>(0);
    return [shared, next]() { return (*shared)[(*next)++ % shared->size()]; };
}

ClipLengthLookup Clips(std::map<std::int32_t, std::uint32_t> lengths)
{
    // The lambda owns its copy of the map, so the lookup stays valid after the argument is gone. A
    // motion absent from the map yields nullopt, which is how a test says that the model lacks the
    // clip.
    return [lengths](std::int32_t motion) -> std::optional<std::uint32_t>
    {
        auto found = lengths.find(motion);
        return found == lengths.end() ? std::nullopt : std::optional<std::uint32_t>(found->second);
    };
}

TEST(ActorMotionTest, BlendCompletesOnlyOnceTicksExceedFiveFrames)
{
    std::int32_t motion = 3;
    float clip = 12.0f;
    MotionTransition t;
    EXPECT_TRUE(SetPendingMotion(motion, t, 4));
    EXPECT_FALSE(SetPendingMotion(motion, t, 9)) << "a pending change is not replaced";
    EXPECT_EQ(t.target, 4);
    MotionTransition idle;
    EXPECT_FALSE(SetPendingMotion(motion, idle, 3)) << "no change toward the current motion";
    EXPECT_FALSE(idle.pending);

    // 5 frames exactly (1/6 s) leave the change pending; the next bit completes it.
    EXPECT_TRUE(StepMotionTransition(motion, clip, t, 1.0f / 6.0f - 1e-7f));
    // The step before took 1e-7 s off the sixth of a second so that float rounding can't carry the
    // product above 5 frames and complete the change early.
    EXPECT_TRUE(t.pending);
    EXPECT_EQ(motion, 3);
    EXPECT_NEAR(MotionBlendWeight(t), 1.0f, 1e-4f);
    // Another 0.3 frames bring the ticks to about 5.3, past the limit of 5. The call still returns
    // true although the change is no longer pending afterwards, and the new motion starts at frame
    // 0 without the overshoot.
    EXPECT_TRUE(StepMotionTransition(motion, clip, t, 0.01f));
    EXPECT_FALSE(t.pending);
    EXPECT_EQ(motion, 4);
    EXPECT_EQ(clip, 0.0f);
    EXPECT_FALSE(StepMotionTransition(motion, clip, t, 0.01f));
    EXPECT_EQ(MotionBlendWeight(t), 0.0f);

    // Motion is already 4 here, so SetPendingMotion would refuse this change; StartMotionTimer
    // makes no such comparison.
    StartMotionTimer(t, 4);
    EXPECT_TRUE(t.pending) << "the timer starts even toward the current motion";
    ResetToIdleMotion(motion, clip, t);
    EXPECT_EQ(motion, 0);
    // The reset replaces the pending change toward 4 with one toward 19 at 0 ticks, so motion 0 is
    // only what the character blends away from.
    EXPECT_EQ(t, (MotionTransition{19, true, 0.0f}));
}

TEST(ActorMotionTest, BadStepsThrowAndChangeNothing)
{
    std::int32_t motion = 1;
    float clip = 2.0f;
    // The transition is already one frame into a blend, so a rejected step that added ticks,
    // cleared the flag or completed the change would show in the comparison after the loop.
    MotionTransition t{5, true, 1.0f};
    for (float dt : {-0.1f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        EXPECT_THROW(StepMotionTransition(motion, clip, t, dt), std::runtime_error);
        EXPECT_THROW(OriginalMotionStep(false, false, 2, dt), std::runtime_error);
        MotionState state;
        EXPECT_THROW(StepMonsterMotion(state, Clips({}), 30.0f, dt, 0, Draws({0})), std::runtime_error);
    }
    EXPECT_EQ(t, (MotionTransition{5, true, 1.0f}));
    MotionState state;
    // The time step is valid from here on: an empty clip lookup and a negative rate are each
    // refused for their own sake.
    EXPECT_THROW(StepMonsterMotion(state, {}, 30.0f, 0.1f, 0, Draws({0})), std::runtime_error);
    EXPECT_THROW(StepMonsterMotion(state, Clips({}), -1.0f, 0.1f, 0, Draws({0})), std::runtime_error);
    FidgetTimer timer;
    // No draw is due on this first idle call, yet the empty function is refused. The error must
    // come from a check up front, because calling an empty std::function throws
    // std::bad_function_call, which is not a std::runtime_error.
    EXPECT_THROW(UpdateCharacterFidget(timer, true, 0, {}, false), std::runtime_error);
}

// A clip whose only use here is its length.
std::shared_ptr<const CharacterAnimation> ActionClip(std::uint32_t lastFrame)
{
    auto clip = std::make_shared<CharacterAnimation>();
    clip->lastFrame = lastFrame;
    return clip;
}

TEST(ActorMotionTest, HeldActionCompletesOnceItsClockPassesTheClip)
{
    CharacterActionTable table;
    table.add(7, {"", kActionHoldsLastFrame, 0}, ActionClip(60));
    std::int32_t action = 7;
    float clock = 0.0f;
    // Two steps of 30 frames put the clock on exactly 60. Reaching the last frame is not
    // completion; the clock has to pass it.
    EXPECT_FALSE(table.completion(action, clock, 1.0f));
    EXPECT_FALSE(table.completion(action, clock, 1.0f));
    EXPECT_EQ(clock, 60.0f);
    for (int call = 0; call < 3; ++call)
    {
        // Each call adds 0.3 frames, passes 60 and is set back to 60, so the next call passes it
        // again and a held action reports completion every time.
        EXPECT_TRUE(table.completion(action, clock, 0.01f));
        EXPECT_EQ(clock, 60.0f);
        EXPECT_EQ(action, 7);
    }
    EXPECT_FALSE(table.completion(action, clock, 0.0f)) << "no time, no completion";
}

TEST(ActorMotionTest, ActionClockStepsAndRestartsByTheRules)
{
    CharacterActionTable table;
    table.add(1, {"", kActionLoops, 0}, ActionClip(60));
    // One row is a single call: the clock going in, the elapsed seconds, the result and the clock
    // coming out. No row expects true, because a loop restarting is not a completion.
    struct Case
    {
        float clock;
        float elapsed;
        bool completed;
        float after;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The loop row works out as 50 + 30 = 80, past 60, and gives 0 rather than the 20 left over.
    // The first row asks for 5 s but moves only from 10 to 40.
    const Case cases[] = {
        {10.0f, 5.0f, false, 40.0f}, // at most 30 frames a call
        {50.0f, 1.0f, false, 0.0f},  // the loop restarts exactly at 0, dropping the overshoot
        {-4.0f, 0.5f, false, 15.0f}, // a negative clock starts again from 0
        {nan, 0.5f, false, 15.0f},   // and so does one that is not a number
        {inf, 0.0f, false, 0.0f},     {10.0f, -1.0f, false, 10.0f}, // a negative step counts as none
        {10.0f, nan, false, 10.0f},   {10.0f, inf, false, 10.0f},
        {900.0f, 0.0f, false, 60.0f}, // a clock beyond the clip is cut to its last frame
        {900.0f, 0.01f, false, 0.0f}, // so any step then passes it
    };
    for (const Case& c : cases)
    {
        std::int32_t action = 1;
        float clock = c.clock;
        EXPECT_EQ(table.completion(action, clock, c.elapsed), c.completed) << c.clock << " " << c.elapsed;
        EXPECT_FLOAT_EQ(clock, c.after) << c.clock << " " << c.elapsed;
        EXPECT_EQ(action, 1);
    }
    std::int32_t missing = 5;
    float clock = 3.0f;
    // Without a row there is no clip length to measure against, so even the clock stays at 3
    // instead of moving on by 30 frames.
    EXPECT_FALSE(table.completion(missing, clock, 1.0f));
    EXPECT_EQ(missing, 5);
    EXPECT_EQ(clock, 3.0f);
}

TEST(ActorMotionTest, ContinuingActionNeedsItsNextActionAndAKnownEnding)
{
    CharacterActionTable table;
    table.add(2, {"", kActionContinues, 3}, ActionClip(10));
    table.add(3, {"", kActionLoops, 0}, ActionClip(40));
    // Action 4 continues into 9, which has no row, and action 5 below has ending 3, which is none
    // of the known ones. Adding such rows raises no error; it appears only when the action ends.
    table.add(4, {"", kActionContinues, 9}, ActionClip(10));
    table.add(5, {"", 3, 0}, ActionClip(10));
    std::int32_t action = 2;
    float clock = 5.0f;
    // 5 + 0.5 x 30 = 20 passes the 10-frame clip, so action 3 takes over in the same call, at
    // frame 0 without the 10 frames of overshoot.
    EXPECT_TRUE(table.completion(action, clock, 0.5f));
    EXPECT_EQ(action, 3);
    EXPECT_EQ(clock, 0.0f);
    for (std::int32_t broken : {4, 5})
    {
        action = broken;
        clock = 5.0f;
        // EXPECT_THROW would check only the type; catching by hand also lets the test compare the
        // text and then look at the action and clock after the failure.
        try
        {
            table.completion(action, clock, 0.5f);
            ADD_FAILURE() << broken;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "Missing or unsupported character action completion");
        }
        EXPECT_EQ(action, broken) << "the action is unchanged";
        // The clock holds 20, not the clip's 10: the step is stored before the ending is resolved,
        // so a caller that catches the error is left with a clock past the last frame.
        EXPECT_EQ(clock, 20.0f) << "the clock keeps its step";
    }
}

TEST(ActorMotionTest, DamageActionFollowsTheWeaponKind)
{
    // Entry 0 belongs to kind 1, hence the index kind - 1 in the loop. Several kinds share an
    // action, such as 28 for kinds 2, 4 and 8.
    const std::uint32_t expected[] = {39, 28, 39, 28, 46, 53, 39, 28, 69, 83, 57, 62, 32, 57, 76};
    for (std::uint8_t kind = 1; kind <= 15; ++kind)
        EXPECT_EQ(DamageActionForWeapon(kind), expected[kind - 1]) << int(kind);
    // 0 and 16 are the neighbours of the valid range 1 to 15, and 255 is the largest value the
    // type holds.
    for (std::uint8_t kind : {0, 16, 255})
        EXPECT_THROW(
            {
                try
                {
                    DamageActionForWeapon(kind);
                }
                catch (const std::runtime_error& e)
                {
                    EXPECT_STREQ(e.what(), "Damage animation requires a supported equipped weapon");
                    // The inner handler checks the message and rethrows, so that the surrounding
                    // EXPECT_THROW still sees the exception and can check its type.
                    throw;
                }
            },
            std::runtime_error);
}

TEST(ActorMotionTest, ChainedCharacterActionBlendsIntoItsFollowUp)
{
    CharacterActionTable table;
    table.add(3, {"", kActionContinues, 4}, ActionClip(20));
    table.add(4, {"", kActionLoops, 0}, ActionClip(60));
    std::int32_t motion = 3;
    float clip = 0.0f;
    MotionTransition t;
    // More than a second of frame time still advances only 30 frames.
    EXPECT_TRUE(AdvanceMotionBlend(table, motion, clip, t, 2.0f));
    EXPECT_EQ(motion, 3) << "the chained action stays on its last frame";
    // The clock would reach 30, beyond the 20-frame clip. Where the table's own completion would
    // switch to action 4 at once, here the motion stays 3 on frame 20 and only a change toward 4
    // is queued.
    EXPECT_EQ(clip, 20.0f);
    EXPECT_EQ(t, (MotionTransition{4, true, 0.0f}));
    EXPECT_FALSE(AdvanceMotionBlend(table, motion, clip, t, 0.1f)); // 3 frames of blending
    EXPECT_EQ(motion, 3);
    // 3 + 3 = 6 frames exceed 5 and finish the blend. The result is false even on this step,
    // unlike StepMotionTransition, because no action has completed.
    EXPECT_FALSE(AdvanceMotionBlend(table, motion, clip, t, 0.1f));
    EXPECT_EQ(motion, 4);
    EXPECT_EQ(clip, 0.0f);
    // With nothing pending the time goes to the clip again: 1 s moves action 4 from frame 0 to 30,
    // within its 60.
    EXPECT_FALSE(AdvanceMotionBlend(table, motion, clip, t, 1.0f));
    EXPECT_FLOAT_EQ(clip, 30.0f);

    // A pending change toward a motion the table lacks is dropped.
    StartMotionTimer(t, 99);
    AdvanceMotionBlend(table, motion, clip, t, 0.1f);
    // Only 3 of the 5 blend frames have passed, so the change was dropped without waiting for the
    // blend to run out.
    EXPECT_FALSE(t.pending);
    // A negative step throws here even with no blend pending, although AdvanceMotionClip on its
    // own would count it as no time.
    EXPECT_THROW(AdvanceMotionBlend(table, motion, clip, t, -1.0f), std::runtime_error);
}

TEST(ActorMotionTest, CharacterFidgetsAfterMoreThanTenIdleSeconds)
{
    FidgetTimer timer;
    MotionRandom random = Draws({3});
    // The first idle call starts the count at 1000 instead of measuring from the timer's initial
    // 0, so the limit is passed at 11001.
    EXPECT_FALSE(UpdateCharacterFidget(timer, true, 1000, random, false)); // becomes idle
    EXPECT_FALSE(UpdateCharacterFidget(timer, true, 11000, random, false)) << "10000 ms exactly";
    EXPECT_EQ(UpdateCharacterFidget(timer, true, 11001, random, false), 17u);
    // Giving a fidget restarts the count, so the next one needs more than ten further idle
    // seconds.
    EXPECT_EQ(timer.reference, 11001u);
    // Moving resets the count.
    EXPECT_FALSE(UpdateCharacterFidget(timer, false, 30000, random, false));
    EXPECT_EQ(timer.reference, 30000u);
    // Mounted: only keeps the reference near the present.
    EXPECT_FALSE(UpdateCharacterFidget(timer, true, 30400, random, true));
    // 400 ms after the reference the timer is left alone, while 501 ms after it the reference
    // jumps to the present. Time spent mounted therefore doesn't add up toward a fidget.
    EXPECT_EQ(timer.reference, 30000u);
    EXPECT_FALSE(UpdateCharacterFidget(timer, true, 30501, random, true));
    EXPECT_EQ(timer.reference, 30501u);
}

TEST(ActorMotionTest, CharacterBaseMotionTable)
{
    struct Case
    {
        CharacterMotionInputs in;
        std::uint32_t expected;
    };
    CharacterMotionInputs base;
    // The three table values differ from each other and from the fixed results 0, 6 and 7, so a
    // wrong choice of input can't pass by coincidence.
    base.locomotionKind = 40;
    base.weaponRunMotion = 12;
    base.weaponStanceMotion = 33;
    auto with = [&](auto change)
    {
        CharacterMotionInputs in = base;
        change(in);
        return in;
    };
    // The stance window includes 10000 ms and ends before 10001. Mounted and standing gives 6 even
    // right after an attack, except for a nearby player, who still shows the weapon stance 33.
    const Case cases[] = {
        {with([](auto& i) { i.moving = true; }), 12},
        {with([](auto& i) { i.moving = i.walking = true; }), 40},
        {with([](auto& i) { i.moving = true, i.straightAhead = false; }), 40},
        {with([](auto& i) { i.moving = i.mounted = true; }), 7},
        {with([](auto&) {}), 0},
        {with([](auto& i) { i.sinceLastAttackMs = 10000; }), 33},
        {with([](auto& i) { i.sinceLastAttackMs = 10001; }), 0},
        {with([](auto& i) { i.mounted = true, i.sinceLastAttackMs = 5; }), 6},
        {with([](auto& i) { i.mounted = i.nearbyPlayer = true, i.sinceLastAttackMs = 5; }), 33},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(CharacterBaseMotion(cases[i].in), cases[i].expected) << "case " << i;
    }
}

TEST(ActorMotionTest, NearbyPlayersShowTheMotionsOfTheirWeapon)
{
    struct Case
    {
        // The rows fill this struct by position: moving, walking, main hand type, time since the
        // attack, mounted, way. Those that stop before the last field leave the way at 0, straight
        // ahead. Reordering the fields in the header would change what the rows mean.
        NearbyPlayerBaseInputs in;
        std::uint32_t expected;
    };
    // Type 1 is weapon kind 1 (run 40, stance 34); type 45 shares kind 1; type 20 is no weapon.
    const Case cases[] = {
        {{false, false, 0, std::nullopt, false}, 0},
        {{true, false, 0, std::nullopt, false}, 2},
        {{true, true, 1, std::nullopt, false}, 1},
        {{true, false, 1, std::nullopt, false}, 40},
        {{true, false, 45, std::nullopt, false}, 40},
        {{true, false, 20, std::nullopt, false}, 2},
        {{false, false, 1, 2000u, false}, 34},
        {{false, false, 1, 20000u, false}, 0},
        {{false, false, 1, 2000u, true}, 34},
        {{true, false, 1, std::nullopt, true}, 7},
        // Backward and aside by the way it moves, whatever its weapon or pace.
        {{true, false, 1, std::nullopt, false, 1}, 3},
        {{true, true, 0, std::nullopt, false, 2}, 4},
        {{true, false, 1, std::nullopt, false, 3}, 5},
        {{false, false, 0, std::nullopt, false, 3}, 0},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(NearbyPlayerBaseMotion(cases[i].in), cases[i].expected) << "case " << i;
}

TEST(ActorMotionTest, MonsterOneOffActionReturnsToIdle)
{
    MotionState state = InitFidgetState(10000, 4); // 4 mod 3 = 1: one second back
    EXPECT_EQ(state.fidgetReference, 9000u);
    EXPECT_TRUE(ApplyMonsterMotionRequest(state, 3, [](std::int32_t) { return false; }));
    EXPECT_EQ(state.transition.target, 2) << "a missing action clip falls back to action 2";
    EXPECT_EQ(state.mode, kMotionModeOneOff);
    const ClipLengthLookup clips = Clips({{2, 10}, {6, 30}});
    MotionRandom random = Draws({1});
    // Blend in (6 frames), then play the 10-frame clip at 30 per second.
    StepMonsterMotion(state, clips, 30.0f, 0.2f, 10000, random);
    EXPECT_EQ(state.motion, 2);
    QueueMotionChange(state, true, 1);
    EXPECT_FALSE(state.transition.pending) << "a one-off action is not interrupted by movement";
    MonsterMotionStep step = StepMonsterMotion(state, clips, 30.0f, 0.2f, 10200, random);
    EXPECT_EQ(step.clipTimeBefore, 0.0f);
    EXPECT_FLOAT_EQ(state.clipTime, 6.0f);
    StepMonsterMotion(state, clips, 30.0f, 0.2f, 10400, random);
    // The clock went from 6 to 12, past the 10-frame clip. The mode drops back to idle at once,
    // while the motion itself returns through an ordinary blend toward 6.
    EXPECT_EQ(state.mode, kMotionModeIdle);
    EXPECT_TRUE(state.transition.pending);
    EXPECT_EQ(state.transition.target, kMonsterMotionIdle);
}

TEST(ActorMotionTest, DeadMonsterHoldsAndSinksAfterThreeSeconds)
{
    MotionState state;
    ApplyMonsterMotionRequest(state, 5, [](std::int32_t) { return true; });
    // Death takes effect immediately: the motion is already 5 before any step, with no blend
    // toward it.
    EXPECT_EQ(state.motion, kMonsterMotionDeath);
    EXPECT_EQ(state.mode, kMotionModeDead);
    const ClipLengthLookup clips = Clips({{5, 15}});
    MotionRandom random = Draws({0});
    // Each step returns only that frame's sink, so the total has to be summed. About 0.4 s of the
    // 4 s remain after the hold, and the tolerance of 0.11 leaves room for one 0.1 s frame more or
    // less.
    float sunk = 0.0f;
    for (int frame = 0; frame < 40; ++frame) // 4 seconds
    {
        // An idle request arrives every frame, as for a living monster; the dead mode has to turn
        // each of them away or the corpse would blend back to idle.
        QueueMotionChange(state, false, 0);
        sunk += StepMonsterMotion(state, clips, 30.0f, 0.1f, 0, random).sink;
        EXPECT_LE(state.clipTime, 15.0f);
    }
    EXPECT_EQ(state.motion, kMonsterMotionDeath);
    EXPECT_FALSE(state.transition.pending);
    // Held from 0.6 s on: the sink starts once more than 3 s of holding have passed.
    EXPECT_NEAR(sunk, 0.4f, 0.11f);
    EXPECT_GT(sunk, 0.0f);
}

TEST(ActorMotionTest, IdleMonsterWithoutFidgetClipStillMarksIdleVariant)
{
    MotionState state = InitFidgetState(0, 0);
    const ClipLengthLookup clips = Clips({{6, 30}});
    MotionRandom random = Draws({2, 0});
    StepMonsterMotion(state, clips, 30.0f, 0.1f, 5001, random);
    EXPECT_TRUE(state.idleVariant);
    EXPECT_FALSE(state.transition.pending) << "no clip 8: no fidget";
    // Motion 0 differs from idle 6, so the idle request on the next line would normally be queued;
    // this leaves the flag as the reason that it is not.
    state.motion = 0; // as if it walked
    QueueMotionChange(state, false, 0);
    EXPECT_FALSE(state.transition.pending) << "the idle variant flag holds the idle request off";

    MotionState withClip = InitFidgetState(0, 0);
    StepMonsterMotion(withClip, Clips({{6, 30}, {8, 20}}), 30.0f, 0.1f, 5001, Draws({2, 1}));
    EXPECT_TRUE(withClip.transition.pending);
    EXPECT_EQ(withClip.transition.target, kMonsterMotionFidget);
    // 5001 - 4001 is 1000 ms, one second back from the second draw, 1. The first draw, 2, would
    // have given 3001, so the order of the draws matters.
    EXPECT_EQ(withClip.fidgetReference, 4001u);
}

TEST(ActorMotionTest, MonsterMotionRequestMapping)
{
    const ClipPresence none = [](std::int32_t) { return false; };
    const ClipPresence all = [](std::int32_t) { return true; };
    // The fallback to action 2 is not checked itself: this model has no clips at all and still
    // gets 2. Death likewise stays 5 without a clip, whereas the idle variant is refused.
    EXPECT_EQ(MapMonsterMotionRequest(4, none), std::make_pair(MonsterMotionKind::PlayOnce, 2));
    EXPECT_EQ(MapMonsterMotionRequest(4, all), std::make_pair(MonsterMotionKind::PlayOnce, 4));
    EXPECT_EQ(MapMonsterMotionRequest(5, none), std::make_pair(MonsterMotionKind::Die, 5));
    EXPECT_EQ(MapMonsterMotionRequest(7, none).first, MonsterMotionKind::None);
    EXPECT_EQ(MapMonsterMotionRequest(7, all), std::make_pair(MonsterMotionKind::IdleVariant, 7));
    MotionState busy;
    // playOnce puts the state into the one-off mode, so the request is turned down because of the
    // mode and not for lack of a clip.
    busy.playOnce(2);
    EXPECT_FALSE(ApplyMonsterMotionRequest(busy, 7, all))
        << "a one-off action is not cut by the idle variant";
}

TEST(ActorMotionTest, MovementStepBySpeedKind)
{
    // Half a second gives 2.5, a speed of 5 per second, the same as kind 9 gives over a full
    // second. The lines below show that walking and moving backward have speeds of their own, down
    // to 0 for kind 7 backward.
    EXPECT_FLOAT_EQ(OriginalMotionStep(false, false, 2, 0.5f), 2.5f);
    EXPECT_FLOAT_EQ(OriginalMotionStep(false, false, 9, 1.0f), 5.0f);
    EXPECT_FLOAT_EQ(OriginalMotionStep(false, true, 4, 1.0f), 3.5f);
    EXPECT_FLOAT_EQ(OriginalMotionStep(true, true, 3, 1.0f), 2.0f);
    EXPECT_EQ(OriginalMotionStep(true, false, 7, 1.0f), 0.0f);
    // The limit is half of the second argument: -3 is cut to -2 with its sign kept, while -1 lies
    // within the 2 and passes unchanged.
    EXPECT_EQ(ClampToHalfWidth(-3.0f, 4.0f), -2.0f);
    EXPECT_EQ(ClampToHalfWidth(-1.0f, 4.0f), -1.0f);
}

} // namespace
} // namespace native
