/*
 * Reads the system's monotonic and real-time clocks and converts between seconds and calendar
 * fields. Test sources can replace the tick count and the local time readers, while the
 * performance counter, the sleep and the UTC functions stay on the system clocks. GetLocalTime
 * also stores the zone's offset, which GetLocalTimeWithoutLocks and the far-date fallback of
 * GetLocalTimeShiftedBy add to UTC. Where the C library is not used, dates are computed by plain
 * day arithmetic.
 */
#include "platform/clock.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>

namespace platform
{
namespace
{

std::atomic<TickSource> tickSource{nullptr};
std::atomic<LocalTimeSource> localTimeSource{nullptr};
// Written by GetLocalTime alone; until its first unseamed call the offset is zero, which means
// UTC.
std::atomic<long> utcOffsetSeconds{0};

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

std::int64_t MonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(long long days, int& year, unsigned& month, unsigned& day)
{
    // Moves day 0 to 0000-03-01. With years starting in March the leap day comes last, so month
    // lengths follow one formula. Day 0 becomes 719468: era 4, day 135080 of the era, year 369 of
    // it, day 306 of that year, which is 1 January 1970.
    days += 719468;
    // An era is 400 years or 146097 days. The adjustment makes the division round down for
    // negative days, so doe stays within 0 to 146096.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, and 153 is the number of days in five months from March on.
    // Day 306 gives mp 10, which is January.
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year before, so 1969 becomes 1970.
    year = static_cast<int>(y + (month <= 2));
}

// A civil date to days since 1970-01-01 (the inverse of CivilFromDays).
long long DaysFromCivil(int year, unsigned month, unsigned day)
{
    // January and February count as the end of the previous year. 1970-01-01 gives year 1969, doy
    // 306 and doe 135080, and 4 * 146097 + 135080 - 719468 is 0.
    year -= month <= 2 ? 1 : 0;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(year - era * 400);
    const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

LocalTime LocalTimeFromParts(const tm& parts, long nanoseconds)
{
    LocalTime result;
    // The C library counts years from 1900 and months from 0; its weekday already starts with
    // Sunday as 0.
    result.year = static_cast<std::uint16_t>(parts.tm_year + 1900);
    result.month = static_cast<std::uint16_t>(parts.tm_mon + 1);
    result.dayOfWeek = static_cast<std::uint16_t>(parts.tm_wday);
    result.day = static_cast<std::uint16_t>(parts.tm_mday);
    result.hour = static_cast<std::uint16_t>(parts.tm_hour);
    result.minute = static_cast<std::uint16_t>(parts.tm_min);
    // A leap second shows as 59, as Windows never reports 60.
    result.second = static_cast<std::uint16_t>(parts.tm_sec > 59 ? 59 : parts.tm_sec);
    result.milliseconds = static_cast<std::uint16_t>(nanoseconds / 1'000'000);
    return result;
}

// A local time counted in seconds as if the day had no zone: what a seam time plus an
// offset comes to.
LocalTime LocalTimeFromNaiveSeconds(long long seconds, std::uint16_t milliseconds)
{
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    // Division rounds toward zero, so times before 1970 need a borrow: -1 becomes day -1 with
    // 86399 seconds, 23:59:59 on 1969-12-31.
    if (rest < 0)
    {
        rest += 86400;
        --days;
    }
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    CivilFromDays(days, year, month, day);
    LocalTime result;
    result.year = static_cast<std::uint16_t>(year);
    result.month = static_cast<std::uint16_t>(month);
    // The remainder is at least -6, so adding 11 (4 for Thursday plus 7) keeps the sum positive:
    // day 0 gives 4, day -5 gives 6, a Saturday.
    result.dayOfWeek = static_cast<std::uint16_t>(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
    result.day = static_cast<std::uint16_t>(day);
    result.hour = static_cast<std::uint16_t>(rest / 3600);
    result.minute = static_cast<std::uint16_t>(rest / 60 % 60);
    result.second = static_cast<std::uint16_t>(rest % 60);
    result.milliseconds = milliseconds;
    return result;
}

} // namespace

std::uint64_t TickCount64()
{
    // Loaded once into a local, so a source reset by another thread between the test and the call
    // cannot lead to a null call.
    if (TickSource source = tickSource.load(std::memory_order_acquire))
    {
        return source();
    }
    return static_cast<std::uint64_t>(MonotonicNanoseconds() / 1'000'000);
}

void SetTickSourceForTesting(TickSource source)
{
    tickSource.store(source, std::memory_order_release);
}

LocalTime GetLocalTime()
{
    if (LocalTimeSource source = localTimeSource.load(std::memory_order_acquire))
    {
        return source();
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    localtime_r(&now.tv_sec, &parts);
    // Refreshed on each call, so a change to or from summer time reaches the stored offset with
    // the next one.
    utcOffsetSeconds.store(parts.tm_gmtoff, std::memory_order_relaxed);
    return LocalTimeFromParts(parts, now.tv_nsec);
}

LocalTime GetLocalTimeShiftedBy(std::int64_t seconds)
{
    if (LocalTimeSource source = localTimeSource.load(std::memory_order_acquire))
    {
        const LocalTime seam = source();
        // The seam's time has no zone, so the shift is plain calendar arithmetic with no summer
        // time jump.
        const long long naive = DaysFromCivil(seam.year, seam.month, seam.day) * 86400 + seam.hour * 3600LL +
                                seam.minute * 60LL + seam.second;
        return LocalTimeFromNaiveSeconds(naive + seconds, seam.milliseconds);
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The shift is applied to UTC before the conversion, so the result carries the offset in force
    // at the target time, not today's.
    const time_t shifted = static_cast<time_t>(now.tv_sec + seconds);
    tm parts{};
    if (localtime_r(&shifted, &parts) == nullptr)
    {
        // Beyond what the C library's calendar holds: the zone's last known offset.
        return LocalTimeFromNaiveSeconds(static_cast<long long>(shifted) + utcOffsetSeconds.load(),
                                         static_cast<std::uint16_t>(now.tv_nsec / 1'000'000));
    }
    return LocalTimeFromParts(parts, now.tv_nsec);
}

std::optional<std::int64_t> LocalCalendarToSeconds(const LocalTime& local)
{
    // Day 31 passes for every month; mktime carries the excess over, so 31 April becomes 1 May.
    if (local.month < 1 || local.month > 12 || local.day < 1 || local.day > 31 || local.year < 1900)
    {
        return std::nullopt;
    }
    tm parts{};
    parts.tm_year = local.year - 1900;
    parts.tm_mon = local.month - 1;
    parts.tm_mday = local.day;
    parts.tm_hour = local.hour;
    parts.tm_min = local.minute;
    parts.tm_sec = local.second;
    // A negative value makes mktime work out for itself whether summer time applies.
    parts.tm_isdst = -1;
    const time_t seconds = mktime(&parts);
    if (seconds == static_cast<time_t>(-1) && (parts.tm_year != local.year - 1900 || parts.tm_sec != local.second))
    {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(seconds);
}

// Takes fields outside their usual range and lets mktime carry them: month0 12 is January of the
// next year, and day 0 is the last day of the month before.
std::int64_t NormalisedLocalCalendarToSeconds(int yearsSince1900, int month0, int day, int hour, int minute,
                                              int second)
{
    tm parts{};
    parts.tm_year = yearsSince1900;
    parts.tm_mon = month0;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    parts.tm_isdst = -1;
    return static_cast<std::int64_t>(mktime(&parts));
}

std::int64_t UtcSecondsNow()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec);
}

// Avoids localtime_r, which may take the C library's time zone lock, by adding the stored offset
// to UTC. The answer is local only once GetLocalTime has run, and follows a summer time change
// only after its next call.
LocalTime GetLocalTimeWithoutLocks()
{
    if (LocalTimeSource source = localTimeSource.load(std::memory_order_acquire))
    {
        return source();
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long seconds =
        static_cast<long long>(now.tv_sec) + utcOffsetSeconds.load(std::memory_order_relaxed);
    return LocalTimeFromNaiveSeconds(seconds, static_cast<std::uint16_t>(now.tv_nsec / 1'000'000));
}

void SetLocalTimeSourceForTesting(LocalTimeSource source)
{
    localTimeSource.store(source, std::memory_order_release);
}

// Counts nanoseconds, which is why PerformanceFrequency returns 1'000'000'000. The tick source for
// tests does not affect it.
std::int64_t PerformanceCounter()
{
    return MonotonicNanoseconds();
}

std::int64_t PerformanceFrequency()
{
    return kNanosecondsPerSecond;
}

// Takes an absolute value on PerformanceCounter's scale, not a duration; one already passed
// returns at once.
void SleepUntilCounter(std::int64_t counter)
{
    if (counter <= 0)
    {
        return;
    }
    timespec until{};
    until.tv_sec = static_cast<time_t>(counter / kNanosecondsPerSecond);
    until.tv_nsec = static_cast<long>(counter % kNanosecondsPerSecond);
    // A signal ends the sleep early. As the deadline is absolute, sleeping again with the same
    // value adds no delay.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR)
    {
    }
}

std::string UtcTimeText(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    // A four-digit year needs 20 characters and the terminator, as in 1970-01-01T00:00:00Z.
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02uZ", static_cast<unsigned>(parts.tm_year + 1900),
                  static_cast<unsigned>(parts.tm_mon + 1), static_cast<unsigned>(parts.tm_mday),
                  static_cast<unsigned>(parts.tm_hour), static_cast<unsigned>(parts.tm_min),
                  static_cast<unsigned>(parts.tm_sec));
    return text;
}

} // namespace platform
