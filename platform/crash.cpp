/*
 * Turns fault signals and aborts into fault records for registered handlers, and gives them the
 * means to report: guarded memory reads, module lookup, a file hash, a backtrace and a minidump
 * writer. PrepareCrashFacilities has to run before a crash, because it fills the executable path
 * and argument block start used later. PrepareThreadCrashStack works for the calling thread alone.
 * A signal passes through its trampoline to the registered handler, a fault not reported as
 * written goes on to the earlier handler, and the process then ends by that signal. Hashing and
 * dumping use static buffers, so each allows one caller at a time.
 */
#include "platform/crash.h"

#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/errors.h"
#include "platform/folders.h"

#include <algorithm>
#include <cpuid.h>
#include <sched.h>
#include <sys/utsname.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

namespace platform
{
namespace
{

// CaptureCurrentContext builds a ucontext_t directly in these bytes.
static_assert(sizeof(ucontext_t) <= sizeof(CapturedContext::bytes));

// The position of a signal here is also its index in previousFault.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
// Also the length that ~ThreadAltStack passes to munmap, so mapping and unmapping have to keep
// using the same constant.
constexpr std::size_t kAltStackBytes = 64 * 1024;
constexpr std::uint64_t kStackWindowBytes = 64 * 1024;
// The x86-64 System V ABI lets a function keep data in the 128 bytes below its stack pointer, so
// live values may lie there.
constexpr std::uint64_t kRedZoneBytes = 128;

// Atomic because a signal on another thread may read them while they are being stored; null means
// that no handler is registered.
std::atomic<FaultSignalHandler> faultHandler{nullptr};
std::atomic<AbortSignalHandler> abortHandler{nullptr};
// The actions our trampoline replaced, saved by the install and restore functions and read by
// ChainPrevious.
struct sigaction previousFault[sizeof(kFaultSignals) / sizeof(kFaultSignals[0])];
struct sigaction previousAbort;

// Taken by the first thread that calls PrepareThreadCrashStack; later threads map their own.
alignas(16) unsigned char mainAltStack[kAltStackBytes];
std::atomic<bool> mainAltStackTaken{false};

std::once_flag prepared;
// Empty until PrepareCrashFacilities has run, and also when the path could not be found.
char executablePath[1024];
std::uint64_t argumentBlockStart = 0; // the argv/environment strings of the process
// Static because it is as large as a whole alternate signal stack and could not be placed on one.
unsigned char hashBuffer[64 * 1024];

// The crash-time digest of the executable, ready without a set-up at start.
PlainSha256 executableHasher;

// ---- small helpers that are safe after a fault ----

std::uint32_t Gettid()
{
    return static_cast<std::uint32_t>(syscall(SYS_gettid));
}

// Reads our own memory without faulting on an unmapped address.
bool SafeRead(std::uint64_t address, void* out, std::size_t size)
{
    iovec local{out, size};
    iovec remote{reinterpret_cast<void*>(address), size};
    // The kernel does the copying and returns -1 or a short count where a plain load would raise
    // another signal. A short read counts as failure, though out may then hold part of the data.
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

// One line of /proc/self/maps, covering addresses from start up to but not including end. path
// points into the line buffer of ForEachMapping and is valid only during the visit, so a visitor
// that keeps it has to copy it.
struct Mapping
{
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t offset = 0;
    bool readable = false;
    const char* path = ""; // empty for anonymous memory
};

// Reads lower-case hex digits and leaves p on the first other character: "7f0-" gives 0x7F0 with p
// on the '-'. False when there is no digit at all, so callers can tell a missing number from 0.
bool ParseHex(const char*& p, std::uint64_t& value)
{
    value = 0;
    const char* begin = p;
    for (;; ++p)
    {
        const char c = *p;
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            break;
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    return p != begin;
}

// Moves past leading spaces, one field and the spaces after it, so p ends on the next field or on
// the terminator. It does not move past the end, so calling it on a line that is too short does no
// harm.
void SkipField(const char*& p)
{
    while (*p == ' ')
        ++p;
    while (*p != ' ' && *p != '\0')
        ++p;
    while (*p == ' ')
        ++p;
}

bool ParseMapping(const char* line, Mapping& mapping)
{
    const char* p = line;
    // Each test moves p, so their order is the order of the line. "00400000-00452000 r-xp 00001000
    // 08:02 1735 /usr/bin/x" gives start 0x400000, end 0x452000, offset 0x1000 and the path.
    if (!ParseHex(p, mapping.start) || *p++ != '-' || !ParseHex(p, mapping.end) || *p++ != ' ')
        return false;
    mapping.readable = p[0] == 'r';
    SkipField(p); // permissions
    if (!ParseHex(p, mapping.offset))
        return false;
    SkipField(p); // device
    SkipField(p); // inode
    // For anonymous memory p is on the terminator here, so path is empty. Names such as [stack] do
    // not begin with '/', which is how callers tell files from the rest.
    mapping.path = p;
    return true;
}

// Calls visit for every line of /proc/self/maps until it returns false. Buffers live on
// the caller's stack.
template <typename Visit> void ForEachMapping(Visit&& visit)
{
    // Plain open and read take no stdio lock and allocate nothing, which matters when the fault
    // happened inside malloc.
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char chunk[4096];
    char line[1200];
    // Kept across reads because a line can begin in one chunk and end in the next.
    std::size_t used = 0;
    bool keepGoing = true;
    for (;;)
    {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        for (ssize_t i = 0; i < got && keepGoing; ++i)
        {
            if (chunk[i] != '\n')
            {
                // Characters past 1199 are dropped. The address fields stand at the front of the
                // line, so only the end of a long path is lost.
                if (used + 1 < sizeof line)
                    line[used++] = chunk[i];
                continue;
            }
            line[used] = '\0';
            used = 0;
            Mapping mapping;
            // A line that does not parse is passed over and the walk goes on.
            if (ParseMapping(line, mapping))
                keepGoing = visit(mapping);
        }
        if (!keepGoing)
            break;
    }
    close(fd);
}


// Returns a pointer into path, not a copy: "/usr/lib/a.so" gives "a.so", and a name without a
// slash comes back whole.
const char* AfterLastSlash(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Finds the GNU build id in a block of ELF notes.
std::uint32_t BuildIdFromNotes(const unsigned char* notes, std::size_t size, std::uint8_t* out,
                               std::size_t capacity)
{
    // Walks the notes one by one and returns the number of id bytes copied, or 0 when there is no
    // build id.
    std::size_t at = 0;
    while (at + sizeof(Elf64_Nhdr) <= size)
    {
        Elf64_Nhdr header;
        std::memcpy(&header, notes + at, sizeof header);
        const std::size_t nameAt = at + sizeof header;
        // Name and descriptor are each padded to a multiple of 4. With a 12-byte header, a 4-byte
        // name and a 20-byte id, the descriptor begins at 16 and the next note at 36.
        const std::size_t descAt = nameAt + ((header.n_namesz + 3) & ~3u);
        const std::size_t next = descAt + ((header.n_descsz + 3) & ~3u);
        // Sizes that run past the block end the walk. This also happens when a caller passed only
        // the first part of a long segment.
        if (next > size || descAt > size)
            break;
        // The name length counts its terminating zero, so "GNU" has length 4 and the comparison
        // covers that zero too.
        if (header.n_type == NT_GNU_BUILD_ID && header.n_namesz == 4 &&
            std::memcmp(notes + nameAt, "GNU", 4) == 0 && header.n_descsz <= size - descAt)
        {
            const std::size_t n = std::min<std::size_t>(header.n_descsz, capacity);
            std::memcpy(out, notes + descAt, n);
            return static_cast<std::uint32_t>(n);
        }
        at = next;
    }
    return 0;
}

// Build id of the ELF object mapped at base, read through SafeRead.
std::uint32_t BuildIdOfObjectAt(std::uint64_t base, std::uint8_t* out, std::size_t capacity)
{
    Elf64_Ehdr header;
    // The program headers are copied as an array of Elf64_Phdr, so another ELF class or entry size
    // is refused before anything is read with that layout.
    if (!SafeRead(base, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize != sizeof(Elf64_Phdr))
        return 0;
    Elf64_Phdr phdrs[64];
    const std::size_t count = std::min<std::size_t>(header.e_phnum, 64);
    if (!SafeRead(base + header.e_phoff, phdrs, count * sizeof(Elf64_Phdr)))
        return 0;
    // All bits set marks "no PT_LOAD found"; 0 cannot, because it is the usual first address of a
    // position-independent object.
    std::uint64_t firstLoad = ~std::uint64_t{0};
    for (std::size_t i = 0; i < count; ++i)
        if (phdrs[i].p_type == PT_LOAD)
        {
            // Segments are mapped from a page boundary, so the address is rounded down to match
            // base.
            firstLoad = phdrs[i].p_vaddr & ~std::uint64_t{0xFFF};
            break;
        }
    if (firstLoad == ~std::uint64_t{0})
        return 0;
    // The distance between link-time and real addresses. An object linked at 0 and mapped at
    // 0x7f0000000000 has that as its bias; one linked and mapped at 0x400000 has 0.
    const std::uint64_t bias = base - firstLoad;
    for (std::size_t i = 0; i < count; ++i)
    {
        if (phdrs[i].p_type != PT_NOTE)
            continue;
        unsigned char notes[2048];
        const std::size_t size = std::min<std::size_t>(phdrs[i].p_filesz, sizeof notes);
        // A note segment that cannot be read is passed over, since a later one may hold the id.
        if (!SafeRead(bias + phdrs[i].p_vaddr, notes, size))
            continue;
        if (const std::uint32_t n = BuildIdFromNotes(notes, size, out, capacity))
            return n;
    }
    return 0;
}

// Returns 0 when the file cannot be read or is too short; StackWindow then does no cutting at the
// argument block.
std::uint64_t ReadArgumentBlockStart()
{
    // Field 48 of /proc/self/stat is arg_start; the fields are counted after the ')' that
    // closes the command name, which may hold spaces.
    char text[2048];
    const int fd = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0)
        return 0;
    text[got] = '\0';
    const char* p = std::strrchr(text, ')');
    if (p == nullptr)
        return 0;
    ++p;
    // Counting starts at 3 because the process id and the command name, fields 1 and 2, lie before
    // the ')'.
    for (int field = 3; field <= 48; ++field)
    {
        while (*p == ' ')
            ++p;
        if (field == 48)
            return std::strtoull(p, nullptr, 10);
        while (*p != ' ' && *p != '\0')
            ++p;
    }
    return 0;
}

// ---- the handlers ----

std::uint32_t AccessKind(const ucontext_t* uc)
{
    // The x86-64 page-fault error code: bit 1 write, bit 4 instruction fetch.
    const auto err = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_ERR]);
    // The results are the access kinds of a Windows access violation: 0 for a read, 1 for a write,
    // 8 for an execute. The fetch bit is tested first and decides alone.
    if (err & 0x10)
        return 8;
    return (err & 0x2) ? 1 : 0;
}

// Maps a signal and its si_code to a Windows exception code; a signal outside kFaultSignals gives
// 0.
std::uint32_t CodeForSignal(int signal, int code, std::uint64_t faultAddress, const ucontext_t* uc)
{
    switch (signal)
    {
    case SIGSEGV:
    {
        // A fault just below the stack pointer is the stack running out.
        const auto sp = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RSP]);
        // The fault has to lie from 64 KiB below the stack pointer to 255 bytes above it: for
        // 0x7ffd00010000 that is 0x7ffd00000000 to 0x7ffd000100ff. Adding on the left, not
        // subtracting from sp, avoids a wrap when sp is small. The last test keeps null-pointer
        // accesses out, even if sp itself was damaged.
        if (faultAddress + 65536 >= sp && faultAddress < sp + 256 && faultAddress >= 65536)
            return kExceptionStackOverflow;
        return kExceptionAccessViolation;
    }
    case SIGBUS:
        return kExceptionInPageError;
    case SIGILL:
        return (code == ILL_PRVOPC || code == ILL_PRVREG) ? kExceptionPrivInstruction
                                                          : kExceptionIllegalInstruction;
    case SIGFPE:
        switch (code)
        {
        case FPE_INTDIV:
            return kExceptionIntDivideByZero;
        case FPE_INTOVF:
            return kExceptionIntOverflow;
        case FPE_FLTDIV:
            return kExceptionFltDivideByZero;
        case FPE_FLTOVF:
            return kExceptionFltOverflow;
        case FPE_FLTUND:
            return kExceptionFltUnderflow;
        case FPE_FLTRES:
            return kExceptionFltInexactResult;
        // Takes FPE_FLTINV and every other code not listed above.
        default:
            return kExceptionFltInvalidOperation;
        }
    default:
        return 0;
    }
}

// Null for a signal outside the table, in which case ChainPrevious does nothing.
struct sigaction* PreviousFor(int signal)
{
    for (std::size_t i = 0; i < std::size(kFaultSignals); ++i)
        if (kFaultSignals[i] == signal)
            return &previousFault[i];
    return nullptr;
}

void ChainPrevious(int signal, siginfo_t* info, void* context)
{
    struct sigaction* previous = PreviousFor(signal);
    if (previous == nullptr)
        return;
    // sa_sigaction and sa_handler may share storage, so the flag has to decide which one is read.
    // SIG_DFL and SIG_IGN are markers and cannot be called.
    if (previous->sa_flags & SA_SIGINFO)
    {
        if (previous->sa_sigaction != nullptr)
            previous->sa_sigaction(signal, info, context);
    }
    else if (previous->sa_handler != SIG_DFL && previous->sa_handler != SIG_IGN)
    {
        previous->sa_handler(signal);
    }
}

// Describes the fault, offers it to the registered handler and ends the process. The earlier
// handler runs only if ours is absent or returned false; when it returns, the process still ends,
// so the faulting instruction is not tried again.
void OnFaultSignalTrampoline(int signal, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    const auto* uc = static_cast<const ucontext_t*>(context);
    FaultRecord record;
    const FaultRecord* pointer = nullptr;
    // A code of 0 or below means the signal was sent (kill, raise, sigqueue), not raised by
    // the processor: there is no exception context.
    if (info != nullptr && info->si_code > 0 && uc != nullptr)
    {
        const auto faultAddress = reinterpret_cast<std::uint64_t>(info->si_addr);
        record.code = CodeForSignal(signal, info->si_code, faultAddress, uc);
        record.address = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
        // Memory faults carry two values, as a Windows access violation does: a write to address
        // 0x10 gives {1, 0x10}.
        if (signal == SIGSEGV || signal == SIGBUS)
        {
            record.parameterCount = 2;
            record.parameters[0] = AccessKind(uc);
            record.parameters[1] = faultAddress;
        }
        record.signal = signal;
        record.signalCode = info->si_code;
        record.context = uc;
        // pointer stays null for a signal that was sent, so a handler has to accept null. The
        // record is a local and must not be kept after the handler returns.
        pointer = &record;
    }
    bool written = false;
    if (FaultSignalHandler handler = faultHandler.load(std::memory_order_acquire))
        written = handler(pointer);
    if (!written)
        ChainPrevious(signal, info, context);
    errno = savedErrno;
    EndProcessBySignal(signal);
}

// Passes a record even when the signal was sent, because abort and raise deliver SIGABRT that way.
// The address is the place where the thread was interrupted, not a faulting access.
void OnAbortSignalTrampoline(int signal, siginfo_t* info, void* context)
{
    const auto* uc = static_cast<const ucontext_t*>(context);
    FaultRecord record;
    record.signal = signal;
    record.signalCode = info != nullptr ? info->si_code : 0;
    record.context = uc;
    if (uc != nullptr)
        record.address = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
    if (AbortSignalHandler handler = abortHandler.load(std::memory_order_acquire))
        handler(&record);
    EndProcessBySignal(signal);
}

// Gives back the alternate stack when its thread ends. mapped stays null for the thread that uses
// mainAltStack, so the static block is not passed to munmap.
struct ThreadAltStack
{
    void* mapped = nullptr;
    bool ready = false;
    ~ThreadAltStack()
    {
        if (mapped != nullptr)
        {
            // Switched off before the unmapping; a signal in between would otherwise start on
            // memory that is gone.
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            sigaltstack(&off, nullptr);
            munmap(mapped, kAltStackBytes);
        }
    }
};
thread_local ThreadAltStack threadAltStack;

// Fits a plain function to the signature pthread_create needs; StartCrashThread passes the
// function pointer itself as the argument.
void* ThreadEntry(void* argument)
{
    auto body = reinterpret_cast<void (*)()>(argument);
    body();
    return nullptr;
}

// ---- dump writing (minidump) ----

// Every structure below is written little-endian and packed, at the offsets the minidump
// format gives them; the file is laid out by offset (pwrite), so nothing is held in memory
// beyond the fixed buffers here.
constexpr std::uint32_t kMinidumpSignature = 0x504D444D; // "MDMP"
constexpr std::uint32_t kMinidumpVersion = 0xA793;
// Stream types defined by the minidump format. The directory in WriteCrashDump has one entry for
// each, so a new stream also needs kStreamCount raised.
constexpr std::uint32_t kStreamThreadList = 3;
constexpr std::uint32_t kStreamModuleList = 4;
constexpr std::uint32_t kStreamMemoryList = 5;
constexpr std::uint32_t kStreamException = 6;
constexpr std::uint32_t kStreamSystemInfo = 7;
constexpr std::uint32_t kStreamCount = 5;
constexpr std::uint16_t kArchitectureAmd64 = 9;
constexpr std::uint32_t kPlatformLinux = 0x8201;
constexpr std::uint32_t kCodeViewBuildId = 0x4270454C; // "BpEL"
// The flag word of the saved context: this bit names the architecture, and each of the bits below
// marks one group of registers as present.
constexpr std::uint32_t kContextAmd64 = 0x100000;
constexpr std::uint32_t kContextControl = 0x1;
constexpr std::uint32_t kContextInteger = 0x2;
constexpr std::uint32_t kContextSegments = 0x4;
constexpr std::uint32_t kContextFloatingPoint = 0x8;
constexpr std::uint32_t kContextDebugRegisters = 0x10;
// Record sizes in the file. A C++ struct could differ through padding: a module record begins with
// a 64-bit field, so the compiler would round its 108 bytes up to 112.
constexpr std::size_t kContextBytes = 1232;
constexpr std::size_t kThreadBytes = 48;
constexpr std::size_t kModuleBytes = 108;
constexpr std::size_t kMemoryDescriptorBytes = 16;
constexpr std::size_t kExceptionStreamBytes = 168;
constexpr std::size_t kSystemInfoBytes = 56;
// What a dump requested without a signal reports as its exception code, as Breakpad does.
constexpr std::uint32_t kDumpRequestedCode = 0xFFFFFFFF;

// Output laid out by offset: reserve hands out room, at fills it, and append does both. ok goes
// false at the first failure and stays false, and at then writes nothing, so callers can carry on
// and test ok at the end. The descriptor stays the caller's to close.
struct DumpFile
{
    int fd;
    bool ok = true;
    std::uint32_t error = 0;
    std::uint64_t end = 0; // the first free offset

