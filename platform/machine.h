#pragma once
// Coarse facts of the machine (GlobalMemoryStatusEx, GetSystemInfo) and the process heap's
// compaction (HeapCompact).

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

} // namespace platform
