/*
 * Drives the patch control as the window would and checks the messages that reach the page. A
 * job's post callback collects these messages, and the tests compare their JSON, status text and
 * final mark with the flags left in the launcher state. The PatchControl tests work against a
 * local patch site, while the ReleaseControl tests replace the release programs with shell scripts
 * that log their arguments. Runs started by StartPatch or FinishLauncherRestart post from another
 * thread, so those tests lock the message list and poll for the final message; the others call in
 * directly and read the list afterwards.
 */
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

    // Messages come from the run's worker thread, so both the callback and the polling loop below
    // take this lock before they touch the vector.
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
    LauncherState& state = State(); // a job without settings runs on the process's state
    state.playBusy = true; // a game is starting
    EXPECT_FALSE(StartPatch(job, PatchMode::Apply, false));
    state.playBusy = false;
    state.installationReady = true;
    ASSERT_TRUE(StartPatch(job, PatchMode::Apply, false));
    // The result does not depend on how fast the first run is: operationBusy stays set even after
    // its final message, until PatchFinalMessageArrived clears it.
    EXPECT_FALSE(StartPatch(job, PatchMode::Apply, false));
    // Waits at most 500 times 10 ms, about five seconds, and leaves early on a final message. A
    // timeout falls through to the assertions below, which then fail.
    for (int i = 0; i < 500; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::lock_guard guard(lock);
        if (!messages.empty() && messages.back().final)
        {
            break;
        }
    }
    // Held to the end of the test, so the reference to the last message cannot be moved away by
    // another push_back.
    std::lock_guard guard(lock);
    ASSERT_FALSE(messages.empty());
    EXPECT_TRUE(messages.front().json.starts_with("{\"type\":\"patch\",\"phase\":\"manifest\""));
    const PageMessage& last = messages.back();
    ASSERT_TRUE(last.final);
    EXPECT_EQ(last.status, u"Client ready");
    EXPECT_TRUE(last.json.starts_with("{\"type\":\"patch\",\"phase\":\"done\",\"mode\":\"\",\"client\":\"unreal\""))
        << last.json;
    EXPECT_TRUE(state.installationReady);
    // Posting the final message does not free the run by itself. The window's step on the next
    // line does, and only after it may another run be claimed.
    EXPECT_TRUE(state.operationBusy);
    EXPECT_FALSE(PatchFinalMessageArrived(state).closeWindow);
    EXPECT_FALSE(state.operationBusy);
    // State() is shared by the whole test process, so the flag is put back for the tests that
    // follow.
    state.installationReady = false;
    EXPECT_EQ(site.read("a.bin"), spec.files[0].bytes);
}

