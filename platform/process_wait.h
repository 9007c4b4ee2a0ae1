#pragma once
// Waiting for another process to end (OpenProcess with SYNCHRONIZE, WaitForSingleObject).
// The caller's own id is CurrentProcessId in crash.h.

#include <cstdint>

namespace platform
{

enum class ProcessWaitResult
{
    Ended,         // the process ended within the time
    NoSuchProcess, // OpenProcess fails with ERROR_INVALID_PARAMETER: no process has that id
    StillRunning,  // the wait timed out
    Failed,        // the process could not be opened or waited for (last error set)
};

ProcessWaitResult WaitForProcessExit(std::uint32_t processId, std::uint32_t timeoutMilliseconds);

} // namespace platform
