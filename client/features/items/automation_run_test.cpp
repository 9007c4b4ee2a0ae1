/*
 * Drives AutomationRun with hand-written ticks, so no test waits on a real clock. The tests start
 * a run, ask beginStep for an attempt and play the server by calling recordResult, then read the
 * stop reason and counters. Together they cover refused settings, pacing and the attempt limit,
 * the order of the checks, the ways a reply counts and the restart guard after a cancel.
 */
#include "client/features/items/automation_run.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

TEST(AutomationRun, StartRefusesBadSettings)
{
    AutomationRun run;
    // AutomationSettings takes goal, maxAttempts, untilTarget and onFailure in that order: 1000
    // attempts is one too many, while 999 further down is accepted.
    EXPECT_FALSE(run.start(AutomationSettings{1, 1000, 0, 0}, 0));
    EXPECT_FALSE(run.start(AutomationSettings{1, 0, 0, 0}, 0));
    EXPECT_FALSE(run.start(AutomationSettings{0, 5, 0, 0}, 0));
    EXPECT_TRUE(run.start(AutomationSettings{1, 999, 0, 0}, 0));
    EXPECT_FALSE(run.start(AutomationSettings{1, 5, 0, 0}, 0)) << "already running";
}

TEST(AutomationRun, RetryingFailuresEndAtTheAttemptLimitAfterTheLastReply)
{
    AutomationRun run;
    // onFailure 2 neither stops nor counts a failure, so the goal of 1 is not reached and the
    // limit of 3 ends the run.
    ASSERT_TRUE(run.start(AutomationSettings{1, 3, 0, 2}, 1000));
    std::uint32_t now = 1000;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FALSE(run.beginStep({}, now - 1)) << "paced";
        ASSERT_TRUE(run.beginStep({}, now));
        EXPECT_FALSE(run.beginStep({}, now + 10)) << "one in flight";
        run.recordResult(false, false, false, now + 100);
        // A reply at 1100 plus the 600 ms pause allows the second attempt at 1700; at 1699 the
        // step is still held back.
        now += 100 + AutomationRun::kPaceMs;
    }
    EXPECT_FALSE(run.beginStep({}, now));
    EXPECT_FALSE(run.running());
    EXPECT_EQ(run.stopReason(), kAutomationAttemptLimit);
    EXPECT_EQ(run.failures(), 3);
    EXPECT_EQ(run.repliesReceived(), 3);
    EXPECT_TRUE(run.takeFinished());
    EXPECT_FALSE(run.takeFinished()) << "read once";
}

TEST(AutomationRun, ChecksStopInTheirOrder)
{
    struct Case
    {
        AutomationStepChecks checks;
        std::uint8_t reason;
    };
    // Each row after the first lets one more check pass than the row before, so the reason shows
    // which failing check is looked at first.
    const Case cases[] = {
        {{false, false, false, false, false}, kAutomationNotAllowedHere},
        {{true, false, false, false, false}, kAutomationItemGone},
        {{true, true, false, false, false}, kAutomationItemChanged},
        {{true, true, true, false, false}, kAutomationOutOfMaterials},
        {{true, true, true, true, false}, kAutomationNoGold},
    };
    for (const Case& c : cases)
    {
        AutomationRun run;
        ASSERT_TRUE(run.start(AutomationSettings{1, 5, 0, 0}, 0));
        EXPECT_FALSE(run.beginStep(c.checks, 0));
        EXPECT_EQ(run.stopReason(), c.reason);
    }
    // The item check comes before the attempt limit.
    AutomationRun run;
    // The single attempt is used up and its failure counts 1 of 2 toward the goal, so the run is
    // still alive when both the missing item and the limit could end it.
    ASSERT_TRUE(run.start(AutomationSettings{2, 1, 0, 1}, 0));
    ASSERT_TRUE(run.beginStep({}, 0));
    run.recordResult(false, false, false, 10);
    run.beginStep({true, false, true, true, true}, 1000);
    EXPECT_EQ(run.stopReason(), kAutomationItemGone);
}

