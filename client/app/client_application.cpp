#include "client/app/client_application.h"

#include "client/app/application_pacing.h"
#include "client/app/application_parts.h"
#include "client/app/applied_options.h"
#include "client/app/character_background.h"
#include "client/features/character/character_windows_wiring.h"
#include "client/app/client_window.h"
#include "client/app/diagnostic_feeds.h"
#include "client/app/feature_context.h"
#include "client/app/front_end_calls.h"
#include "client/app/front_end_link.h"
#include "client/app/front_end_snapshot.h"
#include "client/app/hud_window_places.h"
#include "client/app/interface_snapshot.h"
#include "client/app/options_wiring.h"
#include "client/app/program_tables.h"
#include "client/render/renderer_statistics.h"
#include "client/features/shop/claim_windows.h"
#include "client/app/run_limits.h"
#include "client/app/run_measures.h"
#include "client/render/shop_model_previews.h"
#include "client/features/skills_party/skill_bars_wiring.h"
#include "client/app/startup_splash.h"
#include "client/app/world_effect_steps.h"
#include "client/render/world_effects.h"
#include "client/app/world_figure_steps.h"
#include "client/app/world_flow_start.h"
#include "client/features/shop/world_item_windows_view.h"
#include "client/app/world_keys.h"
#include "client/app/world_sound_steps.h"
#include "client/app/world_window_calls.h"
#include "client/app/world_windows.h"
#include "client/app/world_windows_wiring.h"
#include "client/ui/dialogs/npc_windows.h"
#include "client/ui/modern/windows/gm_live_panel.h"

#include "client/render/actor_passes.h"
#include "client/render/entity_models.h"
#include "client/render/frame_captures.h"
#include "client/render/mount_models.h"
#include "client/render/scene_frame_targets.h"
#include "client/render/scene_renderer.h"
#include "client/render/static_scene_passes.h"
#include "client/world/effect_files.h"
#include "client/world/login_scene_artwork.h"
#include "client/world/world_state.h"

#include "client/app/display_modes.h"
#include "client/app/frame_clock.h"
#include "client/app/frame_presenter.h"
#include "client/render/gm_live_facts.h"
#include "client/app/main_window.h"
#include "client/app/scene_host.h"
#include "client/app/scene_renderers.h"
#include "client/app/scripted_capture.h"
#include "client/app/startup_facts.h"
#include "client/app/world_entry_flow.h"
#include "client/app/world_frame.h"
#include "client/features/character/world_mounts.h"
#include "client/audio/game_audio.h"
#include "client/data/game_data.h"
#include "client/data/tables/character_name_words.h"
#include "client/data/tables/skill_tables.h"
#include "client/features/options/options_window.h"
#include "client/features/shop/reward_wiring.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/net/login_session.h"
#include "client/render/local_character_pass.h"
#include "client/settings/character_option_state.h"
#include "client/settings/character_options.h"
#include "client/settings/hotkeys.h"
#include "client/settings/original_config.h"
#include "client/ui/character_names.h"
#include "client/ui/front_end_draw_capture.h"
#include "client/ui/front_end_draw_host.h"
#include "client/ui/front_end_flow.h"
#include "client/ui/front_end_notices.h"
#include "client/ui/map_titles.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/ui/status_minibar.h"
#include "client/world/character_part_loading.h"
#include "client/world/entity_model_loading.h"
#include "client/world/item_models.h"
#include "client/world/message_table.h"
#include "client/world/roster_assembly.h"
#include "client/world/world_scene.h"
#include "platform/close_request.h"
#include "platform/folders.h"
#include "platform/machine.h"
#include "platform/waitable_timer.h"
#include "platform/window.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

