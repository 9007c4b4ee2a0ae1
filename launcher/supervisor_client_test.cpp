// The release programs' runner against stub programs, the readers of the release path, and
// the release report with its delivery to a test endpoint.

#include "launcher/release_reports.h"
#include "launcher/supervisor_client.h"
#include "shared/launcher_helpers.h"

#include "platform/test_temp_folder.h"
#include "tools/update_server/update_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace launcher
{
namespace
{

namespace fs = std::filesystem;

// The stream is a temporary that closes at the end of its statement. That matters, since Linux
// refuses to execute a file that is still open for writing.
fs::path Script(const platform::TestTempFolder& temp, const std::string& name, const std::string& body)
{
    const fs::path path = temp / name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

// One stub run covers the argument order, the sorting of lines and the error text; two smaller
// runs cover a missing callback and a program that does not exist.
TEST(SupervisorClient, ProgressLinesOutputAndVerdict)
{
    platform::TestTempFolder temp;
    // The stub writes its arguments one per line to a file beside itself, so an argument
    // containing a space shows up as a single line if it was passed on whole.
    const fs::path program = Script(temp, "supervisor",
                                    "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\n"
                                    "printf 'progress 10 100\\r\\nprogress x y\\r\\nok\\r\\n'\n"
                                    "printf 'error: Not enough disk space on the drive.\\r\\n' >&2\n"
                                    "printf 'last'\nexit 1\n");
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    const SupervisorRun run = RunSupervisorProcess(
        program, u"/store root", {u"fetch", u"http://a b/", u"--check"},
        [&](std::uint64_t done, std::uint64_t total) { calls.emplace_back(done, total); }, false);
    EXPECT_EQ(run.exitCode, 1);
    // "progress x y" has the prefix but no numbers, so it appears neither here nor in calls. The
    // error line arrives through the shared pipe, and "last" is kept although no line end follows
    // it.
    EXPECT_EQ(run.output, "ok\r\nerror: Not enough disk space on the drive.\r\nlast");
    EXPECT_EQ(calls, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{10, 100}}));
    EXPECT_EQ(ReadFileBytes(temp / "args"), "/store root\nfetch\nhttp://a b/\n--check\n");
    // Only the line feed ends the error text, so the carriage return stays.
    EXPECT_EQ(SupervisorErrorText(run), "Not enough disk space on the drive.\r");
    EXPECT_EQ(ReleaseFailureCause(run), "disk-space");

    // Without a callback progress lines are dropped; short lines stay.
    const SupervisorRun quiet =
        RunSupervisorProcess(Script(temp, "quiet", "printf 'progress 1 2\\nab\\r\\n'\nexit 7\n"), u"r", {}, nullptr, false);
    // "ab\r\n" has four characters, fewer than the nine of the progress prefix, and so must pass
    // the length check as plain output.
    EXPECT_EQ(quiet.output, "ab\r\n");
    // With no "error: " in the output the message falls back to the exit code.
    EXPECT_EQ(SupervisorErrorText(quiet), "The release supervisor failed (7).");

    const SupervisorRun missing = RunSupervisorProcess(temp / "absent", u"r", {}, nullptr, false);
    // Holds only if the spawn itself reports the missing program; a child that started and then
    // failed would leave its own exit code here.
    EXPECT_EQ(missing.exitCode, -1);
    EXPECT_EQ(SupervisorErrorText(missing), "The release supervisor (LumarisSupervisor) could not be started.");
    EXPECT_EQ(ReleaseFailureCause(missing), "tool-missing");
}

TEST(SupervisorClient, ABackgroundRunEndsWithExitCodeOneWhenStopped)
{
    platform::TestTempFolder temp;
    // Stopped once the run is under way (its first progress line read), however slowly it
    // started.
    const fs::path program = Script(temp, "slow", "echo started\necho 'progress 0 1'\nexec sleep 30\n");
    const auto start = std::chrono::steady_clock::now();
    // The callback runs on the reading thread and takes the background lock, so this call would
    // hang if the runner kept that lock while reading.
    const SupervisorRun run = RunSupervisorProcess(
        program, u"r", {}, [](std::uint64_t, std::uint64_t) { StopBackgroundSupervisor(); }, true);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "started\n");
    // The sleep lasts 30 seconds, so finishing within 20 shows that the stop ended it. The script
    // uses exec so that the signal hits the sleep itself; as a separate child it would survive and
    // hold the pipe open.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    StopBackgroundSupervisor(); // nothing tracked: no effect
}

