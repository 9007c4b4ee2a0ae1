#pragma once
// The loop's monotonic clock in nanoseconds and the CPU frame-timing statistics.

#include "client/foundation/run_report.h"
#include "client/foundation/status_lines.h" // CounterToNanoseconds

#include <cstdint>

namespace native
{

// Nanoseconds of the monotonic clock.
std::int64_t MonotonicNanoseconds();

// Test seam: replaces the clock (nullptr restores the real one).
using MonotonicSource = std::int64_t (*)();
void SetMonotonicSourceForTesting(MonotonicSource source);

// Adds one frame's milliseconds; throws "Invalid timing sample" for a negative or
// non-finite value.
void AddFrameTimingSample(FrameTimingStats& stats, double milliseconds);

} // namespace native
