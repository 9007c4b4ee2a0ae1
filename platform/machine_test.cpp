#include "platform/machine.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

namespace
{

// The main thread and a worker that named itself are both listed, each with the time it ran;
// the worker's time is its own, not the main thread's.
TEST(ProcessThreadCpuTimes, ListsTheMainThreadAndANamedWorkerWithTheirOwnTimes)
{
    std::atomic<bool> done{false};
    std::atomic<bool> spun{false};
    std::thread worker([&] {
        pthread_setname_np(pthread_self(), "cpu-probe");
        // Spins until it has run 30 ms of its own CPU time (not of the wall clock, which a busy
        // machine stretches), then waits to be listed.
        const auto ownNanoseconds = [] {
            timespec now{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
            return std::uint64_t(now.tv_sec) * 1'000'000'000u + std::uint64_t(now.tv_nsec);
        };
        const std::uint64_t until = ownNanoseconds() + 30'000'000u;
        volatile std::uint64_t spin = 0;
        while (ownNanoseconds() < until)
            spin = spin + 1;
        spun = true;
        while (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!spun)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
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

// A driver's worker that runs counts toward the drivers' CPU time; the game's own threads, which
// keep the main thread's name, do not.
TEST(DriverThreadsCpuNanoseconds, CountsTheDriversWorkersOnly)
{
    // Until the thread itself has run that long: a busy machine gives a wall-clock spin less.
    const auto spin = [](std::chrono::milliseconds span)
    {
        const auto ran = []
        {
            timespec now{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
            return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
        };
        const auto until = ran() + span;
        volatile std::uint64_t count = 0;
        while (ran() < until)
            count = count + 1;
    };
    const std::uint64_t start = platform::DriverThreadsCpuNanoseconds();
    std::thread(spin, std::chrono::milliseconds(60)).join(); // the main thread's name
    const std::uint64_t afterOwn = platform::DriverThreadsCpuNanoseconds();
    std::atomic<bool> spun{false};
    std::atomic<bool> done{false};
    std::thread driver(
        [&]
        {
            pthread_setname_np(pthread_self(), platform::kDriverThreadName);
            spin(std::chrono::milliseconds(60));
            spun = true;
            while (!done)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    while (!spun)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::uint64_t afterDriver = platform::DriverThreadsCpuNanoseconds();
    done = true;
    driver.join();
    EXPECT_LT(afterOwn - start, 30'000'000u);
    EXPECT_GE(afterDriver - afterOwn, 30'000'000u);
}

// A driver's worker that ends keeps the time it ran in the count, and so does one that takes the
// main thread's name back: the fence wait reads a fall as a wrap-around, that is as progress.
TEST(DriverThreadsCpuNanoseconds, NeverFallsWhenADriversWorkerEndsOrIsRenamed)
{
    for (const bool renameBack : {false, true})
    {
        std::atomic<int> step{0}; // 1: the worker has run as a driver's, 2: looked at, 3: renamed
        std::thread worker(
            [&]
            {
                char own[16] = {};
                pthread_getname_np(pthread_self(), own, sizeof own);
                pthread_setname_np(pthread_self(), platform::kDriverThreadName);
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
                volatile std::uint64_t count = 0;
                while (std::chrono::steady_clock::now() < until)
                    count = count + 1;
                step = 1;
                while (step != 2)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (!renameBack)
                    return;
                pthread_setname_np(pthread_self(), own);
                step = 3;
                while (step != 4)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
        while (step != 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::uint64_t asDriver = platform::DriverThreadsCpuNanoseconds();
        step = 2;
        if (renameBack)
        {
            while (step != 3)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_GE(platform::DriverThreadsCpuNanoseconds(), asDriver) << "renamed back";
            step = 4;
        }
        worker.join();
        EXPECT_GE(platform::DriverThreadsCpuNanoseconds(), asDriver) << "ended";
    }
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

// The owners add up to the process's resident memory, largest first: a written anonymous
// block shows under "[anonymous]", the test program's own file under its name, and the heap's
// count in use takes a large allocation in.
TEST(ProcessResidentBytes, OwnersNameTheMappingsThatHoldTheMemory)
{
    constexpr std::size_t kBytes = 32u << 20;
    const auto ownerBytes = [](const std::vector<platform::ResidentOwner>& owners, const std::string& name)
    {
        const auto found =
            std::find_if(owners.begin(), owners.end(), [&](const auto& o) { return o.name == name; });
        return found == owners.end() ? std::uint64_t{0} : found->bytes;
    };
    const std::uint64_t heapBefore = platform::HeapBytesInUse();
    const std::uint64_t anonymousBefore = ownerBytes(platform::ProcessResidentOwners(), "[anonymous]");
    void* block = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    std::memset(block, 1, kBytes);
    std::vector<char> large(kBytes, 1);

    const std::vector<platform::ResidentOwner> owners = platform::ProcessResidentOwners();
    ASSERT_FALSE(owners.empty());
    EXPECT_TRUE(std::is_sorted(owners.begin(), owners.end(),
                               [](const auto& a, const auto& b) { return a.bytes > b.bytes; }));
    std::uint64_t total = 0;
    for (const platform::ResidentOwner& owner : owners)
        total += owner.bytes;
    const std::uint64_t resident = platform::ProcessResidentBytes();
    EXPECT_NEAR(static_cast<double>(total), static_cast<double>(resident), resident * 0.05);
    EXPECT_GE(ownerBytes(owners, "[anonymous]"), anonymousBefore + kBytes * 3 / 4);
    EXPECT_GT(ownerBytes(owners, "platform_tests"), 0u);
    EXPECT_GE(platform::HeapBytesInUse(), heapBefore + kBytes);
    ASSERT_EQ(munmap(block, kBytes), 0);
}

// The test program's relocation records leave its resident set and read as before when asked for
// again, and what the loader relocated with them still works.
TEST(ReleaseExecutableRelocationRecords, TakesTheRecordsPagesOutOfTheResidentSet)
{
    const auto programBytes = []
    {
        for (const platform::ResidentOwner& owner : platform::ProcessResidentOwners())
            if (owner.name == "platform_tests")
                return owner.bytes;
        return std::uint64_t{0};
    };
    const std::vector<platform::PageSpan> first = platform::ReleaseExecutableRelocationRecords();
    ASSERT_FALSE(first.empty());
    // Read back (the records come from the file again, unchanged) and so resident once more.
    std::vector<std::uint8_t> records;
    std::size_t bytes = 0;
    for (const platform::PageSpan& span : first)
    {
        EXPECT_EQ(span.start % 4096, 0u);
        EXPECT_EQ(span.bytes % 4096, 0u);
        const auto* at = reinterpret_cast<const std::uint8_t*>(span.start);
        records.insert(records.end(), at, at + span.bytes);
        bytes += span.bytes;
    }
    (void)programBytes(); // the count's own code is resident from here on

    const std::uint64_t before = programBytes();
    const std::vector<platform::PageSpan> again = platform::ReleaseExecutableRelocationRecords();
    const std::uint64_t after = programBytes();
    ASSERT_EQ(again.size(), first.size());
    EXPECT_LE(after + bytes * 3 / 4, before) << before << " " << after << " " << bytes;
    std::size_t offset = 0;
    for (const platform::PageSpan& span : again)
    {
        EXPECT_EQ(
            0, std::memcmp(reinterpret_cast<const void*>(span.start), records.data() + offset, span.bytes));
        offset += span.bytes;
    }
    // Relocated data (the vtables and the type information of the exception) reads as before.
    EXPECT_THROW(throw std::runtime_error("relocated"), std::runtime_error);
}

// A library loaded while the warmer lives has its relocated pages asked for, and works as loaded;
// the libraries loaded before are left alone.
TEST(LibraryLoadWarmer, TakesTheRelocatedPagesOfLibrariesLoadedWhileItLives)
{
    using namespace std::chrono_literals;
    platform::LibraryLoadWarmer warmer;
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(warmer.warmedLibraries(), 0u);
    void* library = dlopen(KORVAN_RELOCATED_TABLE_FIXTURE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (warmer.warmedLibraries() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(warmer.warmedLibraries(), 1u);
    const auto* table = static_cast<int* const*>(dlsym(library, "korvan_relocated_table"));
    ASSERT_NE(table, nullptr);
    EXPECT_NE(table[0], nullptr);
    EXPECT_EQ(table[0], table[65535]);
    dlclose(library);
}

} // namespace
