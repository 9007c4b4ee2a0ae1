/*
 * Runs BootstrapMain against real files in a temporary installation and checks the exit code, the
 * saved slot state, the journal and the launchers that were started. The fixture fills slots with
 * copies of a small recording program, which appends its working folder and arguments to one file.
 * A test first writes the slot state, then calls run, which also waits for the started program,
 * and only then reads the record through started. The last test calls PlanLauncherStart alone,
 * without files.
 */
#include "bootstrap/bootstrap.h"

#include "platform/process_spawn.h"
#include "platform/single_instance.h"
#include "platform/test_temp_folder.h"
#include "shared/launcher_helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{

using bootstrap::BootstrapMain;
using launcher::LauncherSlots;

// Empty parts in the middle are kept, but nothing follows a final separator: "a,,b" gives three
// parts and "a," gives one.
std::vector<std::string> Split(const std::string& line, char separator)
{
    std::vector<std::string> out;
    std::stringstream stream(line);
    std::string part;
    while (std::getline(stream, part, separator))
    {
        out.push_back(part);
    }
    return out;
}

// Each test gets its own temporary tree, so slot state, journal and record start out empty.
class BootstrapTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        root_ = temp_ / "Install" / "Launcher";
        std::filesystem::create_directories(root_);
        std::filesystem::create_directories(temp_ / "data");
        std::filesystem::create_directories(temp_ / "run");
        // Sends the fallback log into the temporary tree, where MissingStateGoesToTheFallbackLog
        // looks for it.
        setenv("XDG_DATA_HOME", (temp_ / "data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (temp_ / "run").c_str(), 1);
        // Without this, the tests that end in code 3, 4 or 6 would open a message box.
        setenv("LUMARIS_NO_DIALOGS", "", 1);
        // The recording program finds its output file through this variable and exits with 1 when
        // it is missing.
        setenv("KORVAN_RECORD_ARGV", record().c_str(), 1);
        stub_ = launcher::ReadFileBytes(LUMARIS_RECORD_ARGV);
        // A failed assertion in SetUp keeps the test body from running, so no test works with an
        // empty program.
        ASSERT_FALSE(stub_.empty());
    }

    std::filesystem::path record() const { return temp_ / "record.txt"; }

    // Places the stand-in launcher into a slot; returns its digest.
    std::string placeSlot(char slot, std::string_view extra = {})
    {
        const std::filesystem::path exe = root_ / std::string(1, slot) / "LumarisLauncher";
        std::filesystem::create_directories(exe.parent_path());
        // Bytes added after the end of the program change its digest but not how it runs, so each
        // slot can have its own hash and still start.
        const std::string bytes = stub_ + std::string(extra);
        EXPECT_TRUE(launcher::WriteFileBytes(exe, bytes));
        // Adds the execute permission, without which the spawn would fail.
        std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
        return launcher::Sha256HexOfText(bytes);
    }

    // Fills the slot on disk but only returns the state; the test has to write it with
    // WriteLauncherSlots.
    LauncherSlots knownGoodA()
    {
        LauncherSlots slots;
        slots.generation = 3;
        slots.active = 'A';
        slots.activeSha256 = placeSlot('A');
        return slots;
    }

    LauncherSlots withCandidateB()
    {
        LauncherSlots slots = knownGoodA();
        slots.candidate = 'B';
        // Differs from the known-good generation 3, so the recorded arguments show which half of
        // the state was used.
        slots.candidateGeneration = 4;
        slots.candidateSha256 = placeSlot('B', "candidate");
        return slots;
    }

    // Waits for the launcher it started, if any, before the next run: the stand-in launchers
    // append to one record, so a run's line must be written before the next run starts one.
    int run(const std::vector<std::string>& args)
    {
        std::string console;
        const int code = BootstrapMain(args, root_, console);
        // No form that goes through run may print anything; only --help does, and its test calls
        // BootstrapMain directly.
        EXPECT_EQ(console, "");
        // Reaps children until none is left and the call returns a negative value.
        while (platform::WaitForChild(-1) >= 0)
        {
        }
        return code;
    }

    // The argument vectors of the launchers started so far (their working folder first).
    std::vector<std::vector<std::string>> started()
    {
        std::vector<std::vector<std::string>> out;
        // When no launcher has run the file does not exist, the first read fails and the result is
        // empty.
        std::ifstream in(record());
        std::string line;
        while (std::getline(in, line))
        {
            out.push_back(Split(line, '\x1f'));
        }
        return out;
    }

    std::string journal() const
    {
        return launcher::ReadFileBytes(launcher::LauncherStateFolder(root_) / "journal.log");
    }

    platform::TestTempFolder temp_;
    std::filesystem::path root_;
    std::string stub_;
};

