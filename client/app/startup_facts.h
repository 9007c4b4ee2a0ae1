#pragma once
// The facts start-up logs once the session log and the crash reporter are up.

#include <string_view>

namespace native
{

// Logs "startup: game.exe SHA-256 ...; command line ..." and, when KORVAN_CRASH_SELFTEST
// is exactly "1", writes a crash snapshot pair into the crash folder as a self-test and
// logs whether it was written.
void LogStartupFacts(std::string_view commandLine);

} // namespace native
