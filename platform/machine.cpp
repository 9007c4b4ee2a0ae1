#include "platform/machine.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace platform
{

std::uint64_t PhysicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
    {
        return 0;
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

std::uint32_t HardwareThreads()
{
    return std::thread::hardware_concurrency();
}

void CompactProcessHeap()
{
    malloc_trim(0);
}

void PrepareStartupHeap(std::size_t warmBytes)
{
    constexpr int kHeapBlockLimit = 32 << 20; // the allocator's largest
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    if (mallopt(M_MMAP_THRESHOLD, kHeapBlockLimit) == 0 || mallopt(M_TRIM_THRESHOLD, 2 * kHeapBlockLimit) == 0)
        return;
    if (warmBytes == 0 || warmBytes >= static_cast<std::size_t>(kHeapBlockLimit))
        return;
    auto* block = static_cast<unsigned char*>(std::malloc(warmBytes));
    if (block == nullptr)
        return;
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + warmBytes) & ~(kHugePage - 1);
    if (end > start)
        (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    const long page = sysconf(_SC_PAGESIZE);
    const std::size_t step = page > 0 ? static_cast<std::size_t>(page) : 4096;
    for (std::size_t offset = 0; offset < warmBytes; offset += step)
        static_cast<volatile unsigned char*>(block)[offset] = 0;
    // Freed at the heap's top, below the trim threshold: the pages stay for the next blocks.
    std::free(block);
}

void SettleProcessHeap()
{
    (void)mallopt(M_MMAP_THRESHOLD, 4 << 20);
    (void)mallopt(M_TRIM_THRESHOLD, 8 << 20);
}

std::uint64_t ProcessResidentBytes()
{
    // statm: the program's size and then its resident pages.
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    const long page = sysconf(_SC_PAGESIZE);
    if (!(statm >> size >> resident) || page <= 0)
        return 0;
    return resident * static_cast<std::uint64_t>(page);
}

std::vector<ThreadCpuTime> ProcessThreadCpuTimes()
{
    std::vector<ThreadCpuTime> threads;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error))
    {
        ThreadCpuTime thread;
        const std::string id = entry.path().filename().string();
        thread.id = std::strtoull(id.c_str(), nullptr, 10);
        thread.mainThread = thread.id == static_cast<std::uint64_t>(getpid());
        // schedstat's first field is the nanoseconds the thread has run on a CPU.
        std::ifstream times(entry.path() / "schedstat");
        std::ifstream name(entry.path() / "comm");
        if (!(times >> thread.cpuNanoseconds) || !std::getline(name, thread.name))
            continue;
        threads.push_back(std::move(thread));
    }
    return threads;
}

DriverThreadNaming::DriverThreadNaming()
{
    named_ = pthread_getname_np(pthread_self(), before_, sizeof before_) == 0 &&
             pthread_setname_np(pthread_self(), kDriverThreadName) == 0;
}

DriverThreadNaming::~DriverThreadNaming()
{
    if (named_)
        pthread_setname_np(pthread_self(), before_);
}

} // namespace platform