// The saved count goes 0, 1, 2 over the first two runs, which start B. The third run finds 2,
// clears the candidate and starts A.
TEST_F(BootstrapTest, CandidateIsTriedTwiceThenAbandoned)
{
    launcher::WriteLauncherSlots(root_, withCandidateB());
    const std::vector<std::string> args{"LumarisBootstrap", "--site=https://a b"};

    ASSERT_EQ(run(args), 0);
    EXPECT_EQ(launcher::ReadLauncherSlots(root_).attempts, 1);
    ASSERT_EQ(run(args), 0);
    EXPECT_EQ(launcher::ReadLauncherSlots(root_).attempts, 2);
    ASSERT_EQ(run(args), 0);
    const LauncherSlots after = launcher::ReadLauncherSlots(root_);
    EXPECT_EQ(after.candidate, '-');
    EXPECT_EQ(after.attempts, 0);
    EXPECT_EQ(after.active, 'A');

    const auto runs = started();
    ASSERT_EQ(runs.size(), 3u);
    // The working folder comes first because the recorder writes it before the arguments; it is
    // the slot's own folder.
    const std::vector<std::string> expectB{(root_ / "B").string(),
                                           (root_ / "B" / "LumarisLauncher").string(),
                                           "--site=https://a b",
                                           "--bootstrap-slot",
                                           "B",
                                           "--bootstrap-generation",
                                           "4"};
    EXPECT_EQ(runs[0], expectB);
    EXPECT_EQ(runs[1], expectB);
    const std::vector<std::string> expectA{(root_ / "A").string(),
                                           (root_ / "A" / "LumarisLauncher").string(),
                                           "--site=https://a b",
                                           "--bootstrap-slot",
                                           "A",
                                           "--bootstrap-generation",
                                           "3"};
    EXPECT_EQ(runs[2], expectA);
    // Compares the whole journal, so an extra line or a changed order fails too.
    EXPECT_EQ(journal(), "start B candidate attempt 1\n"
                         "start B candidate attempt 2\n"
                         "abandoned candidate after 2 unconfirmed starts\n"
                         "start A known-good\n");
}

// The order matters: one start has to happen before confirmation can succeed, and the refused
// forms in between must leave the candidate in place for the last one.
TEST_F(BootstrapTest, ConfirmationMakesTheCandidateKnownGood)
{
    const LauncherSlots slots = withCandidateB();
    launcher::WriteLauncherSlots(root_, slots);
    // A candidate that never started cannot confirm itself.
    EXPECT_EQ(run({"b", "--confirm", "B", "4"}), 5);
    ASSERT_EQ(run({"b"}), 0);
    // Slot and digest are right here, so it is the generation alone, 5 against 4, that refuses it.
    EXPECT_EQ(run({"b", "--confirm", "B", "5"}), 5);
    // Three arguments instead of four, a lower-case slot, a sign and 2^64 are malformed, which
    // gives 2 and not the 5 of a refusal.
    EXPECT_EQ(run({"b", "--confirm", "B"}), 2);
    EXPECT_EQ(run({"b", "--confirm", "b", "4"}), 2);
    EXPECT_EQ(run({"b", "--confirm", "B", "+4"}), 2);
    EXPECT_EQ(run({"b", "--confirm", "B", "18446744073709551616"}), 2);
    ASSERT_EQ(run({"b", "--confirm", "B", "4"}), 0);
    const LauncherSlots after = launcher::ReadLauncherSlots(root_);
    EXPECT_EQ(after.active, 'B');
    EXPECT_EQ(after.generation, 4u);
    // The candidate's digest must move along with the slot, or the next start would check B
    // against A's hash.
    EXPECT_EQ(after.activeSha256, slots.candidateSha256);
    EXPECT_EQ(after.candidate, '-');
    EXPECT_EQ(after.attempts, 0);
    EXPECT_NE(journal().find("confirmed B generation 4 (known-good)\n"), std::string::npos);
    // Confirming the known-good slot again is accepted and writes nothing.
    const std::string before = journal();
    EXPECT_EQ(run({"b", "--confirm", "B", "4"}), 0);
    EXPECT_EQ(journal(), before);
    started();
}

