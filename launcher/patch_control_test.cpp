#include "launcher/patch_control.h"

#include "launcher/launcher_settings.h"
#include "launcher/launcher_state.h"
#include "launcher/patch_test_site.h"
#include "launcher/update_guards.h"
#include "shared/launcher_helpers.h"

#include "platform/folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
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

// Resets the process-wide flags a test leaves behind.
void ResetPatchControls()
{
    PatchControls().busy = 0;
    PatchControls().stop = 0;
    PatchControls().closeAfterPatch = 0;
    PatchControls().readyToPlay = 0;
    PatchControls().updatePending = 0;
}

// A window run reads its settings: the developer skip for staff, and the rollback hold, which
// a site without an answer keeps and a site that says "not staff" releases.
TEST(PatchControl, WindowRunsHonourDeveloperSkipAndRollbackHold)
{
    PatchSite site;
    update_server::PatchListSpec published;
    published.files = {{"a.bin", testing::NoiseBytes(5000, 2)}};
    site.publish(published);
    LauncherState state;
    state.iniPath = site.temp() / "launcher.ini";
    state.gameFolder = site.game();
    std::vector<PageMessage> messages;
    StaffAnswer staff;
    PatchJob job;
    job.site = site.site();
    job.gameFolder = site.game();
    job.settings = &state;
    job.post = [&](const PageMessage& message) { messages.push_back(message); };
    job.checkStaff = [&] { return staff; };
    ResetPatchControls();

    ASSERT_TRUE(WriteLauncherString(state, u"DevSkipUpdates", u"1"));
    staff = {true, true};
    RunPatchWorker(job, PatchMode::Apply, false);
    ASSERT_FALSE(messages.empty());
    EXPECT_TRUE(messages.back().final);
    EXPECT_NE(messages.back().json.find("\"phase\":\"done\""), std::string::npos);
    EXPECT_NE(messages.back().json.find("\"devSkipped\":true"), std::string::npos);
    EXPECT_EQ(messages.back().status, u"Updates skipped (development)");
    EXPECT_FALSE(std::filesystem::exists(site.game() / "a.bin"));
    ASSERT_TRUE(WriteLauncherString(state, u"DevSkipUpdates", std::nullopt));

    ASSERT_TRUE(WriteLauncherString(state, u"RollbackPatch", u"7"));
    staff = {false, false};
    RunPatchWorker(job, PatchMode::Apply, false);
    EXPECT_NE(messages.back().json.find("\"message\":\"This PC is held on patch 7. The website could not confirm a "
                                        "staff sign-in. Try again, or return to the latest patch.\""),
              std::string::npos)
        << messages.back().json;
    EXPECT_EQ(ReadRollbackPatchSetting(state), 7);

    staff = {false, true};
    RunPatchWorker(job, PatchMode::Apply, false);
    EXPECT_EQ(ReadRollbackPatchSetting(state), 0);
    EXPECT_NE(messages.back().json.find("\"phase\":\"done\""), std::string::npos) << messages.back().json;
    EXPECT_EQ(site.read("a.bin"), published.files[0].bytes);
    ResetPatchControls();
}

