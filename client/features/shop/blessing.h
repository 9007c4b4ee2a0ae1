#pragma once
// The blessing widget's own clock and the level-reached banner's fade. The gauges themselves
// are the world's BlessingGauge (client/world/world_events.h).

#include <cstdint>

namespace native
{

// Whole milliseconds from the performance counter, the sub-millisecond rest carried so the
// countdown does not drift with frame times.
struct BlessingClock
{
    std::int64_t ns = 0;
    bool started = false;

    // Milliseconds since the previous call (0 on the first).
    std::uint32_t step(std::int64_t nowNs);
};

// One second fading in, three full, one fading out over the banner's five seconds.
float BlessingBannerAlpha(float secondsLeft);

} // namespace native
