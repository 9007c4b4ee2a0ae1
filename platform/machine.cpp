#include "platform/machine.h"

#include <malloc.h>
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

} // namespace platform
