#pragma once
// The facts start-up logs once the session log and the crash reporter are up.

#include <string>
#include <string_view>

namespace native
{

// The line "startup: game SHA-256 <64 lower-case hex digits>; command line <commandLine>"
// ("unavailable" in place of the digest when the executable cannot be read). Hashing the
// executable is no part of reaching the first frame, so the line is only noted here:
// HashStartupFacts hashes it on a worker once the first frame is shown, and FinishStartupFacts
// logs it at the latest, so every run that ends by returning logs it.
void NoteStartupFacts(std::string commandLine);
// Starts hashing for the noted line on a worker, which logs the line when the digest is ready;
// nothing when no line is waiting.
void HashStartupFacts();
// Logs the noted line: waits for its worker, or hashes here when none was started. At once when
// no line is waiting.
void FinishStartupFacts();

// The whole of start-up's facts, in order: the digest line (waited for) and, when
// KORVAN_CRASH_SELFTEST is exactly "1", a crash snapshot pair written into the crash folder
// as a self-test with a line that says whether it was written.
void LogStartupFacts(std::string_view commandLine);
// Only the self-test of LogStartupFacts.
void RunCrashSelfTestIfAsked();

} // namespace native