namespace native
{
namespace
{

constexpr std::uint32_t kMinimisedInputWaitMs = 50;
constexpr std::int32_t kLeaveToCharacterScreen = 7;

// A run somebody watches: no probe or bound. A report is written beside a window as well.
bool WantsWindowOnScreen(const LaunchOptions& options)
{
    return !options.probeOnly && options.frameLimit == 0 && options.secondsLimit == 0.0;
}

} // namespace

ClientApplication::ClientApplication(const LaunchOptions& options, RunReport& report, WorldScene& loginScene,
                                     ClientPlatform platform)
    : options_(options), report_(report), loginScene_(loginScene), platform_(std::move(platform)),
      parts_(std::make_unique<ApplicationParts>()),
      applied_(AppliedOptionsLinks{
          report_, configPath_, parts_->presenter, parts_->world, [this] { return optionsWindow(); },
          [this] { parts_->scenes->usePlayerCharacterData(gameData_, applied_.backWeapons); }}),
      limits_(RunLimitLinks{options_, report_, parts_->autoLogin, parts_->frontEnd, parts_->scenes,
                            parts_->world, runStart_})
{
    parts_->link = ApplicationFrontEndLink::create(
        FrontEndLinkParts{parts_->window,
                          parts_->mainWindow,
                          parts_->windows,
                          parts_->scenes,
                          parts_->world,
                          parts_->frontEnd,
                          parts_->autoLogin,
                          gameData_,
                          options_,
                          configPath_,
                          quitRequested_,
                          runStarted_,
                          splashPending_,
                          loginControlsShown_,
                          [this]() -> const WindowRouting& { return routing(); },
                          [this] { return optionsWindow(); },
                          [this] { parts_->optionsWiring->open(); },
                          [this]() -> GameAudio& { return audio(); },
                          [this](std::uint8_t faction) { startSelectionAudio(faction); },
                          [this](std::uint8_t level) { setAuthorityLevel(level); },
                          [this](const char* reason) { requestQuit(reason); },
                          [this](InputCall which, const InputArgs& args) { return call(which, args); },
                          [this]
                          {
                              if (parts_->presenter)
                                  parts_->presenter->verifyScreenChange(report_);
                          }});
    parts_->ownRouting = std::make_unique<WindowRouting>();
    parts_->scenes = std::make_unique<ApplicationScenes>(loginScene);
    parts_->scenes->useMessageText([this](std::uint32_t id) { return GameTextToWide(messageText(id)); });
    parts_->features = std::make_unique<ApplicationFeatures>(FeatureLinkParts{
        parts_->world, parts_->scenes, parts_->effects, parts_->windows, parts_->frontEnd, parts_->audio,
        gameData_, options_, report_, configPath_, messages_, mapTitles_, parts_->hudPositions,
        parts_->windowManager, [this]() -> const WindowRouting& { return routing(); },
        [this] { return interfaceExtent(); }, [this] { call(InputCall::ResetWorldInput, InputArgs{}); },
        [this] { return applied_.renderer.reducedMotion; }});
    parts_->pacing = std::make_unique<ApplicationPacing>(ApplicationPacingLinks{
        parts_->presenter, parts_->window, quitRequested_,
        [this] { return limits_.reached(MonotonicNanoseconds()); }, [this] { return isForeground(); },
        [this] { return routing().remoteSession; }, [this] { pumpMessages(); },
        [this] { return std::exchange(routing().pacingScheduleCleared, false); }});
    parts_->diagnostics = std::make_unique<DiagnosticFeeds>(
        DiagnosticFeedLinks{parts_->world,
                            parts_->presenter,
                            parts_->scenes,
                            parts_->optionsWiring,
                            parts_->measures,
                            report_,
                            overlaySources_,
                            applied_.renderer,
                            applied_.sceneQuality,
                            tearingSupported_,
                            worldEntered_,
                            authority_,
                            authorityLevel_,
                            paceWaitMs_,
                            applied_.lightingModeLogged,
                            applied_.modernLogged,
                            parts_->windowManager,
                            statusLines_,
                            [this]() -> const WindowRouting& { return routing(); },
                            [this] { return isForeground(); },
                            [this](std::uint32_t id) { return messageText(id); }});
    parts_->skillBars = std::make_unique<SkillBarsWiring>(SkillBarsLinks{
        parts_->features->context, parts_->windows, parts_->features->shop, parts_->features->rewards,
        HudMenuWindows(), parts_->hudPositions, inputOptions_, applied_.marketButton,
        [this] { return parts_->world ? &parts_->world->skillBarsWorld() : nullptr; },
        [this] { return optionsWindow(); }, [this]() -> const HotkeyTable& { return hotkeyTable(); },
        [this] { call(InputCall::ToggleTravelWindow, InputArgs{}); },
        [this] { call(InputCall::toggleAscensionWindow, InputArgs{}); },
        [this] { call(InputCall::ToggleOptionsMenu, InputArgs{}); },
        [this] { parts_->optionsWiring->open(); }});
    parts_->figures = std::make_unique<WorldFigureSteps>(
        WorldFigureLinks{parts_->world, parts_->scenes, parts_->effects, parts_->frontEnd, parts_->windows,
                         gameData_, applied_.companionTemplates, report_, configPath_, worldEntered_,
                         [this]() -> const WindowRouting& { return routing(); },
                         [this]() -> const OptionsWindow* { return optionsWindow(); }});
    parts_->characterWindows = std::make_unique<CharacterWindowsWiring>(
        parts_->features->context, parts_->features->characterWindowsLink);
    parts_->features->shop.toggleDye = [this] { parts_->features->dye.toggle(); };
    parts_->features->playerCard.runUnionAction = [this](std::int32_t code)
    { parts_->features->unionWindows.runMenuAction(code); };
    parts_->scenes->collectStatistics = [this](SceneRenderer& renderer, bool world)
    { CollectRendererStatistics(report_, renderer, world); };
    parts_->optionsWiring = std::make_unique<OptionsWiring>(OptionsWiringLinks{
        parts_->windows,
        parts_->mainWindow,
        parts_->presenter,
        parts_->audio,
        parts_->world,
        parts_->frontEnd,
        report_,
        configPath_,
        authority_,
        tearingSupported_,
        applied_.renderer,
        parts_->hudPositions,
        overlaySources_,
        parts_->diagnostics->state(),
        [this] {
            return std::pair<std::int32_t, std::int32_t>{routing().viewportWidth, routing().viewportHeight};
        },
        [this](const char* reason) { requestQuit(reason); },
        [this] { openWorldLeave(); },
        [this](std::u16string_view text) { showClientMessage(text); },
        [this](std::uint32_t id) { return messageText(id); },
        [this] { call(InputCall::ResetWorldInput, InputArgs{}); },
        [this] { applied_.load(); },
        [this](const GameOptionValues& before, const GameOptionValues& after)
        { applyGameOptionChanges(before, after); },
        [this](const CharacterOptionValues& values) { applied_.takeSaved(values); }});
    const WorldInputLinks inputLinks{parts_->world,
                                     parts_->audio,
                                     parts_->windows,
                                     parts_->window,
                                     parts_->frontEnd,
                                     parts_->scenes,
                                     *parts_->features,
                                     *parts_->skillBars,
                                     *parts_->characterWindows,
                                     *parts_->optionsWiring,
                                     parts_->windowManager,
                                     inputOptions_,
                                     parts_->hudPositions,
                                     report_,
                                     configPath_,
                                     overlaySources_.worldOverlayOn,
                                     [this]() -> WindowRouting& { return routing(); },
                                     [this] { return interfaceExtent(); },
                                     [this] { return state(); },
                                     [this] { return isForeground(); },
                                     [this](InputCall which, const InputArgs& args)
                                     { return call(which, args); },
                                     [this] { openWorldLeave(); },
                                     [this] { cancelWorldLeave(); }};
    parts_->keys = std::make_unique<WorldKeys>(inputLinks);
    parts_->worldWindows = std::make_unique<WorldWindowsWiring>(inputLinks);
    parts_->worldCalls = std::make_unique<WorldWindowCalls>(inputLinks, *parts_->keys, *parts_->worldWindows);
    parts_->effectSteps = std::make_unique<WorldEffectSteps>(
        WorldEffectLinks{parts_->effects, parts_->world, parts_->scenes, gameData_, parts_->audio,
                         worldEntered_, *parts_->optionsWiring, parts_->frontEnd});
    parts_->soundSteps = std::make_unique<WorldSoundSteps>(
        WorldSoundLinks{parts_->audio, parts_->windows, parts_->world, parts_->effects, gameData_,
                        applied_.soundLevels, report_});
    parts_->measures = std::make_unique<RunMeasures>(RunMeasureLinks{
        options_, report_, applied_.sceneQuality, applied_.caps, statusLines_, parts_->presenter,
        parts_->scenes, parts_->world, worldEntered_, framePeriodMs_, updateMs_, paceWaitMs_,
        [this](PerfPreambleInput& input) { parts_->diagnostics->fillDisplayLimits(input); },
        [this] { return isForeground(); }, [this] { return routing().remoteSession; }});
    parts_->itemWindows = std::make_unique<WorldItemWindowsView>(ItemWindowsViewLinks{
        parts_->features->context, parts_->features->capeTooltip, parts_->windows, debugDisplay_, authority_,
        [this]() -> ItemWindowsWorld& { return parts_->world->itemWindowsWorld(); },
        [this] { parts_->worldWindows->placeWorldWindows(); }});
    parts_->snapshotBuilder = std::make_unique<InterfaceSnapshotBuilder>(InterfaceSnapshotLinks{
        parts_->frontEnd, parts_->world, parts_->effectSteps, parts_->features, applied_.renderer, report_,
        overlaySources_, loadingNotice_, loadingTexts_, loginScene_.ostrelArtwork, splashPending_,
        splashStart_, worldEntered_, authorityLevel_,
        SnapshotVideoOptions{applied_.showCloaks, applied_.showShadows, applied_.reflectiveWater,
                             applied_.textureQuality, applied_.viewDistanceLevel, applied_.viewDistanceScale},
        [this]() -> const WindowRouting& { return routing(); }, [this] { return isForeground(); },
        [this](std::uint32_t id) { return messageWide(id); }});
    parts_->frontEndSnapshot = std::make_unique<FrontEndSnapshotView>(FrontEndSnapshotLinks{
        parts_->frontEnd, parts_->scenes, options_, report_, loginScene_.ostrelArtwork, splashPending_,
        splashStart_, [this]() -> const WindowRouting& { return routing(); }});
    parts_->hudPlaces = std::make_unique<HudWindowPlaces>(
        HudWindowPlaceLinks{parts_->world, parts_->skillBars, parts_->features, parts_->hudPositions,
                            configPath_, [this]() -> WindowRouting& { return routing(); }});
    parts_->worldStart = std::make_unique<WorldFlowStart>(
        WorldFlowStartLinks{options_,
                            report_,
                            loginScene_,
                            platform_.sceneHost,
                            parts_->scenes,
                            parts_->ownSceneHost,
                            parts_->world,
                            parts_->frontEnd,
                            parts_->link,
                            parts_->presenter,
                            parts_->windows,
                            parts_->effects,
                            parts_->effectSteps,
                            parts_->soundSteps,
                            parts_->features,
                            gameData_,
                            applied_.backWeapons,
                            applied_.companionTemplates,
                            configPath_,
                            authorityLevel_,
                            applied_.marketButton,
                            loadingTexts_,
                            loadingNotice_,
                            [this] { return optionsWindow(); },
                            [this](std::uint16_t map) { showMapTitles(map); }});
    FrontEndConfig config;
    config.endpoints.address = options_.loginAddress;
    config.endpoints.originalClientAdmission = options_.originalClientAdmission;
    config.endpoints.pins = PinnedLoginKeyDigests();
    config.liveRun = options_.isLiveRun();
    config.serverPreview = options_.serverPreview;
    config.selectPreview = options_.selectPreview;
    config.ostrelArtwork = loginScene_.ostrelArtwork;
    config.unattended =
        !options_.reportPath.empty() || options_.frameLimit != 0 || options_.secondsLimit != 0.0;
    config.scriptedSignIn = options_.autoLogin;
    SetCharacterScreenLoaders(config, gameData_, applied_.backWeapons);
    config.enterWorld = [this](std::int32_t)
    {
        // The world entry reads the selected slot from the front end itself.
        if (parts_->world)
        {
            parts_->world->EnterWorld();
        }
    };
    parts_->frontEnd = std::make_unique<FrontEnd>(*parts_->link, report_, std::move(config));
    // The modern look draws the modern character screens; their pointer answers follow them.
    parts_->frontEnd->modernCharacterScreen = options_.modernLook;
    parts_->frontEnd->setTextMeasure(MakeLoginTextMeasure());
    // Without the authority the performance page closes and its edits are dropped.
    parts_->diagnostics->setDiscardOptionsEdits(
        [this]
        {
            if (overlaySources_.discardOptionsEdits)
            {
                overlaySources_.discardOptionsEdits();
            }
            overlaySources_.optionsOpen = false;
        });
}

void ClientApplication::setLoginSession(LoginConnection connection)
{
    // Releases a connection already held.
    parts_->frontEnd->AdoptLoginSession(connection ? std::move(*connection.session()) : LoginSession());
}

// The scripted sign-in's driver runs once the login screen it types into shows; until then
// the credentials are only held, protected, and wiped with the driver's session.
void ClientApplication::setAutoLogin(std::unique_ptr<AutoLoginCredentials> credentials)
{
    AutoLoginOptions choices;
    choices.slot = options_.autoLoginSlot.value_or(0);
    choices.slotGiven = options_.autoLoginSlot.has_value();
    choices.server = options_.autoServer.value_or(0);
    choices.serverGiven = options_.autoServer.has_value();
    choices.autoWalk = options_.autoWalk;
    choices.autoRoster = options_.autoRoster;
    // The roster's screens belong to a run that stops there, the loading screen to one that enters.
    const ScriptedScreen screen = TakeScriptedScreen();
    choices.openCreation = options_.autoRoster && screen == ScriptedScreen::Creation;
    choices.openOptions = options_.autoRoster && screen == ScriptedScreen::Options;
    choices.stopAtServers = options_.autoRoster && screen == ScriptedScreen::Servers;
    choices.stopAtLoading = !options_.autoRoster && screen == ScriptedScreen::Loading;
    parts_->autoLogin = std::make_unique<AutoLoginSession>(
        *parts_->link, report_,
        [this] { return static_cast<double>(MonotonicNanoseconds() - runStart_) / 1e9; });
    parts_->autoLogin->setAutoLogin(std::move(credentials), choices);
}

OptionsWindow* ClientApplication::optionsWindow()
{
    return parts_->optionsWiring ? &parts_->optionsWiring->window() : nullptr;
}

const OptionsWindow* ClientApplication::optionsWindow() const
{
    return parts_->optionsWiring ? &parts_->optionsWiring->window() : nullptr;
}

DisplayController* ClientApplication::displayController()
{
    return parts_->optionsWiring ? parts_->optionsWiring->display() : nullptr;
}

void ClientApplication::applyGameOptionChanges(const GameOptionValues& before, const GameOptionValues& after)
{
    const bool rescaled = applied_.applyChanges(before, after);
    if (parts_->world)
        loadingTexts_.captionsOn = after.singles.loadingTips;
    if (rescaled)
    {
        const WindowRouting& sized = routing();
        updateUiViewport(
            static_cast<int>(sized.pendingClientWidth != 0 ? sized.pendingClientWidth : report_.render.width),
            static_cast<int>(sized.pendingClientHeight != 0 ? sized.pendingClientHeight
                                                            : report_.render.height));
    }
    SessionLogPrintf("options: renderer options saved (frame limit %d, MSAA %d, UI scale %d)",
                     after.renderer.frameLimit, after.sceneQuality.msaa, after.uiScale);
}

FrontEnd& ClientApplication::frontEnd()
{
    return *parts_->frontEnd;
}

const AutoLoginSession* ClientApplication::autoLogin() const
{
    return parts_->autoLogin.get();
}

WorldEntryFlow* ClientApplication::world()
{
    return parts_->world.get();
}

SceneHost& ClientApplication::scenes()
{
    return *parts_->scenes;
}

void ClientApplication::setGameData(std::shared_ptr<const GameData> gameData,
                                    std::shared_ptr<std::map<std::uint32_t, std::u16string>> messages)
{
    gameData_ = std::move(gameData);
    parts_->scenes->usePlayerCharacterData(gameData_, applied_.backWeapons);
    // Without a message table the notices read "GetMsg Error <id>", as they do before any data.
    messages_.clear();
    if (gameData_ && messages)
        messages_ = std::move(*messages);
    else if (gameData_)
    {
        try
        {
            messages_ = LoadMessageTable(*gameData_);
        }
        catch (const std::exception& error)
        {
            SessionLogPrintf("message table not loaded: %s", error.what());
        }
    }
    messageMap_.refill(messages_);
    parts_->frontEnd->setMessages(&messages_);
    // The game's word filter, which new and renamed character names are checked with; a damaged
    // file leaves only the character rules.
    std::shared_ptr<const NameWordFilter> filter;
    if (gameData_)
    {
        try
        {
            auto words = std::make_shared<LoadedNameWordFilter>(LoadWordFilter(*gameData_));
            SessionLogPrintf("character-name word filter: %zu words", words->size());
            filter = std::move(words);
        }
        catch (const std::exception& error)
        {
            SessionLogPrintf("Original filter.txt unreadable: %s", error.what());
        }
    }
    parts_->frontEnd->setWordFilter(std::move(filter));
}

void ClientApplication::showMapTitles(std::uint16_t map)
{
    const MessageTable* messages = parts_->frontEnd->messages() ? parts_->frontEnd->messages() : &messages_;
    ShowMapNameBanner(mapTitles_, map, messages);
    loadingTexts_.captionsOn = mapTitles_.shown;
    loadingTexts_.title = mapTitles_.lines[0];
    loadingTexts_.subtitle = mapTitles_.lines[1];
    loadingTexts_.stageCaption.clear();
    // A new load picks its own tip.
    loadingTexts_.tip.clear();
    loadingTexts_.tipChosen = false;
    loadingTexts_.tipTick = 0;
}

void ClientApplication::showClientMessage(std::u16string_view text)
{
    if (text.empty())
        throw std::runtime_error("Cannot display an empty client message");
    parts_->frontEnd->showClientMessage(text);
}

void ClientApplication::buildInterfaceSnapshot(UiFrameSnapshot& snapshot)
{
    parts_->snapshotBuilder->build(snapshot);
}

bool ClientApplication::isForeground() const
{
    return parts_->window && routing().active && !routing().sessionLocked && parts_->window->ownsForeground();
}

bool ClientApplication::isMeasuringFrames() const
{
    return (overlaySources_.optionsOpen && overlaySources_.optionsPage == kPerformanceOptionsPage) ||
           parts_->measures->recording();
}

WindowRouting& ClientApplication::routing()
{
    return parts_->mainWindow ? parts_->mainWindow->routing : *parts_->ownRouting;
}

const WindowRouting& ClientApplication::routing() const
{
    return parts_->mainWindow ? parts_->mainWindow->routing : *parts_->ownRouting;
}

void ClientApplication::createWindow()
{
    if (platform_.createWindowSystem)
    {
        parts_->windows = platform_.createWindowSystem();
    }
    else if (!platform_.createWindow && WantsWindowOnScreen(options_))
    {
        parts_->windows = platform::CreateSdlWindowSystem(); // nothing without a display
    }
    if (!parts_->windows)
    {
        parts_->windows = platform::CreateHeadlessWindowSystem().system;
    }
    RegisterClientWindowResources();
    parts_->window = platform_.createWindow ? platform_.createWindow(*parts_->windows, *this)
                                            : CreateRoutedWindow(*parts_->windows, *this);
    parts_->mainWindow = parts_->window->mainWindow();
}

void ClientApplication::requestQuit(const char* reason)
{
    quitRequested_ = true;
    StatusLinesInput input;
    input.report = &report_;
    RequestQuit(statusLines_, input, reason);
}

// Alt+Enter. The options window and the saved display keys join this with the options code.
// The interface viewport is the client area in interface units: the world's interface (and the
// character selection's, while its faction choice is not shown) is scaled by UI_SCALE, the
// window's height and its DPI; every other screen is unscaled.
void ClientApplication::updateUiViewport(int clientWidth, int clientHeight)
{
    WindowRouting& state = routing();
    float scale = 1.0f;
    const bool scaled = (parts_->world && parts_->world->inWorld()) ||
                        (parts_->frontEnd->characterScreenActive && !parts_->frontEnd->factionScreenOpen);
    if (scaled)
    {
        const std::uint32_t dpi = parts_->windows && parts_->mainWindow
                                      ? parts_->windows->dpiForWindow(parts_->mainWindow->handle())
                                      : 96;
        scale = ComputeUiScale(applied_.uiScaleSetting, static_cast<std::uint32_t>(std::max(clientHeight, 0)),
                               dpi);
    }
    const auto width = static_cast<std::int32_t>(std::floor(static_cast<double>(clientWidth) / scale));
    const auto height = static_cast<std::int32_t>(std::floor(static_cast<double>(clientHeight) / scale));
    if (state.uiScale == scale && state.viewportWidth == width && state.viewportHeight == height)
        return;
    state.uiScale = scale;
    state.viewportWidth = width;
    state.viewportHeight = height;
    // A changed viewport ends every drag the pointer was running (the places it dragged against
    // are gone) and gives the mouse capture back.
    if (optionsWindow())
        optionsWindow()->endOptionsDrag();
    parts_->windowManager.release();
    parts_->features->maps.minimap().dragging = false;
    parts_->skillBars->hudMenu().dragging = false;
    if (parts_->windows && parts_->mainWindow && parts_->windows->capture() == parts_->mainWindow->handle())
        parts_->windows->releaseCapture();
    if (!parts_->world || !parts_->world->inWorld())
        return;
    // The two status bars stay inside the viewport. An empty or absurd one (a minimised window
    // reports 0 x 0) keeps them where they are: it is refused, recorded and drawn nowhere.
    constexpr std::int32_t kLargestViewport = 32768;
    if (width < 1 || height < 1 || width > kLargestViewport || height > kLargestViewport)
    {
        report_.frontEnd.character_error = "Invalid original status-minibar viewport";
        SessionLogPrintf("window: viewport %d x %d refused: Invalid original status-minibar viewport", width,
                         height);
        return;
    }
    state.miniBar.x = CheckStatusMinibarViewport(state.miniBar.x, kMiniBarWidth, width);
    state.miniBar.y = CheckStatusMinibarViewport(state.miniBar.y, kMiniBarHeight, height);
    state.infoBar.x = CheckStatusMinibarViewport(state.infoBar.x, kInfoBarWidth, width);
    state.infoBar.y = CheckStatusMinibarViewport(state.infoBar.y, kInfoBarHeight, height);
}

bool ClientApplication::call(InputCall which, const InputArgs& args)
{
    if (const std::optional<bool> taken = parts_->worldCalls->call(which, args))
        return *taken;
    if (const std::optional<bool> taken =
            RouteFrontEndCall(*parts_->frontEnd, report_, parts_->windows.get(), which, args))
        return *taken;
    FrontEnd& f = *parts_->frontEnd;
    switch (which)
    {
    case InputCall::requestQuit:
        requestQuit(args.text);
        return true;
    case InputCall::toggleFullscreenMode:
        parts_->optionsWiring->toggleFullscreen();
        return true;
    case InputCall::changeDisplayModeToWindowed:
        // The popup no longer covers a monitor: back to windowed.
        if (parts_->optionsWiring->display())
        {
            parts_->optionsWiring->display()->change(DisplaySetting{});
            parts_->optionsWiring->syncDisplayEdits();
        }
        return true;
    case InputCall::updateUiViewport:
        updateUiViewport(args.x, args.y);
        return true;
    case InputCall::ApplyDialogResult:
        f.ApplyDialogResult(args.value);
        return true;
    case InputCall::ReturnToLoginScreen:
        // The world is left through the leave countdown, which hands its connection back.
        if (parts_->world && (parts_->world->inWorld() || parts_->world->loading()))
        {
            return true;
        }
        f.ReturnToLoginScreen();
        return true;
    case InputCall::reportWorldCameraChange:
        ++report_.world.world_camera_changes;
        if (args.flag)
            SessionLogPrintf("world: camera moved by the mouse");
        return true;
    case InputCall::toggleDebugDisplay:
        debugDisplay_ = !debugDisplay_;
        SessionLogPrintf("debug display %s", debugDisplay_ ? "on" : "off");
        return true;
    case InputCall::optionsMouseMove:
    case InputCall::optionsMouseDown:
    case InputCall::optionsMouseUp:
    case InputCall::optionsWheel:
    case InputCall::captureOptionsHotkey:
    case InputCall::characterOptionsKey:
    case InputCall::endOptionsDrag:
    case InputCall::clearOptionsHover:
    case InputCall::openRendererOptions:
        return parts_->optionsWiring->input(which, args);
    case InputCall::reportOptionsError:
        if (args.text && parts_->optionsWiring)
            parts_->optionsWiring->host().showOptionsError("Character Options: ", args.text);
        return true;
    default:
        // The world's windows are not part of this program yet.
        return false;
    }
}

ScreenState ClientApplication::state() const
{
    const FrontEnd& f = *parts_->frontEnd;
    ScreenState screen;
    screen.ostrelArtwork = loginScene_.ostrelArtwork;
    screen.splashOrLoading = splashPending_;
    screen.showsLoginScene = options_.liveLoginScene;
    screen.noticeBoxKind = f.characterBox;
    screen.characterStage = f.characterScreenActive;
    screen.serverListShown = f.serverSelectionActive;
    screen.factionChoiceShown = f.factionScreenOpen;
    screen.creationHallActive = f.creation.open;
    screen.creationHallBusy = f.creation.creating;
    screen.requestRunning[static_cast<std::size_t>(FrontEndRequest::CharacterCreation)] =
        FrontEnd::Running(f.creationTask);
    screen.requestRunning[static_cast<std::size_t>(FrontEndRequest::FactionChoice)] =
        FrontEnd::Running(f.factionTask);
    screen.requestRunning[static_cast<std::size_t>(FrontEndRequest::CharacterChange)] =
        FrontEnd::Running(f.characterActionTask) || FrontEnd::Running(f.renameTask);
    screen.requestRunning[static_cast<std::size_t>(FrontEndRequest::Login)] = FrontEnd::Running(f.loginTask);
    screen.requestRunning[static_cast<std::size_t>(FrontEndRequest::ServerSelection)] =
        FrontEnd::Running(f.serverTask);
    screen.serverThumbAvailable = f.IsLoginActionAvailable(kActionServerThumb);
    screen.rosterArrived = f.characterScreenActive && static_cast<bool>(f.characterSession);
    screen.selectedSlot = f.selectedSlot;
    screen.occupiedSlots = f.slotOccupied;
    screen.serverRowCount = f.serverList.size();
    screen.serverFirstVisible = f.firstVisibleServerRow;
    screen.highlightedServerRow = f.highlightedServerRow;
    if (parts_->world)
    {
        screen.worldActive = parts_->world->inWorld();
        screen.worldCursorNumber =
            screen.worldActive ? parts_->figures->worldCursor() : kClientCursorResource;
        screen.gamblingHouseRunning = parts_->world->inWorld() && parts_->world->gamblingHouseRunning();
        screen.worldStateExists = parts_->world->worldState() != nullptr;
        screen.optionsWindowOpen = screen.worldActive && (parts_->world->optionsShown() ||
                                                          (optionsWindow() && optionsWindow()->isOpen()));
        screen.optionsWaitsForHotkey =
            screen.worldActive && optionsWindow() && optionsWindow()->waitsForHotkey();
        screen.chatInputActive = parts_->world->chatInputOpen();
        screen.movableWindowDragging = screen.movableWindowDragging || parts_->features->rewards.dragging();
        screen.rotationGiveDragging = parts_->features->rewards.rotationDragging();
        screen.bagSheetDragging = parts_->windowManager.draggedWindow() == Id(WorldWindow::Inventory);
        screen.interfaceShown = !(screen.worldActive && parts_->keys->interfaceHidden());
    }
    // The character screen's options window takes the keys as the world's does.
    screen.optionsWindowOpen = screen.optionsWindowOpen || (!screen.worldActive && f.characterScreenActive &&
                                                            optionsWindow() && optionsWindow()->isOpen());
    // The name entries: the creation hall's focused name and the rename box.
    screen.keyForNameEdit =
        (f.creation.open && f.creation.nameFieldFocused) || f.characterBox == kBoxRenameInput;
    return screen;
}

std::int32_t ClientApplication::HitTestLoginScreen(int x, int y)
{
    return parts_->frontEnd->HitTestLoginScreen(x, y);
}

bool ClientApplication::HitTestCharacterModel(int x, int y)
{
    const bool hit = parts_->scenes->hitTestCharacterModel(x, y, static_cast<int>(report_.render.width),
                                                           static_cast<int>(report_.render.height),
                                                           parts_->frontEnd->selectedSlot);
    if (hit)
        SessionLogPrintf("character screen: pointer on the character of slot %d",
                         parts_->frontEnd->selectedSlot);
    return hit;
}

std::int32_t ClientApplication::HitTestServerRow(int x, int y)
{
    return parts_->frontEnd->HitTestServerRow(x, y);
}

FieldRect ClientApplication::LoginFieldRect(int field)
{
    const std::optional<FrontEndRect> rect = parts_->frontEnd->LoginFieldRect(field);
    if (!rect)
    {
        return {};
    }
    return {rect->x, rect->y, rect->x + rect->width, rect->y + rect->height};
}

void ClientApplication::setServerFirstVisible(std::uint64_t row)
{
    parts_->frontEnd->firstVisibleServerRow = row;
}

void ClientApplication::setHighlightedServerRow(std::int32_t row)
{
    parts_->frontEnd->highlightedServerRow = row;
}

const HotkeyTable& ClientApplication::hotkeyTable() const
{
    return parts_->keys->hotkeyTable();
}

std::optional<int> ClientApplication::topWindowAt(int x, int y) const
{
    return parts_->worldWindows->topWindowAt(x, y);
}

bool ClientApplication::matchesKeyAction(std::size_t action, std::uint8_t keyCode) const
{
    return action < kHotkeySlotCount && MatchesKeyChar(hotkeyTable(), action, keyCode);
}

void ClientApplication::openWorldLeave()
{
    if (!parts_->world || !parts_->world->inWorld() || !parts_->world->worldState())
    {
        return;
    }
    SessionLogPrintf("world: leave asked (back to the character screen)");
    parts_->world->setOptionsShown(true);
    parts_->world->requestLeave(kLeaveToCharacterScreen);
}

void ClientApplication::cancelWorldLeave()
{
    if (!parts_->world)
    {
        return;
    }
    const bool wasShown = parts_->world->optionsShown();
    parts_->world->cancelLeave();
    parts_->world->setOptionsShown(false);
    if (wasShown)
    {
        SessionLogPrintf("world: leave cancelled");
    }
}

bool ClientApplication::exitRequested()
{
    return quitRequested_ || limits_.reached(MonotonicNanoseconds());
}

void ClientApplication::pumpMessages()
{
    if (parts_->window->pumpMessages())
    {
        quitRequested_ = true;
    }
    if (const int signal = platform::PendingCloseRequest(); signal != 0 && !quitRequested_)
    {
        requestQuit(platform::CloseRequestName(signal));
    }
}

void ClientApplication::pacePresentation()
{
    pacer_.pace(*parts_->pacing, applied_.caps, options_.benchmark);
}

GameAudio& ClientApplication::audio()
{
    return parts_->soundSteps->audio();
}

// The character screens' sound: the engine and its interface sounds on the first start, the
// saved [SOUND] levels and the faction's selection music on every start. A failure is the
// character screen's own, as its other steps' are.
void ClientApplication::startSelectionAudio(std::uint8_t faction)
{
    const SoundOptions levels = applied_.readSelectionOptions();
    try
    {
        const std::string music =
            audio().startSelectionAudio(gameData_.get(), faction, levels, platform::PhysicalMemoryBytes());
        if (!music.empty())
        {
            report_.audio.audio_selection_music = music;
        }
    }
    catch (const std::exception& e)
    {
        report_.frontEnd.character_error = e.what();
    }
    parts_->soundSteps->updateAudioReport();
}

void ClientApplication::advanceSplash(std::int64_t now)
{
    const double x = static_cast<double>(now - splashStart_) / 1e9;
    if (!std::isfinite(x) || x < 0.0)
    {
        throw std::runtime_error("Invalid startup elapsed time");
    }
    if (!splashPending_)
    {
        return;
    }
    const SplashState splash = SplashStateAt(x, loginScene_.ostrelArtwork);
    if (!splash.active && report_.run.startup_splash_seconds == 0.0)
    {
        report_.run.startup_splash_seconds = x;
    }
    // The scripted sign-in ends the splash at once.
    if (splash.finished || (parts_->autoLogin && parts_->autoLogin->driver()))
    {
        splashPending_ = false;
        loginRevealTime_ = now;
        report_.run.startup_sequence_seconds = x;
        parts_->frontEnd->inputs.id.setEnabled(true);
        parts_->frontEnd->inputs.password.setEnabled(true);
        parts_->frontEnd->inputs.focusForLogin();
    }
}

// The per-frame updates in their fixed order: the login screen, the interface sounds, the world
// (with effects and world-bound windows), the world music, the chat box, the point-shop preview,
// the player menu, the union party window, the name labels, the status minibar, the display-mode
// countdown, the interface viewport and last the scripted sign-in, so that what it opens on a
// screen is placed on the viewport the frame draws with. Each subsystem adds its call here.
void ClientApplication::runFrameUpdates()
{
    // They run while the start-up splash covers the login screen too: the login connection is
    // kept alive and the interface follows the window from the first pass on.
    parts_->frontEnd->LoginScreenUpdate();
    LogBoxChange(*parts_->frontEnd, loggedBox_);
    parts_->features->list.frame();
    if (!parts_->shopModelPreviews)
        parts_->shopModelPreviews = std::make_unique<ShopModelPreviews>(gameData_);
    UpdateShopModelPreviews(*parts_->shopModelPreviews, parts_->features->shopPreviews());
    parts_->soundSteps->updateAudio();
    if (std::string error = parts_->scenes->followCharacterWorld(parts_->frontEnd->characterWorld.get());
        !error.empty())
    {
        report_.characterScene.character_background_error = error;
    }
    if (parts_->world)
    {
        TakeWorldCameraInput(*parts_->world, routing());
        // The targeted monster is not handed over while the window is not in front or while the
        // modal state is 12.
        parts_->world->frame().selectionHandOverHeld =
            (parts_->window && !isForeground()) || parts_->frontEnd->characterBox == 12;
        parts_->world->update();
        // The key table and the skill window lock are read at each world entry.
        if (parts_->world->inWorld() && !worldEntered_)
        {
            parts_->keys->loadInputOptions();
            parts_->worldWindows->registerWorldWindows();
            // Each entry follows a stay on the character screen: the atelier starts afresh, and
            // the windows the last world left open here are closed, with nothing hovered.
            parts_->features->list.enterWorld();
            parts_->figures->enterWorld();
        }
        worldEntered_ = parts_->world->inWorld();
        if (worldEntered_)
        {
            parts_->keys->releaseUnheldMovementKeys();
            parts_->features->list.tick();
        }
        // A scripted run's screenshot key (KORVAN_TEST_SCREENSHOT): pressed once, two seconds
        // after the world has settled.
        if (worldEntered_ && !scriptedScreenshotTaken_ && limits_.settled() &&
            MonotonicNanoseconds() - limits_.settledAt() > 2'000'000'000 &&
            std::getenv("KORVAN_TEST_SCREENSHOT") != nullptr)
        {
            scriptedScreenshotTaken_ = true;
            routing().screenshotRequested = true;
            SessionLogPrintf("screenshot: asked by the scripted run");
        }
        // A scripted run's stat window (KORVAN_TEST_STAT_WINDOW): opened once the world has
        // settled, so that the run's last frame shows it.
        if (worldEntered_ && !scriptedStatWindowOpened_ && limits_.settled() &&
            std::getenv("KORVAN_TEST_STAT_WINDOW") != nullptr)
        {
            scriptedStatWindowOpened_ = true;
            parts_->characterWindows->toggleStatWindow();
        }
        // A change of map during a scripted run's settle starts the settle again on the new map:
        // the run's last frames show it, not the loading screen.
        if (parts_->world->transferLoading())
            limits_.restartSettle();
        else if (worldEntered_ && !limits_.settled())
            limits_.markSettled();
        parts_->soundSteps->presentPvp();
        parts_->soundSteps->updateWorldMusic();
        if (worldEntered_)
            parts_->diagnostics->logWorldStatus();
    }
    // The display countdown and focus changes, then the interface viewport for this frame.
    parts_->optionsWiring->updateDisplay(routing().exclusiveActivation);
    const WindowRouting& sized = routing();
    const std::uint32_t clientWidth =
        sized.pendingClientWidth != 0 ? sized.pendingClientWidth : report_.render.width;
    const std::uint32_t clientHeight =
        sized.pendingClientHeight != 0 ? sized.pendingClientHeight : report_.render.height;
    updateUiViewport(static_cast<int>(clientWidth), static_cast<int>(clientHeight));
    if (parts_->autoLogin)
    {
        parts_->autoLogin->driveAutoLogin();
        // A sign-in that stops on the character screen has settled once it got there (and opened
        // what it was asked to open), one asked to stop on the loading screen once that shows;
        // one that enters the world settles at the entry.
        if (!limits_.settled() && parts_->autoLogin->driver() &&
            parts_->autoLogin->driver()->state == kAutoLoginDone &&
            (options_.autoRoster || parts_->autoLogin->driver()->options.stopAtLoading))
        {
            limits_.markSettled();
        }
        // A scripted sign-in that failed has nothing left to do: the run ends, and ends failed.
        if (scriptedSignInFailed())
        {
            requestQuit("auto-login failed");
        }
    }
}

// The character screen's boxes in the session log as they open and close, with their text.
bool ClientApplication::scriptedSignInFailed() const
{
    return parts_->autoLogin && parts_->autoLogin->driver() &&
           parts_->autoLogin->driver()->state == kAutoLoginFailed;
}

void ClientApplication::setAuthorityLevel(std::uint8_t level)
{
    authorityLevel_ = level;
    authority_ = AuthorityFlag(level);
}

std::u16string ClientApplication::messageWide(std::uint32_t id) const
{
    return MessageMapText(&messages_, id);
}

std::pair<std::int32_t, std::int32_t> ClientApplication::interfaceExtent()
{
    // The routed viewport is the client area already divided by the interface scale.
    return {routing().viewportWidth, routing().viewportHeight};
}

const OverlayFeedState& ClientApplication::overlayFeeds() const
{
    return parts_->diagnostics->state();
}

void ClientApplication::feedPerfOverlay()
{
    parts_->diagnostics->feedPerfOverlay();
}

void ClientApplication::feedWorldOverlay(UiFrameSnapshot& snapshot)
{
    parts_->diagnostics->feedWorldOverlay(snapshot);
}

void ClientApplication::fillFrontEndSnapshot(UiFrameSnapshot& snapshot)
{
    parts_->frontEndSnapshot->fill(snapshot);
}

const FrontEndDrawState& ClientApplication::frontEndDrawState() const
{
    return parts_->frontEndSnapshot->drawState();
}

FrameTimeStats ClientApplication::gpuFrameTimes() const
{
    return parts_->presenter ? parts_->presenter->gpuFrameTimes() : FrameTimeStats{};
}

void ClientApplication::Run()
{
    runStart_ = MonotonicNanoseconds();
    runStarted_ = true;

    // Window, device and swap chain; the renderer loads the game options on creation.
    createWindow();
    applied_.load();
    parts_->optionsWiring->startDisplayModes();
    PresenterSetup setup;
    setup.warp = options_.warp;
    setup.debugLayer = options_.debugLayer;
    setup.benchmark = options_.benchmark;
    setup.keepFramesForReplay = options_.floorFrames != 0;
    setup.verifyPreview = options_.verifyPreview;
    setup.loginScene = options_.liveLoginScene;
    setup.capturePath = options_.capturePath;
    setup.settings = applied_.renderer;
    setup.width = report_.render.width;
    setup.height = report_.render.height;
    setup.nativeWindow = parts_->window->nativeSurface();
    setup.deviceWarmup = std::move(deviceWarmup_);
    setup.pumpMessages = [this] { pumpMessages(); };
    setup.measuringFrames = [this] { return isMeasuringFrames(); };
    setup.worldEntered = [this] { return worldEntered_; };
    setup.wireframe = [this]
    { return parts_->world && parts_->world->inWorld() && parts_->world->wireframe(); };
    setup.previewExpectations = [this]
    {
        const bool loading = parts_->world && (parts_->world->loading() || parts_->world->loadingShown());
        return parts_->frontEndSnapshot->previewExpectations(worldEntered_, loading,
                                                             parts_->link->holdsLoadingScreen());
    };
    setup.regionLayout = [this] { return parts_->frontEndSnapshot->regionLayout(); };
    setup.gammaOption = [this] { return parts_->optionsWiring->gammaInForce(); };
    setup.presentation = [this] { return parts_->optionsWiring->presentChoice(); };
    setup.glowLevel = [this] { return applied_.glowLevel; };
    setup.recordScene = platform_.recordScene;
    if (!setup.recordScene)
    {
        setup.recordScene = [this](platform::gpu::CommandList& list, std::uint32_t width,
                                   std::uint32_t height, std::uint32_t slot, SceneFrameTargets& targets,
                                   const UiFrameSnapshot& snapshot)
        {
            // The loading screen (a world entry, a map transfer) is the login renderer's: it holds
            // the loading artwork, which the character screen's and the world's renderers lack.
            parts_->effectSteps->attachWorldEffects(targets);
            if (parts_->scenes->drawFrame(list, width, height, slot, targets, snapshot,
                                          parts_->frontEnd->choices.saveId,
                                          (parts_->frontEnd->characterScreenActive || worldEntered_) &&
                                              !snapshot.loadingScreenShown) &&
                parts_->frontEnd->characterScreenActive)
            {
                report_.characterScene.character_background_rendered = true;
            }
        };
    }
    // Print Screen and F12: the request is read and cleared every frame, so one made outside
    // the world is dropped.
    setup.takeScreenshotRequest = [this]
    {
        const bool asked = routing().screenshotRequested;
        routing().screenshotRequested = false;
        return asked;
    };
    setup.screenshotTaken =
        [this](std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& bgr)
    { parts_->keys->saveScreenshot(width, height, bgr); };
    setup.frameInterface = [this](UiFrameSnapshot& snapshot)
    {
        buildInterfaceSnapshot(snapshot);
        fillFrontEndSnapshot(snapshot);
        if (parts_->autoLogin)
        {
            // A scripted sign-in covers the login and server screens with the start-up splash while
            // it types and chooses, so the account never shows on the screen; it uncovers them once
            // it stops or fails.
            ScreenCover cover;
            parts_->autoLogin->coverLoginDuringAutoLogin(cover);
            if (cover.on)
            {
                snapshot.splashShown = true;
                snapshot.splashFade = std::max(snapshot.splashFade, cover.opacity);
            }
        }
        if (parts_->world)
        {
            parts_->world->fillSnapshot(snapshot);
            {
                const auto [width, height] = interfaceExtent();
                snapshot.chatBox = parts_->world->chatLine().chatBoxView(width, height, true);
            }
            parts_->hudPlaces->place(snapshot);
            parts_->itemWindows->fill(snapshot);
            parts_->skillBars->fillSkillWindows(snapshot);
            parts_->characterWindows->fill(snapshot);
            parts_->features->rewards.fill(snapshot);
            FillClaimWindows(parts_->world->claimWindows(), parts_->features->context, snapshot);
            parts_->features->list.fill(snapshot);
            parts_->skillBars->fillHudWindows(snapshot);
            parts_->optionsWiring->fill(snapshot);
            parts_->worldWindows->fillWindowStack(snapshot);
            if (parts_->keys->interfaceHidden())
                snapshot.originalHudShown = false;
            parts_->figures->step(snapshot);
        }
        feedPerfOverlay();
        feedWorldOverlay(snapshot);
        FeedFpsText(parts_->diagnostics->state(), parts_->optionsWiring && parts_->optionsWiring->showFps(),
                    MonotonicNanoseconds(), snapshot);
    };
    // The login renderer's text objects need no device: they are made while it is being made, and
    // so are the login choices the login controls are given once the window shows.
    if (!platform_.recordScene)
        parts_->scenes->prepareTextSurface();
    parts_->frontEnd->prepareLoginChoices();
    parts_->presenter = platform_.createPresenter ? platform_.createPresenter(setup, report_)
                                                  : CreateRendererPresenter(setup, report_);
    tearingSupported_ = parts_->presenter->tearingSupported();
    if (!platform_.recordScene)
    {
        // The front-end screens over the login and character-screen renderers, in the original
        // artwork or in the modern look that client.toml's [Interface] Look chooses. A missing
        // artwork file is drawn transparent and said in the log.
        ApplicationScenes::FrontEndDrawingHooks drawing;
        drawing.attach =
            [this](FrontEndDrawingHost& host, SceneRenderer& renderer, const CharacterScene* selection)
        {
            // The drawing keeps the reader until the screens are first shown, so it holds the
            // game data too.
            const ArtworkReader read =
                gameData_ ? ArtworkReader([data = gameData_, read = InterfaceArtworkReader(*gameData_)](
                                              const std::string& name) { return read(name); })
                          : ArtworkReader([](const std::string&) { return std::nullopt; });
            const std::uint8_t faction = parts_->frontEnd->roster.faction;
            host.attach(
                renderer, read, [](const std::string& line) { SessionLogPrintf("%s", line.c_str()); },
                faction == 1 ? 1 : 0, options_.modernLook, selection);
        };
        parts_->scenes->drawFrontEndWith(std::move(drawing));
        // The login screens' pictures the first frames do not draw are read as their screens
        // first show; what is missing or refused then joins the start's notes on the login
        // scene, once, as the scene's build would have put it.
        if (gameData_)
        {
            ApplicationScenes::LaterPictureHooks later;
            later.diagnostic = [this](const std::string& line)
            {
                SessionLogPrintf("login scene: %s", line.c_str());
                report_.data.login_diagnostics.push_back(line);
            };
            later.read = [data = gameData_, bytesLeft = loginScene_.loadingPictureBytesLeft,
                          note = later.diagnostic](const LaterLoginPicture& picture)
            {
                std::vector<std::string> notes;
                TextureImage image = LoadLaterLoginPicture(*data, picture, bytesLeft, notes);
                for (const std::string& line : notes)
                    note(line);
                return image;
            };
            parts_->scenes->readLaterPicturesWith(std::move(later));
        }
        parts_->scenes->useModernInterface(options_.modernLook);
        parts_->scenes->attach(*parts_->presenter);
    }
    parts_->worldStart->create();
    // The renderer's entry in the window menu; the window procedure answers its command.
    if (parts_->mainWindow)
    {
        platform::WindowSystem& windows = parts_->mainWindow->windows();
        if (!windows.appendSystemMenuSeparator(parts_->mainWindow->handle()) ||
            !windows.appendSystemMenuItem(parts_->mainWindow->handle(), kRendererSettingsCommand,
                                          u"Renderer settings..."))
        {
            throw std::runtime_error("Cannot add the renderer settings to the window menu");
        }
    }

    report_.frontEnd.login_interface_profile = loginScene_.ostrelArtwork ? "ostrel" : "varrow";
    if (options_.loadingPreviewMap && !loginScene_.ostrelArtwork)
    {
        throw std::runtime_error("Offline loading preview requires the Ostrel artwork profile");
    }
    if (options_.serverPreview && !loginScene_.ostrelArtwork)
    {
        throw std::runtime_error("Offline server-screen preview requires the Ostrel artwork profile");
    }
    if (options_.serverPreview)
    {
        parts_->frontEnd->OpenServerPreview();
    }
    if (options_.loadingPreviewMap)
    {
        // The stages run without a network; the preview stays on the second one.
        parts_->world->startLoadingPreview(2, *options_.loadingPreviewMap);
        showMapTitles(*options_.loadingPreviewMap);
        report_.world.loading_preview = true;
    }

    parts_->window->show();
    try
    {
        applied_.load();
    }
    catch (const std::exception& error)
    {
        report_.frontEnd.character_error = std::string("Display mode not restored: ") + error.what();
    }

    const bool preview =
        options_.selectPreview || options_.serverPreview || options_.loadingPreviewMap.has_value();
    splashPending_ = options_.liveLoginScene && !preview && options_.frameLimit == 0;
    splashStart_ = MonotonicNanoseconds();
    RestartLoadingNotice(loadingNotice_); // the start-up load begins

    // The login screen's text entries, their choices and the saved ID; the clipboard is the
    // window system's. The entries stay disabled while the splash runs.
    parts_->frontEnd->setClipboard({[this](std::u16string_view text)
                                    { return parts_->windows->setClipboardText(text); },
                                    [this] { return parts_->windows->clipboardText(); }});
    parts_->frontEnd->createLoginControls();
    if (splashPending_)
    {
        parts_->frontEnd->inputs.id.setEnabled(false);
        parts_->frontEnd->inputs.password.setEnabled(false);
        parts_->frontEnd->inputs.focus = LoginFocus::None;
    }

    report_.run.status = "running";
    SessionLogPrintf("startup: window shown (%.0f ms in Run)",
                     static_cast<double>(MonotonicNanoseconds() - runStart_) / 1e6);
    parts_->measures->writePerfCsvHeader();

    while (!exitRequested())
    {
        const std::int64_t t0 = MonotonicNanoseconds();
        pumpMessages();
        advanceSplash(MonotonicNanoseconds());
        if (exitRequested())
        {
            break;
        }
        runFrameUpdates();
        if (parts_->window->minimised() || routing().sessionDisconnected)
        {
            // Only a pause before the next pass: a failed wait costs nothing but the pause. A
            // close request ends it at once.
            const int closeRequest[] = {platform::CloseRequestDescriptor()};
            platform::WaitForObjectsOrInput(closeRequest, kMinimisedInputWaitMs,
                                            parts_->window->inputDescriptor());
            continue;
        }
        if (routing().resizePending)
        {
            routing().resizePending = false;
            parts_->presenter->requestResize(routing().pendingClientWidth, routing().pendingClientHeight);
            parts_->presenter->applyPendingResize(report_);
        }
        const std::int64_t t1 = MonotonicNanoseconds();
        pacePresentation();
        const std::int64_t t2 = MonotonicNanoseconds();
        updateMs_ = static_cast<double>(t1 - t0) / 1e6;
        paceWaitMs_ = static_cast<double>(t2 - t1) / 1e6;
        framePeriodMs_ = lastFrameEnd_ != 0 ? static_cast<double>(t2 - lastFrameEnd_) / 1e6 : 0.0;
        lastFrameEnd_ = t2;
        if (exitRequested())
        {
            break;
        }
        parts_->presenter->renderFrame(report_);
        const std::int64_t t3 = MonotonicNanoseconds();
        if (!firstFrameLogged_ && report_.render.presented_frames > 0)
        {
            // The start-up benchmark reads this line: the start ends with the first frame.
            firstFrameLogged_ = true;
            // The steady clock's reading lets it time the start from the process's launch the
            // same way as the plain Vulkan program it is compared with.
            SessionLogPrintf(
                "startup: first frame presented (%.0f ms in Run; steady clock %.1f)",
                static_cast<double>(t3 - runStart_) / 1e6,
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch())
                    .count());
            // The start-up digest line: the executable is hashed on a worker from here on.
            HashStartupFacts();
            // The login scene's decoded pictures, freed as the renderer took them, go back to the
            // system now that they no longer delay the first frame.
            platform::CompactProcessHeap();
            platform::SettleProcessHeap();
        }
        if (worldEntered_)
        {
            parts_->measures->measureWorldFrame();
        }
        else if (parts_->world && parts_->world->loadingShown())
        {
            ++report_.world.world_loading_frames;
        }
        if (!worldEntered_)
        {
            // Leaving the world closes the measure: the frames after it are not world frames.
            parts_->measures->finishWorldFrameMeasure();
        }
        AddFrameTimingSample(report_.run.frame_timing, static_cast<double>(t3 - t1) / 1e6);
        parts_->measures->recordPerfSample();
    }
    shutdownAfterLoop();
}

