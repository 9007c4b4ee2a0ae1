#include "platform/crash.h"

#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/errors.h"
#include "platform/folders.h"

#include <algorithm>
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

static_assert(sizeof(ucontext_t) <= sizeof(CapturedContext::bytes));

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr std::size_t kAltStackBytes = 64 * 1024;
constexpr std::uint64_t kStackWindowBytes = 64 * 1024;
constexpr std::uint64_t kRedZoneBytes = 128;

std::atomic<FaultSignalHandler> faultHandler{nullptr};
std::atomic<AbortSignalHandler> abortHandler{nullptr};
struct sigaction previousFault[sizeof(kFaultSignals) / sizeof(kFaultSignals[0])];
struct sigaction previousAbort;

alignas(16) unsigned char mainAltStack[kAltStackBytes];
std::atomic<bool> mainAltStackTaken{false};

std::once_flag prepared;
char executablePath[1024];
std::uint64_t argumentBlockStart = 0; // the argv/environment strings of the process
Sha256Hasher* executableHasher = nullptr;
unsigned char hashBuffer[64 * 1024];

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
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

struct Mapping
{
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t offset = 0;
    bool readable = false;
    const char* path = ""; // empty for anonymous memory
};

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
    if (!ParseHex(p, mapping.start) || *p++ != '-' || !ParseHex(p, mapping.end) || *p++ != ' ')
        return false;
    mapping.readable = p[0] == 'r';
    SkipField(p); // permissions
    if (!ParseHex(p, mapping.offset))
        return false;
    SkipField(p); // device
    SkipField(p); // inode
    mapping.path = p;
    return true;
}

// Calls visit for every line of /proc/self/maps until it returns false. Buffers live on
// the caller's stack.
template <typename Visit> void ForEachMapping(Visit&& visit)
{
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char chunk[4096];
    char line[1200];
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
                if (used + 1 < sizeof line)
                    line[used++] = chunk[i];
                continue;
            }
            line[used] = '\0';
            used = 0;
            Mapping mapping;
            if (ParseMapping(line, mapping))
                keepGoing = visit(mapping);
        }
        if (!keepGoing)
            break;
    }
    close(fd);
}


const char* AfterLastSlash(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Finds the GNU build id in a block of ELF notes.
std::uint32_t BuildIdFromNotes(const unsigned char* notes, std::size_t size, std::uint8_t* out,
                               std::size_t capacity)
{
    std::size_t at = 0;
    while (at + sizeof(Elf64_Nhdr) <= size)
    {
        Elf64_Nhdr header;
        std::memcpy(&header, notes + at, sizeof header);
        const std::size_t nameAt = at + sizeof header;
        const std::size_t descAt = nameAt + ((header.n_namesz + 3) & ~3u);
        const std::size_t next = descAt + ((header.n_descsz + 3) & ~3u);
        if (next > size || descAt > size)
            break;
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
    if (!SafeRead(base, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize != sizeof(Elf64_Phdr))
        return 0;
    Elf64_Phdr phdrs[64];
    const std::size_t count = std::min<std::size_t>(header.e_phnum, 64);
    if (!SafeRead(base + header.e_phoff, phdrs, count * sizeof(Elf64_Phdr)))
        return 0;
    std::uint64_t firstLoad = ~std::uint64_t{0};
    for (std::size_t i = 0; i < count; ++i)
        if (phdrs[i].p_type == PT_LOAD)
        {
            firstLoad = phdrs[i].p_vaddr & ~std::uint64_t{0xFFF};
            break;
        }
    if (firstLoad == ~std::uint64_t{0})
        return 0;
    const std::uint64_t bias = base - firstLoad;
    for (std::size_t i = 0; i < count; ++i)
    {
        if (phdrs[i].p_type != PT_NOTE)
            continue;
        unsigned char notes[2048];
        const std::size_t size = std::min<std::size_t>(phdrs[i].p_filesz, sizeof notes);
        if (!SafeRead(bias + phdrs[i].p_vaddr, notes, size))
            continue;
        if (const std::uint32_t n = BuildIdFromNotes(notes, size, out, capacity))
            return n;
    }
    return 0;
}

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
    if (err & 0x10)
        return 8;
    return (err & 0x2) ? 1 : 0;
}

std::uint32_t CodeForSignal(int signal, int code, std::uint64_t faultAddress, const ucontext_t* uc)
{
    switch (signal)
    {
    case SIGSEGV:
    {
        // A fault just below the stack pointer is the stack running out.
        const auto sp = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RSP]);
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
        default:
            return kExceptionFltInvalidOperation;
        }
    default:
        return 0;
    }
}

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
        if (signal == SIGSEGV || signal == SIGBUS)
        {
            record.parameterCount = 2;
            record.parameters[0] = AccessKind(uc);
            record.parameters[1] = faultAddress;
        }
        record.signal = signal;
        record.signalCode = info->si_code;
        record.context = uc;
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

