#pragma once
// Identity of the running process and thread (GetCurrentProcessId, GetCurrentThreadId).
// Both are plain system calls without locks or allocation, so crash paths may call them.

#include <cstdint>

namespace platform
{

std::uint32_t CurrentProcessId();
// The kernel's id of the calling thread, as crash records and logs name threads.
std::uint32_t CurrentThreadId();

} // namespace platform