TEST(PatchControl, TransferCommands)
{
    PatchSite site;
    LauncherState& state = State();
    // The shared state gets an ini file in this test's folder, which keeps the settings used here
    // apart from real ones.
    state.iniPath = site.temp() / "launcher.ini";
    std::vector<PageMessage> messages;
    PatchJob job;
    job.site = site.site();
    job.gameFolder = site.game();
    job.post = [&](const PageMessage& message) { messages.push_back(message); };

    // The first value is refused and the reply names the limit still in force, 0, not the 300 that
    // was asked for. The second is accepted and reported back as 1024.
    HandleTransferCommand(state, job, "patch.bandwidth", {{"kib", "300"}}, false, true);
    HandleTransferCommand(state, job, "patch.bandwidth", {{"kib", "1024"}}, false, true);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].json, "{\"type\":\"transfer.rate\",\"ok\":false,\"bandwidthKiB\":0}");
    EXPECT_EQ(messages[1].json, "{\"type\":\"transfer.rate\",\"ok\":true,\"bandwidthKiB\":1024}");
    EXPECT_EQ(state.transferControls.limitKiB.load(), 1024);

    // No run and no saved pause: the page hears that nothing could be cleared.
    HandleTransferCommand(state, job, "patch.cancel", {}, false, true);
    EXPECT_TRUE(messages.back().json.starts_with("{\"type\":\"window.error\""));
    // A stream does not create folders, so the parent must exist first. The hold file stands for a
    // pause saved by an earlier run; its path depends on site, game folder and channel, so the
    // job's own values are used.
    platform::CreateFolders(TransferHoldPath(job.site, job.gameFolder, job.channel).parent_path());
    std::ofstream(TransferHoldPath(job.site, job.gameFolder, job.channel)) << "apply";
    // The same command that failed above now succeeds without a run, because there is a saved
    // pause to clear.
    HandleTransferCommand(state, job, "patch.cancel", {}, false, true);
    EXPECT_EQ(messages.back().json, "{\"type\":\"patch\",\"phase\":\"cancelled\"}");
    EXPECT_EQ(messages.back().status, u"Download cancelled");
    // A pause outside downloads is refused.
    HandleTransferCommand(state, job, "patch.pause", {}, false, true);
    EXPECT_EQ(state.transferControls.state.load(), kTransferIdle);
    // The limit lives in the shared state and would slow later downloads in this process, so it
    // goes back to 0, which means no limit.
    SetTransferLimit(state.transferControls, 0);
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
    // The check captures this variable by reference, so assigning to it changes what the site
    // answers for the next run. RunPatchWorker works on this thread, so no lock is needed.
    StaffAnswer staff;
    PatchJob job;
    job.site = site.site();
    job.gameFolder = site.game();
    job.settings = &state;
    job.post = [&](const PageMessage& message) { messages.push_back(message); };
    job.checkStaff = [&] { return staff; };

    ASSERT_TRUE(WriteLauncherString(state, u"DevSkipUpdates", u"1"));
    // With a confirmed staff account the skip ends the run as done, yet nothing is fetched: the
    // published a.bin must still be absent afterwards.
    staff = {true, true};
    RunPatchWorker(job, PatchMode::Apply, false);
    ASSERT_FALSE(messages.empty());
    EXPECT_TRUE(messages.back().final);
    EXPECT_NE(messages.back().json.find("\"phase\":\"done\""), std::string::npos);
    EXPECT_NE(messages.back().json.find("\"devSkipped\":true"), std::string::npos);
    EXPECT_EQ(messages.back().status, u"Updates skipped (development)");
    EXPECT_FALSE(std::filesystem::exists(site.game() / "a.bin"));
    // Takes the skip away again, so that the rollback hold decides the runs below.
    ASSERT_TRUE(WriteLauncherString(state, u"DevSkipUpdates", std::nullopt));

    ASSERT_TRUE(WriteLauncherString(state, u"RollbackPatch", u"7"));
    // No definite answer is not a refusal. The run ends with the held-patch message and the
    // setting keeps its 7, so a site that is down cannot release the hold.
    staff = {false, false};
    RunPatchWorker(job, PatchMode::Apply, false);
    EXPECT_NE(messages.back().json.find("\"message\":\"This PC is held on patch 7. The website could not confirm a "
                                        "staff sign-in. Try again, or return to the latest patch.\""),
              std::string::npos)
        << messages.back().json;
    EXPECT_EQ(ReadRollbackPatchSetting(state), 7);

    // Now the site answered and said no. The hold drops to 0 and the same run goes on to the
    // latest list, which is why a.bin appears only here.
    staff = {false, true};
    RunPatchWorker(job, PatchMode::Apply, false);
    EXPECT_EQ(ReadRollbackPatchSetting(state), 0);
    EXPECT_NE(messages.back().json.find("\"phase\":\"done\""), std::string::npos) << messages.back().json;
    EXPECT_EQ(site.read("a.bin"), published.files[0].bytes);
}

