/*
 * Starts child processes, talks to them through pipes, and waits for or ends them. SpawnProcess
 * turns a set of options into file actions and attributes for posix_spawn, while
 * SpawnOpenExecutable forks by hand to run an already open file. RunAndCaptureWithin builds on
 * SpawnProcess: it drains the child's output from a pipe, enforces the time limit on the child's
 * process group and reaps it through WaitForChild. A started child stays a zombie until it is
 * waited for, so a caller that gets a process id must finish with WaitForChild or EndChild.
 * Failures are reported through the last error, translated from errno.
 */
#include "platform/process_spawn.h"

#include "platform/errors.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <thread>
#include <csignal>
#include <fcntl.h>
#include <linux/close_range.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <pthread.h>
#include <unistd.h>

extern char** environ;

namespace platform
{
namespace
{

// Builds the null-terminated pointer array that the exec calls expect. The pointers borrow the
// strings' own storage, so argv must outlive the result and stay unchanged while it is used.
std::vector<char*> ArgvPointers(const std::vector<std::string>& argv)
{
    std::vector<char*> out;
    out.reserve(argv.size() + 1);
    for (const std::string& a : argv)
    {
        out.push_back(const_cast<char*>(a.c_str()));
    }
    out.push_back(nullptr);
    return out;
}

// Owns the list of steps posix_spawn carries out in the child before the exec. The list is
// destroyed only if its initialisation succeeded, and copying is barred so that it is destroyed
// once.
class FileActions
{
  public:
    FileActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
    ~FileActions()
    {
        if (ok_)
        {
            posix_spawn_file_actions_destroy(&actions_);
        }
    }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    bool ok() const { return ok_; }
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
};

} // namespace

// The file actions run in the child in the order they are added here, so their order matters. From
// the first failure on, rc keeps its value and the remaining additions are skipped, which leaves
// one check at the end.
std::optional<int> SpawnProcess(const std::filesystem::path& program, const std::vector<std::string>& argv,
                                const SpawnOptions& options)
{
    if (argv.empty())
    {
        SetLastError(kErrorInvalidParameter);
        return std::nullopt;
    }
    FileActions actions;
    if (!actions.ok())
    {
        SetLastError(kErrorNotEnoughMemory);
        return std::nullopt;
    }
    int rc = 0;
    if (options.nullStandardInput)
    {
        rc = rc ? rc : posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    }
    if (options.standardInput >= 0)
    {
        // Added after the /dev/null action, so a given descriptor wins when both options are set.
        rc = rc ? rc : posix_spawn_file_actions_adddup2(actions.get(), options.standardInput, 0);
    }
    if (options.standardOutput >= 0)
    {
        rc = rc ? rc : posix_spawn_file_actions_adddup2(actions.get(), options.standardOutput, 1);
        if (options.errorToOutput)
        {
            // Both outputs share one open description, so the child's output and error text land
            // in the order they were written.
            rc = rc ? rc : posix_spawn_file_actions_adddup2(actions.get(), options.standardOutput, 2);
        }
    }
    if (!options.workingFolder.empty())
    {
        // The folder changes before the exec, so a relative program path is looked up from the new
        // folder, not from the caller's.
        rc = rc ? rc : posix_spawn_file_actions_addchdir_np(actions.get(), options.workingFolder.c_str());
    }
    if (options.passedDescriptor >= 0)
    {
        // Comes after the copies to 0, 1 and 2: descriptor 3 is overwritten here, and a standard
        // stream may have had 3 as its source.
        rc =
            rc ? rc
               : posix_spawn_file_actions_adddup2(actions.get(), options.passedDescriptor, kPassedDescriptor);
    }
    // Only the standard descriptors (and the one passed) are inherited, whatever else the
    // caller holds open.
    rc = rc ? rc
            : posix_spawn_file_actions_addclosefrom_np(
                  actions.get(), options.passedDescriptor >= 0 ? kPassedDescriptor + 1 : 3);
    if (rc != 0)
    {
        // The posix_spawn functions return their error number instead of setting errno, so rc is
        // what gets translated.
        SetLastErrorFromErrno(rc);
        return std::nullopt;
    }
    // A child starts with no blocked signals and default handlers, whatever this process's
    // threads (a service waiting for its stop signal) have set.
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0)
    {
        SetLastError(kErrorNotEnoughMemory);
        return std::nullopt;
    }
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // An attribute counts only when its flag is set; without these two the mask and handlers set
    // above would be ignored.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.newProcessGroup)
    {
        // Group 0 means a new group whose id is the child's own process id, which is why
        // kill(-pid) later reaches the whole group.
        posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes, flags);
    std::vector<char*> args = ArgvPointers(argv);
    pid_t pid = 0;
    std::vector<char*> environment;
    // The list stays empty when there is nothing to add or remove, and the child then gets environ
    // itself. Once built it holds at least the closing null pointer, so an empty list cannot mean
    // that every entry was removed.
    if (!options.environment.empty() || !options.removedNamePrefix.empty())
    {
        const std::string_view prefix = options.removedNamePrefix;
        // Compares ASCII letters without case: prefix "ab" removes "AB_X" but not "A". An empty
        // prefix removes nothing.
        const auto removed = [prefix](std::string_view name) {
            if (prefix.empty() || name.size() < prefix.size())
            {
                return false;
            }
            for (std::size_t i = 0; i < prefix.size(); ++i)
            {
                const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
                if (lower(name[i]) != lower(prefix[i]))
                {
                    return false;
                }
            }
            return true;
        };
        for (char** entry = environ; *entry != nullptr; ++entry)
        {
            const std::string_view text(*entry);
            const std::string_view name = text.substr(0, text.find('='));
            bool replaced = removed(name);
            for (const std::string& given : options.environment)
            {
                // The '=' right after the name makes this a match of whole names: for the
                // inherited name PATH, "PATH=/x" replaces it, while "PATHEXT=1" has 'E' at index 4
                // and does not.
                replaced = replaced || (given.size() > name.size() && given.compare(0, name.size(), name) == 0 &&
                                        given[name.size()] == '=');
            }
            if (!replaced)
            {
                environment.push_back(*entry);
            }
        }
        // Given entries are added without the prefix test, so a caller can remove a family of
        // names and still set one of them.
        for (const std::string& given : options.environment)
        {
            environment.push_back(const_cast<char*>(given.c_str()));
        }
        environment.push_back(nullptr);
    }
    rc = posix_spawn(&pid, program.c_str(), actions.get(), &attributes, args.data(),
                     environment.empty() ? environ : environment.data());
    posix_spawnattr_destroy(&attributes);
    if (rc != 0)
    {
        SetLastErrorFromErrno(rc);
        return std::nullopt;
    }
    return static_cast<int>(pid);
}

