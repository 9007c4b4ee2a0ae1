/*
 * Checks exact results of the counter conversion and the running count, total, minimum and maximum
 * of frame samples, including that a refused sample leaves the count as it was.
 */
#include "client/app/frame_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace native
{
namespace
{

TEST(FrameClock, CounterConversionIsExactWithoutOverflow)
{
    EXPECT_EQ(CounterToNanoseconds(123, 10'000'000), 12'300);
    // One tick past a second at 24 MHz is 41.67 ns, and the fraction is cut off, not rounded.
    EXPECT_EQ(CounterToNanoseconds(24'000'001, 24'000'000), 1'000'000'041);
    // A counter at 24 MHz after about 12 years: count × 1e9 would overflow 64 bits.
    const std::int64_t count = 24'000'000LL * 400'000'000LL + 12'000'000;
    // The half second shows that the remainder survives: 12,000,000 of 24,000,000 ticks are
    // 500,000,000 ns.
    EXPECT_EQ(CounterToNanoseconds(count, 24'000'000), 400'000'000LL * 1'000'000'000LL + 500'000'000);
    EXPECT_EQ(CounterToNanoseconds(3, 1'000'000'000), 3);
}

TEST(FrameClock, TimingSamples)
{
    FrameTimingStats stats;
    AddFrameTimingSample(stats, 5.0);
    EXPECT_EQ(stats.minimum, 5.0);
    EXPECT_EQ(stats.maximum, 5.0);
    AddFrameTimingSample(stats, 2.0);
    // Zero is a valid sample and becomes the minimum; it adds nothing to the total of 16.
    AddFrameTimingSample(stats, 0.0);
    AddFrameTimingSample(stats, 9.0);
    EXPECT_EQ(stats.count, 4u);
    EXPECT_EQ(stats.total, 16.0);
    EXPECT_EQ(stats.minimum, 0.0);
    EXPECT_EQ(stats.maximum, 9.0);
    for (const double bad : {-0.5, std::nan(""), std::numeric_limits<double>::infinity()})
    {
        try
        {
            AddFrameTimingSample(stats, bad);
            ADD_FAILURE() << bad;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "Invalid timing sample");
        }
    }
    EXPECT_EQ(stats.count, 4u);
}

} // namespace
} // namespace native
