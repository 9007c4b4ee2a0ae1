#pragma once
// The facts start-up logs once the session log and the crash reporter are up.

#include <string>
#include <string_view>

namespace native
{

// Logs "startup: game SHA-256 <64 lower-case hex digits>; command line <commandLine>"
// ("unavailable" in place of the digest when the executable cannot be read). The executable
// is hashed on a worker so that start-up does not wait for it: the line is logged when the
// digest is ready, and FinishStartupFacts waits for that.
void StartStartupFacts(std::string commandLine);
// Waits until the line of the last StartStartupFacts is logged; at once when there is none.
void FinishStartupFacts();

// The whole of start-up's facts, in order: the digest line (waited for) and, when
// KORVAN_CRASH_SELFTEST is exactly "1", a crash snapshot pair written into the crash folder
// as a self-test with a line that says whether it was written.
void LogStartupFacts(std::string_view commandLine);
// Only the self-test of LogStartupFacts.
void RunCrashSelfTestIfAsked();

} // namespace native
