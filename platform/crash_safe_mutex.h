#pragma once
// A mutex for state that a crash path must still reach (the critical section behind a log
// that a crash handler writes to). try_lock never waits and is defined on any thread, the
// holder included (it then fails), so a handler running on the thread that crashed while
// holding the lock goes on without it. A futex word, no allocation: it may live in static
// storage, constant-initialised, and be tried from a signal handler.
//
// Not recursive: lock() on the holding thread waits forever, like std::mutex.

#include <atomic>
#include <cstdint>

namespace platform
{

class CrashSafeMutex
{
  public:
    constexpr CrashSafeMutex() = default;
    CrashSafeMutex(const CrashSafeMutex&) = delete;
    CrashSafeMutex& operator=(const CrashSafeMutex&) = delete;

    void lock();
    // True when the mutex was free and is now held by the caller; safe in a signal handler.
    bool try_lock();
    void unlock();

  private:
    // 0 free, 1 held, 2 held with possible sleepers.
    std::atomic<std::uint32_t> state_{0};
};

} // namespace platform
