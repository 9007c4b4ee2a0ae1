/*
 * Paces a series of repeated attempts until enough succeed or something stops it. After start, the
 * caller calls step with the current conditions; true means one attempt is to be sent now, and its
 * answer goes to reply. Only one attempt is open at a time, and the next waits for the pace delay.
 * Each ending goes through stop, which keeps the reason and raises a flag that takeFinished hands
 * out once.
 */
#include "client/features/shop/automation_run.h"

namespace native
{

bool AutomationRun::start(std::uint16_t target, std::uint16_t limit, std::uint64_t now)
{
    if (running_)
        return false;
    // A request of the last run may still be answered: its answer must not count for this one.
    if (awaitingReply_ && now - lastAttempt_ < kReplyWaitMs)
        return false;
    // The target may exceed the limit; such a run can only end short of it.
    if (target == 0 || limit == 0 || limit > 999)
        return false;
    target_ = target;
    limit_ = limit;
    running_ = true;
    awaitingReply_ = false;
    finished_ = false;
    attempts_ = 0;
    successes_ = 0;
    // The first attempt may go out at once.
    nextAllowed_ = now;
    stopReason_ = 0;
    return true;
}

bool AutomationRun::step(const AutomationConditions& c, std::uint64_t now)
{
    if (!running_)
        return false;
    if (!c.mayAct)
    {
        // Checked even while a reply is awaited. awaitingReply_ stays set, which makes start hold
        // off a new run until the old answer can no longer come in time.
        stop(11);
        return false;
    }
    if (awaitingReply_)
    {
        if (now - lastAttempt_ >= kReplyWaitMs)
            stop(9);
        return false;
    }
    // The first failing check gives the reason, so a used-up limit is reported before missing
    // materials. They run before the pace test, so a run can end during the delay.
    if (!c.itemUnchanged)
        stop(6);
    else if (!c.itemPresent)
        stop(5);
    else if (attempts_ >= limit_)
        stop(2);
    else if (!c.resource)
        stop(3);
    else if (!c.affordable)
        stop(4);
    if (!running_ || now < nextAllowed_)
        return false;
    awaitingReply_ = true;
    lastAttempt_ = now;
    ++attempts_;
    return true;
}

void AutomationRun::reply(bool failed, bool success, std::uint64_t now)
{
    // Answers after a stop or without an open attempt are dropped.
    if (!running_ || !awaitingReply_)
        return;
    awaitingReply_ = false;
    if (failed)
    {
        stop(7);
        return;
    }
    if (success)
        ++successes_;
    // Tested here, before step looks at the limit: with target 2 and limit 2, two successes end as
    // finished.
    if (successes_ >= target_)
        stop(1);
    else
        nextAllowed_ = now + kPaceMs;
}

void AutomationRun::cancel()
{
    if (running_)
        stop(10);
}

bool AutomationRun::takeFinished()
{
    const bool was = finished_;
    finished_ = false;
    return was;
}

void AutomationRun::stop(std::uint8_t reason)
{
    running_ = false;
    finished_ = true;
    stopReason_ = reason;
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
    return reason < std::size(texts) ? texts[reason] : u"";
}

} // namespace native
