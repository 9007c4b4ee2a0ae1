/*
 * Drives the console modes, the headless argument parser, the wait for a previous launcher and the
 * window options in-process. The console tests share a fixture whose run() passes an argument list
 * to RunConsoleModes and collects what the writer receives, so a test checks the exit code and
 * then the text. Environment variables and the executable path override are process-wide, so they
 * are set up and cleared around a test. The LauncherState lives for one test: options taken by one
 * run() are still there in the next.
 */
#include "launcher/launcher_entry.h"

#include "launcher/launcher_settings.h"
#include "launcher/launcher_state.h"
#include "launcher/update_pipe_client.h"
#include "shared/content_chunking.h"
#include "shared/launcher_helpers.h"

#include "platform/folders.h"
#include "platform/ini_write.h"
#include "platform/service.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

namespace launcher
{
namespace
{

// Keeps the per-user data and config folders inside a temporary folder and places the executable
// outside a launcher slot, so a test starts from the portable layout and leaves the real user's
// settings alone.
class LauncherConsole : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        setenv("XDG_DATA_HOME", (temp_ / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (temp_ / "config").c_str(), 1);
        // A value inherited from the calling shell would otherwise reach the code under test.
        unsetenv("LUMARIS_SETUP_SANDBOX");
        platform::SetExecutablePathForTesting(temp_ / "portable" / "LumarisLauncher");
    }
    void TearDown() override
    {
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
        // Without this, later tests in the same process would still resolve their paths against
        // this test's folder.
        platform::SetExecutablePathForTesting(std::nullopt);
    }

    std::optional<int> run(std::vector<std::u16string> arguments)
    {
        // The writer only appends, so a second run in one test would otherwise see the first one's
        // text too.
        output_.clear();
        return RunConsoleModes(arguments, state_, [this](std::string_view text) { output_ += text; });
    }

