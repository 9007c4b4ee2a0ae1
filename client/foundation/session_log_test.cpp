/*
 * Tests the log, the opcode rings, the trace file and the folder helpers, mostly by comparing
 * exact text. The log opens once per process and cannot be closed again, so tests that open it run
 * their steps in a child process and check the string it returns and the file it leaves. Both
 * clocks are replaced before the log opens, which makes the timestamps predictable. The parent
 * reads the file once the child has ended, so the exit line is part of what it expects.
 */
#include "client/foundation/session_log.h"

#include "client/foundation/child_process_for_tests.h"
#include "client/foundation/frame_events.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/fs.h"
#include "platform/test_temp_folder.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace native
{
namespace
{

using platform::TestTempFolder;

// Global because the tick source is a plain function, which can capture nothing. Tests move time
// by storing here.
std::atomic<std::uint64_t> testTicks{0};

std::uint64_t TestTicks()
{
    return testTicks.load();
}

// No two fields share a value, so swapped fields would show in the log text.
platform::LocalTime TestLocalTime()
{
    platform::LocalTime time;
    time.year = 2026;
    time.month = 3;
    time.day = 4;
    time.hour = 7;
    time.minute = 8;
    time.second = 9;
    time.milliseconds = 10;
    return time;
}

// For use inside a child: test clocks starting at the given tick.
void UseTestClocks(std::uint64_t startTick)
{
    // Has to run before OpenSessionLog, which reads the tick that later lines count from.
    testTicks = startTick;
    platform::SetTickSourceForTesting(&TestTicks);
    platform::SetLocalTimeSourceForTesting(&TestLocalTime);
}

// The name the log builds from the day in TestLocalTime, with month 3 and day 4 zero-padded.
constexpr const char* kLogName = "session-20260304.log";

// Rebuilds what WriteLineAt puts before the text. For 1234 ms since opening and process 42 it
// gives "07:08:09.010 +1234 [42] ".
std::string Prefix(std::uint64_t sinceOpen, pid_t pid)
{
    return "07:08:09.010 +" + std::to_string(sinceOpen) + " [" + std::to_string(pid) + "] ";
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each step skips the two characters of the line end, so after a complete last line start
    // equals the text size, which the check below requires.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "the log ends inside a line";
    return lines;
}

// "[text]" built by appending (GCC 12 warns falsely about "[" + std::string).
std::string Bracket(const std::string& text)
{
    std::string out = "[";
    out += text;
    out += ']';
    return out;
}

// Searches the whole tree, so a log written to a wrong folder is found as well.
std::vector<std::filesystem::path> FindLogs(const std::filesystem::path& root)
{
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    {
        if (entry.path().filename() == kLogName)
        {
            found.push_back(entry.path());
        }
    }
    return found;
}

TEST(SessionLog, LinesHaveTheFixedFormatAndTheLogStartsOnce)
{
    TestTempFolder temp;
    const auto logPath = temp / kLogName;
    // Content from before shows that opening appends and does not truncate.
    ASSERT_TRUE(platform::WriteFileAtomically(logPath, std::string_view("earlier process\r\n")));

    const ChildResult child = RunInChild([&] {
        UseTestClocks(5000);
        // No log is open yet, so this line is dropped, and the heartbeat below does not reach the
        // file either.
        LogPrintf("lost while closed");
        LogHeartbeat("early beat");
        const bool first = OpenSessionLog(temp.path());
        // 6234 - 5000 = 1234, the elapsed time the lines below must carry.
        testTicks = 6234;
        // The log is already open, so this returns true and adds no second start line. The elapsed
        // time still counts from 5000.
        const bool second = OpenSessionLog(std::nullopt);
        SessionLogPrintf("hello %d", 7);
        LogPrintf("via %s", "LogPrintf");
        LogHeartbeat("tick");
        // Null text must give a line with nothing after the prefix.
        SessionLogTryPrintf(nullptr);
        return std::string(first && second && IsSessionLogOpen() ? "open " : "closed ") + LastHeartbeatText();
    });
    ASSERT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.output, "open tick");
    // The last line comes from the exit handler that OpenSessionLog registered; no step in the
    // child writes it directly.
    const std::string expected = "earlier process\r\n" + Prefix(0, child.pid) + "==== session log started\r\n" +
                                 Prefix(1234, child.pid) + "hello 7\r\n" + Prefix(1234, child.pid) +
                                 "via LogPrintf\r\n" + Prefix(1234, child.pid) + "heartbeat tick\r\n" +
                                 Prefix(1234, child.pid) + "\r\n" + Prefix(1234, child.pid) +
                                 "process exit (atexit)\r\n";
    EXPECT_EQ(platform::ReadWholeFileText(logPath), expected);
}

TEST(SessionLog, LongMessagesAndLinesAreCut)
{
    TestTempFolder temp;
    const ChildResult child = RunInChild([&] {
        UseTestClocks(100);
        OpenSessionLog(temp.path());
        const std::string a(2000, 'a');
        const std::string b(2000, 'b');
        const std::string c(1100, 'c');
        SessionLogPrintf("%s", a.c_str());
        LogPrintf("%s", b.c_str());
        LogHeartbeat(c.c_str());
        char small[32];
        SessionLogWriteLine("0123456789012345678901234567890123456789", small, sizeof small);
        return std::to_string(std::strlen(LastHeartbeatText()));
    });
    ASSERT_EQ(child.exitCode, 0);
    // 1100 characters are cut to 1023, the 1024-byte buffer less its terminator.
    EXPECT_EQ(child.output, "1023");
    const std::string prefix = Prefix(0, child.pid);
    const auto lines = SplitLines(platform::ReadWholeFileText(temp / kLogName).value_or(""));
    ASSERT_EQ(lines.size(), 6u);
    // The limits of 928 and 768 bytes each lose one to the terminator, leaving 927 and 767
    // characters.
    EXPECT_EQ(lines[1], prefix + std::string(927, 'a'));
    EXPECT_EQ(lines[2], prefix + std::string(767, 'b'));
    // The heartbeat message fills the 1024-byte message buffer; the line stays whole.
    EXPECT_EQ(lines[3], prefix + "heartbeat " + std::string(1013, 'c'));
    // A 32-byte buffer keeps 29 characters before the line end. With a five-digit process id the
    // prefix takes 24 of them, which leaves "01234" of the text.
    EXPECT_EQ(lines[4], (prefix + "0123456789").substr(0, 29));
    EXPECT_EQ(lines[5], prefix + "process exit (atexit)");
}

TEST(SessionLog, FolderChainAndFallbackForAGivenFolder)
{
    TestTempFolder temp;
    ASSERT_TRUE(platform::WriteFileAtomically(temp / "blocker", std::string_view("not a folder")));
    ASSERT_TRUE(platform::CreateFolders(temp / "plain"));
    ASSERT_TRUE(platform::CreateFolders(temp / "Game" / "Runtime"));
    ASSERT_TRUE(platform::CreateFolders(temp / "tmp"));
    // A regular file stands where a folder is needed, so nothing can be created or opened below
    // it.
    const auto blocked = temp / "blocker" / "x";

    struct Case
    {
        const char* name;
        std::optional<std::filesystem::path> folder;
        std::filesystem::path dataHome;
        std::filesystem::path executable;
        std::filesystem::path tmp;
        // No value means that every candidate fails and the log stays closed.
        std::optional<std::filesystem::path> expectedFolder;
    };
    // The first three rows leave the data folder usable. From the executable row on, each row
    // blocks one more link, so the next link in the chain has to take the log.
    const Case cases[] = {
        {"given folder falls back", blocked, temp / "data", temp / "plain" / "game", temp / "tmp",
         temp / "data" / "Quillmere"},
        {"local service folder", std::nullopt, temp / "data", temp / "plain" / "game", temp / "tmp",
         temp / "data" / "Quillmere"},
        {"managed logs folder", std::nullopt, temp / "data", temp / "Game" / "Runtime" / "game", temp / "tmp",
         temp / "data" / "Quillmere" / "Logs"},
        {"executable folder", std::nullopt, blocked, temp / "plain" / "game", temp / "tmp", temp / "plain"},
        {"temporary folder", std::nullopt, blocked, blocked / "game", temp / "tmp", temp / "tmp"},
        {"nowhere", std::nullopt, blocked, blocked / "game", blocked, std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ChildResult child = RunInChild([&] {
            UseTestClocks(1);
            // Set inside the child, so the changed environment ends with it and the test process
            // keeps its own.
            setenv("HOME", (temp / "home").c_str(), 1);
            setenv("XDG_DATA_HOME", c.dataHome.c_str(), 1);
            setenv("TMPDIR", c.tmp.c_str(), 1);
            platform::SetExecutablePathForTesting(c.executable);
            const bool opened = OpenSessionLog(c.folder);
            // Becomes the second line when no folder was refused; after a refusal the notice comes
            // before it. If opening failed, it is dropped.
            LogPrintf("after opening");
            return std::string(opened ? "opened" : "failed");
        });
        ASSERT_EQ(child.exitCode, 0);
        EXPECT_EQ(child.output, c.expectedFolder ? "opened" : "failed");
        const auto logs = FindLogs(temp.path());
        if (c.expectedFolder)
        {
            ASSERT_EQ(logs.size(), 1u);
            EXPECT_EQ(logs[0], *c.expectedFolder / kLogName);
            const std::vector<std::string> lines =
                SplitLines(platform::ReadWholeFileText(logs[0]).value_or(""));
            ASSERT_GE(lines.size(), 2u);
            EXPECT_NE(lines[0].find("==== session log started"), std::string::npos);
            if (c.folder)
            {
                // The first lines say which folder was refused, why, and where the log went.
                EXPECT_NE(lines[1].find("session log: " + blocked.string() +
                                        " cannot be written (The system cannot find the path specified.); "
                                        "this log is kept in " +
                                        c.expectedFolder->string() + " instead"),
                          std::string::npos)
                    << lines[1];
            }
            else
            {
                EXPECT_NE(lines[1].find("after opening"), std::string::npos) << lines[1];
            }
            // Removed so that the next case finds only its own log.
            std::filesystem::remove(logs[0]);
        }
        else
        {
            EXPECT_TRUE(logs.empty());
        }
    }
}

TEST(SessionLog, SendBurstIsLoggedOncePerWindowAtTheSixtyFourthFrame)
{
    TestTempFolder temp;
    const ChildResult child = RunInChild([&] {
        UseTestClocks(1000);
        OpenSessionLog(temp.path());
        std::uint16_t opcode = 0x100;
        LogSendBurst(true, ++opcode); // opens the window at 1000
        testTicks = 1050;
        // These 62 sends bring the window's count to 63. The received frames go to the other ring
        // and leave the count alone.
        for (int i = 0; i < 62; ++i)
        {
            LogSendBurst(true, ++opcode);
            LogSendBurst(false, 0x7777); // received frames do not count
        }
        // 99 ms after the window opened, so this send still belongs to it.
        testTicks = 1099;
        LogSendBurst(true, ++opcode); // 64th: logged
        LogSendBurst(true, ++opcode); // 65th: not logged
        // Exactly 100 ms after the start opens a new window with the count back at zero, so the
        // last of the next 64 sends is logged again.
        testTicks = 1100;
        for (int i = 0; i < 64; ++i)
        {
            LogSendBurst(true, ++opcode);
        }
        return std::string();
    });
    ASSERT_EQ(child.exitCode, 0);
    const auto lines = SplitLines(platform::ReadWholeFileText(temp / kLogName).value_or(""));
    // The start line, two burst lines and the exit line: the 65th send added none.
    ASSERT_EQ(lines.size(), 4u);
    // The first opcode is 0101, so the 64th is 0140 and the twelve quoted begin at 0135.
    EXPECT_EQ(lines[1], Prefix(99, child.pid) + "send burst: 64 frames within 100 ms, last out "
                                                "[0135 0136 0137 0138 0139 013A 013B 013C 013D 013E 013F 0140]");
    // The 65th send was 0141, so the second window runs from 0142 to 0181.
    EXPECT_EQ(lines[2], Prefix(100, child.pid) + "send burst: 64 frames within 100 ms, last out "
                                                 "[0176 0177 0178 0179 017A 017B 017C 017D 017E 017F 0180 0181]");
}

TEST(SessionLog, RecentOpcodesAndFrameEventsFeedTheTrace)
{
    TestTempFolder temp;
    ASSERT_TRUE(platform::WriteFileAtomically(temp / "trace-opcodes.log", std::string_view("old\n")));
    const ChildResult child = RunInChild([&] {
        UseTestClocks(2000);
        // The trace is written beside the executable, so this directs it to the file prepared
        // above.
        platform::SetExecutablePathForTesting(temp / "game");
        ClearRecentOpcodesForTesting();
        std::string out = Bracket(DescribeRecentOpcodes(true, 16));
        SetFrameEventListener(&ForwardLogToOpcodeTrace);
        NotifyFrameEvent(true, 0x0101, 1); // the trace is not on yet
        NotifyFrameEvent(true, 0x0102, 2);
        NotifyFrameEvent(true, 0x0103, 3);
        out += Bracket(DescribeRecentOpcodes(true, 16));
        out += Bracket(DescribeRecentOpcodes(true, 2));
        out += Bracket(DescribeRecentOpcodes(false, 16));
        // The second call must report the open trace as success.
        out += OpenOpcodeTrace() && OpenOpcodeTrace() ? "open" : "closed";
        SetOpcodeTraceEnabled(true);
        testTicks = 2005;
        NotifyFrameEvent(true, 0x1A2B, 12);
        testTicks = 2010;
        NotifyFrameEvent(false, 0x0003, 0);
        SetOpcodeTraceEnabled(false);
        // Missing from the trace but still recorded in the ring, since only the trace depends on
        // the flag.
        NotifyFrameEvent(true, 0x0042, 7);
        SetFrameEventListener(nullptr);
        NotifyFrameEvent(true, 0x0043, 7); // nobody listens
        // Five sends are already recorded, so these twenty bring the counter to 25. The ring keeps
        // the last sixteen, 0204 to 0213, even when 100 are asked for.
        for (std::uint16_t op = 0x200; op < 0x214; ++op)
        {
            LogSendBurst(true, op);
        }
        out += Bracket(DescribeRecentOpcodes(true, 100));
        out += Bracket(DescribeRecentOpcodes(false, 16));
        return out;
    });
    ASSERT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.output, "[][0101 0102 0103][0102 0103][]open"
                            "[0204 0205 0206 0207 0208 0209 020A 020B 020C 020D 020E 020F 0210 0211 0212 0213]"
                            "[0003]");
    // The trace opened at 2000, so the frames at 2005 and 2010 carry 5 and 10. "old" stays because
    // the file is appended to.
    EXPECT_EQ(platform::ReadWholeFileText(temp / "trace-opcodes.log"), "old\n5 out 1A2B 12\n10 in 0003 0\n");

    // A module path that fills the 260-character buffer leaves the trace off.
    const auto deep = temp / std::string(250, 'd');
    ASSERT_TRUE(platform::CreateFolders(deep));
    const ChildResult longPath = RunInChild([&] {
        platform::SetExecutablePathForTesting(deep / "game");
        const bool opened = OpenOpcodeTrace();
        // Without an open stream this writes nothing, so no trace file may appear.
        TraceOpcode(true, 1, 1);
        return std::string(opened ? "open" : "closed");
    });
    EXPECT_EQ(longPath.output, "closed");
    EXPECT_EQ(platform::QueryEntryKind(deep / "trace-opcodes.log"), platform::EntryKind::None);
}

TEST(SessionLog, FrameStatsAndRates)
{
    struct Case
    {
        FrameTimeStats stats;
        const char* expected;
    };
    // 50.0 over 4 frames averages 12.5, and 1.0 over 3 rounds to 0.3. The zero count checks that
    // nothing is divided.
    const Case cases[] = {
        {{50.0, 20.0, 4}, "12.5 avg 20.0 max"},
        {{0.0, 0.0, 0}, "n/a"},
        {{1.0, 1.04, 3}, "0.3 avg 1.0 max"},
    };
    for (const Case& c : cases)
    {
        char buffer[32] = "untouched";
        FormatFrameStats(c.stats, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.expected);
    }
    char tiny[5] = "keep";
    // Size 0 must leave the buffer untouched.
    FormatFrameStats({50.0, 20.0, 4}, tiny, 0);
    EXPECT_STREQ(tiny, "keep");
    // Five bytes hold four characters and the terminator, so the text ends after the average.
    FormatFrameStats({50.0, 20.0, 4}, tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "12.5");
    // A null buffer must return without writing, whatever size is given.
    FormatFrameStats({50.0, 20.0, 4}, nullptr, 8);

    EXPECT_EQ(RatePerSecond(10, 0.0), -1.0);
    EXPECT_EQ(RatePerSecond(10, -2.0), -1.0);
    EXPECT_EQ(RatePerSecond(30, 2.0), 15.0);
}

TEST(SessionLog, FolderHelpers)
{
    TestTempFolder temp;
    platform::SetExecutablePathForTesting(temp / "bin" / "game");
    EXPECT_EQ(ExecutableFolder(), temp / "bin");
    // The only slash is the first character, so the folder is "/" and not an empty path.
    platform::SetExecutablePathForTesting(std::filesystem::path("/game"));
    EXPECT_EQ(ExecutableFolder(), std::filesystem::path("/"));
    // Without a slash there is no folder to name.
    platform::SetExecutablePathForTesting(std::filesystem::path("game"));
    EXPECT_FALSE(ExecutableFolder().has_value());
    // The 1100-character name alone is over the limit of 1023. The path is only set, never created
    // on disk.
    platform::SetExecutablePathForTesting(temp / std::string(1100, 'x') / "game");
    EXPECT_FALSE(ExecutableFolder().has_value());
    // These cases run in the test process itself, so the override must not last into later tests.
    platform::SetExecutablePathForTesting(std::nullopt);

    const ChildResult child = RunInChild([&] {
        setenv("XDG_CONFIG_HOME", (temp / "roaming").c_str(), 1);
        // "blocker" becomes a regular file below, so no data folder can be made under it and
        // LocalServiceFolder yields "none".
        setenv("XDG_DATA_HOME", (temp / "blocker" / "local").c_str(), 1);
        // The slash at the end is expected to be gone from the returned path.
        setenv("TMPDIR", (temp / "t/").c_str(), 1);
        platform::WriteFileAtomically(temp / "blocker", std::string_view("file"));
        std::string out = EnsureUserDataFolder(true, u"Config").value_or("none").string() + "|";
        // An empty subfolder returns the base folder itself.
        out += EnsureUserDataFolder(true, u"").value_or("none").string() + "|";
        out += LocalServiceFolder().value_or("none").string() + "|";
        out += TempFolderPath().value_or("none").string();
        return out;
    });
    EXPECT_EQ(child.output, (temp / "roaming" / "Quillmere" / "Config").string() + "|" +
                                (temp / "roaming" / "Quillmere").string() + "|none|" + (temp / "t").string());
    // The helper has to create the folder, not just name it.
    EXPECT_EQ(platform::QueryEntryKind(temp / "roaming" / "Quillmere" / "Config"), platform::EntryKind::Directory);
}

} // namespace
} // namespace native
