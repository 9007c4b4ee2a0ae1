#include "platform/machine.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <pthread.h>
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