    std::filesystem::path file(const char* name, const std::string& bytes)
    {
        const std::filesystem::path path = temp_ / name;
        // The unnamed stream closes at the end of this statement, so the bytes are in the file
        // before the path is handed out.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    platform::TestTempFolder temp_;
    LauncherState state_;
    std::string output_;
};

TEST_F(LauncherConsole, VersionWinsAsTheFirstConsoleMode)
{
    // The scan passes over --devtools, a window option, and stops at --version. The match below
    // must cover the whole output, so a line from --selftest would fail it.
    EXPECT_EQ(run({u"--devtools", u"--version", u"--selftest"}), 0);
    EXPECT_TRUE(
        std::regex_match(output_, std::regex("LumarisLauncher 1\\.0\\.20 LumarisLauncherBuildId=[0-9a-f]{12}"
                                             "-(dirty-)?tree[0-9a-f]{12};WebKitGTK=[0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << output_;
    EXPECT_EQ(run({u"--devtools", u"--view=home"}), std::nullopt);
    EXPECT_EQ(output_, "");
    // Modes that need a following argument do not apply without one.
    EXPECT_EQ(run({u"--cdc"}), std::nullopt);
    EXPECT_EQ(run({u"--release-update"}), std::nullopt);
}

// The program's entry picks the update service by the services registered: the older name only
// where no service of the current name exists.
TEST_F(LauncherConsole, TheEntryChoosesTheUpdateServiceItFinds)
{
    setenv("LUMARIS_SERVICE_DIR", (temp_ / "services").c_str(), 1);
    std::filesystem::create_directories(temp_ / "services");
    ASSERT_TRUE(platform::RegisterService("QuillmereUpdate", {"/bin/true"}));
    // The version mode returns without opening a window, yet the service choice has been made by
    // then.
    EXPECT_EQ(LauncherMain({u"--version"}), 0);
    EXPECT_EQ(UpdateServiceName(), "QuillmereUpdate");
    // With both names registered, the same call has to move back to the current name, so the
    // choice is made anew for each LauncherMain call.
    ASSERT_TRUE(platform::RegisterService("LumarisUpdate", {"/bin/true"}));
    EXPECT_EQ(LauncherMain({u"--version"}), 0);
    EXPECT_EQ(UpdateServiceName(), "LumarisUpdate");
    // TearDown does not clear this variable, so the test does.
    unsetenv("LUMARIS_SERVICE_DIR");
}

TEST_F(LauncherConsole, HelpListsEveryModeAndOptionWithoutADisplay)
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(run({u"--help"}), 0);
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix check.
    EXPECT_EQ(output_.rfind("usage: LumarisLauncher ", 0), 0u) << output_;
    // The trailing space in "--native " and "--uninstall " matters: without it, the plain search
    // would be satisfied by "--native-dir=" or "--uninstall-finish".
    for (const char* name : {"--version",
                             "--selftest",
                             "--paths",
                             "--patch-headless",
                             "--release-update",
                             "--release-play",
                             "--release-stage",
                             "--cdc",
                             "--self-update-finish",
                             "--uninstall-finish",
                             "--install-native",
                             "--native-dir=",
                             "--native-channel=",
                             "--native-channel-name=",
                             "--view=",
                             "--site=",
                             "--no-patch",
                             "--safe-mode",
                             "--devtools",
                             "--portable",
                             "--native ",
                             "--uninstall ",
                             "--previous-launcher",
                             "--bootstrap-slot",
                             "--bootstrap-generation"})
    {
        EXPECT_NE(output_.find(name), std::string::npos) << name;
    }
    // Each switch without a value has a line of its own that says what it does.
    for (const char* name : {"--no-patch", "--safe-mode", "--devtools", "--portable", "--native", "--uninstall"})
    {
        // After the name come spaces and then a lower-case letter or a parenthesis, so the
        // "--native-dir=" line cannot stand in for "--native".
        EXPECT_TRUE(std::regex_search(output_, std::regex(std::string("\n  ") + name + " +[a-z(]")))
            << name << " is not explained:\n" << output_;
    }
}

TEST_F(LauncherConsole, CdcPrintsTheFileHashAndItsPieceList)
{
    std::string bytes(300000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        // Gives varied bytes that are the same on each run, so the cuts are repeatable. At 300000
        // bytes and no more than 65536 a piece, the list has at least five pieces.
        bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    }
    const std::filesystem::path path = file("data.bin", bytes);
    std::vector<ChunkPiece> pieces;
    // The expected list comes from the chunker itself, so the test checks the sizes passed on and
    // the printed format, not where the cuts ought to fall.
    ASSERT_TRUE(ChunkFileFastCdc(path, CdcParameters{4096, 16384, 65536}, pieces));

    EXPECT_EQ(run({u"--cdc", path.u16string(), u"4096", u"16384", u"65536"}), 0);
    EXPECT_EQ(output_, Sha256HexOfText(bytes) + " 300000 fastcdc1 4096 16384 65536\n" + FormatChunkList(pieces) + "\n");

    // Two sizes are not a set: the defaults apply.
    ASSERT_TRUE(ChunkFileFastCdc(path, CdcParameters{}, pieces));
    EXPECT_EQ(run({u"--cdc", path.u16string(), u"4096", u"16384"}), 0);
    EXPECT_EQ(output_, Sha256HexOfText(bytes) + " 300000 fastcdc1 131072 524288 2097152\n" + FormatChunkList(pieces) + "\n");

    EXPECT_EQ(run({u"--cdc", file("empty", "").u16string()}), 0);
    // An empty file is a success, not an error: its piece list is empty, which leaves two line
    // breaks in a row.
    EXPECT_EQ(output_, Sha256HexOfText("") + " 0 fastcdc1 131072 524288 2097152\n\n");

    // 6000 lies between its neighbours but is not a power of two, and 4294975488 is 2^32 + 8192,
    // which would pass for 8192 if it were cut to 32 bits. Bad sizes and a missing file give the
    // same message.
    for (const std::vector<std::u16string>& refused :
         {std::vector<std::u16string>{u"--cdc", path.u16string(), u"4096", u"6000", u"16384"},
          {u"--cdc", path.u16string(), u"4096", u"8192", u"x"},
          {u"--cdc", path.u16string(), u"4096", u"8192", u"4294975488"},
          {u"--cdc", (temp_ / "missing").u16string()}})
    {
        EXPECT_EQ(run(refused), 1);
        EXPECT_EQ(output_, "error: cannot read the file\n");
    }
}

TEST_F(LauncherConsole, PathsFollowTheLayoutAndSettings)
{
    EXPECT_EQ(run({u"--paths"}), 0);
    const std::filesystem::path portable = temp_ / "portable";
    // With no ini file the defaults show: settings and game sit beside the executable, and the
    // patch list is on.
    EXPECT_EQ(output_, "settings " + (portable / "launcher.ini").string() + "\ndata " +
                           (temp_ / "data" / "LumarisLauncher").string() + "\ngame " + portable.string() +
                           "\nslot no\npatchlist on\n");

    std::filesystem::create_directories(temp_ / "root" / "Launcher" / "B");
    platform::SetExecutablePathForTesting(temp_ / "root" / "Launcher" / "B" / "LumarisLauncher");
    const std::filesystem::path ini = temp_ / "config" / "Lumaris" / "Config" / "launcher.ini";
    std::filesystem::create_directories(ini.parent_path());
    ASSERT_TRUE(platform::WritePrivateProfileString(u"Launcher", u"ReleaseChannel", u"https://updates", ini));
    std::filesystem::create_directories(temp_ / "root" / "Game" / "Runtime");
    // The channel setting alone does not count. There is no supervisor in this layout, so without
    // runtime.id ReadReleaseChannelSetting would return false and the last line would read
    // "patchlist on".
    std::ofstream(temp_ / "root" / "Game" / "Runtime" / "runtime.id") << "client.runtime@1.0\n";
    EXPECT_EQ(run({u"--paths"}), 0);
    EXPECT_EQ(output_, "settings " + ini.string() + "\ndata " + (temp_ / "data" / "Lumaris" / "Cache").string() +
                           "\ngame " + (temp_ / "root" / "Game" / "Runtime").string() + "\nslot yes\npatchlist launcher\n");
}

TEST_F(LauncherConsole, TheScanTakesArgumentsInOrder)
{
    // A window option that takes a value takes the next argument, whatever it looks like.
    EXPECT_EQ(run({u"--bootstrap-slot", u"--version"}), std::nullopt);
    EXPECT_EQ(state_.bootstrapSlot, u"--version");
    // Here --version is taken as the process id. It is not a number, so the scan ends with 2 and
    // the version mode does not run.
    EXPECT_EQ(run({u"--previous-launcher", u"--version"}), 2);
    EXPECT_EQ(output_, "");

    // Each line has one bad word after valid ones: a limit outside the supported set, a word
    // without a key, a zero rollback, a flag other than 1, thirteen digits, a sign, and an unknown
    // key.
    for (const std::vector<std::u16string>& refused :
         {std::vector<std::u16string>{u"--patch-headless", u"https://s", u"/g", u"apply", u"stable", u"limit-kib=300"},
          {u"--patch-headless", u"https://s", u"/g", u"apply", u"stable", u"trailing"},
          {u"--patch-headless", u"https://s", u"/g", u"apply", u"stable", u"rollback-to=0"},
          {u"--patch-headless", u"https://s", u"/g", u"apply", u"stable", u"launcher-only=2"},
          {u"--patch-headless", u"https://s", u"/g", u"apply", u"stable", u"pause-after=1234567890123"},
          {u"--patch-headless", u"https://s", u"/g", u"apply", u"stable", u"pause-after=-1"},
          {u"--patch-headless", u"https://s", u"/g", u"apply", u"stable", u"speed=1"}})
    {
        EXPECT_EQ(run(refused), 2);
        EXPECT_EQ(output_, "");
    }
}

TEST(HeadlessPatchArguments, ModeChannelAndOptions)
{
    const auto options = ParseHeadlessPatchArguments({u"https://s", u"/g", u"resume", u"beta", u"limit-kib=16384",
                                                      u"rollback-to=999999999", u"launcher-only=1", u"cancel-after=5",
                                                      u"pause-after=000000000007"});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->mode, PatchMode::Apply);
    // "resume" is not a mode of its own: it is Apply with this flag set.
    EXPECT_TRUE(options->resume);
    EXPECT_EQ(options->channel, "beta");
    EXPECT_EQ(options->limitKiB, 16384);
    EXPECT_EQ(options->rollbackTo, 999999999);
    EXPECT_TRUE(options->launcherOnly);
    // Both stop options write the same two fields, so pause-after=7, the later one, replaces the
    // request and the count of cancel-after=5. Twelve digits with leading zeros are still
    // accepted.
    EXPECT_EQ(options->stopRequest, kTransferPauseRequested);
    EXPECT_EQ(options->stopAfterBytes, 7u);

    const auto defaults = ParseHeadlessPatchArguments({u"https://s", u"/g"});
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->mode, PatchMode::Apply);
    EXPECT_EQ(defaults->channel, "stable");
    EXPECT_EQ(ParseHeadlessPatchArguments({u"https://s", u"/g", u"check"})->mode, PatchMode::Check);
    EXPECT_EQ(ParseHeadlessPatchArguments({u"https://s", u"/g", u"repair"})->mode, PatchMode::Repair);
    // An unknown mode word falls back to Apply, while an unknown option after the channel is
    // refused.
    EXPECT_EQ(ParseHeadlessPatchArguments({u"https://s", u"/g", u"other"})->mode, PatchMode::Apply);
}

TEST(PreviousLauncher, AcceptsOnlyTheIdOfAnotherProcessThatEnded)
{
    EXPECT_FALSE(WaitForPreviousLauncher(u"0"));
    EXPECT_FALSE(WaitForPreviousLauncher(u"12a"));
    EXPECT_FALSE(WaitForPreviousLauncher(u""));
    EXPECT_FALSE(WaitForPreviousLauncher(u"+12"));
    // One more than the largest 32-bit value; cut to 32 bits it would become 0.
    EXPECT_FALSE(WaitForPreviousLauncher(u"4294967296"));
    EXPECT_FALSE(WaitForPreviousLauncher(Utf8ToUtf16(std::to_string(getpid()))));

    const pid_t ended = fork();
    ASSERT_GE(ended, 0);
    if (ended == 0)
    {
        // _exit skips the exit handlers and buffered output that the child copied from the test
        // process.
        _exit(0);
    }
    // Reaping the child first means the id no longer names a process when the wait begins.
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    EXPECT_TRUE(WaitForPreviousLauncher(Utf8ToUtf16(std::to_string(ended))));

    // A process that ends while the launcher waits for it.
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    const pid_t ending = fork();
    ASSERT_GE(ending, 0);
    if (ending == 0)
    {
        char byte;
        // The child has to close its own copy of the write end, or its read would never see the
        // end of the pipe and it would not exit.
        close(gate[1]);
        (void)!read(gate[0], &byte, 1);
        _exit(0);
    }
    close(gate[0]);
    close(gate[1]); // the child's read returns and it ends
    // The child has not been reaped yet, so it may remain as a zombie. That must count as ended,
    // although its id still exists until the waitpid below.
    EXPECT_TRUE(WaitForPreviousLauncher(Utf8ToUtf16(std::to_string(ending))));
    waitpid(ending, nullptr, 0);
}

TEST(WindowOptions, FillTheStateAndIgnoreOthers)
{
    LauncherState state;
    // --updated is no window option and is passed over, and the last --bootstrap-slot has no value
    // after it.
    ApplyWindowOptions({u"--updated", u"--view=library", u"--site=", u"--bootstrap-slot", u"B", u"--bootstrap-generation",
                        u"7", u"--native-channel-name=beta", u"--native-channel=https://c", u"--native-dir=/opt/x",
                        u"--safe-mode", u"--bootstrap-slot"},
                       state);
    EXPECT_EQ(state.initialView, 7);
    EXPECT_TRUE(state.siteArgument.empty());
    EXPECT_EQ(state.bootstrapSlot, u"B");
    EXPECT_EQ(state.bootstrapGeneration, u"7");
    EXPECT_EQ(state.nativeChannelName, u"beta");
    EXPECT_EQ(state.nativeChannel, u"https://c");
    EXPECT_EQ(state.nativeDir, u"/opt/x");
    EXPECT_TRUE(state.safeMode);
    EXPECT_EQ(state.bootstrapSlot, u"B"); // without a value the option does not apply

    EXPECT_TRUE(ApplyWindowOptions({u"--view=Library", u"--site=https://s//"}, state));
    // A missing process id is a refusal, unlike the missing slot name above, which is ignored.
    EXPECT_FALSE(ApplyWindowOptions({u"--previous-launcher"}, state));
    // "Library" differs in case from the known name, so it resets the earlier 7 to 0 instead of
    // leaving it.
    EXPECT_EQ(state.initialView, 0);
    EXPECT_EQ(state.siteArgument, u"https://s//");
    EXPECT_EQ(ParseViewName(u"home"), 1);
    EXPECT_EQ(ParseViewName(u"installation"), 6);
}

} // namespace
} // namespace launcher
