#include "client/app/frame_pacing.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace native
{
namespace
{

constexpr std::int64_t kLatencyWaitBudgetNs = 10'000'000'000;
constexpr std::uint32_t kInputPollMs = 50;

// Lowers the cap to the other value when that is a cap and the current cap is none or larger.
int LowerCap(int cap, int other)
{
    return other != 0 && (cap == 0 || other < cap) ? other : cap;
}

} // namespace

int EffectiveFrameCap(const FrameCaps& caps, bool foreground, bool remoteSession)
{
    int cap = caps.foreground;
    if (!foreground)
    {
        cap = LowerCap(cap, caps.background);
    }
    if (remoteSession)
    {
        cap = LowerCap(cap, caps.remote);
    }
    return cap;
}

void FramePacer::pace(PacingHost& host, const FrameCaps& caps, bool benchmark)
{
    if (benchmark)
    {
        return;
    }
    std::int64_t deadline = host.now() + kLatencyWaitBudgetNs;
    bool latencySignalled = !host.hasLatencyObject();
    if (host.quitRequested())
    {
        return;
    }
    for (;;)
    {
        if (host.runLimitReached())
        {
            return;
        }
        const std::int64_t now = host.now();
        if (now > deadline)
        {
            throw std::runtime_error("Presentation latency wait timed out");
        }
        const int cap = EffectiveFrameCap(caps, host.isForeground(), host.remoteSession());
        double waitMs = 0.0;
        if (cap > 0 && nextFrameTime_ != 0)
        {
            waitMs = static_cast<double>(nextFrameTime_ - now) / 1e6;
        }
        if (latencySignalled && waitMs <= 0.0)
        {
            if (cap > 0)
            {
                const auto period = static_cast<std::int64_t>((1.0 / cap) * 1e9);
                if (nextFrameTime_ != 0 && now - nextFrameTime_ < period)
                {
                    nextFrameTime_ += period;
                }
                else
                {
                    nextFrameTime_ = now + period;
                }
            }
            else
            {
                nextFrameTime_ = 0;
            }
            return;
        }
        const bool timer = waitMs > 0.0 && host.ensurePacingTimer();
        std::optional<std::int64_t> due;
        std::uint32_t timeoutMs = kInputPollMs;
        if (timer)
        {
            due = std::max<std::int64_t>(1, static_cast<std::int64_t>(waitMs * 10'000.0));
        }
        else if (waitMs > 0.0)
        {
            timeoutMs = std::min(kInputPollMs, static_cast<std::uint32_t>(std::ceil(waitMs)));
        }
        const PacingWaitOutcome outcome = host.wait(!latencySignalled, due, timeoutMs);
        switch (outcome)
        {
        case PacingWaitOutcome::Failed:
            throw std::runtime_error("Cannot wait for D3D12 presentation pacing");
        case PacingWaitOutcome::LatencySignalled:
            latencySignalled = true;
            break;
        case PacingWaitOutcome::Input:
        {
            const std::int64_t pumpStart = host.now();
            host.pumpMessages();
            deadline += host.now() - pumpStart;
            break;
        }
        case PacingWaitOutcome::TimerOrTimeout:
            break;
        }
        if (host.quitRequested())
        {
            return;
        }
    }
}

} // namespace native
