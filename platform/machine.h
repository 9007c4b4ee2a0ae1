#pragma once
// Coarse facts of the machine (GlobalMemoryStatusEx, GetSystemInfo), the process heap's
// compaction (HeapCompact), the process's resident memory (GetProcessMemoryInfo) and the CPU time
// of the process's threads (a thread snapshot with GetThreadTimes and GetThreadDescription).

#include <cstddef>
#include <cstdint>
#include <memory>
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

// For a start whose main thread has time to spare while another thread works (the device being
// made): blocks of up to 32 MiB come from the heap, which keeps up to 64 MiB of freed memory, and
// warmBytes of it are touched now.
// The allocations that follow (decoded pictures, the driver's textures and upload memory) reuse
// those pages instead of faulting in fresh ones page by page, each fault a trap into the kernel
// (on virtual machines a costly one). Meanwhile the heap grows 16 MiB further than it is asked
// each time, so that it rarely takes the address-space lock beside a library's load.
// SettleProcessHeap ends it.
void PrepareStartupHeap(std::size_t warmBytes);
// Blocks from 4 MiB on are mapped on their own again and freed memory above 8 MiB at the heap's
// top goes back to the system (about where the allocator's own adjustment settles after a start).
// After CompactProcessHeap, once the start is over.
void SettleProcessHeap();

// Gives back the executable's pages that hold its relocation records (DT_RELA, DT_RELR), which the
// dynamic loader applied before the program started and nothing reads again: they leave the
// resident set, and a read would fetch them again from the file. Only whole pages inside a
// read-only segment are given back. Returns the ranges given back (none when there are none or
// the system does not take the request).
struct PageSpan
{
    std::uintptr_t start = 0;
    std::size_t bytes = 0;
};
std::vector<PageSpan> ReleaseExecutableRelocationRecords();

// The process's resident memory (its working set) in bytes now, every thread's allocations and
// the drivers' included; 0 when the system does not tell.
std::uint64_t ProcessResidentBytes();

// Who holds the process's resident memory: its resident bytes by mapping, the mappings of one
// file counted together under the file's name, the heap as "[heap]", the other anonymous
// memory (large allocations, other arenas, the drivers' memory) as "[anonymous]"; the largest
// first. Empty when the system does not tell.
struct ResidentOwner
{
    std::string name;
    std::uint64_t bytes = 0;
};
std::vector<ResidentOwner> ProcessResidentOwners();
// The bytes the C heap has handed out and not had back (every arena, large blocks included).
std::uint64_t HeapBytesInUse();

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

// The CPU time the drivers' threads have run, in nanoseconds: every thread but the main one that
// does not carry the main thread's name (the game's own threads keep it; a driver's workers name
// themselves or carry kDriverThreadName). On a software GPU this grows while the GPU works. It
// never falls: a worker that ends keeps the time it ran.
std::uint64_t DriverThreadsCpuNanoseconds();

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

// While it lives, a thread of its own takes ahead the private copies of the pages that the dynamic
// loader's relocations write in each large library loaded meanwhile (a driver's shader compiler
// holds thousands of pages of pointers, each page's first write a copy-on-write fault): the
// loading thread finds most of them made, several at a time on another processor, instead of
// trapping into the kernel page by page (on virtual machines a costly trap). Libraries loaded
// before it started are left alone. Nothing when no thread can be started or the system does not
// take the request.
class LibraryLoadWarmer
{
  public:
    LibraryLoadWarmer();
    ~LibraryLoadWarmer(); // stops the thread and waits for it
    LibraryLoadWarmer(const LibraryLoadWarmer&) = delete;
    LibraryLoadWarmer& operator=(const LibraryLoadWarmer&) = delete;

    // The libraries whose relocated pages it asked for so far (a library it found only after its
    // loading ended is counted too: its pages were made then).
    std::size_t warmedLibraries() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform
