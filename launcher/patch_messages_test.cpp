/*
 * Checks the texts and JSON built for the page against exact expected strings, without a window or
 * a real patch run. Time is passed in as plain numbers, so the throttle is tested without waiting.
 * The final message test changes one set of facts step by step, so its checks depend on their
 * order.
 */
#include "launcher/patch_messages.h"

#include <gtest/gtest.h>

namespace launcher
{
namespace
{

// Fields not set here keep their defaults, which is why index and count appear as 0 in the
// expected JSON.
PatchProgress Event(const char* phase, std::uint64_t done, std::uint64_t total)
{
    PatchProgress event;
    event.phase = phase;
    event.done = done;
    event.total = total;
    return event;
}

TEST(PatchMessages, PhaseTitles)
{
    EXPECT_EQ(PatchPhaseTitle(Event("download", 50, 200)), u"Downloading update \u00B7 25%");
    EXPECT_EQ(PatchPhaseTitle(Event("download", 0, 0)), u"Downloading update");
    EXPECT_EQ(PatchPhaseTitle(Event("install", 5, 10)), u"Installing update");
    // A phase without a title of its own falls back to the checking title, and 66.67 is cut to 66,
    // not rounded.
    EXPECT_EQ(PatchPhaseTitle(Event("verify", 2, 3)), u"Checking game files \u00B7 66%");
    EXPECT_EQ(PatchPhaseTitle(Event("rollback", 0, 0)), u"Restoring installation");
    EXPECT_EQ(PatchPhaseTitle(Event("self", 1, 1)), u"Updating launcher \u00B7 100%");
}

TEST(PatchMessages, ProgressIsThrottledPerRun)
{
    PatchProgressPoster poster(1000);
    PatchProgress event = Event("verify", 1, 3);
    event.file = "a \"b\"";
    // The first event of a run carries a new phase; the next of the same phase waits 66 ms.
    EXPECT_TRUE(poster.next(event, 1001));
    // 1066 - 1001 is 65 ms, one short of the limit; the call at 1067 reaches 66 and is posted.
    EXPECT_FALSE(poster.next(event, 1066));
    const auto first = poster.next(event, 1067);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->json,
              "{\"type\":\"patch\",\"phase\":\"verify\",\"file\":\"a \\\"b\\\"\",\"index\":0,\"count\":0,\"done\":1,"
              "\"total\":3}");
    EXPECT_FALSE(first->final);
    EXPECT_FALSE(poster.next(event, 1077));
    // Only 11 ms after the last post, but the phase is new. The next call, 1 ms later, passes
    // because done equals total.
    EXPECT_TRUE(poster.next(Event("download", 1, 3), 1078));
    EXPECT_TRUE(poster.next(Event("download", 3, 3), 1079));
}

TEST(PatchMessages, FinalMessage)
{
    PatchResult paused;
    paused.stop = kTransferPauseRequested;
    paused.mode = "apply";
    paused.version = 4;
    PatchResultFacts facts;
    facts.clientName = "unreal";
    facts.clientPresent = true;
    const PageMessage message = PatchResultMessage(paused, facts);
    EXPECT_TRUE(message.final);
    EXPECT_EQ(message.status, u"Download paused");
    EXPECT_EQ(message.json,
              "{\"type\":\"patch\",\"phase\":\"paused\",\"mode\":\"apply\",\"client\":\"unreal\","
              "\"setupUpgradeAvailable\":false,\"devSkipped\":false,\"pending\":false,\"rollback\":0,\"version\":4,"
              "\"release\":\"\",\"notes\":\"\",\"files\":0,\"bytes\":0,\"remove\":0,\"downloaded\":0,\"changed\":0,"
              "\"removed\":0,\"message\":\"\"}");

    PatchResult done;
    done.ok = true;
    EXPECT_EQ(PatchResultMessage(done, facts).status, u"Client ready");
    EXPECT_TRUE(ResultReadyToPlay(done));
    facts.clientPresent = false;
    EXPECT_EQ(PatchResultMessage(done, facts).status, u"Game client missing");
    done.available = true;
    EXPECT_EQ(PatchResultMessage(done, facts).status, u"Update available");
    EXPECT_FALSE(ResultReadyToPlay(done));
    // The closing flag matters only for a failed result, so a refused rollback is used to show it.
    facts.windowClosing = true;
    EXPECT_EQ(PatchResultMessage(MakeRollbackRefusedResult(), facts).status, u"Installation stopped");
    // The result still has an update available, which shows that the skip text outranks it.
    facts.developerSkip = true;
    EXPECT_EQ(PatchResultMessage(done, facts).status, u"Updates skipped (development)");
    EXPECT_NE(PatchResultMessage(MakeRollbackRefusedResult(), {}).json.find(
                  "\"phase\":\"error\""),
              std::string::npos);
    EXPECT_EQ(TransferRateMessage(true, 1024).json, "{\"type\":\"transfer.rate\",\"ok\":true,\"bandwidthKiB\":1024}");
}

} // namespace
} // namespace launcher
