#include "launcher/patch_run.h"

#include "launcher/launcher_entry.h"
#include "launcher/patch_journal.h"
#include "launcher/launcher_state.h"
#include "launcher/patch_state_files.h"
#include "launcher/patch_test_site.h"
#include "shared/launcher_helpers.h"

#include "launcher/update_pipe_client.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/process_wait.h"
#include "platform/service.h"
#include "tools/test_site/demo_patch_list.h"
#include "tools/test_site/test_site.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

namespace launcher
{
namespace
{

using testing::NoiseBytes;
using testing::PatchSite;
using update_server::PatchListSpec;

// Version 1 of a small game, and version 2 that edits the middle of one file, inserts bytes
// near the start of a content-defined one, adds a file, drops one and changes a kept file.
PatchListSpec OldList()
{
    PatchListSpec spec;
    spec.version = 1;
    spec.release = "First";
    spec.files = {{"Data/main.pak", NoiseBytes(400000, 1)},
                  {"Data/stream.ucas", NoiseBytes(300000, 2), false, true},
                  {"Binaries/game.bin", NoiseBytes(70000, 3)},
                  {"old.txt", "going away"},
                  {"Config/user.cfg", "player's own", true}};
    return spec;
}

PatchListSpec NewList()
{
    PatchListSpec spec = OldList();
    spec.version = 2;
    spec.release = "Second";
    spec.notes = "Fixes\tand\nmore";
    spec.files[0].bytes.replace(200000, 1000, NoiseBytes(1000, 9));
    spec.files[1].bytes.insert(5000, NoiseBytes(777, 8));
    spec.files.erase(spec.files.begin() + 3);
    spec.files[3].bytes = "the server's default";
    spec.files.push_back({"Data/new.pak", NoiseBytes(90000, 4)});
    return spec;
}

std::uint64_t SizeOf(const PatchListSpec& spec)
{
    std::uint64_t total = 0;
    for (const auto& file : spec.files)
    {
        total += file.bytes.size();
    }
    return total;
}

TEST(GamePatchRun, BringsTheFolderToTheNewListReusingWhatItHas)
{
    PatchSite site;
    site.install(OldList());
    const std::string listText = site.publish(NewList());
    std::vector<std::string> phases;
    const PatchResult result = site.run(PatchMode::Apply, false, [&](const PatchProgress& event) {
        if (phases.empty() || phases.back() != event.phase)
        {
            phases.push_back(event.phase);
        }
    });
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(site.matches(NewList()));
    EXPECT_EQ(site.read("old.txt"), "<missing>");
    EXPECT_EQ(site.read("Config/user.cfg"), "player's own");
    EXPECT_EQ(result.version, 2);
    EXPECT_EQ(result.release, "Second");
    EXPECT_EQ(result.notes, "Fixes\tand\nmore");
    EXPECT_EQ(result.changed, 3u);
    EXPECT_EQ(result.removed, 1u);
    // Only the edited pieces and the new file travel.
    EXPECT_LT(result.downloaded, 90000u + 2 * 65536u + 3 * 65536u);
    EXPECT_GT(result.reused, 400000u + 200000u);
    EXPECT_EQ(site.read("launcher-installed.txt"), listText);
    EXPECT_EQ(site.read("LumarisLauncher.fence"), "2\n");
    EXPECT_EQ(site.read("LumarisLauncher.fence.lumaris-part"), "<missing>");
    EXPECT_EQ(phases, (std::vector<std::string>{"manifest", "verify", "download", "install"}));

    // A second run trusts the cache and finds nothing to do.
    const PatchResult again = site.run();
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(again.downloaded, 0u);
    EXPECT_EQ(again.changed, 0u);
    EXPECT_EQ(again.removed, 0u);
}

TEST(GamePatchRun, CheckReportsWithoutChangingAndRepairRereadsEveryFile)
{
    PatchSite site;
    site.install(OldList());
    site.publish(NewList());
    const PatchResult check = site.run(PatchMode::Check);
    ASSERT_TRUE(check.ok) << check.error;
    EXPECT_TRUE(check.available);
    EXPECT_EQ(check.files, 3u);
    EXPECT_EQ(check.remove, 1u);
    EXPECT_GT(check.bytes, 0u);
    EXPECT_LT(check.bytes, SizeOf(NewList()) / 2);
    EXPECT_TRUE(site.matches(OldList()));
    EXPECT_EQ(site.read("LumarisLauncher.fence"), "<missing>");

    ASSERT_TRUE(site.run().ok);
    // Changed behind the cache's back without a new time stamp: apply trusts the cache,
    // repair reads the file.
    const std::filesystem::path pak = site.game() / "Data/main.pak";
    const auto before = std::filesystem::last_write_time(pak);
    std::string bytes = site.read("Data/main.pak");
    bytes[10] = static_cast<char>(bytes[10] ^ 1);
    site.write("Data/main.pak", bytes);
    std::filesystem::last_write_time(pak, before);
    EXPECT_EQ(site.run().changed, 0u);
    const PatchResult repair = site.run(PatchMode::Repair);
    ASSERT_TRUE(repair.ok) << repair.error;
    EXPECT_EQ(repair.changed, 1u);
    EXPECT_TRUE(site.matches(NewList()));
    // Repair also finds a file changed only in its last block and one grown at its end, and a
    // current file's leftover part and backup go.
    std::string tail = site.read("Binaries/game.bin");
    tail.back() = static_cast<char>(tail.back() ^ 1);
    site.write("Binaries/game.bin", tail);
    site.write("Data/new.pak", site.read("Data/new.pak") + "x");
    site.write("Data/main.pak.lumaris-part", "stale");
    site.write("Data/main.pak.lumaris-old", "stale");
    const PatchResult second = site.run(PatchMode::Repair);
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_EQ(second.changed, 2u);
    EXPECT_TRUE(site.matches(NewList()));
    EXPECT_EQ(site.read("Data/main.pak.lumaris-part"), "<missing>");
    EXPECT_EQ(site.read("Data/main.pak.lumaris-old"), "<missing>");
}

// The launcher's test site publishes the patch list a launcher checks before Play: of no file
// until it is given a game folder, then of that folder's files. A launcher carrying the list's
// key finds a fresh folder current and leaves it as it is.
TEST(GamePatchRun, TheTestSitesListFindsItsGameFolderCurrent)
{
    PatchSite local; // the data folder and the retry pace of the runs
    SetPatchListKeysForTesting(test_site::DemoPatchListPublicKey());
    test_site::TestSite site;
    const std::filesystem::path game = local.game();
    const auto run = [&](PatchMode mode) {
        PatchResult result;
        RunGamePatch(result, site.baseUrl(), game, mode, "stable", {}, nullptr, nullptr, false, 0, false);
        WaitForPatchRunCleanup();
        return result;
    };
    const PatchResult empty = run(PatchMode::Check);
    ASSERT_TRUE(empty.ok) << empty.error;
    EXPECT_FALSE(empty.available);

    local.write("game", "#!/bin/sh\n");
    local.write("Data/main.pak", NoiseBytes(70000, 5));
    site.publishPatchListOf(game);
    const PatchResult check = run(PatchMode::Check);
    ASSERT_TRUE(check.ok) << check.error;
    EXPECT_FALSE(check.available);
    const PatchResult apply = run(PatchMode::Apply);
    ASSERT_TRUE(apply.ok) << apply.error;
    EXPECT_EQ(apply.version, 1);
    EXPECT_EQ(apply.downloaded, 0u);
    EXPECT_EQ(apply.changed, 0u);
    EXPECT_EQ(local.read("Data/main.pak"), NoiseBytes(70000, 5));
    EXPECT_NE(local.read("launcher-installed.txt").find("Data/main.pak"), std::string::npos);
}

// A changed file that the verification cache says holds the installed version is rebuilt from
// the pieces the installed list names for it, each checked against its bytes first: a piece
// its bytes no longer hold (changed behind the cache's back, its time kept) travels instead.
TEST(GamePatchRun, PiecesNamedByTheInstalledListAreCheckedBeforeUse)
{
    PatchSite site;
    site.install(OldList());
    site.publish(OldList());
    const PatchResult first = site.run();
    ASSERT_TRUE(first.ok) << first.error;

    const std::filesystem::path main = site.game() / "Data" / "main.pak";
    const std::filesystem::file_time_type time = std::filesystem::last_write_time(main);
    std::string bytes = site.read("Data/main.pak");
    bytes.replace(10, 20, NoiseBytes(20, 7));
    site.write("Data/main.pak", bytes);
    std::filesystem::last_write_time(main, time);

    site.publish(NewList());
    const PatchResult result = site.run();
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(site.matches(NewList()));
    // The first and the edited pieces of main.pak travel, its other pieces are reused.
    EXPECT_GE(result.downloaded, 2 * 65536u);
    EXPECT_GT(result.reused, 400000u - 3 * 65536u);
}

// A run returns before the replaced files' backups are deleted. A crash among those deletions
// leaves the new release whole, and the next run deletes what is left without fetching anything.
TEST(GamePatchRun, ACrashWhileTheBackupsGoLeavesTheNewRelease)
{
    PatchSite site;
    PatchListSpec next = OldList();
    next.version = 2;
    next.files[0].bytes.replace(100000, 500, NoiseBytes(500, 5));
    next.files[2].bytes = NoiseBytes(50000, 6);
    site.install(OldList());
    const std::string listText = site.publish(next);

    const std::thread::id runThread = std::this_thread::get_id();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        std::atomic<bool> returned{false};
        // Only the backups' deletion deletes on a thread of its own here; it ends the process
        // at its first deletion, once the run has returned.
        SetPatchFileStepHook([&](std::string_view step) {
            if (step != "delete" || std::this_thread::get_id() == runThread)
            {
                return;
            }
            for (int i = 0; i < 500 && !returned.load(); ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            _exit(returned.load() ? 3 : 4);
        });
        PatchResult result;
        RunGamePatch(result, site.site(), site.game(), PatchMode::Apply, "stable", {}, nullptr, nullptr, false, 0,
                     false);
        returned = true;
        if (!result.ok)
        {
            _exit(5);
        }
        WaitForPatchRunCleanup();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 3) << "4: the run waited for its backups, 5: the run failed, 0: no backup was deleted";

    EXPECT_TRUE(site.matches(next));
    EXPECT_EQ(site.read("launcher-installed.txt"), listText);
    EXPECT_EQ(site.read("launcher-apply.txt"), "<missing>");
    EXPECT_EQ(site.read("Data/main.pak.lumaris-old"), OldList().files[0].bytes);

    const PatchResult again = site.run();
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(again.downloaded, 0u);
    EXPECT_EQ(again.changed, 0u);
    EXPECT_TRUE(site.matches(next));
    EXPECT_EQ(site.read("Data/main.pak.lumaris-old"), "<missing>");
    EXPECT_EQ(site.read("Binaries/game.bin.lumaris-old"), "<missing>");
}

TEST(GamePatchRun, RefusalsLeaveTheFolderAlone)
{
    PatchSite site;
    site.install(OldList());
    // No list published: the run cannot say what is current, so it is not a success.
    PatchResult result = site.run();
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());