    void at(std::uint64_t offset, const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        while (ok && size > 0)
        {
            const ssize_t put = pwrite(fd, bytes, size, static_cast<off_t>(offset));
            if (put < 0 && errno == EINTR)
                continue;
            // A result of 0 for a non-empty write counts as failure, because repeating it might
            // not end.
            if (put <= 0)
            {
                ok = false;
                error = put < 0 ? Win32CodeFromErrno(errno) : 29 /* ERROR_WRITE_FAULT */;
                return;
            }
            bytes += put;
            size -= static_cast<std::size_t>(put);
            offset += static_cast<std::uint64_t>(put);
        }
    }
    // Room for size bytes at the next offset aligned to align; the caller fills it.
    std::uint32_t reserve(std::size_t size, std::uint64_t align = 4)
    {
        // Rounds up to a multiple of align, which has to be a power of two. With end 45 and align
        // 4 the offset is 48, and a size of 10 moves end to 58.
        end = (end + align - 1) & ~(align - 1);
        const std::uint64_t offset = end;
        end += size;
        // Offsets are 32-bit in the format.
        if (end > 0xFFFFFFFFull)
            ok = false;
        // Past 4 GiB this value is cut, but ok is already false, so at will not write there.
        return static_cast<std::uint32_t>(offset);
    }
    std::uint32_t append(const void* data, std::size_t size, std::uint64_t align = 4)
    {
        const std::uint32_t offset = reserve(size, align);
        at(offset, data, size);
        return offset;
    }
};

// A small little-endian record built in a fixed buffer.
template <std::size_t N> struct Block
{
    unsigned char bytes[N] = {};
    // memcpy allows fields at unaligned offsets. The bytes go out in host order, which is
    // little-endian on x86-64. The caller has to keep offset plus the size of T within N.
    template <typename T> void set(std::size_t offset, T value) { std::memcpy(bytes + offset, &value, sizeof value); }
};

// Writes a MINIDUMP_STRING (byte length, UTF-16 text, a 0 unit) of UTF-8 text.
std::uint32_t AppendString(DumpFile& out, const char* text)
{
    // Static to spare the small crash stack; a second caller at the same time would overwrite the
    // text.
    static std::uint16_t units[1100];
    std::size_t n = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    // One round stores at most units[1 + n] and units[2 + n], and this bound keeps both inside the
    // array. Longer text is cut at a whole character.
    while (*p != 0 && n + 3 < std::size(units))
    {
        // Remains for a byte that cannot begin a character, such as a stray continuation byte.
        std::uint32_t code = 0xFFFD;
        int more = 0;
        if (*p < 0x80)
            code = *p;
        else if ((*p & 0xE0) == 0xC0)
            code = *p & 0x1F, more = 1;
        else if ((*p & 0xF0) == 0xE0)
            code = *p & 0x0F, more = 2;
        else if ((*p & 0xF8) == 0xF0)
            code = *p & 0x07, more = 3;
        ++p;
        for (; more > 0; --more, ++p)
        {
            // p is not moved past the unexpected byte, so that byte begins the next character. If
            // it is the terminator, the outer loop stops there and does not read beyond it.
            if ((*p & 0xC0) != 0x80)
            {
                code = 0xFFFD;
                break;
            }
            code = (code << 6) | (*p & 0x3F);
        }
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            code = 0xFFFD;
        if (code >= 0x10000)
        {
            // U+1F600 becomes 0xF600 here; its upper bits 0x3D give D83D and its lower ten bits
            // 0x200 give DE00.
            code -= 0x10000;
            units[1 + n++] = static_cast<std::uint16_t>(0xD800 + (code >> 10));
            units[1 + n++] = static_cast<std::uint16_t>(0xDC00 + (code & 0x3FF));
        }
        else
        {
            units[1 + n++] = static_cast<std::uint16_t>(code);
        }
    }
    // units[0..1] hold the length as two 16-bit halves.
    const std::uint32_t length = static_cast<std::uint32_t>(n * 2);
    // The stored length counts bytes without the terminator: "ab" is written as length 4, four
    // bytes of text and two zero bytes, 10 in all.
    static unsigned char bytes[sizeof units + 8];
    std::memcpy(bytes, &length, 4);
    std::memcpy(bytes + 4, units + 1, n * 2);
    bytes[4 + n * 2] = 0;
    bytes[5 + n * 2] = 0;
    return out.append(bytes, 4 + n * 2 + 2);
}

// The CONTEXT_AMD64 of a thread from its ucontext_t; only the control registers when
// just a stack and instruction pointer are known.
void FillContext(Block<kContextBytes>& context, const ucontext_t* uc)
{
    if (uc == nullptr)
    {
        // With the architecture bit alone no register group is marked present, so a reader does
        // not take the zeros for register values.
        context.set<std::uint32_t>(48, kContextAmd64);
        return;
    }
    const auto& g = uc->uc_mcontext.gregs;
    auto reg = [&](int index) { return static_cast<std::uint64_t>(g[index]); };
    std::uint32_t flags = kContextAmd64 | kContextControl | kContextInteger | kContextSegments |
                          kContextDebugRegisters;
    // One 64-bit slot holds four 16-bit selectors: cs lowest, then gs, fs and ss. The saved
    // context has no ds or es, so offsets 58 and 60 stay zero.
    const std::uint64_t segments = reg(REG_CSGSFS);
    context.set<std::uint16_t>(56, static_cast<std::uint16_t>(segments));        // cs
    context.set<std::uint16_t>(62, static_cast<std::uint16_t>(segments >> 32));  // fs
    context.set<std::uint16_t>(64, static_cast<std::uint16_t>(segments >> 16));  // gs
    context.set<std::uint16_t>(66, static_cast<std::uint16_t>(segments >> 48));  // ss
    context.set<std::uint32_t>(68, static_cast<std::uint32_t>(reg(REG_EFL)));
    // The order of the dump's context, which differs from that of gregs. RSP is fifth and lands at
    // 120 + 8 * 4 = 152, RIP is last at 120 + 8 * 16 = 248; WriteCrashDump uses these two offsets
    // for waiting threads.
    const int order[] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP, REG_RSI, REG_RDI,
                         REG_R8,  REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15, REG_RIP};
    for (std::size_t i = 0; i < std::size(order); ++i)
        context.set<std::uint64_t>(120 + 8 * i, reg(order[i]));
    // The FXSAVE area the kernel (or getcontext) saved has the layout of the dump's one.
    unsigned char fx[512];
    // fpregs is a pointer and may be damaged, so it is read through SafeRead. If that fails, the
    // other registers are kept and the floating-point flag stays off.
    if (uc->uc_mcontext.fpregs != nullptr &&
        SafeRead(reinterpret_cast<std::uint64_t>(uc->uc_mcontext.fpregs), fx, sizeof fx))
    {
        std::memcpy(context.bytes + 256, fx, sizeof fx);
        std::uint32_t mxcsr;
        // MXCSR lies at offset 24 of the FXSAVE area, and the context holds a second copy at 52.
        std::memcpy(&mxcsr, fx + 24, 4);
        context.set<std::uint32_t>(52, mxcsr);
        flags |= kContextFloatingPoint;
    }
    // Written last because the floating-point bit is known only now.
    context.set<std::uint32_t>(48, flags);
}

