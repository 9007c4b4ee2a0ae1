// The install state file, the journal and the rollout identity.
#include "updater/fetch_test_site.h"

#include "updater/install_state.h"

#include "platform/fs.h"
#include "platform/fs_steps.h"
#include "platform/test_temp_folder.h"
#include "shared/launcher_helpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Gives each test its own temporary root with an empty State folder, so the state, journal and
// identity files start out missing.
class InstallStateTest : public ::testing::Test
{
  protected:
    InstallStateTest() { fs::create_directories(root / "State"); }
    void writeState(const std::string& text)
    {
        ASSERT_TRUE(platform::WriteFileAtomically(root / "State" / "state", text));
    }
    platform::TestTempFolder root;
};

TEST_F(InstallStateTest, MissingFileGivesDefaultsAndDamageIsReported)
{
    const updater::InstallState state = updater::ReadInstallState(root.path());
    EXPECT_EQ(state.generation, 0u);
    EXPECT_EQ(state.seen, "-");
    EXPECT_EQ(state.active, "-");
    EXPECT_FALSE(state.held);
    EXPECT_TRUE(state.confirmed);
    EXPECT_EQ(state.runtimeFrom, "-");
    // The first text is an empty file; the second has six of the seven required keys and lacks
    // only "attempts".
    for (const char* text : {"", "generation=1\nseen=a\nactive=a\nprevious=-\nheld=0\nconfirmed=1\n"})
    {
        writeState(text);
        EXPECT_EQ(fetch_test::ErrorOf([&] { updater::ReadInstallState(root.path()); }), "The install state is damaged.") << text;
    }
}

TEST_F(InstallStateTest, ReadsAnyOrderLastValueAndKeepsCarriageReturns)
{
    // One text covers several rules: keys in another order, an unknown key, a value holding '=', a
    // repeated generation whose later 9 wins, and a last line without a newline.
    writeState("attempts=-2\nextra=1\nheld=1\nconfirmed=0\nprevious=p\nactive=a=b\nseen=s\ngeneration=7\n"
               "generation=9\nruntime=r");
    updater::InstallState state = updater::ReadInstallState(root.path());
    EXPECT_EQ(state.generation, 9u);
    EXPECT_EQ(state.active, "a=b");
    EXPECT_TRUE(state.held);
    EXPECT_FALSE(state.confirmed);
    EXPECT_EQ(state.attempts, -2);
    EXPECT_EQ(state.runtime, "r");
    EXPECT_EQ(state.previousRuntime, "-");

    // With CRLF line ends the carriage return stays in each value. "1\r" is not "1", so held and
    // confirmed both turn false, while "abc\r" has no leading digit and gives generation 0.
    writeState("generation=abc\r\nseen=s\r\nactive=a\r\nprevious=-\r\nheld=1\r\nconfirmed=1\r\nattempts=0\r\n");
    state = updater::ReadInstallState(root.path());
    EXPECT_EQ(state.generation, 0u);
    EXPECT_FALSE(state.held);
    EXPECT_FALSE(state.confirmed);
    EXPECT_EQ(state.active, "a\r");
}

TEST_F(InstallStateTest, WritesSevenOrElevenLinesAndReadsThemBack)
{
    updater::InstallState state;
    state.generation = 3;
    state.active = "a";
    // Set alone, this must not bring out the runtime lines; it appears in the second text below,
    // once previousRuntime is set.
    state.runtimeFrom = "ignored";
    updater::WriteInstallState(root.path(), state);
    EXPECT_EQ(platform::ReadWholeFileText(root / "State" / "state"),
              "generation=3\nseen=-\nactive=a\nprevious=-\nheld=0\nconfirmed=1\nattempts=0\n");
    // One of the two deciding fields is enough for all four lines, including runtime, which is
    // still "-".
    state.previousRuntime = "p";
    state.attempts = -1;
    updater::WriteInstallState(root.path(), state);
    EXPECT_EQ(platform::ReadWholeFileText(root / "State" / "state"),
              "generation=3\nseen=-\nactive=a\nprevious=-\nheld=0\nconfirmed=1\nattempts=-1\nruntime=-\n"
              "runtimeFrom=ignored\npreviousRuntime=p\npreviousRuntimeFrom=-\n");
    const updater::InstallState back = updater::ReadInstallState(root.path());
    EXPECT_EQ(back.previousRuntime, "p");
    EXPECT_EQ(back.attempts, -1);
}

TEST_F(InstallStateTest, JournalAppendsIntoTheStateFolderOrTheFlatRoot)
{
    updater::AppendInstallJournal(root.path(), "update 1 abc");
    updater::AppendInstallJournal(root.path(), "collected 2");
    EXPECT_EQ(platform::ReadWholeFileText(root / "State" / "journal.log"), "update 1 abc\ncollected 2\n");

    // This root has no State folder, so the failure names the path inside State and the folder is
    // not created on the way.
    platform::TestTempFolder bare;
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::AppendInstallJournal(bare.path(), "x"); }),
              "Cannot open the journal. " + (bare / "State" / "journal.log").string() +
                  ": its folder is missing.");
    // An existing journal.log directly in the root makes the root itself the state folder, and the
    // next line goes there.
    ASSERT_TRUE(platform::WriteFileAtomically(bare / "journal.log", ""));
    updater::AppendInstallJournal(bare.path(), "x");
    EXPECT_EQ(platform::ReadWholeFileText(bare / "journal.log"), "x\n");
}