    PatchListSpec beta = NewList();
    beta.channel = "beta";
    site.publish(beta);
    result = site.run();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "The patch list is for the beta channel, not stable. Nothing was changed.");
    // A list that calls itself "stable" is not one of the stable channel's names (empty or live):
    // the refusal says what it found and what it expected rather than naming stable twice.
    beta.channel = "stable";
    site.publish(beta);
    EXPECT_EQ(site.run().error,
              "The patch list names the channel stable, but the stable channel expects an empty name or live. "
              "Nothing was changed.");

    EXPECT_EQ(site.run(PatchMode::Apply, false, {}, "Beta").error,
              "launcher.ini names an unknown update channel (Beta): use stable, beta or internal.");

    site.publish(NewList());
    site.server().put("launcher/manifest.sig", std::string(128, '0'));
    EXPECT_EQ(site.run().error, "The patch list is not signed by Lumaris. Nothing was changed.");

    site.publish(NewList());
    site.write("LumarisLauncher.fence", "5\n");
    EXPECT_EQ(site.run().error,
              "The patch list is older than one this launcher already installed. Nothing was changed.");
    EXPECT_EQ(site.run(PatchMode::Apply, false, {}, "stable", 3).error,
              "Patch 3 is no longer kept for rollback. Return to the latest patch.");
    EXPECT_EQ(site.run(PatchMode::Apply, true).error,
              "No paused download remains for this installation. Check for updates again.");
    EXPECT_TRUE(site.matches(OldList()));
}