// The window of a thread's stack the dump keeps: from just below its stack pointer (the
// red zone) up to 64 KiB, never into the process's argument and environment strings.
bool StackWindow(std::uint64_t sp, std::uint64_t& start, std::uint64_t& end)
{
    start = 0;
    end = 0;
    ForEachMapping(
        [&](const Mapping& mapping)
        {
            // The kernel lists mappings by rising address, so the first one that ends above sp
            // either holds sp or is the next one above it.
            if (mapping.end <= sp)
                return true;
            // After a stack overflow the stack pointer has left the stack (into a guard
            // page or below the main stack): the frames begin at the bottom of the
            // mapping just above it.
            if (!mapping.readable)
                return mapping.start <= sp;
            // The subtraction gives the gap between sp and the mapping, 0 when sp lies inside.
            // With a gap of 64 KiB or more the mapping is not taken for the stack of this sp, and
            // the window stays empty.
            if (mapping.start - std::min(mapping.start, sp) < kStackWindowBytes)
            {
                // For sp 0x7ffd1000 in a mapping from 0x7ffd0000 to 0x7ffe5000 the window runs
                // from 0x7ffd0f80 to 0x7ffe1000. The inner min stops the subtraction from wrapping
                // when sp is below 128.
                start = std::max(mapping.start, sp - std::min(sp, kRedZoneBytes));
                end = std::min(mapping.end, sp + kStackWindowBytes);
                if (argumentBlockStart > sp && argumentBlockStart < end)
                    end = argumentBlockStart;
            }
            return false;
        });
    // False also when no mapping matched, since both ends are still 0.
    return end > start;
}

