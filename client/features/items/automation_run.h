#pragma once
// The small state machine behind every automated item service: it paces the attempts (one in
// flight, the next 600 ms after its reply), gives a reply 5000 ms, counts attempts against a
// goal and a limit and keeps why the run ended. It sends nothing itself: its owner asks each
// frame whether to send, reports each reply and reads the ending once. Ticks are 32-bit
// milliseconds; differences are taken unsigned so they survive the wrap.

#include <cstdint>
#include <string>

namespace native
{

// Why a run ended (0 while it runs).
enum AutomationStopReason : std::uint8_t
{
    kAutomationRunning = 0,
    kAutomationFinished = 1,
    kAutomationAttemptLimit = 2,
    kAutomationOutOfMaterials = 3,
    kAutomationNoGold = 4,
    kAutomationItemChanged = 5,
    kAutomationItemGone = 6,
    kAutomationRefused = 7,
    kAutomationStoppedOnFailure = 8,
    kAutomationNoReply = 9,
    kAutomationCancelled = 10,
    kAutomationNotAllowedHere = 11,
};

struct AutomationSettings
{
    std::uint16_t goal = 1;
    std::uint16_t maxAttempts = 20;
    std::uint8_t untilTarget = 0;
    std::uint8_t onFailure = 0; // 0 stop, 1 count it, other: try the same step again
};

struct AutomationStepChecks
{
    bool allowedHere = true;
    bool itemPresent = true;
    bool itemUnchanged = true;
    bool materialsAvailable = true;
    bool goldEnough = true;
};

// The short form the reward claims use: "may act" and "resource" only.
struct AutomationConditions
{
    bool mayAct = true;
    bool itemUnchanged = true;
    bool itemPresent = true;
    bool resource = true;
    bool affordable = true;
};

class AutomationRun
{
  public:
    static constexpr std::uint32_t kReplyWaitMs = 5000;
    static constexpr std::uint32_t kPaceMs = 600;

    bool start(const AutomationSettings& settings, std::uint32_t now);
    // True when the owner sends one attempt now.
    bool beginStep(const AutomationStepChecks& checks, std::uint32_t now);
    void recordResult(bool refused, bool success, bool targetReached, std::uint32_t now);
    void stop(std::uint8_t reason);
    // As stop, also when not running; the new replyPendingAtStop.
    bool finish(std::uint8_t reason);
    void cancel();
    bool takeFinished();
    bool restartBlocked(std::uint32_t now) const;

    // A goal of target successes within limit attempts; a failure counts as a refusal.
    bool start(std::uint16_t target, std::uint16_t limit, std::uint64_t now);
    bool step(const AutomationConditions& conditions, std::uint64_t now);
    void reply(bool failed, bool success, std::uint64_t now);

    bool running() const { return running_; }
    bool awaitingReply() const { return awaitingReply_; }
    bool replyPendingAtStop() const { return replyPendingAtStop_; }
    std::uint8_t stopReason() const { return stopReason_; }
    std::uint16_t goal() const { return goal_; }
    std::uint16_t maxAttempts() const { return maxAttempts_; }
    std::uint16_t completed() const { return completed_; }
    std::uint16_t attempts() const { return attemptsSent_; }
    std::uint16_t attemptsSent() const { return attemptsSent_; }
    std::uint16_t repliesReceived() const { return repliesReceived_; }
    std::uint16_t successes() const { return successes_; }
    std::uint16_t failures() const { return failures_; }
    std::uint32_t lastSendTick() const { return lastSendTick_; }
    std::uint32_t nextStepTick() const { return nextStepTick_; }

  private:
    void end(std::uint8_t reason, bool replyPending);

    std::uint16_t goal_ = 1;
    std::uint16_t maxAttempts_ = 20;
    std::uint8_t untilTarget_ = 0;
    std::uint8_t onFailure_ = 0;
    bool running_ = false;
    bool awaitingReply_ = false;
    bool finished_ = false;
    bool replyPendingAtStop_ = false;
    std::uint16_t completed_ = 0;
    std::uint16_t attemptsSent_ = 0;
    std::uint16_t repliesReceived_ = 0;
    std::uint16_t successes_ = 0;
    std::uint16_t failures_ = 0;
    std::uint32_t lastSendTick_ = 0;
    std::uint32_t nextStepTick_ = 0;
    std::uint8_t stopReason_ = 0;
};

// "running", "finished", ... by stop reason; "running" for any other value.
std::u16string AutomationStatusText(std::uint8_t reason);

} // namespace native
