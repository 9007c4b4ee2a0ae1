/*
 * Runs the slot state and journal functions on real files in a temporary folder and compares exact
 * bytes and error texts. The state tests write a record and read it back, plant broken records,
 * kill a forked writer at the steps of its write and put obstacles at the temporary file's name.
 * The journal tests place other kinds of entries at the journal's name, hold its lock and record
 * the order of writes and syncs. Both step hooks are process-wide, so one is set in the child
 * process and the other is removed after the recorded call.
 */
#include "shared/launcher_slots.h"

#include "platform/fs.h"
#include "platform/fs_beneath.h"
#include "platform/fs_steps.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace launcher
{
namespace
{

// Well-formed digests that differ in their letter. The reader checks the form of a digest and does
// not hash a launcher, so no matching executable is needed.
const std::string kA(64, 'a');
const std::string kB(64, 'b');

// Generation 5 in slot A, so an acceptable candidate must name B and a generation of at least 6.
// The default lines describe a state without a candidate.
std::string Valid(std::string_view candidateLines = "candidate=-\ncandidateGeneration=0\ncandidateSha256=\nattempts=0\n")
{
    return "generation=5\nactive=A\nactiveSha256=" + kA + "\n" + std::string(candidateLines);
}

// Supplies paths under a launcher folder that does not exist yet; tests create the parts they
// need, and some rely on the absence.
class LauncherSlotsFile : public ::testing::Test
{
  protected:
    std::filesystem::path launcher() const { return temp_ / "Launcher"; }
    std::filesystem::path slotsFile() const { return launcher() / "State" / "slots"; }
    // Writes the bytes directly instead of through WriteLauncherSlots, so a test can plant records
    // which that function would not produce.
    void put(std::string_view bytes)
    {
        std::filesystem::create_directories(launcher() / "State");
        std::ofstream(slotsFile(), std::ios::binary | std::ios::trunc) << bytes;
    }
    // Turns the outcome into text, "read" for success, so one comparison covers both. A file
    // system error derives from runtime_error and would show up here with its own message.
    std::string readError()
    {
        try
        {
            ReadLauncherSlots(launcher());
        }
        catch (const std::runtime_error& error)
        {
            return error.what();
        }
        return "read";
    }
    platform::TestTempFolder temp_;
};

TEST_F(LauncherSlotsFile, RoundTripsItsSevenLines)
{
    // Nothing has been created so far, so the missing file is reported as no installation and not
    // as damage.
    EXPECT_EQ(readError(), "No launcher is installed.");
    LauncherSlots slots;
    // The two highest values of the 64-bit range, which still satisfy the rule that the candidate
    // is newer.
    slots.generation = 18446744073709551615ull - 1;
    slots.active = 'B';
    slots.activeSha256 = kB;
    slots.candidate = 'A';
    slots.candidateGeneration = 18446744073709551615ull;
    slots.candidateSha256 = kA;
    slots.attempts = 1;
    WriteLauncherSlots(launcher(), slots);
    EXPECT_EQ(platform::ReadWholeFileText(slotsFile()).value(),
              "generation=18446744073709551614\nactive=B\nactiveSha256=" + kB +
                  "\ncandidate=A\ncandidateGeneration=18446744073709551615\ncandidateSha256=" + kA + "\nattempts=1\n");
    const LauncherSlots read = ReadLauncherSlots(launcher());
    EXPECT_EQ(read.generation, slots.generation);
    EXPECT_EQ(read.active, 'B');
    EXPECT_EQ(read.activeSha256, kB);
    EXPECT_EQ(read.candidate, 'A');
    EXPECT_EQ(read.candidateGeneration, slots.candidateGeneration);
    EXPECT_EQ(read.candidateSha256, kA);
    EXPECT_EQ(read.attempts, 1);
    // The temporary file was moved, not copied, so its name is gone after a successful write.
    EXPECT_FALSE(std::filesystem::exists(launcher() / "State" / "slots.tmp"));

    // Carriage returns, blank lines, leading zeros and unknown keys read; the next write
    // drops the unknown key.
    put("\r\ngeneration=007\r\nactive=A\r\nactiveSha256=" + kA +
        "\r\nextra=1\r\ncandidate=-\r\ncandidateGeneration=0\r\ncandidateSha256=\r\nattempts=0");
    EXPECT_EQ(ReadLauncherSlots(launcher()).generation, 7u);
    // LauncherSlots has no field for an unknown key, so it is lost between the read and the write.
    WriteLauncherSlots(launcher(), ReadLauncherSlots(launcher()));
    EXPECT_EQ(platform::ReadWholeFileText(slotsFile()).value().find("extra"), std::string::npos);

    std::string padded = Valid();
    // Blank lines bring the record to exactly 8192 bytes, the largest size accepted. The extra
    // line feed further down makes 8193, which is damage although the content would parse.
    padded.insert(0, 8192 - padded.size(), '\n');
    put(padded);
    EXPECT_EQ(readError(), "read");
    put("\n" + padded);
    EXPECT_EQ(readError(), "The launcher state is damaged.");
}

TEST_F(LauncherSlotsFile, EveryBrokenRuleIsDamage)
{
    const std::string none = "candidate=-\ncandidateGeneration=0\ncandidateSha256=\nattempts=0\n";
    // The byte order mark becomes part of the first key, so "generation" is missing. The number
    // cases are a sign, a space, 2 to the power of 64, "-0" and one above the 32-bit maximum. The
    // digest cases are capitals, 63 and 65 characters. The candidate cases repeat the active slot,
    // are not newer, count attempts without a candidate, lack a digest or name slot C. The last
    // ones have a wrong active value, a misspelt key, a duplicate and a line without an equals
    // sign.
    const std::string cases[] = {
        "",
        "\n\n\n",
        "\xEF\xBB\xBF" + Valid(),
        "generation=+5\nactive=A\nactiveSha256=" + kA + "\n" + none,
        "generation= 5\nactive=A\nactiveSha256=" + kA + "\n" + none,
        "generation=18446744073709551616\nactive=A\nactiveSha256=" + kA + "\n" + none,
        Valid("candidate=-\ncandidateGeneration=0\ncandidateSha256=\nattempts=-0\n"),
        Valid("candidate=B\ncandidateGeneration=6\ncandidateSha256=" + kB + "\nattempts=2147483648\n"),
        "generation=5\nactive=A\nactiveSha256=" + std::string(64, 'A') + "\n" + none,
        "generation=5\nactive=A\nactiveSha256=" + std::string(63, 'a') + "\n" + none,
        "generation=5\nactive=A\nactiveSha256=" + std::string(65, 'a') + "\n" + none,
        Valid("candidate=A\ncandidateGeneration=6\ncandidateSha256=" + kB + "\nattempts=0\n"),
        Valid("candidate=B\ncandidateGeneration=5\ncandidateSha256=" + kB + "\nattempts=0\n"),
        Valid("candidate=-\ncandidateGeneration=0\ncandidateSha256=\nattempts=1\n"),
        Valid("candidate=B\ncandidateGeneration=6\ncandidateSha256==\nattempts=0\n"),
        Valid("candidate=C\ncandidateGeneration=6\ncandidateSha256=" + kB + "\nattempts=0\n"),
        "generation=5\nactive=AB\nactiveSha256=" + kA + "\n" + none,
        "generation=5\nactive=\nactiveSha256=" + kA + "\n" + none,
        "Generation=5\nactive=A\nactiveSha256=" + kA + "\n" + none,
        Valid() + "generation=5\n",
        Valid() + "no equals sign\n",
    };
    for (const std::string& text : cases)
    {
        put(text);
        EXPECT_EQ(readError(), "The launcher state is damaged.") << text;
    }
    // The counter-check: the same candidate layout with correct values is read, so the refusals
    // above come from the broken values and not from the layout.
    put(Valid("candidate=B\ncandidateGeneration=6\ncandidateSha256=" + kB + "\nattempts=0\n"));
    EXPECT_EQ(readError(), "read");
}

// The hook takes no context, so the chosen step arrives through the environment.
void KillAt(std::string_view step)
{
    const char* wanted = std::getenv("KORVAN_TEST_KILL_STEP");
    if (wanted != nullptr && step == wanted)
    {
        // SIGKILL cannot be caught and runs no destructors, so the writer stops exactly here, with
        // its temporary file as it stands.
        std::raise(SIGKILL);
    }
}

// A writer killed at any step of its write leaves the old state or the new one, never a
// mixture, and the next write goes through.
TEST_F(LauncherSlotsFile, SurvivesAKillDuringItsWrite)
{
    // The defaults supply slot A and no candidate, so a generation and a digest complete a valid
    // record.
    LauncherSlots old;
    old.generation = 1;
    old.activeSha256 = kA;
    LauncherSlots next = old;
    next.generation = 2;
    next.active = 'B';
    next.activeSha256 = kB;
    for (const char* step : {"created", "written", "flushed", "moved"})
    {
        // Puts the old state back, since the previous round ended with the new one.
        WriteLauncherSlots(launcher(), old);
        // The child sets the variable and the hook in its own copy of the process, so the parent's
        // writes run without them.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            setenv("KORVAN_TEST_KILL_STEP", step, 1);
            SetReplaceStepHookForTesting(&KillAt);
            try
            {
                WriteLauncherSlots(launcher(), next);
            }
            catch (...)
            {
                // _exit skips the exit handlers and buffers copied from the parent. Codes 3 and 0
                // both mean the kill did not happen, which the signal check below reports.
                _exit(3);
            }
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Without this a step name that is never reached would let the test pass with no
        // interruption at all.
        ASSERT_TRUE(WIFSIGNALED(status)) << step;
        const LauncherSlots read = ReadLauncherSlots(launcher());
        // The move is the moment of change: a kill at "created", "written" or "flushed" leaves
        // generation 1, and one at "moved" leaves 2.
        EXPECT_EQ(read.generation, std::string_view(step) == "moved" ? 2u : 1u) << step;
        EXPECT_EQ(read.activeSha256, read.generation == 2 ? kB : kA);
        // The dead writer's lock went with its process, so a temporary file it left behind does
        // not block the next write.
        WriteLauncherSlots(launcher(), next);
        EXPECT_EQ(ReadLauncherSlots(launcher()).generation, 2u);
    }
}

TEST_F(LauncherSlotsFile, FailedWritesKeepTheOldState)
{
    LauncherSlots slots;
    slots.generation = 3;
    slots.activeSha256 = kA;
    WriteLauncherSlots(launcher(), slots);
    const std::filesystem::path temporary = launcher() / "State" / "slots.tmp";

    // Another writer holds the temporary file: this one fails and the state stays.
    {
        // A second open within the same process is enough to stand for another writer; the lock
        // ends with this block.
        platform::File other = platform::File::open(temporary, platform::File::Access::Write,
                                                    platform::File::Disposition::OpenAlways);
        ASSERT_TRUE(platform::TryLockExclusive(other));
        LauncherSlots changed = slots;
        changed.generation = 4;
        // The inner handler checks the text and throws again, so the outer check still sees the
        // exception and its type.
        EXPECT_THROW(
            {
                try
                {
                    WriteLauncherSlots(launcher(), changed);
                }
                catch (const std::runtime_error& error)
                {
                    EXPECT_STREQ(error.what(), "Cannot write the launcher state.");
                    throw;
                }
            },
            std::runtime_error);
    }
    EXPECT_EQ(ReadLauncherSlots(launcher()).generation, 3u);

    // A link planted as the temporary file is not followed.
    std::filesystem::remove(temporary);
    std::ofstream(temp_ / "victim") << "keep";
    std::filesystem::create_symlink(temp_ / "victim", temporary);
    EXPECT_THROW(WriteLauncherSlots(launcher(), slots), std::runtime_error);
    EXPECT_EQ(platform::ReadWholeFileText(temp_ / "victim").value(), "keep");
    std::filesystem::remove(temporary);
    // A hard link is not a link that an open could refuse to follow. The link count is what stops
    // the write, and it must do so before the truncation empties the victim.
    std::filesystem::create_hard_link(temp_ / "victim", temporary);
    EXPECT_THROW(WriteLauncherSlots(launcher(), slots), std::runtime_error);
    EXPECT_EQ(platform::ReadWholeFileText(temp_ / "victim").value(), "keep");
    EXPECT_EQ(ReadLauncherSlots(launcher()).generation, 3u);
}

// Whatever else stands at the journal's name is replaced by a new journal, never written
// through; a failure says why.
TEST_F(LauncherSlotsFile, JournalReplacesWhatIsNotAJournalAndSaysWhyItCannotOpen)
{
    const std::filesystem::path journal = launcher() / "State" / "journal.log";
    const std::filesystem::path elsewhere = temp_ / "elsewhere";
    // Gives the error text, or "appended" when the call succeeds, so an unexpected success also
    // fails the comparison.
    const auto errorOf = [&] {
        try
        {
            AppendLauncherJournal(launcher(), "x");
        }
        catch (const std::runtime_error& error)
        {
            return std::string(error.what());
        }
        return std::string("appended");
    };
    // Creates the launcher folder but not State: unlike WriteLauncherSlots, the append does not
    // create it.
    std::filesystem::create_directories(launcher());
    EXPECT_EQ(errorOf(),
              "Cannot open the launcher journal. " + journal.string() + ": its folder is missing.");

    std::filesystem::create_directories(launcher() / "State");
    // Each entry plants something other than a journal at the journal's name; the label identifies
    // the case in a failure message.
    const struct
    {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"link", [&] { std::filesystem::create_symlink(elsewhere, journal); }},
        {"fifo", [&] { ASSERT_EQ(mkfifo(journal.c_str(), 0600), 0); }},
        {"second name", [&] { std::filesystem::create_hard_link(elsewhere, journal); }},
    };
    for (const auto& c : cases)
    {
        // Written anew in each round, so the hard link starts from a file with one name and known
        // contents.
        ASSERT_TRUE(platform::WriteFileAtomically(elsewhere, "kept"));
        // Clears the journal left by the previous round, because the creating calls fail on an
        // existing name. In the first round there is nothing to remove, which is no error.
        std::filesystem::remove(journal);
        c.make();
        AppendLauncherJournal(launcher(), "confirmed B generation 6 (known-good)");
        EXPECT_EQ(platform::ReadWholeFileText(journal), "confirmed B generation 6 (known-good)\n") << c.what;
        EXPECT_EQ(platform::ReadWholeFileText(elsewhere), "kept") << c.what;
        // Back to one name: the journal's entry was unlinked, and the other file was neither
        // truncated nor appended to.
        EXPECT_EQ(std::filesystem::hard_link_count(elsewhere), 1u) << c.what;
    }
    std::filesystem::remove(journal);
    // A folder is reported and left in place, together with what it holds.
    std::filesystem::create_directories(journal / "inside");
    EXPECT_EQ(errorOf(), "Cannot open the launcher journal. " + journal.string() + ": it is a folder.");

    // A State folder that is a link is neither written through nor emptied.
    std::filesystem::remove_all(launcher() / "State");
    std::filesystem::create_directories(temp_ / "other");
    ASSERT_TRUE(platform::WriteFileAtomically(temp_ / "other" / "journal.log", "kept"));
    // The linked folder holds a regular journal.log, so following the link would find a file that
    // looks right. The append must refuse because of the folder above it.
    std::filesystem::create_directory_symlink(temp_ / "other", launcher() / "State");
    EXPECT_EQ(errorOf(), "Cannot open the launcher journal. " + journal.string() + ": access is denied.");
    EXPECT_EQ(platform::ReadWholeFileText(temp_ / "other" / "journal.log"), "kept");
}

// Globals, because the hook is a plain function and cannot capture the test's variables.
std::vector<platform::FileStep> g_journalSteps;
std::thread::id g_journalThread;

// The steps the test's own thread takes.
bool RecordJournalStep(platform::FileStep step, std::uint64_t)
{
    if (std::this_thread::get_id() == g_journalThread)
    {
        g_journalSteps.push_back(step);
    }
    return true;
}

// A new journal's name reaches the disk with its first line (the State folder is synced after
// the line is flushed), before the step the line announces renames anything; later lines are
// only flushed.
TEST_F(LauncherSlotsFile, ANewJournalIsSyncedIntoItsFolder)
{
    using platform::FileStep;
    std::filesystem::create_directories(launcher() / "State");
    const auto stepsOf = [&](std::string_view line)
    {
        g_journalSteps.clear();
        // Set before the hook is installed, so the first step is already matched against the right
        // thread.
        g_journalThread = std::this_thread::get_id();
        platform::SetFileStepHook(&RecordJournalStep);
        AppendLauncherJournal(launcher(), line);
        // Removed before returning, so that file work outside the append is not recorded.
        platform::SetFileStepHook(nullptr);
        return g_journalSteps;
    };
    // One write, the flush of the file, then the sync of the State folder that makes the new name
    // durable. The second line finds the journal in place and needs no folder sync.
    EXPECT_EQ(stepsOf("stage launcher B generation 7"),
              (std::vector<FileStep>{FileStep::Write, FileStep::Sync, FileStep::Sync}));
    EXPECT_EQ(stepsOf("candidate B"), (std::vector<FileStep>{FileStep::Write, FileStep::Sync}));
    EXPECT_EQ(platform::ReadWholeFileText(launcher() / "State" / "journal.log"),
              "stage launcher B generation 7\ncandidate B\n");
}

TEST_F(LauncherSlotsFile, JournalAndExecutableNames)
{
    std::filesystem::create_directories(launcher() / "State");
    AppendLauncherJournal(launcher(), "installed known-good A (Setup)");
    AppendLauncherJournal(launcher(), "confirmed B generation 6 (known-good)");
    EXPECT_EQ(platform::ReadWholeFileText(launcher() / "State" / "journal.log").value(),
              "installed known-good A (Setup)\nconfirmed B generation 6 (known-good)\n");
    {
        // Held open with the lock until the end of the block. The append can open the file, finds
        // the lock taken and fails at once instead of waiting.
        platform::File other = platform::File::open(launcher() / "State" / "journal.log",
                                                    platform::File::Access::Append, platform::File::Disposition::OpenAlways);
        ASSERT_TRUE(platform::TryLockExclusive(other));
        try
        {
            AppendLauncherJournal(launcher(), "x");
            // Reached when no exception was thrown, which would otherwise go unnoticed.
            ADD_FAILURE() << "a second writer was let in";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_EQ(std::string(error.what()), "Cannot open the launcher journal. " +
                                                     (launcher() / "State" / "journal.log").string() +
                                                     ": another program is writing it.");
        }
    }

    EXPECT_EQ(LauncherStateFolder(launcher()), launcher() / "State");
    // Slot B does not even have a folder yet, and the current name is returned all the same.
    EXPECT_EQ(LauncherExecutableName(launcher(), 'B'), launcher() / "B" / "LumarisLauncher");
    std::filesystem::create_directories(launcher() / "B");
    // With the legacy file alone the old name is chosen; once the new file stands beside it, the
    // new name wins again.
    std::ofstream(launcher() / "B" / "QuillmereLauncher") << "old";
    EXPECT_EQ(LauncherExecutableName(launcher(), 'B'), launcher() / "B" / "QuillmereLauncher");
    std::ofstream(launcher() / "B" / "LumarisLauncher") << "new";
    EXPECT_EQ(LauncherExecutableName(launcher(), 'B'), launcher() / "B" / "LumarisLauncher");
}

} // namespace
} // namespace launcher
