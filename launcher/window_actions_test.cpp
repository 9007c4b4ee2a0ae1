#include "launcher/window_actions.h"

#include "launcher/crash_upload.h"
#include "launcher/launcher_settings.h"
#include "launcher/launcher_state.h"
#include "launcher/page_catalogue.h"
#include "launcher/page_hello.h"
#include "launcher/patch_records.h"
#include "launcher/engine_port_settings.h"
#include "launcher/page_router.h"
#include "launcher/patch_control.h"
#include "shared/launcher_helpers.h"

#include "platform/folders.h"
#include "platform/process_spawn.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace launcher
{
namespace
{

namespace fs = std::filesystem;

// The router with the window's bound actions over a portable launcher whose game folder holds
// an engine-port client; page messages are collected (workers post too).
class BoundActions : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        setenv("XDG_CONFIG_HOME", (temp_ / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (temp_ / "data").c_str(), 1);
        fs::create_directories(temp_ / "portable");
        platform::SetExecutablePathForTesting(temp_ / "portable" / "LumarisLauncher");
        state_ = std::make_unique<LauncherState>();
        LoadLauncherSettings(*state_);
        state_->gameFolder = temp_ / "game";
        fs::create_directories(state_->gameFolder / "QuillmereClient/Binaries/Win64");
        std::ofstream(state_->gameFolder / "QuillmereClient/Binaries/Win64/QuillmereClient.exe") << "x";
        std::ofstream(state_->gameFolder / "QuillmereClient.exe") << "x";
        SetPageMessageReceiver([this](PageMessage message) {
            std::lock_guard guard(lock_);
            posted_.push_back(std::move(message.json));
        });
        router_ = std::make_unique<PageRouter>(*state_, WindowControls{}, BindWindowActions(*state_).actions, false);
    }
    void TearDown() override
    {
        SetPageMessageReceiver({});
        platform::SetExecutablePathForTesting(std::nullopt);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
    }

    // The last page message, waiting up to five seconds for `count` of them.
    std::string last(std::size_t count = 1)
    {
        for (int i = 0; i < 500; ++i)
        {
            {
                std::lock_guard guard(lock_);
                if (posted_.size() >= count)
                {
                    return posted_.back();
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }
    std::string ini(std::u16string_view key) { return Utf16ToUtf8(ReadLauncherString(*state_, key, u"<none>")); }

    platform::TestTempFolder temp_;
    std::unique_ptr<LauncherState> state_;
    std::unique_ptr<PageRouter> router_;
    std::mutex lock_;
    std::vector<std::string> posted_;
};

TEST_F(BoundActions, ClientSettingsAndCrashReportsReachTheirFiles)
{
    router_->onPageCommand(R"({"cmd":"config.get"})");
    const std::string config = last();
    EXPECT_TRUE(config.starts_with(R"({"type":"config","data":"MusicVolume=0.6\n)")) << config;
    EXPECT_NE(config.find(R"("status":"defaults","defaults":"graphicsApi=auto\n)"), std::string::npos) << config;

    router_->onPageCommand(R"({"cmd":"config.set","data":"MusicVolume=0.42"})");
    EXPECT_EQ(last(2), ConfigSavedMessage(true));
    EXPECT_NE(ReadFileBytes(state_->gameFolder / "QuillmereClient/Saved/Config/Windows/GameUserSettings.ini")
                  .find("MusicVolume=0.42"),
              std::string::npos);
    router_->onPageCommand(R"({"cmd":"config.set","data":"MusicVolume=7"})");
    EXPECT_EQ(last(3), ConfigSavedMessage(false));

    // Switching crash reports on stamps the present moment first.
    router_->onPageCommand(R"({"cmd":"config.set","crashReports":"true"})");
    EXPECT_EQ(last(4), ConfigSavedMessage(true));
    EXPECT_EQ(ini(u"SendCrashReports"), "1");
    EXPECT_TRUE(IsCrashReportName(Utf8ToUtf16(ini(u"CrashReportSent")))) << ini(u"CrashReportSent");
}

// The hello names the installation by its digest and the engine-port client's graphics
// interfaces, read from the game folder.
TEST_F(BoundActions, TheHelloCarriesTheInstallationsFacts)
{
    state_->siteUrl = u"https://lumaris.test";
    const std::string hello = SendHello(*state_, BindWindowActions(*state_).actions.hello);
    const std::string digest = StagingKey("https://lumaris.test", state_->gameFolder, "");
    EXPECT_NE(hello.find(R"("installationId":")" + digest + "\""), std::string::npos) << hello;
    EXPECT_NE(hello.find(R"("graphicsApi":"auto")"), std::string::npos) << hello;
    EXPECT_EQ(digest.size(), 64u);
    // A client set to Direct3D 11 says so.
    ASSERT_TRUE(ApplyClientSettings(state_->gameFolder, "", "dx11", false));
    EXPECT_NE(SendHello(*state_, BindWindowActions(*state_).actions.hello).find(R"("graphicsApi":"dx11")"),
              std::string::npos);
}

TEST_F(BoundActions, FolderChoicesNeedAnIdleLauncherAndARestart)
{
    state_->operationBusy = true;
    router_->onPageCommand(R"({"cmd":"installation.choose"})");
    EXPECT_EQ(last(), WindowErrorMessage("The game folder can be changed while the launcher is idle."));
    router_->onPageCommand(R"({"cmd":"client.current"})");
    EXPECT_EQ(last(2), WindowErrorMessage("The game client can be changed when the launcher is idle."));

    // Idle, the choice is written, but no bootstrap can restart this launcher: the page hears
    // it and the launcher keeps running.
    state_->operationBusy = false;
    ASSERT_TRUE(WriteLauncherString(*state_, u"LegacyDir", u"/somewhere"));
    router_->onPageCommand(R"({"cmd":"client.current"})");
    EXPECT_EQ(last(3),
              WindowErrorMessage("The launcher could not save that choice. Check write access to its folder."));
    EXPECT_EQ(ini(u"LegacyDir"), "<none>");
    EXPECT_FALSE(state_->exiting);
}

TEST_F(BoundActions, TheRollbackListIsFetchedAside)
{
    SetStaffCheck([] { return StaffAnswer{false, true}; });
    router_->onPageCommand(R"({"cmd":"rollback.list"})");
    EXPECT_EQ(last(), R"({"type":"rollback","error":"Rolling back a patch needs a staff account."})");
    SetStaffCheck({});
}

// "Restart now", confirmed while a game plays: the router asks the launcher's own running game
// to close as its player would, so the waiting update can install after it.
TEST_F(BoundActions, AConfirmedRestartClosesTheRunningGame)
{
    const std::optional<int> game = platform::SpawnProcess("/bin/sleep", {"sleep", "30"});
    ASSERT_TRUE(game);
    {
        const std::lock_guard<std::mutex> guard(state_->stateMutex);
        state_->gameProcessIds.push_back(static_cast<std::uint32_t>(*game));
    }
    state_->runningGames = 1;
    state_->updateWaiting = true;
    router_->onPageCommand(R"({"cmd":"update.restart","confirmed":"false"})");
    router_->onPageCommand(R"({"cmd":"update.restart","confirmed":"true"})");
    EXPECT_EQ(platform::WaitForChild(*game), platform::kSignalExitCode);
}

// The settings view's "When Windows starts" of an installed launcher writes the autostart entry
// the hello reads back.
TEST_F(BoundActions, StartWithTheSystemIsStoredWhereTheHelloReadsIt)
{
    const LauncherWindowOptions options = BindWindowActions(*state_);
    ASSERT_TRUE(options.actions.setStartWithWindows);
    ASSERT_TRUE(options.actions.setStartWithWindows(true));
    EXPECT_TRUE(options.actions.hello.startWithWindows());
    ASSERT_TRUE(options.actions.setStartWithWindows(false));
    EXPECT_FALSE(options.actions.hello.startWithWindows());
}

} // namespace
} // namespace launcher