TEST(PatchControl, RollbackDevSkipAndUpdateRestartCommands)
{
    PatchSite site;
    LauncherState state;
    state.iniPath = site.temp() / "launcher.ini";
    state.gameFolder = site.game();
    std::vector<PageMessage> messages;
    PatchJob job;
    job.site = site.site();
    job.gameFolder = site.game();
    job.post = [&](const PageMessage& message) { messages.push_back(message); };
    ResetPatchControls();

    const std::string idle =
        "{\"type\":\"rollback\",\"error\":\"A patch can be rolled back when the launcher is idle.\"}";
    for (const char* patch : {"", "1234567890", "7a", "-7"})
    {
        messages.clear();
        HandleRollbackCommand(state, job, "rollback.apply", {{"patch", patch}}, false, {});
        ASSERT_EQ(messages.size(), 1u) << patch;
        EXPECT_EQ(messages[0].json, idle) << patch;
    }
    messages.clear();
    HandleRollbackCommand(state, job, "rollback.list", {}, true, {}); // --no-patch
    HandleRollbackCommand(state, job, "rollback.clear", {}, false, {true, 0}); // a game is starting
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(ReadRollbackPatchSetting(state), 0);

    // The list needs staff; without an installed account check the site gave no answer.
    ListRollbackPatches(job);
    EXPECT_EQ(messages.back().json,
              "{\"type\":\"rollback\",\"error\":\"The website could not confirm a staff sign-in.\"}");

    PatchControls().busy = 1;
    messages.clear();
    HandleDevSkipCommand(state, job, {{"enabled", "true"}}, {});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].json, "{\"type\":\"window.error\",\"message\":\"The launcher could not save that choice. Try "
                                "again when it is idle.\"}");
    PatchControls().busy = 0;
    PatchControls().readyToPlay = 1;
    HandleDevSkipCommand(state, job, {{"enabled", "true"}}, {});
    EXPECT_EQ(ReadLauncherInt(state, u"DevSkipUpdates", 0), 1);
    EXPECT_EQ(PatchControls().readyToPlay.load(), 0);
    HandleDevSkipCommand(state, job, {{"enabled", "false"}}, {});
    EXPECT_EQ(ReadLauncherString(state, u"DevSkipUpdates", u"absent"), u"absent");

    // update.restart: nothing without a staged update; the deferred run when no game runs;
    // with games running only a confirmed restart asks them to close.
    int deferred = 0;
    int closes = 0;
    const auto restart = [&](const char* confirmed, std::int32_t running) {
        HandleUpdateRestartCommand({{"confirmed", confirmed}}, {false, running}, [&] { ++deferred; },
                                   [&] { ++closes; });
    };
    restart("true", 0);
    EXPECT_EQ(deferred + closes, 0);
    PatchControls().updatePending = 1;
    restart("false", 0);
    restart("false", 2);
    restart("true", 2);
    EXPECT_EQ(deferred, 1);
    EXPECT_EQ(closes, 1);

    // The deferred run waits for a game start to finish and takes the pending update once.
    EXPECT_FALSE(HandleDeferredRun(job, {true, 0}));
    EXPECT_EQ(PatchControls().updatePending.load(), 1);
    PatchControls().busy = 1;
    EXPECT_FALSE(HandleDeferredRun(job, {}));
    PatchControls().busy = 0;
    PatchControls().updatePending = 0;
    EXPECT_FALSE(HandleDeferredRun(job, {}));

    // Closing the window during a run waits for its final message, which then closes it.
    PatchControls().busy = 1;
    EXPECT_FALSE(PatchWindowMayClose());
    EXPECT_EQ(PatchControls().stop.load(), 1);
    EXPECT_TRUE(PatchFinalMessageArrived(&state).closeWindow);
    ResetPatchControls();
    EXPECT_TRUE(PatchWindowMayClose());
}

