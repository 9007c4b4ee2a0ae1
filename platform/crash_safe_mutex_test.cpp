#include "platform/crash_safe_mutex.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace
{

// Static storage without a constructor run: usable before any initialiser of the program.
constinit platform::CrashSafeMutex staticMutex;

TEST(CrashSafeMutex, TryFailsWhileHeldEvenOnTheHoldingThread)
{
    ASSERT_TRUE(staticMutex.try_lock());
    EXPECT_FALSE(staticMutex.try_lock());
    bool otherThreadGotIt = true;
    std::thread([&] { otherThreadGotIt = staticMutex.try_lock(); }).join();
    EXPECT_FALSE(otherThreadGotIt);
    staticMutex.unlock();
    EXPECT_TRUE(staticMutex.try_lock());
    staticMutex.unlock();
}

TEST(CrashSafeMutex, ExcludesContendingThreads)
{
    platform::CrashSafeMutex mutex;
    constexpr int kThreads = 6;
    constexpr int kRounds = 20000;
    long counter = 0; // not atomic: only the mutex keeps the increments whole
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < kRounds; ++i)
                {
                    std::lock_guard<platform::CrashSafeMutex> hold(mutex);
                    ++counter;
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(counter, long{kThreads} * kRounds);
    EXPECT_TRUE(mutex.try_lock()); // every unlock left it free
    mutex.unlock();
}

} // namespace