// Copies memory into the dump; returns how many bytes were copied (up to the first page
// that cannot be read).
std::uint32_t AppendMemory(DumpFile& out, std::uint64_t start, std::uint64_t end, std::uint32_t& rva)
{
    static unsigned char chunk[4096];
    // Reserves nothing but aligns the position, so rva is where the first chunk lands. The chunks
    // below use alignment 1 to follow each other without gaps.
    rva = out.reserve(0, 16);
    std::uint64_t copied = 0;
    for (std::uint64_t at = start; at < end && out.ok;)
    {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, end - at));
        // A chunk that cannot be read whole is left out entirely, so the result counts only the
        // full chunks before it.
        if (!SafeRead(at, chunk, n))
            break;
        out.append(chunk, n, 1);
        at += n;
        copied += n;
    }
    return static_cast<std::uint32_t>(copied);
}

// Where a thread's context and stack ended up in the file, kept for the thread, exception and
// memory list streams that are written afterwards. stackBytes 0 means that no stack was saved.
struct DumpThread
{
    std::uint32_t id = 0;
    std::uint32_t contextRva = 0;
    std::uint64_t stackStart = 0;
    std::uint32_t stackBytes = 0;
    std::uint32_t stackRva = 0;
};

// Entry 0 is the crashing thread, which leaves room for 255 others.
DumpThread dumpThreads[256];

