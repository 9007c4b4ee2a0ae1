#pragma once
// Waitable timers and the wait for objects or input (CreateWaitableTimerExW,
// SetWaitableTimer, MsgWaitForMultipleObjectsEx): a timerfd on the monotonic clock and poll.

#include <cstdint>
#include <optional>
#include <span>

namespace platform
{

inline constexpr std::uint32_t kWaitObject0 = 0;
inline constexpr std::uint32_t kWaitTimeout = 258;
inline constexpr std::uint32_t kWaitFailed = 0xFFFFFFFFu;

class WaitableTimer
{
  public:
    // A synchronisation timer: a completed wait on it resets it. Linux timers are always
    // high-resolution, so the flag only exists for callers that ask. nullopt on failure
    // (last error set).
    static std::optional<WaitableTimer> Create(bool highResolution);
    ~WaitableTimer();
    WaitableTimer(WaitableTimer&& other) noexcept;
    WaitableTimer& operator=(WaitableTimer&& other) noexcept;
    WaitableTimer(const WaitableTimer&) = delete;
    WaitableTimer& operator=(const WaitableTimer&) = delete;

    // Arms the timer to signal once after the relative due time in units of 100 ns
    // (at least 1). False on failure (last error set).
    bool setRelative(std::int64_t due100ns);
    // Clears a signalled state; done by WaitForObjectsOrInput for the timer it reports.
    void reset();
    int fd() const { return fd_; }

  private:
    explicit WaitableTimer(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// Waits until one of the descriptors is readable, input is readable on inputFd (-1: none)
// or the time-out passes. Returns kWaitObject0 + index of the first ready descriptor,
// kWaitObject0 + descriptors.size() for input, kWaitTimeout, or kWaitFailed (last error
// set). Readiness is checked in order, so the first descriptor wins a tie.
std::uint32_t WaitForObjectsOrInput(std::span<const int> descriptors, std::uint32_t timeoutMs, int inputFd);

} // namespace platform