TEST(PatchControl, RollbackListAndDeferredRun)
{
    PatchSite site;
    LauncherState state;
    state.iniPath = site.temp() / "launcher.ini";
    state.gameFolder = site.game();
    std::vector<PageMessage> messages;
    PatchJob job;
    job.site = site.site();
    job.gameFolder = site.game();
    job.settings = &state;
    job.post = [&](const PageMessage& message) { messages.push_back(message); };

    // The list needs staff; without an installed account check the site gave no answer.
    ListRollbackPatches(job);
    // A definite "not staff" gets a different text from no answer at all. Nothing is published on
    // the site in this test, as both calls end at the staff check.
    StaffAnswer staff{false, true};
    job.checkStaff = [&] { return staff; };
    ListRollbackPatches(job);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].json,
              "{\"type\":\"rollback\",\"error\":\"The website could not confirm a staff sign-in.\"}");
    EXPECT_EQ(messages[1].json, "{\"type\":\"rollback\",\"error\":\"Rolling back a patch needs a staff account.\"}");

    // The deferred run waits for a game start and a running operation, and takes the waiting
    // update once.
    EXPECT_FALSE(TakeDeferredUpdate(state));
    // The flag stays set through both refusals below, so an update that could not be taken yet is
    // not lost. Taking it clears the flag, and the second attempt finds nothing.
    state.updateWaiting = true;
    state.playBusy = true;
    EXPECT_FALSE(TakeDeferredUpdate(state));
    state.playBusy = false;
    state.operationBusy = true;
    EXPECT_FALSE(TakeDeferredUpdate(state));
    EXPECT_TRUE(state.updateWaiting);
    state.operationBusy = false;
    EXPECT_TRUE(TakeDeferredUpdate(state));
    EXPECT_FALSE(state.updateWaiting);
    EXPECT_FALSE(TakeDeferredUpdate(state));

}

