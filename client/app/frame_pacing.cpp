/*
 * Decides when the next frame may be drawn, and bounds waits on background tasks. The pacer
 * repeats one host wait until two conditions hold together: the latency object has signalled, or
 * there is none, and the scheduled time has come. The schedule stays in the pacer between calls,
 * while focus and session state are asked again on each pass, so a change during a wait counts
 * from the next pass.
 */
#include "client/app/frame_pacing.h"

#include "client/app/frame_clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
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
    // For example, 144 with 30 gives 30, 0 with 30 gives 30, and 144 with 0 stays 144.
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
        if (host.takeSessionChange())
        {
            clearSchedule();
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
                // Less than a period late, the schedule advances from its own time, so small
                // delays do not add up: at cap 100, due at 100 ms and drawn at 103, the next frame
                // is due at 110. Drawn at 125, it is due at 135, with no burst to catch up.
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
        // A timer that exists but cannot be armed falls back to time-outs as short as the
        // wait, like no timer at all: the poll interval would otherwise hold the cap too long.
        const bool timerArmed =
            waitMs > 0.0 && host.ensurePacingTimer() &&
            host.armPacingTimer(std::max<std::int64_t>(1, static_cast<std::int64_t>(waitMs * 10'000.0)));
        std::uint32_t timeoutMs = kInputPollMs;
        if (waitMs > 0.0 && !timerArmed)
        {
            timeoutMs = static_cast<std::uint32_t>(std::min<double>(kInputPollMs, std::ceil(waitMs)));
        }
        const PacingWaitOutcome outcome = host.wait(!latencySignalled, timerArmed, timeoutMs);
        switch (outcome)
        {
        case PacingWaitOutcome::Failed:
            throw std::runtime_error("Cannot wait for D3D12 presentation pacing");
        case PacingWaitOutcome::LatencySignalled:
            // Remembered for the rest of this call: later passes wait for the cap alone.
            latencySignalled = true;
            break;
        case PacingWaitOutcome::Input:
        {
            const std::int64_t pumpStart = host.now();
            host.pumpMessages();
            // Time spent handling messages is not held against the swap chain: a pump of 2 s moves
            // the deadline 2 s later.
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

bool WaitUntilDeadline(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                       std::int64_t timeoutSeconds, const TaskState& task)
{
    constexpr std::int64_t kLatest = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kLongestSliceMs = 86'400'000;
    const std::int64_t start = MonotonicNanoseconds();
    const std::int64_t timeout = std::max<std::int64_t>(0, timeoutSeconds);
    // Compared by division, since multiplying a huge time-out first would overflow; such a
    // deadline becomes the largest clock value.
    const std::int64_t deadline =
        timeout > (kLatest - start) / 1'000'000'000 ? kLatest : start + timeout * 1'000'000'000;
    if (task.ready)
    {
        return true;
    }
    for (;;)
    {
        const std::int64_t now = MonotonicNanoseconds();
        if (now >= deadline)
        {
            return task.ready;
        }
        const std::int64_t remaining = deadline - now;
        // Rounded up so that a last fraction of a millisecond still sleeps instead of spinning: 1
        // ns left waits 1 ms.
        const std::int64_t remainingMs = remaining / 1'000'000 + (remaining % 1'000'000 != 0 ? 1 : 0);
        // Releases the lock while it sleeps, which lets the task set its flag, and holds it again
        // on return. A wake-up with the task not ready goes round the loop.
        condition.wait_for(lock, std::chrono::milliseconds(std::min(remainingMs, kLongestSliceMs)));
        if (task.ready)
        {
            return true;
        }
    }
}

} // namespace native
