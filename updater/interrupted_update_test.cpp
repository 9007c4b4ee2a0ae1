// An update interrupted at every single step of the file layer: the supervisor runs as a child
// against the test update server and is killed (or has the step fail) just before its n-th
// write, sync or rename, for every n until a run gets through; after each interruption a
// second run must leave an install that is whole.

#include "platform/fs_steps.h"
#include "platform/process_spawn.h"
#include "shared/launcher_helpers.h"
#include "updater/fetch_test_site.h"
#include "updater/install_state.h"
#include "updater/supervisor_command.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>

namespace
{

namespace fs = std::filesystem;
using fetch_test::Bytes;

// A build's game.exe that answers the runtime contract and passes the asset check.
std::string StandInGame(const std::string& runtime)
{
    return "#!/bin/sh\n[ \"$1\" = --runtime-contract ] && printf '" + runtime + "\\n' > \"$2\"\nexit 0\n";
}

std::atomic<std::uint64_t> g_failAt{0};

bool FailMarkedStep(platform::FileStep, std::uint64_t number)
{
    return number != g_failAt.load();
}

class InterruptedUpdate : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The install: release "older" active on a build Setup installed.
        const std::vector<std::string> olderObjects{Bytes(3000, 1), Bytes(2000, 2)};
        update_server::ReleaseSpec spec;
        spec.requirements = {"client.runtime@1"};
        spec.packages = {{"base", {}}};
        for (const std::string& bytes : olderObjects)
        {
            spec.packages[0].objects.push_back({site.site.publishObject(bytes), bytes.size()});
        }
        older = site.site.publishRelease(update_server::WriteReleaseBody(spec));
        site.site.writeTo(work / "published");
        updater::PrepareRoot(templateRoot);
        fs::create_directories(templateRoot / "Releases");
        fs::rename(work / "published" / "releases" / older, templateRoot / "Releases" / older);
        for (const std::string& bytes : olderObjects)
        {
            ASSERT_TRUE(platform::WriteFileAtomically(templateRoot / "Objects" / launcher::Sha256HexOfText(bytes), bytes));
        }
        const std::string setupGame = StandInGame("client.runtime@1.0");
        ASSERT_TRUE(platform::CreateFolders(templateRoot / "Runtime"));
        ASSERT_TRUE(platform::WriteFileAtomically(templateRoot / "Runtime" / "game.exe", setupGame + "# setup\n"));
        ASSERT_TRUE(platform::WriteFileAtomically(templateRoot / "Runtime" / "runtime.id", "client.runtime@1.0\n"));
        updater::InstallState state;
        state.generation = 1;
        state.seen = state.active = older;
        state.runtime = launcher::Sha256HexOfText(setupGame + "# setup\n");
        state.confirmed = true;
        updater::WriteInstallState(templateRoot, state);

