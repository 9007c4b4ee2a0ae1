#pragma once
// Clocks: the tick count, the local time with milliseconds and the performance counter.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace platform
{

// Milliseconds since an unspecified start, never going back (GetTickCount64).
std::uint64_t TickCount64();

// Test seam: replaces the tick source for TickCount64 (nullptr restores the real clock).
using TickSource = std::uint64_t (*)();
void SetTickSourceForTesting(TickSource source);

struct LocalTime
{
    std::uint16_t year = 0;
    std::uint16_t month = 0; // 1..12
    std::uint16_t dayOfWeek = 0; // 0 = Sunday
    std::uint16_t day = 0; // 1..31
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t milliseconds = 0;
};

// The local wall-clock time (GetLocalTime).
LocalTime GetLocalTime();

// The local time for crash paths: the realtime clock and the UTC offset that the latest
// GetLocalTime call saw (0 before any), so that no lock of the C library is taken. The
// test seam applies here too.
LocalTime GetLocalTimeWithoutLocks();

// The local wall-clock time `seconds` from now (a server's clock offset, either sign): the
// realtime clock moved by the offset, through the time zone. Under the test seam, the seam's
// time moved by the offset.
LocalTime GetLocalTimeShiftedBy(std::int64_t seconds);

// Seconds since 1970 UTC of a local calendar date and time (SystemTimeToTzSpecificLocalTime's
// inverse): the time zone decides summer time. Nothing for a date the calendar cannot hold.
std::optional<std::int64_t> LocalCalendarToSeconds(const LocalTime& local);
// The same for fields that may lie outside their ranges (mktime normalises them: day 0 is the
// last day of the month before, month -1 December of the year before); the month counts from 0
// and the year from 1900. -1 when the calendar cannot hold the result.
std::int64_t NormalisedLocalCalendarToSeconds(int yearsSince1900, int month0, int day, int hour, int minute,
                                              int second);
// Seconds since 1970 UTC now (GetSystemTimeAsFileTime).
std::int64_t UtcSecondsNow();

// Test seam: a fixed local time for GetLocalTime (nullptr restores the real clock).
using LocalTimeSource = LocalTime (*)();
void SetLocalTimeSourceForTesting(LocalTimeSource source);

// The UTC time as "YYYY-MM-DDTHH:MM:SSZ" (GetSystemTime formatted the way signed records
// carry their expiry); texts of this form compare in time order.
std::string UtcTimeText(std::chrono::system_clock::time_point time);

// High-resolution monotonic counter and its frequency in counts per second
// (QueryPerformanceCounter / QueryPerformanceFrequency).
std::int64_t PerformanceCounter();
std::int64_t PerformanceFrequency();

// Sleeps on the monotonic clock until the given PerformanceCounter value.
void SleepUntilCounter(std::int64_t counter);

} // namespace platform
