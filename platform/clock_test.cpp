#include "platform/clock.h"

#include <gtest/gtest.h>

namespace platform
{
namespace
{

std::uint64_t FixedTicks()
{
    return 123456789;
}

LocalTime FixedLocalTime()
{
    LocalTime time;
    time.year = 2024;
    time.hour = 23;
    time.milliseconds = 999;
    return time;
}

TEST(Clock, TestSeamsReplaceAndRestoreTheClocks)
{
    SetTickSourceForTesting(&FixedTicks);
    EXPECT_EQ(TickCount64(), 123456789u);
    SetTickSourceForTesting(nullptr);
    EXPECT_NE(TickCount64(), 123456789u);

    SetLocalTimeSourceForTesting(&FixedLocalTime);
    EXPECT_EQ(GetLocalTime().milliseconds, 999);
    SetLocalTimeSourceForTesting(nullptr);
    EXPECT_GE(GetLocalTime().year, 2024);
}

TEST(Clock, RealClocksMoveForwardWithinRange)
{
    const std::uint64_t ticks = TickCount64();
    const std::int64_t counter = PerformanceCounter();
    const LocalTime now = GetLocalTime();
    EXPECT_GE(TickCount64(), ticks);
    EXPECT_GE(PerformanceCounter(), counter);
    EXPECT_EQ(PerformanceFrequency(), 1'000'000'000);
    EXPECT_TRUE(now.month >= 1 && now.month <= 12);
    EXPECT_TRUE(now.day >= 1 && now.day <= 31);
    EXPECT_LE(now.dayOfWeek, 6);
    EXPECT_LE(now.hour, 23);
    EXPECT_LE(now.second, 59);
    EXPECT_LE(now.milliseconds, 999);
}

TEST(Clock, SleepUntilAPastCounterReturns)
{
    SleepUntilCounter(PerformanceCounter() - 1);
    SleepUntilCounter(0);
}

} // namespace
} // namespace platform
