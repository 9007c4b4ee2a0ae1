/*
 * Tests the crash reporter from two sides: the report text is formatted in-process from
 * hand-filled facts, and real deaths are provoked in forked children. RunCrashChild gives a child
 * its own data, temporary and log folders, runs a body that normally installs the reporter and
 * then crashes, and hands back how the child ended. The parent then works from the files left on
 * disk: OnePair finds the report and its dump, LogText gathers the session log, and ReadDump
 * parses the dump by fixed byte offsets. Where lldb is installed, the dumps are also opened as
 * core files and the backtraces are searched for known functions. Parent and child share nothing
 * but those folders and the exit status, so a check made inside a child has to come back as an
 * exit code.
 */
#include "client/foundation/crash_reporter.h"

#include "client/foundation/session_log.h"
#include "platform/crash.h"
#include "platform/crypto.h"
#include "platform/folders.h"
#include "platform/notice_window.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// What the run time calls for a pure virtual call; the compiler would remove a real one as
// undefined behaviour.
extern "C" void __cxa_pure_virtual();

namespace
{

using namespace native;
namespace fs = std::filesystem;

// Binary mode keeps the report's CR LF pairs as written. A file that can't be opened gives an
// empty string, so a missing file shows up as a failed search in the caller.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The extension is compared with its dot, as in ".txt". The error code overload turns a missing
// folder into an empty result instead of an exception, and the order of the paths is whatever the
// file system gives.
std::vector<fs::path> FilesWithExtension(const fs::path& folder, const std::string& extension)
{
    std::vector<fs::path> out;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        if (entry.path().extension() == extension)
            out.push_back(entry.path());
    return out;
}

// ---- the report text ----

CrashReportFacts FullFacts()
{
    // The baseline in which the optional parts are present, except the heartbeat, which stays null
    // and so gives no line. Tests copy it and knock out single facts.
    CrashReportFacts facts;
    facts.kind = kCrashUnhandledException;
    facts.year = 2026;
    facts.month = 3;
    facts.day = 4;
    facts.hour = 5;
    facts.minute = 6;
    facts.second = 7;
    facts.millisecond = 8;
    facts.hasException = true;
    facts.exceptionCode = 0xC0000005;
    // Address and base are picked so that the offset is easy to read: 0x140001234 - 0x140000000 =
    // 0x1234, the RVA the report must print.
    facts.codeAddress = 0x140001234;
    facts.moduleBase = 0x140000000;
    facts.moduleName = "game";
    facts.hasAccess = true;
    facts.accessKind = 1;
    facts.accessAddress = 0;
    facts.threadId = 4242;
    facts.mainThread = true;
    facts.build.imageTimestamp = 0x5F00AB12;
    facts.build.hasPdb = true;
    // The bytes are in printing order: the report shows them straight through as
    // 01234567-89AB-CDEF-1032-547698BADCFE, without swapping the first three groups as a GUID
    // stored in little-endian fields would need.
    const std::uint8_t guid[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                   0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    std::memcpy(facts.build.pdbGuid, guid, 16);
    facts.build.pdbAge = 3;
    std::strcpy(facts.build.pdbName, "game");
    facts.sha256 = "ABCDEF";
    facts.dumpWritten = true;
    facts.dumpFileName = "crash-20260304-050607-008.dmp";
    return facts;
}

std::string ReportText(const CrashReportFacts& facts, std::size_t size = 4096)
{
    // The filler is not zero, so finding a NUL at buffer[n] proves that the writer put it there.
    // The returned length excludes the NUL and must therefore stay below size.
    std::vector<char> buffer(size, '\x7F');
    const std::size_t n = WriteCrashReportText(facts, buffer.data(), buffer.size());
    EXPECT_LT(n, size);
    EXPECT_EQ(buffer[n], '\0');
    return std::string(buffer.data(), n);
}

TEST(CrashReportText, FullReportHasEveryLineInOrder)
{
    EXPECT_EQ(ReportText(FullFacts()), "Korvan D3D12 crash report\r\n"
                                       "Time: 2026-03-04 05:06:07.008 (local)\r\n"
                                       "Kind: unhandled exception\r\n"
                                       "Exception: 0xC0000005 EXCEPTION_ACCESS_VIOLATION\r\n"
                                       "Access: write to 0x0000000000000000\r\n"
                                       "Address: 0x0000000140001234\r\n"
                                       "Module: game base 0x0000000140000000 RVA 0x1234\r\n"
                                       "Thread: 4242 (main thread)\r\n"
                                       "Build: game.exe timestamp 0x5F00AB12\r\n"
                                       "PDB: game {01234567-89AB-CDEF-1032-547698BADCFE} age 3\r\n"
                                       "SHA-256: ABCDEF\r\n"
                                       "Dump: crash-20260304-050607-008.dmp\r\n");
}

// Without an exception the code, access and address lines give way to a single Caller line made
// from the same codeAddress. The dump's file name is still set here, but with dumpWritten false
// the error number is printed in its place.
TEST(CrashReportText, MissingFactsUseTheirFallbackLines)
{
    CrashReportFacts facts = FullFacts();
    facts.kind = kCrashTerminate;
    facts.hasException = false;
    facts.hasAccess = false;
    facts.moduleBase = 0;
    facts.moduleName = nullptr;
    facts.mainThread = false;
    facts.build.hasPdb = false;
    facts.sha256 = nullptr;
    facts.dumpWritten = false;
    facts.dumpError = 127;
    facts.lastHeartbeat = "world 12 frames";
    EXPECT_EQ(ReportText(facts), "Korvan D3D12 crash report\r\n"
                                 "Time: 2026-03-04 05:06:07.008 (local)\r\n"
                                 "Kind: std::terminate\r\n"
                                 "Caller: 0x0000000140001234\r\n"
                                 "Module: unknown\r\n"
                                 "Thread: 4242 (worker thread)\r\n"
                                 "Build: game.exe timestamp 0x5F00AB12\r\n"
                                 "PDB: none recorded in game.exe\r\n"
                                 "SHA-256: unavailable\r\n"
                                 "Dump: not written (error 127)\r\n"
                                 "Last heartbeat: world 12 frames\r\n");
}

TEST(CrashReportText, AccessKindsAndNames)
{
    const struct
    {
        // Three kinds have a wording of their own. The value 3 stands in for an unlisted kind and
        // must fall back to the neutral "access to".
        std::uint32_t kind;
        const char* line;
    } cases[] = {{0, "Access: read of "},
                 {1, "Access: write to "},
                 {8, "Access: execute at "},
                 {3, "Access: access to "}};
    for (const auto& c : cases)
    {
        CrashReportFacts facts = FullFacts();
        facts.accessKind = c.kind;
        EXPECT_NE(ReportText(facts).find(c.line), std::string::npos) << c.kind;
    }
    // A module whose base lies above the address is no module; a nameless one says unknown.
    CrashReportFacts facts = FullFacts();
    // One byte above the address is the smallest base that cannot contain it. Subtracting it would
    // wrap round to a huge RVA, so the report has to drop base and RVA altogether.
    facts.moduleBase = facts.codeAddress + 1;
    EXPECT_NE(ReportText(facts).find("Module: unknown\r\n"), std::string::npos);
    facts = FullFacts();
    // Here the base is still valid, so a missing name costs just the name: base and RVA are
    // printed after "unknown". Compare the case above, where the whole line collapses.
    facts.moduleName = nullptr;
    facts.build.pdbName[0] = '\0';
    facts.dumpFileName = nullptr;
    const std::string text = ReportText(facts);
    EXPECT_NE(text.find("Module: unknown base 0x0000000140000000 RVA 0x1234\r\n"), std::string::npos);
    EXPECT_NE(text.find("PDB: unknown {"), std::string::npos);
    EXPECT_NE(text.find("Dump: unknown\r\n"), std::string::npos);

    EXPECT_STREQ(ExceptionCodeName(0xC00000FD), "EXCEPTION_STACK_OVERFLOW");
    EXPECT_STREQ(ExceptionCodeName(0xE06D7363), "C++ exception (not caught)");
    // The reporter's own capture code gets no name of its own, so that it cannot pass for a real
    // exception in a report.
    EXPECT_STREQ(ExceptionCodeName(kCrashCaptureCode), "unknown exception");
    EXPECT_STREQ(CrashKindName(6), "fault signal");
    // One past the last enumerator, kCrashFaultSignal = 6, so a kind out of range must give a text
    // and not a read beyond a table.
    EXPECT_STREQ(CrashKindName(7), "unknown");
}

// Size 1 leaves room for the NUL alone, so the report must be empty; size 40 allows at most 39
// characters. What survives has to be an exact prefix of the whole report, while the upper bound
// leaves the writer free to stop earlier.
TEST(CrashReportText, ASmallBufferCutsTheReportAndStaysTerminated)
{
    const std::string whole = ReportText(FullFacts());
    for (std::size_t size :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{40}, std::size_t{100}})
    {
        const std::string cut = ReportText(FullFacts(), size);
        EXPECT_LE(cut.size(), size - 1);
        EXPECT_EQ(whole.compare(0, cut.size(), cut), 0) << size;
    }
}

// ---- crashes in child processes ----

struct ChildOutcome
{
    // Either signal or exitCode is filled, according to how the child ended. The other keeps its
    // default, so a child that exits normally has signal 0 and one that was killed has exitCode
    // -1.
    bool signalled = false;
    int signal = 0;
    int exitCode = -1;
};

// Runs body in a forked child with its own folders: XDG_DATA_HOME (the preferred crash
// folder lies inside it), TMPDIR and the log folder. The child never returns into the test.
ChildOutcome RunCrashChild(const platform::TestTempFolder& root, const std::function<void()>& body)
{
    // Fork copies unflushed stdio buffers. Emptying them first keeps text that is pending in the
    // parent from being printed a second time by the child.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        // No core files, whatever the system's core pattern.
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        // The zero limit is not enough on its own: Linux does not apply it when the core pattern
        // pipes to a program. A process that is not dumpable produces no core in either case.
        prctl(PR_SET_DUMPABLE, 0);
        // The data folder is made but not the crash folder below it, so the reporter has to create
        // that one itself.
        fs::create_directories(root / "data");
        fs::create_directories(root / "tmp");
        fs::create_directories(root / "log");
        // The environment must be in place before body runs, because installation picks the crash
        // folder from it. The change is made after the fork and leaves the parent's environment
        // alone.
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("TMPDIR", (root / "tmp").c_str(), 1);
        // Headless mode turns the player message into a log line beginning "notice box (no
        // display)", which the parent can search for.
        platform::SetHeadless(true);
        // The log is opened before body because InstallCrashReporter expects an open session log.
        OpenSessionLogFile(root / "log");
        body();
        // _exit skips the exit handlers and static destructors that were inherited from the test
        // process. Reaching it means body returned without a crash, which the parent sees as exit
        // code 0.
        _exit(0);
    }
    ChildOutcome outcome;
    int status = 0;
    // Waiting for the end of the child also guarantees that it writes nothing more while the
    // parent reads the folders.
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status))
    {
        outcome.signalled = true;
        outcome.signal = WTERMSIG(status);
    }
    else if (WIFEXITED(status))
    {
        outcome.exitCode = WEXITSTATUS(status);
    }
    return outcome;
}

