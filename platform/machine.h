#pragma once
// Coarse facts of the machine (GlobalMemoryStatusEx, GetSystemInfo), the process heap's
// compaction (HeapCompact) and its policy for large blocks (HeapSetInformation).

#include <cstdint>

namespace platform
{

// The installed physical memory in bytes; 0 when the system does not tell.
std::uint64_t PhysicalMemoryBytes();
// The hardware threads the system reports; 0 when it does not tell.
std::uint32_t HardwareThreads();

// Gives the pages of freed heap memory back to the system, after a large release (decoded
// pictures the GPU now holds): freed blocks below live ones otherwise stay resident.
void CompactProcessHeap();

// Called once at the start of a program, before its threads: blocks of 128 KiB and more are
// mapped on their own and go back to the system when freed. Otherwise the allocator raises that
// bound as large blocks are freed, and later pictures and buffers stay in the heap, where freed
// ones left below live ones keep the peak high.
void UseFixedLargeBlockThreshold();

} // namespace platform