// The release programs as logging stubs in an installation, the launcher in slot A.
class ReleaseControl : public ::testing::Test
{
  protected:
    // Builds an installation under the temporary folder and points the environment at it.
    // Environment variables belong to the process, so their former values are kept for TearDown.
    void SetUp() override
    {
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "LUMARIS_SERVICE_DIR"})
        {
            const char* value = std::getenv(name);
            // The value is copied because a later setenv may invalidate the pointer from getenv.
            // The optional keeps an unset variable apart from one set to an empty text.
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("XDG_DATA_HOME", (temp_ / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (temp_ / "config").c_str(), 1);
        std::filesystem::create_directories(temp_ / "services");
        setenv("LUMARIS_SERVICE_DIR", (temp_ / "services").c_str(), 1);
        // Makes this process appear to be the launcher in slot A. The stubs and the Game folder
        // lie under the same root, and the logged helper arguments below show that root in use.
        platform::SetExecutablePathForTesting(root() / "Launcher" / "A" / "LumarisLauncher");
        state_.iniPath = temp_ / "launcher.ini";
        state_.gameFolder = root() / "Game" / "Runtime";
        std::filesystem::create_directories(state_.gameFolder);
        std::filesystem::create_directories(root() / "Game" / "State");
        // The expected "version":3 in the final message matches this generation, not the r4 that
        // the supervisor stub prints.
        std::ofstream(root() / "Game" / "State" / "state") << "generation=3\n";
        // A release channel is what switches the release step on; the restart test removes it to
        // get the other outcome.
        EXPECT_TRUE(WriteLauncherString(state_, u"ReleaseChannel", u"https://u/c"));
        // No server is started for this site, since the outcomes here depend on the stub programs.
        job_.site = "http://127.0.0.1:9";
        job_.gameFolder = state_.gameFolder;
        job_.settings = &state_;
        job_.post = [this](const PageMessage& message) { messages_.push_back(message); };
    }
    void TearDown() override
    {
        platform::SetExecutablePathForTesting(std::nullopt);
        // A variable that was unset before is removed again, because an empty value could be read
        // differently from a missing one.
        for (const auto& [name, value] : saved_)
        {
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        }
    }

    std::filesystem::path root() const { return temp_ / "Lumaris"; }
    // Writes a script that first appends its name and arguments to the log and then runs the body.
    // A second call with the same name replaces the script, which lets a test change a program's
    // behaviour halfway.
    void stub(const std::string& name, const std::string& body)
    {
        const std::filesystem::path path = root() / "Launcher" / "Supervisor" / name;
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before it is made executable and run.
        std::ofstream(path) << "#!/bin/sh\necho \"$(basename \"$0\") $*\" >> '" << (temp_ / "log").string() << "'\n"
                            << body;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    // After the log has been removed this must give an empty text; the stopped-run check relies on
    // that.
    std::string log() const { return ReadFileBytes(temp_ / "log"); }

    platform::TestTempFolder temp_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    LauncherState state_;
    PatchJob job_;
    std::vector<PageMessage> messages_;
};

TEST_F(ReleaseControl, CheckDefersWhileTheInstalledBuildIsAcceptedElseUpdates)
{
    // One script plays two parts: asked with --check it reports an accepted build, otherwise it
    // prints a progress line and a fetched release.
    stub("LumarisSupervisor", "case \"$*\" in *--check*) echo 'installed build accepted';; *) echo 'progress 1 2'; "
                              "echo 'fetched r4';; esac\n");
    stub("LumarisUpdateHelper", "echo installed\n");
    // The patch part is given as already successful, so ShowPatchResult goes straight on to the
    // release step.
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
    // The helper does the installing, so its absence from the log shows that the update was put
    // off and not merely reported as pending.
    EXPECT_EQ(log().find("LumarisUpdateHelper"), std::string::npos) << log();

    // Without staging while playing the update runs at once and reports its steps.
    ASSERT_TRUE(WriteLauncherString(state_, u"StageWhilePlaying", u"0"));
    // Set beforehand to show that installing the release also clears a waiting update. The old
    // messages go too, so the search below sees only this run.
    state_.updateWaiting = true;
    messages_.clear();
    last = ShowPatchResult(ran, job_, PatchMode::Check, false);
    EXPECT_NE(last.json.find("\"phase\":\"done\""), std::string::npos) << last.json;
    EXPECT_NE(last.json.find("\"pending\":false"), std::string::npos);
    EXPECT_NE(last.json.find("\"version\":3"), std::string::npos);
    EXPECT_FALSE(state_.updateWaiting);
    EXPECT_NE(log().find("LumarisUpdateHelper " + root().string() + "/Game install"), std::string::npos) << log();
    // The stub's line "progress 1 2" must reach the page as a download step with done 1 and total
    // 2.
    const auto step = std::find_if(messages_.begin(), messages_.end(), [](const PageMessage& message) {
        return message.json == "{\"type\":\"patch\",\"phase\":\"release\",\"step\":\"download\",\"done\":1,\"total\":2}";
    });
    EXPECT_NE(step, messages_.end());

    // A failed install is the run's error; a stopped run never starts the programs.
    stub("LumarisUpdateHelper", "echo 'error: The disk is full.'; exit 1\n");
    // The helper exits with 1, and the text after its "error: " prefix becomes the message the
    // page shows.
    last = ShowPatchResult(ran, job_, PatchMode::Apply, false);
    EXPECT_NE(last.json.find("\"phase\":\"error\""), std::string::npos) << last.json;
    EXPECT_NE(last.json.find("The disk is full."), std::string::npos) << last.json;
    // Starting from no log makes the empty log at the end proof that neither program was started.
    std::filesystem::remove(temp_ / "log");
    state_.stopRequested = 1;
    last = ShowPatchResult(ran, job_, PatchMode::Apply, false);
    EXPECT_NE(last.json.find("\"message\":\"Installation stopped.\""), std::string::npos) << last.json;
    EXPECT_EQ(last.status, u"Installation stopped");
    EXPECT_EQ(log(), "");
}

TEST_F(ReleaseControl, BackgroundStagingMarksTheUpdatePendingAndTellsThePage)
{
    stub("LumarisSupervisor", "echo 'fetched r4'\n");
    ASSERT_TRUE(WriteLauncherString(state_, u"StageWhilePlaying", u"1"));
    // The setting counts in units of 1024 bytes per second: 8 becomes --limit 8192 on the
    // supervisor's command line.
    ASSERT_TRUE(WriteLauncherString(state_, u"StageLimitKBps", u"8"));
    // A game is running, but StageWhilePlaying allows the download. The update is then only marked
    // as waiting and announced.
    state_.runningGames = 1;
    int deferred = 0;
    AutoUpdateContext context;
    context.settings = &state_;
    context.post = job_.post;
    context.postDeferredRun = [&] { ++deferred; };

    EXPECT_TRUE(RunAutoUpdatePass(context));
    EXPECT_NE(log().find("--background --limit 8192"), std::string::npos) << log();
    EXPECT_TRUE(state_.updateWaiting);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].json, "{\"type\":\"update\",\"phase\":\"ready\"}");
    EXPECT_EQ(messages_[0].status, u"Update ready");
    state_.runningGames = 0;
    EXPECT_TRUE(RunAutoUpdatePass(context));
    // The count is 1 after two passes: the first, with a game running, posted no deferred run, and
    // the second did.
    EXPECT_EQ(deferred, 1);

    // Nothing is staged while a game runs without StageWhilePlaying, or with AutoUpdate off.
    state_.runningGames = 1;
    ASSERT_TRUE(WriteLauncherString(state_, u"StageWhilePlaying", u"0"));
    EXPECT_FALSE(RunAutoUpdatePass(context));
    // With no game running, only the AutoUpdate setting can stop the pass below.
    state_.runningGames = 0;
    ASSERT_TRUE(WriteLauncherString(state_, u"AutoUpdate", u"0"));
    EXPECT_FALSE(RunAutoUpdatePass(context));
}

