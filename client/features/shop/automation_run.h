#pragma once
// A paced run of requests that each wait for their answer: one in flight at a time, the next
// 600 ms after a success, 5000 ms to answer, and a stop reason when it ends. The Reward
// Center's claims use it.

#include <cstdint>
#include <string>

namespace native
{

struct AutomationConditions
{
    bool mayAct = true;        // false stops with reason 11
    bool itemUnchanged = true; // false stops with reason 6
    bool itemPresent = true;   // false stops with reason 5
    bool resource = true;      // false stops with reason 3
    bool affordable = true;    // false stops with reason 4
};

class AutomationRun
{
  public:
    static constexpr std::uint64_t kReplyWaitMs = 5000;
    static constexpr std::uint64_t kPaceMs = 600;

    bool start(std::uint16_t target, std::uint16_t limit, std::uint64_t now);
    // True when a request is to be sent now (it then awaits its reply).
    bool step(const AutomationConditions& conditions, std::uint64_t now);
    void reply(bool failed, bool success, std::uint64_t now);
    void cancel();
    bool takeFinished();

    bool running() const { return running_; }
    bool awaitingReply() const { return awaitingReply_; }
    std::uint8_t stopReason() const { return stopReason_; }
    std::uint16_t attempts() const { return attempts_; }
    std::uint16_t successes() const { return successes_; }

  private:
    void stop(std::uint8_t reason);

    std::uint16_t target_ = 0;
    std::uint16_t limit_ = 0;
    bool running_ = false;
    bool awaitingReply_ = false;
    bool finished_ = false;
    std::uint16_t attempts_ = 0;
    std::uint16_t successes_ = 0;
    std::uint64_t lastAttempt_ = 0;
    std::uint64_t nextAllowed_ = 0;
    std::uint8_t stopReason_ = 0;
};

// "running", "finished", ... by stop reason (0-11).
std::u16string AutomationStatusText(std::uint8_t reason);

} // namespace native
