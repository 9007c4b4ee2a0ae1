#pragma once
// Secrets left in a process's memory: the tests keep their secrets (random markers) reversed,
// so that their own copies never match, and count where the forward text still lies.

#include <fcntl.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace launcher::testing
{

// True for a mapping of the address sanitizer's shadow: terabytes of its own bookkeeping of
// the program's memory, readable and never holding the program's bytes (reading them through
// would take hours). Without the sanitizer, nothing.
inline bool InSanitizerShadow([[maybe_unused]] std::uintptr_t start, [[maybe_unused]] std::uintptr_t end)
{
#if defined(__SANITIZE_ADDRESS__)
    std::size_t scale = 0;
    std::size_t offset = 0;
    __asan_get_shadow_mapping(&scale, &offset);
    // The shadow of the whole user address space (47 bits on x86-64).
    const std::uintptr_t shadowEnd = offset + ((std::uintptr_t{1} << 47) >> scale);
    return start >= offset && end <= shadowEnd;
#else
    return false;
#endif
}

class MemoryScan
{
  public:
    // needles: the byte strings to look for, each reversed.
    explicit MemoryScan(std::vector<std::string> reversedNeedles) : needles_(std::move(reversedNeedles)) {}

    // How often each needle occurs in the writable memory of a process: this one, or one this
    // process may trace (its own children).
    std::vector<std::size_t> count(pid_t pid)
    {
        std::vector<std::size_t> found(needles_.size(), 0);
        constexpr std::size_t kChunk = 1 << 20;
        void* mapped = mmap(nullptr, kChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
        {
            return found;
        }
        auto* buffer = static_cast<unsigned char*>(mapped);
        // The scan's own buffer holds what it read, not what the process kept.
        const auto own = pid == getpid() ? reinterpret_cast<std::uintptr_t>(mapped) : 0;
        std::size_t longest = 0;
        for (const std::string& needle : needles_)
        {
            longest = std::max(longest, needle.size());
        }
        const std::string proc = "/proc/" + std::to_string(pid);
        const int memory = open((proc + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
        const int pagemap = open((proc + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
        std::ifstream maps(proc + "/maps");
        std::string line;
        while (memory >= 0 && std::getline(maps, line))
        {
            std::uintptr_t start = 0;
            std::uintptr_t end = 0;
            char perms[5] = {};
            if (std::sscanf(line.c_str(), "%zx-%zx %4s", &start, &end, perms) != 3 || perms[0] != 'r' ||
                perms[1] != 'w' || start == own || (pid == getpid() && InSanitizerShadow(start, end)))
            {
                continue;
            }
            // Only the pages the process has touched: a web engine reserves gigabytes it never
            // uses, and reading those through would give each of them a page table.
            for (const auto& [runStart, runEnd] : residentRuns(pagemap, start, end))
            {
                scanRun(memory, buffer, kChunk, runStart, runEnd, longest, found);
            }
        }
        if (memory >= 0)
        {
            close(memory);
        }
        if (pagemap >= 0)
        {
            close(pagemap);
        }
        munmap(mapped, kChunk);
        return found;
    }

  private:
    // The stretches of [start, end) whose pages are in memory or swapped out (the page map's
    // bits 63 and 62, which the owner of a process may read). Without the page map: all of it.
    static std::vector<std::pair<std::uintptr_t, std::uintptr_t>>
    residentRuns(int pagemap, std::uintptr_t start, std::uintptr_t end)
    {
        std::vector<std::pair<std::uintptr_t, std::uintptr_t>> runs;
        const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        if (pagemap < 0)
        {
            runs.emplace_back(start, end);
            return runs;
        }
        std::vector<std::uint64_t> entries(4096);
        for (std::uintptr_t at = start; at < end;)
        {
            const std::size_t pages = std::min<std::size_t>(entries.size(), (end - at) / page);
            const ssize_t got = pread(pagemap, entries.data(), pages * 8, static_cast<off_t>(at / page * 8));
            if (got <= 0)
            {
                break;
            }
            for (std::size_t i = 0; i < static_cast<std::size_t>(got) / 8; ++i, at += page)
            {
                if ((entries[i] >> 62) == 0)
                {
                    continue;
                }
                if (!runs.empty() && runs.back().second == at)
                {
                    runs.back().second = at + page;
                }
                else
                {
                    runs.emplace_back(at, at + page);
                }
            }
        }
        return runs;
    }

    // Chunks overlap by the longest needle, so that a match across a boundary counts once.
    void scanRun(int memory, unsigned char* buffer, std::size_t chunk, std::uintptr_t start,
                 std::uintptr_t end, std::size_t longest, std::vector<std::size_t>& found) const
    {
        for (std::uintptr_t at = start; at < end;)
        {
            const std::size_t want = std::min<std::size_t>(chunk, end - at);
            const ssize_t got = pread(memory, buffer, want, static_cast<off_t>(at));
            if (got <= 0)
            {
                break;
            }
            const std::size_t size = static_cast<std::size_t>(got);
            const std::size_t last = at + size >= end ? size : size - std::min(size, longest - 1);
            for (std::size_t n = 0; n < needles_.size(); ++n)
            {
                found[n] += matches(buffer, size, last, needles_[n]);
            }
            if (at + size >= end || size <= longest)
            {
                break;
            }
            at += size - (longest - 1);
        }
    }

    // Matches that start before last.
    static std::size_t matches(const unsigned char* data, std::size_t size, std::size_t last,
                               const std::string& reversed)
    {
        const std::size_t n = reversed.size();
        if (n == 0)
        {
            return 0;
        }
        const auto first = static_cast<unsigned char>(reversed[n - 1]);
        std::size_t hits = 0;
        // A web process's heap runs to hundreds of megabytes: candidates by their first byte.
        for (std::size_t i = 0; i < last && i + n <= size;)
        {
            const void* at = std::memchr(data + i, first, std::min(last, size - n + 1) - i);
            if (at == nullptr)
            {
                break;
            }
            i = static_cast<std::size_t>(static_cast<const unsigned char*>(at) - data);
            std::size_t k = 1;
            while (k < n && data[i + k] == static_cast<unsigned char>(reversed[n - 1 - k]))
            {
                ++k;
            }
            hits += k == n ? 1 : 0;
            ++i;
        }
        return hits;
    }

    std::vector<std::string> needles_;
};

inline std::string Reversed(std::string text)
{
    std::reverse(text.begin(), text.end());
    return text;
}

// The UTF-16LE bytes of an ASCII text, reversed, made from the reversed text (so that the
// text never exists forward here).
inline std::string ReversedWideBytes(std::string_view reversedAscii)
{
    std::string out;
    for (const char c : reversedAscii)
    {
        out += '\0';
        out += c;
    }
    return out;
}

} // namespace launcher::testing
