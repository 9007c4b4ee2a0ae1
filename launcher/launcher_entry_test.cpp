#include "launcher/launcher_entry.h"

#include "launcher/launcher_settings.h"
#include "launcher/launcher_state.h"
#include "shared/content_chunking.h"
#include "shared/launcher_helpers.h"

#include "platform/folders.h"
#include "platform/ini_write.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>

namespace launcher
{
namespace
{

class LauncherConsole : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        setenv("XDG_DATA_HOME", (temp_ / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (temp_ / "config").c_str(), 1);
        unsetenv("LUMARIS_SETUP_SANDBOX");
        platform::SetExecutablePathForTesting(temp_ / "portable" / "LumarisLauncher");
    }
    void TearDown() override
    {
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
        platform::SetExecutablePathForTesting(std::nullopt);
    }

    std::optional<int> run(std::vector<std::u16string> arguments)
    {
        output_.clear();
        return RunConsoleModes(arguments, state_, [this](std::string_view text) { output_ += text; });
    }

    std::filesystem::path file(const char* name, const std::string& bytes)
    {
        const std::filesystem::path path = temp_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    platform::TestTempFolder temp_;
    LauncherState state_;
    std::string output_;
};

TEST_F(LauncherConsole, VersionWinsAsTheFirstConsoleMode)
{
    EXPECT_EQ(run({u"--devtools", u"--version", u"--selftest"}), 0);
    EXPECT_TRUE(std::regex_match(output_, std::regex("LumarisLauncher 1\\.0\\.20 LumarisLauncherBuildId=[0-9a-f]{12}"
                                                     "-dirty-tree[0-9a-f]{12};WebView2Sdk=1\\.0\\.4258\\.31\n")))
        << output_;
    EXPECT_EQ(run({u"--devtools", u"--view=home"}), std::nullopt);
    EXPECT_EQ(output_, "");
    // Modes that need a following argument do not apply without one.
    EXPECT_EQ(run({u"--cdc"}), std::nullopt);
    EXPECT_EQ(run({u"--release-update"}), std::nullopt);
}

TEST_F(LauncherConsole, CdcPrintsTheFileHashAndItsPieceList)
{
    std::string bytes(300000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    }
    const std::filesystem::path path = file("data.bin", bytes);
    std::vector<ChunkPiece> pieces;
    ASSERT_TRUE(ChunkFileFastCdc(path, CdcParameters{4096, 16384, 65536}, pieces));

    EXPECT_EQ(run({u"--cdc", path.u16string(), u"4096", u"16384", u"65536"}), 0);
    EXPECT_EQ(output_, Sha256HexOfText(bytes) + " 300000 fastcdc1 4096 16384 65536\n" + FormatChunkList(pieces) + "\n");

    // Two sizes are not a set: the defaults apply.
    ASSERT_TRUE(ChunkFileFastCdc(path, CdcParameters{}, pieces));
    EXPECT_EQ(run({u"--cdc", path.u16string(), u"4096", u"16384"}), 0);
    EXPECT_EQ(output_, Sha256HexOfText(bytes) + " 300000 fastcdc1 131072 524288 2097152\n" + FormatChunkList(pieces) + "\n");

    EXPECT_EQ(run({u"--cdc", file("empty", "").u16string()}), 0);
    EXPECT_EQ(output_, Sha256HexOfText("") + " 0 fastcdc1 131072 524288 2097152\n\n");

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
    EXPECT_EQ(output_, "settings " + (portable / "launcher.ini").string() + "\ndata " +
                           (temp_ / "data" / "LumarisLauncher").string() + "\ngame " + portable.string() +
                           "\nslot no\npatchlist on\n");

    std::filesystem::create_directories(temp_ / "root" / "Launcher" / "B");
    platform::SetExecutablePathForTesting(temp_ / "root" / "Launcher" / "B" / "LumarisLauncher");
    const std::filesystem::path ini = temp_ / "config" / "Lumaris" / "Config" / "launcher.ini";
    std::filesystem::create_directories(ini.parent_path());
    ASSERT_TRUE(platform::WritePrivateProfileString(u"Launcher", u"ReleaseChannel", u"https://updates", ini));
    std::filesystem::create_directories(temp_ / "root" / "Game" / "Runtime");
    std::ofstream(temp_ / "root" / "Game" / "Runtime" / "runtime.id") << "client.runtime@1.0\n";
    EXPECT_EQ(run({u"--paths"}), 0);
    EXPECT_EQ(output_, "settings " + ini.string() + "\ndata " + (temp_ / "data" / "Lumaris" / "Cache").string() +
                           "\ngame " + (temp_ / "root" / "Game" / "Runtime").string() + "\nslot yes\npatchlist launcher\n");
}

TEST(WindowOptions, FillTheStateAndIgnoreOthers)
{
    LauncherState state;
    ApplyWindowOptions({u"--updated", u"--view=library", u"--site=", u"--bootstrap-slot", u"B", u"--bootstrap-generation",
                        u"7", u"--native-channel-name=beta", u"--native-channel=https://c", u"--native-dir=/opt/x",
                        u"--safe-mode", u"--previous-launcher", u"--no-patch"},
                       state);
    EXPECT_EQ(state.initialView, 7);
    EXPECT_TRUE(state.siteArgument.empty());
    EXPECT_EQ(state.bootstrapSlot, u"B");
    EXPECT_EQ(state.bootstrapGeneration, u"7");
    EXPECT_EQ(state.nativeChannelName, u"beta");
    EXPECT_EQ(state.nativeChannel, u"https://c");
    EXPECT_EQ(state.nativeDir, u"/opt/x");
    EXPECT_TRUE(state.safeMode);
    // --previous-launcher consumed its argument.
    EXPECT_FALSE(state.noPatch);

    ApplyWindowOptions({u"--view=Library", u"--site=https://s//"}, state);
    EXPECT_EQ(state.initialView, 0);
    EXPECT_EQ(state.siteArgument, u"https://s//");
    EXPECT_EQ(ParseViewName(u"home"), 1);
    EXPECT_EQ(ParseViewName(u"installation"), 6);
}

} // namespace
} // namespace launcher
