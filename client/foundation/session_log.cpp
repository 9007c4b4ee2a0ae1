/*
 * Keeps the process's text log: a dated file opened once, to which timestamped lines are appended.
 * Opening picks a folder, falling back along a chain of candidates, and records the tick that
 * later lines count from. Messages and heartbeats are formatted in shared static buffers under one
 * lock and end in a common line writer, while crash lines use their own buffer and do not wait.
 * Frame opcodes go to two rings of atomics, and a send counter turns 64 sends in one window into a
 * log line quoting the ring. A separate trace file has its own lock and on-off flag.
 */
#include "client/foundation/session_log.h"

#include "client/foundation/settings_folders.h"
#include "platform/clock.h"
#include "platform/crash_safe_mutex.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/fs.h"
#include "platform/process.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

namespace native
{
namespace
{

constexpr std::size_t kMessageBufferSize = 1024;
constexpr std::size_t kPrintfMessageLimit = 928;
constexpr std::size_t kLogPrintfBufferSize = 768;
// Holds a full 1023-character message with its prefix and line end. With a one-digit elapsed time
// and a seven-digit process id the prefix takes 26 characters, so the line is 26 + 1023 + 2 = 1051
// bytes.
constexpr std::size_t kLineBufferSize = 1088;
constexpr std::size_t kFolderPathBufferCharacters = 1024; // paths of 1 to 1023 characters
constexpr std::size_t kUserFolderBufferCharacters = 1040;
constexpr std::size_t kTracePathBufferCharacters = 260;
constexpr std::uint64_t kBurstWindowMilliseconds = 100;
constexpr std::uint32_t kBurstFrames = 64;
constexpr std::uint32_t kRingSize = 16;
// Sits just above the 16 opcode bits, so opcode 0 is stored as 0x10000 and differs from a slot
// that was never written.
constexpr std::uint32_t kRingEntryWritten = 0x10000;

// All of the log's state is static storage: logging allocates nothing. The lock is one the
// crash path may try even on the thread that holds it.
constinit platform::CrashSafeMutex logLock;
platform::File logFile;
std::uint64_t logOpenTick = 0;
std::filesystem::path logFolder; // where the open log lives
char messageBuffer[kMessageBufferSize];
char lineBuffer[kLineBufferSize];
// Apart from lineBuffer, because a crash line may be built while a normal line is still half
// finished.
char crashLineBuffer[kLineBufferSize];
char lastHeartbeat[kMessageBufferSize];

// Holds logLock for a scope. Code under it writes through SessionLogWriteLine, which takes no
// lock, and not through SessionLogPrintf, which would lock again.
class LogLock
{
  public:
    LogLock() { logLock.lock(); }
    ~LogLock() { logLock.unlock(); }
    LogLock(const LogLock&) = delete;
    LogLock& operator=(const LogLock&) = delete;
};

// The last 16 opcodes of one direction. The counter's value before an addition, modulo 16, is the
// slot, so the 17th opcode overwrites slot 0.
struct RecentOpcodeRing
{
    std::atomic<std::uint32_t> entries[kRingSize];
    std::atomic<std::uint32_t> counter;
};
RecentOpcodeRing sentRing;
RecentOpcodeRing receivedRing;

// Guards the two window fields below; the rings do not need it.
std::mutex burstLock;
std::uint64_t burstWindowStart = 0;
std::uint32_t burstCount = 0;

std::mutex traceLock;
std::ofstream traceStream;
std::uint64_t traceOpenTick = 0;
std::atomic<bool> traceEnabled{false};

// Leaves room for a terminator: with 260, a path of 259 UTF-16 units passes and one of 260 does
// not. An empty path is refused.
bool FitsBuffer(const std::filesystem::path& path, std::size_t bufferCharacters)
{
    const std::size_t count = platform::PathLengthInUtf16Units(path);
    return count >= 1 && count < bufferCharacters;
}

// Opens the day's file while the lock is held.
bool OpenLogFileLocked(const std::filesystem::path& folder)
{
    // Both early refusals set the last error themselves, because OpenSessionLog turns it into the
    // reason it logs.
    if (folder.empty())
    {
        platform::SetLastError(platform::kErrorPathNotFound);
        return false;
    }
    const platform::LocalTime today = platform::GetLocalTime();
    char name[64];
    std::snprintf(name, sizeof name, "session-%04u%02u%02u.log", unsigned{today.year}, unsigned{today.month},
                  unsigned{today.day});
    const std::filesystem::path path = folder / name;
    if (!FitsBuffer(path, kFolderPathBufferCharacters))
    {
        platform::SetLastError(platform::kErrorFilenameExcedRange);
        return false;
    }
    // Appending to an existing file lets several runs on one day share it.
    platform::File file = platform::File::open(path, platform::File::Access::Append,
                                               platform::File::Disposition::OpenAlways);
    if (!file.valid())
    {
        return false;
    }
    // Set only after a successful open, so a refused folder changes neither and the next candidate
    // can be tried.
    logFile = std::move(file);
    logFolder = folder;
    return true;
}

// The fallback chain of a log opened without a folder.
bool OpenLogFileFromChainLocked()
{
    // The per-user data folder comes first (its Logs subfolder for a launcher-managed install),
    // then the executable's folder, then the temporary folder. A candidate that is missing or
    // cannot be opened passes the turn to the next.
    std::optional<std::filesystem::path> serviceFolder =
        IsLauncherManagedInstall() ? EnsureUserDataFolder(false, u"Logs") : LocalServiceFolder();
    if (serviceFolder && OpenLogFileLocked(*serviceFolder))
    {
        return true;
    }
    if (std::optional<std::filesystem::path> executableFolder = ExecutableFolder();
        executableFolder && OpenLogFileLocked(*executableFolder))
    {
        return true;
    }
    std::optional<std::filesystem::path> temp = TempFolderPath();
    return temp && OpenLogFileLocked(*temp);
}

void VSessionLogPrintf(const char* format, va_list args)
{
    // The lock covers formatting as well as writing, since both buffers are shared by all threads.
    LogLock lock;
    if (!logFile.valid())
    {
        return;
    }
    // The limit includes the terminator, so 927 characters remain. On a formatting error the line
    // is written with empty text and not with leftover buffer contents.
    if (std::vsnprintf(messageBuffer, kPrintfMessageLimit, format, args) < 0)
    {
        messageBuffer[0] = '\0';
    }
    SessionLogWriteLine(messageBuffer, lineBuffer, sizeof lineBuffer);
}

} // namespace

bool OpenSessionLog(const std::optional<std::filesystem::path>& folder)
{
    // A given folder that cannot be written (a read-only game folder) must not leave the run
    // without its log: the chain's folders take it, and the log's first lines say where
    // and why.
    std::string refusedFolder;
    std::string refusal;
    {
        LogLock lock;
        // A later call succeeds without a new start line, a new tick origin or another exit
        // handler, whatever folder it names.
        if (logFile.valid())
        {
            return true;
        }
        logOpenTick = platform::TickCount64();
        bool opened = folder ? OpenLogFileLocked(*folder) : OpenLogFileFromChainLocked();
        if (!opened && folder)
        {
            refusedFolder = folder->string();
            // Read before the chain runs, because the chain's own attempts can replace the last
            // error.
            refusal = platform::Win32ErrorText(platform::GetLastError());
            opened = OpenLogFileFromChainLocked();
        }
        if (!opened)
        {
            return false;
        }
    }
    // The block above has released logLock, which SessionLogPrintf takes itself.
    SessionLogPrintf("==== session log started");
    if (!refusedFolder.empty())
    {
        SessionLogPrintf("session log: %s cannot be written (%s); this log is kept in %s instead",
                         refusedFolder.c_str(), refusal.c_str(), logFolder.string().c_str());
    }
    // Exit handlers run before the destructors of static objects constructed earlier, so logFile
    // can still take the last line.
    std::atexit(&LogProcessExit);
    return true;
}

// Tries exactly this folder: unlike OpenSessionLog it has no fallback chain, writes no start line
// and registers no exit handler.
bool OpenSessionLogFile(const std::filesystem::path& folder)
{
    LogLock lock;
    if (logFile.valid())
    {
        // The log never changes its file once open.
        return true;
    }
    logOpenTick = platform::TickCount64();
    return OpenLogFileLocked(folder);
}

bool IsSessionLogOpen()
{
    LogLock lock;
    return logFile.valid();
}

namespace
{

void WriteLineAt(const platform::LocalTime& now, const char* text, char* buffer, std::size_t bufferSize)
{
    // Three bytes are the least that hold the line end and the terminator, which the cut below
    // relies on.
    if (!logFile.valid() || buffer == nullptr || bufferSize < 3)
    {
        return;
    }
    const unsigned long long sinceOpen = platform::TickCount64() - logOpenTick;
    const int length =
        std::snprintf(buffer, bufferSize, "%02u:%02u:%02u.%03u +%llu [%u] %s\r\n", unsigned{now.hour},
                      unsigned{now.minute}, unsigned{now.second}, unsigned{now.milliseconds}, sinceOpen,
                      static_cast<unsigned>(platform::CurrentProcessId()), text != nullptr ? text : "");
    if (length < 0)
    {
        return;
    }
    std::size_t size = static_cast<std::size_t>(length);
    // snprintf returns the length the whole line needed, which reveals a cut. In a 32-byte buffer,
    // bytes 29 and 30 become the line end, so 29 characters of the line survive and 31 bytes are
    // written.
    if (size >= bufferSize)
    {
        // Cut to the buffer but keep the line end.
        buffer[bufferSize - 3] = '\r';
        buffer[bufferSize - 2] = '\n';
        size = bufferSize - 1;
    }
    // One write per line on the append-only file; a failure is ignored.
    (void)logFile.write(buffer, size);
}

} // namespace

// Takes no lock itself: a caller that passes the shared lineBuffer must already hold logLock.
void SessionLogWriteLine(const char* text, char* buffer, std::size_t bufferSize)
{
    if (!logFile.valid())
    {
        return;
    }
    WriteLineAt(platform::GetLocalTime(), text, buffer, bufferSize);
}

void SessionLogPrintf(const char* format, ...)
{
    if (format == nullptr)
    {
        return;
    }
    va_list args;
    va_start(args, format);
    VSessionLogPrintf(format, args);
    va_end(args);
}

// Takes finished text, not a format. Null gives a line with only the prefix.
void SessionLogTryPrintf(const char* text)
{
    // Crash paths never wait: the line is written whether or not the lock was free.
    const bool locked = logLock.try_lock();
    WriteLineAt(platform::GetLocalTimeWithoutLocks(), text, crashLineBuffer, sizeof crashLineBuffer);
    // Releases only what this call locked; otherwise the lock belongs to another holder.
    if (locked)
    {
        logLock.unlock();
    }
}

void LogPrintf(const char* format, ...)
{
    if (format == nullptr)
    {
        return;
    }
    // Formatted on the stack before the log lock is taken; at most 767 characters are kept.
    char message[kLogPrintfBufferSize] = {};
    va_list args;
    va_start(args, format);
    if (std::vsnprintf(message, sizeof message, format, args) < 0)
    {
        message[0] = '\0';
    }
    va_end(args);
    // Passed as an argument, so a percent sign in the message is not read as a format directive.
    SessionLogPrintf("%s", message);
}

void LogHeartbeat(const char* text)
{
    LogLock lock;
    if (text == nullptr)
    {
        text = "";
    }
    // Stored before the open check, so the last heartbeat is remembered even without a log.
    const std::size_t length = std::min(std::strlen(text), sizeof lastHeartbeat - 1);
    std::memcpy(lastHeartbeat, text, length);
    lastHeartbeat[length] = '\0';
    if (!logFile.valid())
    {
        return;
    }
    // The ten characters in front share the 1024-byte buffer, so the file gets at most 1013
    // characters of a heartbeat while 1023 are remembered.
    if (std::snprintf(messageBuffer, sizeof messageBuffer, "heartbeat %s", text) < 0)
    {
        messageBuffer[0] = '\0';
    }
    SessionLogWriteLine(messageBuffer, lineBuffer, sizeof lineBuffer);
}

// Points at the static buffer: empty before the first heartbeat, never null, and rewritten by the
// next one.
const char* LastHeartbeatText()
{
    return lastHeartbeat;
}

void LogProcessExit()
{
    SessionLogPrintf("process exit (atexit)");
}

void LogSendBurst(bool sent, std::uint16_t opcode)
{
    RecentOpcodeRing& ring = sent ? sentRing : receivedRing;
    // fetch_add gives each caller its own number, so two frames arriving together take
    // neighbouring slots.
    const std::uint32_t slot = ring.counter.fetch_add(1, std::memory_order_relaxed) % kRingSize;
    ring.entries[slot].store(kRingEntryWritten | opcode, std::memory_order_relaxed);
    if (!sent)
    {
        return;
    }
    bool burst = false;
    {
        std::lock_guard lock(burstLock);
        const std::uint64_t now = platform::TickCount64();
        // The window is fixed, not sliding. If it opened at 1000, a send at 1099 still counts in
        // it and one at 1100 starts a new one.
        if (now - burstWindowStart >= kBurstWindowMilliseconds)
        {
            burstWindowStart = now;
            burstCount = 0;
        }
        ++burstCount;
        // Equality, not at-least, so a window yields one line however many frames follow the 64th.
        burst = burstCount == kBurstFrames;
    }
    if (burst)
    {
        // Logged after burstLock is released, so the file write does not hold up other senders
        // there.
        SessionLogPrintf("send burst: %u frames within 100 ms, last out [%s]", kBurstFrames,
                         DescribeRecentOpcodes(true, 12).c_str());
    }
}

void ClearRecentOpcodesForTesting()
{
    for (RecentOpcodeRing* ring : {&sentRing, &receivedRing})
    {
        for (std::atomic<std::uint32_t>& entry : ring->entries)
        {
            entry.store(0, std::memory_order_relaxed);
        }
        ring->counter.store(0, std::memory_order_relaxed);
    }
}

std::string DescribeRecentOpcodes(bool sent, std::uint64_t count)
{
    const RecentOpcodeRing& ring = sent ? sentRing : receivedRing;
    const std::uint32_t counter = ring.counter.load(std::memory_order_relaxed);
    // Never more than was asked for, counted or kept, so counter - n cannot drop below zero.
    const std::uint64_t n = std::min<std::uint64_t>({count, counter, kRingSize});
    std::string text;
    for (std::uint64_t i = 0; i < n; ++i)
    {
        // Walks oldest first. With the counter at 25 and n at 16, positions run from 9 to 24, that
        // is slots 9 to 15 and then 0 to 8.
        const std::uint32_t position = counter - static_cast<std::uint32_t>(n) + static_cast<std::uint32_t>(i);
        const std::uint32_t entry = ring.entries[position % kRingSize].load(std::memory_order_relaxed);
        // A writer raises the counter before it stores its entry, so a reader can meet a slot that
        // is still empty.
        if ((entry & kRingEntryWritten) == 0)
        {
            continue;
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", entry & 0xFFFFu);
        if (!text.empty())
        {
            text += ' ';
        }
        text += hex;
    }
    return text;
}

void FormatFrameStats(const FrameTimeStats& stats, char* buffer, std::size_t size)
{
    if (buffer == nullptr || size == 0)
    {
        return;
    }
    // An average over no frames would divide by zero.
    if (stats.count == 0)
    {
        std::snprintf(buffer, size, "n/a");
        return;
    }
    std::snprintf(buffer, size, "%.1f avg %.1f max", stats.total / stats.count, stats.maximum);
}

double RatePerSecond(std::uint64_t count, double seconds)
{
    // -1.0 stands for "no rate"; a zero, negative or NaN duration ends there.
    return seconds > 0.0 ? static_cast<double>(count) / seconds : -1.0;
}

std::optional<std::filesystem::path> ExecutableFolder()
{
    const std::optional<std::filesystem::path> executable = platform::ExecutablePath();
    if (!executable || !FitsBuffer(*executable, kFolderPathBufferCharacters))
    {
        return std::nullopt;
    }
    const std::string& text = executable->native();
    const std::size_t cut = text.rfind('/');
    if (cut == std::string::npos)
    {
        return std::nullopt;
    }
    // A program in the root folder keeps "/" rather than an empty path.
    return std::filesystem::path(cut == 0 ? std::string("/") : text.substr(0, cut));
}

std::optional<std::filesystem::path> EnsureUserDataFolder(bool roaming, const std::u16string& subfolder)
{
    const std::optional<std::filesystem::path> known = platform::KnownFolderPath(
        roaming ? platform::KnownFolder::RoamingAppData : platform::KnownFolder::LocalAppData, true);
    if (!known)
    {
        return std::nullopt;
    }
    std::filesystem::path folder = *known / "Quillmere";
    // Made one level at a time, since the subfolder needs its parent to exist.
    if (!FitsBuffer(folder, kUserFolderBufferCharacters) || !platform::CreateFolder(folder))
    {
        return std::nullopt;
    }
    if (!subfolder.empty())
    {
        folder /= std::filesystem::path(subfolder);
        if (!FitsBuffer(folder, kUserFolderBufferCharacters) || !platform::CreateFolder(folder))
        {
            return std::nullopt;
        }
    }
    return folder;
}

std::optional<std::filesystem::path> LocalServiceFolder()
{
    return EnsureUserDataFolder(false, std::u16string());
}

std::optional<std::filesystem::path> TempFolderPath()
{
    std::optional<std::filesystem::path> temp = platform::TempFolder();
    if (!temp || !FitsBuffer(*temp, kFolderPathBufferCharacters))
    {
        return std::nullopt;
    }
    return temp;
}

bool OpenOpcodeTrace()
{
    const std::optional<std::filesystem::path> executable = platform::ExecutablePath();
    if (!executable || !FitsBuffer(*executable, kTracePathBufferCharacters))
    {
        return false;
    }
    const std::string& text = executable->native();
    const std::size_t cut = text.rfind('/');
    // A path without a slash leaves the bare file name, so the trace lands in the current folder,
    // whereas ExecutableFolder gives up on such a path.
    const std::string path = (cut == std::string::npos ? std::string() : text.substr(0, cut + 1)) + "trace-opcodes.log";
    std::lock_guard lock(traceLock);
    if (traceStream.is_open())
    {
        return true;
    }
    traceStream.open(path, std::ios::out | std::ios::app | std::ios::binary);
    traceOpenTick = platform::TickCount64();
    return traceStream.is_open();
}

void TraceOpcode(bool sent, std::uint16_t opcode, std::size_t payloadLength)
{
    std::lock_guard lock(traceLock);
    if (!traceStream.is_open())
    {
        return;
    }
    char line[64];
    const int length = std::snprintf(line, sizeof line, "%llu %s %04X %zu\n",
                                     static_cast<unsigned long long>(platform::TickCount64() - traceOpenTick),
                                     sent ? "out" : "in", unsigned{opcode}, payloadLength);
    if (length > 0)
    {
        // length is what the full line needed, so it is capped at the 63 characters the buffer can
        // hold.
        traceStream.write(line, std::min<std::streamsize>(length, sizeof line - 1));
        traceStream.flush();
    }
}

void SetOpcodeTraceEnabled(bool enabled)
{
    // Pairs with the acquire in IsOpcodeTraceEnabled: a thread that sees the flag on also sees
    // what was written before it was set.
    traceEnabled.store(enabled, std::memory_order_release);
}

bool IsOpcodeTraceEnabled()
{
    return traceEnabled.load(std::memory_order_acquire);
}

void ForwardLogToOpcodeTrace(bool sent, std::uint16_t opcode, std::size_t payloadLength)
{
    // With the trace off, a frame does not touch traceLock.
    if (IsOpcodeTraceEnabled())
    {
        TraceOpcode(sent, opcode, payloadLength);
    }
    LogSendBurst(sent, opcode);
}

} // namespace native
