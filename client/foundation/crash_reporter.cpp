/*
 * Turns a fault, abort, terminate or pure virtual call into a dump file, a text report and a
 * session log line. The handlers lead to ReportCrash, which lets one thread claim the crash, fills
 * the shared job and wakes a writer thread, or does the work itself if there is none. The writer
 * tries two folders in turn. Folders, build facts and the writer are prepared at install time,
 * before the handlers go in, so that the crash path finds them ready. A snapshot uses the same
 * report code without claiming a crash.
 */
#include "client/foundation/crash_reporter.h"

#include "client/foundation/game_text.h"
#include "client/foundation/notice_box.h"
#include "client/foundation/session_log.h"
#include "client/foundation/settings_folders.h"
#include "platform/clock.h"
#include "platform/crash.h"
#include "platform/event.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>

namespace native
{
namespace
{

// Two minutes: the longest a crashing thread waits for the writer before it goes on.
constexpr std::uint32_t kWriterWaitMilliseconds = 120000;
constexpr std::size_t kWriterStackBytes = 256 * 1024;
// Caps the first-chance lines for the whole process, so repeated faults cannot flood the session
// log.
constexpr std::uint32_t kFirstChanceLimit = 32;
// Reported as the dump error when the dump path does not fit its buffer and no file is opened.
constexpr std::uint32_t kErrorFilenameExcedRange = 161;

// All of it static: the crash path allocates nothing.
struct ReporterState
{
    // Stays 0 until InstallCrashReporter runs; IsMainThread then answers false for every thread.
    std::atomic<std::uint32_t> mainThreadId{0};
    CrashBuildFacts build;
    bool buildLoaded = false;
    // An empty string here or in tempFolder means that there is no such folder; WriterWork skips
    // it.
    char preferredFolder[1024] = {};
    char tempFolder[1024] = {};
    bool useTemporary = false;
    bool installed = false;

    // Resets itself when the writer wakes, so one set() starts one run of WriterWork.
    platform::Event request{platform::Event::Reset::Auto};
    platform::Event done{platform::Event::Reset::Manual};
    bool writerThread = false;
    // Lets ReportCrash recognise a crash on the writer itself, which must not wait for its own
    // work.
    std::atomic<std::uint32_t> writerThreadId{0};

    // Goes from 0 to 1 at the first crash and is never cleared, so a process handles one crash at
    // most.
    std::atomic<std::uint32_t> claimed{0};
    std::atomic<std::uint32_t> owner{0};
    std::atomic<std::uint8_t> showMessage{0};
    // Filled by the crashing thread before it sets request, and read by the writer after that.
    CrashJob job;

    char16_t message[1280] = {};
    char messageUtf8[1280] = {};
    char report[4096] = {};
    // Used for the dump path and then again for the text path, so the dump must be finished before
    // the second path is built.
    char filePath[1024] = {};
    char dumpFileName[96] = {};
    char moduleName[260] = {};
    char firstChanceLine[256] = {};
    char crashLine[512] = {};
    char sha256[65] = {};
    char stem[64] = {};

