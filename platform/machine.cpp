#include "platform/machine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <link.h>
#include <malloc.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <sstream>
#include <sys/mman.h>
#include <system_error>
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

namespace
{

// How much further than asked the heap grows while the start lasts, and the allocator's own.
constexpr int kStartupHeapTopPad = 16 << 20;
constexpr int kDefaultHeapTopPad = 128 << 10;

} // namespace

void PrepareStartupHeap(std::size_t warmBytes)
{
    constexpr int kHeapBlockLimit = 32 << 20; // the allocator's largest
    if (mallopt(M_MMAP_THRESHOLD, kHeapBlockLimit) == 0 || mallopt(M_TRIM_THRESHOLD, 2 * kHeapBlockLimit) == 0)
        return;
    // Each growth of the heap takes the process's address-space lock for writing, which waits
    // for every mapping, protection change and page request of the driver's load under way on
    // the device's thread, and holds back the next ones meanwhile: the heap grows in large steps
    // (untouched pages take no memory), a few times in a start instead of at every large block.
    (void)mallopt(M_TOP_PAD, kStartupHeapTopPad);
    if (warmBytes == 0 || warmBytes >= static_cast<std::size_t>(kHeapBlockLimit))
        return;
    // Ordinary pages: huge ones asked for here cost a stall of 100 ms or more whenever the kernel
    // has to compact memory to find them (its default on request), and one start in a few met one.
    auto* block = static_cast<unsigned char*>(std::malloc(warmBytes));
    if (block == nullptr)
        return;
    const long page = sysconf(_SC_PAGESIZE);
    const std::size_t step = page > 0 ? static_cast<std::size_t>(page) : 4096;
    for (std::size_t offset = 0; offset < warmBytes; offset += step)
        static_cast<volatile unsigned char*>(block)[offset] = 0;
    // Freed at the heap's top, below the trim threshold: the pages stay for the next blocks.
    std::free(block);
}

void SettleProcessHeap()
{
    (void)mallopt(M_TOP_PAD, kDefaultHeapTopPad);
    (void)mallopt(M_MMAP_THRESHOLD, 4 << 20);
    (void)mallopt(M_TRIM_THRESHOLD, 8 << 20);
}

namespace
{

struct RelocationRecords
{
    std::vector<PageSpan> released;
};

int ReleaseMainProgramRelocations(dl_phdr_info* info, std::size_t, void* context)
{
    // The first object is the program itself.
    auto& records = *static_cast<RelocationRecords*>(context);
    const ElfW(Dyn)* dynamic = nullptr;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_DYNAMIC)
            dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
    if (dynamic == nullptr)
        return 1;
    constexpr ElfW(Sxword) kRelr = 36, kRelrSize = 35; // DT_RELR, DT_RELRSZ (newer headers only)
    std::uintptr_t rela = 0, relaSize = 0, relr = 0, relrSize = 0;
    for (const ElfW(Dyn)* entry = dynamic; entry->d_tag != DT_NULL; ++entry)
    {
        if (entry->d_tag == DT_RELA)
            rela = entry->d_un.d_ptr;
        else if (entry->d_tag == DT_RELASZ)
            relaSize = entry->d_un.d_val;
        else if (entry->d_tag == kRelr)
            relr = entry->d_un.d_ptr;
        else if (entry->d_tag == kRelrSize)
            relrSize = entry->d_un.d_val;
    }
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto release = [&](std::uintptr_t address, std::uintptr_t size)
    {
        if (address == 0 || size == 0)
            return;
        // The loader may have moved the entry to the loaded address already.
        if (address < info->dlpi_addr)
            address += info->dlpi_addr;
        const std::uintptr_t first = (address + page - 1) & ~(page - 1);
        const std::uintptr_t end = (address + size) & ~(page - 1);
        if (end <= first)
            return;
        // Dropped pages of a writable mapping would lose what was written to them.
        for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i)
        {
            const ElfW(Phdr)& segment = info->dlpi_phdr[i];
            const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
            if (segment.p_type == PT_LOAD && (segment.p_flags & PF_W) == 0 && start <= first &&
                end <= start + segment.p_filesz)
            {
                if (madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED) == 0)
                    records.released.push_back({first, end - first});
                return;
            }
        }
    };
    release(rela, relaSize);
    release(relr, relrSize);
    return 1;
}

} // namespace

