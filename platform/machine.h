#pragma once
// Coarse facts of the machine (GlobalMemoryStatusEx, GetSystemInfo).

#include <cstdint>

namespace platform
{

// The installed physical memory in bytes; 0 when the system does not tell.
std::uint64_t PhysicalMemoryBytes();
// The hardware threads the system reports; 0 when it does not tell.
std::uint32_t HardwareThreads();

} // namespace platform