// Whatever else stands at the journal's name is replaced by a new journal, never written
// through; a folder there is named in the failure.
TEST_F(InstallStateTest, JournalReplacesWhatIsNotAJournal)
{
    const fs::path journal = root / "State" / "journal.log";
    const fs::path elsewhere = root / "elsewhere";
    // Each case puts a different entry at the journal's name. The link and the second name both
    // lead to the file elsewhere, whose content would show a write that went through them.
    const struct
    {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"link", [&] { fs::create_symlink(elsewhere, journal); }},
        {"fifo", [&] { ASSERT_EQ(mkfifo(journal.c_str(), 0600), 0); }},
        {"second name", [&] { fs::create_hard_link(elsewhere, journal); }},
    };
    for (const auto& c : cases)
    {
        // Written anew in each round, so every case starts from the same content.
        ASSERT_TRUE(platform::WriteFileAtomically(elsewhere, "kept"));
        // Clears the journal left by the round before; in the first round there is nothing to
        // remove, which is no error.
        fs::remove(journal);
        c.make();
        updater::AppendInstallJournal(root.path(), "update 2 abc");
        EXPECT_EQ(platform::ReadWholeFileText(journal), "update 2 abc\n") << c.what;
        EXPECT_EQ(platform::ReadWholeFileText(elsewhere), "kept") << c.what;
        // A count of 1 shows that the extra name was removed, not merely left unwritten.
        EXPECT_EQ(fs::hard_link_count(elsewhere), 1u) << c.what;
    }
    fs::remove(journal);
    // The folder is not empty, and the expected message comes from its kind, before any removal is
    // tried.
    fs::create_directories(journal / "inside");
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::AppendInstallJournal(root.path(), "x"); }),
              "Cannot open the journal. " + journal.string() + ": it is a folder.");
}

// Shared between the hook, a free function without captures, and the test below, which resets both
// before each append.
std::vector<platform::FileStep> g_journalSteps;
std::thread::id g_journalThread;

// The steps the test's own thread takes.
bool RecordJournalStep(platform::FileStep step, std::uint64_t)
{
    if (std::this_thread::get_id() == g_journalThread)
    {
        g_journalSteps.push_back(step);
    }
    // True lets the step go ahead, so recording does not change what the append does.
    return true;
}

// A new journal's name reaches the disk with its first line (the state folder is synced after
// the line is flushed), before the step the line announces renames anything; later lines are
// only flushed.
TEST_F(InstallStateTest, ANewJournalIsSyncedIntoItsFolder)
{
    using platform::FileStep;
    const auto stepsOf = [&](std::string_view line)
    {
        g_journalSteps.clear();
        // Set before the hook is installed, so the hook compares against the right thread from its
        // first call.
        g_journalThread = std::this_thread::get_id();
        platform::SetFileStepHook(&RecordJournalStep);
        updater::AppendInstallJournal(root.path(), line);
        // Taken off again before returning, so file steps outside the append are not recorded.
        platform::SetFileStepHook(nullptr);
        return g_journalSteps;
    };
    // The first Sync is the flush of the line, the second the state folder that holds the new
    // name.
    EXPECT_EQ(stepsOf("update 2 abc"),
              (std::vector<FileStep>{FileStep::Write, FileStep::Sync, FileStep::Sync}));
    // The journal exists by now, so created is false and the folder sync is skipped.
    EXPECT_EQ(stepsOf("activate 2 abc"), (std::vector<FileStep>{FileStep::Write, FileStep::Sync}));
    EXPECT_EQ(platform::ReadWholeFileText(root / "State" / "journal.log"), "update 2 abc\nactivate 2 abc\n");
}

TEST_F(InstallStateTest, RolloutBucketKeepsAValidIdentityAndReplacesABadOne)
{
    const std::string zeros(32, '0');
    // The trailing CR, LF and blanks are trimmed before the check, so the 32 digits count as a
    // valid identity.
    ASSERT_TRUE(platform::WriteFileAtomically(root / "State" / "install.id", zeros + "\r\n  "));
    // Works out the expected bucket separately: the trimmed identity, a colon and the salt are
    // hashed, and the first eight hex digits are taken modulo 10000.
    const std::string digest = launcher::Sha256HexOfText(zeros + ":salt");
    EXPECT_EQ(updater::RolloutBucket(root.path(), "salt"), std::stoul(digest.substr(0, 8), nullptr, 16) % 10000);
    EXPECT_EQ(platform::ReadWholeFileText(root / "State" / "install.id"), zeros + "\r\n  "); // not rewritten

    // The length is right but the letters are upper case, so a new identity must be made.
    ASSERT_TRUE(platform::WriteFileAtomically(root / "State" / "install.id", std::string(32, 'A')));
    const std::uint32_t bucket = updater::RolloutBucket(root.path(), "salt");
    const std::string made = *platform::ReadWholeFileText(root / "State" / "install.id");
    ASSERT_EQ(made.size(), 33u);
    // The first character that is not a lower-case hex digit is at index 32, the newline after the
    // identity, which also explains the size of 33.
    EXPECT_EQ(made.find_first_not_of("0123456789abcdef"), 32u);
    // The same bucket again shows that the new identity was stored and read back, not drawn
    // afresh.
    EXPECT_EQ(updater::RolloutBucket(root.path(), "salt"), bucket);
    EXPECT_LT(bucket, 10000u);
    // Only the end is trimmed: the leading blank and the one between the letters stay.
    EXPECT_EQ(updater::TrimLineEnd(" a b \r\n "), " a b");
    EXPECT_EQ(updater::TrimLineEnd(" \r\n"), "");
}

} // namespace