// A final message frees the run; a waiting update runs next only when staging while playing
// is on, and a pending close wins over both.
TEST_F(ReleaseControl, AFinalMessageFreesTheRunAndMayRunTheWaitingUpdate)
{
    // Set once for both rounds. PatchFinalMessageArrived only suggests the deferred run and leaves
    // the flag to TakeDeferredUpdate, so the second round still finds it.
    state_.updateWaiting = true;
    for (const bool stage : {false, true})
    {
        ASSERT_TRUE(WriteLauncherString(state_, u"StageWhilePlaying", stage ? u"1" : u"0"));
        state_.operationBusy = true;
        const FinalMessageAction action = PatchFinalMessageArrived(state_);
        EXPECT_FALSE(state_.operationBusy);
        EXPECT_FALSE(action.closeWindow);
        EXPECT_EQ(action.deferredRun, stage);
    }
    // Staging is still on from the last round, so it is the pending close alone that holds back
    // the deferred run.
    state_.closePending = true;
    const FinalMessageAction closing = PatchFinalMessageArrived(state_);
    EXPECT_TRUE(closing.closeWindow);
    EXPECT_FALSE(closing.deferredRun);
}

// A saved launcher that could not be installed: with a release channel this launcher stays
// and the game still gets its release step; without one the page hears it needs attention.
TEST_F(ReleaseControl, ARestartThatFailsKeepsThisLauncher)
{
    stub("LumarisSupervisor", "echo 'up to date'\n");
    std::mutex lock;
    // Replaces the fixture's callback with a locking one, because the release step after a failed
    // restart runs on a worker thread.
    job_.post = [&](const PageMessage& message) {
        std::lock_guard guard(lock);
        messages_.push_back(message);
    };
    state_.closePending = true;
    // A pending close decides on its own: the window closes even though the installation reports
    // failure. Without it, only a started new launcher closes the window.
    EXPECT_TRUE(FinishLauncherRestart(job_, [] { return false; }));
    state_.closePending = false;
    EXPECT_TRUE(FinishLauncherRestart(job_, [] { return true; }));

    // The call returns before the release step has finished, so its result is polled for.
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
        // The block frees the lock before FinishLauncherRestart is called again. That call posts
        // on this thread, and locking the same std::mutex twice would hang.
        std::lock_guard guard(lock);
        ASSERT_FALSE(messages_.empty());
        EXPECT_TRUE(messages_.back().final);
        EXPECT_NE(messages_.back().json.find("\"phase\":\"done\""), std::string::npos) << messages_.back().json;
        EXPECT_NE(messages_.back().json.find("The launcher update could not be installed, so this launcher stays."),
                  std::string::npos);
        messages_.clear();
    }

    // Without a channel there is no release step to fall back on. The error is posted before the
    // call returns, so no waiting is needed.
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
