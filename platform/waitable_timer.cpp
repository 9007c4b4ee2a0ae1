/*
 * Backs a one-shot timer with a timerfd and waits for descriptors with poll. Create makes the
 * descriptor, setRelative arms it, and WaitForObjectsOrInput reports it by index once it is
 * readable. The wait itself reads nothing, so a fired timer stays readable until reset or a new
 * setRelative drains it.
 */
#include "platform/waitable_timer.h"

#include "platform/errors.h"

#include <cerrno>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform
{

std::optional<WaitableTimer> WaitableTimer::Create(bool /*highResolution*/)
{
    const int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (fd < 0)
    {
        SetLastErrorFromErrno(errno);
        return std::nullopt;
    }
    return WaitableTimer(fd);
}

WaitableTimer::~WaitableTimer()
{
    if (fd_ >= 0)
    {
        ::close(fd_);
    }
}

// The source is left with -1, which keeps its destructor from closing the descriptor a second
// time.
WaitableTimer::WaitableTimer(WaitableTimer&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

WaitableTimer& WaitableTimer::operator=(WaitableTimer&& other) noexcept
{
    if (this != &other)
    {
        if (fd_ >= 0)
        {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool WaitableTimer::setRelative(std::int64_t due100ns)
{
    reset();
    // 15,000,000 units make 1,500,000,000 ns, split below into 1 s and 500,000,000 ns. Zero and
    // negative times become one unit, because an all-zero it_value would disarm the timer.
    const std::int64_t ns = (due100ns < 1 ? 1 : due100ns) * 100;
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    spec.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    if (::timerfd_settime(fd_, 0, &spec, nullptr) != 0)
    {
        SetLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

void WaitableTimer::reset()
{
    std::uint64_t expirations = 0;
    // The descriptor is non-blocking: with nothing to read, EAGAIN ends the loop.
    while (::read(fd_, &expirations, sizeof expirations) < 0 && errno == EINTR)
    {
    }
}

std::uint32_t WaitForObjectsOrInput(std::span<const int> descriptors, std::uint32_t timeoutMs, int inputFd)
{
    std::vector<pollfd> polled;
    polled.reserve(descriptors.size() + 1);
    for (const int fd : descriptors)
    {
        polled.push_back(pollfd{fd, POLLIN, 0});
    }
    if (inputFd >= 0)
    {
        polled.push_back(pollfd{inputFd, POLLIN, 0});
    }
    int ready = -1;
    do
    {
        // A time-out of 0xFFFFFFFF converts to -1, which poll takes as no limit.
        ready = ::poll(polled.data(), polled.size(), static_cast<int>(timeoutMs));
    } while (ready < 0 && errno == EINTR);
    if (ready < 0)
    {
        SetLastErrorFromErrno(errno);
        return kWaitFailed;
    }
    if (ready == 0)
    {
        return kWaitTimeout;
    }
    for (std::size_t i = 0; i < polled.size(); ++i)
    {
        if ((polled[i].revents & (POLLNVAL | POLLERR)) != 0)
        {
            SetLastError(kErrorInvalidHandle);
            return kWaitFailed;
        }
        // A hang-up counts as ready, so a reader gets to see the end of its pipe.
        if ((polled[i].revents & (POLLIN | POLLHUP)) != 0)
        {
            return kWaitObject0 + static_cast<std::uint32_t>(i);
        }
    }
    return kWaitTimeout;
}

} // namespace platform