struct ThreadAltStack
{
    void* mapped = nullptr;
    bool ready = false;
    ~ThreadAltStack()
    {
        if (mapped != nullptr)
        {
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            sigaltstack(&off, nullptr);
            munmap(mapped, kAltStackBytes);
        }
    }
};
thread_local ThreadAltStack threadAltStack;

void* ThreadEntry(void* argument)
{
    auto body = reinterpret_cast<void (*)()>(argument);
    body();
    return nullptr;
}

// ---- dump writing ----

constexpr std::uint32_t kDumpVersion = 1;
enum DumpRecord : std::uint32_t
{
    kRecordCrash = 1,
    kRecordRegisters = 2,
    kRecordBacktrace = 3,
    kRecordThreads = 4,
    kRecordModules = 5,
    kRecordStack = 6,
    kRecordEnd = 0xFFFF,
};

struct DumpWriter
{
    int fd;
    bool ok = true;
    std::uint32_t error = 0;
    off_t recordStart = -1;

    void put(const void* data, std::size_t size)
    {
        if (ok && size > 0 && !CrashWriteAll(fd, data, size))
        {
            ok = false;
            error = Win32CodeFromErrno(errno);
        }
    }
    template <typename T> void value(const T& v) { put(&v, sizeof v); }
    void begin(std::uint32_t type)
    {
        recordStart = lseek(fd, 0, SEEK_CUR);
        const std::uint32_t reserved = 0;
        const std::uint64_t length = 0;
        value(type);
        value(reserved);
        value(length);
    }
    void end()
    {
        const off_t now = lseek(fd, 0, SEEK_CUR);
        if (!ok || recordStart < 0 || now < 0)
        {
            ok = false;
            return;
        }
        const std::uint64_t length = static_cast<std::uint64_t>(now - recordStart) - 16;
        if (pwrite(fd, &length, sizeof length, recordStart + 8) != static_cast<ssize_t>(sizeof length))
        {
            ok = false;
            error = Win32CodeFromErrno(errno);
        }
    }
};

struct LinuxDirent64
{
    std::uint64_t inode;
    std::int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

void WriteThreadIds(DumpWriter& out)
{
    const int fd = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    alignas(8) char buffer[4096];
    for (;;)
    {
        const long got = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (long at = 0; at < got;)
        {
            const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + at);
            at += entry->length;
            const char* name = entry->name;
            if (name[0] < '0' || name[0] > '9')
                continue;
            std::uint32_t id = 0;
            for (; *name >= '0' && *name <= '9'; ++name)
                id = id * 10 + static_cast<std::uint32_t>(*name - '0');
            out.value(id);
        }
    }
    close(fd);
}

struct ModuleEntry
{
    bool open = false;
    std::uint64_t base = 0;
    std::uint64_t end = 0;
    char path[1024];
};

void FlushModule(DumpWriter& out, ModuleEntry& module)
{
    if (!module.open)
        return;
    module.open = false;
    std::uint8_t buildId[32];
    const std::uint32_t idLength = BuildIdOfObjectAt(module.base, buildId, sizeof buildId);
    const std::uint32_t pathLength = static_cast<std::uint32_t>(std::strlen(module.path));
    out.value(module.base);
    out.value(module.end);
    out.value(idLength);
    out.value(pathLength);
    out.put(buildId, idLength);
    out.put(module.path, pathLength);
}

