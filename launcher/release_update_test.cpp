// The release update through stub release programs that log every run: the program order
// from a launcher slot, the store repair, and the console mode with its report.

#include "launcher/launcher_entry.h"
#include "launcher/launcher_state.h"
#include "launcher/release_update.h"
#include "shared/launcher_helpers.h"

#include "platform/folders.h"
#include "platform/test_temp_folder.h"
#include "tools/update_server/update_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace launcher
{
namespace
{

namespace fs = std::filesystem;

// Gives each test its own data, config and service folders by pointing environment variables into
// a temporary folder, and puts the old environment back afterwards. Tests place stub programs
// where the launcher looks for them and then compare the shared log with the expected runs.
class ReleaseUpdate : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "LUMARIS_SERVICE_DIR", "LUMARIS_SETUP_SANDBOX"})
        {
            const char* value = std::getenv(name);
            // An unset variable is kept as nullopt rather than as an empty string, so TearDown can
            // unset it again instead of leaving it set but empty.
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("XDG_DATA_HOME", (temp_ / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (temp_ / "config").c_str(), 1);
        fs::create_directories(temp_ / "services");
        setenv("LUMARIS_SERVICE_DIR", (temp_ / "services").c_str(), 1);
        unsetenv("LUMARIS_SETUP_SANDBOX");
    }
    void TearDown() override
    {
        // The path override outlives the fixture object, so it is cleared here before another test
        // can pick it up.
        platform::SetExecutablePathForTesting(std::nullopt);
        for (const auto& [name, value] : saved_)
        {
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        }
    }

    // A stub program that logs its name and arguments to one shared log, then runs body.
    void stub(const fs::path& path, const std::string& body)
    {
        fs::create_directories(path.parent_path());
        // Appending keeps the runs of different programs in the order they happened. Calling stub
        // again for the same path replaces the script but leaves the log alone.
        std::ofstream(path) << "#!/bin/sh\necho \"$(basename \"$0\") $*\" >> '" << (temp_ / "log").string() << "'\n"
                            << body;
        // A file written through a stream is not executable, so the launcher could not start it
        // without this.
        fs::permissions(path, fs::perms::owner_all);
    }
    std::string log() const { return ReadFileBytes(temp_ / "log"); }

    platform::TestTempFolder temp_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(ReleaseUpdate, FromASlotFetchesInstallsAndTidies)
{
    const fs::path root = temp_ / "Lumaris";
    // The Launcher/A folder makes this launcher count as running from a slot, which selects the
    // fetch and install path of RunSupervisor.
    platform::SetExecutablePathForTesting(root / "Launcher" / "A" / "LumarisLauncher");
    const fs::path supervisor = root / "Launcher" / "Supervisor";
    // The progress line reaches the callback and is absent from the output checked below. In the
    // helper stub "$1" is the install root and "$2" the verb; the file "once" makes just the first
    // install fail.
    stub(supervisor / "LumarisSupervisor", "printf 'progress 5 9\\r\\nfetched r1\\r\\n'\n");
    // The first install finds the store incomplete; the store repair then lets it pass.
    stub(supervisor / "LumarisUpdateHelper",
         "if [ \"$2\" = install ] && [ ! -e '" + (temp_ / "once").string() + "' ]; then touch '" +
             (temp_ / "once").string() +
             "'; printf 'error: The local store has no object ab.\\r\\n'; exit 1; fi\nprintf 'installed\\r\\n'\n");
    // The programs are given the parent of this folder, Game, as the install root.
    const fs::path game = root / "Game" / "Runtime";
    const std::string store = (temp_ / "data" / "Lumaris" / "Store").string();
    const std::string install = (root / "Game").string();
    std::vector<std::string> phases;
    const SupervisorRun run = RunSupervisor(game, {u"update", u"https://u/c", u"--channel", u"beta"},
                                            [&](std::string_view phase, std::uint64_t, std::uint64_t) {
                                                phases.emplace_back(phase);
                                            });
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The output of the first fetch and of the failed install is gone, because the repeated runs
    // replace both results before they are joined.
    EXPECT_EQ(run.output, "fetched r1\r\ninstalled\r\n");
    // The seven runs are a fetch, the failing install, a repair fetch without the channel option,
    // repair-from, the original fetch and install again, and the tidy.
    EXPECT_EQ(log(), "LumarisSupervisor " + store + " fetch https://u/c --install " + install + " --channel beta\n" +
                         "LumarisUpdateHelper " + install + " install " + store + "\n" +
                         "LumarisSupervisor " + store + " fetch https://u/c --install " + install + " --repair\n" +
                         "LumarisUpdateHelper " + install + " repair-from " + store + "\n" +
                         "LumarisSupervisor " + store + " fetch https://u/c --install " + install + " --channel beta\n" +
                         "LumarisUpdateHelper " + install + " install " + store + "\n" +
                         "LumarisSupervisor " + store + " tidy --install " + install + "\n");
    EXPECT_EQ(phases.front(), "download");

    // Up to date: one fetch, nothing installed.
    fs::remove(temp_ / "log");
    // The helper stub is still in place, so its absence from the log shows that RunSupervisor
    // returned straight after the fetch. The null progress also covers a caller that wants no
    // reports.
    stub(supervisor / "LumarisSupervisor", "printf 'up to date\\r\\n'\n");
    EXPECT_EQ(RunSupervisor(game, {u"update", u"https://u/c"}, nullptr).output, "up to date\r\n");
    EXPECT_EQ(log(), "LumarisSupervisor " + store + " fetch https://u/c --install " + install + "\n");
}

TEST_F(ReleaseUpdate, TheConsoleModePrintsTheRunAndReportsIt)
{
    const fs::path folder = temp_ / "portable";
    // With no slot in the path, the supervisor beside the launcher is run directly with the update
    // verb, so no store or helper appears in the log.
    platform::SetExecutablePathForTesting(folder / "LumarisLauncher");
    const std::string id(64, 'c');
    stub(folder / "LumarisSupervisor", "printf 'progress 1 2\\nactivated " + id + "\\n'\n");
    update_server::UpdateServer endpoint;
    // The settings file beside the launcher supplies everything the command line leaves out: the
    // channel name becomes the --channel option, and the endpoint turns reporting on.
    std::ofstream(folder / "launcher.ini") << "[Launcher]\nGameDir=" << (temp_ / "Game").string()
                                           << "\nReleaseChannelName=beta\nReleaseReports=" << endpoint.baseUrl(0, "r")
                                           << "\n";
    LauncherState state;
    std::string output;
    const std::optional<int> code = RunConsoleModes({u"--release-update", u"https://u/c"}, state,
                                                    [&](std::string_view text) { output += text; });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(output, "activated " + id + "\n");
    EXPECT_EQ(log(), "LumarisSupervisor " + (temp_ / "Game" / "release").string() +
                         " update https://u/c --channel beta\n");
    // The requests can be read at once because the console mode waits for the report's delivery
    // before it returns.
    const auto requests = endpoint.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");

    // A failed update passes on the program's exit code and error line, and is reported as well.
    stub(folder / "LumarisSupervisor", "printf 'error: The update server could not be reached.\\n'\nexit 1\n");
    output.clear();
    EXPECT_EQ(RunConsoleModes({u"--release-update", u"https://u/c"}, state, [&](std::string_view text) { output += text; }),
              1);
    EXPECT_EQ(output, "error: The update server could not be reached.\n");
    // The endpoint keeps the first run's request, so two means one report for each run.
    EXPECT_EQ(endpoint.requests().size(), 2u);
}

// From a slot: --release-play asks the supervisor whether the installed build may be played
// while the release is staged, --release-stage stages it in the background with the limit.
TEST_F(ReleaseUpdate, PlayAndStageConsoleModes)
{
    const fs::path root = temp_ / "Lumaris";
    platform::SetExecutablePathForTesting(root / "Launcher" / "A" / "LumarisLauncher");
    const fs::path supervisor = root / "Launcher" / "Supervisor";
    // The stub answers by its arguments: any run with --check accepts the installed build, and
    // every other run acts as a fetch.
    stub(supervisor / "LumarisSupervisor", "case \"$*\" in *--check*) echo 'installed build accepted';; "
                                           "*) echo 'fetched r9';; esac\n");
    fs::create_directories(root / "Game" / "State");
    // A nonzero generation here and StageWhilePlaying=1 below are both needed; without either,
    // CheckInstalledBuildAccepted would not run the supervisor at all.
    std::ofstream(root / "Game" / "State" / "state") << "generation=2\n";
    fs::create_directories(temp_ / "config" / "Lumaris" / "Config");
    std::ofstream(temp_ / "config" / "Lumaris" / "Config" / "launcher.ini")
        << "[Launcher]\nStageWhilePlaying=1\nReleaseChannelName=beta\nStageLimitKBps=4\n";
    // Each call starts from a fresh LauncherState, so nothing carries over between modes except
    // files. A mode that returns no exit code shows up as -1 and fails the comparison.
    const auto run = [&](std::u16string mode) {
        LauncherState state;
        std::string output;
        const std::optional<int> code =
            RunConsoleModes({mode, u"https://u/c"}, state, [&](std::string_view text) { output += text; });
        return std::make_pair(code.value_or(-1), output);
    };
    EXPECT_EQ(run(u"--release-play"), std::make_pair(0, std::string("play first\ninstalled build accepted\n")));
    const std::string store = (temp_ / "data" / "Lumaris" / "Store").string();
    const std::string install = (root / "Game").string();
    // The log is searched rather than compared whole, since it also gathers the lines of the later
    // runs.
    EXPECT_NE(log().find("LumarisSupervisor " + store + " fetch https://u/c --install " + install +
                         " --check --channel beta\n"),
              std::string::npos)
        << log();
    EXPECT_EQ(run(u"--release-stage"), std::make_pair(0, std::string("fetched r9\n")));
    // The setting is in KB and the option in bytes: 4 * 1024 = 4096.
    EXPECT_NE(log().find(" --background --channel beta --limit 4096\n"), std::string::npos) << log();

    // A refused check means "update first" with the supervisor's error.
    stub(supervisor / "LumarisSupervisor", "echo 'error: The channel is not signed.'; exit 1\n");
    // For --release-play a refusal is still an answer, so the exit code stays 0 and the first line
    // carries the decision. Staging has nothing to show for the same failure and returns 1.
    EXPECT_EQ(run(u"--release-play"), std::make_pair(0, std::string("update first\nerror: The channel is not signed.\n")));
    EXPECT_EQ(run(u"--release-stage"), std::make_pair(1, std::string("error: The channel is not signed.\n")));
}

} // namespace
} // namespace launcher
