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
#include "client/ui/hud/hud_positions.h"
#include "client/ui/map_titles.h"
#include "client/ui/message_texts.h"
#include "client/ui/window_manager.h"
#include "client/world/message_table.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform
{
class WindowSystem;
} // namespace platform

namespace native
{

class ApplicationFrontEndLink;
class ApplicationPacing;
class ApplicationScenes;
class AutoLoginSession;
class CharacterWindowsWiring;
class ClientWindow;
class DiagnosticFeeds;
class DisplayController;
class FrontEnd;
class FrontEndSnapshotView;
class GameAudio;
class GameData;
class HudWindowPlaces;
class InterfaceSnapshotBuilder;
class MainWindow;
class OptionsWindow;
class OptionsWiring;
class RunMeasures;
class SceneHost;
class ShopModelPreviews;
class SkillBarsWiring;
class WorldEffectSteps;
class WorldEffects;
class WorldEntryFlow;
class WorldFigureSteps;
class WorldFlowStart;
class WorldItemWindowsView;
class WorldKeys;
class WorldSoundSteps;
class WorldWindowCalls;
class WorldWindowsWiring;
struct ApplicationFeatures;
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
    // The run's game data, from which the character-select background loads.
    void setGameData(std::shared_ptr<const GameData> gameData);
    // The device the renderer takes, made meanwhile on a thread of its own.
    void setDeviceWarmup(std::shared_ptr<DeviceWarmup> warmup) { deviceWarmup_ = std::move(warmup); }

    // The front-end screens.
    FrontEnd& frontEnd() { return *frontEnd_; }
    // What the front-end drawing reads this frame besides the snapshot.
    const FrontEndDrawState& frontEndDrawState() const;
    // The scene renderers: the login renderer and the one of the current scene.
    SceneHost& scenes();
    const AutoLoginSession* autoLogin() const { return autoLogin_.get(); }
    // The world's entry and exit; exists once Run has made the renderer.
    WorldEntryFlow* world() { return world_.get(); }

    // Start-up, the main loop and the first half of the shutdown. Called once.
    void Run();

    bool isForeground() const;
    void pacePresentation();
    // Frames are measured, with the GPU's pipeline statistics, while the options window shows
    // its performance page or a perf recorder is attached.
    bool isMeasuringFrames() const;
    PreviewExpectations previewExpectations() const;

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
    // Escape in the world: the leave countdown back to the character screen, and its cancel.
    bool scriptedSignInFailed() const;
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

    std::filesystem::path configPath_;
    // The renderer, lighting, video and sound options in force (applied_options.h).
    AppliedOptions applied_;
    StatusLineState statusLines_;
    std::shared_ptr<const GameData> gameData_;
    // Where world characters carry their weapons (BackWeapons.tsv beside the game, or the
    // built-in rows), read again with the game data.
    std::unique_ptr<ApplicationFrontEndLink> link_;
    std::unique_ptr<FrontEnd> frontEnd_;
    // The front end's part of the frame's snapshot and its draw state (front_end_snapshot.h).
    std::unique_ptr<FrontEndSnapshotView> frontEndSnapshot_;
    std::unique_ptr<AutoLoginSession> autoLogin_;
    // The world flow's making and the calls it is given (world_flow_start.h); declared before the
    // flow, whose calls reach it, so that it outlives it.
    std::unique_ptr<WorldFlowStart> worldStart_;
    std::unique_ptr<SceneHost> ownSceneHost_;
    std::unique_ptr<WorldEntryFlow> world_;
    bool loginControlsShown_ = true;

    bool worldEntered_ = false;
    // The stat and battlefield windows (character_windows_wiring.h).
    std::unique_ptr<CharacterWindowsWiring> characterWindows_;
    // The world's shown actors, the cursor label and the world cursor (world_figure_steps.h).
    std::unique_ptr<WorldFigureSteps> figures_;
    std::int32_t loggedBox_ = 0;
    bool tearingSupported_ = false;

