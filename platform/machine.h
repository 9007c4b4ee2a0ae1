#pragma once
// Coarse facts of the machine (GlobalMemoryStatusEx, GetSystemInfo), the process heap's
// compaction (HeapCompact), the process's resident memory (GetProcessMemoryInfo) and the CPU time
// of the process's threads (a thread snapshot with GetThreadTimes and GetThreadDescription).

#include <cstdint>
#include <string>
#include <vector>

namespace platform
{

// The installed physical memory in bytes; 0 when the system does not tell.
std::uint64_t PhysicalMemoryBytes();
// The hardware threads the system reports; 0 when it does not tell.
std::uint32_t HardwareThreads();

// Gives the pages of freed heap memory back to the system, after a large release (decoded
// pictures the GPU now holds): freed blocks below live ones otherwise stay resident.
void CompactProcessHeap();

// The process's resident memory (its working set) in bytes now, every thread's allocations and
// the drivers' included; 0 when the system does not tell.
std::uint64_t ProcessResidentBytes();

// One thread of this process: its system id, its name (threads inherit the name of the thread
// that started them unless they set one, as drivers' workers do) and the CPU time it has run.
struct ThreadCpuTime
{
    std::uint64_t id = 0;
    std::string name;
    std::uint64_t cpuNanoseconds = 0;
    bool mainThread = false; // the process's first thread
};

// The process's threads as they are now; a thread that ends while they are read is left out.
std::vector<ThreadCpuTime> ProcessThreadCpuTimes();

// The name the threads a driver starts under DriverThreadNaming carry.
inline constexpr const char* kDriverThreadName = "gpu-driver";

// While it lives, the calling thread carries kDriverThreadName, so the threads a driver starts
// from it (which inherit it unless they name themselves) tell apart from the game's own, which
// keep the process's name; the calling thread gets its name back after.
class DriverThreadNaming
{
  public:
    DriverThreadNaming();
    ~DriverThreadNaming();
    DriverThreadNaming(const DriverThreadNaming&) = delete;
    DriverThreadNaming& operator=(const DriverThreadNaming&) = delete;

  private:
    char before_[16] = {};
    bool named_ = false;
};

} // namespace platform
