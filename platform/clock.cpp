#include "platform/clock.h"

#include <atomic>
#include <cerrno>
#include <ctime>

namespace platform
{
namespace
{

std::atomic<TickSource> tickSource{nullptr};
std::atomic<LocalTimeSource> localTimeSource{nullptr};

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

std::int64_t MonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

} // namespace

std::uint64_t TickCount64()
{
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
    LocalTime result;
    result.year = static_cast<std::uint16_t>(parts.tm_year + 1900);
    result.month = static_cast<std::uint16_t>(parts.tm_mon + 1);
    result.dayOfWeek = static_cast<std::uint16_t>(parts.tm_wday);
    result.day = static_cast<std::uint16_t>(parts.tm_mday);
    result.hour = static_cast<std::uint16_t>(parts.tm_hour);
    result.minute = static_cast<std::uint16_t>(parts.tm_min);
    // A leap second shows as 59, as Windows never reports 60.
    result.second = static_cast<std::uint16_t>(parts.tm_sec > 59 ? 59 : parts.tm_sec);
    result.milliseconds = static_cast<std::uint16_t>(now.tv_nsec / 1'000'000);
    return result;
}

void SetLocalTimeSourceForTesting(LocalTimeSource source)
{
    localTimeSource.store(source, std::memory_order_release);
}

std::int64_t PerformanceCounter()
{
    return MonotonicNanoseconds();
}

std::int64_t PerformanceFrequency()
{
    return kNanosecondsPerSecond;
}

void SleepUntilCounter(std::int64_t counter)
{
    if (counter <= 0)
    {
        return;
    }
    timespec until{};
    until.tv_sec = static_cast<time_t>(counter / kNanosecondsPerSecond);
    until.tv_nsec = static_cast<long>(counter % kNanosecondsPerSecond);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR)
    {
    }
}

} // namespace platform