// Returns only after the child has either replaced itself with the program or reported why it
// could not. A failed child is reaped here, so a nullopt leaves no process behind.
std::optional<int> SpawnOpenExecutable(int fd, const std::vector<std::string>& argv,
                                       const std::filesystem::path& workingFolder)
{
    if (fd < 0 || argv.empty())
    {
        SetLastError(kErrorInvalidParameter);
        return std::nullopt;
    }
    // The child tells its exec failure through a close-on-exec pipe: end of file means the
    // exec succeeded, four bytes are its errno.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
    {
        SetLastErrorFromErrno(errno);
        return std::nullopt;
    }
    // The argument array and folder text are prepared before the fork, because allocating memory
    // in the child could deadlock on a lock another thread held at that moment.
    std::vector<char*> args = ArgvPointers(argv);
    const std::string folder = workingFolder.string();
    const pid_t pid = fork();
    if (pid < 0)
    {
        const int err = errno;
        close(report[0]);
        close(report[1]);
        SetLastErrorFromErrno(err);
        return std::nullopt;
    }
    if (pid == 0)
    {
        // Only async-signal-safe calls from here on.
        int err = 0;
        sigset_t none;
        sigemptyset(&none);
        // The mask is inherited through fork and exec, so signals blocked in the calling thread
        // would stay blocked in the program.
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (!folder.empty() && chdir(folder.c_str()) != 0)
        {
            err = errno;
        }
        else
        {
            // Descriptors from 3 up are marked to close at the exec, not closed now: fexecve still
            // needs fd, and the report pipe must stay writable if the exec fails.
            syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
            fexecve(fd, args.data(), environ);
            err = errno;
        }
        [[maybe_unused]] ssize_t ignored = write(report[1], &err, sizeof err);
        // _exit skips the exit handlers and stream buffers copied from the parent, which would
        // otherwise run or be flushed twice.
        _exit(127);
    }
    // The parent's copy of the write end must go first, or the read below would never see end of
    // file after a successful exec.
    close(report[1]);
    int err = 0;
    ssize_t got = 0;
    do
    {
        got = read(report[0], &err, sizeof err);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got == static_cast<ssize_t>(sizeof err))
    {
        int status = 0;
        // The child is already on its way out, so this wait is short; it only removes the zombie.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        SetLastErrorFromErrno(err);
        return std::nullopt;
    }
    return static_cast<int>(pid);
}

