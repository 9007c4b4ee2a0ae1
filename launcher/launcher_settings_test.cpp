/*
 * Checks how the settings reader and writer treat launcher.ini in two layouts: a portable folder,
 * where the file sits beside the program, and a launcher slot, where it sits in the user's config
 * folder. A faked executable path chooses the layout, and the fixture works in a temporary folder
 * with a new state record. Values kept in the record change only through LoadLauncherSettings,
 * while the Read functions look at the file itself, which is why some steps reload after writing
 * and others do not.
 */
#include "launcher/launcher_settings.h"

#include "launcher/launcher_state.h"

#include "platform/folders.h"
#include "platform/fs.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace launcher
{
namespace
{

class LauncherSettings : public ::testing::Test
{
  protected:
    // The folders are redirected before the first load because the slot layout derives iniPath
    // from the config folder. A test starts portable and calls useSlot if it needs the other
    // layout.
    void SetUp() override
    {
        setenv("XDG_CONFIG_HOME", (temp_ / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (temp_ / "data").c_str(), 1);
        unsetenv("LUMARIS_SETUP_SANDBOX");
        usePortable();
    }
    void TearDown() override
    {
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
        // The faked path belongs to the process, so without this reset a later test would inherit
        // it.
        platform::SetExecutablePathForTesting(std::nullopt);
    }
    void usePortable()
    {
        std::filesystem::create_directories(temp_ / "portable");
        platform::SetExecutablePathForTesting(temp_ / "portable" / "LumarisLauncher");
        // The record holds a mutex and atomics and cannot be assigned over, so a change of layout
        // makes a new one.
        state_ = std::make_unique<LauncherState>();
        LoadLauncherSettings(*state_);
    }
    void useSlot()
    {
        std::filesystem::create_directories(temp_ / "root" / "Launcher" / "A");
        platform::SetExecutablePathForTesting(temp_ / "root" / "Launcher" / "A" / "LumarisLauncher");
        state_ = std::make_unique<LauncherState>();
        LoadLauncherSettings(*state_);
    }
    // Writes to the path the last load produced, so a layout must be chosen first. A failed ASSERT
    // leaves only this helper; the calling test goes on, marked as failed.
    void writeIni(std::string_view text)
    {
        ASSERT_TRUE(platform::WriteFileAtomically(state_->iniPath, text));
    }

    platform::TestTempFolder temp_;
    std::unique_ptr<LauncherState> state_;
};

TEST_F(LauncherSettings, DefaultsWithoutAFile)
{
    const LauncherState& state = *state_;
    EXPECT_EQ(state.iniPath, temp_ / "portable" / "launcher.ini");
    EXPECT_EQ(state.gameFolder, temp_ / "portable");
    EXPECT_EQ(ReadUpdateChannelSetting(state), "stable");
    EXPECT_EQ(ReadLauncherInt(state, u"AutoUpdate", 1), 1);
    EXPECT_TRUE(PatchListEnabled(state));
    EXPECT_EQ(PatchListMode(state), 2);
    EXPECT_EQ(ReadLauncherInt(state, u"Server", -1), -1);
    EXPECT_EQ(ReadLauncherInt(state, u"CloseOnPlay", 0), 0);
    EXPECT_EQ(ReadLauncherInt(state, u"SendCrashReports", 0), 0);
    EXPECT_EQ(ReadRollbackPatchSetting(state), 0);
    EXPECT_EQ(state.transferControls.limitKiB.load(), 0);
}

TEST_F(LauncherSettings, ValuesAsWrittenAndTheirRules)
{
    // 2048 is not a supported limit, so the loaded limit is 0, and a negative rollback patch also
    // reads as 0. Server=300 comes back as written.
    writeIni("[Launcher]\nServer=300\nDownloadLimitKiB=2048\nRollbackPatch=-5\nStageWhilePlaying=1\n"
             "Channel=internal\nGameDir=/games/korvan\nSite=" + std::string(1100, 's') + "\n");
    LoadLauncherSettings(*state_);
    const LauncherState& state = *state_;
    EXPECT_EQ(ReadLauncherInt(state, u"Server", -1), 300);
    EXPECT_EQ(state.transferControls.limitKiB.load(), 0);
    EXPECT_EQ(ReadRollbackPatchSetting(state), 0);
    EXPECT_FALSE(StageWhilePlayingEnabled(state)); // not from a slot
    EXPECT_EQ(ReadUpdateChannelSetting(state), "internal");
    EXPECT_EQ(state.gameFolder, "/games/korvan");
    EXPECT_EQ(ReadLauncherString(state, u"Site", u"").size(), 1023u);

    // With both folders given, LegacyDir wins over GameDir.
    writeIni("[Launcher]\nDownloadLimitKiB=4096\nRollbackPatch=42\nLegacyDir=/games/original\nGameDir=/games/korvan\n");
    LoadLauncherSettings(*state_);
    EXPECT_EQ(state.transferControls.limitKiB.load(), 4096);
    EXPECT_TRUE(state.legacyDirConfigured);
    EXPECT_EQ(state.gameFolder, "/games/original");
    // A legacy client turns the patch list, and with it any rollback hold, off.
    EXPECT_EQ(PatchListMode(state), 0);
    EXPECT_EQ(ReadRollbackPatchSetting(state), 0);
    writeIni("[Launcher]\nRollbackPatch=42\nPatchList=0\n");
    LoadLauncherSettings(*state_);
    EXPECT_EQ(PatchListMode(state), 0);
    // No reload is needed: legacyDirConfigured is already false from the load above, and dropping
    // PatchList from the file is enough for the hold of 42 to count again.
    writeIni("[Launcher]\nRollbackPatch=42\n");
    EXPECT_EQ(ReadRollbackPatchSetting(state), 42);
}

TEST_F(LauncherSettings, FromASlotTheFileLivesInTheRoamingConfigFolder)
{
    useSlot();
    EXPECT_EQ(state_->iniPath, temp_ / "config" / "Lumaris" / "Config" / "launcher.ini");
    EXPECT_EQ(state_->gameFolder, temp_ / "root" / "Game" / "Runtime");
    // The portable layout honours LegacyDir and RollbackPatch; from a slot both are ignored, while
    // StageWhilePlaying begins to count.
    writeIni("[Launcher]\nLegacyDir=/games/original\nStageWhilePlaying=1\nRollbackPatch=42\n");
    LoadLauncherSettings(*state_);
    EXPECT_FALSE(state_->legacyDirConfigured);
    EXPECT_EQ(state_->gameFolder, temp_ / "root" / "Game" / "Runtime");
    EXPECT_TRUE(StageWhilePlayingEnabled(*state_));
    EXPECT_EQ(ReadRollbackPatchSetting(*state_), 0);
    // Staging also depends on AutoUpdate, which counts as on while the key is absent.
    ASSERT_TRUE(WriteLauncherFlag(*state_, u"AutoUpdate", false));
    EXPECT_FALSE(StageWhilePlayingEnabled(*state_));

    // A release channel counts only with the supervisor or a runtime.id beside the game.
    ASSERT_TRUE(WriteLauncherString(*state_, u"ReleaseChannel", u"https://updates.example/live"));
    EXPECT_FALSE(ReadReleaseChannelSetting(*state_));
    // The stored channel is unchanged; a file at the supervisor's place is what turns the answer
    // to true. The patch list mode is then 1, launcher only, which PatchListEnabled does not count
    // as enabled.
    std::filesystem::create_directories(temp_ / "root" / "Launcher" / "Supervisor");
    ASSERT_TRUE(platform::WriteFileAtomically(temp_ / "root" / "Launcher" / "Supervisor" / "LumarisSupervisor",
                                              std::string_view("x")));
    EXPECT_TRUE(ReadReleaseChannelSetting(*state_));
    EXPECT_EQ(PatchListMode(*state_), 1);
    EXPECT_FALSE(PatchListEnabled(*state_));
}

TEST_F(LauncherSettings, WritesKeepOtherKeysAndRemoveWithoutAValue)
{
    // Server=3 goes, Site stays in place, CloseOnPlay=1 is added at the end, and the CRLF line
    // ends survive.
    writeIni("[Launcher]\r\nSite=https://site.example\r\nServer=3\r\n");
    ASSERT_TRUE(WriteLauncherFlag(*state_, u"CloseOnPlay", true));
    ASSERT_TRUE(WriteLauncherString(*state_, u"Server", std::nullopt));
    EXPECT_EQ(platform::ReadWholeFileText(state_->iniPath).value(),
              "[Launcher]\r\nSite=https://site.example\r\nCloseOnPlay=1\r\n");
    // A line break in a value would smuggle a second key into the file, so the write is refused;
    // the next check shows that no Server key got in.
    EXPECT_FALSE(WriteLauncherString(*state_, u"Site", u"https://a\r\nServer=1"));
    EXPECT_EQ(ReadLauncherInt(*state_, u"Server", -1), -1);
    EXPECT_TRUE(IsSupportedDownloadLimit(16384));
    EXPECT_FALSE(IsSupportedDownloadLimit(512));
    EXPECT_FALSE(IsSupportedDownloadLimit(100000));
}

} // namespace
} // namespace launcher
