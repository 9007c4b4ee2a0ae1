#pragma once
// The loop's monotonic clock in nanoseconds and the CPU frame-timing statistics.

#include "client/foundation/run_report.h"
#include "client/foundation/status_lines.h" // CounterToNanoseconds

#include <cstdint>

namespace native
{

class LoadingNotice;

// Nanoseconds of the monotonic clock.
std::int64_t MonotonicNanoseconds();

// A loading screen comes up: its notice line starts again at this millisecond of the clock,
// picked at random.
void RestartLoadingNotice(LoadingNotice& notice);

// Test seam: replaces the clock (nullptr restores the real one).
using MonotonicSource = std::int64_t (*)();
void SetMonotonicSourceForTesting(MonotonicSource source);

// Adds one frame's milliseconds; throws "Invalid timing sample" for a negative or
// non-finite value.
void AddFrameTimingSample(FrameTimingStats& stats, double milliseconds);

} // namespace native