// The record that getdents64 fills. name is only the beginning of a longer zero-terminated name,
// and length is the step to the next record.
struct LinuxDirent64
{
    std::uint64_t inode;
    std::int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

// The ids of the process's threads (/proc/self/task) other than the crashing one and the
// calling one, at most capacity.
std::size_t OtherThreadIds(std::uint32_t crashing, std::uint32_t* ids, std::size_t capacity)
{
    const int fd = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const std::uint32_t self = Gettid();
    std::size_t count = 0;
    alignas(8) char buffer[4096];
    for (;;)
    {
        // The raw call fills a buffer on the stack, while opendir would allocate memory.
        const long got = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (long at = 0; at < got;)
        {
            const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + at);
            // Moved on before the tests below, so that continue cannot meet the same entry again.
            at += entry->length;
            const char* name = entry->name;
            // Leaves out "." and "..", the entries that are not thread ids.
            if (name[0] < '0' || name[0] > '9')
                continue;
            std::uint32_t id = 0;
            for (; *name >= '0' && *name <= '9'; ++name)
                id = id * 10 + static_cast<std::uint32_t>(*name - '0');
            if (id != crashing && id != self && count < capacity)
                ids[count++] = id;
        }
    }
    close(fd);
    return count;
}

// The stack and instruction pointers of a thread that waits in the kernel: the last two
// fields of /proc/self/task/<id>/syscall ("running" for a thread on a processor).
bool WaitingThreadPointers(std::uint32_t id, std::uint64_t& sp, std::uint64_t& pc)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%u/syscall", id);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[512];
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0)
        return false;
    text[got] = '\0';
    // A system call number, six arguments, sp and pc make nine fields, so ten are enough.
    const char* fields[10] = {};
    int count = 0;
    for (char* p = text; *p != '\0' && count < 10;)
    {
        while (*p == ' ' || *p == '\n')
            ++p;
        if (*p == '\0')
            break;
        fields[count++] = p;
        while (*p != ' ' && *p != '\n' && *p != '\0')
            ++p;
    }
    // "nr args... sp pc", or "-1 sp pc" for a thread blocked outside a system call.
    if (count < 3)
        return false;
    const char* spText = fields[count - 2];
    const char* pcText = fields[count - 1];
    if (std::strncmp(spText, "0x", 2) != 0 || std::strncmp(pcText, "0x", 2) != 0)
        return false;
    // ParseHex does not know the 0x prefix and would stop at the x.
    spText += 2;
    pcText += 2;
    return ParseHex(spText, sp) && ParseHex(pcText, pc) && sp != 0 && pc != 0;
}

// No member initialisers: the table is zero as static storage, and an initialiser would have the
// program write all of its 260 KiB as it starts.
struct DumpModule
{
    std::uint64_t base;
    std::uint64_t end;
    char path[1024];
};
DumpModule dumpModules[256];

// Fills dumpModules from the memory map and returns the number of entries. Modules beyond the size
// of the table are left out.
std::size_t CollectModules()
{
    std::size_t count = 0;
    ForEachMapping(
        [&](const Mapping& mapping)
        {
            if (mapping.path[0] != '/')
                return true;
            // Later segments of one file extend its entry: 0x10000-0x12000 followed by
            // 0x12000-0x15000 becomes one module from 0x10000 to 0x15000. Anonymous memory in
            // between was passed over above and does not split it.
            if (count > 0 && std::strcmp(dumpModules[count - 1].path, mapping.path) == 0)
            {
                dumpModules[count - 1].end = mapping.end;
                return true;
            }
            // An entry starts only at file offset 0, where the ELF header is. The magic check
            // below then drops mapped data files.
            if (mapping.offset != 0 || !mapping.readable || count == std::size(dumpModules))
                return true;
            unsigned char magic[4];
            if (!SafeRead(mapping.start, magic, sizeof magic) || std::memcmp(magic, ELFMAG, SELFMAG) != 0)
                return true;
            DumpModule& module = dumpModules[count++];
            module.base = mapping.start;
            module.end = mapping.end;
            CopyText(module.path, sizeof module.path, mapping.path);
            return true;
        });
    return count;
}

void WriteSystemInfo(DumpFile& out, std::uint32_t& rva)
{
    Block<kSystemInfoBytes> info;
    info.set<std::uint16_t>(0, kArchitectureAmd64);
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // The processor returns its vendor text in the order ebx, edx, ecx, and it is stored in that
    // order.
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx))
    {
        info.set<std::uint32_t>(32, ebx);
        info.set<std::uint32_t>(36, edx);
        info.set<std::uint32_t>(40, ecx);
    }
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx))
    {
        // For eax 0x000906EA the family is 6, the model 0xE with extended part 9 makes 0x9E, and
        // the stepping is 0xA, so offset 4 receives 0x9E0A. The extended family is added only when
        // the basic one is 0xF.
        std::uint32_t family = (eax >> 8) & 0xF;
        std::uint32_t model = (eax >> 4) & 0xF;
        if (family == 0xF)
            family += (eax >> 20) & 0xFF;
        if (family >= 6)
            model |= ((eax >> 16) & 0xF) << 4;
        info.set<std::uint16_t>(2, static_cast<std::uint16_t>(family));
        info.set<std::uint16_t>(4, static_cast<std::uint16_t>((model << 8) | (eax & 0xF)));
        info.set<std::uint32_t>(44, eax);
        info.set<std::uint32_t>(48, edx);
    }
    cpu_set_t cpus;
    // Counts the processors this thread may run on. The field is one byte, hence the limit of 255.
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0)
        info.set<std::uint8_t>(6, static_cast<std::uint8_t>(std::min(CPU_COUNT(&cpus), 255)));
    info.set<std::uint8_t>(7, 1); // a workstation
    utsname names{};
    char csd[600] = "";
    if (uname(&names) == 0)
    {
        // "6.1.0-18-amd64" gives 6, 1, 0.
        const char* p = names.release;
        std::uint32_t parts[3] = {};
        for (int i = 0; i < 3; ++i)
        {
            while (*p >= '0' && *p <= '9')
                parts[i] = parts[i] * 10 + static_cast<std::uint32_t>(*p++ - '0');
            // Any character other than a dot ends the version, and parts not reached stay 0:
            // "6.8-rc1" gives 6, 8, 0.
            if (*p != '.')
                break;
            ++p;
        }
        info.set<std::uint32_t>(8, parts[0]);
        info.set<std::uint32_t>(12, parts[1]);
        info.set<std::uint32_t>(16, parts[2]);
        std::snprintf(csd, sizeof csd, "%s %s %s %s", names.sysname, names.release, names.version,
                      names.machine);
    }
    info.set<std::uint32_t>(20, kPlatformLinux);
    // The record is written twice: the first time fixes its place, and the second adds the offset
    // of the text, which is known only after AppendString.
    rva = out.append(info.bytes, sizeof info.bytes, 8);
    info.set<std::uint32_t>(24, AppendString(out, csd));
    out.at(rva, info.bytes, sizeof info.bytes);
}

} // namespace

