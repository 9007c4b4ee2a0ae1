// `LumarisLauncher --selftest` on the built program: every check passes here and the report is
// its three closing lines. The parts of its report frame are tested on SelfTestLog.

#include "launcher/self_test.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <sys/wait.h>

namespace launcher
{
namespace
{

TEST(LauncherSelfTest, TheProgramEndsWithItsPassingLine)
{
    // Without the variable the path is taken relative to the working directory, so ".." must then
    // be the build root.
    const char* binary = std::getenv("KORVAN_BINARY_DIR");
    const std::string program = std::string(binary != nullptr ? binary : "..") + "/launcher/LumarisLauncher";
    // A shell runs the command, and the single quotes keep a path with spaces in one piece.
    // Standard error is dropped, so output holds the report alone.
    FILE* pipe = popen(("'" + program + "' --selftest 2>/dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 4096> buffer{};
    std::size_t read;
    // Reading to the end comes before pclose, which waits for the program: one blocked on a full
    // pipe would not finish.
    while ((read = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    {
        output.append(buffer.data(), read);
    }
    const int status = pclose(pipe);
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED is asked first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    // The whole output has to match, so a single FAIL line anywhere breaks it.
    EXPECT_TRUE(
        std::regex_match(output, std::regex("this PC: [0-4] of 4 hardware parts readable\n"
                                            "LumarisLauncherBuildId=[0-9a-f]{12}-(dirty-)?tree[0-9a-f]{12};"
                                            "WebKitGTK=[0-9.]+\nlauncher self-test passed\n")))
        << output;
}

TEST(LauncherSelfTest, FailedChecksAreCountedPerReport)
{
    SelfTestLog log;
    log.check(true, "quiet");
    log.check(false, "Unreal's supported frame caps round-trip");
    log.check(false, "Unreal's supported frame caps round-trip");
    EXPECT_EQ(log.failures, 2);
    EXPECT_EQ(log.report, "FAIL Unreal's supported frame caps round-trip\nFAIL Unreal's supported frame caps round-trip\n");
    const std::uint8_t bytes[] = {0x00, 0xab, 0x7f};
    EXPECT_EQ(BytesToLowerHex(bytes, 3), "00ab7f");
    EXPECT_EQ(BytesToLowerHex(bytes, 0), "");
}

} // namespace
} // namespace launcher
