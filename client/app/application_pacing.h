#pragma once
// Pacing's view of the application: its clock, its flags, and the wait on the swap chain's
// latency object, the pacing timer and the window's input.

#include "client/app/frame_pacing.h"

#include <cstdint>

namespace native
{

class ClientApplication;

class ApplicationPacing final : public PacingHost
{
  public:
    explicit ApplicationPacing(ClientApplication& app) : app_(app) {}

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

  private:
    ClientApplication& app_;
};

} // namespace native