TEST(SupervisorClient, InstallRootAndGeneration)
{
    platform::TestTempFolder temp;
    // The capital letter checks that the name is compared without regard to case.
    fs::create_directories(temp / "Game" / "Runtime");
    EXPECT_EQ(ReleaseInstallRoot(temp / "Game" / "Runtime"), temp / "Game");
    // Play is never created, as the answer needs no existing folder.
    EXPECT_EQ(ReleaseInstallRoot(temp / "Play"), temp / "Play" / "release");
    fs::create_directories(temp / "Game" / "runtime2" / "release");
    // An existing release subfolder wins over the folder's name.
    fs::create_directories(temp / "Other" / "runtime" / "release");
    EXPECT_EQ(ReleaseInstallRoot(temp / "Other" / "runtime"), temp / "Other" / "runtime" / "release");

    // The state belongs under Game, because that is the install root found for Game/Runtime.
    fs::create_directories(temp / "Game" / "State");
    const fs::path game = temp / "Game" / "Runtime";
    // In turn: a plain generation, a held one, one that is not the first entry, and one without
    // digits; only the first counts.
    for (const auto& [text, generation] : std::vector<std::pair<std::string, std::uint64_t>>{
             {"generation=12\nrelease=x\n", 12}, {"generation=12\nheld=1\n", 0}, {"release=x\ngeneration=3\n", 0},
             {"generation=", 0}})
    {
        std::ofstream(temp / "Game" / "State" / "state", std::ios::trunc) << text;
        EXPECT_EQ(ReadInstalledGeneration(game), generation) << text;
    }
    // With the State copy gone, the reader must fall back to the file directly in the root.
    fs::remove(temp / "Game" / "State" / "state");
    std::ofstream(temp / "Game" / "state") << "generation=5\n";
    EXPECT_EQ(ReadInstalledGeneration(game), 5u);
}

TEST(ReleaseReports, ReportsAndTheirDelivery)
{
    const std::string id(64, 'a');
    const MachineFacts machine{12, 6ull << 30};
    // A run that changed nothing yields an empty report.
    EXPECT_EQ(ReportReleaseEvent({0, "up to date\r\n"}, "1.0.20", 4, 10, machine), "");
    // The 1999 passed in becomes 1 second, cut off and not rounded, and 6 GiB of memory is
    // reported as 8.
    EXPECT_EQ(ReportReleaseEvent({0, "activated " + id + "\r\n"}, "1.0.20", 4, 1999, machine),
              "{\"format\":\"lumaris.report/1\",\"event\":\"installed\",\"cause\":\"none\",\"release\":\"" + id +
                  "\",\"generation\":4,\"launcher\":\"1.0.20\",\"seconds\":1,\"cores\":12,\"memoryGB\":8}");
    EXPECT_NE(ReportReleaseEvent({1, "error: The update server could not be reached.\r\n"}, "1.0.20", 0, 0, machine)
                  .find("\"event\":\"update-failed\",\"cause\":\"connect\",\"release\":\"\""),
              std::string::npos);
    // Memory is reported as a class and not as an amount: 100 GiB gives 64, and an unknown size of
    // 0 gives 4.
    EXPECT_EQ(MemoryClassGiB(16ull << 30), 16u);
    EXPECT_EQ(MemoryClassGiB(100ull << 30), 64u);
    EXPECT_EQ(MemoryClassGiB(0), 4u);
    EXPECT_EQ(ReleaseFailureCause({1, "error: Something new.\n"}), "other");
    EXPECT_EQ(ReleaseFailureCause({1, "error: The local store's object ab12 failed verification and was deleted.\n"}),
              "object-verification");

    update_server::UpdateServer endpoint;
    const std::string report = ReportReleaseEvent({0, "activated " + id}, "1.0.20", 1, 0, machine);
    SendReleaseReport(Utf8ToUtf16(endpoint.baseUrl(0, "reports")), report);
    SendReleaseReport(Utf8ToUtf16("http://localhost:" + std::to_string(endpoint.port()) + "/reports"), report);
    SendReleaseReport(Utf8ToUtf16(endpoint.baseUrl(0, "reports")), "");
    const auto requests = endpoint.requests();
    // Three sends must leave one request. The check is fatal because the lines below index the
    // first element.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "reports");
}

} // namespace
} // namespace launcher
