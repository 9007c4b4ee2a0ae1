#pragma once
// Pacing's view of the application: its clock, its flags, and the wait on the swap chain's
// latency object, the pacing timer and the window's input.

#include "client/app/frame_pacing.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace platform
{
class WaitableTimer;
} // namespace platform

namespace native
{

class ClientWindow;
class FramePresenter;

// What pacing reads of the client; the presenter and the window exist while frames are paced.
struct ApplicationPacingLinks
{
    const std::unique_ptr<FramePresenter>& presenter; // its latency object
    const std::unique_ptr<ClientWindow>& window;      // its input
    const bool& quitRequested;
    std::function<bool()> runLimitReached;
    std::function<bool()> foreground;
    std::function<bool()> remoteSession;
    std::function<void()> pumpMessages;
    // Takes the window's note that the session changed since the last look.
    std::function<bool()> takeSessionChange;
};

class ApplicationPacing final : public PacingHost
{
  public:
    explicit ApplicationPacing(ApplicationPacingLinks links);
    ~ApplicationPacing() override;
    ApplicationPacing(const ApplicationPacing&) = delete;
    ApplicationPacing& operator=(const ApplicationPacing&) = delete;

    std::int64_t now() override;
    bool quitRequested() override;
    bool runLimitReached() override;
    bool isForeground() override;
    bool remoteSession() override;
    bool hasLatencyObject() override;
    void pumpMessages() override;
    bool ensurePacingTimer() override;
    bool armPacingTimer(std::int64_t due100ns) override;
    PacingWaitOutcome wait(bool latencyObject, bool timer, std::uint32_t timeoutMs) override;
    bool takeSessionChange() override;

    // The timer goes with the device, before the window.
    void releaseTimer() { pacingTimer_.reset(); }

  private:
    ApplicationPacingLinks links_;
    std::unique_ptr<platform::WaitableTimer> pacingTimer_;
    bool pacingTimerTried_ = false;
};

} // namespace native
