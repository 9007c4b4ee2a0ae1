#include "client/render/view_distance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace native
{
namespace
{

std::string ViewDistanceError(ViewDistanceState& state, std::int32_t level, float scale)
{
    ViewDistanceFrameInput input;
    input.level = level;
    input.scale = scale;
    try
    {
        UpdateViewDistance(state, input);
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "";
}

TEST(ViewDistance, LevelsAndTheirScale)
{
    const ViewDistanceLimits one = ViewDistanceLimitsForLevel(1);
    EXPECT_EQ(300, one.farClip);
    EXPECT_EQ((std::pair<float, float>{200, 300}), one.fogRange());
    for (const std::int32_t level : {-1, 3})
        EXPECT_THROW(ViewDistanceLimitsForLevel(level), std::out_of_range);

    // Level 2 at scale 2: far 800, fog 400 to 800, characters still at 100.
    ViewDistanceState state;
    ViewDistanceFrameInput input;
    input.level = 2;
    input.scale = 2;
    input.fogColour = 0x336699;
    UpdateViewDistance(state, input);
    EXPECT_EQ(800, state.limits.farClip);
    EXPECT_EQ((std::pair<float, float>{400, 800}), state.fogRange);
    EXPECT_EQ(100, CharacterDrawDistance(state.limits, false, false));
    EXPECT_EQ(50, CharacterDrawDistance(state.limits, true, false));
    EXPECT_EQ(100, CharacterDrawDistance(state.limits, true, true));
    EXPECT_EQ(0xFF336699u, state.packedFogColour);

    // Scales 1 and 4 are taken; 0.99, 4.01 and NaN are refused and the last good ones stay.
    EXPECT_EQ("", ViewDistanceError(state, 1, 4));
    EXPECT_EQ(1200, state.limits.farClip);
    for (const float bad : {0.99f, 4.01f, std::nanf("")})
        EXPECT_EQ("Invalid world view distance scale", ViewDistanceError(state, 0, bad));
    EXPECT_EQ(1, state.level);
    EXPECT_EQ(4, state.scale);
    EXPECT_EQ("Original view distance level must be 0, 1 or 2", ViewDistanceError(state, 3, 1));
    EXPECT_EQ("", ViewDistanceError(state, 0, 1));
    EXPECT_EQ(200, state.limits.farClip);
}

TEST(ViewDistance, FogRangeGrowsTowardsItsLevelAndShrinksAtOnce)
{
    const ViewDistanceLimits limits = ViewDistanceLimitsForLevel(1);
    std::pair<float, float> range{100, 100};
    StepFogRange(range, 0.5f, limits, true, 7);
    EXPECT_EQ((std::pair<float, float>{110, 110}), range); // a dungeon keeps its own start
    StepFogRange(range, 100, limits, true, 7);
    EXPECT_EQ((std::pair<float, float>{200, 300}), range);
    range = {900, 900};
    StepFogRange(range, 0.1f, limits, false, 150);
    EXPECT_EQ((std::pair<float, float>{150, 300}), range); // a field's start is the fade's
}

TEST(ViewDistance, FogFadesToGreyAndBack)
{
    DistanceFogFade fade;
    fade.reset({175, 75.9f, std::nanf("")}, 200);
    EXPECT_EQ(0xFFAF4B00u, fade.packedColour());
    // Closing: blend and the grey take five seconds, the distance 10 units a second down to 20.
    std::uint32_t colour = 0;
    for (int i = 0; i < 50; ++i)
        colour = fade.stepClose(0.1f);
    EXPECT_NEAR(1, fade.blend, 1e-5);
    EXPECT_NEAR(150, fade.distance, 1e-3);
    EXPECT_EQ(0xFF4B4B4Bu, colour);
    // A frame longer than a second moves each channel by 0.1 only.
    fade.stepOpen(2, 400);
    EXPECT_NEAR(75.1, fade.current[0], 1e-4);
    EXPECT_EQ(75, fade.current[1]); // already at its goal
    // Opening: the distance grows towards the open one and drops to it at once when above.
    for (int i = 0; i < 60; ++i)
        colour = fade.stepOpen(0.1f, 400);
    EXPECT_EQ(0xFFAF4B00u, colour);
    EXPECT_EQ(0, fade.blend);
    fade.stepOpen(0.1f, 100);
    EXPECT_EQ(100, fade.distance);
}

TEST(ViewDistance, FogFollowsAMovingMapColourFromEitherSide)
{
    ViewDistanceState state;
    ViewDistanceFrameInput input;
    input.level = 0;
    input.fogColour = 0xC8C8C8;
    UpdateViewDistance(state, input);
    input.fogColour = 0x646464; // the environment's period turns darker
    for (int frame = 1; frame <= 250; ++frame)
    {
        input.clock = frame * 100'000'000ull;
        UpdateViewDistance(state, input);
    }
    EXPECT_EQ(0xFF646464u, state.packedFogColour);
}

TEST(ViewDistance, ByteStepsAndWrappedOffsets)
{
    EXPECT_EQ(1.0f, QuantizeToByteStep(1.0f));
    EXPECT_EQ(127 / 255.0f, QuantizeToByteStep(0.5f));
    EXPECT_EQ(0.0f, QuantizeToByteStep(std::nanf("")));
    EXPECT_NEAR(0.01f, AdvanceWrappedOffset(3.99f, 1, 0.02f), 1e-6);
    EXPECT_EQ(4.0f, AdvanceWrappedOffset(4.0f, 0, 1));
    EXPECT_TRUE(SkyAnimationEnabled(false, false));
    EXPECT_FALSE(SkyAnimationEnabled(true, false));

    // The frame's step scrolls the clouds by the model clock; the first frame does not move.
    ViewDistanceState state;
    std::array<float, 2> clouds{};
    ViewDistanceFrameInput input;
    input.cloudScrolls = &clouds;
    input.clock = 5'000'000'000ull;
    UpdateViewDistance(state, input);
    EXPECT_EQ(0, clouds[0]);
    input.clock += 2'000'000'000ull;
    UpdateViewDistance(state, input);
    EXPECT_NEAR(0.02f, clouds[0], 1e-6);
    EXPECT_NEAR(0.01f, clouds[1], 1e-6);
}

} // namespace
} // namespace native
