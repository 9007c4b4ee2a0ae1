#include "platform/process_job.h"

#include "platform/errors.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/prctl.h>
#include <unistd.h>

extern char** environ;

namespace platform
{
namespace
{

// Waits for the child up to the deadline; true with its status when it ended.
bool WaitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline, int& status)
{
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    for (;;)
    {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
        {
            if (pidfd >= 0)
            {
                close(pidfd);
            }
            return true;
        }
        if (r < 0 && errno != EINTR)
        {
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                 std::chrono::steady_clock::now());
        if (left.count() <= 0)
        {
            break;
        }
        if (pidfd >= 0)
        {
            pollfd watch{pidfd, POLLIN, 0};
            poll(&watch, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        }
        else
        {
            usleep(2000); // kernels without pidfd: a short sleep keeps the wait cheap enough
        }
    }
    if (pidfd >= 0)
    {
        close(pidfd);
    }
    return false;
}

} // namespace

std::optional<int> RunInJob(const File& program, const std::vector<std::string>& argv,
                            const std::filesystem::path& workingFolder, std::chrono::milliseconds limit,
                            const std::optional<JobUser>& user)
{
    if (!program.valid() || argv.empty())
    {
        SetLastError(kErrorInvalidParameter);
        return std::nullopt;
    }
    std::vector<char*> args;
    for (const std::string& a : argv)
    {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const std::string folder = workingFolder.string();
    const int fd = program.nativeHandle();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0)
    {
        SetLastErrorFromErrno(errno);
        return std::nullopt;
    }
    if (pid == 0)
    {
        // Only async-signal-safe calls from here on.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        setpgid(0, 0);
        const int null = open("/dev/null", O_RDWR);
        if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0)
        {
            _exit(127);
        }
        if (user && (setgroups(0, nullptr) != 0 || setresgid(user->groupId, user->groupId, user->groupId) != 0 ||
                     setresuid(user->userId, user->userId, user->userId) != 0))
        {
            _exit(127);
        }
        // The job ends with the process that opened it, also when that process is ended from
        // outside (a service ending a request that ran out of time) and cannot close the job
        // itself. Set after the change of user, which clears it.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
        {
            _exit(127);
        }
        if (!folder.empty() && chdir(folder.c_str()) != 0)
        {
            _exit(127);
        }
        // A script runs through its interpreter, which opens it again by its descriptor: that
        // one descriptor stays open across the exec, nothing else does.
        if (fd != 3 && dup2(fd, 3) < 0)
        {
            _exit(127);
        }
        fcntl(3, F_SETFD, 0);
        syscall(SYS_close_range, 4u, ~0u, 0u);
        fexecve(3, args.data(), environ);
        _exit(127);
    }
    // Both sides set the group, so a kill below never misses it.
    setpgid(pid, pid);
    int status = 0;
    const bool ended = WaitUntil(pid, deadline, status);
    kill(-pid, SIGKILL); // closing the job: whatever the program started ends with it
    if (!ended)
    {
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        SetLastError(kErrorTimeout);
        return std::nullopt;
    }
    if (!WIFEXITED(status))
    {
        SetLastError(kErrorGenFailure);
        return std::nullopt;
    }
    // 127 is also what a failed start reports; the program cannot tell them apart either.
    return WEXITSTATUS(status);
}

bool CanRunJobsAsOtherUsers()
{
    return geteuid() == 0;
}

bool GiveToJobUser(const std::filesystem::path& path, const JobUser& user)
{
    if (lchown(path.c_str(), user.userId, user.groupId) != 0)
    {
        SetLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

} // namespace platform
