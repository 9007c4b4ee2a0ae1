#pragma once
// The crash reporter: when the client dies it leaves a dump (".dmp") and a short text
// report (".txt") with one name stem in the crash folder and, in interactive runs, tells
// the player where they are. Everything on the crash path is static storage; the files are
// written by a thread that has waited since start-up, and one process reports one crash.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform
{
struct FaultRecord;
}

namespace native
{

enum CrashKind : std::uint8_t
{
    kCrashUnhandledException = 0,
    kCrashTerminate = 1,
    kCrashAbort = 2,
    kCrashInvalidParameter = 3,
    kCrashPureCall = 4,
    kCrashSnapshot = 5,
    kCrashFaultSignal = 6,
};

// The reporter's own software exception, raised to capture a context for crashes that are
// not exceptions; never named in a report.
constexpr std::uint32_t kCrashCaptureCode = 0xE0435348;
// An exception of the language that nothing caught.
constexpr std::uint32_t kLanguageExceptionCode = 0xE06D7363;

struct CrashBuildFacts
{
    std::uint32_t imageTimestamp = 0;
    bool hasPdb = false;
    std::uint8_t pdbGuid[16] = {};
    std::uint32_t pdbAge = 0;
    char pdbName[260] = {};
};

struct CrashReportFacts
{
    std::uint8_t kind = 0;
    std::uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    bool hasException = false;
    std::uint32_t exceptionCode = 0;
    std::uint64_t codeAddress = 0;
    std::uint64_t moduleBase = 0;
    const char* moduleName = nullptr;
    bool hasAccess = false;
    std::uint32_t accessKind = 0;
    std::uint64_t accessAddress = 0;
    std::uint32_t threadId = 0;
    bool mainThread = false;
    CrashBuildFacts build;
    const char* sha256 = nullptr;
    bool dumpWritten = false;
    std::uint32_t dumpError = 0;
    const char* dumpFileName = nullptr;
    const char* lastHeartbeat = nullptr;
};

// One crash to write.
struct CrashJob
{
    const platform::FaultRecord* pointers = nullptr;
    std::uint8_t kind = 0;
    std::uint64_t address = 0;
    std::uint32_t threadId = 0;
    const char* folder = nullptr; // native path
    bool written = false;
    char16_t stem[64] = {};
    std::uint64_t frames[64] = {};
    int frameCount = 0;
};

// Once, on the main thread, right after the session log is opened. True when the dump
// writer is ready.
bool InstallCrashReporter();
void EnableCrashMessage(bool enabled);
// Puts the fault handlers back in front when something replaced them; true when they
// were still in front.
bool RestoreCrashFilter();
// Writes a snapshot pair into folder without a crash and copies the stem (truncated to
// capacity, NUL included). Works without InstallCrashReporter.
bool WriteCrashSnapshot(std::u16string_view folder, char16_t* stem, std::size_t capacity);
std::u16string CrashFolder();
// The executable's SHA-256 as 64 hexadecimal digits; size must be above 64.
bool ExecutableSha256Hex(char* buffer, std::size_t size);

bool ReportCrash(const platform::FaultRecord* pointers, std::uint8_t kind, std::uint64_t address);
bool WriteCrashReport(CrashJob& job);
std::size_t WriteCrashReportText(const CrashReportFacts& facts, char* buffer, std::size_t size);
const char* ExceptionCodeName(std::uint32_t code);
const char* CrashKindName(std::uint8_t kind);

} // namespace native
