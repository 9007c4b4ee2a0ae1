/*
 * Exercises the clock functions in two ways: with fixed sources put in through the test seams,
 * where results can be compared exactly, and with the real clocks, where only ranges, order and
 * agreement with the C library can be checked. A test that installs a seam sets it back to nullptr
 * before it ends, so that later tests read the real clock again. Checks on real time allow for the
 * clock ticking between two reads.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace platform
{
namespace
{

std::uint64_t FixedTicks()
{
    return 123456789;
}

// Sets only the year, hour and milliseconds; month and day keep their 0 defaults, so this is no
// calendar date and suits only a seam that hands the value back unchanged.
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
    // These checks use EXPECT, which carries on after a failure, so the restoring call below is
    // still reached.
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
    // The frequency is exact because the counter counts nanoseconds; one count in the sleep test
    // is thus one nanosecond.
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
    // Both targets already lie behind the counter, so the sleep must return at once; a hang here
    // would show as a stuck test.
    SleepUntilCounter(PerformanceCounter() - 1);
    SleepUntilCounter(0);
}

LocalTime NewYearsEve()
{
    LocalTime time;
    time.year = 2026;
    time.month = 12;
    time.day = 31;
    time.hour = 23;
    time.minute = 50;
    time.second = 30;
    time.milliseconds = 250;
    return time;
}

TEST(Clock, LocalTimeShiftedByAnOffsetCrossesDaysAndYears)
{
    SetLocalTimeSourceForTesting(&NewYearsEve);
    // 23:50:30 plus 1200 seconds is 00:10:30 on the next day, which carries through day, month and
    // year together; the milliseconds stay untouched.
    const LocalTime later = GetLocalTimeShiftedBy(20 * 60);
    EXPECT_EQ(later.year, 2027);
    EXPECT_EQ(later.month, 1);
    EXPECT_EQ(later.day, 1);
    EXPECT_EQ(later.dayOfWeek, 5); // 2027-01-01 is a Friday
    EXPECT_EQ(later.hour, 0);
    EXPECT_EQ(later.minute, 10);
    EXPECT_EQ(later.second, 30);
    EXPECT_EQ(later.milliseconds, 250);
    // 2026 has 365 days, so going back 366 days from 2026-12-31 passes 2025-12-31 and ends one day
    // earlier, on 2025-12-30.
    const LocalTime earlier = GetLocalTimeShiftedBy(-366LL * 86400);
    EXPECT_EQ(earlier.year, 2025);
    EXPECT_EQ(earlier.month, 12);
    EXPECT_EQ(earlier.day, 30);
    EXPECT_EQ(earlier.hour, 23);
    SetLocalTimeSourceForTesting(nullptr);

    // The real clock: an offset of a day lands on the next day's date at the same hour.
    const time_t now = time(nullptr);
    const time_t tomorrow = now + 86400;
    tm expected{};
    localtime_r(&tomorrow, &expected);
    const LocalTime got = GetLocalTimeShiftedBy(86400);
    EXPECT_EQ(got.year, expected.tm_year + 1900);
    EXPECT_EQ(got.month, expected.tm_mon + 1);
    EXPECT_EQ(got.day, expected.tm_mday);
}

} // namespace
} // namespace platform

namespace
{

// Reads the fields as if they were UTC, so timegm applies no time zone. The result is not the true
// instant, but two local times turned into numbers this way can be subtracted even across midnight
// or a new year.
long long SecondsOf(int year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second)
{
    tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = static_cast<int>(month) - 1;
    parts.tm_mday = static_cast<int>(day);
    parts.tm_hour = static_cast<int>(hour);
    parts.tm_min = static_cast<int>(minute);
    parts.tm_sec = static_cast<int>(second);
    return static_cast<long long>(timegm(&parts));
}

TEST(Clock, LocalTimeWithoutLocksAgreesWithTheSystemsLocalTime)
{
    (void)platform::GetLocalTime(); // takes the UTC offset
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    const platform::LocalTime crash = platform::GetLocalTimeWithoutLocks();
    const long long expected =
        SecondsOf(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                  static_cast<unsigned>(local.tm_mday), static_cast<unsigned>(local.tm_hour),
                  static_cast<unsigned>(local.tm_min), static_cast<unsigned>(local.tm_sec));
    const long long got =
        SecondsOf(crash.year, crash.month, crash.day, crash.hour, crash.minute, crash.second);
    // The expected time is read first, so the tested clock may have moved on to the next second
    // but can't be behind.
    EXPECT_GE(got, expected);
    EXPECT_LE(got, expected + 1);
    EXPECT_LT(crash.milliseconds, 1000);
}

} // namespace

namespace
{

TEST(LocalCalendar, SecondsOfALocalDateFollowTheLocalClock)
{
    const platform::LocalTime now = platform::GetLocalTime();
    const std::optional<std::int64_t> seconds = platform::LocalCalendarToSeconds(now);
    ASSERT_TRUE(seconds);
    // The slack covers the dropped milliseconds and the time that passes between the two clock
    // reads.
    EXPECT_LE(std::llabs(*seconds - platform::UtcSecondsNow()), 2);
    platform::LocalTime bad = now;
    bad.month = 13;
    EXPECT_FALSE(platform::LocalCalendarToSeconds(bad));
}

} // namespace
