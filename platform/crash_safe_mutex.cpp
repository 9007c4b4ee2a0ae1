#include "platform/crash_safe_mutex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform
{
namespace
{

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

std::uint32_t* Word(std::atomic<std::uint32_t>& state)
{
    return reinterpret_cast<std::uint32_t*>(&state);
}

} // namespace

void CrashSafeMutex::lock()
{
    std::uint32_t seen = 0;
    if (state_.compare_exchange_strong(seen, 1, std::memory_order_acquire, std::memory_order_relaxed))
    {
        return;
    }
    // Contended: mark the word as having sleepers so the holder's unlock wakes one, and take
    // the mutex only when the exchange finds it free.
    if (seen != 2)
    {
        seen = state_.exchange(2, std::memory_order_acquire);
    }
    while (seen != 0)
    {
        syscall(SYS_futex, Word(state_), FUTEX_WAIT_PRIVATE, 2, nullptr, nullptr, 0);
        seen = state_.exchange(2, std::memory_order_acquire);
    }
}

bool CrashSafeMutex::try_lock()
{
    std::uint32_t expected = 0;
    return state_.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
}

void CrashSafeMutex::unlock()
{
    if (state_.fetch_sub(1, std::memory_order_release) != 1)
    {
        state_.store(0, std::memory_order_release);
        syscall(SYS_futex, Word(state_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }
}

} // namespace platform