// Registers the two handlers and puts the trampolines in place. It should run once: a second call
// would save our own trampoline as the earlier action. True only if every signal was set.
bool InstallCrashSignalHandlers(FaultSignalHandler onFault, AbortSignalHandler onAbort)
{
    // Stored before the first sigaction, so a signal that arrives in between already finds its
    // handler.
    faultHandler.store(onFault, std::memory_order_release);
    abortHandler.store(onAbort, std::memory_order_release);
    bool ok = true;
    struct sigaction action
    {
    };
    sigemptyset(&action.sa_mask);
    // SA_ONSTACK is what lets the handler run after a stack overflow. SA_NODEFER leaves the signal
    // unblocked, so a second fault inside the handler enters the trampoline again.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    action.sa_sigaction = OnFaultSignalTrampoline;
    // ok stands last in the expression, so one failure does not keep the remaining signals from
    // being set.
    for (std::size_t i = 0; i < std::size(kFaultSignals); ++i)
        ok = sigaction(kFaultSignals[i], &action, &previousFault[i]) == 0 && ok;
    struct sigaction abortAction
    {
    };
    sigemptyset(&abortAction.sa_mask);
    // Without SA_NODEFER the signal stays blocked while its handler runs; EndProcessBySignal
    // unblocks it.
    abortAction.sa_flags = SA_SIGINFO | SA_ONSTACK;
    abortAction.sa_sigaction = OnAbortSignalTrampoline;
    ok = sigaction(SIGABRT, &abortAction, &previousAbort) == 0 && ok;
    return ok;
}

// Puts our trampoline back where other code has replaced it. Returns true if nothing had to be
// replaced; displaced receives the address of the first foreign handler, or 0 if there was none to
// call. SIGABRT is not looked at.
bool RestoreCrashSignalHandlers(std::uint64_t& displaced)
{
    displaced = 0;
    bool inFront = true;
    for (std::size_t i = 0; i < std::size(kFaultSignals); ++i)
    {
        struct sigaction current
        {
        };
        // With a null action sigaction only reports the current one.
        if (sigaction(kFaultSignals[i], nullptr, &current) != 0)
            continue;
        const bool ours = (current.sa_flags & SA_SIGINFO) && current.sa_sigaction == OnFaultSignalTrampoline;
        if (ours)
            continue;
        inFront = false;
        if (displaced == 0)
        {
            if (current.sa_flags & SA_SIGINFO)
                displaced = reinterpret_cast<std::uint64_t>(current.sa_sigaction);
            else if (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN)
                displaced = reinterpret_cast<std::uint64_t>(current.sa_handler);
        }
        struct sigaction action
        {
        };
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        action.sa_sigaction = OnFaultSignalTrampoline;
        // The displaced action becomes the previous one, so ChainPrevious still reaches it.
        sigaction(kFaultSignals[i], &action, &previousFault[i]);
    }
    return inFront;
}

// Registers an alternate signal stack for the calling thread, since the kernel keeps that setting
// per thread. Repeated calls on one thread return true without doing anything.
bool PrepareThreadCrashStack()
{
    if (threadAltStack.ready)
        return true;
    void* memory = nullptr;
    bool expected = false;
    // The exchange succeeds for exactly one caller, so two threads cannot share the static block.
    if (mainAltStackTaken.compare_exchange_strong(expected, true))
    {
        memory = mainAltStack;
    }
    else
    {
        memory = mmap(nullptr, kAltStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return false;
        // Noted before sigaltstack, so the mapping is released at the end of the thread even if
        // that call fails.
        threadAltStack.mapped = memory;
    }
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kAltStackBytes;
    stack.ss_flags = 0;
    if (sigaltstack(&stack, nullptr) != 0)
        return false;
    threadAltStack.ready = true;
    return true;
}

bool StartCrashThread(void (*body)(), std::size_t stackBytes)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    pthread_attr_setstacksize(&attributes, stackBytes);
    // No one joins this thread, so it has to release its own resources.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const bool ok = pthread_create(&thread, &attributes, ThreadEntry, reinterpret_cast<void*>(body)) == 0;
    pthread_attr_destroy(&attributes);
    return ok;
}

void SleepForever()
{
    // pause returns after each handled signal, hence the loop.
    for (;;)
        pause();
}

// Ends the process by the signal itself, so that the parent sees the true cause and the system may
// write a core file.
void EndProcessBySignal(int signal)
{
    struct sigaction action
    {
    };
    sigemptyset(&action.sa_mask);
    // The default action has to be back before the signal is sent, or the trampoline would run
    // again.
    action.sa_handler = SIG_DFL;
    sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    // Inside a handler the signal may be blocked, and a blocked one would only stay pending.
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    syscall(SYS_tgkill, getpid(), Gettid(), signal);
    // Reached only if the signal did not end the process. Shells use the same number: signal 11
    // gives 139.
    _exit(128 + signal);
}

void CaptureCurrentContext(FaultRecord& record, CapturedContext& storage, std::uint32_t code,
                           std::uint64_t address)
{
    auto* uc = reinterpret_cast<ucontext_t*>(storage.bytes);
    // Records the registers as they are inside this function. The result holds a pointer to its
    // own floating-point area, so storage has to stay in place as long as record is used.
    getcontext(uc);
    record = FaultRecord{};
    record.code = code;
    record.address = address;
    record.context = uc;
}

// Copies at most size - 1 bytes and always terminates: with size 5, "abcdef" becomes "abcd". A
// size of 0 writes nothing, and text must not be null.
void CopyText(char* out, std::size_t size, const char* text)
{
    if (size == 0)
        return;
    std::size_t n = std::strlen(text);
    if (n >= size)
        n = size - 1;
    std::memcpy(out, text, n);
    out[n] = '\0';
}

void PrepareCrashFacilities()
{
    std::call_once(prepared,
                   []
                   {
                       // The first backtrace loads the unwinder library; do it now, not after a fault.
                       // One frame is enough for that: each frame more reads the unwind records of
                       // one more function, pages of the executable nothing else reads at the start.
                       void* frames[1];
                       backtrace(frames, 1);
                       // The path goes into a fixed buffer, so crash code can read it without
                       // allocating. If it is unknown, the buffer stays empty and
                       // HashExecutableFileHex returns false.
                       if (auto path = ExecutablePath())
                           CopyText(executablePath, sizeof executablePath, path->c_str());
                       // Takes the UTC offset that crash-time clocks use without the zone lock.
                       (void)GetLocalTime();
                       argumentBlockStart = ReadArgumentBlockStart();
                   });
}