// The release programs as logging stubs in an installation, the launcher in slot A.
class ReleaseControl : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "LUMARIS_SERVICE_DIR"})
        {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("XDG_DATA_HOME", (temp_ / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (temp_ / "config").c_str(), 1);
        std::filesystem::create_directories(temp_ / "services");
        setenv("LUMARIS_SERVICE_DIR", (temp_ / "services").c_str(), 1);
        platform::SetExecutablePathForTesting(root() / "Launcher" / "A" / "LumarisLauncher");
        state_.iniPath = temp_ / "launcher.ini";
        state_.gameFolder = root() / "Game" / "Runtime";
        std::filesystem::create_directories(state_.gameFolder);
        std::filesystem::create_directories(root() / "Game" / "State");
        std::ofstream(root() / "Game" / "State" / "state") << "generation=3\n";
        EXPECT_TRUE(WriteLauncherString(state_, u"ReleaseChannel", u"https://u/c"));
        job_.site = "http://127.0.0.1:9";
        job_.gameFolder = state_.gameFolder;
        job_.settings = &state_;
        job_.post = [this](const PageMessage& message) { messages_.push_back(message); };
        ResetPatchControls();
    }
    void TearDown() override
    {
        ResetPatchControls();
        platform::SetExecutablePathForTesting(std::nullopt);
        for (const auto& [name, value] : saved_)
        {
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        }
    }

    std::filesystem::path root() const { return temp_ / "Lumaris"; }
    void stub(const std::string& name, const std::string& body)
    {
        const std::filesystem::path path = root() / "Launcher" / "Supervisor" / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "#!/bin/sh\necho \"$(basename \"$0\") $*\" >> '" << (temp_ / "log").string() << "'\n"
                            << body;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    std::string log() const { return ReadFileBytes(temp_ / "log"); }

    platform::TestTempFolder temp_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    LauncherState state_;
    PatchJob job_;
    std::vector<PageMessage> messages_;
};

TEST_F(ReleaseControl, CheckDefersWhileTheInstalledBuildIsAcceptedElseUpdates)
{
    stub("LumarisSupervisor", "case \"$*\" in *--check*) echo 'installed build accepted';; *) echo 'progress 1 2'; "
                              "echo 'fetched r4';; esac\n");
    stub("LumarisUpdateHelper", "echo installed\n");
    PatchResult ran;
    ran.ok = true;

    ASSERT_TRUE(WriteLauncherString(state_, u"StageWhilePlaying", u"1"));
    PageMessage last = ShowPatchResult(ran, job_, PatchMode::Check, false);
    EXPECT_TRUE(last.final);
    EXPECT_EQ(messages_.front().json, "{\"type\":\"patch\",\"phase\":\"release\"}");
    EXPECT_EQ(messages_.front().status, u"Installing signed release");
    EXPECT_NE(last.json.find("\"pending\":true"), std::string::npos) << last.json;
    EXPECT_NE(last.json.find("\"message\":\"A newer release is downloading in the background. It installs when the "
                             "game is closed.\""),
              std::string::npos)
        << last.json;
    EXPECT_EQ(log().find("LumarisUpdateHelper"), std::string::npos) << log();

    // Without staging while playing the update runs at once and reports its steps.
    ASSERT_TRUE(WriteLauncherString(state_, u"StageWhilePlaying", u"0"));
    PatchControls().updatePending = 1;
    messages_.clear();
    last = ShowPatchResult(ran, job_, PatchMode::Check, false);
    EXPECT_NE(last.json.find("\"phase\":\"done\""), std::string::npos) << last.json;
    EXPECT_NE(last.json.find("\"pending\":false"), std::string::npos);
    EXPECT_NE(last.json.find("\"version\":3"), std::string::npos);
    EXPECT_EQ(PatchControls().updatePending.load(), 0);
    EXPECT_NE(log().find("LumarisUpdateHelper " + root().string() + "/Game install"), std::string::npos) << log();
    const auto step = std::find_if(messages_.begin(), messages_.end(), [](const PageMessage& message) {
        return message.json == "{\"type\":\"patch\",\"phase\":\"release\",\"step\":\"download\",\"done\":1,\"total\":2}";
    });
    EXPECT_NE(step, messages_.end());

    // A failed install is the run's error; a stopped run never starts the programs.
    stub("LumarisUpdateHelper", "echo 'error: The disk is full.'; exit 1\n");
    last = ShowPatchResult(ran, job_, PatchMode::Apply, false);
    EXPECT_NE(last.json.find("\"phase\":\"error\""), std::string::npos) << last.json;
    EXPECT_NE(last.json.find("The disk is full."), std::string::npos) << last.json;
    std::filesystem::remove(temp_ / "log");
    PatchControls().stop = 1;
    last = ShowPatchResult(ran, job_, PatchMode::Apply, false);
    EXPECT_NE(last.json.find("\"message\":\"Installation stopped.\""), std::string::npos) << last.json;
    EXPECT_EQ(last.status, u"Installation stopped");
    EXPECT_EQ(log(), "");
}

TEST_F(ReleaseControl, BackgroundStagingMarksTheUpdatePendingAndTellsThePage)
{
    stub("LumarisSupervisor", "echo 'fetched r4'\n");
    ASSERT_TRUE(WriteLauncherString(state_, u"StageWhilePlaying", u"1"));
    ASSERT_TRUE(WriteLauncherString(state_, u"StageLimitKBps", u"8"));
    GameActivity games{false, 1};
    int deferred = 0;
    AutoUpdateContext context;
    context.settings = &state_;
    context.games = [&] { return games; };
    context.post = job_.post;
    context.postDeferredRun = [&] { ++deferred; };

    EXPECT_TRUE(RunAutoUpdatePass(context));
    EXPECT_NE(log().find("--background --limit 8192"), std::string::npos) << log();
    EXPECT_EQ(PatchControls().updatePending.load(), 1);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].json, "{\"type\":\"update\",\"phase\":\"ready\"}");
    EXPECT_EQ(messages_[0].status, u"Update ready");
    games = {};
    EXPECT_TRUE(RunAutoUpdatePass(context));
    EXPECT_EQ(deferred, 1);

    // Nothing is staged while a game runs without StageWhilePlaying, or with AutoUpdate off.
    games = {false, 1};
    ASSERT_TRUE(WriteLauncherString(state_, u"StageWhilePlaying", u"0"));
    EXPECT_FALSE(RunAutoUpdatePass(context));
    games = {};
    ASSERT_TRUE(WriteLauncherString(state_, u"AutoUpdate", u"0"));
    EXPECT_FALSE(RunAutoUpdatePass(context));
}