void ClientApplication::shutdownAfterLoop()
{
    // The start-up digest line stands before the shutdown's lines.
    FinishStartupFacts();
    SessionLogPrintf("shutdown: main loop ended");
    // The floor replays the last frame presented, so only a measure still open at the end
    // (the world's frames lasting to the last) has one.
    const bool worldFloorDue = parts_->measures->worldMeasureOpen() && options_.floorFrames != 0;
    parts_->measures->finishWorldFrameMeasure();
    parts_->measures->closeRecorder();
    parts_->presenter->drainGpuQueue();
    if (worldFloorDue)
        parts_->measures->measureWorldFloor();
    // The final capture frame: the picture --capture writes is the frame drawn after the loop.
    if (!options_.capturePath.empty() && parts_->presenter->hasPresentedFrame() &&
        !parts_->window->minimised() && !routing().sessionDisconnected)
    {
        parts_->presenter->releasePreviewReadbacks();
        parts_->presenter->renderFrame(report_);
        parts_->presenter->drainGpuQueue();
    }
    shuttingDown_ = true;
    parts_->presenter->readUiSnapshotRegions(report_);
    // The scene renderer's occlusion statistics, every query answered after the drain.
    parts_->scenes->collectSceneStatistics();
    OriginalConfigBatch batch(configPath_);
    if (parts_->world)
    {
        parts_->world->endWorld();
    }
    SessionLogPrintf("shutdown: device drained, world stopped");
    parts_->hudPlaces->save();
    // The login choices; the world window positions join them with their screens.
    if (options_.liveLoginScene && !options_.selectPreview && !options_.serverPreview &&
        !options_.loadingPreviewMap)
    {
        parts_->frontEnd->saveLoginChoices();
    }
    if (options_.verifyPreview)
    {
        parts_->presenter->verifyPreviewReadback(report_, true);
    }
    const std::int64_t commitStart = MonotonicNanoseconds();
    const std::size_t keys = batch.commit();
    SessionLogPrintf("shutdown: settings saved (%zu keys, commit %.0f ms)", keys,
                     static_cast<double>(MonotonicNanoseconds() - commitStart) / 1e6);
    parts_->presenter->recordDebugLayerMessages(report_);
    if (report_.render.debug_error_count != 0 || report_.render.debug_messages_discarded != 0)
    {
        throw std::runtime_error("D3D12 debug errors or diagnostic overflow; see debug_messages and counts");
    }
    report_.run.elapsed_seconds_including_setup =
        static_cast<double>(MonotonicNanoseconds() - runStart_) / 1e9;
    if (scriptedSignInFailed())
    {
        throw std::runtime_error("The scripted sign-in failed: " + parts_->autoLogin->driver()->message);
    }
    report_.frontEnd.auto_login_settled = limits_.settleCompleted();
    report_.run.status = "success";
}