const char* CrashExecutablePath()
{
    return executablePath;
}

// Reads the build id of the running program from its own loaded headers, without opening a file.
// True with buildIdLength 0 means that the headers were found but hold no id.
bool ReadExecutableImageFacts(ImageFacts& facts)
{
    facts = ImageFacts{};
    const auto* phdrs = reinterpret_cast<const Elf64_Phdr*>(getauxval(AT_PHDR));
    const std::size_t count = getauxval(AT_PHNUM);
    if (phdrs == nullptr || count == 0)
        return false;
    std::uint64_t bias = 0;
    bool haveBias = false;
    for (std::size_t i = 0; i < count; ++i)
        if (phdrs[i].p_type == PT_PHDR)
        {
            // PT_PHDR gives the link-time address of this same table. A table found at
            // 0x555555554040 with p_vaddr 0x40 gives the bias 0x555555554000.
            bias = reinterpret_cast<std::uint64_t>(phdrs) - phdrs[i].p_vaddr;
            haveBias = true;
        }
    if (!haveBias)
        return false;
    for (std::size_t i = 0; i < count; ++i)
    {
        if (phdrs[i].p_type != PT_NOTE)
            continue;
        const auto* notes = reinterpret_cast<const unsigned char*>(bias + phdrs[i].p_vaddr);
        facts.buildIdLength = BuildIdFromNotes(notes, phdrs[i].p_filesz, facts.buildId, sizeof facts.buildId);
        if (facts.buildIdLength > 0)
            break;
    }
    return true;
}

// Finds the file mapped at address and the address where that file begins. On false, base and path
// are left untouched.
bool ModulePathOfAddress(std::uint64_t address, std::uint64_t& base, char* path, std::size_t pathSize)
{
    bool found = false;
    std::uint64_t objectBase = 0;
    char objectPath[1024] = "";
    ForEachMapping(
        [&](const Mapping& mapping)
        {
            // Remembers the latest file seen from its start; the segment that holds address
            // usually comes later in the list.
            if (mapping.offset == 0 && mapping.path[0] == '/')
            {
                objectBase = mapping.start;
                CopyText(objectPath, sizeof objectPath, mapping.path);
            }
            if (address < mapping.start || address >= mapping.end)
                return true;
            if (mapping.path[0] == '/')
            {
                found = true;
                // If the start of this file was not the last one seen, the base is worked out from
                // the offset: a mapping at 0x7f0000021000 with offset 0x21000 gives
                // 0x7f0000000000.
                base =
                    std::strcmp(objectPath, mapping.path) == 0 ? objectBase : mapping.start - mapping.offset;
                CopyText(path, pathSize, mapping.path);
            }
            // Mappings do not overlap, so the walk ends here even when the address is in anonymous
            // memory.
            return false;
        });
    return found;
}

bool ModuleOfAddress(std::uint64_t address, std::uint64_t& base, char* name, std::size_t nameSize)
{
    char path[1024];
    if (!ModulePathOfAddress(address, base, path, sizeof path))
        return false;
    CopyText(name, nameSize, AfterLastSlash(path));
    return true;
}