TEST(GamePatchRun, RollbackFetchesAKeptList)
{
    PatchSite site;
    site.install(NewList());
    site.write("LumarisLauncher.fence", "2\n");
    site.publish(NewList());
    site.publish(OldList(), "launcher/history/1/");
    const PatchResult result = site.run(PatchMode::Apply, false, {}, "stable", 1);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(site.matches(OldList()));
    EXPECT_EQ(site.read("LumarisLauncher.fence"), "2\n");
    site.publish(NewList(), "launcher/history/1/");
    EXPECT_EQ(site.run(PatchMode::Apply, false, {}, "stable", 1).error,
              "The kept patch list is not patch 1. Nothing was changed.");
}

struct FaultCase
{
    const char* fault;
    bool ok;
    const char* error;
};

TEST(GamePatchRun, DownloadFaultsGiveTheirResult)
{
    const std::string pak = update_server::EncodePatchPath("Data/new.pak");
    const FaultCase cases[] = {
        {"damage:3", true, ""},
        {"damage:20", false, "Downloading Data/new.pak failed: a downloaded piece was damaged. Start again to resume."},
        // The client reports the short answer as a transport error, whose text is passed on.
        {"cut:1000", false, "Downloading Data/new.pak failed: Read failed (error 12030). Start again to resume."},
        {"status:500", false, "Downloading Data/new.pak failed: the patch server answered 500. Start again to resume."},
        {"ignore-range", true, ""},
    };
    for (const FaultCase& test : cases)
    {
        PatchSite site;
        site.install(OldList());
        site.publish(NewList());
        update_server::Fault fault = update_server::ParseFault(test.fault);
        fault.path = "launcher/files/" + pak;
        site.server().addFault(fault);
        const PatchResult result = site.run();
        EXPECT_EQ(result.ok, test.ok) << test.fault << ": " << result.error;
        EXPECT_EQ(result.error, test.error) << test.fault;
        if (!test.ok)
        {
            // A failed install raises no fence, leaves no value for it and keeps the old files.
            EXPECT_EQ(site.read("LumarisLauncher.fence"), "<missing>") << test.fault;
            EXPECT_EQ(site.read("LumarisLauncher.fence.lumaris-part"), "<missing>") << test.fault;
            EXPECT_TRUE(site.matches(OldList())) << test.fault;
            site.server().clearFaults();
            const PatchResult retry = site.run();
            EXPECT_TRUE(retry.ok) << test.fault << ": " << retry.error;
            EXPECT_TRUE(site.matches(NewList())) << test.fault;
        }
    }
}

