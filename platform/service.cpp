/*
 * Keeps a service's state in small files and answers queries from them. RegisterService writes the
 * argument vector that StartService later reads and spawns; the spawned process finds the
 * environment mark, so RunServiceDispatcher accepts it and runs the service body on a second
 * thread. ReportServiceStatus writes a state with the caller's pid, and QueryServiceStatus checks
 * that pid against the live processes. The dispatcher writes no status itself, so the service has
 * to report its own changes.
 */
#include "platform/service.h"

#include "platform/errors.h"
#include "platform/fs.h"
#include "platform/ipc.h"
#include "platform/process_spawn.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform
{
namespace
{

constexpr const char* kStartedAsEnvironment = "LUMARIS_STARTED_AS_SERVICE";

std::filesystem::path RecordPath(std::string_view name, std::string_view suffix)
{
    return ServiceFolder() / (std::string(name) + std::string(suffix));
}

const char* StateWord(ServiceState state)
{
    switch (state)
    {
    case ServiceState::Running:
        return "running";
    case ServiceState::StopPending:
        return "stop-pending";
    case ServiceState::Stopped:
        break;
    }
    return "stopped";
}

bool StartedAsService(std::string_view name)
{
    const char* mark = std::getenv(kStartedAsEnvironment);
    if (mark != nullptr && name == mark)
    {
        return true;
    }
    // systemd gives a unit's process its invocation id; shells started from a service (a
    // terminal server) inherit it too, so the process must also be the manager's own child or
    // have been handed its socket.
    const char* listenPid = std::getenv("LISTEN_PID");
    // LISTEN_PID is inherited like the rest of the environment, but only the process the socket
    // was meant for has that pid.
    const bool handedSocket = listenPid != nullptr && std::strtol(listenPid, nullptr, 10) == getpid();
    return std::getenv("INVOCATION_ID") != nullptr && (getppid() == 1 || handedSocket);
}

} // namespace

std::optional<ServiceStatus> QueryServiceStatus(std::string_view name)
{
    const std::filesystem::path record = RecordPath(name, ".status");
    struct stat facts
    {
    };
    if (lstat(record.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode))
    {
        // A registration, or a socket a service manager holds for it, makes a stopped service.
        if (lstat(RecordPath(name, ".argv").c_str(), &facts) == 0 ||
            lstat(LocalPipePath(name).c_str(), &facts) == 0)
        {
            return ServiceStatus{};
        }
        SetLastError(kErrorServiceDoesNotExist);
        return std::nullopt;
    }
    const std::optional<std::string> text = ReadWholeFileText(record);
    ServiceStatus status;
    status.ownerUserId = facts.st_uid;
    // An unreadable or malformed record still gives a stopped service with its owner, not a
    // missing one.
    if (!text)
    {
        return status;
    }
    const std::size_t space = text->find(' ');
    if (space == std::string::npos)
    {
        return status;
    }
    const std::string word = text->substr(0, space);
    // In "running 1234" the space is at 7, so atoi reads from 8 and stops at the newline.
    status.processId = std::atoi(text->c_str() + space + 1);
    status.state = word == "running"        ? ServiceState::Running
                   : word == "stop-pending" ? ServiceState::StopPending
                                            : ServiceState::Stopped;
    // A record left by a process that has gone stopped with it.
    if (status.state != ServiceState::Stopped &&
        (status.processId <= 0 || (kill(status.processId, 0) != 0 && errno == ESRCH)))
    {
        // Signal 0 only probes. A pid of 0 or less would address a process group, so it counts as
        // gone; a failure other than ESRCH, such as EPERM, means the process exists.
        status.state = ServiceState::Stopped;
    }
    return status;
}

bool StartService(std::string_view name)
{
    const std::optional<ServiceStatus> status = QueryServiceStatus(name);
    if (status && status->state != ServiceState::Stopped)
    {
        SetLastError(kErrorServiceAlreadyRunning);
        return false;
    }
    const std::optional<std::string> record = ReadWholeFileText(RecordPath(name, ".argv"));
    if (!record)
    {
        SetLastError(kErrorServiceDoesNotExist);
        return false;
    }
    std::vector<std::string> argv;
    std::size_t start = 0;
    for (std::size_t i = 0; i < record->size(); ++i)
    {
        // An argument ends at its NUL, so bytes after the last NUL are dropped.
        if ((*record)[i] == '\0')
        {
            argv.push_back(record->substr(start, i - start));
            start = i + 1;
        }
    }
    if (argv.empty() || argv[0].empty() || argv[0][0] != '/')
    {
        SetLastError(kErrorServiceDoesNotExist);
        return false;
    }
    // The mark stays in this environment only around the spawn; left there, later children could
    // inherit it and pass for the service.
    setenv(kStartedAsEnvironment, std::string(name).c_str(), 1);
    SpawnOptions options;
    options.nullStandardInput = true;
    options.workingFolder = "/";
    const std::optional<int> pid = SpawnProcess(argv[0], argv, options);
    unsetenv(kStartedAsEnvironment);
    // True means a process was spawned, not that the service has reported itself running.
    return pid.has_value();
}

bool RegisterService(std::string_view name, const std::vector<std::string>& argv)
{
    std::string record;
    for (const std::string& a : argv)
    {
        // The closing NUL preserves empty arguments; an empty argv writes an empty record, which
        // StartService refuses.
        record += a;
        record.push_back('\0');
    }
    return WriteFileAtomically(RecordPath(name, ".argv"), record);
}

bool ReportServiceStatus(std::string_view name, ServiceState state)
{
    // The pid is the caller's own, so this has to run in the service process.
    const std::string text = std::string(StateWord(state)) + " " + std::to_string(getpid()) + "\n";
    return WriteFileAtomically(RecordPath(name, ".status"), text);
}

bool RunServiceDispatcher(std::string_view name, const std::function<void()>& serviceMain,
                          const std::function<void(ServiceControl)>& control)
{
    if (!StartedAsService(name))
    {
        SetLastError(kErrorFailedServiceControllerConnect);
        return false;
    }
    // The stop signals are taken by this thread alone: blocked here before the service
    // thread starts, so every thread inherits the block, and collected with sigtimedwait.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    sigset_t previous;
    // Threads started before this call do not get the block, and a stop signal could be delivered
    // to one of them instead of reaching sigtimedwait.
    pthread_sigmask(SIG_BLOCK, &stops, &previous);
    std::atomic<bool> done{false};
    std::thread service(
        [&]
        {
            serviceMain();
            done = true;
        });
    bool stopSent = false;
    while (!done)
    {
        // The wait ends after 100 ms at the latest, so the loop sees done even when no signal
        // comes.
        const timespec wait{0, 100 * 1000 * 1000};
        const int signal = sigtimedwait(&stops, nullptr, &wait);
        if (signal > 0 && !stopSent)
        {
            // control runs on this thread, alongside serviceMain, and for the first signal only;
            // later ones are taken and dropped.
            stopSent = true;
            control(ServiceControl::Stop);
        }
    }
    service.join();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return true;
}

} // namespace platform
