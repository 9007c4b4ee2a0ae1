#pragma once
// Crash hooks and crash-time facilities (SetUnhandledExceptionFilter, the C run time's
// signal handlers, SetThreadStackGuarantee, MiniDumpWriteDump) over Linux signals on an
// alternate stack. Everything here that runs after a fault uses static or stack storage
// only and never waits for a lock.
//
// The dump is a minidump, the public format Windows debuggers and lldb read, written as
// Breakpad writes it on Linux: a header ("MDMP", version 0xA793) and a stream directory,
// then
//   system info   AMD64, platform 0x8201 (Linux), the CPU, the kernel release
//   thread list   the crashing thread first with its CONTEXT_AMD64 (from the signal, or
//                 captured for crashes that are not faults), then the other threads with
//                 the stack and instruction pointers they wait at in the kernel
//                 (/proc/self/task/<id>/syscall; none for one that is running), each with
//                 its stack window; the thread writing the dump is left out
//   exception     the crashing thread; the code is the signal (0xFFFFFFFF when there was
//                 none), the flags its si_code, the parameters the access kind and address
//   module list   every loaded ELF object: base, size, path, and a CodeView record "BpEL"
//                 with the GNU build id, which debuggers use as the module's identity
//   memory list   the stack windows
// A stack window runs from 128 bytes below the stack pointer up to at most 64 KiB, never
// into the process's argument and environment strings. Nothing else of the process's memory
// is written: no heap. The sign-in credentials are kept encrypted in memory by their owner
// and are in the clear only on the stack of the one step that types them, so only a crash
// inside that step could carry them in its stack bytes. The header is written last, so a
// dump cut short does not open.

#include "platform/process.h" // the thread and process ids crash records name

#include <cstddef>
#include <cstdint>