// Eight new files of one piece each: they travel side by side, never over more connections
// than one file may use, and a failure among them is the one the result names.
TEST(GamePatchRun, ChangedFilesTravelSideBySideWithinTheConnectionLimit)
{
    PatchListSpec many = OldList();
    many.version = 2;
    for (std::uint32_t i = 0; i < 8; ++i)
    {
        many.files.push_back({"Data/extra" + std::to_string(i) + ".pak", NoiseBytes(20000, 100 + i)});
    }
    const char* const faults[] = {"", "status:500", "damage:20"};
    for (const char* fault : faults)
    {
        PatchSite site;
        site.install(OldList());
        site.publish(many);
        std::mutex lock;
        int inside = 0;
        int peak = 0;
        site.server().setHandler([&](const update_server::ServedRequest& request) {
            if (request.path.starts_with("launcher/files/"))
            {
                // Each answer waits a moment for others to arrive, so that overlap shows.
                std::unique_lock held(lock);
                peak = std::max(peak, ++inside);
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
                while (peak < 4 && std::chrono::steady_clock::now() < until)
                {
                    held.unlock();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    held.lock();
                }
                --inside;
            }
            return std::optional<update_server::HandledAnswer>{};
        });
        if (*fault != '\0')
        {
            update_server::Fault parsed = update_server::ParseFault(fault);
            parsed.path = "launcher/files/Data/extra5.pak";
            site.server().addFault(parsed);
        }
        const PatchResult result = site.run();
        if (*fault == '\0')
        {
            ASSERT_TRUE(result.ok) << result.error;
            EXPECT_TRUE(site.matches(many));
            EXPECT_EQ(result.changed, 8u);
            EXPECT_EQ(peak, 4);
            continue;
        }
        EXPECT_FALSE(result.ok) << fault;
        EXPECT_EQ(result.error, std::string("Downloading Data/extra5.pak failed: ") +
                                    (fault[0] == 's' ? "the patch server answered 500" : "a downloaded piece was damaged") +
                                    ". Start again to resume.")
            << fault;
        EXPECT_TRUE(site.matches(OldList())) << fault;
        EXPECT_EQ(site.read("Data/extra0.pak"), "<missing>") << fault;
        EXPECT_EQ(site.read("LumarisLauncher.fence"), "<missing>") << fault;
        EXPECT_LE(peak, 4) << fault;
    }
}

// One file changed in scattered pieces travels over several connections, its pieces arriving
// out of order between pieces it keeps. The whole file is checked against the list as it is
// written: a list whose file digest the pieces do not make fails that file and keeps the old
// one.
TEST(GamePatchRun, AFileWrittenOutOfOrderIsCheckedWhole)
{
    PatchListSpec before;
    before.version = 1;
    before.files = {{"Data/big.pak", NoiseBytes(12 * 65536 + 1000, 1)}};
    PatchListSpec after = before;
    after.version = 2;
    for (const std::uint32_t piece : {1u, 4u, 5u, 9u, 12u})
    {
        after.files[0].bytes.replace(piece * 65536 + 10, 100, NoiseBytes(100, 20 + piece));
    }
    for (const bool honest : {true, false})
    {
        PatchSite site;
        site.install(before);
        const std::string text = site.publish(after);
        if (!honest)
        {
            std::string forged = text;
            const std::string digest = Sha256HexOfText(after.files[0].bytes);
            forged.replace(forged.find(digest), digest.size(), Sha256HexOfText("something else"));
            site.server().put("launcher/manifest.txt", forged);
            site.server().put("launcher/manifest.sig",
                              site.key().signBodyHex(std::span(reinterpret_cast<const std::uint8_t*>(forged.data()),
                                                               forged.size())));
        }
        // The first of the file's pieces is answered last.
        site.server().setHandler([](const update_server::ServedRequest& request) {
            if (request.path.starts_with("launcher/files/") && request.range.starts_with("bytes=65536-"))
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
            }
            return std::optional<update_server::HandledAnswer>{};
        });
        const PatchResult result = site.run();
        if (honest)
        {
            ASSERT_TRUE(result.ok) << result.error;
            EXPECT_TRUE(site.matches(after));
            EXPECT_EQ(result.downloaded, 4u * 65536u + 1000u);
            continue;
        }
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, "Data/big.pak did not match after patching. Start again to retry.");
        EXPECT_TRUE(site.matches(before));
        EXPECT_EQ(site.read("Data/big.pak.lumaris-part"), "<missing>");
        EXPECT_EQ(site.read("LumarisLauncher.fence"), "<missing>");
    }
}