    // Counts attempts, including those dropped because another line was being made.
    std::atomic<std::uint32_t> firstChanceCount{0};
    std::atomic<std::uint32_t> firstChanceBusy{0};
};

ReporterState state;

// A path of 1024 bytes or more leaves a 1024-byte buffer empty rather than cut, since a cut path
// could name another folder.
void CopyPath(char* out, std::size_t size, const std::optional<std::filesystem::path>& path)
{
    out[0] = '\0';
    if (path && !path->empty() && path->native().size() < size)
        platform::CopyText(out, size, path->c_str());
}

// Decodes UTF-8 into UTF-16 without allocating; bad bytes become U+FFFD.
void Utf8ToUtf16(const char* in, char16_t* out, std::size_t capacity)
{
    std::size_t n = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(in);
    // Keeps room for a surrogate pair and the terminator: with 1280 units the last character
    // starts at 1277 at the latest, its pair ends at 1278 and the zero goes to 1279. The capacity
    // must be at least 1, because the terminator is always written.
    while (*p != 0 && n + 2 < capacity)
    {
        char32_t c = *p++;
        int extra = 0;
        if (c >= 0xF0 && c < 0xF8)
        {
            c &= 0x07;
            extra = 3;
        }
        else if (c >= 0xE0)
        {
            c &= 0x0F;
            extra = 2;
        }
        else if (c >= 0xC0)
        {
            c &= 0x1F;
            extra = 1;
        }
        else if (c >= 0x80)
        {
            c = 0xFFFD;
        }
        for (; extra > 0; --extra)
        {
            // The unexpected byte is not consumed, so it is decoded next as a character of its
            // own. A zero byte also fails this test, so a sequence cut short cannot carry the loop
            // past the end of the text.
            if ((*p & 0xC0) != 0x80)
            {
                c = 0xFFFD;
                break;
            }
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            c = (c << 6) | (*p++ & 0x3F);
        }
        if (c >= 0x10000)
        {
            // U+1F600 becomes 0xF600 here; its upper bits 0x3D give D83D and its lower ten bits
            // 0x200 give DE00.
            c -= 0x10000;
            out[n++] = static_cast<char16_t>(0xD800 + (c >> 10));
            out[n++] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        }
        else
        {
            out[n++] = static_cast<char16_t>(c);
        }
    }
    out[n] = u'\0';
}

void AppendReportText(char* buffer, std::size_t size, std::size_t& end, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Appends at end and moves end to the new terminator, so calls can follow one another without a
// check. Once the buffer is full, further calls do nothing.
void AppendReportText(char* buffer, std::size_t size, std::size_t& end, const char* format, ...)
{
    if (size < 2 || size - end < 2)
        return;
    va_list arguments;
    va_start(arguments, format);
    const int n = std::vsnprintf(buffer + end, size - end, format, arguments);
    va_end(arguments);
    if (n <= 0)
    {
        buffer[end] = '\0';
        return;
    }
    // vsnprintf returns the length it wanted, not what it stored. With size 4096, end 4090 and a
    // 20-byte text, end would become 4110 and is pulled back to 4095, where the terminator is.
    end += static_cast<std::size_t>(n);
    if (end > size - 1)
        end = size - 1;
}

// Runs ahead of a crash, at install or before a snapshot, so that WriteCrashReport only has to
// copy the result. A failed read also counts as loaded: it is not tried again and the report shows
// no PDB.
void LoadBuildFacts()
{
    if (state.buildLoaded)
        return;
    platform::PrepareCrashFacilities();
    platform::ImageFacts image;
    if (platform::ReadExecutableImageFacts(image))
    {
        // An ELF image has no link time stamp; its build id identifies the debug
        // information the way a PDB signature does: the first 16 bytes are the GUID
        // (printed in byte order), the next four the age.
        state.build.imageTimestamp = image.timestamp;
        if (image.buildIdLength > 0)
        {
            state.build.hasPdb = true;
            // Starts as zeros, so a build id shorter than 20 bytes is padded; one of 16 bytes
            // gives age 0.
            std::uint8_t id[20] = {};
            std::memcpy(id, image.buildId, image.buildIdLength < 20 ? image.buildIdLength : 20);
            std::memcpy(state.build.pdbGuid, id, 16);
            // Read with the highest byte first: 00 00 01 02 gives 258.
            state.build.pdbAge = (std::uint32_t{id[16]} << 24) | (std::uint32_t{id[17]} << 16) |
                                 (std::uint32_t{id[18]} << 8) | id[19];
            const char* path = platform::CrashExecutablePath();
            const char* slash = std::strrchr(path, '/');
            platform::CopyText(state.build.pdbName, sizeof state.build.pdbName, slash ? slash + 1 : path);
        }
    }
    state.buildLoaded = true;
}

bool IsMainThread(std::uint32_t threadId)
{
    const std::uint32_t main = state.mainThreadId.load(std::memory_order_acquire);
    return main != 0 && main == threadId;
}

// Tries the chosen folder and then the other one. Success means that the dump was written; the
// text report does not count, so a failed dump can leave a text report in the first folder and a
// second one in the other. Each try makes a new stem, and the message names the folder and stem of
// the last one.
void WriterWork()
{
    CrashJob& job = state.job;
    const char* first = state.useTemporary ? state.tempFolder : state.preferredFolder;
    const char* other = state.useTemporary ? state.preferredFolder : state.tempFolder;
    const char* last = first;
    bool written = false;
    if (first[0] != '\0')
    {
        job.folder = first;
        written = WriteCrashReport(job);
    }
    if ((first[0] == '\0' || !written) && other[0] != '\0')
    {
        job.folder = other;
        last = other;
        written = WriteCrashReport(job);
    }
    if (state.showMessage.load(std::memory_order_acquire) != 0)
    {
        if (written)
        {
            std::snprintf(
                state.messageUtf8, sizeof state.messageUtf8,
                "Korvan stopped because of an error.\n\nA crash report was saved in\n%s\n\n%s.dmp\n%s.txt\n\n"
                "Nothing was sent anywhere.",
                last, state.stem, state.stem);
        }
        else
        {
            platform::CopyText(state.messageUtf8, sizeof state.messageUtf8,
                     "Korvan stopped because of an error.\n\nThe crash report could not be written.");
        }
        Utf8ToUtf16(state.messageUtf8, state.message, std::size(state.message));
        ShowNoticeBox(nullptr, state.message, u"Korvan", 0, nullptr);
    }
}

void WriterThreadMain()
{
    // Stored before the first wait, so the id is known by the time any job reaches this thread.
    state.writerThreadId.store(platform::CurrentThreadId(), std::memory_order_release);
    platform::PrepareThreadCrashStack();
    for (;;)
    {
        state.request.wait(platform::Event::kInfinite);
        WriterWork();
        state.done.set();
    }
}

// Selects the faults that get a log line of their own before the crash report is started.
bool IsFirstChanceCode(std::uint32_t code)
{
    switch (code)
    {
    case platform::kExceptionAccessViolation:
    case platform::kExceptionInPageError:
    case platform::kExceptionIllegalInstruction:
    case platform::kExceptionIntDivideByZero:
    case platform::kExceptionPrivInstruction:
        return true;
    default:
        return false;
    }
}

// The first-chance line is cut at its buffer's size on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-truncation"
void LogFirstChance(const platform::FaultRecord& record)
{
    // fetch_add returns the old count, so the values 0 to 31 pass and the 33rd call is the first
    // to be refused.
    if (state.firstChanceCount.fetch_add(1, std::memory_order_acq_rel) >= kFirstChanceLimit)
        return;
    std::uint32_t idle = 0;
    // The line buffer is shared. A second thread, or a fault raised while the line is being made,
    // drops its line instead of waiting, because waiting on the same thread would never end.
    if (!state.firstChanceBusy.compare_exchange_strong(idle, 1, std::memory_order_acq_rel))
        return;
    std::uint64_t base = 0;
    char module[260];
    const bool known = platform::ModuleOfAddress(record.address, base, module, sizeof module);
    const std::uint32_t thread = platform::CurrentThreadId();
    // Inside a known module the number is the offset from its base, which stays the same wherever
    // the module is loaded; otherwise it is the full address after a question mark.
    std::snprintf(state.firstChanceLine, sizeof state.firstChanceLine,
                  "first-chance 0x%08X %s at %s+0x%llX thread %u%s", record.code,
                  ExceptionCodeName(record.code), known ? module : "?",
                  static_cast<unsigned long long>(known ? record.address - base : record.address), thread,
                  IsMainThread(thread) ? " (main)" : "");
    SessionLogTryPrintf(state.firstChanceLine);
    state.firstChanceBusy.store(0, std::memory_order_release);
}
#pragma GCC diagnostic pop

// Captures the calling thread's context for a crash that is not a fault.
__attribute__((noinline)) bool CaptureCrash(std::uint8_t kind, std::uint64_t caller, std::uint32_t code)
{
    platform::CapturedContext storage;
    platform::FaultRecord record;
    platform::CaptureCurrentContext(record, storage, code, caller);
    return ReportCrash(&record, kind, caller);
}

bool OnFaultSignal(const platform::FaultRecord* record)
{
    // Without a record there is no fault to describe, so the current context is captured and
    // reported under its own kind.
    if (record == nullptr)
        return CaptureCrash(kCrashFaultSignal, reinterpret_cast<std::uint64_t>(__builtin_return_address(0)),
                            kCrashCaptureCode);
    if (record->code != platform::kExceptionStackOverflow && IsFirstChanceCode(record->code))
        LogFirstChance(*record);
    return ReportCrash(record, kCrashUnhandledException, record->address);
}

void OnAbortSignal(const platform::FaultRecord* record)
{
    // Works on a copy whose code is kCrashCaptureCode. WriteCrashReport then treats it as no
    // exception: the exception line is left out and the address is labelled as the caller.
    platform::FaultRecord captured = *record;
    captured.code = kCrashCaptureCode;
    ReportCrash(&captured, kCrashAbort, record->address);
}

[[noreturn]] void OnTerminate()
{
    const auto caller = reinterpret_cast<std::uint64_t>(__builtin_return_address(0));
    // An exception in flight means that nothing caught it; without one, terminate was reached in
    // some other way.
    if (std::current_exception())
        CaptureCrash(kCrashUnhandledException, caller, kLanguageExceptionCode);
    else
        CaptureCrash(kCrashTerminate, caller, kCrashCaptureCode);
    // A terminate handler must not return. If the abort handler now runs on this thread,
    // ReportCrash finds the thread already owns the crash and returns false at once.
    std::abort();
}

} // namespace

[[noreturn]] void OnPureCall()
{
    CaptureCrash(kCrashPureCall, reinterpret_cast<std::uint64_t>(__builtin_return_address(0)),
                 kCrashCaptureCode);
    std::abort();
}

const char* CrashKindName(std::uint8_t kind)
{
    switch (kind)
    {
    case kCrashUnhandledException:
        return "unhandled exception";
    case kCrashTerminate:
        return "std::terminate";
    case kCrashAbort:
        return "abort()";
    case kCrashInvalidParameter:
        return "invalid CRT parameter";
    case kCrashPureCall:
        return "pure virtual function call";
    case kCrashSnapshot:
        return "snapshot (no crash)";
    case kCrashFaultSignal:
        return "fault signal";
    default:
        return "unknown";
    }
}

// Returns a literal for any code, never null, so the result can go straight into a %s during a
// crash without allocating.
const char* ExceptionCodeName(std::uint32_t code)
{
    switch (code)
    {
    case 0x80000002:
        return "EXCEPTION_DATATYPE_MISALIGNMENT";
    case 0x80000003:
        return "EXCEPTION_BREAKPOINT";
    case 0x80000004:
        return "EXCEPTION_SINGLE_STEP";
    case 0xC0000005:
        return "EXCEPTION_ACCESS_VIOLATION";
    case 0xC0000006:
        return "EXCEPTION_IN_PAGE_ERROR";
    case 0xC0000008:
        return "EXCEPTION_INVALID_HANDLE";
    case 0xC000001D:
        return "EXCEPTION_ILLEGAL_INSTRUCTION";
    case 0xC0000025:
        return "EXCEPTION_NONCONTINUABLE_EXCEPTION";
    case 0xC0000026:
        return "EXCEPTION_INVALID_DISPOSITION";
    case 0xC000008C:
        return "EXCEPTION_ARRAY_BOUNDS_EXCEEDED";
    case 0xC000008D:
        return "EXCEPTION_FLT_DENORMAL_OPERAND";
    case 0xC000008E:
        return "EXCEPTION_FLT_DIVIDE_BY_ZERO";
    case 0xC000008F:
        return "EXCEPTION_FLT_INEXACT_RESULT";
    case 0xC0000090:
        return "EXCEPTION_FLT_INVALID_OPERATION";
    case 0xC0000091:
        return "EXCEPTION_FLT_OVERFLOW";
    case 0xC0000092:
        return "EXCEPTION_FLT_STACK_CHECK";
    case 0xC0000093:
        return "EXCEPTION_FLT_UNDERFLOW";
    case 0xC0000094:
        return "EXCEPTION_INT_DIVIDE_BY_ZERO";
    case 0xC0000095:
        return "EXCEPTION_INT_OVERFLOW";
    case 0xC0000096:
        return "EXCEPTION_PRIV_INSTRUCTION";
    case 0xC00000FD:
        return "EXCEPTION_STACK_OVERFLOW";
    case 0xC0000374:
        return "STATUS_HEAP_CORRUPTION";
    case 0xC0000409:
        return "STATUS_STACK_BUFFER_OVERRUN";
    case 0xE06D7363:
        return "C++ exception (not caught)";
    default:
        return "unknown exception";
    }
}

// Fills the buffer from the facts alone and touches no shared state. Returns the length without
// the terminator, or 0 for a null or empty buffer; text that does not fit is cut at the end.
// Optional lines appear only when their facts are set.
std::size_t WriteCrashReportText(const CrashReportFacts& facts, char* buffer, std::size_t size)
{
    if (buffer == nullptr || size == 0)
        return 0;
    buffer[0] = '\0';
    std::size_t end = 0;
    AppendReportText(buffer, size, end, "Korvan D3D12 crash report\r\n");
    AppendReportText(buffer, size, end, "Time: %04u-%02u-%02u %02u:%02u:%02u.%03u (local)\r\n", facts.year,
                     facts.month, facts.day, facts.hour, facts.minute, facts.second, facts.millisecond);
    AppendReportText(buffer, size, end, "Kind: %s\r\n", CrashKindName(facts.kind));
    if (facts.hasException)
        AppendReportText(buffer, size, end, "Exception: 0x%08X %s\r\n", facts.exceptionCode,
                         ExceptionCodeName(facts.exceptionCode));
    if (facts.hasAccess)
    {
        const char* access = facts.accessKind == 0   ? "read of"
                             : facts.accessKind == 1 ? "write to"
                             : facts.accessKind == 8 ? "execute at"
                                                     : "access to";
        AppendReportText(buffer, size, end, "Access: %s 0x%016llX\r\n", access,
                         static_cast<unsigned long long>(facts.accessAddress));
    }
    AppendReportText(buffer, size, end, "%s: 0x%016llX\r\n", facts.hasException ? "Address" : "Caller",
                     static_cast<unsigned long long>(facts.codeAddress));
    // The second test keeps the subtraction from wrapping when the address lies below the base.
    if (facts.moduleBase != 0 && facts.codeAddress >= facts.moduleBase)
        AppendReportText(buffer, size, end, "Module: %s base 0x%016llX RVA 0x%llX\r\n",
                         facts.moduleName != nullptr ? facts.moduleName : "unknown",
                         static_cast<unsigned long long>(facts.moduleBase),
                         static_cast<unsigned long long>(facts.codeAddress - facts.moduleBase));
    else
        AppendReportText(buffer, size, end, "Module: unknown\r\n");
    AppendReportText(buffer, size, end, "Thread: %u (%s)\r\n", facts.threadId,
                     facts.mainThread ? "main thread" : "worker thread");
    AppendReportText(buffer, size, end, "Build: game.exe timestamp 0x%08X\r\n", facts.build.imageTimestamp);
    if (facts.build.hasPdb)
    {
        const std::uint8_t* g = facts.build.pdbGuid;
        // The groups are joined in byte order, so bytes 12 34 56 78 print as 12345678. The casts
        // make the shifts unsigned.
        const unsigned long data1 = (static_cast<unsigned long>(g[0]) << 24) |
                                    (static_cast<unsigned long>(g[1]) << 16) |
                                    (static_cast<unsigned long>(g[2]) << 8) | g[3];
        const unsigned data2 = (unsigned{g[4]} << 8) | g[5];
        const unsigned data3 = (unsigned{g[6]} << 8) | g[7];
        AppendReportText(buffer, size, end,
                         "PDB: %s {%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X} age %u\r\n",
                         facts.build.pdbName[0] != '\0' ? facts.build.pdbName : "unknown", data1, data2,
                         data3, g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15], facts.build.pdbAge);
    }
    else
    {
        AppendReportText(buffer, size, end, "PDB: none recorded in game.exe\r\n");
    }
    AppendReportText(buffer, size, end, "SHA-256: %s\r\n",
                     facts.sha256 != nullptr ? facts.sha256 : "unavailable");
    if (facts.dumpWritten)
        AppendReportText(buffer, size, end, "Dump: %s\r\n",
                         facts.dumpFileName != nullptr ? facts.dumpFileName : "unknown");
    else
        AppendReportText(buffer, size, end, "Dump: not written (error %u)\r\n", facts.dumpError);
    if (facts.lastHeartbeat != nullptr && facts.lastHeartbeat[0] != '\0')
        AppendReportText(buffer, size, end, "Last heartbeat: %s\r\n", facts.lastHeartbeat);
    return end;
}

// Writes both files into job.folder and returns whether the dump was written; a failed text report
// changes nothing in the result. The caller must set the folder, and the stem is handed back in
// the job.
bool WriteCrashReport(CrashJob& job)
{
    const platform::LocalTime time = platform::GetLocalTimeWithoutLocks();
    // Both files share this stem; a crash at 14:03:09.007 ends it in -140309-007.
    std::snprintf(state.stem, sizeof state.stem, "crash-%04u%02u%02u-%02u%02u%02u-%03u", time.year,
                  time.month, time.day, time.hour, time.minute, time.second, time.milliseconds);
    for (std::size_t i = 0; i < std::size(job.stem); ++i)
    {
        job.stem[i] = static_cast<char16_t>(static_cast<unsigned char>(state.stem[i]));
        if (state.stem[i] == '\0')
            break;
    }

    CrashReportFacts facts;
    facts.kind = job.kind;
    facts.year = time.year;
    facts.month = time.month;
    facts.day = time.day;
    facts.hour = time.hour;
    facts.minute = time.minute;
    facts.second = time.second;
    facts.millisecond = time.milliseconds;
    facts.threadId = job.threadId;
    facts.mainThread = IsMainThread(job.threadId);
    facts.codeAddress = job.address;
    std::uint64_t moduleAddress = job.address;
    const platform::FaultRecord* record = job.pointers;
    // kCrashCaptureCode marks a context captured on purpose, which has registers but no exception
    // to report.
    if (record != nullptr && record->code != kCrashCaptureCode)
    {
        facts.hasException = true;
        facts.exceptionCode = record->code;
        // For a real fault the module is looked up from the record's own address, while the
        // address line keeps job.address.
        moduleAddress = record->address;
        // The access kind and address are parameters 0 and 1, so at least two must be present
        // before they are read.
        if ((record->code == platform::kExceptionAccessViolation ||
             record->code == platform::kExceptionInPageError) &&
            record->parameterCount > 1)
        {
            facts.hasAccess = true;
            facts.accessKind = static_cast<std::uint32_t>(record->parameters[0]);
            facts.accessAddress = record->parameters[1];
        }
    }
    state.moduleName[0] = '\0';
    std::uint64_t base = 0;
    if (platform::ModuleOfAddress(moduleAddress, base, state.moduleName, sizeof state.moduleName))
    {
        facts.moduleBase = base;
        facts.moduleName = state.moduleName;
    }
    facts.build = state.build;

    // The dump.
    bool written = false;
    std::uint32_t error = 0;
    const int pathLength =
        std::snprintf(state.filePath, sizeof state.filePath, "%s/%s%s", job.folder, state.stem, ".dmp");
    // snprintf returns the full length even when it cuts the text, so a length of 1024 or more
    // means that the path is incomplete and must not be opened.
    if (pathLength < 1 || pathLength >= static_cast<int>(sizeof state.filePath))
    {
        error = kErrorFilenameExcedRange;
    }
    else
    {
        const int fd = platform::CrashCreateNewFile(state.filePath, error);
        if (fd >= 0)
        {
            platform::DumpInput input;
            input.kind = job.kind;
            input.threadId = job.threadId;
            input.mainThreadId = state.mainThreadId.load(std::memory_order_acquire);
            input.codeAddress = job.address;
            input.record = record;
            input.frames = job.frames;
            input.frameCount = job.frameCount;
            written = platform::WriteCrashDump(fd, input, error);
            platform::CrashCloseFile(fd);
        }
    }
    job.written = written;
    std::snprintf(state.dumpFileName, sizeof state.dumpFileName, "%s.dmp", state.stem);

    facts.dumpWritten = written;
    facts.dumpError = written ? 0 : error;
    facts.dumpFileName = state.dumpFileName;
    facts.sha256 = platform::HashExecutableFileHex(state.sha256) ? state.sha256 : nullptr;
    const char* heartbeat = LastHeartbeatText();
    // An empty heartbeat is passed as null, which leaves its line out of the report.
    facts.lastHeartbeat = heartbeat != nullptr && heartbeat[0] != '\0' ? heartbeat : nullptr;

    // The text report, written whether or not the dump was.
    const std::size_t length = WriteCrashReportText(facts, state.report, sizeof state.report);
    const int textPathLength =
        std::snprintf(state.filePath, sizeof state.filePath, "%s/%s%s", job.folder, state.stem, ".txt");
    if (textPathLength >= 1 && textPathLength < static_cast<int>(sizeof state.filePath))
    {
        // Kept apart from the dump's error, which the crash line below still has to show.
        std::uint32_t textError = 0;
        const int fd = platform::CrashCreateNewFile(state.filePath, textError);
        if (fd >= 0)
        {
            platform::CrashWriteAll(fd, state.report, length);
            platform::CrashCloseFile(fd);
        }
    }

    // A snapshot is not a crash, so it leaves no crash line in the session log.
    if (job.kind != kCrashSnapshot)
    {
        char outcome[48];
        if (written)
            platform::CopyText(outcome, sizeof outcome, "written");
        else
            std::snprintf(outcome, sizeof outcome, "NOT written, error %u", error);
        std::snprintf(state.crashLine, sizeof state.crashLine,
                      "crash: %s code 0x%08X at %s+0x%llX thread %u; dump %s (%s)", CrashKindName(job.kind),
                      facts.hasException ? facts.exceptionCode : 0u,
                      facts.moduleName != nullptr ? facts.moduleName : "?",
                      static_cast<unsigned long long>(facts.moduleName != nullptr ? moduleAddress - base
                                                                                  : moduleAddress),
                      job.threadId, state.dumpFileName, outcome);
        SessionLogTryPrintf(state.crashLine);
    }
    return written;
}

// Returns whether the dump was written. The record behind pointers must stay valid during the
// call, because the job stores only its address.
bool ReportCrash(const platform::FaultRecord* pointers, std::uint8_t kind, std::uint64_t address)
{
    const std::uint32_t self = platform::CurrentThreadId();
    std::uint32_t expected = 0;
    // The exchange succeeds for exactly one thread, even when several crash together.
    if (!state.claimed.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
    {
        // A crash inside the crash handling gives up; every other crashing thread waits
        // for the process to end.
        if (self == state.owner.load(std::memory_order_acquire) ||
            self == state.writerThreadId.load(std::memory_order_acquire))
            return false;
        platform::SleepForever();
    }
    state.owner.store(self, std::memory_order_release);
    CrashJob& job = state.job;
    job.pointers = pointers;
    job.kind = kind;
    job.address = address;
    job.threadId = self;
    job.folder = nullptr;
    job.written = false;
    job.stem[0] = u'\0';
    // Taken here, before the hand-over, because the writer thread could only walk its own stack.
    job.frameCount = platform::CaptureBacktrace(job.frames, static_cast<int>(std::size(job.frames)));
    if (state.writerThread)
    {
        state.request.set();
        // After a timeout the result is whatever job.written holds at that moment.
        state.done.wait(kWriterWaitMilliseconds);
        return job.written;
    }
    WriterWork();
    return job.written;
}

// Must run on the main thread, since the caller's id is recorded as such. A second call does
// nothing. The result is true even if the writer or the handlers could not be set up; only the log
// line shows that.
bool InstallCrashReporter()
{
    if (state.installed)
        return true;
    state.installed = true;
    state.mainThreadId.store(platform::CurrentThreadId(), std::memory_order_release);
    LoadBuildFacts();

    std::optional<std::filesystem::path> preferred =
        IsLauncherManagedInstall() ? EnsureUserDataFolder(false, u"CrashDumps") : LocalServiceFolder();
    // With no user folder at all, the folder of the executable is used.
    if (!preferred || preferred->empty())
        preferred = ExecutableFolder();
    CopyPath(state.preferredFolder, sizeof state.preferredFolder, preferred);
    CopyPath(state.tempFolder, sizeof state.tempFolder, TempFolderPath());

    state.writerThread = platform::StartCrashThread(WriterThreadMain, kWriterStackBytes);

    // The temporary folder takes over only if it can be written and the preferred one cannot. If
    // both fail, the preferred one stays first and a crash still tries each.
    if (!platform::ProbeWritableFolder(state.preferredFolder) &&
        platform::ProbeWritableFolder(state.tempFolder))
        state.useTemporary = true;

    const bool handlers = platform::InstallCrashSignalHandlers(OnFaultSignal, OnAbortSignal);
    std::set_terminate(OnTerminate);
    const bool stack = platform::PrepareThreadCrashStack();

    const char* folder = state.useTemporary ? state.tempFolder : state.preferredFolder;
    LogPrintf("crash dump: folder %s (%s), minidump writer ready, writer thread %s, signal handlers %s, "
              "crash stack %s",
              folder[0] != '\0' ? folder : "none",
              state.useTemporary ? "temporary folder, user folder not writable" : "user folder",
              state.writerThread ? "ready" : "MISSING", handlers ? "on" : "MISSING",
              stack ? "64 KiB" : "failed");
    return true;
}

// The message is off until this is called with true; WriterWork reads the flag at the time of the
// crash.
void EnableCrashMessage(bool enabled)
{
    state.showMessage.exchange(enabled ? 1 : 0, std::memory_order_acq_rel);
}

// True means that nothing had to be put back. False means that another handler had taken over; its
// module is logged if its address can be resolved.
bool RestoreCrashFilter()
{
    std::uint64_t displaced = 0;
    if (platform::RestoreCrashSignalHandlers(displaced))
        return true;
    std::uint64_t base = 0;
    char module[260];
    const bool known = displaced != 0 && platform::ModuleOfAddress(displaced, base, module, sizeof module);
    LogPrintf("crash dump: the unhandled-exception filter had been replaced by %s; ours is back in front",
              known ? module : "an unknown module");
    return false;
}

// Works without InstallCrashReporter, though the main thread is then unknown and the report says
// worker thread. It uses a job of its own but the same static buffers as a crash, so callers must
// make one snapshot at a time.
bool WriteCrashSnapshot(std::u16string_view folder, char16_t* stem, std::size_t capacity)
{
    if (folder.empty())
        return false;
    LoadBuildFacts();
    // The job keeps only a pointer to this text, so the string must outlive the report.
    const std::string native = WideToUtf8(folder);
    const auto caller = reinterpret_cast<std::uint64_t>(__builtin_return_address(0));
    platform::CapturedContext storage;
    platform::FaultRecord record;
    platform::CaptureCurrentContext(record, storage, kCrashCaptureCode, caller);
    CrashJob job;
    job.pointers = &record;
    job.kind = kCrashSnapshot;
    job.address = caller;
    job.threadId = platform::CurrentThreadId();
    job.folder = native.c_str();
    job.frameCount = platform::CaptureBacktrace(job.frames, static_cast<int>(std::size(job.frames)));
    const bool written = WriteCrashReport(job);
    // The stem is handed back even when the dump failed. Capacity counts the terminator, so 10
    // leaves room for 9 characters.
    if (stem != nullptr && capacity > 0)
    {
        std::size_t n = 0;
        while (n + 1 < capacity && job.stem[n] != u'\0')
        {
            stem[n] = job.stem[n];
            ++n;
        }
        stem[n] = u'\0';
    }
    return written;
}

// The folder tried first; a crash that had to fall back may have left its dump in the other one.
// Empty before installation.
std::u16string CrashFolder()
{
    return Utf8ToWideText(state.useTemporary ? state.tempFolder : state.preferredFolder);
}

bool ExecutableSha256Hex(char* buffer, std::size_t size)
{
    // Needs 65 bytes, for 64 digits and the terminator. A smaller buffer is left untouched, while
    // a failed hash sets it to an empty string.
    if (buffer == nullptr || size <= 64)
        return false;
    platform::PrepareCrashFacilities();
    char hex[65];
    if (!platform::HashExecutableFileHex(hex))
    {
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, hex, sizeof hex);
    return true;
}

} // namespace native

// A pure virtual call ends in the reporter rather than in the run time's own message.
extern "C" void __cxa_pure_virtual()
{
    native::OnPureCall();
}
