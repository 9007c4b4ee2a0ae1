#include "platform/machine.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace
{

// The main thread and a worker that named itself are both listed, each with the time it ran;
// the worker's time is its own, not the main thread's.
TEST(ProcessThreadCpuTimes, ListsTheMainThreadAndANamedWorkerWithTheirOwnTimes)
{
    std::atomic<bool> done{false};
    std::atomic<bool> named{false};
    std::thread worker([&] {
        pthread_setname_np(pthread_self(), "cpu-probe");
        named = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
        volatile std::uint64_t spin = 0;
        while (std::chrono::steady_clock::now() < until)
            spin = spin + 1;
        while (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!named)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    const std::vector<platform::ThreadCpuTime> threads = platform::ProcessThreadCpuTimes();
    done = true;
    worker.join();

    const auto main = std::find_if(threads.begin(), threads.end(), [](const auto& t) { return t.mainThread; });
    const auto probe = std::find_if(threads.begin(), threads.end(), [](const auto& t) { return t.name == "cpu-probe"; });
    ASSERT_NE(main, threads.end());
    ASSERT_NE(probe, threads.end());
    EXPECT_EQ(1, std::count_if(threads.begin(), threads.end(), [](const auto& t) { return t.mainThread; }));
    EXPECT_FALSE(probe->mainThread);
    EXPECT_NE(main->name, "cpu-probe");
    EXPECT_GE(probe->cpuNanoseconds, 10'000'000u); // it spun for 30 ms
    EXPECT_GT(main->cpuNanoseconds, 0u);
}

// Threads started under DriverThreadNaming carry the driver's name; the starting thread gets its
// own back, and the threads it starts after keep it.
TEST(DriverThreadNaming, NamesTheThreadsStartedWhileItLives)
{
    const auto nameOf = [](pthread_t thread)
    {
        char name[16] = {};
        pthread_getname_np(thread, name, sizeof name);
        return std::string(name);
    };
    std::string before, during, after;
    std::thread([&] {
        pthread_setname_np(pthread_self(), "starter");
        {
            const platform::DriverThreadNaming naming;
            std::thread([&] { during = nameOf(pthread_self()); }).join();
        }
        before = nameOf(pthread_self());
        std::thread([&] { after = nameOf(pthread_self()); }).join();
    }).join();
    EXPECT_EQ(during, platform::kDriverThreadName);
    EXPECT_EQ(before, "starter");
    EXPECT_EQ(after, "starter");
}

// Pages a worker thread writes count at once (as a driver's allocations on its own threads do),
// and leave the count when they are given back. The block is a mapping of its own, so that
// no allocator keeps it after it is given back (the address sanitizer holds freed blocks in
// quarantine).
TEST(ProcessResidentBytes, CountsPagesWrittenOnAnyThread)
{
    constexpr std::size_t kBytes = 64u << 20;
    const std::uint64_t before = platform::ProcessResidentBytes();
    ASSERT_GT(before, 0u);
    void* block = MAP_FAILED;
    std::thread([&] {
        block = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block != MAP_FAILED)
            std::memset(block, 1, kBytes);
    }).join();
    ASSERT_NE(block, MAP_FAILED);
    const std::uint64_t written = platform::ProcessResidentBytes();
    EXPECT_GE(written, before + kBytes * 3 / 4);
    ASSERT_EQ(munmap(block, kBytes), 0);
    EXPECT_LE(platform::ProcessResidentBytes(), written - kBytes * 3 / 4);
}

} // namespace