TEST(GamePatchRun, TheListAndItsSignatureTravelTogether)
{
    PatchSite site;
    site.install(OldList());
    site.publish(NewList());
    std::mutex lock;
    bool sigAsked = false;
    bool sigBeforeList = false;
    site.server().setHandler([&](const update_server::ServedRequest& request) {
        std::unique_lock held(lock);
        if (request.path == "launcher/manifest.sig")
        {
            sigAsked = true;
        }
        else if (request.path == "launcher/manifest.txt")
        {
            // The list's answer waits a moment for the signature's request.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (!sigAsked && std::chrono::steady_clock::now() < until)
            {
                held.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                held.lock();
            }
            sigBeforeList = sigAsked;
        }
        return std::optional<update_server::HandledAnswer>{};
    });
    const PatchResult result = site.run();
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(sigBeforeList);
    EXPECT_TRUE(site.matches(NewList()));
}

TEST(GamePatchRun, PauseSavesTheModeAndResumeReusesEveryVerifiedPiece)
{
    PatchSite site;
    site.install(OldList());
    site.publish(NewList());
    site.server().addFault(update_server::ParseFault("throttle:400000"));
    const PatchResult paused = site.run(PatchMode::Apply, false, [&](const PatchProgress& event) {
        if (event.phase == "download" && event.done >= 30000)
        {
            TryClaimBusyState(site.control().state, kTransferPauseRequested);
        }
    });
    EXPECT_FALSE(paused.ok);
    EXPECT_EQ(paused.stop, kTransferPauseRequested);
    EXPECT_EQ(paused.mode, "apply");
    EXPECT_TRUE(paused.error.empty()) << paused.error;
    EXPECT_EQ(site.control().state.load(), kTransferIdle);
    EXPECT_TRUE(site.matches(OldList()));

    const PatchResult still = site.run();
    EXPECT_EQ(still.stop, kTransferPauseRequested);
    EXPECT_EQ(still.mode, "apply");

    site.server().clearFaults();
    const PatchResult resumed = site.run(PatchMode::Apply, true);
    ASSERT_TRUE(resumed.ok) << resumed.error;
    EXPECT_TRUE(site.matches(NewList()));
    EXPECT_GE(resumed.reused, paused.reused + paused.downloaded - 70000);
    EXPECT_FALSE(site.run(PatchMode::Apply, true).ok);
}

TEST(GamePatchRun, CancelEndsWithoutASavedPause)
{
    PatchSite site;
    site.install(OldList());
    site.publish(NewList());
    site.server().addFault(update_server::ParseFault("throttle:400000"));
    const PatchResult cancelled = site.run(PatchMode::Apply, false, [&](const PatchProgress& event) {
        if (event.phase == "download" && event.done >= 30000)
        {
            TryClaimBusyState(site.control().state, kTransferCancelRequested);
        }
    });
    EXPECT_EQ(cancelled.stop, kTransferCancelRequested);
    EXPECT_TRUE(cancelled.mode.empty());
    EXPECT_EQ(site.run(PatchMode::Apply, true).error,
              "No paused download remains for this installation. Check for updates again.");
}

TEST(GamePatchRun, ALauncherNamedByTheListIsSavedFirst)
{
    PatchSite site;
    const std::filesystem::path self = site.temp() / "portable" / "LumarisLauncher";
    platform::CreateFolders(self.parent_path());
    std::ofstream(self, std::ios::binary) << "running launcher";
    platform::SetExecutablePathForTesting(self);
    site.install(OldList());
    PatchListSpec spec = NewList();
    spec.launcher = update_server::PatchLauncherSpec{"LumarisLauncher.exe", NoiseBytes(150000, 7)};
    const std::string listText = site.publish(spec);
    const PatchResult result = site.run(PatchMode::Check);
    platform::SetExecutablePathForTesting(std::nullopt);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(result.self);
    EXPECT_EQ(platform::ReadWholeFileText(self.string() + ".new"), spec.launcher->bytes);
    EXPECT_EQ(platform::ReadWholeFileText(self.string() + ".new.manifest"), listText);
    EXPECT_TRUE(site.matches(OldList()));
}

} // namespace
} // namespace launcher