    // Declared before the window, which lives on it, so that it is destroyed after it.
    std::unique_ptr<platform::WindowSystem> windows_;
    std::unique_ptr<ClientWindow> window_;
    MainWindow* mainWindow_ = nullptr;
    std::unique_ptr<WindowRouting> ownRouting_;
    // The heads-up windows' positions, loaded on the first world entry and saved at shutdown.
    HudWindowPositions hudPositions_;
    // Their reading, placing and saving (hud_window_places.h).
    std::unique_ptr<HudWindowPlaces> hudPlaces_;
    // The debug display ('#'): with a GM's authority the auction board shows its id lines.
    bool debugDisplay_ = false;
    std::unique_ptr<FramePresenter> presenter_;
    // Released before the presenter, whose device its renderers live on.
    std::unique_ptr<ApplicationScenes> scenes_;
    // The world's effects (their renderer lives on the presenter's device): made at the first
    // world entry, released with the scenes.
    std::unique_ptr<WorldEffects> effects_;
    // The world's effect steps over them (world_effect_steps.h).
    std::unique_ptr<WorldEffectSteps> effectSteps_;
    // The world's sound steps over the application's sound (world_sound_steps.h).
    std::unique_ptr<WorldSoundSteps> soundSteps_;
    // The item windows' part of the frame's snapshot (world_item_windows_view.h).
    std::unique_ptr<WorldItemWindowsView> itemWindows_;
    // The interface core's part of the frame's snapshot (interface_snapshot.h).
    std::unique_ptr<InterfaceSnapshotBuilder> snapshotBuilder_;
    // The perf recorder, the measured world frames and the floor replay (run_measures.h).
    std::unique_ptr<RunMeasures> measures_;
    std::unique_ptr<ShopModelPreviews> shopModelPreviews_;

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
    // Pacing's waits and its timer (application_pacing.h).
    std::unique_ptr<ApplicationPacing> pacing_;
    double framePeriodMs_ = 0.0;
    double updateMs_ = 0.0;
    double paceWaitMs_ = 0.0;
    std::int64_t lastFrameEnd_ = 0;

    std::uint8_t authorityLevel_ = 0;
    bool authority_ = false;
    OverlaySources overlaySources_;
    // The overlay feeds and the world's status lines (diagnostic_feeds.h).
    std::unique_ptr<DiagnosticFeeds> diagnostics_;
    // The menu bar, the skill and basic actions windows, the quick-slot bars and the effect bar.
    std::unique_ptr<SkillBarsWiring> skillBars_;
    // The world features (feature_context.h).
    std::unique_ptr<ApplicationFeatures> features_;
    // The run's frame and time limits and a scripted run's settle (run_limits.h).
    RunLimits limits_;

    // The game folder's message table (the front end's notices read it) and its game-text copy.
    MessageTable messages_;
    ClientMessageMap messageMap_;
    LoadingNotice loadingNotice_;
    LoadingTextState loadingTexts_;
    MapTitleLines mapTitles_;
    std::unique_ptr<GameAudio> audio_;
    // The options window and the display modes (options_wiring.h).
    std::unique_ptr<OptionsWiring> optionsWiring_;
    InputOptions inputOptions_;
    bool scriptedScreenshotTaken_ = false;
    bool scriptedStatWindowOpened_ = false;
    // The world's keys and windows (world_keys.h, world_windows_wiring.h); declared before the
    // window manager, whose registered windows call into them, so that they outlive it.
    std::unique_ptr<WorldKeys> keys_;
    std::unique_ptr<WorldWindowsWiring> worldWindows_;
    // The routed calls the world's windows and keys answer (world_window_calls.h).
    std::unique_ptr<WorldWindowCalls> worldCalls_;
    // Every world window's order, Escape, title drags and saved places.
    WindowManager windowManager_;
};

} // namespace native
