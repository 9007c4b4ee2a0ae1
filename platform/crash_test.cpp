/*
 * Exercises the crash facilities against the live test process: module lookup by address, the
 * executable's build id, folder probing, exclusive file creation and the dump writer. The dump
 * test puts a second thread to sleep, writes a dump while both threads live, then lets the sleeper
 * go and reads the file back. It reads raw fields at fixed offsets instead of using a minidump
 * parser, so these numbers pin the layout the writer must keep. The expected names tie the tests
 * to an executable called platform_tests running on glibc.
 */
#include "platform/crash.h"

#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Its address stands for code inside the executable; the tests use nothing else of it.
int LocalFunction()
{
    return 7;
}

TEST(CrashFacilities, ModulesOfAddresses)
{
    std::uint64_t base = 0;
    char name[260];
    ASSERT_TRUE(
        platform::ModuleOfAddress(reinterpret_cast<std::uint64_t>(&LocalFunction), base, name, sizeof name));
    EXPECT_STREQ(name, "platform_tests");
    // Strictly below, because the image starts with its ELF header and a function's code can't sit
    // at the base itself.
    EXPECT_LT(base, reinterpret_cast<std::uint64_t>(&LocalFunction));
    ASSERT_TRUE(
        platform::ModuleOfAddress(reinterpret_cast<std::uint64_t>(&std::fopen), base, name, sizeof name));
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer puts its own fopen in front of libc's: the address is its runtime's.
    EXPECT_TRUE(std::string(name).starts_with("libasan.so")) << name;
#else
    EXPECT_STREQ(name, "libc.so.6");
#endif
    // Truncated to the buffer.
    char shortName[5];
    // Five bytes hold four characters and the terminator, so "platform_tests" comes back as "plat"
    // and the call still succeeds.
    ASSERT_TRUE(platform::ModuleOfAddress(reinterpret_cast<std::uint64_t>(&LocalFunction), base, shortName,
                                          sizeof shortName));
    EXPECT_STREQ(shortName, "plat");
    // Stack memory and unmapped addresses belong to no module.
    int onTheStack = 0;
    EXPECT_FALSE(
        platform::ModuleOfAddress(reinterpret_cast<std::uint64_t>(&onTheStack), base, name, sizeof name));
    EXPECT_FALSE(platform::ModuleOfAddress(16, base, name, sizeof name));
}

TEST(CrashFacilities, BuildIdOfTheExecutable)
{
    platform::ImageFacts facts;
    ASSERT_TRUE(platform::ReadExecutableImageFacts(facts));
    // Twenty bytes is the length of a SHA-1 style build id; an executable linked with another
    // style, or with no id, fails here.
    EXPECT_EQ(facts.buildIdLength, 20u);
    EXPECT_EQ(facts.timestamp, 0u);
}

TEST(CrashFacilities, FolderProbe)
{
    platform::TestTempFolder folder;
    EXPECT_TRUE(platform::ProbeWritableFolder(folder.path().c_str()));
    // The probe has to leave nothing behind, whatever it does to find out that the folder is
    // writable.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    EXPECT_FALSE(platform::ProbeWritableFolder((folder / "missing").c_str()));
    EXPECT_FALSE(platform::ProbeWritableFolder(""));
    std::uint32_t error = 0;
    const int fd = platform::CrashCreateNewFile((folder / "one").c_str(), error);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(platform::CrashWriteAll(fd, "abc", 3));
    platform::CrashCloseFile(fd);
    // Creation is exclusive: a second call with the same name must fail and not truncate the file.
    // The error is the Windows number 80, not Linux's EEXIST, which is 17.
    EXPECT_EQ(platform::CrashCreateNewFile((folder / "one").c_str(), error), -1);
    EXPECT_EQ(error, 80u); // ERROR_FILE_EXISTS
}

