#include "client/app/startup_facts.h"

#include "client/foundation/crash_reporter.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace native
{

void LogStartupFacts(std::string_view commandLine)
{
    char digest[72];
    const std::string line(commandLine);
    LogPrintf("startup: game.exe SHA-256 %s; command line %s",
              ExecutableSha256Hex(digest, sizeof digest) ? digest : "unavailable", line.c_str());

    const char* selfTest = std::getenv("KORVAN_CRASH_SELFTEST");
    if (selfTest == nullptr || std::strcmp(selfTest, "1") != 0)
        return;
    char16_t stem[64] = {};
    const bool written = WriteCrashSnapshot(CrashFolder(), stem, std::size(stem));
    LogPrintf("crash dump self-test: %s.dmp %s", WideToUtf8(stem).c_str(),
              written ? "written" : "NOT written");
}

} // namespace native
