/*
 * Implements events on one 32-bit word, 1 for signalled and 0 for not, with the kernel's futex
 * putting waiters to sleep. The word alone decides the outcome: set() stores it and then wakes,
 * and wait() checks it again after each wake-up, whatever caused it.
 */
#include "platform/event.h"

#include <cerrno>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform
{
namespace
{

// The futex call works on a plain 32-bit word, so the atomic must add nothing to it.
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

std::uint32_t* EventWord(std::atomic<std::uint32_t>& state)
{
    return reinterpret_cast<std::uint32_t*>(&state);
}

// The monotonic clock keeps deadlines unaffected by changes to the system time.
std::int64_t MonotonicMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

} // namespace

void Event::set()
{
    // The store must come before the wake, or a woken waiter could still read 0 and sleep again.
    state_.store(1, std::memory_order_release);
    syscall(SYS_futex, EventWord(state_), FUTEX_WAKE_PRIVATE, manual_ ? 0x7FFFFFFF : 1, nullptr, nullptr, 0);
}

void Event::reset()
{
    state_.store(0, std::memory_order_release);
}

bool Event::wait(std::uint32_t timeoutMilliseconds)
{
    const std::int64_t deadline =
        timeoutMilliseconds == kInfinite
            ? 0
            : MonotonicMilliseconds() + static_cast<std::int64_t>(timeoutMilliseconds);
    for (;;)
    {
        std::uint32_t expected = 1;
        // The exchange lets exactly one waiter take an auto-reset signal; the others go on
        // waiting.
        if (manual_ ? state_.load(std::memory_order_acquire) == 1
                    : state_.compare_exchange_strong(expected, 0, std::memory_order_acq_rel))
        {
            return true;
        }
        timespec relative{};
        timespec* timeout = nullptr;
        if (timeoutMilliseconds != kInfinite)
        {
            const std::int64_t left = deadline - MonotonicMilliseconds();
            // A timeout of 0 ends here after one check, without sleeping.
            if (left <= 0)
            {
                return false;
            }
            // The futex takes a relative time, so the rest is recomputed each round: 1500 ms
            // becomes 1 s and 500,000,000 ns.
            relative.tv_sec = static_cast<time_t>(left / 1000);
            relative.tv_nsec = static_cast<long>((left % 1000) * 1'000'000);
            timeout = &relative;
        }
        // Sleeps only while the word still reads 0; a set() in between returns at once.
        syscall(SYS_futex, EventWord(state_), FUTEX_WAIT_PRIVATE, 0, timeout, nullptr, 0);
    }
}

} // namespace platform