namespace launcher
{
namespace
{

std::pair<int, std::string> Headless(PatchSite& site, std::vector<std::u16string> extra)
{
    std::vector<std::u16string> arguments{u"--patch-headless", Utf8ToUtf16(site.site()), site.game().u16string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    LauncherState state;
    std::string output;
    const std::optional<int> code =
        RunConsoleModes(arguments, state, [&](std::string_view text) { output += text; });
    return {code.value_or(-1), output};
}

TEST(HeadlessPatch, PausesResumesAndPrintsOneResultLine)
{
    PatchSite site;
    site.install(OldList());
    site.publish(NewList());
    site.server().addFault(update_server::ParseFault("throttle:400000"));

    auto [code, output] = Headless(site, {u"apply", u"stable", u"pause-after=20000", u"limit-kib=16384"});
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(std::regex_match(output, std::regex("result ok=0 version=2 downloaded=[0-9]+ reused=[0-9]+ changed=[0-9] "
                                                    "removed=0 available=0 files=0 remove=0 bytes=0 setup=0 "
                                                    "stop=paused mode=apply self=0 release=Second "
                                                    "notes=\"Fixes\\\\tand\\\\nmore\" error=\n")))
        << output;

    site.server().clearFaults();
    std::tie(code, output) = Headless(site, {u"resume"});
    EXPECT_EQ(code, 0) << output;
    EXPECT_TRUE(output.starts_with("result ok=1 version=2 ")) << output;
    EXPECT_NE(output.find(" changed=3 removed=1 "), std::string::npos) << output;
    EXPECT_TRUE(site.matches(NewList()));

    std::tie(code, output) = Headless(site, {u"check"});
    EXPECT_EQ(code, 0);
    EXPECT_NE(output.find(" available=0 files=0 "), std::string::npos) << output;

    std::tie(code, output) = Headless(site, {u"apply", u"stable", u"rollback-to=1"});
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(output.ends_with(" error=Rolling back a patch needs a staff account.\n")) << output;

    site.server().remove("launcher/manifest.txt");
    std::tie(code, output) = Headless(site, {});
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(output.starts_with("result ok=0 ")) << output;
}

} // namespace
} // namespace launcher

namespace launcher
{
namespace
{

// A launcher in a slot whose game folder it cannot write (here: one that does not exist) and
// whose update-state file is there, with no update service to install what it would stage:
// it asks first and downloads nothing.
TEST(GamePatchRun, ServiceManagedInstallsDownloadNothingWithoutTheService)
{
    PatchSite site;
    setenv("LUMARIS_SERVICE_DIR", site.temp().c_str(), 1);
    ChooseUpdateServiceName();
    platform::SetExecutablePathForTesting(site.temp() / "Install" / "Launcher" / "A" / "LumarisLauncher");
    const std::filesystem::path game = site.temp() / "Install" / "Game" / "Runtime";
    platform::CreateFolders(UpdateStatePath(game).parent_path());
    std::ofstream(UpdateStatePath(game)) << "phase=done\nversion=1\n";
    site.publish(NewList());
    PatchResult result;
    RunGamePatch(result, site.site(), game, PatchMode::Apply, "stable", {}, &site.stop(), &site.control(), false, 0, false);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error,
              "The Lumaris update service did not install the update: it is not available (run Setup's Repair)");
    EXPECT_FALSE(std::filesystem::exists(game));
    const std::filesystem::path staged =
        LocalProductFolder("Store") / "patch" / StagingKey(site.site(), game, "stable") / "launcher";
    EXPECT_TRUE(std::filesystem::is_empty(staged / "files"));
    EXPECT_FALSE(std::filesystem::exists(staged / "manifest.txt"));
    for (const auto& request : site.server().requests())
    {
        EXPECT_TRUE(request.path.ends_with("manifest.txt") || request.path.ends_with("manifest.sig")) << request.path;
    }