// Replacing B after its digest was recorded makes the first trial fail the hash check. The same
// run then goes on to A and returns 0.
TEST_F(BootstrapTest, TamperedCandidateFallsBackToKnownGood)
{
    launcher::WriteLauncherSlots(root_, withCandidateB());
    placeSlot('B', "altered after install");
    ASSERT_EQ(run({"b"}), 0);
    const auto runs = started();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0][1], (root_ / "A" / "LumarisLauncher").string());
    // Dropped after a single attempt, since a failed start does not wait for the limit.
    EXPECT_EQ(launcher::ReadLauncherSlots(root_).candidate, '-');
    // There is no "start B" line, because that is written only once the image has matched.
    EXPECT_EQ(journal(), "refused candidate B: image does not match its recorded hash\n"
                         "returning to known-good after candidate startup failed\n"
                         "start A known-good\n");
}

// With no candidate and a changed A there is nothing to fall back to, so the run ends with 4 and
// nothing is started.
TEST_F(BootstrapTest, TamperedKnownGoodIsRefused)
{
    launcher::WriteLauncherSlots(root_, knownGoodA());
    placeSlot('A', "x");
    EXPECT_EQ(run({"b"}), 4);
    EXPECT_TRUE(started().empty());
    const std::string text = journal();
    EXPECT_NE(text.find("refused known-good A: image does not match its recorded hash\n"), std::string::npos);
    // Shows that the failure message is journaled even though the box is turned off.
    EXPECT_NE(
        text.find(
            "player message: Lumaris could not start its launcher. Please run the installer's Repair.\n"),
        std::string::npos);
}

TEST_F(BootstrapTest, ImageThatCannotRunGivesStartFailure)
{
    LauncherSlots slots;
    // The digest matches the file, so the hash check passes and it is the spawn itself that fails.
    slots.activeSha256 = launcher::Sha256HexOfText("not a program");
    std::filesystem::create_directories(root_ / "A");
    launcher::WriteFileBytes(root_ / "A" / "LumarisLauncher", "not a program");
    std::filesystem::permissions(root_ / "A" / "LumarisLauncher", std::filesystem::perms::owner_all);
    launcher::WriteLauncherSlots(root_, slots);
    EXPECT_EQ(run({"b"}), 6);
    EXPECT_NE(journal().find("the launcher could not be started ("), std::string::npos);
}

// The raised count cannot be saved, so B must not run. A starts instead and the run still returns
// 0.
TEST_F(BootstrapTest, CandidateIsNeverStartedUncounted)
{
    launcher::WriteLauncherSlots(root_, withCandidateB());
    // The state cannot be replaced: its temporary name is taken by a folder.
    std::filesystem::create_directories(launcher::LauncherStateFolder(root_) / "slots.tmp");
    ASSERT_EQ(run({"b"}), 0);
    const auto runs = started();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0][1], (root_ / "A" / "LumarisLauncher").string());
    // The state on disk is untouched, so B keeps both attempts for later runs.
    EXPECT_EQ(launcher::ReadLauncherSlots(root_).attempts, 0);
    EXPECT_EQ(journal(), "candidate state could not be saved; starting the recorded known-good launcher\n"
                         "start A known-good\n");
}

TEST_F(BootstrapTest, RunningLauncherGetsKnownGoodWithoutCountingTheCandidate)
{
    launcher::WriteLauncherSlots(root_, withCandidateB());
    // Held until the test ends, so the bootstrap's probe finds the name taken.
    const platform::NamedMutex running = platform::CreateNamedMutex("Global\\LumarisLauncher");
    ASSERT_TRUE(running.held());
    ASSERT_EQ(run({"b"}), 0);
    EXPECT_EQ(launcher::ReadLauncherSlots(root_).attempts, 0);
    const auto runs = started();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0][1], (root_ / "A" / "LumarisLauncher").string());
}

