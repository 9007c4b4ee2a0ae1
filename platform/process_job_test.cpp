/*
 * Runs small shell scripts as jobs in a temporary folder and judges them by the exit code RunInJob
 * returns and by the files they leave there. The fixture writes and opens each script, and the
 * tests read back what it wrote. Process ids saved by the scripts let Ended check that background
 * children went with the job. The last test covers the step counter and failure hook of file
 * writes instead, and has to clear the hook it sets.
 */
#include "platform/process_job.h"

#include "platform/fs_steps.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

// Gone, or a zombie no one has reaped yet (a container's first process may be slow to).
bool Ended(pid_t pid)
{
    // 200 looks 10 ms apart: about two seconds before the process counts as still running.
    for (int i = 0; i < 200; ++i)
    {
        const std::optional<std::string> stat =
            platform::ReadWholeFileText("/proc/" + std::to_string(pid) + "/stat");
        // The state letter follows the name in parentheses, and the name may itself hold a
        // parenthesis, so the last one counts. In "42 (sh) Z 1" it is at index 6 and the state at
        // 6 + 2 = 8.
        const std::size_t paren = stat ? stat->rfind(')') : std::string::npos;
        if (!stat || (paren != std::string::npos && stat->substr(paren + 2, 1) == "Z"))
        {
            return true;
        }
        usleep(10000);
    }
    return false;
}

class JobTest : public ::testing::Test
{
  protected:
    platform::File script(const std::string& text)
    {
        const fs::path path = folder.path() / ("s" + std::to_string(++count_));
        EXPECT_TRUE(platform::WriteFileAtomically(path, "#!/bin/sh\n" + text));
        // Others may read and run the script because one test runs it as a user who does not own
        // it.
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        return platform::File::open(path, platform::File::Access::Read, platform::File::Disposition::OpenExisting);
    }
    std::string read(const std::string& name)
    {
        return platform::ReadWholeFileText(folder.path() / name).value_or("(none)");
    }

    platform::TestTempFolder folder;
    int count_ = 0;
};

TEST_F(JobTest, RunsTheOpenFileInItsFolderAndGivesItsExitCode)
{
    const platform::File program = script("pwd > where; echo \"$1\" > said; exit 3\n");
    const auto code = platform::RunInJob(program, {"game", "one arg"}, folder.path(), std::chrono::seconds(20));
    EXPECT_EQ(code, 3);
    EXPECT_EQ(read("said"), "one arg\n");
    EXPECT_EQ(read("where"), fs::canonical(folder.path()).string() + "\n");
}

TEST_F(JobTest, AnOverrunEndsTheProgramAndEverythingItStarted)
{
    // The child's id is written under another name and then moved, so a file named child is
    // complete whenever it exists.
    const platform::File program = script("(sleep 30; echo late > late) &\necho $! > child.tmp\n"
                                          "mv child.tmp child\nsleep 30\n");
    // A loaded machine may end the program before it has started its child: the bound grows
    // until the child has been started (and named) within it.
    std::string child = "(none)";
    for (const int bound : {300, 1000, 3000, 10000})
    {
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(platform::RunInJob(program, {"game"}, folder.path(), std::chrono::milliseconds(bound)),
                  std::nullopt);
        // At most 20 seconds for the largest bound, still less than the script's 30 second sleep,
        // so waiting for the script to finish would fail here.
        EXPECT_LT(std::chrono::steady_clock::now() - started,
                  std::chrono::milliseconds(bound) + std::chrono::seconds(10));
        child = read("child");
        if (child != "(none)")
            break;
    }
    // The program's own child went with it, also after the program itself ended in time.
    ASSERT_NE(child, "(none)");
    EXPECT_TRUE(Ended(std::stoi(child)));

    const platform::File quick = script("(sleep 30) &\necho $! > child2\nexit 0\n");
    // The script exits in time while its background sleep still runs: the exit code is kept and
    // the sleep is ended all the same.
    EXPECT_EQ(platform::RunInJob(quick, {"game"}, folder.path(), std::chrono::seconds(20)), 0);
    EXPECT_TRUE(Ended(std::stoi(read("child2"))));
}

TEST_F(JobTest, ProgramsThatCannotStartOrDieBySignalGiveNoExitCode)
{
    EXPECT_EQ(platform::RunInJob(platform::File(), {"game"}, folder.path(), std::chrono::seconds(1)), std::nullopt);
    const platform::File killed = script("kill -9 $$\n");
    EXPECT_EQ(platform::RunInJob(killed, {"game"}, folder.path(), std::chrono::seconds(20)), std::nullopt);
    const platform::File stays = script("exit 0\n");
    // A missing working folder shows as exit code 127, not as an empty result like the unopened
    // file above.
    EXPECT_EQ(platform::RunInJob(stays, {"game"}, folder.path() / "missing", std::chrono::seconds(20)), 127);
}

TEST_F(JobTest, RunsAsTheGivenUserWhenRoot)
{
    if (geteuid() != 0)
    {
        GTEST_SKIP() << "needs root to change users";
    }
    // The job's user must be able to create its two result files in this folder.
    fs::permissions(folder.path(), fs::perms::all);
    const platform::File program = script("id -u > user; id -G > groups\n");
    EXPECT_EQ(platform::RunInJob(program, {"game"}, folder.path(), std::chrono::seconds(20),
                                 platform::JobUser{65534, 65534}),
              0);
    EXPECT_EQ(read("user"), "65534\n");
    EXPECT_EQ(read("groups"), "65534\n");
}

// Fails the steps whose number is a multiple of 3.
bool FailThirdStep(platform::FileStep, std::uint64_t number)
{
    return number % 3 != 0;
}

TEST_F(JobTest, FileStepsAreCountedAndAHookCanFailThem)
{
    const std::uint64_t before = platform::FileStepsTaken();
    ASSERT_TRUE(platform::WriteFileAtomically(folder.path() / "a", "x")); // write, flush, rename, folder sync
    EXPECT_EQ(platform::FileStepsTaken() - before, 4u);
    platform::SetFileStepHook(&FailThirdStep);
    int failed = 0;
    // Each write takes at least one step, and any three steps in a row include a multiple of 3, so
    // a failure is certain wherever the counter stands.
    for (int i = 0; i < 6; ++i)
    {
        failed += platform::WriteFileAtomically(folder.path() / "b", "y") ? 0 : 1;
    }
    platform::SetFileStepHook(nullptr);
    EXPECT_GT(failed, 0);
    EXPECT_TRUE(platform::WriteFileAtomically(folder.path() / "b", "z"));
    EXPECT_EQ(read("b"), "z");
}

} // namespace