    // An installation that is already current needs no service: the run ends well.
    for (const auto& file : NewList().files)
    {
        platform::CreateFolders((game / file.path).parent_path());
        ASSERT_TRUE(platform::WriteFileAtomically(game / file.path, file.bytes));
    }
    // As root every folder is writable: an entry at the probe's name makes the launcher's
    // write probe fail as a folder it may not write would.
    platform::CreateFolders(game / (".launcher-probe-" + std::to_string(platform::CurrentProcessId())));
    std::ofstream(UpdateStatePath(game)) << "phase=done\nversion=2\n";
    result = PatchResult{};
    RunGamePatch(result, site.site(), game, PatchMode::Apply, "stable", {}, &site.stop(), &site.control(), false, 0, false);
    EXPECT_TRUE(result.ok) << result.error;
    platform::SetExecutablePathForTesting(std::nullopt);
    unsetenv("LUMARIS_SERVICE_DIR");
    ChooseUpdateServiceName();
}

// An installation the launcher may not write, patched end to end: the launcher stages the
// changed files from the test update server and the update service (the helper program,
// started on demand as the registered service) installs them, "apply" for a newer list and
// "repair" for the installed one, and records the version in the update-state file.
TEST(GamePatchRun, AServiceManagedInstallIsPatchedByTheUpdateService)
{
    PatchSite site;
    const std::filesystem::path install = site.temp() / "Install";
    const std::filesystem::path game = install / "Game" / "Runtime";
    platform::CreateFolders(install / "Launcher");
    platform::CreateFolders(game);
    // As root every folder is writable: an entry at the probe's name makes the launcher's
    // write probe fail as a folder it may not write would.
    platform::CreateFolders(game / (".launcher-probe-" + std::to_string(platform::CurrentProcessId())));
    for (const auto& file : OldList().files)
    {
        platform::CreateFolders((game / file.path).parent_path());
        ASSERT_TRUE(platform::WriteFileAtomically(game / file.path, file.bytes));
    }
    platform::CreateFolders(UpdateStatePath(game).parent_path());
    std::ofstream(UpdateStatePath(game)) << "phase=done\nversion=1\n";
    setenv("LUMARIS_SERVICE_DIR", site.temp().c_str(), 1);
    setenv("LUMARIS_TEST_PATCH_LIST_KEYS", site.key().publicKeyHex().c_str(), 1);
    ASSERT_TRUE(platform::RegisterService("LumarisUpdate", {LUMARIS_KEYED_HELPER, "--service", install.string()}));
    ChooseUpdateServiceName();
    platform::SetExecutablePathForTesting(install / "Launcher" / "A" / "LumarisLauncher");
    const auto patch = [&] {
        PatchResult result;
        RunGamePatch(result, site.site(), game, PatchMode::Apply, "stable", {}, &site.stop(), &site.control(), false,
                     0, false);
        return result;
    };
    const auto gameFile = [&](const std::string& path) {
        return platform::ReadWholeFileText(game / path).value_or("<missing>");
    };
    const std::filesystem::path staged = LocalProductFolder("Store") / "patch" / StagingKey(site.site(), game, "stable");

    site.publish(NewList());
    PatchResult result = patch();
    EXPECT_TRUE(result.ok) << result.error;
    for (const auto& file : NewList().files)
    {
        EXPECT_EQ(gameFile(file.path), file.keep ? "player's own" : file.bytes) << file.path;
    }
    EXPECT_EQ(UpdateStateVersion(game), 2);
    EXPECT_FALSE(UpdateStateApplying(game));
    EXPECT_FALSE(std::filesystem::exists(staged / "launcher" / "manifest.txt"));
    EXPECT_FALSE(std::filesystem::exists(staged / "launcher" / "files" / "Data" / "new.pak"));

    // A damaged file of the installed version is put right with "repair".
    ASSERT_TRUE(platform::WriteFileAtomically(game / "Data" / "new.pak", "damaged"));
    result = patch();
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(gameFile("Data/new.pak"), NewList().files[4].bytes);
    EXPECT_EQ(UpdateStateVersion(game), 2);

    // A staged file changed after the launcher built it is refused by the service.
    ASSERT_TRUE(platform::WriteFileAtomically(game / "Data" / "new.pak", "damaged again"));
    site.publish(NewList());
    const auto tamper = [&](const PatchProgress& progress) {
        if (progress.phase == "install")
        {
            platform::WriteFileAtomically(staged / "launcher" / "files" / "Data" / "new.pak", "not what was signed");
        }
    };
    result = PatchResult{};
    RunGamePatch(result, site.site(), game, PatchMode::Apply, "stable", tamper, &site.stop(), &site.control(), false,
                 0, false);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "The Lumaris update service did not install the update: error: The staged file "
                            "Data/new.pak does not match the signed patch list. Nothing was changed.");
    EXPECT_EQ(gameFile("Data/new.pak"), "damaged again");

