#include "platform/machine.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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

} // namespace
