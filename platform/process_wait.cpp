/*
 * Waits for a process to end by opening a pidfd for its id and polling that descriptor until it
 * becomes readable or the time is up. Results other than a plain end also set the last error, so a
 * caller can ask for the reason.
 */
#include "platform/process_wait.h"

#include "platform/errors.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform
{

ProcessWaitResult WaitForProcessExit(std::uint32_t processId, std::uint32_t timeoutMilliseconds)
{
    // Ids beyond what the kernel hands out name no process, as on Windows.
    if (processId == 0 || processId > static_cast<std::uint32_t>(INT_MAX))
    {
        SetLastError(kErrorInvalidParameter);
        return ProcessWaitResult::NoSuchProcess;
    }
    // A pidfd refers to that one process, so a reused id cannot be mistaken for it.
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(processId), 0));
    if (fd < 0)
    {
        if (errno == ESRCH)
        {
            SetLastError(kErrorInvalidParameter);
            return ProcessWaitResult::NoSuchProcess;
        }
        SetLastErrorFromErrno(errno);
        return ProcessWaitResult::Failed;
    }
    pollfd entry{fd, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    int ready;
    // A signal can interrupt poll with EINTR. The loop then polls again with only the time left to
    // the fixed deadline, so signals do not stretch the wait.
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Past the deadline the difference is negative, which poll takes as "wait forever", so it
        // is raised to 0; the upper bound keeps the cast to int in range.
        const int remaining = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX));
        ready = ::poll(&entry, 1, remaining);
        if (ready >= 0 || errno != EINTR)
        {
            break;
        }
    }
    // close may change errno, so the error from poll is kept first.
    const int err = errno;
    ::close(fd);
    if (ready < 0)
    {
        SetLastErrorFromErrno(err);
        return ProcessWaitResult::Failed;
    }
    if (ready == 0)
    {
        SetLastError(kErrorTimeout);
        return ProcessWaitResult::StillRunning;
    }
    return ProcessWaitResult::Ended;
}

} // namespace platform