// A limit of 0 means no limit, so timedOut cannot become true and is dropped.
std::optional<int> RunAndCapture(const std::filesystem::path& program, const std::vector<std::string>& argv,
                                 std::string& output, bool& captureFailed, int passedDescriptor,
                                 const std::vector<std::string>& environment)
{
    bool timedOut = false;
    return RunAndCaptureWithin(program, argv, output, captureFailed, timedOut, 0, passedDescriptor, environment);
}

// Works in two phases under one deadline: read until the pipe closes, then wait for the child to
// end. Output is appended, so text already in the string stays. With a limit of 0 the reads block
// as long as needed and the second phase is skipped.
std::optional<int> RunAndCaptureWithin(const std::filesystem::path& program, const std::vector<std::string>& argv,
                                       std::string& output, bool& captureFailed, bool& timedOut,
                                       std::uint32_t timeLimitMilliseconds, int passedDescriptor,
                                       const std::vector<std::string>& environment)
{
    captureFailed = false;
    timedOut = false;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
    {
        SetLastErrorFromErrno(errno);
        captureFailed = true;
        return std::nullopt;
    }
    SpawnOptions options;
    options.nullStandardInput = true;
    options.standardOutput = ends[1];
    options.errorToOutput = true;
    options.passedDescriptor = passedDescriptor;
    options.environment = environment;
    // The group exists only with a limit, and the kill(-*child) calls below depend on it.
    options.newProcessGroup = timeLimitMilliseconds != 0;
    const std::optional<int> child = SpawnProcess(program, argv, options);
    // While this process held the write end open, the read loop would never reach end of file.
    close(ends[1]);
    if (!child)
    {
        close(ends[0]);
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeLimitMilliseconds);
    char block[4096];
    for (;;)
    {
        if (timeLimitMilliseconds != 0)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd wanted{ends[0], POLLIN, 0};
            // A remainder below one millisecond is cut to 0 and counts as out of time. Passing a
            // negative remainder to poll would make it wait without limit.
            const int ready = left.count() <= 0 ? 0 : poll(&wanted, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR)
            {
                continue;
            }
            if (ready == 0)
            {
                // Out of time: the child and everything it started in its group end now.
                kill(-*child, SIGKILL);
                timedOut = true;
                break;
            }
        }
        const ssize_t got = read(ends[0], block, sizeof block);
        if (got < 0 && errno == EINTR)
        {
            continue;
        }
        if (got <= 0)
        {
            break;
        }
        output.append(block, static_cast<std::size_t>(got));
    }
    close(ends[0]);
    if (timeLimitMilliseconds != 0 && !timedOut)
    {
        // Output closed but the child may still run: it gets the rest of its time to end.
        for (;;)
        {
            // Seen ended but not yet reaped, so its group id cannot pass to another process
            // before what it left in the group is ended with it.
            siginfo_t info{};
            // With WNOHANG, waitid also returns 0 when the child is still running. It leaves
            // si_pid at 0 then, so the id tells the two cases apart.
            const int r = waitid(P_PID, static_cast<id_t>(*child), &info, WEXITED | WNOHANG | WNOWAIT);
            if (r == 0 && info.si_pid == *child)
            {
                kill(-*child, SIGKILL);
                break;
            }
            if (r < 0 && errno != EINTR)
            {
                break;
            }
            // Tested after the look at the child, so one that has already ended is not reported as
            // timed out even if the deadline has passed.
            if (std::chrono::steady_clock::now() >= deadline)
            {
                kill(-*child, SIGKILL);
                timedOut = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Reaps the child in every case. After a kill for lack of time this normally gives
    // kSignalExitCode.
    return WaitForChild(*child);
}

// Shared locks do not conflict, so several running copies can mark the same file at once. LOCK_NB
// makes this fail at once instead of waiting while someone holds an exclusive lock.
bool MarkExecutableInUse(const File& file)
{
    if (!file.valid() || flock(file.nativeHandle(), LOCK_SH | LOCK_NB) != 0)
    {
        SetLastErrorFromErrno(file.valid() ? errno : EBADF);
        return false;
    }
    return true;
}

bool IsExecutableInUse(const std::filesystem::path& file)
{
    // O_NOFOLLOW makes a symbolic link fail to open, which counts as not in use, and O_NONBLOCK
    // keeps a named pipe at that path from stalling the call.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
    {
        return false;
    }
    // An exclusive lock conflicts with every running program's shared mark; it is dropped at once.
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// Reaps the child, so its id may be reused and must not be signalled afterwards. A program that
// itself exits with 255 cannot be told from one ended by a signal.
int WaitForChild(int processId)
{
    int status = 0;
    pid_t r = 0;
    do
    {
        r = waitpid(processId, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0)
    {
        SetLastErrorFromErrno(errno);
        return -1;
    }
    if (WIFEXITED(status))
    {
        return WEXITSTATUS(status);
    }
    return kSignalExitCode;
}

std::optional<AnonymousPipe> CreateAnonymousPipe()
{
    int fds[2] = {-1, -1};
    if (pipe2(fds, O_CLOEXEC) != 0)
    {
        SetLastErrorFromErrno(errno);
        return std::nullopt;
    }
    AnonymousPipe pipe;
    pipe.readEnd = File::fromDescriptor(fds[0]);
    pipe.writeEnd = File::fromDescriptor(fds[1]);
    return pipe;
}

// A pipe may take only part of the bytes, so the loop goes on from where the last write stopped:
// of 100000 bytes with 65536 taken, the next write offers 34464. Empty input succeeds without
// touching the pipe.
bool WriteAllToPipe(const File& writeEnd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size())
    {
        // A pipe write has no MSG_NOSIGNAL: SIGPIPE is blocked on this thread for the write.
        sigset_t block;
        sigset_t old;
        sigemptyset(&block);
        sigaddset(&block, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &block, &old);
        const ssize_t n = write(writeEnd.nativeHandle(), bytes.data() + done, bytes.size() - done);
        // Saved at once, because the signal calls below may change errno.
        const int error = errno;
        if (n < 0 && error == EPIPE)
        {
            // Take the pending SIGPIPE so it does not fire once the mask is restored.
            const struct timespec none = {0, 0};
            // The zero timeout makes this return immediately even if no signal is pending.
            sigtimedwait(&block, nullptr, &none);
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        if (n < 0)
        {
            if (error == EINTR)
            {
                continue;
            }
            SetLastErrorFromErrno(error);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// May give fewer bytes than asked for, so a caller that needs them all has to repeat until it gets
// 0. A size of 0 also gives 0, which then says nothing about the end of the pipe.
std::optional<std::size_t> ReadFromPipe(const File& readEnd, void* buffer, std::size_t size)
{
    for (;;)
    {
        const ssize_t n = read(readEnd.nativeHandle(), buffer, size);
        if (n >= 0)
        {
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR)
        {
            SetLastErrorFromErrno(errno);
            return std::nullopt;
        }
    }
}

void KillChild(int processId)
{
    // kill gives 0 and negative ids a wider meaning: 0 would signal this process's own group.
    if (processId > 0)
    {
        kill(processId, SIGKILL);
    }
}

// True means only that the signal was sent; the child may take its time or ignore it, and it still
// has to be waited for.
bool AskChildToClose(int processId)
{
    if (processId <= 0)
    {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    if (kill(processId, SIGTERM) != 0)
    {
        SetLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

void EndChild(int processId)
{
    // A child that has ended but was not reaped still accepts the signal, so it is reaped here
    // too. If kill fails there is no wait, and the exit code is dropped in either case.
    if (processId > 0 && kill(processId, SIGKILL) == 0)
    {
        WaitForChild(processId);
    }
}

} // namespace platform