    platform::SetExecutablePathForTesting(std::nullopt);
    const std::optional<platform::ServiceStatus> status = platform::QueryServiceStatus("LumarisUpdate");
    if (status && status->state == platform::ServiceState::Running)
    {
        kill(status->processId, SIGTERM);
        platform::WaitForProcessExit(static_cast<std::uint32_t>(status->processId), 10000);
    }
    unsetenv("LUMARIS_TEST_PATCH_LIST_KEYS");
    unsetenv("LUMARIS_SERVICE_DIR");
    ChooseUpdateServiceName();
}

// Files the cache trusts are not read, but their links are still tested on every run: a link in
// place of such a file, of its folder or of its part file or backup stops the run before
// anything changes, and so does a folder that turns into a link while the run looks at it.
TEST(GamePatchRun, LinksAmongTrustedFilesStopTheRun)
{
    namespace fs = std::filesystem;
    PatchSite site;
    PatchListSpec first;
    first.version = 1;
    first.files = {{"Data/a.pak", NoiseBytes(5000, 1)},
                   {"Data/b.pak", NoiseBytes(5000, 2)},
                   {"Data/c.pak", NoiseBytes(5000, 3)},
                   {"Other/d.pak", NoiseBytes(5000, 4)}};
    PatchListSpec second = first;
    second.version = 2;
    second.files[3].bytes = NoiseBytes(5000, 5);
    site.install(first);
    site.publish(first);
    ASSERT_TRUE(site.run().ok);
    site.publish(second);

    const fs::path data = site.game() / "Data";
    const fs::path outside = site.temp() / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "b.pak", std::ios::binary) << first.files[1].bytes;
    const auto moveDataOut = [&] {
        fs::rename(data, outside / "Data");
        fs::create_directory_symlink(outside / "Data", data);
    };
    const auto moveDataBack = [&] {
        fs::remove(data);
        fs::rename(outside / "Data", data);
    };
    struct Case
    {
        const char* name;
        std::function<void()> make;
        std::function<void()> undo;
        bool duringTheRun;
    };
    const std::vector<Case> cases = {
        {"file",
         [&] {
             fs::rename(data / "b.pak", outside / "b-kept.pak");
             fs::create_symlink(outside / "b.pak", data / "b.pak");
         },
         [&] {
             fs::remove(data / "b.pak");
             fs::rename(outside / "b-kept.pak", data / "b.pak");
         },
         false},
        {"folder", moveDataOut, moveDataBack, false},
        {"part", [&] { fs::create_symlink(outside / "b.pak", data / "b.pak.lumaris-part"); },
         [&] { fs::remove(data / "b.pak.lumaris-part"); }, false},
        {"backup", [&] { fs::create_symlink(outside / "gone", data / "b.pak.lumaris-old"); },
         [&] { fs::remove(data / "b.pak.lumaris-old"); }, false},
        {"folder during the run", moveDataOut, moveDataBack, true},
    };
    for (const Case& c : cases)
    {
        bool made = false;
        ProgressCallback progress;
        if (c.duringTheRun)
        {
            // The folder turns into a link (to the same files, times and all) once the run has
            // tested it and before it looks at the folder's other files.
            progress = [&](const PatchProgress& event) {
                if (!made && event.phase == "verify" && event.file == "Data/a.pak")
                {
                    made = true;
                    c.make();
                }
            };
        }
        else
        {
            c.make();
            made = true;
        }
        const PatchResult result = site.run(PatchMode::Apply, false, progress);
        ASSERT_TRUE(made) << c.name;
        c.undo();
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_EQ(result.error, "The update folder contains a link or an inaccessible path. Choose a regular folder or "
                                "repair the installation with Setup.")
            << c.name;
        EXPECT_TRUE(site.matches(first)) << c.name;
        EXPECT_EQ(platform::ReadWholeFileText(outside / "b.pak"), first.files[1].bytes) << c.name;
    }
    const PatchResult result = site.run();
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.changed, 1u);
    EXPECT_TRUE(site.matches(second));
}

// The installed list written after the swap is part of the run's success: a run whose list
// cannot be written says so, and the next run writes it.
TEST(GamePatchRun, AnInstalledListThatCannotBeWrittenFailsTheRun)
{
    PatchSite site;
    site.install(OldList());
    const std::string listText = site.publish(NewList());
    std::filesystem::remove(site.game() / "launcher-installed.txt");
    platform::CreateFolders(site.game() / "launcher-installed.txt" / "held");
    const PatchResult result = site.run();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error,
              "The update was installed, but launcher-installed.txt could not be written. Check "
              "access to the game folder and check for updates again.");
    EXPECT_EQ(site.read("Data/new.pak"), NewList().files.back().bytes);
    std::filesystem::remove_all(site.game() / "launcher-installed.txt");
    const PatchResult again = site.run();
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(site.read("launcher-installed.txt"), listText);
}

TEST(GamePatchRun, APartPathThatIsAFolderCannotBeWritten)
{
    PatchSite site;
    site.install(OldList());
    site.publish(NewList());
    platform::CreateFolders(site.game() / "Data" / "new.pak.lumaris-part");
    const PatchResult result = site.run();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "Data/new.pak cannot be written. Run the launcher from a folder you can write to.");
    EXPECT_TRUE(site.matches(OldList()));
}

} // namespace
} // namespace launcher