TEST(AutomationRun, RepliesCountTowardTheGoalOrTheTarget)
{
    AutomationRun run;
    ASSERT_TRUE(run.start(AutomationSettings{2, 10, 0, 1}, 0));
    ASSERT_TRUE(run.beginStep({}, 0));
    run.recordResult(false, false, false, 50);
    EXPECT_EQ(run.completed(), 1) << "a failure counts with onFailure 1";
    // The reply at 50 plus 600 ms makes 650 the first tick allowed.
    ASSERT_TRUE(run.beginStep({}, 650));
    run.recordResult(false, true, false, 700);
    EXPECT_EQ(run.stopReason(), kAutomationFinished);

    AutomationRun stopper;
    ASSERT_TRUE(stopper.start(AutomationSettings{3, 10, 0, 0}, 0));
    ASSERT_TRUE(stopper.beginStep({}, 0));
    stopper.recordResult(false, false, false, 1);
    EXPECT_EQ(stopper.stopReason(), kAutomationStoppedOnFailure);

    AutomationRun target;
    ASSERT_TRUE(target.start(AutomationSettings{1, 10, 1, 0}, 0));
    ASSERT_TRUE(target.beginStep({}, 0));
    target.recordResult(false, true, false, 1);
    EXPECT_TRUE(target.running()) << "until a target, successes are not counted";
    ASSERT_TRUE(target.beginStep({}, 601));
    target.recordResult(false, true, true, 700);
    EXPECT_EQ(target.stopReason(), kAutomationFinished);
    EXPECT_EQ(target.repliesReceived(), 2);

    AutomationRun refused;
    ASSERT_TRUE(refused.start(AutomationSettings{1, 10, 0, 0}, 0));
    ASSERT_TRUE(refused.beginStep({}, 0));
    refused.recordResult(true, false, false, 1);
    EXPECT_EQ(refused.stopReason(), kAutomationRefused);
    EXPECT_EQ(refused.repliesReceived(), 0);
}

TEST(AutomationRun, CancelWithAReplyOutstandingBlocksARestart)
{
    AutomationRun run;
    // Adding 5000 to this start wraps past zero; the checks at 4999 and 5000 depend on the
    // differences being unsigned.
    const std::uint32_t start = 0xFFFFF000u; // across the counter's wrap
    ASSERT_TRUE(run.start(AutomationSettings{1, 5, 0, 0}, start));
    ASSERT_TRUE(run.beginStep({}, start));
    run.cancel();
    EXPECT_EQ(run.stopReason(), kAutomationCancelled);
    EXPECT_TRUE(run.replyPendingAtStop());
    EXPECT_TRUE(run.restartBlocked(start + 4999));
    EXPECT_FALSE(run.start(AutomationSettings{1, 5, 0, 0}, start + 4999));
    EXPECT_TRUE(run.start(AutomationSettings{1, 5, 0, 0}, start + 5000));

    AutomationRun late;
    ASSERT_TRUE(late.start(AutomationSettings{1, 5, 0, 0}, 0));
    ASSERT_TRUE(late.beginStep({}, 0));
    late.cancel();
    // cancel has already ended the run, so this reply clears the pending mark and counts nothing.
    late.recordResult(false, true, false, 10);
    EXPECT_FALSE(late.restartBlocked(10)) << "the late reply lifts the guard";

    AutomationRun silent;
    ASSERT_TRUE(silent.start(AutomationSettings{1, 5, 0, 0}, 0));
    ASSERT_TRUE(silent.beginStep({}, 0));
    EXPECT_FALSE(silent.beginStep({}, 4999));
    EXPECT_TRUE(silent.running());
    // This call ends the run rather than sending; 5000 ms is the first tick that counts as no
    // reply.
    EXPECT_FALSE(silent.beginStep({}, 5000));
    EXPECT_EQ(silent.stopReason(), kAutomationNoReply);
    EXPECT_FALSE(silent.restartBlocked(5001)) << "no reply: a new start is allowed at once";
    EXPECT_EQ(AutomationStatusText(kAutomationNoReply), u"no reply from the server; the last result is unknown");
    EXPECT_EQ(AutomationStatusText(42), u"running");
}

} // namespace
} // namespace native