        // The channel's new release: one object kept, two new ones, its own build and a probe.
        const std::string game = StandInGame("client.runtime@1.0");
        update_server::ReleaseSpec next;
        next.requirements = {"client.runtime@1", "kvpak@3.0"};
        next.packages = {{"base", {}}};
        for (const std::string& bytes : {olderObjects[0], Bytes(4000, 3), Bytes(5000, 4)})
        {
            next.packages[0].objects.push_back({site.site.publishObject(bytes), bytes.size()});
            sizes[launcher::Sha256HexOfText(bytes)] = bytes.size();
        }
        next.runtimeContract = "client.runtime@1.0";
        next.runtimeFiles = {{"game.exe", site.site.publishObject(game), game.size()},
                             {"lib/x.dll", site.site.publishObject(Bytes(700, 5)), 700}};
        sizes[launcher::Sha256HexOfText(game)] = game.size();
        sizes[launcher::Sha256HexOfText(Bytes(700, 5))] = 700;
        next.runtimes = std::vector<std::string>{launcher::Sha256HexOfText(game)};
        next.runtimeProbe = "a";
        newer = site.site.publishRelease(update_server::WriteReleaseBody(next));
        newRuntime = launcher::Sha256HexOfText(game);
        update_server::ChannelSpec channel;
        channel.release = newer;
        channel.generation = 2;
        site.site.publishChannel(update_server::WriteChannelBody(channel));
        site.server.putAll(site.site.files());
    }

    // The exit code of one run, interrupted before its step-th file step (0: never); its output
    // in `output`. A kill needs a child to kill; a failing step is replayed in this process.
    int runSupervisor(std::uint64_t step, const char* mode, std::string& output)
    {
        output.clear();
        if (std::string(mode) == "kill")
        {
            const std::vector<std::string> argv{LUMARIS_STEP_SUPERVISOR, std::to_string(step), mode, site.keys.channel,
                                                site.keys.release, root.string(), "update", site.url()};
            bool captureFailed = false;
            return platform::RunAndCapture(LUMARIS_STEP_SUPERVISOR, argv, output, captureFailed).value_or(-1);
        }
        const std::uint64_t before = platform::FileStepsTaken();
        g_failAt = step == 0 ? 0 : before + step;
        platform::SetFileStepHook(&FailMarkedStep);
        updater::SupervisorOptions options;
        options.keys = site.keys;
        const int code = updater::UpdaterMain({"LumarisSupervisor", root.string(), "update", site.url()}, options);
        platform::SetFileStepHook(nullptr);
        output = site.takeOutput() + "steps " + std::to_string(platform::FileStepsTaken() - before) + "\n";
        return code;
    }

    // Bytes the objects of the new release still lack as the install holds them now.
    std::uint64_t bytesLacking()
    {
        std::uint64_t lacking = 0;
        for (const auto& [id, size] : sizes)
        {
            lacking += launcher::FileSha256Hex(root / "Objects" / id) == id ? 0 : size;
        }
        return lacking;
    }

    // The install after a completed run: the new release active on its own build, every object
    // named by its bytes, a journal of whole lines.
    void expectWhole(const std::string& context)
    {
        SCOPED_TRACE(context);
        const updater::InstallState state = updater::ReadInstallState(root);
        EXPECT_EQ(state.active, newer);
        EXPECT_EQ(state.previous, older);
        EXPECT_EQ(state.runtime, newRuntime);
        EXPECT_EQ(launcher::FileSha256Hex(root / "Runtime" / "game.exe"), state.runtime);
        EXPECT_EQ(platform::ReadWholeFileText(root / "Runtime" / "runtime.id"), "client.runtime@1.0\n");
        EXPECT_FALSE(fs::exists(root / "Runtime.next"));
        for (const fs::directory_entry& entry : fs::directory_iterator(root / "Objects"))
        {
            EXPECT_EQ(launcher::FileSha256Hex(entry.path()), entry.path().filename().string());
        }
        for (const auto& [id, size] : sizes)
        {
            if (id != newRuntime && id != launcher::Sha256HexOfText(Bytes(700, 5)))
            {
                EXPECT_TRUE(fs::exists(root / "Objects" / id)) << id;
            }
        }
        const std::regex line("(update|activate|activated) 2 " + newer + "|runtime [0-9a-f]{64}|collected [0-9]+");
        // The state names the new release only after "activate" was journalled; "activated"
        // may be missing when the run ended between the state and that line.
        const std::string journal = platform::ReadWholeFileText(root / "State" / "journal.log").value_or("");
        std::size_t start = 0;
        std::string lastActivated;
        while (start < journal.size())
        {
            const std::size_t end = journal.find('\n', start);
            ASSERT_NE(end, std::string::npos) << "a torn journal line: " << journal;
            const std::string text = journal.substr(start, end - start);
            EXPECT_TRUE(std::regex_match(text, line)) << text;
            if (text.starts_with("activate "))
            {
                lastActivated = text;
            }
            start = end + 1;
        }
        EXPECT_EQ(lastActivated, "activate 2 " + newer);
    }

    // The steps of an uninterrupted update, from the supervisor's last line.
    std::uint64_t stepsOfAWholeRun(const char* mode)
    {
        fs::remove_all(root);
        fs::copy(templateRoot, root, fs::copy_options::recursive);
        std::string output;
        EXPECT_EQ(runSupervisor(0, mode, output), 0) << output;
        const std::size_t at = output.rfind("steps ");
        return at == std::string::npos ? 0 : std::stoull(output.substr(at + 6));
    }

    void interruptEveryStep(const char* mode)
    {
        const std::uint64_t steps = stepsOfAWholeRun(mode);
        ASSERT_GT(steps, 30u);
        for (std::uint64_t step = 1; step <= steps; ++step)
        {
            fs::remove_all(root);
            fs::copy(templateRoot, root, fs::copy_options::recursive);
            std::string output;
            const int first = runSupervisor(step, mode, output);
            const std::string context = std::string(mode) + " at step " + std::to_string(step) + ": " + output;
            if (first == 0)
            {
                // A step whose failure the update may shrug off (a remembered mirror list), or
                // one a shorter run never took: the install must be whole already.
                expectWhole(context);
                continue;
            }
            if (std::string(mode) == "kill")
            {
                ASSERT_EQ(first, platform::kSignalExitCode) << context;
            }
            else
            {
                ASSERT_EQ(first, 1) << context;
                ASSERT_NE(output.find("error: "), std::string::npos) << context;
            }
            // The active release is the old or the new one, whole either way.
            const updater::InstallState between = updater::ReadInstallState(root);
            ASSERT_TRUE(between.active == older || between.active == newer) << context;
            const std::uint64_t lacking = bytesLacking();

            ASSERT_EQ(runSupervisor(0, mode, output), 0) << context << "\nthen: " << output;
            // Nothing verified is downloaded again.
            const std::size_t at = output.find("downloaded ");
            ASSERT_NE(at, std::string::npos) << output;
            EXPECT_LE(std::stoull(output.substr(at + 11)), lacking) << context << "\nthen: " << output;
            expectWhole(context + "\nthen: " + output);
            if (HasFatalFailure())
            {
                return;
            }
        }
    }

    // In memory where the system offers it: the loop syncs thousands of times, and what it
    // tests is the order of the steps, not the disk.
    static fs::path WorkFolder(const fs::path& fallback)
    {
        std::error_code error;
        if (fs::is_directory("/dev/shm", error))
        {
            if (const std::optional<fs::path> made = platform::CreateUniqueFolder("/dev/shm", "korvan-steps-"))
            {
                return *made;
            }
        }
        return fallback;
    }
    void TearDown() override
    {
        if (work != site.folder.path())
        {
            fs::remove_all(work);
        }
    }

    fetch_test::Site site;
    const fs::path work = WorkFolder(site.folder.path());
    const fs::path templateRoot = work / "template";
    const fs::path root = work / "Game";
    std::string older;
    std::string newer;
    std::string newRuntime;
    std::map<std::string, std::uint64_t> sizes;
};

TEST_F(InterruptedUpdate, AKillAtAnyStepIsMendedByTheNextRun)
{
    interruptEveryStep("kill");
}

TEST_F(InterruptedUpdate, AFailedStepIsReportedAndMendedByTheNextRun)
{
    interruptEveryStep("fail");
}

} // namespace