namespace platform
{

// The Windows exception codes that faults are reported as.
constexpr std::uint32_t kExceptionAccessViolation = 0xC0000005;
constexpr std::uint32_t kExceptionInPageError = 0xC0000006;
constexpr std::uint32_t kExceptionIllegalInstruction = 0xC000001D;
constexpr std::uint32_t kExceptionFltDivideByZero = 0xC000008E;
constexpr std::uint32_t kExceptionFltInexactResult = 0xC000008F;
constexpr std::uint32_t kExceptionFltInvalidOperation = 0xC0000090;
constexpr std::uint32_t kExceptionFltOverflow = 0xC0000091;
constexpr std::uint32_t kExceptionFltUnderflow = 0xC0000093;
constexpr std::uint32_t kExceptionIntDivideByZero = 0xC0000094;
constexpr std::uint32_t kExceptionIntOverflow = 0xC0000095;
constexpr std::uint32_t kExceptionPrivInstruction = 0xC0000096;
constexpr std::uint32_t kExceptionStackOverflow = 0xC00000FD;

// What EXCEPTION_POINTERS carries for one fault: the exception record (code, address and,
// for access violations and in-page errors, the access kind and address) and the
// interrupted thread's context (a ucontext_t).
struct FaultRecord
{
    std::uint32_t code = 0;
    std::uint64_t address = 0;
    std::uint32_t parameterCount = 0;
    std::uint64_t parameters[2] = {}; // access kind (0 read, 1 write, 8 execute), access address
    int signal = 0;
    int signalCode = 0;
    const void* context = nullptr;
};

// Called on the faulting thread (on its alternate stack). For SIGSEGV, SIGBUS, SIGILL and
// SIGFPE raised by the processor the record is filled; for one sent by another process or
// by kill/raise the record is null (no exception context). Returns true when the crash was
// written; otherwise a handler that was in place before is given the signal. Either way the
// process then ends by the signal.
using FaultSignalHandler = bool (*)(const FaultRecord* record);
// Called for SIGABRT with the interrupted context (code 0). When it returns the process
// ends by SIGABRT.
using AbortSignalHandler = void (*)(const FaultRecord* record);

// Installs both handlers (SA_SIGINFO | SA_ONSTACK), remembering the handlers they displace.
bool InstallCrashSignalHandlers(FaultSignalHandler onFault, AbortSignalHandler onAbort);
// True when our fault handler is still installed for every fault signal. Otherwise puts it
// back, keeps the displaced handler as the one to chain to, reports its code address in
// displaced (0 for the default or ignore action) and returns false.
bool RestoreCrashSignalHandlers(std::uint64_t& displaced);

// Gives the calling thread an alternate signal stack of 64 KiB so that the handlers run
// after a stack overflow (SetThreadStackGuarantee). The installing thread's stack is
// static; others are mapped once per thread.
bool PrepareThreadCrashStack();

// Starts a detached thread with its own stack of the given size that runs body.
bool StartCrashThread(void (*body)(), std::size_t stackBytes);

[[noreturn]] void SleepForever();
// Makes the process end by this signal now (default action, then the signal raised).
[[noreturn]] void EndProcessBySignal(int signal);

// Fills a record with code, address and the calling thread's context, kept in storage,
// for crashes that are not faults (the capture exception).
struct CapturedContext
{
    alignas(16) unsigned char bytes[1024];
};
void CaptureCurrentContext(FaultRecord& record, CapturedContext& storage, std::uint32_t code,
                           std::uint64_t address);

// Prepares what the crash path must not do later: loads the unwinder, creates the hash
// object, remembers the executable's path and the local time offset. Safe to call again.
void PrepareCrashFacilities();

// Copies a NUL-terminated text into a fixed buffer, cut to fit and always terminated;
// allocates nothing, so crash paths may use it.
void CopyText(char* out, std::size_t size, const char* text);


// The executable's full path (native bytes), empty when unknown.
const char* CrashExecutablePath();

// Build facts of the executable image in memory: a link time stamp (ELF images have none:
// 0) and the GNU build id.
struct ImageFacts
{
    std::uint32_t timestamp = 0;
    std::uint8_t buildId[32] = {};
    std::uint32_t buildIdLength = 0;
};
bool ReadExecutableImageFacts(ImageFacts& facts);

// The module (loaded ELF object) that holds an address, from /proc/self/maps: its base and
// its file name after the last slash (truncated to nameSize - 1 bytes). False when no
// loaded file holds the address.
bool ModuleOfAddress(std::uint64_t address, std::uint64_t& base, char* name, std::size_t nameSize);
// Like ModuleOfAddress with the full path.
bool ModulePathOfAddress(std::uint64_t address, std::uint64_t& base, char* path, std::size_t pathSize);

// SHA-256 of the executable file as 64 upper-case hexadecimal digits and a NUL (read in
// 64 KiB blocks into a static buffer). False when the file cannot be read.
bool HashExecutableFileHex(char* hex65);

// Files for the crash path: plain descriptors, created exclusively with mode 0600.
// On failure -1 and error holds the Win32 code.
int CrashCreateNewFile(const char* path, std::uint32_t& error);
bool CrashWriteAll(int fd, const void* data, std::size_t size);
void CrashCloseFile(int fd);
// Creates "<folder>/crash-probe-<pid>.tmp" and removes it again: true when the folder is
// writable.
bool ProbeWritableFolder(const char* folder);

// Up to capacity return addresses of the calling thread (the unwinder steps through the
// signal frame into the faulting code).
int CaptureBacktrace(std::uint64_t* frames, int capacity);

// What the dump is written from. The kind and backtrace are the crash's own (the text
// report names them); the dump takes its thread, context and addresses from here.
struct DumpInput
{
    std::uint8_t kind = 0;
    std::uint32_t threadId = 0;
    std::uint32_t mainThreadId = 0;
    std::uint64_t codeAddress = 0;
    const FaultRecord* record = nullptr; // may be null
    const std::uint64_t* frames = nullptr;
    int frameCount = 0;
};
// Writes the dump to an open file. False with error set when a write fails.
bool WriteCrashDump(int fd, const DumpInput& input, std::uint32_t& error);

} // namespace platform
