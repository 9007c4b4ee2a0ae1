/*
 * Checks the settings code against real files in a temporary folder. The fixture points the
 * per-user folders there and lays out a small runtime installation; the tests then write through
 * the launcher's functions and compare the resulting files byte for byte or by fragment. Some
 * calls go through the general client functions, which shows that they reach the native ones for
 * this kind of client.
 */
#include "launcher/native_client_settings.h"

#include "launcher/engine_port_settings.h"
#include "shared/launcher_helpers.h"

#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace launcher
{
namespace
{

namespace fs = std::filesystem;

// Redirects the two XDG variables for each test and puts the previous values back afterwards,
// because the environment is shared by the whole test process. A variable that was not set is kept
// as nullopt, so that TearDown removes it instead of leaving it empty.
class NativeSettings : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"})
        {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("XDG_DATA_HOME", (temp_ / "local").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (temp_ / "roaming").c_str(), 1);
        // The system's own client in an installation's runtime folder.
        fs::create_directories(game());
        std::ofstream(game() / "game.exe") << "ELF";
        std::ofstream(game() / "runtime.id") << "client.runtime@1.0\n";
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved_)
        {
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        }
    }
    fs::path game() const { return temp_ / "Lumaris" / "Game" / "Runtime"; }
    // The roaming folder applies because game() ends in Runtime and has no release entry.
    fs::path config() const { return temp_ / "roaming" / "Quillmere" / "Config"; }

    platform::TestTempFolder temp_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(NativeSettings, ThePageEditsTheGamesOwnFiles)
{
    EXPECT_EQ(NativeSettingsPath(game()), config() / "game.toml");
    std::string status;
    EXPECT_EQ(ReadClientConfiguration(game(), &status), "");
    EXPECT_EQ(status, "legacy");

    ASSERT_TRUE(WriteUnrealClientSettings(game(), "VIDEO.SIZE_X=1920\nVIDEO.SIZE_Y=1080\nUSER.MY_NAME=TRUE", ""));
    EXPECT_NE(ReadFileBytes(config() / "graphics.toml").find("[VIDEO]\nSIZE_X = '1920'\n"), std::string::npos)
        << ReadFileBytes(config() / "graphics.toml");
    // No SOUND key was edited, so no sound file may appear.
    EXPECT_FALSE(fs::exists(config() / "audio.toml"));
    EXPECT_EQ(ReadClientConfiguration(game(), &status), "VIDEO.SIZE_X=1920\nVIDEO.SIZE_Y=1080\nUSER.MY_NAME=TRUE\n");

    // Any invalid line stores nothing; an interface choice is not this client's.
    const std::string graphics = ReadFileBytes(config() / "graphics.toml");
    // The cases fail for different reasons: letter case of the name or value, a sign, 17 digits,
    // an empty value, a missing equals sign, and a number outside 0 to 2.
    // "VIDEO.SIZE_X=800\nVIDEO.CAMERA=1" has a good first line, which must not be stored either.
    for (const char* data : {"video.SIZE_X=800", "USER.MY_NAME=true", "VIDEO.GAMMA=-1", "VIDEO.GAMMA=12345678901234567",
                             "VIDEO.GAMMA=", "VIDEO.SIZE_X=800\nVIDEO.CAMERA=1", "VIDEO.SIZE_X", "D3D12.RENDER_API=3"})
    {
        EXPECT_FALSE(WriteNativeClientSettings(game(), data)) << data;
    }
    EXPECT_FALSE(WriteUnrealClientSettings(game(), "VIDEO.SIZE_X=800", "dx11"));
    EXPECT_EQ(ReadFileBytes(config() / "graphics.toml"), graphics);

    // A key the file writes in lower case is shown under the table's name.
    std::ofstream(config() / "audio.toml") << "[sound]\nvol_bgm = \"40\"\nOTHER = \"1\"\n";
    EXPECT_NE(ReadNativeClientConfiguration(game()).find("SOUND.VOL_BGM=40\n"), std::string::npos);
    EXPECT_EQ(ReadNativeClientConfiguration(game()).find("OTHER"), std::string::npos);
}

TEST_F(NativeSettings, RenderApiAndTheRendererFailureRecord)
{
    // The fixture's game.exe holds only "ELF", so the build does not count as reading the setting.
    EXPECT_EQ(ReadNativeClientConfiguration(game()).find("RENDER_API"), std::string::npos);
    // The length 24 is two filler bytes on each side of the 20 byte name; without it the text
    // would end at the first zero.
    std::ofstream(game() / "game.exe", std::ios::binary) << std::string("xxR\0E\0N\0D\0E\0R\0_\0A\0P\0I\0yy", 24);
    EXPECT_EQ(ReadNativeClientConfiguration(game()), "D3D12.RENDER_API=0\n");

    fs::create_directories(config());
    const std::string failed = "version=1\npending=0\nlast_good=1\nd3d12_failures=2\nlast_failure=removed\n";
    std::ofstream(config() / "renderer_state.txt") << failed;
    ASSERT_TRUE(WriteNativeClientSettings(game(), "D3D12.RENDER_API=1"));
    // Choosing 1 saves the setting but leaves the failure record untouched.
    EXPECT_EQ(ReadFileBytes(config() / "renderer_state.txt"), failed);
    EXPECT_EQ(ReadNativeClientConfiguration(game()), "D3D12.RENDER_API=1\n");
    ASSERT_TRUE(WriteNativeClientSettings(game(), "D3D12.RENDER_API=2"));
    const std::string reset = "version=1\npending=0\nlast_good=1\nd3d12_failures=0\nlast_failure=\n";
    EXPECT_EQ(ReadFileBytes(config() / "renderer_state.txt"), reset);
    // The count is already 0 by now, so another reset must succeed without rewriting the file,
    // which the unchanged time shows.
    const auto stamp = fs::last_write_time(config() / "renderer_state.txt");
    EXPECT_TRUE(ResetRendererFailures(config()));
    EXPECT_EQ(fs::last_write_time(config() / "renderer_state.txt"), stamp) << "nothing to reset";
    EXPECT_TRUE(ResetRendererFailures(temp_ / "none"));
    EXPECT_FALSE(fs::exists(temp_ / "none" / "renderer_state.txt"));
}

// The same lower case folder is tried before and after a release entry appears, which moves its
// settings from the roaming to the local folder. The portable folder is never created, since its
// name alone decides.
TEST_F(NativeSettings, TheFolderFollowsTheInstallLayout)
{
    const fs::path lower = temp_ / "a" / "runtime";
    fs::create_directories(lower);
    EXPECT_EQ(NativeSettingsPath(lower), config() / "game.toml");
    fs::create_directories(lower / "release");
    EXPECT_EQ(NativeSettingsPath(lower), temp_ / "local" / "Quillmere" / "game.toml");
    EXPECT_EQ(NativeSettingsPath(temp_ / "portable"), temp_ / "local" / "Quillmere" / "game.toml");
    EXPECT_EQ(NativeClientKeys().size(), 31u);
}

} // namespace
} // namespace launcher
