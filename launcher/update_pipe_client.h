#pragma once
// The launcher's client of the update service's pipe: makes sure the service runs, checks
// that the process serving the pipe is that service before it sends anything, sends one
// request line and reads the answer (exit code line, then the service run's output).

#include <filesystem>
#include <string>
#include <string_view>

namespace launcher
{

// Fixes the service name once, before any other thread starts: "LumarisUpdate", or the
// legacy "QuillmereUpdate" when no service of the current name exists.
void ChooseUpdateServiceName();
const std::string& UpdateServiceName();
std::filesystem::path UpdatePipePath();

// False when the service cannot be reached at all (not installed, or it refused to start):
// the outputs are then untouched. True when exitCode and output are set: the service's
// answer, or the client's own "error: ..." line with exit code -1.
bool CallUpdateService(std::string_view verb, const std::filesystem::path& folder, int& exitCode,
                       std::string& output);

// Test seam: how often and how long the client waits for a service it started.
void SetUpdatePipeWaitForTesting(int tries, int milliseconds);

} // namespace launcher