std::vector<PageSpan> ReleaseExecutableRelocationRecords()
{
    RelocationRecords records;
    dl_iterate_phdr(ReleaseMainProgramRelocations, &records);
    return records.released;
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

std::vector<ResidentOwner> ProcessResidentOwners()
{
    // smaps: a header line per mapping (address, permissions, offset, device, inode, path),
    // then its fields, "Rss:" among them in kB.
    std::ifstream smaps("/proc/self/smaps");
    std::map<std::string, std::uint64_t> byName;
    std::string owner;
    for (std::string line; std::getline(smaps, line);)
    {
        if (line.starts_with("Rss:"))
        {
            byName[owner] += std::strtoull(line.c_str() + 4, nullptr, 10) * 1024;
            continue;
        }
        // Field lines start with a name and a colon; header lines with an address range.
        const std::size_t space = line.find(' ');
        if (space == std::string::npos || line.find('-') > space)
            continue;
        std::istringstream header(line);
        std::string range, perms, offset, device, inode, path;
        header >> range >> perms >> offset >> device >> inode;
        std::getline(header >> std::ws, path);
        if (path.empty())
            owner = "[anonymous]";
        else if (path.front() == '[')
            owner = path.starts_with("[heap]") || path.starts_with("[stack]") ? path : "[anonymous]";
        else
            owner = std::filesystem::path(path).filename().string();
    }
    std::vector<ResidentOwner> owners;
    for (const auto& [name, bytes] : byName)
        if (bytes != 0)
            owners.push_back({name, bytes});
    std::sort(owners.begin(), owners.end(),
              [](const ResidentOwner& a, const ResidentOwner& b) { return a.bytes > b.bytes; });
    return owners;
}

std::uint64_t HeapBytesInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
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

std::uint64_t DriverThreadsCpuNanoseconds()
{
    // A sum over the threads living now would fall when a worker ends or takes the main thread's
    // name again: the count adds each thread's time since the last look instead, so it only grows.
    // The time a thread ran between two looks counts when it is a driver's at the later one.
    static std::mutex mutex;
    static std::map<std::uint64_t, std::uint64_t> lastSeen; // thread id -> its CPU time then
    static std::uint64_t total = 0;
    const std::vector<ThreadCpuTime> threads = ProcessThreadCpuTimes();
    std::string own;
    for (const ThreadCpuTime& thread : threads)
        if (thread.mainThread)
            own = thread.name;
    const std::lock_guard lock(mutex);
    std::map<std::uint64_t, std::uint64_t> seen;
    for (const ThreadCpuTime& thread : threads)
    {
        if (thread.mainThread)
            continue;
        const auto last = lastSeen.find(thread.id);
        // A lower time than at the last look is a new thread that was given an ended one's id.
        const bool known = last != lastSeen.end() && last->second <= thread.cpuNanoseconds;
        if (thread.name != own)
            total += thread.cpuNanoseconds - (known ? last->second : 0);
        seen.emplace(thread.id, thread.cpuNanoseconds);
    }
    lastSeen = std::move(seen);
    return total;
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

namespace
{

#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23; // Linux 5.14
#endif

// Smaller relocated ranges are not worth a request of their own.
constexpr std::uintptr_t kLeastWarmedRange = std::uintptr_t{128} << 10;
// The pages one request makes: a mapping the loader asks for meanwhile waits for one step at most.
constexpr std::uintptr_t kWarmStep = std::uintptr_t{256} << 10;

struct PageRange
{
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
};

struct LoadedLibraries
{
    const std::vector<std::uintptr_t>* known = nullptr;
    std::vector<std::uintptr_t> bases;
    std::vector<PageRange> relocated; // the new libraries' ranges, whole pages
};

// Every loaded library's base and, for those not in known, its relocated range (PT_GNU_RELRO: the
// pages the loader writes and then makes read-only).
int NoteLoadedLibrary(dl_phdr_info* info, std::size_t, void* context)
{
    auto& libraries = *static_cast<LoadedLibraries*>(context);
    libraries.bases.push_back(info->dlpi_addr);
    if (libraries.known == nullptr ||
        std::binary_search(libraries.known->begin(), libraries.known->end(), info->dlpi_addr))
        return 0;
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_GNU_RELRO)
            continue;
        const std::uintptr_t first = info->dlpi_addr + header.p_vaddr;
        const PageRange range{first & ~(page - 1), (first + header.p_memsz + page - 1) & ~(page - 1)};
        if (range.end - range.start >= kLeastWarmedRange)
            libraries.relocated.push_back(range);
    }
    return 0;
}

} // namespace

struct LibraryLoadWarmer::State
{
    std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;
    std::atomic<std::size_t> warmed{0};
    std::vector<std::uintptr_t> known; // sorted bases of the libraries already seen
    std::thread thread;

    void run()
    {
        // Often enough to be ahead of the loader: after mapping a library and its dependencies it
        // relocates the dependencies first.
        constexpr auto kLook = std::chrono::microseconds(250);
        std::unique_lock guard(lock);
        while (!wake.wait_for(guard, kLook, [this] { return stopping; }))
        {
            guard.unlock();
            LoadedLibraries libraries;
            libraries.known = &known;
            dl_iterate_phdr(NoteLoadedLibrary, &libraries);
            // Outside the loader's lock, which the loading thread needs for every library it maps.
            // A library unloaded meanwhile only makes the request fail or fault in pages of what
            // took its place, unchanged.
            // A step at a time: the request holds the process's address-space lock while it makes
            // pages, and the loading thread's next mapping (the library's further dependencies)
            // waits for it, for a shader compiler's whole range as long as the copies take.
            for (const PageRange& range : libraries.relocated)
            {
                for (std::uintptr_t step = range.start; step < range.end; step += kWarmStep)
                    if (madvise(reinterpret_cast<void*>(step), std::min(kWarmStep, range.end - step),
                                MADV_POPULATE_WRITE) != 0)
                        break;
                warmed.fetch_add(1, std::memory_order_relaxed);
            }
            std::sort(libraries.bases.begin(), libraries.bases.end());
            known = std::move(libraries.bases);
            guard.lock();
        }
    }
};

LibraryLoadWarmer::LibraryLoadWarmer() : state_(std::make_unique<State>())
{
    LoadedLibraries libraries;
    dl_iterate_phdr(NoteLoadedLibrary, &libraries);
    std::sort(libraries.bases.begin(), libraries.bases.end());
    state_->known = std::move(libraries.bases);
    try
    {
        state_->thread = std::thread([state = state_.get()] { state->run(); });
    }
    catch (const std::system_error&)
    {
        // No thread: the loader takes its pages itself.
    }
}

LibraryLoadWarmer::~LibraryLoadWarmer()
{
    {
        std::lock_guard guard(state_->lock);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    if (state_->thread.joinable())
        state_->thread.join();
}

std::size_t LibraryLoadWarmer::warmedLibraries() const
{
    return state_->warmed.load(std::memory_order_relaxed);
}

} // namespace platform
