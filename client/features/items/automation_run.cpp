/*
 * Runs a series of paced attempts, one at a time, toward a goal. start resets the counters;
 * beginStep, asked again and again, either ends the run, holds back or books one attempt;
 * recordResult takes the reply, counts it and sets the time of the next attempt. Every ending goes
 * through end, which leaves the reason, the finished mark for takeFinished and whether a reply was
 * still outstanding; restartBlocked uses that last flag to hold off a new run. The overloads with
 * 64-bit times translate into the 32-bit forms.
 */
#include "client/features/items/automation_run.h"

#include <iterator>

namespace native
{

bool AutomationRun::start(const AutomationSettings& settings, std::uint32_t now)
{
    if (running_ || restartBlocked(now))
        return false;
    if (settings.goal == 0 || settings.maxAttempts == 0 || settings.maxAttempts > 999)
        return false;
    goal_ = settings.goal;
    maxAttempts_ = settings.maxAttempts;
    untilTarget_ = settings.untilTarget;
    onFailure_ = settings.onFailure;
    successes_ = failures_ = completed_ = attemptsSent_ = repliesReceived_ = 0;
    finished_ = replyPendingAtStop_ = awaitingReply_ = false;
    stopReason_ = kAutomationRunning;
    running_ = true;
    nextStepTick_ = now;
    return true;
}

void AutomationRun::end(std::uint8_t reason, bool replyPending)
{
    replyPendingAtStop_ = replyPending;
    running_ = false;
    awaitingReply_ = false;
    finished_ = true;
    stopReason_ = reason;
}

bool AutomationRun::beginStep(const AutomationStepChecks& checks, std::uint32_t now)
{
    if (!running_)
        return false;
    // The place is checked even with a reply outstanding, and such an ending keeps the pending
    // mark.
    if (!checks.allowedHere)
    {
        end(kAutomationNotAllowedHere, awaitingReply_);
        return false;
    }
    if (awaitingReply_)
    {
        if (now - lastSendTick_ >= kReplyWaitMs)
            end(kAutomationNoReply, false);
        return false;
    }
    // The first check that fails gives the reason. The chain runs before the pacing test, so a
    // used-up limit ends the run without waiting out the pause.
    if (!checks.itemPresent)
        end(kAutomationItemGone, false);
    else if (!checks.itemUnchanged)
        end(kAutomationItemChanged, false);
    else if (attemptsSent_ >= maxAttempts_)
        end(kAutomationAttemptLimit, false);
    else if (!checks.materialsAvailable)
        end(kAutomationOutOfMaterials, false);
    else if (!checks.goldEnough)
        end(kAutomationNoGold, false);
    // The signed difference keeps the order across the counter's wrap: 1699 against 1700 gives -1,
    // so the step waits.
    if (!running_ || static_cast<std::int32_t>(now - nextStepTick_) < 0)
        return false;
    ++attemptsSent_;
    awaitingReply_ = true;
    lastSendTick_ = now;
    return true;
}

void AutomationRun::recordResult(bool refused, bool success, bool targetReached, std::uint32_t now)
{
    // A late reply to a stopped run lifts the restart guard.
    replyPendingAtStop_ = false;
    if (!running_ || !awaitingReply_)
        return;
    awaitingReply_ = false;
    // A refusal ends the run without touching the reply, success or failure counts.
    if (refused)
    {
        end(kAutomationRefused, false);
        return;
    }
    ++repliesReceived_;
    if (success)
        ++successes_;
    else
        ++failures_;
    if (targetReached)
    {
        end(kAutomationFinished, false);
        return;
    }
    // With a target set, neither successes nor failures move completed_, which stays below the
    // goal of at least 1. Otherwise onFailure 1 counts a failure like a success, 0 ends the run
    // and other values retry.
    if (untilTarget_ == 0)
    {
        if (success || onFailure_ == 1)
            ++completed_;
        else if (onFailure_ == 0)
        {
            end(kAutomationStoppedOnFailure, false);
            return;
        }
    }
    if (completed_ >= goal_)
        end(kAutomationFinished, false);
    else
        nextStepTick_ = now + kPaceMs;
}

void AutomationRun::stop(std::uint8_t reason)
{
    // After a missing reply there is nothing left to wait for, so kAutomationNoReply leaves no
    // restart guard.
    if (running_)
        end(reason, awaitingReply_ && reason != kAutomationNoReply);
}

bool AutomationRun::finish(std::uint8_t reason)
{
    end(reason, awaitingReply_ && reason != kAutomationNoReply);
    return replyPendingAtStop_;
}

void AutomationRun::cancel()
{
    if (running_)
        end(kAutomationCancelled, awaitingReply_);
}

bool AutomationRun::takeFinished()
{
    const bool was = finished_;
    finished_ = false;
    return was;
}

bool AutomationRun::restartBlocked(std::uint32_t now) const
{
    return !running_ && replyPendingAtStop_ && now - lastSendTick_ < kReplyWaitMs;
}

bool AutomationRun::start(std::uint16_t target, std::uint16_t limit, std::uint64_t now)
{
    return start(AutomationSettings{target, limit, 0, 0}, static_cast<std::uint32_t>(now));
}

bool AutomationRun::step(const AutomationConditions& c, std::uint64_t now)
{
    // AutomationConditions lists itemUnchanged before itemPresent and AutomationStepChecks the
    // other way round, so the order written here matters.
    return beginStep({c.mayAct, c.itemPresent, c.itemUnchanged, c.resource, c.affordable},
                     static_cast<std::uint32_t>(now));
}

void AutomationRun::reply(bool failed, bool success, std::uint64_t now)
{
    recordResult(failed, success, false, static_cast<std::uint32_t>(now));
}

std::u16string AutomationStatusText(std::uint8_t reason)
{
    static const char16_t* const texts[] = {u"running",
                                            u"finished",
                                            u"attempt limit reached",
                                            u"out of materials",
                                            u"not enough gold",
                                            u"the item changed",
                                            u"the item is gone",
                                            u"the server refused",
                                            u"stopped on a failure",
                                            u"no reply from the server; the last result is unknown",
                                            u"cancelled",
                                            u"you can no longer do this here"};
    // The table follows the enum's values 0 to 11; 42 falls outside it and reads as running.
    return reason < std::size(texts) ? texts[reason] : u"running";
}

} // namespace native