void WriteModules(DumpWriter& out)
{
    ModuleEntry module;
    ForEachMapping(
        [&](const Mapping& mapping)
        {
            if (mapping.path[0] != '/')
                return true;
            if (module.open && std::strcmp(module.path, mapping.path) == 0)
            {
                module.end = mapping.end;
                return true;
            }
            if (mapping.offset != 0 || !mapping.readable)
                return true;
            unsigned char magic[4];
            if (!SafeRead(mapping.start, magic, sizeof magic) || std::memcmp(magic, ELFMAG, SELFMAG) != 0)
                return true;
            FlushModule(out, module);
            module.open = true;
            module.base = mapping.start;
            module.end = mapping.end;
            CopyText(module.path, sizeof module.path, mapping.path);
            return true;
        });
    FlushModule(out, module);
}

void WriteStack(DumpWriter& out, std::uint64_t sp)
{
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    ForEachMapping(
        [&](const Mapping& mapping)
        {
            if (sp < mapping.start || sp >= mapping.end)
                return true;
            if (mapping.readable)
            {
                start = std::max(mapping.start, sp - std::min(sp, kRedZoneBytes));
                end = std::min(mapping.end, sp + kStackWindowBytes);
                // Never the process's argument and environment strings at the top of the
                // main thread's stack.
                if (argumentBlockStart > sp && argumentBlockStart < end)
                    end = argumentBlockStart;
            }
            return false;
        });
    if (end <= start)
        return;
    out.begin(kRecordStack);
    out.value(start);
    unsigned char chunk[4096];
    for (std::uint64_t at = start; at < end && out.ok;)
    {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, end - at));
        if (!SafeRead(at, chunk, n))
            break;
        out.put(chunk, n);
        at += n;
    }
    out.end();
}

} // namespace

bool InstallCrashSignalHandlers(FaultSignalHandler onFault, AbortSignalHandler onAbort)
{
    faultHandler.store(onFault, std::memory_order_release);
    abortHandler.store(onAbort, std::memory_order_release);
    bool ok = true;
    struct sigaction action
    {
    };
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    action.sa_sigaction = OnFaultSignalTrampoline;
    for (std::size_t i = 0; i < std::size(kFaultSignals); ++i)
        ok = sigaction(kFaultSignals[i], &action, &previousFault[i]) == 0 && ok;
    struct sigaction abortAction
    {
    };
    sigemptyset(&abortAction.sa_mask);
    abortAction.sa_flags = SA_SIGINFO | SA_ONSTACK;
    abortAction.sa_sigaction = OnAbortSignalTrampoline;
    ok = sigaction(SIGABRT, &abortAction, &previousAbort) == 0 && ok;
    return ok;
}

bool RestoreCrashSignalHandlers(std::uint64_t& displaced)
{
    displaced = 0;
    bool inFront = true;
    for (std::size_t i = 0; i < std::size(kFaultSignals); ++i)
    {
        struct sigaction current
        {
        };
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
        sigaction(kFaultSignals[i], &action, &previousFault[i]);
    }
    return inFront;
}

bool PrepareThreadCrashStack()
{
    if (threadAltStack.ready)
        return true;
    void* memory = nullptr;
    bool expected = false;
    if (mainAltStackTaken.compare_exchange_strong(expected, true))
    {
        memory = mainAltStack;
    }
    else
    {
        memory = mmap(nullptr, kAltStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return false;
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
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const bool ok = pthread_create(&thread, &attributes, ThreadEntry, reinterpret_cast<void*>(body)) == 0;
    pthread_attr_destroy(&attributes);
    return ok;
}

void SleepForever()
{
    for (;;)
        pause();
}

void EndProcessBySignal(int signal)
{
    struct sigaction action
    {
    };
    sigemptyset(&action.sa_mask);
    action.sa_handler = SIG_DFL;
    sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    syscall(SYS_tgkill, getpid(), Gettid(), signal);
    _exit(128 + signal);
}

void CaptureCurrentContext(FaultRecord& record, CapturedContext& storage, std::uint32_t code,
                           std::uint64_t address)
{
    auto* uc = reinterpret_cast<ucontext_t*>(storage.bytes);
    getcontext(uc);
    record = FaultRecord{};
    record.code = code;
    record.address = address;
    record.context = uc;
}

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
                       void* frames[4];
                       backtrace(frames, 4);
                       if (auto path = ExecutablePath())
                           CopyText(executablePath, sizeof executablePath, path->c_str());
                       // Takes the UTC offset that crash-time clocks use without the zone lock.
                       (void)GetLocalTime();
                       argumentBlockStart = ReadArgumentBlockStart();
                       static Sha256Hasher hasher;
                       executableHasher = &hasher;
                   });
}

