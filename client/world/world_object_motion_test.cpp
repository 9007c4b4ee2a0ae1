/*
 * Drives the motion functions with small definitions whose results can be worked out by hand. The
 * stepping tests initialise a state, step it with fixed frame times and compare it after chosen
 * updates. The matrix test sets the angle in the state directly, so it does not depend on
 * stepping. Most definitions leave the interval at 0, which makes every call an update.
 */
#include "client/world/world_object_motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace native
{
namespace
{

// A tolerance is needed because the matrices pass through float sines and cosines; the index is
// printed to show which component is off.
void ExpectNearVector(const MotionVector& expected, const MotionVector& actual)
{
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(expected[i], actual[i], 1e-5) << i;
}

TEST(WorldObjectMotion, UpdatesOnlyOnceTheIntervalHasGathered)
{
    WorldObjectMotion turn;
    turn.interval = 50;
    turn.turnEnabled = 1;
    turn.turnStep = 10;
    WorldObjectMotionState state;
    InitWorldObjectMotion(state, turn);
    // The gathered time goes 20, 40, 60 against an interval of 50, so only the third call updates.
    EXPECT_FALSE(StepWorldObjectMotion(state, turn, 20));
    EXPECT_FALSE(StepWorldObjectMotion(state, turn, 20));
    EXPECT_TRUE(StepWorldObjectMotion(state, turn, 20)); // the full step, not a share of it
    EXPECT_EQ(10, state.turnAngle);
    EXPECT_EQ(0, state.elapsed);

    // An angle reaching 360, or jumping past it, starts again at 0.
    for (const float step : {120.0f, 170.0f})
    {
        WorldObjectMotion wheel = turn;
        // With no interval each of the three calls below is an update.
        wheel.interval = 0;
        wheel.turnStep = step;
        wheel.orbitEnabled = 1;
        wheel.orbitStep = step;
        InitWorldObjectMotion(state, wheel);
        // A step of 120 gives 120, 240 and then 360, which becomes 0. A step of 170 gives 170, 340
        // and then 510, which also becomes 0, where a remainder would leave 150.
        for (int i = 0; i < 3; ++i)
            StepWorldObjectMotion(state, wheel, 16);
        EXPECT_EQ(0, state.turnAngle) << step;
        EXPECT_EQ(0, state.orbitAngle) << step;
    }
}

TEST(WorldObjectMotion, SwingReversesAtItsLimitAndRestsForTheFrameTimeOnly)
{
    WorldObjectMotion swing;
    swing.swingEnabled = 1;
    swing.swingLimit = 0.25f;
    swing.swingStep = 0.1f;
    swing.swingPause = 30;
    WorldObjectMotionState state;
    InitWorldObjectMotion(state, swing);
    // The swing goes 0.1, 0.2, 0.3 and passes 0.25 only on the third update, where it stays
    // unclamped.
    for (int i = 0; i < 3; ++i)
        StepWorldObjectMotion(state, swing, 20);
    EXPECT_NEAR(0.3f, state.swingValue, 1e-6);
    EXPECT_TRUE(state.swingBack);
    EXPECT_EQ(30, state.swingPauseLeft);
    StepWorldObjectMotion(state, swing, 20);
    StepWorldObjectMotion(state, swing, 20); // the rest is over: 30 - 20 - 20 < 0
    EXPECT_NEAR(0.3f, state.swingValue, 1e-6);
    // The rest stands at -10, which is no longer above 0, so this update swings back by 0.1.
    StepWorldObjectMotion(state, swing, 20);
    EXPECT_NEAR(0.2f, state.swingValue, 1e-6);

    // A limit of 0 reverses on every update.
    swing.swingLimit = 0;
    // The pause has to go as well: with 30 left, the second update below would rest instead of
    // reversing.
    swing.swingPause = 0;
    InitWorldObjectMotion(state, swing);
    StepWorldObjectMotion(state, swing, 20);
    EXPECT_TRUE(state.swingBack);
    // The first update reached 0.1 and turned; this one returns to 0, which still counts as
    // reaching a limit of 0, and turns again.
    StepWorldObjectMotion(state, swing, 20);
    EXPECT_FALSE(state.swingBack);
    EXPECT_NEAR(0, state.swingValue, 1e-6);
}

TEST(WorldObjectMotion, GlideRunsToTheOffsetRestsAndComesBack)
{
    WorldObjectMotion glide;
    glide.glideEnabled = 1;
    glide.glidePause = 100;
    glide.glideOffset = {0, 2, 0};
    glide.glideScale = 2; // to (0, 4, 0)
    glide.glideSpeed = 1.5f;
    // A factor of 1 keeps the speed at 1.5; the default of 0 would stop the glide after its first
    // update.
    glide.glideSpeedFactor = 1;
    WorldObjectMotionState state;
    InitWorldObjectMotion(state, glide);
    StepWorldObjectMotion(state, glide, 16);
    StepWorldObjectMotion(state, glide, 16);
    ExpectNearVector({0, 3, 0}, state.glidePosition);
    StepWorldObjectMotion(state, glide, 16); // 4.5 is past the end: it lands there and turns
    ExpectNearVector({0, 4, 0}, state.glidePosition);
    ExpectNearVector({0, 0, 0}, state.glideTo);
    EXPECT_EQ(100, state.glidePauseLeft);
    // Six updates of 16 ms leave 4 of the 100 ms, so a seventh still rests and takes it to -12.
    // The eighth, below, is the first to move: 4 - 1.5 = 2.5.
    for (int i = 0; i < 7; ++i)
        StepWorldObjectMotion(state, glide, 16); // resting
    ExpectNearVector({0, 4, 0}, state.glidePosition);
    StepWorldObjectMotion(state, glide, 16);
    ExpectNearVector({0, 2.5f, 0}, state.glidePosition);

    // Without an offset there is no direction: the object stays put instead of going NaN.
    glide.glideOffset = {0, 0, 0};
    // The target is computed at initialisation, so the new offset has no effect until this call.
    InitWorldObjectMotion(state, glide);
    for (int i = 0; i < 5; ++i)
        StepWorldObjectMotion(state, glide, 16);
    ExpectNearVector({0, 0, 0}, state.glidePosition);
    // The model centre is the origin, so the world centre must equal the placement's position.
    const AnimatedObjectInstance placed =
        BuildAnimatedObjectInstance(state, glide, {0, 0, {1, 2, 3}, {0, 0, 1}, {0, 1, 0}}, {0, 0, 0});
    ASSERT_TRUE(placed.valid);
    ExpectNearVector({1, 2, 3}, placed.centre);
}

TEST(WorldObjectMotion, MatrixTurnsInModelSpaceThenPlacesAlongTheFacing)
{
    WorldObjectMotion motion;
    motion.turnEnabled = 1;
    motion.turnAxis = {0, 1, 0};
    WorldObjectMotionState state;
    InitWorldObjectMotion(state, motion);
    state.turnAngle = std::numbers::pi_v<float> / 2; // angles are handed over as radians
    const AnimatedObjectPlacement placement{0, 0, {10, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    const auto [matrix, valid] = WorldObjectMatrix(state, motion, placement);
    ASSERT_TRUE(valid);
    // Facing +z with up +y adds no rotation of its own, so only the quarter turn about y acts: (1,
    // 0, 0) becomes (0, 0, -1), and the position adds 10 to x.
    ExpectNearVector({10, 0, -1}, TransformPosition(matrix, {1, 0, 0}));

    // Facing east instead: model z points along +x.
    const AnimatedObjectPlacement east{0, 0, {0, 0, 0}, {3, 0, 0}, {0, 1, 0}};
    // The state still holds the quarter turn, but a disabled motion is ignored, so the look-at
    // frame acts alone.
    motion.turnEnabled = 0;
    ExpectNearVector({1, 0, 0}, TransformPosition(WorldObjectMatrix(state, motion, east).first, {0, 0, 1}));

    // An orbit moves the placement by its radius along the rotated third axis.
    motion.orbitEnabled = 1;
    motion.orbitAxis = {0, 1, 0};
    motion.orbitRadius = 5;
    // The orbit angle is still 0, so the third axis is +z and the offset (0, 0, 5). The placement
    // adds 10 to x and the model centre 1 to y.
    const AnimatedObjectInstance orbiting = BuildAnimatedObjectInstance(state, motion, placement, {0, 1, 0});
    ASSERT_TRUE(orbiting.valid);
    ExpectNearVector({10, 1, 5}, orbiting.centre);

    // A facing that is zero or parallel to up places nothing.
    for (const MotionVector facing : {MotionVector{0, 0, 0}, MotionVector{0, 2, 0}})
        EXPECT_FALSE(BuildAnimatedObjectInstance(state, motion, {0, 0, {1, 1, 1}, facing, {0, 1, 0}}, {}).valid);
}

TEST(WorldObjectMotion, TextureFramesFadesAndDrawDistances)
{
    TextureFrameState frames;
    StepTextureFrame(frames, 60, 3, 100);
    StepTextureFrame(frames, 60, 3, 100);
    EXPECT_EQ(1, frames.frame);
    EXPECT_EQ(0, frames.frameTime); // the remainder is dropped
    TextureFrameState single;
    // A single frame steps to 1, reaches the count and wraps to 0 on each of the four calls.
    for (int i = 0; i < 4; ++i)
        StepTextureFrame(single, 200, 1, 100);
    EXPECT_EQ(0, single.frame);

    float opacity = 0.5f;
    EXPECT_EQ(0, FadeByDistance(opacity, 160, 200, 10, 0.25f)); // exactly D - 50 + margin fades out
    EXPECT_EQ(0.25f, opacity);
    // 100 is nearer than the limit of 160, so the opacity rises: 0.25 + 1 is capped at 1.
    EXPECT_EQ(100, FadeByDistance(opacity, 100, 200, 10, 1));
    EXPECT_EQ(1, opacity);

    // The level -1 is clamped to 0 here and 5 to 2 on the next line, so out-of-range settings pick
    // the nearest row.
    EXPECT_EQ(200, ObjectDrawDistance(4, -1, false, false));
    EXPECT_EQ(150, ObjectDrawDistance(5, 5, false, false));
    // A dungeon with a sky uses the level table like the open world; without one, as on the next
    // line, the level plays no part.
    EXPECT_EQ(250, ObjectDrawDistance(4, 1, true, true));
    EXPECT_EQ(50, ObjectDrawDistance(5, 2, true, false));
    EXPECT_EQ(100, AtLeast100(50));
    EXPECT_EQ(1500u, SecondsToMilliseconds(1.5f));
}

TEST(WorldObjectMotion, ReadsAManiRecordFieldByField)
{
    // The numbers set here differ from one another except for the enabling flags, so a value
    // copied into the wrong field shows up in the checks below.
    ManiAnimation record;
    record.value01 = 40;
    record.value02 = 1;
    record.value04 = 0.5f;
    record.value12 = 1;
    record.value13 = {0, 1, 0};
    record.value14 = 3;
    record.value15 = 1;
    record.value16 = 250;
    record.value17 = {1, 0, 0};
    record.value20 = 4;
    const WorldObjectMotion motion = WorldObjectMotionOf(record);
    EXPECT_EQ(40, motion.interval);
    EXPECT_EQ(0.5f, motion.swingLimit);
    EXPECT_EQ(3, motion.turnStep);
    EXPECT_EQ((MotionVector{0, 1, 0}), motion.turnAxis);
    EXPECT_EQ(250, motion.glidePause);
    EXPECT_EQ(4, motion.glideScale);
    EXPECT_EQ((MotionVector{1, 0, 0}), motion.glideOffset);
}

} // namespace
} // namespace native
