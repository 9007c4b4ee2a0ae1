/*
 * Pins the daylight and shadow-cascade functions to worked numbers. One group checks the light at
 * noon, at midnight and without a fraction, and how a frame finds its fraction of the day. The
 * other builds a camera frame with CascadeTestFrame, checks the fitted cascades, the inputs that
 * are refused, and when a cached map may be kept. The functions under test keep no state, so the
 * tests may run in any order.
 */
#include "client/render/modern_daylight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

namespace native
{
namespace
{

// Turns a throw into its text so that a case can compare messages. Only std::runtime_error and its
// children are caught; another exception type escapes and fails the test, and a call that returns
// normally yields "no error", which matches no expected message.
std::string DaylightErrorOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "no error";
}

TEST(ModernDaylight, NoonMidnightAndTheFixedSun)
{
    const ModernDaylight noon = ComputeModernDaylight(0.5);
    // The noon light leans 0.6108652 radians (35 degrees) from straight up, split evenly between x
    // and z: 0.574 / 1.414 gives 0.406 each, with 0.819 upward, so the squares still add up to 1.
    const float s = std::sin(0.6108652f) / std::sqrt(2.0f);
    EXPECT_NEAR(noon.direction[0], s, 1e-5);
    EXPECT_NEAR(noon.direction[1], std::cos(0.6108652f), 1e-5);
    EXPECT_NEAR(noon.direction[2], s, 1e-5);
    EXPECT_FALSE(noon.moon);
    EXPECT_NEAR(noon.colour[0], 1.12f, 1e-5);
    EXPECT_NEAR(noon.colour[2], 1.0f, 1e-5);
    EXPECT_NEAR(noon.ambient, 0.55f, 1e-5);
    EXPECT_NEAR(noon.day, 1.0f, 1e-6);
    EXPECT_NEAR(noon.stars, 0.0f, 1e-6);

    // At midnight the moon stands where the sun stands at noon.
    for (const double fraction : {0.0, 1.0})
    {
        // Both ends of the range are valid and mean the same midnight, so 1.0 must not be refused
        // or give another light than 0.0.
        const ModernDaylight night = ComputeModernDaylight(fraction);
        EXPECT_TRUE(night.moon);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(night.direction[c], noon.direction[c], 1e-5);
        EXPECT_NEAR(night.colour[0], 0.195f, 1e-5);
        EXPECT_NEAR(night.colour[1], 0.234f, 1e-5);
        EXPECT_NEAR(night.colour[2], 0.338f, 1e-5);
        EXPECT_NEAR(night.day, 0.0f, 1e-6);
        EXPECT_NEAR(night.stars, 1.0f, 1e-6);
        EXPECT_NEAR(night.ambient, 0.2f, 1e-6);
    }

    // Dawn: the light never sinks below an elevation whose sine is 0.12.
    EXPECT_GE(ComputeModernDaylight(0.25).direction[1], 0.1199f);

    const ModernDaylight fixed = ComputeModernDaylight(std::nullopt);
    EXPECT_EQ(fixed.direction, DefaultModernLightDirection());
    EXPECT_FLOAT_EQ(fixed.ambient, 0.76f);
    EXPECT_FLOAT_EQ(fixed.colour[0], 2.9f);

    // NaN fails every comparison, so a range check that only looks for values below 0 or above 1
    // would let it through.
    for (const double bad : {1.0001, -0.0001, std::nan("")})
        EXPECT_EQ(DaylightErrorOf([&] { ComputeModernDaylight(bad); }), "Invalid modern day fraction");
}

TEST(ModernDaylight, DayFractionFollowsTheMinuteOrTheFreeCycle)
{
    EXPECT_EQ(ModernDayFraction(false, 600, 0, 600), std::nullopt);
    EXPECT_DOUBLE_EQ(*ModernDayFraction(true, 1439, 0, 600), 1439.0 / 1440.0);
    // Both minutes lie just outside 0..1439, so each falls back to the free cycle, which stands at
    // 10:00 (0.4167) when no time has passed.
    for (const std::int32_t minute : {1440, -1})
        EXPECT_NEAR(*ModernDayFraction(true, minute, 0, 600), 10.0 / 24.0, 1e-12);
    // Half of a 600 s day adds 0.5 to the start, giving 0.9167.
    EXPECT_NEAR(*ModernDayFraction(true, -1, 300, 600), 0.5 + 10.0 / 24.0, 1e-12);
    // The 14 hours left after 10:00 take 350 s of a 600 s day, so the sum reaches 1 and must wrap
    // to 0.
    EXPECT_NEAR(*ModernDayFraction(true, -1, 600 * 14.0 / 24.0, 600), 0.0, 1e-9);
}

// A camera without rotation at (3.3, 7.1, -12.9), since the translation in the last row is the
// negated position. With these scales the view at depth 160 reaches 133.3 to either side and 100
// up and down.
ModernCascadeFrame CascadeTestFrame(float farPlane)
{
    ModernCascadeFrame frame;
    frame.view = kIdentityMatrix4;
    frame.view[3] = {-3.3f, -7.1f, 12.9f, 1};
    frame.projection = kIdentityMatrix4;
    frame.projection[0][0] = 1.2f;
    frame.projection[1][1] = 1.6f;
    frame.nearPlane = 0.5f;
    frame.farPlane = farPlane;
    return frame;
}

TEST(ModernShadowCascades, SplitsSpheresAndTexelSnapping)
{
    const auto light = DefaultModernLightDirection();
    const ModernCascadeSet set = ComputeShadowCascades(CascadeTestFrame(400), 2048, 160, light);
    // For a distance of 160 the splits fall at 5, 15, 40 and 100 percent.
    EXPECT_FLOAT_EQ(set.splits[0], 8.0f);
    EXPECT_FLOAT_EQ(set.splits[1], 24.0f);
    EXPECT_FLOAT_EQ(set.splits[2], 64.0f);
    EXPECT_FLOAT_EQ(set.splits[3], 160.0f);
    for (std::size_t i = 0; i < 4; ++i)
    {
        const float radius = set.spheres[i][3];
        // Radii lie on steps of 0.25. ModernCascadeReusable refuses a changed radius, so a radius
        // that varied by tiny amounts would keep the far maps from being reused.
        EXPECT_EQ(radius * 4, std::floor(radius * 4)) << i;
        if (i > 0)
        {
            EXPECT_GT(radius, set.spheres[i - 1][3]);
        }
        // The sphere's centre lands in the middle of the cascade's box at half depth.
        const auto& m = set.viewProjection[i];
        const auto& c = set.spheres[i];
        for (int axis = 0; axis < 2; ++axis)
        {
            // The box spans 2 units over 2048 texels, so one texel is 1/1024 and the tolerance is
            // two texels, room for the shift that snapping causes.
            const float projected = c[0] * m[0][axis] + c[1] * m[1][axis] + c[2] * m[2][axis] + m[3][axis];
            EXPECT_NEAR(projected, 0.0f, 2.0f / 1024.0f) << i;
            // The world origin falls on a texel.
            EXPECT_NEAR(m[3][axis] * 1024.0f, std::round(m[3][axis] * 1024.0f), 1e-2) << i;
        }
        const float depth = c[0] * m[0][2] + c[1] * m[1][2] + c[2] * m[2][2] + m[3][2];
        EXPECT_NEAR(depth, 0.5f, 1e-4) << i;
    }

    // A far plane closer than the shadow distance ends the last cascade.
    EXPECT_FLOAT_EQ(ComputeShadowCascades(CascadeTestFrame(90), 2048, 250, light).splits[3], 90.0f);
}

TEST(ModernShadowCascades, RejectsBadInput)
{
    const auto light = DefaultModernLightDirection();
    ModernCascadeFrame inverted = CascadeTestFrame(400);
    inverted.nearPlane = 500;
    ModernCascadeFrame flat = CascadeTestFrame(400);
    flat.projection[1][1] = 0;
    // Each row breaks one rule and leaves the rest valid, so the message shows which check fired.
    // The last light does point upward, but a height of 0.005 is still too low.
    const struct
    {
        ModernCascadeFrame frame;
        std::uint32_t size;
        float distance;
        std::array<float, 3> light;
        const char* error;
    } cases[] = {
        {inverted, 2048, 160, light, "Invalid modern lighting frame"},
        {flat, 2048, 160, light, "Invalid modern shadow cascade input"},
        {CascadeTestFrame(400), 0, 160, light, "Invalid modern shadow cascade input"},
        {CascadeTestFrame(400), 2048, 0, light, "Invalid modern shadow cascade input"},
        {CascadeTestFrame(400), 2048, 160, {1, 0.005f, 0}, "The shadowing light must be above the horizon"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DaylightErrorOf([&] { ComputeShadowCascades(c.frame, c.size, c.distance, c.light); }), c.error);
}

TEST(ModernShadowCascades, FarCascadesKeepTheirMapOnlyWhileNothingMoved)
{
    const auto now = std::chrono::steady_clock::now();
    ModernCascadeCache cache;
    cache.valid = true;
    cache.sphere = {10, 0, 10, 20};
    cache.light = DefaultModernLightDirection();
    // An age of 20 ms lies between the limits of the two far cascades: cascade 2 has expired,
    // cascade 3 has not.
    cache.drawn = now - std::chrono::milliseconds(20);
    EXPECT_TRUE(ModernCascadeReusable(cache, 3, cache.sphere, cache.light, now));
    EXPECT_FALSE(ModernCascadeReusable(cache, 1, cache.sphere, cache.light, now)); // near: every frame
    EXPECT_FALSE(ModernCascadeReusable(cache, 2, cache.sphere, cache.light, now)); // older than 1/60 s
    EXPECT_FALSE(ModernCascadeReusable(cache, 3, {10, 0, 10, 20.25f}, cache.light, now));
    EXPECT_TRUE(ModernCascadeReusable(cache, 3, {10.9f, 0, 10, 20}, cache.light, now));
    EXPECT_FALSE(ModernCascadeReusable(cache, 3, {11.1f, 0, 10, 20}, cache.light, now));
    EXPECT_FALSE(ModernCascadeReusable(cache, 3, cache.sphere, {0, 1, 0}, now));
    cache.drawn = now - std::chrono::milliseconds(40);
    EXPECT_FALSE(ModernCascadeReusable(cache, 3, cache.sphere, cache.light, now));
    cache.drawn = now + std::chrono::milliseconds(1);
    EXPECT_FALSE(ModernCascadeReusable(cache, 3, cache.sphere, cache.light, now));
}

} // namespace
} // namespace native