const char* CrashExecutablePath()
{
    return executablePath;
}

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

bool ModulePathOfAddress(std::uint64_t address, std::uint64_t& base, char* path, std::size_t pathSize)
{
    bool found = false;
    std::uint64_t objectBase = 0;
    char objectPath[1024] = "";
    ForEachMapping(
        [&](const Mapping& mapping)
        {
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
                base =
                    std::strcmp(objectPath, mapping.path) == 0 ? objectBase : mapping.start - mapping.offset;
                CopyText(path, pathSize, mapping.path);
            }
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

bool HashExecutableFileHex(char* hex65)
{
    hex65[0] = '\0';
    if (executableHasher == nullptr || executablePath[0] == '\0')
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
        executableHasher->update(std::span<const std::uint8_t>(hashBuffer, static_cast<std::size_t>(got)));
    }
    close(fd);
    const Sha256Digest digest = executableHasher->finish();
    if (!ok)
        return false;
    static const char digits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < digest.size(); ++i)
    {
        hex65[2 * i] = digits[digest[i] >> 4];
        hex65[2 * i + 1] = digits[digest[i] & 0xF];
    }
    hex65[64] = '\0';
    return true;
}

int CrashCreateNewFile(const char* path, std::uint32_t& error)
{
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
    if (fd >= 0)
        close(fd);
}

bool ProbeWritableFolder(const char* folder)
{
    if (folder == nullptr || folder[0] == '\0')
        return false;
    char path[1024];
    const int n = std::snprintf(path, sizeof path, "%s/crash-probe-%lu.tmp", folder,
                                static_cast<unsigned long>(getpid()));
    if (n <= 0 || n >= static_cast<int>(sizeof path))
        return false;
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    close(fd);
    unlink(path);
    return true;
}

int CaptureBacktrace(std::uint64_t* frames, int capacity)
{
    void* raw[128];
    const int n = backtrace(raw, std::min(capacity, 128));
    for (int i = 0; i < n; ++i)
        frames[i] = reinterpret_cast<std::uint64_t>(raw[i]);
    return n < 0 ? 0 : n;
}

bool WriteCrashDump(int fd, const DumpInput& input, std::uint32_t& error)
{
    DumpWriter out{fd};
    out.put("KVCRDUMP", 8);
    out.value(kDumpVersion);
    out.value(std::uint32_t{EM_X86_64});

    const FaultRecord* record = input.record;
    out.begin(kRecordCrash);
    out.value(std::uint8_t{input.kind});
    std::uint8_t flags = 0;
    if (record != nullptr)
        flags |= 1;
    if (input.mainThreadId != 0 && input.mainThreadId == input.threadId)
        flags |= 2;
    out.value(flags);
    out.value(std::uint16_t{0});
    out.value(record ? record->code : 0u);
    out.value(record ? static_cast<std::int32_t>(record->signal) : 0);
    out.value(record ? static_cast<std::int32_t>(record->signalCode) : 0);
    out.value(input.threadId);
    out.value(record ? record->parameterCount : 0u);
    out.value(input.codeAddress);
    out.value(record ? record->parameters[0] : 0ull);
    out.value(record ? record->parameters[1] : 0ull);
    out.end();

    const auto* uc = record != nullptr ? static_cast<const ucontext_t*>(record->context) : nullptr;
    if (uc != nullptr)
    {
        out.begin(kRecordRegisters);
        out.value(std::uint32_t{NGREG});
        out.value(std::uint32_t{0});
        for (int i = 0; i < NGREG; ++i)
            out.value(static_cast<std::uint64_t>(uc->uc_mcontext.gregs[i]));
        out.end();
    }

    out.begin(kRecordBacktrace);
    out.put(input.frames, static_cast<std::size_t>(input.frameCount > 0 ? input.frameCount : 0) * 8);
    out.end();

    out.begin(kRecordThreads);
    WriteThreadIds(out);
    out.end();

    out.begin(kRecordModules);
    WriteModules(out);
    out.end();

    if (uc != nullptr)
        WriteStack(out, static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RSP]));

    out.begin(kRecordEnd);
    out.end();
    error = out.ok ? 0 : (out.error != 0 ? out.error : 29 /* ERROR_WRITE_FAULT */);
    return out.ok;
}

} // namespace platform