// Covers ids that are refused, a process that is still running and one that does not exist.
TEST_F(BootstrapTest, AfterFormChecksThePidAndPassesTheRest)
{
    launcher::WriteLauncherSlots(root_, knownGoodA());
    // In turn: zero, a non-digit, empty text and 2^32, the first value too large for 32 bits.
    for (const char* pid : {"0", "12a", "", "4294967296"})
    {
        EXPECT_EQ(run({"b", "--after", pid, "x"}), 2) << pid;
    }
    // Its own id is refused at once, without the 30 s wait.
    EXPECT_EQ(run({"b", "--after", std::to_string(getpid())}), 2);
    EXPECT_TRUE(started().empty());

    // The earlier launcher is waited for.
    const std::optional<int> earlier = platform::SpawnProcess("/bin/sleep", {"sleep", "0.2"});
    ASSERT_TRUE(earlier);
    ASSERT_EQ(run({"b", "--after", std::to_string(*earlier)}), 0);
    EXPECT_EQ(started().size(), 1u);
    // Clears the record so that the next count covers only the run that follows.
    std::filesystem::remove(record());

    // An id that names no process counts as ended.
    ASSERT_EQ(run({"b", "--after", "4294967295", "--previous-launcher", "1234", "--site=x y"}), 0);
    const auto runs = started();
    ASSERT_EQ(runs.size(), 1u);
    // "--after" and its id are gone, the other options keep their order, and the slot and
    // generation come last.
    const std::vector<std::string> expect{(root_ / "A").string(),
                                          (root_ / "A" / "LumarisLauncher").string(),
                                          "--previous-launcher",
                                          "1234",
                                          "--site=x y",
                                          "--bootstrap-slot",
                                          "A",
                                          "--bootstrap-generation",
                                          "3"};
    EXPECT_EQ(runs[0], expect);
}

// No slot state was written, so reading it throws and the result is 3. The lines are then expected
// in the fallback log and not in the journal.
TEST_F(BootstrapTest, MissingStateGoesToTheFallbackLog)
{
    EXPECT_EQ(run({"b"}), 3);
    // Worked out as WriteBootstrapJournal does it; a change to the log's name there has to be
    // repeated here.
    const std::string digest = launcher::Sha256HexOfText(root_.string()).substr(0, 16);
    const std::string log =
        launcher::ReadFileBytes(temp_ / "data" / "Lumaris" / "Logs" / ("bootstrap-" + digest + ".log"));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(log.rfind("error: No launcher is installed.\n", 0), 0u) << log;
    EXPECT_NE(log.find("player message: "), std::string::npos);
}

TEST_F(BootstrapTest, HelpPrintsTheUsageAndStartsNothing)
{
    std::string console;
    EXPECT_EQ(BootstrapMain({"b", "--help"}, root_, console), 0);
    EXPECT_EQ(console.rfind("usage: LumarisBootstrap [launcher options]\n", 0), 0u) << console;
    for (const char* form : {"--after <pid>", "--confirm <A|B> <generation>", "Exit codes: "})
    {
        EXPECT_NE(console.find(form), std::string::npos) << form;
    }
    EXPECT_TRUE(started().empty());
    // Help returns before anything is journaled, so the file must not exist.
    EXPECT_FALSE(std::filesystem::exists(launcher::LauncherStateFolder(root_) / "journal.log"));
}

// The three calls share one slots object, because the plan depends on the count that each call
// leaves behind.
TEST(BootstrapPlan, StartLimit)
{
    LauncherSlots slots;
    slots.candidate = 'B';
    slots.candidateGeneration = 9;
    slots.candidateSha256 = std::string(64, 'a');
    EXPECT_TRUE(bootstrap::PlanLauncherStart(slots).candidate);
    EXPECT_TRUE(bootstrap::PlanLauncherStart(slots).candidate);
    const bootstrap::LaunchPlan third = bootstrap::PlanLauncherStart(slots);
    EXPECT_FALSE(third.candidate);
    EXPECT_TRUE(third.abandoned);
    // Falls back to the active slot, which is 'A' in a default state.
    EXPECT_EQ(third.slot, 'A');
    EXPECT_EQ(slots.candidateGeneration, 0u);
    EXPECT_TRUE(slots.candidateSha256.empty());
}

} // namespace