// Joins the log files in directory order, which is unspecified, so callers count or search for
// pieces and do not rely on order across files.
std::string LogText(const platform::TestTempFolder& root)
{
    std::string text;
    for (const fs::path& path : FilesWithExtension(root / "log", ".log"))
        text += ReadFile(path);
    return text;
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
std::size_t Count(const std::string& text, const std::string& piece)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

// The one pair of files in a folder: checks the name pattern and returns the report.
std::string OnePair(const fs::path& folder, fs::path* dumpPath = nullptr)
{
    const std::vector<fs::path> texts = FilesWithExtension(folder, ".txt");
    const std::vector<fs::path> dumps = FilesWithExtension(folder, ".dmp");
    EXPECT_EQ(texts.size(), 1u) << folder;
    EXPECT_EQ(dumps.size(), 1u) << folder;
    // The expectations above do not stop the function, so this return keeps texts[0] and dumps[0]
    // from being read out of an empty list. The caller then gets an empty report and an unset dump
    // path, which ReadDump turns into an invalid dump.
    if (texts.size() != 1 || dumps.size() != 1)
        return {};
    const std::string stem = texts[0].stem().string();
    // The name is date, time and milliseconds, for example crash-20260304-050607-008. That is 6 +
    // 8 + 1 + 6 + 1 + 3 = 25 characters, the length the snapshot test expects of a stem.
    EXPECT_TRUE(std::regex_match(stem, std::regex(R"(crash-\d{8}-\d{6}-\d{3})"))) << stem;
    EXPECT_EQ(dumps[0].stem().string(), stem);
    if (dumpPath != nullptr)
        *dumpPath = dumps[0];
    return ReadFile(texts[0]);
}

// Checks the lines that do not depend on the kind of death. It demands a real SHA-256 and a
// written dump, so it does not suit a test that hides the executable or blocks the dump.
void ExpectCommonLines(const std::string& report)
{
    EXPECT_EQ(report.rfind("Korvan D3D12 crash report\r\n", 0), 0u);
    EXPECT_TRUE(std::regex_search(
        report, std::regex(R"(Time: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \(local\)\r\n)")));
    // The test program is an ELF file, whose header has no link timestamp like that of a PE image,
    // so the report shows zero.
    EXPECT_NE(report.find("Build: game.exe timestamp 0x00000000\r\n"), std::string::npos);
    EXPECT_TRUE(std::regex_search(
        report,
        std::regex(
            R"(PDB: client_foundation_tests \{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\} age \d+\r\n)")))
        << report;
    EXPECT_TRUE(std::regex_search(report, std::regex(R"(SHA-256: [0-9A-F]{64}\r\n)"))) << report;
    EXPECT_TRUE(std::regex_search(report, std::regex(R"(Dump: crash-\d{8}-\d{6}-\d{3}\.dmp\r\n)"))) << report;
}

// The dump's streams, read back as a minidump.
struct DumpContents
{
    bool valid = false;
    std::uint32_t exceptionCode = 0; // the signal on Linux
    std::uint32_t exceptionThread = 0;
    // The number of parameters stored with the exception. An access fault carries two, the kind of
    // access and the address, and accessAddress is the second of them.
    std::uint32_t accessParameters = 0;
    std::uint64_t accessAddress = 0;
    std::vector<std::uint32_t> threads;
    // This field and the two after the next comment-free line come from the first entry of the
    // thread list, which the tests expect to be the crashing thread.
    std::uint32_t contextFlags = 0; // of the first thread
    std::uint64_t instructionPointer = 0;
    std::uint32_t stackBytes = 0;
    std::uint16_t architecture = 0;
    std::uint32_t platformId = 0;
    std::vector<std::string> moduleNames;
    bool executableHasBuildId = false;
    std::uint32_t memoryRanges = 0;
};

// Copies a value from any offset, aligned or not. A read that would pass the end gives zero: four
// bytes at offset 10 of a 12-byte file need 14, so the result is 0. A truncated dump thus shows up
// as zeros and failed expectations, not as a crash of the test.
template <typename T> T Read(const std::string& bytes, std::size_t at)
{
    T value{};
    if (at + sizeof value <= bytes.size())
        std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// A MINIDUMP_STRING, ASCII only.
std::string ReadDumpString(const std::string& bytes, std::size_t at)
{
    // The length counts bytes, not characters, and excludes the four bytes of the length field
    // itself. A length of 8 therefore gives the four UTF-16 units at offsets 4, 6, 8 and 10.
    // Testing i + 1 < length rather than i < length - 1 keeps a length of zero from wrapping
    // round.
    const auto length = Read<std::uint32_t>(bytes, at);
    std::string text;
    for (std::uint32_t i = 0; i + 1 < length; i += 2)
        text += static_cast<char>(Read<std::uint16_t>(bytes, at + 4 + i));
    return text;
}

// Walks the header, then the stream directory, then the streams the tests care about. Other stream
// types are skipped, and a stream that is absent leaves its fields at their defaults. The offsets
// are those of the 64-bit minidump layout with an AMD64 thread context.
DumpContents ReadDump(const fs::path& path)
{
    const std::string bytes = ReadFile(path);
    DumpContents dump;
    // Just the low half of the version word identifies the format; the high half is free for the
    // writer's own use. On a mismatch valid stays false and the file is not parsed further.
    if (Read<std::uint32_t>(bytes, 0) != 0x504D444D || (Read<std::uint32_t>(bytes, 4) & 0xFFFF) != 0xA793)
        return dump;
    dump.valid = true;
    const auto streams = Read<std::uint32_t>(bytes, 8);
    const auto directory = Read<std::uint32_t>(bytes, 12);
    for (std::uint32_t s = 0; s < streams; ++s)
    {
        // A directory entry is 12 bytes: type, size and file offset. For s = 2 the type is at
        // directory + 24 and the offset at directory + 32.
        const auto type = Read<std::uint32_t>(bytes, directory + 12 * s);
        const std::size_t at = Read<std::uint32_t>(bytes, directory + 12 * s + 8);
        switch (type)
        {
        case 3: // thread list
            for (std::uint32_t i = 0, n = Read<std::uint32_t>(bytes, at); i < n; ++i)
            {
                // Entries of 48 bytes follow a four-byte count, so the second thread starts at at
                // + 52. Within an entry, offset 32 holds the size of the saved stack and offset 44
                // the file position of the register context.
                const std::size_t thread = at + 4 + 48 * i;
                dump.threads.push_back(Read<std::uint32_t>(bytes, thread));
                if (i == 0)
                {
                    dump.stackBytes = Read<std::uint32_t>(bytes, thread + 32);
                    const auto context = Read<std::uint32_t>(bytes, thread + 44);
                    // Offsets 48 and 248 are the places of ContextFlags and Rip in the AMD64
                    // CONTEXT structure.
                    dump.contextFlags = Read<std::uint32_t>(bytes, context + 48);
                    dump.instructionPointer = Read<std::uint64_t>(bytes, context + 248);
                }
            }
            break;
        case 4: // module list
            for (std::uint32_t i = 0, n = Read<std::uint32_t>(bytes, at); i < n; ++i)
            {
                // Module entries are 108 bytes, again after a four-byte count. The name is stored
                // elsewhere in the file and reached through the offset at 20; the size and
                // position of the identity record are at 76 and 80.
                const std::size_t module = at + 4 + 108 * i;
                const std::string name = ReadDumpString(bytes, Read<std::uint32_t>(bytes, module + 20));
                const auto cvSize = Read<std::uint32_t>(bytes, module + 76);
                const auto cv = Read<std::uint32_t>(bytes, module + 80);
                // The name in the dump is a full path, so its last part is compared. The record
                // must be exactly 24 bytes, the four-byte marker and 20 bytes of identity, and
                // start with that marker.
                if (fs::path(name).filename() == "client_foundation_tests" && cvSize == 24 &&
                    Read<std::uint32_t>(bytes, cv) == 0x4270454C)
                    dump.executableHasBuildId = true;
                dump.moduleNames.push_back(name);
            }
            break;
        case 5: // memory list
            dump.memoryRanges = Read<std::uint32_t>(bytes, at);
            break;
        case 6: // exception
            // The exception record begins at offset 8, after the thread id and its padding. Its
            // parameter count is at 32 and the parameters start at 40, which puts the second one,
            // the accessed address, at 48.
            dump.exceptionThread = Read<std::uint32_t>(bytes, at);
            dump.exceptionCode = Read<std::uint32_t>(bytes, at + 8);
            dump.accessParameters = Read<std::uint32_t>(bytes, at + 32);
            dump.accessAddress = Read<std::uint64_t>(bytes, at + 48);
            break;
        case 7: // system info
            dump.architecture = Read<std::uint16_t>(bytes, at);
            dump.platformId = Read<std::uint32_t>(bytes, at + 20);
            break;
        }
    }
    return dump;
}

// Volatile hides the value from the compiler. With a null it could see, it might drop the store or
// replace it by a trap, and the child would not die of the SIGSEGV the tests wait for.
volatile std::uintptr_t nullAddress = 0;

// The faults below are made on purpose and must reach the crash reporter as the processor's
// own: in a sanitizer build UndefinedBehaviorSanitizer would report them and end the child
// first, so its checks are off here.
[[noreturn]] __attribute__((no_sanitize("undefined"))) void WriteThroughNull()
{
    *reinterpret_cast<volatile int*>(nullAddress) = 1;
    // Keeps the promise of noreturn. If the write ever came back, the child would end with SIGABRT
    // and fail the check for SIGSEGV.
    std::abort();
}

__attribute__((no_sanitize("undefined"))) void DivideByZero()
{
    // Volatile operands stop the division from being worked out or removed at compile time, so the
    // processor itself raises the fault that arrives as SIGFPE.
    volatile int one = 1;
    volatile int zero = 0;
    volatile int result = one / zero;
    (void)result;
}

// A fault the crash reporter does not end itself goes on to the handler that was there before
// it. In an AddressSanitizer build that is the sanitizer's, which ends the child with its own
// report and exit code rather than the signal.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPassedOnFaultsEndBySignal = false;
#else
// Consulted by the tests in which the reporter passes the fault on: a second crash in one process,
// and a crash for which neither folder takes the files.
constexpr bool kPassedOnFaultsEndBySignal = true;
#endif

[[noreturn]] void ThrowUncaught()
{
    throw std::runtime_error("nobody catches this");
}

// Recurses until the stack runs out.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
int Recurse(int depth)
{
    // Each level uses at least 512 bytes, so a mebibyte of stack lasts for at most 2,048 calls.
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    // Reading frame after the inner call keeps this from being a tail call, which an optimizer
    // could turn into a loop that never uses up the stack.
    return Recurse(depth + 1) + frame[0];
}
#pragma GCC diagnostic pop

// The message is off after installation and has to be enabled separately. Tests that look for
// "notice box" lines depend on the second call.
void InstallForChild()
{
    InstallCrashReporter();
    EnableCrashMessage(true);
}

// Must agree with the XDG_DATA_HOME that RunCrashChild sets, since this is where the reporter is
// expected to put its files.
fs::path PreferredFolder(const platform::TestTempFolder& root)
{
    return root / "data" / "Quillmere";
}

TEST(CrashReporter, NullWriteOnTheMainThreadLeavesOnePairAndLogLines)
{
    platform::TestTempFolder root;
    // At 25 characters the text is too long to be stored inside the std::string object, so this
    // frame holds just a pointer to it. A short marker would lie on the captured stack and make
    // the search of the dump fail for the wrong reason.
    const std::string secret = "korvan-secret-marker-5b1f";
    const ChildOutcome outcome = RunCrashChild(root,
                                               [&]
                                               {
                                                   // setenv keeps the text on the heap, which the dump
                                                   // never holds.
                                                   setenv("KORVAN_TEST_PASSWORD", secret.c_str(), 1);
                                                   InstallForChild();
                                                   WriteThroughNull();
                                               });
    EXPECT_TRUE(outcome.signalled);
    EXPECT_EQ(outcome.signal, SIGSEGV);

    fs::path dumpPath;
    const std::string report = OnePair(PreferredFolder(root), &dumpPath);
    ExpectCommonLines(report);
    EXPECT_NE(report.find("Kind: unhandled exception\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Exception: 0xC0000005 EXCEPTION_ACCESS_VIOLATION\r\n"), std::string::npos);
    EXPECT_NE(report.find("Access: write to 0x0000000000000000\r\n"), std::string::npos);
    EXPECT_TRUE(std::regex_search(report, std::regex(R"(Address: 0x[0-9A-F]{16}\r\n)")));
    EXPECT_TRUE(std::regex_search(
        report, std::regex(R"(Module: client_foundation_tests base 0x[0-9A-F]{16} RVA 0x[0-9A-F]+\r\n)")))
        << report;
    EXPECT_TRUE(std::regex_search(report, std::regex(R"(Thread: \d+ \(main thread\)\r\n)")));

    const std::string log = LogText(root);
    // Exactly one first-chance line and one crash line: a handler that ran twice for the same
    // fault would show up here as a count of 2.
    EXPECT_EQ(Count(log, "first-chance 0xC0000005 EXCEPTION_ACCESS_VIOLATION at client_foundation_tests+0x"),
              1u)
        << log;
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(thread \d+ \(main\))")));
    EXPECT_EQ(Count(log, "crash: unhandled exception code 0xC0000005 at client_foundation_tests+0x"), 1u)
        << log;
    EXPECT_NE(log.find(".dmp (written)"), std::string::npos);
    EXPECT_NE(log.find("crash dump: folder " + PreferredFolder(root).string() +
                       " (user folder), minidump writer ready, writer thread ready, "
                       "signal handlers on, crash stack 64 KiB"),
              std::string::npos)
        << log;
    // The player message, with no display, is logged.
    EXPECT_NE(log.find("notice box (no display): | Korvan stopped because of an error."), std::string::npos)
        << log;
    EXPECT_NE(log.find("| Nothing was sent anywhere."), std::string::npos);

    const DumpContents dump = ReadDump(dumpPath);
    ASSERT_TRUE(dump.valid);
    EXPECT_EQ(dump.architecture, 9u); // AMD64
    EXPECT_EQ(dump.platformId, 0x8201u); // Linux
    // The dump keeps the Linux signal number, while the text report translates the same fault to
    // 0xC0000005.
    EXPECT_EQ(dump.exceptionCode, static_cast<std::uint32_t>(SIGSEGV));
    EXPECT_EQ(dump.accessParameters, 2u);
    EXPECT_EQ(dump.accessAddress, 0u);
    ASSERT_FALSE(dump.threads.empty());
    EXPECT_EQ(dump.threads[0], dump.exceptionThread);
    EXPECT_EQ(dump.contextFlags, 0x10001Fu);
    EXPECT_NE(dump.instructionPointer, 0u);
    EXPECT_TRUE(dump.executableHasBuildId);
    EXPECT_GT(dump.stackBytes, 0u);
    // The saved stack is capped at 65,536 + 128 = 65,664 bytes, which bounds the dump's size and
    // how much of the stack's content can end up in it.
    EXPECT_LE(dump.stackBytes, 64u * 1024 + 128);
    EXPECT_GE(dump.memoryRanges, 1u);
    EXPECT_EQ(ReadFile(dumpPath).find(secret), std::string::npos);
}

// Each case runs in a child of its own, because one process reports one crash. The child must
// still die of the signal it would have died of without the reporter, so a parent process sees the
// usual cause of death.
TEST(CrashReporter, EachKindOfDeathLeavesOneReport)
{
    const struct
    {
        const char* name;
        std::function<void()> crash;
        int signal;
        std::vector<std::string> lines;
        // Text that must not appear. For std::terminate this includes "Kind: abort()": terminate
        // goes on to abort, and the report has to name the first cause and not the later one.
        std::vector<std::string> absent;
    } cases[] = {
        {"abort",
         [] { std::abort(); },
         SIGABRT,
         {"Kind: abort()\r\n", "Caller: 0x", "(main thread)"},
         {"Exception:"}},
        {"terminate",
         [] { std::terminate(); },
         SIGABRT,
         {"Kind: std::terminate\r\n", "Caller: 0x"},
         {"Exception:", "Kind: abort()"}},
        {"uncaught exception",
         [] { []() noexcept { ThrowUncaught(); }(); },
         SIGABRT,
         {"Kind: unhandled exception\r\n", "Exception: 0xE06D7363 C++ exception (not caught)\r\n",
          "Address: 0x"},
         {"Access:"}},
        {"fault on a worker",
         [] { std::thread([] { WriteThroughNull(); }).join(); },
         SIGSEGV,
         {"Exception: 0xC0000005 EXCEPTION_ACCESS_VIOLATION\r\n", "(worker thread)"},
         {}},
        {"division by zero",
         [] { DivideByZero(); },
         SIGFPE,
         {"Exception: 0xC0000094 EXCEPTION_INT_DIVIDE_BY_ZERO\r\n"},
         {"Access:"}},
        {"stack overflow",
         [] { Recurse(0); },
         SIGSEGV,
         {"Kind: unhandled exception\r\n", "Exception: 0xC00000FD EXCEPTION_STACK_OVERFLOW\r\n"},
         {}},
        {"pure virtual call",
         [] { __cxa_pure_virtual(); },
         SIGABRT,
         {"Kind: pure virtual function call\r\n", "Caller: 0x"},
         {"Exception:"}},
        {"fault signal sent",
         [] { raise(SIGSEGV); },
         SIGSEGV,
         {"Kind: fault signal\r\n", "Caller: 0x"},
         {"Exception:"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        platform::TestTempFolder root;
        const ChildOutcome outcome = RunCrashChild(root,
                                                   [&]
                                                   {
                                                       InstallForChild();
                                                       c.crash();
                                                   });
        EXPECT_TRUE(outcome.signalled);
        EXPECT_EQ(outcome.signal, c.signal);
        fs::path dumpPath;
        const std::string report = OnePair(PreferredFolder(root), &dumpPath);
        ExpectCommonLines(report);
        for (const std::string& line : c.lines)
            EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
        for (const std::string& line : c.absent)
            EXPECT_EQ(report.find(line), std::string::npos) << line << "\n" << report;
        const DumpContents dump = ReadDump(dumpPath);
        EXPECT_TRUE(dump.valid);
        // Masking checks that the required bits are set without forbidding more: 0x10001F &
        // 0x100007 is 0x100007, so the fuller flags seen for the null write pass as well.
        EXPECT_EQ(dump.contextFlags & 0x100007u, 0x100007u);
        EXPECT_NE(dump.instructionPointer, 0u);
        EXPECT_EQ(Count(LogText(root), "crash: "), 1u) << LogText(root);
    }
}

// ---- the dump in a debugger ----

bool HaveLldb()
{
    // The shell returns a non-zero status when it can't find the program, so a missing lldb and a
    // broken one both skip the test.
    return std::system("lldb --version >/dev/null 2>&1") == 0;
}

// What lldb says of a dump opened as a core file: the threads, their backtraces (the
// crashing thread's first) and the loaded modules. The build's symbols come from the executable itself,
// which lldb finds by the path and build id in the dump.
std::string LldbOnDump(const fs::path& dump)
{
    // Batch mode ends lldb after the commands, and ignoring the user's lldbinit keeps personal
    // settings from changing the output that the test matches.
    const std::string command = "lldb --batch --no-lldbinit --core '" + dump.string() +
                                "' -o 'thread list' -o 'bt all' -o 'image list' 2>/dev/null";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[4096];
        // Reads until the pipe is closed. If the pipe can't be opened the output stays empty, and
        // the caller's expectations report that.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

TEST(CrashReporter, DumpsOpenInLldbWithTheFaultingThreadBacktraceAndModules)
{
    if (!HaveLldb())
        GTEST_SKIP() << "lldb is not installed (scripts/install-deps.sh installs it)";
    const struct
    {
        const char* name;
        std::function<void()> crash;
        const char* stopReason;
        std::vector<std::string> functions; // in the backtraces, innermost first
    } cases[] = {
        {"null write", [] { WriteThroughNull(); }, "stop reason = signal SIGSEGV",
         {"WriteThroughNull", "RunCrashChild"}},
        {"abort", [] { std::abort(); }, "stop reason = signal SIGABRT", {"abort", "RunCrashChild"}},
        {"stack overflow", [] { Recurse(0); }, "stop reason = signal SIGSEGV", {"Recurse", "Recurse"}},
        {"stack overflow on a worker",
         []
         {
             std::thread(
                 []
                 {
                     // A signal handler can't run on a stack that is used up, and on Linux an
                     // alternate signal stack belongs to a single thread. The call therefore has
                     // to be made on the worker itself, before the recursion starts.
                     platform::PrepareThreadCrashStack();
                     Recurse(0);
                 })
                 .join();
         },
         "stop reason = signal SIGSEGV", {"Recurse", "Recurse", "thread #2", "std::thread::join"}},
        // The main thread waits for the worker; it is in the dump with its own backtrace. The
        // worker gives it time to be waiting in the join (not still starting the thread).
        {"fault on a worker",
         []
         {
             std::thread(
                 []
                 {
                     std::this_thread::sleep_for(std::chrono::milliseconds(200));
                     WriteThroughNull();
                 })
                 .join();
         },
         "stop reason = signal SIGSEGV",
         {"WriteThroughNull", "start_thread", "thread #2", "std::thread::join", "RunCrashChild"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        platform::TestTempFolder root;
        RunCrashChild(root,
                      [&]
                      {
                          InstallForChild();
                          c.crash();
                      });
        fs::path dumpPath;
        const std::string report = OnePair(PreferredFolder(root), &dumpPath);
        std::smatch thread;
        // An assertion, not an expectation, because the captured thread id goes into the pattern
        // below: lldb must select the same thread that the report names.
        ASSERT_TRUE(std::regex_search(report, thread, std::regex(R"(Thread: (\d+) )"))) << report;

        const std::string lldb = LldbOnDump(dumpPath);
        // The crashing thread is the selected one, stopped by its signal.
        EXPECT_TRUE(std::regex_search(lldb, std::regex(R"(\* thread #1: tid = )" + thread[1].str() +
                                                       R"(, .*)" + c.stopReason)))
            << lldb;
        // Searching starts at the echo of the bt command, so a function name in the thread list
        // printed before it does not count. If the echo is missing, at is npos and the checks
        // below fail.
        std::size_t at = lldb.find("(lldb) bt");
        for (const std::string& function : c.functions)
        {
            // Each search continues behind the previous hit, which enforces the order of the
            // frames. With "Recurse" listed twice, a hit at 100 moves the start to 107, so a
            // second frame is needed. After a miss at stays npos, and the remaining names fail
            // too.
            at = at == std::string::npos ? at : lldb.find(function, at);
            EXPECT_NE(at, std::string::npos) << function << "\n" << lldb;
            if (at != std::string::npos)
                at += function.size();
        }
        // Frames count from 0, so this asks for a backtrace at least four deep: the dump must hold
        // enough stack to unwind beyond the faulting function.
        EXPECT_NE(lldb.find("frame #3"), std::string::npos) << lldb;
        // The modules with the build ids as their identity.
        EXPECT_TRUE(std::regex_search(lldb, std::regex(R"(\] [0-9A-F-]{40,} 0x[0-9a-f]+ \S*/client_foundation_tests)")))
            << lldb;
        EXPECT_NE(lldb.find("/libc.so.6"), std::string::npos) << lldb;
    }
}

// The child half of the next test: a process started with a password in its environment
// block (at the top of its main thread's stack) that faults on its main thread.
TEST(CrashReporterChild, FaultWithAPasswordInTheEnvironment)
{
    const char* log = std::getenv("KORVAN_CRASH_CHILD_LOG");
    // In an ordinary run of the tests the variable is absent and the test skips; without this
    // check it would kill the whole test process.
    if (log == nullptr)
        GTEST_SKIP() << "run only as the child of a crash test";
    OpenSessionLogFile(log);
    InstallForChild();
    WriteThroughNull();
}

TEST(CrashReporter, APasswordInTheEnvironmentLeavesNoTraceInTheDump)
{
    platform::TestTempFolder root;
    // The marker contains the parent's process id, worked out before the fork, so parent and child
    // agree on it and the full text is no literal in the program.
    const std::string secret = "korvan-secret-marker-" + std::to_string(getpid());
    const ChildOutcome outcome =
        RunCrashChild(root,
                      [&]
                      {
                          setenv("KORVAN_TEST_PASSWORD", secret.c_str(), 1);
                          setenv("KORVAN_CRASH_CHILD_LOG", (root / "log").c_str(), 1);
                          const char* arguments[] = {"client_foundation_tests",
                                                     "--gtest_filter=CrashReporterChild.*", nullptr};
                          // The kernel places the environment at the top of the new process's main
                          // stack, which is why the child has to be started anew: a setenv after a
                          // fork leaves the text on the heap. XDG_DATA_HOME and TMPDIR are passed
                          // along, so the files still land under root.
                          execv("/proc/self/exe", const_cast<char* const*>(arguments));
                          // Reached just when the exec fails. The outcome then has signal 0, and
                          // the SIGSEGV check reports it.
                          _exit(4);
                      });
    EXPECT_EQ(outcome.signal, SIGSEGV);
    fs::path dumpPath;
    const std::string report = OnePair(PreferredFolder(root), &dumpPath);
    EXPECT_NE(report.find("(main thread)"), std::string::npos) << report;
    const DumpContents dump = ReadDump(dumpPath);
    ASSERT_TRUE(dump.valid);
    // Makes the searches below meaningful: a dump without a stack would hold no password either.
    EXPECT_GT(dump.stackBytes, 0u);
    const std::string bytes = ReadFile(dumpPath);
    EXPECT_EQ(bytes.find(secret), std::string::npos);
    EXPECT_EQ(bytes.find("korvan-secret-marker"), std::string::npos);
}

TEST(CrashReporter, ASecondCrashInTheSameProcessWritesNothing)
{
    platform::TestTempFolder root;
    const ChildOutcome outcome = RunCrashChild(root,
                                               [&]
                                               {
                                                   // The player message stays off until start-up enables it.
                                                   InstallCrashReporter();
                                                   // The first crash is reported and, as if handled, the
                                                   // thread goes on and faults.
                                                   ReportCrash(nullptr, kCrashUnhandledException, 0x1234);
                                                   // This fault is real but comes second, so the
                                                   // reporter adds no files and passes it on. The
                                                   // Caller address 0x1234 in the remaining report
                                                   // shows that it belongs to the first crash.
                                                   WriteThroughNull();
                                               });
    if (kPassedOnFaultsEndBySignal)
    {
        EXPECT_TRUE(outcome.signalled);
        EXPECT_EQ(outcome.signal, SIGSEGV);
    }
    const std::string report = OnePair(PreferredFolder(root));
    EXPECT_NE(report.find("Caller: 0x0000000000001234\r\n"), std::string::npos) << report;
    const std::string log = LogText(root);
    EXPECT_EQ(Count(log, "crash: "), 1u);
    // The player message was never enabled in this child, so the first crash must not produce one.
    EXPECT_EQ(log.find("notice box"), std::string::npos) << log;
}

TEST(CrashReporter, AnUnwritableFolderAtCrashTimeFallsBackToTheTemporaryFolder)
{
    platform::TestTempFolder root;
    const ChildOutcome outcome = RunCrashChild(root,
                                               [&]
                                               {
                                                   InstallForChild();
                                                   // The preferred folder turns into a file after the probe.
                                                   fs::remove_all(PreferredFolder(root));
                                                   // A plain file under the folder's name makes
                                                   // creating files below it fail, even for root, whom
                                                   // permission bits would not stop.
                                                   std::ofstream(PreferredFolder(root)) << "x";
                                                   WriteThroughNull();
                                               });
    EXPECT_EQ(outcome.signal, SIGSEGV);
    const std::string report = OnePair(root / "tmp");
    EXPECT_NE(report.find("Kind: unhandled exception"), std::string::npos);
    const std::string log = LogText(root);
    EXPECT_NE(log.find("NOT written, error "), std::string::npos) << log;
    EXPECT_NE(log.find(".dmp (written)"), std::string::npos) << log;
    // The message must name the folder that finally took the files, not the preferred one picked
    // at installation.
    EXPECT_NE(log.find("notice box (no display): | " + (root / "tmp").string()), std::string::npos) << log;
}

TEST(CrashReporter, WhenNeitherFolderTakesTheFilesThePlayerIsToldSo)
{
    platform::TestTempFolder root;
    const ChildOutcome outcome =
        RunCrashChild(root,
                      [&]
                      {
                          InstallForChild();
                          // With both names taken by plain files the writer has nowhere left to
                          // go. The session log has its own folder and stays writable, so the
                          // parent can still count the two failed attempts.
                          for (const fs::path& folder : {PreferredFolder(root), root / "tmp"})
                          {
                              fs::remove_all(folder);
                              std::ofstream(folder) << "x";
                          }
                          WriteThroughNull();
                      });
    if (kPassedOnFaultsEndBySignal)
    {
        EXPECT_EQ(outcome.signal, SIGSEGV);
    }
    const std::string log = LogText(root);
    EXPECT_EQ(Count(log, "(NOT written, error "), 2u) << log;
    EXPECT_NE(log.find("notice box (no display): | The crash report could not be written."),
              std::string::npos)
        << log;
}

TEST(CrashReporter, AnUnwritableUserFolderAtInstallationSwitchesToTheTemporaryFolder)
{
    platform::TestTempFolder root;
    std::string crashFolder;
    const ChildOutcome outcome =
        RunCrashChild(root,
                      [&]
                      {
                          // No data folder can be made and the executable's folder does not exist.
                          std::ofstream(root / "not-a-folder") << "x";
                          // The value names a plain file, so no crash folder can be made below it.
                          setenv("XDG_DATA_HOME", (root / "not-a-folder").c_str(), 1);
                          platform::SetExecutablePathForTesting(root / "missing" / "game");
                          InstallForChild();
                          // Checked in the child because the choice is state of that process. On a
                          // mismatch it exits with 3 before the crash, and the missing SIGABRT
                          // fails the test in the parent.
                          if (CrashFolder() != (root / "tmp").u16string())
                              _exit(3);
                          std::abort();
                      });
    EXPECT_EQ(outcome.signal, SIGABRT);
    const std::string report = OnePair(root / "tmp");
    EXPECT_NE(report.find("Kind: abort()\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find("SHA-256: unavailable\r\n"), std::string::npos) << report;
    const std::string log = LogText(root);
    EXPECT_NE(log.find("crash dump: folder " + (root / "tmp").string() +
                       " (temporary folder, user folder not writable)"),
              std::string::npos)
        << log;
}

TEST(CrashReporter, RestoreCrashFilterPutsItsHandlerBackAndNamesTheOtherModule)
{
    platform::TestTempFolder root;
    const ChildOutcome outcome = RunCrashChild(root,
                                               [&]
                                               {
                                                   InstallForChild();
                                                   const bool before = RestoreCrashFilter();
                                                   struct sigaction other
                                                   {
                                                   };
                                                   // The handler is a lambda compiled into the test
                                                   // program, so the log line must name that program as
                                                   // the module that took over.
                                                   other.sa_handler = [](int) {};
                                                   sigaction(SIGSEGV, &other, nullptr);
                                                   // The call has two effects: it returns false because
                                                   // a foreign handler was in front, and it puts the
                                                   // reporter's own back. The next call must therefore
                                                   // return true again.
                                                   const bool replaced = RestoreCrashFilter();
                                                   const bool after = RestoreCrashFilter();
                                                   _exit(before && !replaced && after ? 0 : 1);
                                               });
    EXPECT_EQ(outcome.exitCode, 0);
    const std::string log = LogText(root);
    EXPECT_EQ(
        Count(log, "crash dump: the unhandled-exception filter had been replaced by client_foundation_tests; "
                   "ours is back in front"),
        1u)
        << log;
}

TEST(CrashReporter, SnapshotWritesAPairWithoutInstallationOrLogLine)
{
    platform::TestTempFolder root;
    const ChildOutcome outcome = RunCrashChild(
        root,
        [&]
        {
            // A stem is 25 characters, so 64 units hold it in full. The second buffer of 6 takes
            // five characters and the NUL, which leaves "crash".
            char16_t stem[64];
            const bool written = WriteCrashSnapshot((root / "tmp").u16string(), stem, std::size(stem));
            char16_t shortStem[6];
            WriteCrashSnapshot(u"", shortStem, std::size(shortStem)); // refused: no folder
            const bool refused = !WriteCrashSnapshot(u"", shortStem, std::size(shortStem));
            // This snapshot goes to a different folder, so that the first one still holds exactly
            // one pair when the parent looks. It also fills shortStem for the comparison below.
            const bool again =
                WriteCrashSnapshot((root / "data").u16string(), shortStem, std::size(shortStem));
            const bool stemOk = std::u16string(stem).size() == 25 && std::u16string(shortStem).size() == 5 &&
                                std::u16string(stem).compare(0, 5, shortStem) == 0;
            _exit(written && refused && again && stemOk ? 0 : 1);
        });
    EXPECT_EQ(outcome.exitCode, 0);
    const std::string report = OnePair(root / "tmp");
    ExpectCommonLines(report);
    EXPECT_NE(report.find("Kind: snapshot (no crash)\r\n"), std::string::npos);
    EXPECT_NE(report.find("Caller: 0x"), std::string::npos);
    // Without an installed reporter no thread is known as the main one.
    EXPECT_NE(report.find("(worker thread)"), std::string::npos);
    // A snapshot is no crash and must not leave a log line that reads like one.
    EXPECT_EQ(LogText(root).find("crash: "), std::string::npos);
}

TEST(CrashReporter, ExecutableSha256HexMatchesTheFile)
{
    // 64 bytes hold the digits but not the NUL, so the call must refuse; 65 is the smallest size
    // that works.
    char small[64];
    EXPECT_FALSE(ExecutableSha256Hex(small, sizeof small));
    char hex[65];
    ASSERT_TRUE(ExecutableSha256Hex(hex, sizeof hex));
    // The link leads to the program file that is running, so the expected hash is computed
    // independently from the same bytes.
    const std::string file = ReadFile("/proc/self/exe");
    std::string expected = platform::HexLower(platform::Sha256(std::string_view(file)));
    for (char& c : expected)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(std::string(hex), expected);
    char again[80];
    ASSERT_TRUE(ExecutableSha256Hex(again, sizeof again));
    EXPECT_STREQ(hex, again);
}

} // namespace
