/*
 * Checks the start-up log lines by running the real logging in a child process and reading back
 * what it wrote. Each test gives the child a fresh temporary folder for its data and its session
 * log, then matches the returned text against regular expressions. The self-test cases also count
 * the snapshot files left in the crash folder.
 */
#include "client/app/startup_facts.h"

#include "client/foundation/child_process_for_tests.h"
#include "client/foundation/crash_reporter.h"
#include "client/foundation/session_log.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

namespace
{

using namespace native;
namespace fs = std::filesystem;

// Runs start-up's logging in a child (the log and the reporter are once per process) and
// returns the log's text.
std::string RunStartup(const platform::TestTempFolder& root, const char* selfTest,
                       const std::function<void()>& facts = [] { LogStartupFacts("game --probe-only --frames 3"); })
{
    // The environment changes below also stay in the child, so one case's settings can't reach the
    // next.
    const ChildResult child = RunInChild(
        [&]
        {
            fs::create_directories(root / "data");
            fs::create_directories(root / "log");
            setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
            // A null selfTest removes the variable, so a value inherited from the shell can't
            // start the self-test; an empty string leaves it set but empty, which is a separate
            // case.
            if (selfTest != nullptr)
                setenv("KORVAN_CRASH_SELFTEST", selfTest, 1);
            else
                unsetenv("KORVAN_CRASH_SELFTEST");
            OpenSessionLogFile(root / "log");
            InstallCrashReporter();
            facts();
            return std::string();
        });
    EXPECT_EQ(child.exitCode, 0);
    std::string text;
    for (const auto& entry : fs::directory_iterator(root / "log"))
    {
        // Binary mode keeps the line ends as written, since the patterns below match \r\n.
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        text += content.str();
    }
    return text;
}

// The iterator throws when the folder is missing, so a count of 0 also shows that the folder
// exists.
std::size_t CountFiles(const fs::path& folder, const std::string& extension)
{
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        n += entry.path().extension() == extension ? 1 : 0;
    return n;
}

TEST(LogStartupFacts, LogsTheDigestAndCommandLine)
{
    platform::TestTempFolder root;
    const std::string log = RunStartup(root, nullptr);
    EXPECT_TRUE(std::regex_search(
        log,
        std::regex(R"(startup: game SHA-256 [0-9a-f]{64}; command line game --probe-only --frames 3\r\n)")))
        << log;
    EXPECT_EQ(log.find("self-test"), std::string::npos);
}

// The noted line is logged once whether the run hashed it on a worker after its first frame or
// ends without one; a later wait logs nothing more.
TEST(LogStartupFacts, NotedLineIsLoggedOnceWithOrWithoutTheWorker)
{
    for (const bool hashed : {false, true})
    {
        SCOPED_TRACE(hashed);
        platform::TestTempFolder root;
        const std::string log = RunStartup(root, nullptr,
                                           [hashed]
                                           {
                                               NoteStartupFacts("game --frames 1");
                                               // Without this call FinishStartupFacts hashes on the
                                               // calling thread; with it, it joins the worker.
                                               if (hashed)
                                                   HashStartupFacts();
                                               FinishStartupFacts();
                                               // The line was already taken, so this starts no
                                               // worker and the wait after it has nothing to log.
                                               HashStartupFacts();
                                               FinishStartupFacts();
                                           });
        const std::regex line(R"(startup: game SHA-256 [0-9a-f]{64}; command line game --frames 1\r\n)");
        EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), line), std::sregex_iterator()), 1)
            << log;
    }
}

TEST(LogStartupFacts, SelfTestWritesAPairOnlyForExactlyOne)
{
    // "11" catches a comparison that looks only at the first character.
    for (const char* value : {"1", "0", "11", "", "yes"})
    {
        SCOPED_TRACE(value);
        platform::TestTempFolder root;
        const std::string log = RunStartup(root, value);
        const fs::path crashFolder = root / "data" / "Quillmere";
        const bool expected = std::string(value) == "1";
        EXPECT_EQ(CountFiles(crashFolder, ".txt"), expected ? 1u : 0u);
        EXPECT_EQ(CountFiles(crashFolder, ".dmp"), expected ? 1u : 0u);
        EXPECT_EQ(std::regex_search(
                      log, std::regex(R"(crash dump self-test: crash-\d{8}-\d{6}-\d{3}\.dmp written\r\n)")),
                  expected)
            << log;
        // The self-test's own line doesn't contain this text: there "crash" is followed by " dump"
        // or by "-" and the date digits.
        EXPECT_EQ(log.find("crash: "), std::string::npos);
    }
}

} // namespace
