#pragma once
// The one object that holds the running game client: the window, the main loop with its pacing,
// the screens' flow (the front end, the world's entry and exit) and the scene host, and the two
// halves of the orderly shutdown. Each feature's wiring lives in a module of its own, given the
// parts of the client it reaches.

#include "client/app/applied_options.h"
#include "client/app/auto_login.h"
#include "client/app/client_platform.h"
#include "client/app/frame_pacing.h"
#include "client/app/input_host.h"
#include "client/app/login_connection.h"
#include "client/app/overlay_sources.h"
#include "client/app/run_limits.h"
#include "client/features/options/key_actions.h"
#include "client/foundation/status_lines.h"
#include "client/settings/launch_options.h"
#include "client/ui/frame_texts.h"
#include "client/ui/map_titles.h"
#include "client/ui/message_texts.h"
#include "client/world/message_table.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace native
{

struct ApplicationParts;
class AutoLoginSession;
class DisplayController;
class FrontEnd;
class GameAudio;
class GameData;
class OptionsWindow;
class SceneHost;
class WorldEntryFlow;
struct FrameTimeStats;
struct FrontEndDrawState;
struct GameOptionValues;
struct WindowRouting;
struct WorldScene;

class ClientApplication final : public InputHost
{
  public:
    // The report and the scene are borrowed for the life of the object.
    // The login scene's texture texels are let go once its renderer holds them.
    ClientApplication(const LaunchOptions& options, RunReport& report, WorldScene& loginScene,
                      ClientPlatform platform = {});
    ~ClientApplication();
    ClientApplication(const ClientApplication&) = delete;
    ClientApplication& operator=(const ClientApplication&) = delete;

    // Takes the connection; one already held is released first.
    void setLoginSession(LoginConnection connection);

    // Takes the --auto-login credentials; the scripted sign-in drives the front-end screens
    // with them once the login screen shows.
    void setAutoLogin(std::unique_ptr<AutoLoginCredentials> credentials);
    // The run's game data, from which the character-select background loads. messages: its
    // message table when already loaded (taken over), else it is loaded here.
    void setGameData(std::shared_ptr<const GameData> gameData,
                     std::shared_ptr<std::map<std::uint32_t, std::u16string>> messages = nullptr);
    // The device the renderer takes, made meanwhile on a thread of its own.
    void setDeviceWarmup(std::shared_ptr<DeviceWarmup> warmup) { deviceWarmup_ = std::move(warmup); }

    // The front-end screens.
    FrontEnd& frontEnd();
    // What the front-end drawing reads this frame besides the snapshot.
    const FrontEndDrawState& frontEndDrawState() const;
    // The scene renderers: the login renderer and the one of the current scene.
    SceneHost& scenes();
    const AutoLoginSession* autoLogin() const;
    // The world's entry and exit; exists once Run has made the renderer.
    WorldEntryFlow* world();

    // Start-up, the main loop and the first half of the shutdown. Called once.
    void Run();

    bool isForeground() const;
    void pacePresentation();
    // Frames are measured, with the GPU's pipeline statistics, while the options window shows
    // its performance page or a perf recorder is attached.
    bool isMeasuringFrames() const;

    // The CPU figures of the last drawn frame, in milliseconds.
    double framePeriodMs() const { return framePeriodMs_; }
    double updateMs() const { return updateMs_; }
    double paceWaitMs() const { return paceWaitMs_; }
    // The GPU times of the frames measured so far.
    FrameTimeStats gpuFrameTimes() const;

    // The input host of the main window. Calls into subsystems this program does not have
    // yet answer "not handled".
    bool call(InputCall which, const InputArgs& args) override;
    ScreenState state() const override;
    std::int32_t HitTestLoginScreen(int x, int y) override;
    bool HitTestCharacterModel(int x, int y) override;
    std::int32_t HitTestServerRow(int x, int y) override;
    FieldRect LoginFieldRect(int field) override;
    void setServerFirstVisible(std::uint64_t row) override;
    void setHighlightedServerRow(std::int32_t row) override;
    bool matchesKeyAction(std::size_t action, std::uint8_t keyCode) const override;
    std::optional<int> topWindowAt(int x, int y) const override;

    // The login's authority level, stored when the login is accepted; levels up to 10 unlock
    // the performance page and the world statistics overlay. Until then the flag is clear.
    void setAuthorityLevel(std::uint8_t level);
    bool authority() const { return authority_; }

    OverlaySources& overlaySources() { return overlaySources_; }
    const OverlayFeedState& overlayFeeds() const;
    // The two diagnostic overlay steps of every frame, the performance feed first.
    void feedPerfOverlay();
    void feedWorldOverlay(UiFrameSnapshot& snapshot);
    // The interface size in interface pixels.
    std::pair<std::int32_t, std::int32_t> interfaceExtent();
    std::u16string messageWide(std::uint32_t id) const;
    // The front-end screens' part of the frame's interface snapshot.
    void fillFrontEndSnapshot(UiFrameSnapshot& snapshot);

    // The frame's interface snapshot: the interface core's members first, then the front end's.
    void buildInterfaceSnapshot(UiFrameSnapshot& snapshot);
    // Starts the rotating loading notice (start-up load, world entry, map transfer).
    // The loading screen's title lines for the map about to load: its name as the heading
    // (and "Dungeon" below it for a dungeon), shown when the game option allows it.
    void showMapTitles(std::uint16_t map);
    // Opens the client message box; throws "Cannot display an empty client message".
    void showClientMessage(std::u16string_view text);
    // The message table's text in game text, or "GetMsg Error <id>".
    std::string messageText(std::uint32_t id) const { return messageMap_.messageText(id); }
    const ClientMessageMap& messageMap() const { return messageMap_; }

    // Sets the quit flag, which ends the main loop; the first request is logged with its
    // reason and the network and world errors.
    void requestQuit(const char* reason);

    // The options window (in the world): opened by the HUD menu's options button and the
    // options key, drawn from its view, and what its OK applies.
    OptionsWindow* optionsWindow();
    const OptionsWindow* optionsWindow() const;
    DisplayController* displayController();

    // The world's keys in force: the options window's while it is open, else those of the
    // world entry (world_keys.h).
    const HotkeyTable& hotkeyTable() const;
    const InputOptions& inputOptions() const { return inputOptions_; }

  private:
    void applyGameOptionChanges(const GameOptionValues& before, const GameOptionValues& after);

    bool exitRequested();
    void pumpMessages();
    void advanceSplash(std::int64_t now);
    void runFrameUpdates();
    // The character screens' sound and saved options; the application's sound, made on first
    // use (world_sound_steps.h).
    void startSelectionAudio(std::uint8_t faction);
    GameAudio& audio();
    void shutdownAfterLoop();
    void createWindow();
    bool scriptedSignInFailed() const;
    // Escape in the world: the leave countdown back to the character screen, and its cancel.
    void openWorldLeave();
    void cancelWorldLeave();
    void updateUiViewport(int clientWidth, int clientHeight);
    // The main window's routing state (the application's own when the window has none).
    WindowRouting& routing();
    const WindowRouting& routing() const;

    LaunchOptions options_;
    RunReport& report_;
    const WorldScene& loginScene_;
    ClientPlatform platform_;
    // The window, the presenter, the scenes, the front end, the world's flow and every module wired
    // over them (application_parts.h). Made first, as the links below bind to its members, and let
    // go at the end of the destructor's body, before the values its modules reach.
    std::unique_ptr<ApplicationParts> parts_;

    std::filesystem::path configPath_;
    // The renderer, lighting, video and sound options in force (applied_options.h).
    AppliedOptions applied_;
    StatusLineState statusLines_;
    std::shared_ptr<const GameData> gameData_;
    bool loginControlsShown_ = true;
    bool worldEntered_ = false;
    std::int32_t loggedBox_ = 0;
    bool tearingSupported_ = false;
    // The debug display ('#'): with a GM's authority the auction board shows its id lines.
    bool debugDisplay_ = false;

    bool quitRequested_ = false;
    bool shuttingDown_ = false;
    bool runStarted_ = false;
    bool splashPending_ = false;
    std::int64_t runStart_ = 0;
    bool firstFrameLogged_ = false;
    std::shared_ptr<DeviceWarmup> deviceWarmup_;
    std::int64_t splashStart_ = 0;
    std::int64_t loginRevealTime_ = 0;
    FramePacer pacer_;
    double framePeriodMs_ = 0.0;
    double updateMs_ = 0.0;
    double paceWaitMs_ = 0.0;
    std::int64_t lastFrameEnd_ = 0;

    std::uint8_t authorityLevel_ = 0;
    bool authority_ = false;
    OverlaySources overlaySources_;
    // The run's frame and time limits and a scripted run's settle (run_limits.h).
    RunLimits limits_;

    // The game folder's message table (the front end's notices read it) and its game-text copy.
    MessageTable messages_;
    ClientMessageMap messageMap_;
    LoadingNotice loadingNotice_;
    LoadingTextState loadingTexts_;
    MapTitleLines mapTitles_;
    InputOptions inputOptions_;
    bool scriptedScreenshotTaken_ = false;
    bool scriptedStatWindowOpened_ = false;
};

} // namespace native