// Copies the value out with memcpy because an offset in the file need not be aligned for T. A read
// that would pass the end gives zero: four bytes at offset 8 of a 10-byte file yield 0. A
// truncated dump thus fails an expectation without reading out of bounds.
template <typename T> T At(const std::string& bytes, std::size_t offset)
{
    T value{};
    if (offset + sizeof value <= bytes.size())
        std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// A dump of this (living) process: the calling thread from a captured context, a thread
// that waits on a condition from where it waits, and the loaded objects.
TEST(CrashFacilities, DumpIsAMinidumpOfThreadsModulesAndStacks)
{
    platform::PrepareCrashFacilities();
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::atomic<std::uint32_t> waiterId{0};
    std::thread waiter(
        [&]
        {
            std::unique_lock lock(mutex);
            // Published before the wait starts, so a non-zero id says that the thread runs, not
            // that it sleeps; the check on its kernel state covers the rest.
            waiterId = platform::CurrentThreadId();
            wake.wait(lock, [&] { return done; });
        });
    // Until the waiter sleeps in the kernel (its task's state "S"), however late it was started.
    const auto sleeping = [&]
    {
        if (waiterId == 0)
            return false;
        std::ifstream stat("/proc/self/task/" + std::to_string(waiterId.load()) + "/stat");
        const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The line reads like "1234 (name) S ...", and the name may itself hold spaces or
        // parentheses, so the state is found after the last ')'. An unreadable file gives empty
        // text and counts as not sleeping.
        const std::size_t nameEnd = text.rfind(')');
        return nameEnd != std::string::npos && text.compare(nameEnd, 4, ") S ") == 0;
    };
    // Bounds the polling, so a waiter that doesn't get to sleep makes the test fail and not hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!sleeping() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(sleeping()) << "the waiter never slept";

    platform::TestTempFolder folder;
    platform::FaultRecord record;
    platform::CapturedContext storage;
    platform::CaptureCurrentContext(record, storage, 0xE0000001, 0x1234);
    platform::DumpInput input;
    input.threadId = platform::CurrentThreadId();
    // The input holds a pointer, so the record has to outlive the WriteCrashDump call.
    input.record = &record;
    std::uint32_t error = 0;
    const int fd = platform::CrashCreateNewFile((folder / "x.dmp").c_str(), error);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(platform::WriteCrashDump(fd, input, error));
    platform::CrashCloseFile(fd);
    {
        // The waiter may leave only now that the dump has been written. Setting the flag under the
        // mutex keeps the change from falling between the waiter's check of it and its sleep,
        // where the notification would be lost.
        std::lock_guard lock(mutex);
        done = true;
    }
    wake.notify_all();
    waiter.join();

    std::ifstream in(folder / "x.dmp", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(At<std::uint32_t>(bytes, 0), 0x504D444Du); // "MDMP"
    EXPECT_EQ(At<std::uint32_t>(bytes, 4), 0xA793u);
    const auto streams = At<std::uint32_t>(bytes, 8);
    const auto directory = At<std::uint32_t>(bytes, 12);
    std::vector<std::uint32_t> types;
    std::size_t threadsAt = 0, modulesAt = 0, memoryAt = 0, exceptionAt = 0;
    // Directory entries are 12 bytes: type, size, file offset. For the third entry (i = 2) the
    // type is at directory + 24 and the offset at directory + 32.
    for (std::uint32_t i = 0; i < streams; ++i)
    {
        const auto type = At<std::uint32_t>(bytes, directory + 12 * i);
        const std::size_t rva = At<std::uint32_t>(bytes, directory + 12 * i + 8);
        types.push_back(type);
        if (type == 3)
            threadsAt = rva;
        else if (type == 4)
            modulesAt = rva;
        else if (type == 5)
            memoryAt = rva;
        else if (type == 6)
            exceptionAt = rva;
    }
    // Comparing the whole vector checks the order of the streams as well as their presence.
    EXPECT_EQ(types, (std::vector<std::uint32_t>{7, 3, 6, 4, 5}));

    // No signal: the exception code says the dump was asked for.
    EXPECT_EQ(At<std::uint32_t>(bytes, exceptionAt), input.threadId);
    EXPECT_EQ(At<std::uint32_t>(bytes, exceptionAt + 8), 0xFFFFFFFFu);

    const auto threadCount = At<std::uint32_t>(bytes, threadsAt);
    ASSERT_GE(threadCount, 2u);
    // The calling thread must be the first record. Records are 48 bytes and follow a 4-byte count,
    // which explains the + 4 here and below.
    EXPECT_EQ(At<std::uint32_t>(bytes, threadsAt + 4), input.threadId);
    const auto firstContext = At<std::uint32_t>(bytes, threadsAt + 4 + 44);
    EXPECT_EQ(At<std::uint32_t>(bytes, firstContext + 48), 0x10001Fu);
    std::size_t waitingWithStack = 0;
    // Starts at 1 to pass over the calling thread. Other threads may exist besides the waiter, so
    // the test asks for at least one with the smaller context flags, a non-empty stack and a
    // non-zero instruction pointer.
    for (std::uint32_t i = 1; i < threadCount; ++i)
    {
        const std::size_t thread = threadsAt + 4 + 48 * i;
        const auto context = At<std::uint32_t>(bytes, thread + 44);
        if (At<std::uint32_t>(bytes, context + 48) == 0x100001u && At<std::uint32_t>(bytes, thread + 32) > 0 &&
            At<std::uint64_t>(bytes, context + 248) != 0)
            ++waitingWithStack;
    }
    EXPECT_GE(waitingWithStack, 1u);
    // Every stack is in the memory list, at most 64 KiB and the red zone.
    const auto ranges = At<std::uint32_t>(bytes, memoryAt);
    EXPECT_GE(ranges, 2u);
    for (std::uint32_t i = 0; i < ranges; ++i)
    {
        // Ranges are 16 bytes each, with the size 8 bytes in, after the start address. The upper
        // bound comes to 65,664 bytes.
        const auto size = At<std::uint32_t>(bytes, memoryAt + 4 + 16 * i + 8);
        EXPECT_GT(size, 0u);
        EXPECT_LE(size, 64u * 1024 + 128);
    }

    // The executable and the C library, the executable with its 20-byte build id.
    bool executable = false;
    bool libc = false;
    for (std::uint32_t i = 0, n = At<std::uint32_t>(bytes, modulesAt); i < n; ++i)
    {
        const std::size_t module = modulesAt + 4 + 108 * i;
        const auto nameAt = At<std::uint32_t>(bytes, module + 20);
        std::string name;
        // The stored length counts bytes, not characters, so c advances by two per UTF-16 unit:
        // "/libc.so.6" has length 20. The cast keeps the low byte, which is enough for the ASCII
        // endings compared below.
        for (std::uint32_t c = 0; c < At<std::uint32_t>(bytes, nameAt); c += 2)
            name += static_cast<char>(At<std::uint16_t>(bytes, nameAt + 4 + c));
        const auto cvAt = At<std::uint32_t>(bytes, module + 80);
        if (name.ends_with("/platform_tests"))
        {
            executable = true;
            // 24 bytes are the 4-byte signature plus the 20-byte build id.
            EXPECT_EQ(At<std::uint32_t>(bytes, module + 76), 24u);
            EXPECT_EQ(At<std::uint32_t>(bytes, cvAt), 0x4270454Cu); // "BpEL"
            platform::ImageFacts facts;
            ASSERT_TRUE(platform::ReadExecutableImageFacts(facts));
            EXPECT_EQ(bytes.compare(cvAt + 4, 20, std::string(reinterpret_cast<char*>(facts.buildId), 20)), 0);
            EXPECT_LE(At<std::uint64_t>(bytes, module), reinterpret_cast<std::uint64_t>(&LocalFunction));
        }
        libc = libc || name.ends_with("/libc.so.6");
    }
    EXPECT_TRUE(executable);
    EXPECT_TRUE(libc);
}

// Descriptor -1 is no open file, so writing can't succeed. The error starts at zero, so a non-zero
// value must come from the failed call.
TEST(CrashFacilities, DumpWriteFailureReportsAnError)
{
    platform::DumpInput input;
    std::uint32_t error = 0;
    EXPECT_FALSE(platform::WriteCrashDump(-1, input, error));
    EXPECT_NE(error, 0u);
}

} // namespace