ClientApplication::~ClientApplication()
{
    SessionLogPrintf("shutdown: ClientApplication destructor");
    // The scripted sign-in wipes its credentials; the front end, which joins its steps when
    // it goes, outlives the window, whose messages still reach it.
    parts_->autoLogin.reset();
    parts_->world.reset();
    parts_->frontEnd->inputs.password.wipe();
    SessionLogPrintf("shutdown: workers stopped");
    bool drainFailed = false;
    if (!shuttingDown_ && parts_->presenter)
    {
        try
        {
            parts_->presenter->drainGpuQueue();
        }
        catch (...)
        {
            drainFailed = true;
        }
    }
    if (parts_->presenter)
    {
        try
        {
            parts_->presenter->recordDebugLayerMessages(report_);
        }
        catch (...)
        {
            // The report keeps what it had.
        }
        // The GPU objects go before the window they present on. After a failed drain on a
        // device that is still alive the GPU may yet use them: they are abandoned, not freed.
        if (drainFailed && !parts_->presenter->deviceRemoved())
        {
            parts_->scenes->abandon();
            static_cast<void>(parts_->effects.release());
            static_cast<void>(parts_->presenter.release());
        }
        // The effect renderer's objects live on the presenter's device too.
        parts_->effects.reset();
        parts_->scenes.reset();
        parts_->presenter.reset();
    }
    parts_->pacing->releaseTimer();
    SessionLogPrintf("shutdown: device drained");
    if (parts_->window)
    {
        parts_->window->destroy();
        parts_->window.reset();
    }
    SessionLogPrintf("shutdown: window destroyed");
    SessionLogPrintf("shutdown: destructor body done, members follow");
    parts_.reset();
}

} // namespace native
