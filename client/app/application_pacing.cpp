// Pacing's view of the application.

#include "client/app/application_pacing.h"

#include "client/app/client_window.h"
#include "client/app/frame_clock.h"
#include "client/app/frame_presenter.h"
#include "client/app/main_window.h"
#include "client/app/mouse_routing.h"
#include "platform/waitable_timer.h"
#include "platform/window.h"

#include <memory>
#include <optional>
#include <vector>

namespace native
{

ApplicationPacing::ApplicationPacing(ApplicationPacingLinks links) : links_(std::move(links)) {}

ApplicationPacing::~ApplicationPacing() = default;

std::int64_t ApplicationPacing::now()
{
    return MonotonicNanoseconds();
}

bool ApplicationPacing::quitRequested()
{
    return links_.quitRequested;
}

bool ApplicationPacing::runLimitReached()
{
    return links_.runLimitReached();
}

bool ApplicationPacing::isForeground()
{
    return links_.foreground();
}

bool ApplicationPacing::remoteSession()
{
    return links_.remoteSession();
}

bool ApplicationPacing::hasLatencyObject()
{
    // A negative descriptor means the presenter has no latency object to wait on.
    return links_.presenter->latencyDescriptor() >= 0;
}

void ApplicationPacing::pumpMessages()
{
    links_.pumpMessages();
}

bool ApplicationPacing::takeSessionChange()
{
    // This callback may be left unset, and then no change is reported.
    return links_.takeSessionChange && links_.takeSessionChange();
}

bool ApplicationPacing::ensurePacingTimer()
{
    // Creation is tried once only; after a failure each later call returns false without trying
    // again.
    if (!pacingTimer_ && !pacingTimerTried_)
    {
        // Only one kind of timer exists here; a timer that cannot be had is tolerated
        // and the wait falls back to short time-outs.
        pacingTimerTried_ = true;
        if (std::optional<platform::WaitableTimer> timer = platform::WaitableTimer::Create(true))
        {
            pacingTimer_ = std::make_unique<platform::WaitableTimer>(std::move(*timer));
        }
    }
    return pacingTimer_ != nullptr;
}

bool ApplicationPacing::armPacingTimer(std::int64_t due100ns)
{
    // Without a timer this returns false instead of failing.
    return pacingTimer_ && pacingTimer_->setRelative(due100ns);
}

// The wait reports an index into descriptors, with input one past the end. With both objects,
// latency is 0, the timer 1 and input 2; with the timer alone, the timer is 0 and input 1. Pass
// timer as true only after ensurePacingTimer has returned true, since the timer is used here
// unchecked.
PacingWaitOutcome ApplicationPacing::wait(bool latencyObject, bool timer, std::uint32_t timeoutMs)
{
    std::vector<int> descriptors;
    if (latencyObject)
    {
        descriptors.push_back(links_.presenter->latencyDescriptor());
    }
    if (timer)
    {
        descriptors.push_back(pacingTimer_->fd());
    }
    const std::uint32_t result =
        platform::WaitForObjectsOrInput(descriptors, timeoutMs, links_.window->inputDescriptor());
    if (result == platform::kWaitFailed)
    {
        return PacingWaitOutcome::Failed;
    }
    if (result == platform::kWaitObject0 + descriptors.size())
    {
        return PacingWaitOutcome::Input;
    }
    if (latencyObject && result == platform::kWaitObject0)
    {
        return PacingWaitOutcome::LatencySignalled;
    }
    // The timer was added last, so it is always at size - 1. It is reset so that this expiry does
    // not end the next wait at once.
    if (timer && result == platform::kWaitObject0 + descriptors.size() - 1)
    {
        pacingTimer_->reset();
    }
    // An expired timer and a plain time-out give the same outcome, so callers cannot tell them
    // apart.
    return PacingWaitOutcome::TimerOrTimeout;
}

} // namespace native
