#pragma once
// The parts of the running client the application holds: the window and its routing, the
// presenter and the scenes, the front end and the world's flow, and every module wired over them,
// declared in the order in which they must outlive one another (the last goes first).

#include "client/ui/hud/hud_positions.h"
#include "client/ui/window_manager.h"

#include <memory>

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
class FramePresenter;
class FrontEnd;
class FrontEndSnapshotView;
class GameAudio;
class HudWindowPlaces;
class InterfaceSnapshotBuilder;
class MainWindow;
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
struct WindowRouting;

struct ApplicationParts
{
    std::unique_ptr<ApplicationFrontEndLink> link;
    std::unique_ptr<FrontEnd> frontEnd;
    // The front end's part of the frame's snapshot and its draw state (front_end_snapshot.h).
    std::unique_ptr<FrontEndSnapshotView> frontEndSnapshot;
    std::unique_ptr<AutoLoginSession> autoLogin;
    // The world flow's making and the calls it is given (world_flow_start.h); declared before the
    // flow, whose calls reach it, so that it outlives it.
    std::unique_ptr<WorldFlowStart> worldStart;
    std::unique_ptr<SceneHost> ownSceneHost;
    std::unique_ptr<WorldEntryFlow> world;
    // The stat and battlefield windows (character_windows_wiring.h).
    std::unique_ptr<CharacterWindowsWiring> characterWindows;
    // The world's shown actors, the cursor label and the world cursor (world_figure_steps.h).
    std::unique_ptr<WorldFigureSteps> figures;
    // Declared before the window, which lives on it, so that it is destroyed after it.
    std::unique_ptr<platform::WindowSystem> windows;
    std::unique_ptr<ClientWindow> window;
    MainWindow* mainWindow = nullptr;
    std::unique_ptr<WindowRouting> ownRouting;
    // The heads-up windows' positions, loaded on the first world entry and saved at shutdown.
    HudWindowPositions hudPositions;
    // Their reading, placing and saving (hud_window_places.h).
    std::unique_ptr<HudWindowPlaces> hudPlaces;
    std::unique_ptr<FramePresenter> presenter;
    // Released before the presenter, whose device its renderers live on.
    std::unique_ptr<ApplicationScenes> scenes;
    // The world's effects (their renderer lives on the presenter's device): made at the first
    // world entry, released with the scenes.
    std::unique_ptr<WorldEffects> effects;
    // The world's effect steps over them (world_effect_steps.h).
    std::unique_ptr<WorldEffectSteps> effectSteps;
    // The world's sound steps over the application's sound (world_sound_steps.h).
    std::unique_ptr<WorldSoundSteps> soundSteps;
    // The item windows' part of the frame's snapshot (world_item_windows_view.h).
    std::unique_ptr<WorldItemWindowsView> itemWindows;
    // The interface core's part of the frame's snapshot (interface_snapshot.h).
    std::unique_ptr<InterfaceSnapshotBuilder> snapshotBuilder;
    // The perf recorder, the measured world frames and the floor replay (run_measures.h).
    std::unique_ptr<RunMeasures> measures;
    std::unique_ptr<ShopModelPreviews> shopModelPreviews;
    // Pacing's waits and its timer (application_pacing.h).
    std::unique_ptr<ApplicationPacing> pacing;
    // The overlay feeds and the world's status lines (diagnostic_feeds.h).
    std::unique_ptr<DiagnosticFeeds> diagnostics;
    // The menu bar, the skill and basic actions windows, the quick-slot bars and the effect bar.
    std::unique_ptr<SkillBarsWiring> skillBars;
    // The world features (feature_context.h).
    std::unique_ptr<ApplicationFeatures> features;
    std::unique_ptr<GameAudio> audio;
    // The options window and the display modes (options_wiring.h).
    std::unique_ptr<OptionsWiring> optionsWiring;
    // The world's keys and windows (world_keys.h, world_windows_wiring.h); declared before the
    // window manager, whose registered windows call into them, so that they outlive it.
    std::unique_ptr<WorldKeys> keys;
    std::unique_ptr<WorldWindowsWiring> worldWindows;
    // The routed calls the world's windows and keys answer (world_window_calls.h).
    std::unique_ptr<WorldWindowCalls> worldCalls;
    // Every world window's order, Escape, title drags and saved places.
    WindowManager windowManager;
};

} // namespace native
