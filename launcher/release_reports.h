#pragma once
// The report of one release update ("lumaris.report/1") for the service's reporting
// endpoint: what happened, a one-word cause of a failure and two coarse machine facts.

#include "launcher/supervisor_client.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace launcher
{

struct MachineFacts
{
    std::uint32_t cores = 0;
    std::uint64_t memoryBytes = 0;
};
MachineFacts ReadMachineFacts();

// 4, 8, 16, 32 or 64: the memory rounded up to a power of two GiB.
std::uint32_t MemoryClassGiB(std::uint64_t memoryBytes);

std::string ReleaseFailureCause(const SupervisorRun& run);

// Empty when there is nothing to report.
std::string ReportReleaseEvent(const SupervisorRun& run, std::string_view launcherVersion, std::uint64_t generation,
                               std::uint64_t elapsedMilliseconds, const MachineFacts& machine);

// One POST to the endpoint, whose answer is not read. Only https addresses, or plain http to
// a port of this machine, receive reports.
void SendReleaseReport(const std::u16string& address, const std::string& report);

} // namespace launcher
