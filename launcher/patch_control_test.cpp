#include "launcher/patch_control.h"

#include "launcher/launcher_state.h"
#include "launcher/patch_test_site.h"
#include "launcher/update_guards.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace launcher
{
namespace
{

using testing::PatchSite;

TEST(PatchControl, OneRunAtATimeWithProgressAndAFinalMessage)
{
    PatchSite site;
    update_server::PatchListSpec spec;
    spec.files = {{"a.bin", testing::NoiseBytes(100000, 1)}};
    site.publish(spec);

    std::mutex lock;
    std::vector<PageMessage> messages;
    PatchJob job;
    job.site = site.site();
    job.gameFolder = site.game();
    job.post = [&](const PageMessage& message) {
        std::lock_guard guard(lock);
        messages.push_back(message);
    };
    job.describeClient = [](PatchResultFacts& facts) {
        facts.clientName = "unreal";
        facts.clientPresent = true;
    };
    EXPECT_FALSE(StartPatch(job, PatchMode::Apply, false, true)); // a game is starting
    ASSERT_TRUE(StartPatch(job, PatchMode::Apply, false, false));
    EXPECT_FALSE(StartPatch(job, PatchMode::Apply, false, false));
    for (int i = 0; i < 500; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::lock_guard guard(lock);
        if (!messages.empty() && messages.back().final)
        {
            break;
        }
    }
    std::lock_guard guard(lock);
    ASSERT_FALSE(messages.empty());
    EXPECT_TRUE(messages.front().json.starts_with("{\"type\":\"patch\",\"phase\":\"manifest\""));
    const PageMessage& last = messages.back();
    ASSERT_TRUE(last.final);
    EXPECT_EQ(last.status, u"Client ready");
    EXPECT_TRUE(last.json.starts_with("{\"type\":\"patch\",\"phase\":\"done\",\"mode\":\"\",\"client\":\"unreal\""))
        << last.json;
    EXPECT_EQ(PatchControls().readyToPlay.load(), 1);
    EXPECT_EQ(PatchControls().busy.load(), 1);
    PatchFinalMessageArrived();
    EXPECT_EQ(PatchControls().busy.load(), 0);
    EXPECT_EQ(site.read("a.bin"), spec.files[0].bytes);
}

TEST(PatchControl, TransferCommands)
{
    PatchSite site;
    LauncherState& state = State();
    state.iniPath = site.temp() / "launcher.ini";
    std::vector<PageMessage> messages;
    PatchJob job;
    job.site = site.site();
    job.gameFolder = site.game();
    job.post = [&](const PageMessage& message) { messages.push_back(message); };

    HandleTransferCommand(state, job, "patch.bandwidth", {{"kib", "300"}}, false, true);
    HandleTransferCommand(state, job, "patch.bandwidth", {{"kib", "1024"}}, false, true);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].json, "{\"type\":\"transfer.rate\",\"ok\":false,\"bandwidthKiB\":0}");
    EXPECT_EQ(messages[1].json, "{\"type\":\"transfer.rate\",\"ok\":true,\"bandwidthKiB\":1024}");
    EXPECT_EQ(state.transferControls.limitKiB.load(), 1024);

    // No run and no saved pause: the page hears that nothing could be cleared.
    HandleTransferCommand(state, job, "patch.cancel", {}, false, true);
    EXPECT_TRUE(messages.back().json.starts_with("{\"type\":\"window.error\""));
    platform::CreateFolders(TransferHoldPath(job.site, job.gameFolder, job.channel).parent_path());
    std::ofstream(TransferHoldPath(job.site, job.gameFolder, job.channel)) << "apply";
    HandleTransferCommand(state, job, "patch.cancel", {}, false, true);
    EXPECT_EQ(messages.back().json, "{\"type\":\"patch\",\"phase\":\"cancelled\"}");
    EXPECT_EQ(messages.back().status, u"Download cancelled");
    // A pause outside downloads is refused.
    HandleTransferCommand(state, job, "patch.pause", {}, false, true);
    EXPECT_EQ(state.transferControls.state.load(), kTransferIdle);
    SetTransferLimit(state.transferControls, 0);
}

} // namespace
} // namespace launcher