// A saved launcher that could not be installed: with a release channel this launcher stays
// and the game still gets its release step; without one the page hears it needs attention.
TEST_F(ReleaseControl, ARestartThatFailsKeepsThisLauncher)
{
    stub("LumarisSupervisor", "echo 'up to date'\n");
    std::mutex lock;
    job_.post = [&](const PageMessage& message) {
        std::lock_guard guard(lock);
        messages_.push_back(message);
    };
    PatchControls().closeAfterPatch = 1;
    EXPECT_TRUE(FinishLauncherRestart(job_, [] { return false; }));
    PatchControls().closeAfterPatch = 0;
    EXPECT_TRUE(FinishLauncherRestart(job_, [] { return true; }));

    EXPECT_FALSE(FinishLauncherRestart(job_, [] { return false; }));
    for (int i = 0; i < 500; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::lock_guard guard(lock);
        if (!messages_.empty() && messages_.back().final)
        {
            break;
        }
    }
    {
        std::lock_guard guard(lock);
        ASSERT_FALSE(messages_.empty());
        EXPECT_TRUE(messages_.back().final);
        EXPECT_NE(messages_.back().json.find("\"phase\":\"done\""), std::string::npos) << messages_.back().json;
        EXPECT_NE(messages_.back().json.find("The launcher update could not be installed, so this launcher stays."),
                  std::string::npos);
        messages_.clear();
    }

    ASSERT_TRUE(WriteLauncherString(state_, u"ReleaseChannel", std::nullopt));
    EXPECT_FALSE(FinishLauncherRestart(job_, [] { return false; }));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].json, "{\"type\":\"patch\",\"phase\":\"error\",\"message\":\"The launcher could not replace "
                                 "itself. Close it and start it again.\"}");
    EXPECT_EQ(messages_[0].status, u"Launcher update needs attention");
    EXPECT_TRUE(messages_[0].final);
}

} // namespace
} // namespace launcher
