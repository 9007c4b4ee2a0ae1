// Pacing's view of the application.

#include "client/app/application_pacing.h"

#include "client/app/client_application.h"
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

std::int64_t ApplicationPacing::now()
{
    return MonotonicNanoseconds();
}

bool ApplicationPacing::quitRequested()
{
    return app_.quitRequested_;
}

bool ApplicationPacing::runLimitReached()
{
    return app_.runLimitReached(now());
}

bool ApplicationPacing::isForeground()
{
    return app_.isForeground();
}

bool ApplicationPacing::remoteSession()
{
    return app_.routing().remoteSession;
}

bool ApplicationPacing::hasLatencyObject()
{
    return app_.presenter_->latencyDescriptor() >= 0;
}

void ApplicationPacing::pumpMessages()
{
    app_.pumpMessages();
}

bool ApplicationPacing::ensurePacingTimer()
{
    if (!app_.pacingTimer_ && !app_.pacingTimerTried_)
    {
        // Only one kind of timer exists here; a timer that cannot be had is tolerated
        // and the wait falls back to short time-outs.
        app_.pacingTimerTried_ = true;
        if (std::optional<platform::WaitableTimer> timer = platform::WaitableTimer::Create(true))
        {
            app_.pacingTimer_ = std::make_unique<platform::WaitableTimer>(std::move(*timer));
        }
    }
    return app_.pacingTimer_ != nullptr;
}

bool ApplicationPacing::armPacingTimer(std::int64_t due100ns)
{
    return app_.pacingTimer_ && app_.pacingTimer_->setRelative(due100ns);
}

PacingWaitOutcome ApplicationPacing::wait(bool latencyObject, bool timer, std::uint32_t timeoutMs)
{
    std::vector<int> descriptors;
    if (latencyObject)
    {
        descriptors.push_back(app_.presenter_->latencyDescriptor());
    }
    if (timer)
    {
        descriptors.push_back(app_.pacingTimer_->fd());
    }
    const std::uint32_t result =
        platform::WaitForObjectsOrInput(descriptors, timeoutMs, app_.window_->inputDescriptor());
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
    if (timer && result == platform::kWaitObject0 + descriptors.size() - 1)
    {
        app_.pacingTimer_->reset();
    }
    return PacingWaitOutcome::TimerOrTimeout;
}

} // namespace native
