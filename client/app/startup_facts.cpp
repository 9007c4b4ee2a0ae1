#include "client/app/startup_facts.h"

#include "client/foundation/crash_reporter.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "platform/crypto.h"
#include "platform/folders.h"

#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace native
{
namespace
{

// A run that ends through exit() while hashing still lets the worker finish its line.
struct Worker
{
    std::thread thread;
    ~Worker()
    {
        if (thread.joinable())
            thread.join();
    }
};

std::mutex workerLock;
Worker worker;
std::optional<std::string> notedLine; // the command line of a line not hashed yet

// The executable's digest in lower case like every hash text of the system; nullopt when
// it cannot be read whole. Its own hasher and buffer: the crash reporter's are kept for
// crash time. The buffer is small, as the hash runs beside the first frames.
std::optional<std::string> ExecutableDigest()
{
    const std::optional<std::filesystem::path> path = platform::ExecutablePath();
    if (!path)
        return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    if (!in)
        return std::nullopt;
    platform::Sha256Hasher hasher;
    std::vector<char> buffer(1 << 16);
    while (in)
    {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize got = in.gcount();
        if (got > 0)
            hasher.update(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(buffer.data()),
                                                        static_cast<std::size_t>(got)));
    }
    if (in.bad())
        return std::nullopt;
    const platform::Sha256Digest digest = hasher.finish();
    return platform::HexLower(digest);
}

void LogDigestLine(const std::string& commandLine)
{
    std::optional<std::string> digest;
    try
    {
        digest = ExecutableDigest();
    }
    catch (const std::exception&)
    {
    }
    SessionLogPrintf("startup: game SHA-256 %s; command line %s", digest ? digest->c_str() : "unavailable",
                     commandLine.c_str());
}

} // namespace

void NoteStartupFacts(std::string commandLine)
{
    FinishStartupFacts();
    std::lock_guard guard(workerLock);
    notedLine = std::move(commandLine);
}

void HashStartupFacts()
{
    std::lock_guard guard(workerLock);
    if (!notedLine || worker.thread.joinable())
        return;
    auto task = [line = std::move(*notedLine)] { LogDigestLine(line); };
    notedLine.reset();
    try
    {
        worker.thread = std::thread(task);
    }
    catch (const std::exception&)
    {
        // No thread to spare: the line is logged here instead.
        task();
    }
}

void FinishStartupFacts()
{
    std::lock_guard guard(workerLock);
    if (worker.thread.joinable())
        worker.thread.join();
    if (notedLine)
    {
        LogDigestLine(*notedLine);
        notedLine.reset();
    }
}

void LogStartupFacts(std::string_view commandLine)
{
    NoteStartupFacts(std::string(commandLine));
    FinishStartupFacts();
    RunCrashSelfTestIfAsked();
}

void RunCrashSelfTestIfAsked()
{
    // Read as a 4-unit buffer would: a longer value does not count.
    const char* selfTest = std::getenv("KORVAN_CRASH_SELFTEST");
    if (selfTest == nullptr || std::string_view(selfTest) != "1")
        return;
    char16_t stem[64] = {};
    const bool written = WriteCrashSnapshot(CrashFolder(), stem, std::size(stem));
    std::string stemText;
    try
    {
        stemText = WideToUtf8(stem);
    }
    catch (const std::exception&)
    {
    }
    SessionLogPrintf("crash dump self-test: %s.dmp %s", stemText.c_str(), written ? "written" : "NOT written");
}

} // namespace native
