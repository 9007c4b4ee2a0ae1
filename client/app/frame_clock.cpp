/*
 * Supplies monotonic time from the platform's performance counter or a replacement source, and
 * folds millisecond samples into running statistics.
 */
#include "client/app/frame_clock.h"

#include "client/ui/frame_texts.h"
#include "platform/clock.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace native
{
namespace
{

std::atomic<MonotonicSource> g_monotonicSource{nullptr};

} // namespace

std::int64_t MonotonicNanoseconds()
{
    // Loaded once, so the pointer tested is the one called even if another thread stores null
    // meanwhile.
    if (const MonotonicSource source = g_monotonicSource.load())
    {
        return source();
    }
    return CounterToNanoseconds(platform::PerformanceCounter(), platform::PerformanceFrequency());
}

void RestartLoadingNotice(LoadingNotice& notice)
{
    // Whole milliseconds: 2500000 ns gives 2.
    notice.reset(static_cast<std::uint64_t>(MonotonicNanoseconds() / 1000000),
                 static_cast<std::uint32_t>(std::rand()));
}

void SetMonotonicSourceForTesting(MonotonicSource source)
{
    // Null brings the performance counter back.
    g_monotonicSource.store(source);
}

void AddFrameTimingSample(FrameTimingStats& stats, double milliseconds)
{
    // NaN would pass the sign test alone and spoil the total.
    if (!std::isfinite(milliseconds) || milliseconds < 0.0)
    {
        throw std::runtime_error("Invalid timing sample");
    }
    // Without this seeding, a zero minimum would survive a first sample of 16.
    if (stats.count == 0)
    {
        stats.minimum = milliseconds;
        stats.maximum = milliseconds;
    }
    stats.minimum = std::min(stats.minimum, milliseconds);
    stats.maximum = std::max(stats.maximum, milliseconds);
    stats.count += 1;
    stats.total += milliseconds;
}

} // namespace native
