/*
 * Turns three termination signals into one stored request. The handler keeps the first signal's
 * number in an atomic and writes to an eventfd, so code can either ask for the number or wait on
 * the descriptor. Installing creates the descriptor before the handlers, and removing undoes this
 * in reverse.
 */
#include "platform/close_request.h"

#include "platform/errors.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform
{
namespace
{

constexpr int kCloseSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> pendingSignal{0};
std::atomic<int> requestFd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the handler only touches lock-free atomics");

void OnCloseSignal(int signal)
{
    // The write below may change errno, which would corrupt the value for whatever code the signal
    // interrupted.
    const int savedErrno = errno;
    int expected = 0;
    // Stores the number only while it is still 0, so a later signal can't replace the first.
    pendingSignal.compare_exchange_strong(expected, signal);
    const int fd = requestFd.load();
    if (fd >= 0)
    {
        // An eventfd takes exactly eight bytes and adds them to its counter; a nonzero counter
        // makes it readable.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
    }
    errno = savedErrno;
}

} // namespace

bool InstallCloseRequestSignals()
{
    // A repeated call keeps the existing descriptor and only arms the one-shot handlers again.
    if (requestFd.load() < 0)
    {
        const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (fd < 0)
        {
            SetLastErrorFromErrno(errno);
            return false;
        }
        requestFd.store(fd);
    }
    struct sigaction action{};
    action.sa_handler = OnCloseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signal : kCloseSignals)
    {
        if (::sigaction(signal, &action, nullptr) != 0)
        {
            SetLastErrorFromErrno(errno);
            // The error is recorded first because the cleanup makes system calls that may change
            // errno.
            RemoveCloseRequestSignals();
            return false;
        }
    }
    return true;
}

void RemoveCloseRequestSignals()
{
    struct sigaction action{};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    // The default actions come back before the descriptor closes, so that a later signal doesn't
    // reach a handler holding a closed descriptor.
    for (const int signal : kCloseSignals)
    {
        ::sigaction(signal, &action, nullptr);
    }
    pendingSignal.store(0);
    const int fd = requestFd.exchange(-1);
    if (fd >= 0)
    {
        ::close(fd);
    }
}

int PendingCloseRequest()
{
    return pendingSignal.load();
}

int CloseRequestDescriptor()
{
    return requestFd.load();
}

const char* CloseRequestName(int signal)
{
    switch (signal)
    {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "signal";
    }
}

} // namespace platform