// hex65 needs room for 64 digits and a terminator; it is an empty string whenever the result is
// false.
bool HashExecutableFileHex(char* hex65)
{
    hex65[0] = '\0';
    if (executablePath[0] == '\0')
        return false;
    const int fd = open(executablePath, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = true;
    for (;;)
    {
        const ssize_t got = read(fd, hashBuffer, sizeof hashBuffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            ok = false;
        if (got <= 0)
            break;
        executableHasher.update(std::span<const std::uint8_t>(hashBuffer, static_cast<std::size_t>(got)));
    }
    close(fd);
    const Sha256Digest digest = executableHasher.finish();
    if (!ok)
        return false;
    static const char digits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < digest.size(); ++i)
    {
        // The high half of the byte comes first: 0x3F becomes "3F".
        hex65[2 * i] = digits[digest[i] >> 4];
        hex65[2 * i + 1] = digits[digest[i] & 0xF];
    }
    hex65[64] = '\0';
    return true;
}

int CrashCreateNewFile(const char* path, std::uint32_t& error)
{
    // O_EXCL makes the call fail if the file exists, so an earlier file is not overwritten. Mode
    // 0600 keeps the contents, which may include process memory, from other users.
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    error = fd < 0 ? Win32CodeFromErrno(errno) : 0;
    return fd;
}

bool CrashWriteAll(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0)
    {
        const ssize_t put = write(fd, bytes, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

void CrashCloseFile(int fd)
{
    // Accepts the negative result of a failed CrashCreateNewFile.
    if (fd >= 0)
        close(fd);
}

// Tests by creating a file, because permission bits do not show a read-only mount. The process id
// in the name keeps two processes from using the same probe file.
bool ProbeWritableFolder(const char* folder)
{
    if (folder == nullptr || folder[0] == '\0')
        return false;
    char path[1024];
    const int n = std::snprintf(path, sizeof path, "%s/crash-probe-%lu.tmp", folder,
                                static_cast<unsigned long>(getpid()));
    // A cut path would name a different file, so it is refused.
    if (n <= 0 || n >= static_cast<int>(sizeof path))
        return false;
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    close(fd);
    unlink(path);
    return true;
}

// Fills at most capacity entries and no more than 128. PrepareCrashFacilities has to have run, so
// that the unwinder is already loaded.
int CaptureBacktrace(std::uint64_t* frames, int capacity)
{
    void* raw[128];
    const int n = backtrace(raw, std::min(capacity, 128));
    for (int i = 0; i < n; ++i)
        frames[i] = reinterpret_cast<std::uint64_t>(raw[i]);
    return n < 0 ? 0 : n;
}

// Writes contexts and stacks first, then the lists that point to them, and the directory and
// header last. fd has to allow pwrite at any offset. error is 0 on success and a Windows code
// otherwise.
bool WriteCrashDump(int fd, const DumpInput& input, std::uint32_t& error)
{
    DumpFile out{fd};
    struct Entry
    {
        std::uint32_t type;
        std::uint32_t size;
        std::uint32_t rva;
    } directory[kStreamCount] = {};
    // Keeps the first 32 + 5 * 12 = 92 bytes for header and directory; the system information then
    // starts at 96, the next multiple of 8.
    out.reserve(32 + sizeof directory);

    WriteSystemInfo(out, directory[0].rva);
    directory[0].type = kStreamSystemInfo;
    directory[0].size = kSystemInfoBytes;

    // The crashing thread first, with the context of its fault (or of the call that
    // captured it); then every other thread with the stack and instruction pointers it
    // waits at in the kernel (a thread that is running has no context here). The thread
    // writing the dump is left out.
    const FaultRecord* record = input.record;
    const auto* uc = record != nullptr ? static_cast<const ucontext_t*>(record->context) : nullptr;
    // One fewer than dumpThreads, because entry 0 belongs to the crashing thread.
    static std::uint32_t otherIds[std::size(dumpThreads) - 1];
    const std::size_t threadCount = 1 + OtherThreadIds(input.threadId, otherIds, std::size(otherIds));
    static Block<kContextBytes> context;
    for (std::size_t i = 0; i < threadCount && out.ok; ++i)
    {
        DumpThread& thread = dumpThreads[i];
        thread = DumpThread{};
        context = {};
        std::uint64_t sp = 0;
        if (i == 0)
        {
            thread.id = input.threadId;
            FillContext(context, uc);
            if (uc != nullptr)
                sp = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RSP]);
        }
        else
        {
            thread.id = otherIds[i - 1];
            std::uint64_t pc = 0;
            // Unless the kernel reports both pointers, the context is marked as holding no
            // registers and no stack is saved.
            context.set<std::uint32_t>(48, kContextAmd64);
            if (WaitingThreadPointers(thread.id, sp, pc))
            {
                context.set<std::uint32_t>(48, kContextAmd64 | kContextControl);
                context.set<std::uint64_t>(152, sp);
                context.set<std::uint64_t>(248, pc);
            }
        }
        thread.contextRva = out.append(context.bytes, sizeof context.bytes, 16);
        std::uint64_t stackEnd = 0;
        if (sp != 0 && StackWindow(sp, thread.stackStart, stackEnd))
            thread.stackBytes = AppendMemory(out, thread.stackStart, stackEnd, thread.stackRva);
    }
    const DumpThread& crashing = dumpThreads[0];

    {
        // Three threads make a list of 4 + 3 * 48 = 148 bytes.
        const auto listSize = static_cast<std::uint32_t>(4 + threadCount * kThreadBytes);
        const std::uint32_t listRva = out.reserve(listSize);
        const auto n = static_cast<std::uint32_t>(threadCount);
        out.at(listRva, &n, 4);
        for (std::size_t i = 0; i < threadCount; ++i)
        {
            const DumpThread& thread = dumpThreads[i];
            Block<kThreadBytes> entry;
            entry.set<std::uint32_t>(0, thread.id);
            entry.set<std::uint64_t>(24, thread.stackStart);
            entry.set<std::uint32_t>(32, thread.stackBytes);
            entry.set<std::uint32_t>(36, thread.stackRva);
            entry.set<std::uint32_t>(40, static_cast<std::uint32_t>(kContextBytes));
            entry.set<std::uint32_t>(44, thread.contextRva);
            out.at(listRva + 4 + i * kThreadBytes, entry.bytes, sizeof entry.bytes);
        }
        directory[1] = {kStreamThreadList, listSize, listRva};
    }

    {
        // On Linux the exception code is the signal, its flags the signal's code.
        Block<kExceptionStreamBytes> exception;
        exception.set<std::uint32_t>(0, crashing.id);
        exception.set<std::uint32_t>(8, record != nullptr && record->signal != 0
                                            ? static_cast<std::uint32_t>(record->signal)
                                            : kDumpRequestedCode);
        if (record != nullptr)
        {
            exception.set<std::uint32_t>(12, static_cast<std::uint32_t>(record->signalCode));
            // A record without an address falls back to the one supplied by the caller.
            exception.set<std::uint64_t>(24, record->address != 0 ? record->address : input.codeAddress);
            exception.set<std::uint32_t>(32, record->parameterCount);
            for (std::uint32_t i = 0; i < record->parameterCount && i < 2; ++i)
                exception.set<std::uint64_t>(40 + 8 * i, record->parameters[i]);
        }
        else
        {
            exception.set<std::uint64_t>(24, input.codeAddress);
        }
        exception.set<std::uint32_t>(160, static_cast<std::uint32_t>(kContextBytes));
        exception.set<std::uint32_t>(164, crashing.contextRva);
        directory[2] = {kStreamException, sizeof exception.bytes,
                        out.append(exception.bytes, sizeof exception.bytes)};
    }

    {
        // Every loaded ELF object with its GNU build id as a CodeView record.
        const std::size_t count = CollectModules();
        const std::uint32_t listSize = static_cast<std::uint32_t>(4 + count * kModuleBytes);
        const std::uint32_t listRva = out.reserve(listSize);
        const auto n = static_cast<std::uint32_t>(count);
        out.at(listRva, &n, 4);
        for (std::size_t i = 0; i < count && out.ok; ++i)
        {
            const DumpModule& module = dumpModules[i];
            Block<kModuleBytes> entry;
            entry.set<std::uint64_t>(0, module.base);
            entry.set<std::uint32_t>(8, static_cast<std::uint32_t>(module.end - module.base));
            // The name and the build id go behind the reserved list, and the entry is then written
            // into its slot with their offsets.
            entry.set<std::uint32_t>(20, AppendString(out, module.path));
            Block<4 + 32> codeView;
            codeView.set<std::uint32_t>(0, kCodeViewBuildId);
            // An object without a build id still gets a record, with only the 4-byte signature; a
            // 20-byte id makes it 24 bytes.
            const std::uint32_t idLength = BuildIdOfObjectAt(module.base, codeView.bytes + 4, 32);
            entry.set<std::uint32_t>(76, 4 + idLength);
            entry.set<std::uint32_t>(80, out.append(codeView.bytes, 4 + idLength));
            out.at(listRva + 4 + i * kModuleBytes, entry.bytes, sizeof entry.bytes);
        }
        directory[3] = {kStreamModuleList, listSize, listRva};
    }

    {
        // The stack windows, as the memory the debugger reads.
        const std::uint32_t listRva = out.reserve(4);
        // Counted while writing, because threads without a saved stack have no range; the number
        // is filled in afterwards.
        std::uint32_t ranges = 0;
        for (std::size_t i = 0; i < threadCount; ++i)
        {
            const DumpThread& thread = dumpThreads[i];
            if (thread.stackBytes == 0)
                continue;
            Block<kMemoryDescriptorBytes> range;
            range.set<std::uint64_t>(0, thread.stackStart);
            range.set<std::uint32_t>(8, thread.stackBytes);
            // Refers to the bytes AppendMemory has already written, so the stack is stored once.
            range.set<std::uint32_t>(12, thread.stackRva);
            out.append(range.bytes, sizeof range.bytes, 1);
            ++ranges;
        }
        out.at(listRva, &ranges, 4);
        directory[4] = {kStreamMemoryList, static_cast<std::uint32_t>(4 + ranges * kMemoryDescriptorBytes),
                        listRva};
    }

    // The header last: a dump cut short has no valid signature.
    Block<32> header;
    header.set<std::uint32_t>(0, kMinidumpSignature);
    header.set<std::uint32_t>(4, kMinidumpVersion);
    header.set<std::uint32_t>(8, kStreamCount);
    header.set<std::uint32_t>(12, 32);
    header.set<std::uint32_t>(20, static_cast<std::uint32_t>(time(nullptr)));
    out.at(32, directory, sizeof directory);
    if (out.ok)
        out.at(0, header.bytes, sizeof header.bytes);
    // ok can be false without a failed write, when the file outgrew 32-bit offsets; that case also
    // reports 29.
    error = out.ok ? 0 : (out.error != 0 ? out.error : 29 /* ERROR_WRITE_FAULT */);
    return out.ok;
}

} // namespace platform
