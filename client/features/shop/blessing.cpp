/*
 * Turns performance-counter readings into whole-millisecond steps and a banner's seconds left into
 * its opacity.
 */
#include "client/features/shop/blessing.h"

#include <algorithm>

namespace native
{

std::uint32_t BlessingClock::step(std::int64_t nowNs)
{
    if (!started)
    {
        ns = nowNs;
        started = true;
        return 0;
    }
    const std::int64_t elapsed = std::max<std::int64_t>(0, (nowNs - ns) / 1'000'000);
    // Advances only by the milliseconds reported: 2,500,000 ns returns 2 and leaves 500,000 ns for
    // the next call.
    ns += elapsed * 1'000'000;
    return static_cast<std::uint32_t>(std::min<std::int64_t>(elapsed, 0xFFFFFFFF));
}

float BlessingBannerAlpha(float t)
{
    float alpha = 0.0f;
    if (t <= 0.0f)
        alpha = 0.0f;
    else if (t < 1.0f)
        alpha = t;
    else if (t <= 4.0f)
        alpha = 1.0f;
    else
        alpha = 1.0f - (t - 4.0f);
    return std::clamp(alpha, 0.0f, 1.0f);
}

} // namespace native
