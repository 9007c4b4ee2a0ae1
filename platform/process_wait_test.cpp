/*
 * Runs WaitForProcessExit against a forked child, ids that can name no process, and the test's own
 * process.
 */
#include "platform/process_wait.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace platform
{
namespace
{

TEST(WaitForProcessExit, TellsEndedMissingAndRunningProcesses)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // _exit skips the atexit handlers and stdio flushing that the child inherited from the
        // test runner.
        _exit(0);
    }
    // Ended but not yet reaped still counts as ended.
    EXPECT_EQ(WaitForProcessExit(static_cast<std::uint32_t>(child), 30000), ProcessWaitResult::Ended);
    // Reaping frees the id; until then the zombie still holds it and can be opened.
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    EXPECT_EQ(WaitForProcessExit(static_cast<std::uint32_t>(child), 0), ProcessWaitResult::NoSuchProcess);
    EXPECT_EQ(WaitForProcessExit(0, 0), ProcessWaitResult::NoSuchProcess);
    EXPECT_EQ(WaitForProcessExit(4294967295u, 0), ProcessWaitResult::NoSuchProcess);
    EXPECT_EQ(WaitForProcessExit(static_cast<std::uint32_t>(getpid()), 0), ProcessWaitResult::StillRunning);
}

} // namespace
} // namespace platform
