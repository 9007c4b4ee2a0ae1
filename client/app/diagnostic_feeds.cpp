/*
 * Gathers the client's live state into the inputs of two diagnostic overlays and of the status
 * lines in the session log. Everything is read through links_, whose references and callbacks give
 * the values of the moment. The two overlay feeds refill inputs kept as members and pass them on
 * with the shared overlays_ state. Both use the world given by the overlay sources first, and turn
 * to the world session only when the sources have none. The status lines work the other way round:
 * the due time is tested first, and a fresh input is built only after that.
 */
#include "client/app/diagnostic_feeds.h"

#include "client/app/display_modes.h"
#include "client/app/frame_clock.h"
#include "client/app/frame_presenter.h"
#include "client/app/input_host.h"
#include "client/app/mouse_routing.h"
#include "client/app/options_wiring.h"
#include "client/app/overlay_sources.h"
#include "client/app/run_measures.h"
#include "client/app/world_entry_flow.h"
#include "client/app/world_windows.h"
#include "client/features/options/options_window.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/foundation/status_lines.h"
#include "client/render/gm_live_facts.h"
#include "client/settings/render_option_rules.h"
#include "client/ui/message_texts.h"
#include "client/ui/modern/windows/gm_live_panel.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/ui/window_manager.h"
#include "client/world/world_state.h"
#include "platform/machine.h"

#include <algorithm>
#include <mutex>

namespace native
{

namespace
{

// The settings are range-checked when read; a negative value would show as 0.
std::uint32_t Unsigned(std::int32_t value)
{
    // The clamp comes before the cast: -1 converted directly would become 4294967295.
    return static_cast<std::uint32_t>(std::max(value, 0));
}

} // namespace

// Moving the links carries the callbacks over while the references stay bound to the application's
// own variables, so later changes there are seen here without any update call.
DiagnosticFeeds::DiagnosticFeeds(DiagnosticFeedLinks links) : links_(std::move(links)) {}

void DiagnosticFeeds::fillDisplayLimits(PerfPreambleInput& input) const
{
    fillLimits(input);
}

// Works for any input type with these members, so the status lines and the preamble cannot drift
// apart. The values go over unclamped, unlike those in feedPerfOverlay, which pass through
// Unsigned.
template <class Input> void DiagnosticFeeds::fillLimits(Input& input) const
{
    input.vsync = links_.renderer.vsync;
    input.allowTearing = links_.renderer.allowTearing;
    input.tearingSupported = links_.tearingSupported;
    input.frameLimit = links_.renderer.frameLimit;
    input.backgroundFrameLimit = links_.renderer.backgroundFrameLimit;
    input.remoteFrameLimit = links_.renderer.remoteFrameLimit;
    input.remoteSession = links_.routing().remoteSession;
    input.maxFrameLatency = links_.renderer.maxFrameLatency;
    input.anisotropy = links_.renderer.anisotropy;
    input.textureSharpness = links_.renderer.textureSharpness;
}

// Updates the start of a leave before asking whether lines are due, because that test takes the
// start as an argument. The update therefore has to run on every call, including those that log
// nothing.
void DiagnosticFeeds::logWorldStatus()
{
    // The leave's start is kept while it runs: its first status is written at once.
    const std::int64_t now = MonotonicNanoseconds();
    // Without a world session this stays false, which also clears a start time left from an
    // earlier leave.
    bool leavingWorld = false;
    if (links_.world)
    {
        const LeaveCountdown& leave = links_.world->leaveCountdown();
        leavingWorld = leave.active || leave.waitingToSit();
    }
    // Zero stands for no leave under way. The start is stamped once and then kept: a leave first
    // seen at 5 s and still running at 9 s keeps 5 s. Stamping it again would make the leave look
    // new on each call.
    if (!leavingWorld)
        links_.statusLines.leavingSinceNs = 0;
    else if (links_.statusLines.leavingSinceNs == 0)
        links_.statusLines.leavingSinceNs = now;
    // The input is gathered, texts and all, only for a frame whose lines are due.
    if (!WorldStatusDue(links_.statusLines, leavingWorld, links_.statusLines.leavingSinceNs, now))
        return;
    OptionsWindow* optionsWindow = links_.options ? &links_.options->window() : nullptr;
    StatusLinesInput input;
    input.leavingWorld = leavingWorld;
    input.leavingSinceNs = links_.statusLines.leavingSinceNs;
    input.report = &links_.report;
    input.inWorld = true;
    if (links_.world)
    {
        const std::array<float, 3>& position = links_.world->position();
        std::copy(position.begin(), position.end(), input.position);
        if (WorldState* state = links_.world->worldState())
        {
            // The world is counted through a callback, so the lock is taken only if the callback
            // is run. It captures a bare pointer to the world state and must not be kept beyond
            // this call.
            input.readWorldState = [state]
            {
                WorldStatusCounts counts;
                // One lock covers the map id and both counts, so that they belong to the same
                // moment.
                std::lock_guard lock(state->mutex);
                counts.map = state->serverMapId;
                counts.players = state->nearbyCharacters.characters.size();
                // Only the first part of the key decides how an entity is counted; the entity
                // itself is not read.
                for (const auto& [key, entity] : state->nearbyEntities.entities)
                    CountNearbyEntity(counts, key.first);
                return counts;
            };
        }
    }
    fillLimits(input);
    input.latestSample = links_.measures->latestSample();
    if (links_.world)
        input.mapTransferRunning = links_.world->transferLoading();
    input.inventoryOpen = links_.windowManager.isOpen(Id(WorldWindow::Inventory));
    if (links_.options->display())
    {
        const WindowMode mode = links_.options->display()->current().mode;
        input.displayModeIndex = static_cast<int>(mode);
        input.exclusiveFullscreen = mode == WindowMode::Fullscreen;
    }
    // Until the window has loaded, the character options and the interface fields keep the
    // defaults of StatusLinesInput.
    if (optionsWindow && optionsWindow->loaded())
    {
        const GraphicOptionValues& graphic = optionsWindow->model()->applied().graphic;
        // Filled by position, so the order must follow the members of CharacterOptionsStatus.
        // Swapping two values of the same type would still compile and log them under the wrong
        // names.
        input.characterOptions =
            CharacterOptionsStatus{graphic.resolutionId,    graphic.colorDepth,      graphic.glowLevel,
                                   graphic.gamma,           graphic.texture,         graphic.range,
                                   graphic.graphicFlags[0], graphic.graphicFlags[1], graphic.graphicFlags[2],
                                   graphic.graphicFlags[3], graphic.graphicFlags[4]};
        const GameOptionValues& game = optionsWindow->appliedGame();
        input.interfaceScale = game.uiScale;
        input.nameplateStyle = game.nameplate.style;
        input.nameplateScale = game.nameplate.scale;
        input.showFps = game.showFps;
    }
    input.reducedMotion = links_.renderer.reducedMotion;
    input.foreground = links_.foreground();
    input.msaaSamples = static_cast<unsigned>(links_.sceneQuality.msaa);
    input.renderScalePercent = links_.sceneQuality.renderScale;
    // The mode is -1 until one has been logged; it is then reported as 0.
    input.lightingMode = std::max(links_.lightingMode, 0);
    for (std::size_t index = 0; index < links_.modernSettings.size(); ++index)
    {
        // The key is narrowed unit by unit below, which keeps its text only while keys are plain
        // ASCII.
        const std::u16string key = ModernSettingKey(index);
        input.modernSettings.push_back({std::string(key.begin(), key.end()), links_.modernSettings[index]});
    }
    if (links_.presenter)
    {
        // The figures above are the settings asked for; these are what the presenter reports as in
        // use. They stay unset when it reports none.
        if (const std::optional<SceneQualitySettings> used = links_.presenter->sceneQualityInUse())
            input.sceneQuality = SceneQualityStatus{static_cast<unsigned>(used->msaa), used->renderScale};
        input.modernScene = links_.presenter->modernSceneInUse();
    }
    // Uses the same time as the due test, so that both judge by one moment.
    LogWorldStatus(links_.statusLines, input, now);
}

// The input outlives the call, so a field set only under a condition keeps its older value. The
// world pointer and the position are therefore reset from the sources before the session's may
// replace them.
void DiagnosticFeeds::feedPerfOverlay()
{
    PerfFeedInput& input = perfFeed_;
    const OverlaySources& sources = links_.sources;
    input.optionsOpen = sources.optionsOpen;
    input.optionsPage = sources.optionsPage;
    input.authority = links_.authority;
    // The performance overlay is on with the SHOW_FPS setting (the frame-rate text's switch).
    input.overlayOn = sources.perfOverlayOn || (links_.options && links_.options->showFps());
    if (links_.presenter)
    {
        links_.presenter->describePerfFeed(input);
    }
    input.renderWidth = links_.report.render.width;
    input.renderHeight = links_.report.render.height;
    input.sceneQualitySettings.emplace(Unsigned(links_.sceneQuality.msaa),
                                       Unsigned(links_.sceneQuality.renderScale));
    input.vsync = links_.renderer.vsync;
    input.allowTearing = links_.renderer.allowTearing;
    input.tearingSupported = links_.tearingSupported;
    input.maxFrameLatency = Unsigned(links_.renderer.maxFrameLatency);
    input.frameLimit = Unsigned(links_.renderer.frameLimit);
    input.anisotropy = Unsigned(links_.renderer.anisotropy);
    input.textureSharpness = Unsigned(links_.renderer.textureSharpness);
    input.worldEntered = links_.worldEntered;
    input.world = sources.world;
    input.playerPosition = sources.playerPosition;
    const std::int64_t now = MonotonicNanoseconds();
    // Decides both whether the world's facts are worth copying and when the log may name the
    // page's lines again.
    const bool pageShown = input.optionsOpen && input.optionsPage == kPerformanceOptionsPage;
    WorldState* worldState = links_.world && links_.world->inWorld() ? links_.world->worldState() : nullptr;
    if (links_.worldEntered && sources.world == nullptr && worldState != nullptr)
    {
        // The world session's figures, copied only for the lines about to be rebuilt.
        if (pageShown && input.authority && input.overlayOn && overlays_.perfLines.refreshDue(now))
            GatherPerfWorldFacts(perfFacts_, *worldState);
        // Set even on frames without a new copy: perfFacts_ then still holds the figures of the
        // last one, while the position is always current.
        input.world = &perfFacts_;
        input.playerPosition = links_.world->position();
    }
    input.paceWaitMs = links_.paceWaitMs;
    input.terrainCells = DrawnTerrainCells(links_.scenes.get());
    const bool built = FeedPerfOverlay(overlays_, input, now);
    // The page's first lines each time it is shown are said once.
    if (built && !perfPageLogged_)
    {
        // Index 10 is read, so there must be at least eleven lines, and reordering them changes
        // what is logged.
        const auto& lines = overlays_.perfLines.lines;
        SessionLogPrintf("performance page: lines shown: %s; %s; %s; %s", WideToUtf8(lines[0]).c_str(),
                         WideToUtf8(lines[4]).c_str(), WideToUtf8(lines[5]).c_str(),
                         WideToUtf8(lines[10]).c_str());
    }
    // Stays set while the page is shown and falls back to false once it is hidden, so the next
    // showing is logged again.
    perfPageLogged_ = pageShown && (perfPageLogged_ || built);
}

// Reads the snapshot for the live facts and then writes the panel's rows into it, so the
// snapshot's map, target and positions must be filled in before this call.
void DiagnosticFeeds::feedWorldOverlay(UiFrameSnapshot& snapshot)
{
    WorldFeedInput& input = worldFeed_;
    const OverlaySources& sources = links_.sources;
    input.worldEntered = links_.worldEntered;
    input.authority = links_.authority;
    input.overlayOn = sources.worldOverlayOn;
    input.world = sources.world;
    input.playerPosition = sources.playerPosition;
    input.authorityLevel = links_.authorityLevel;
    input.statusValue = sources.statusValue;
    input.statusEntries = sources.statusEntries;
    // The session is tested before it is asked anything, and its state counts only while it is in
    // the world.
    WorldState* worldState = links_.world && links_.world->inWorld() ? links_.world->worldState() : nullptr;
    if (links_.worldEntered && sources.world == nullptr && worldState != nullptr && input.authority &&
        input.overlayOn)
    {
        // The live facts: the world session's figures with this frame's map and target, copied
        // only while the overlay is shown.
        GatherLiveFacts(liveFacts_, *worldState, snapshot);
        input.world = &liveFacts_;
        input.playerPosition = snapshot.playerPosition;
    }
    // Map names come from the message table, which arrives with the world's data; until then
    // the map shows by its id alone.
    input.mapName = [this](std::uint32_t map)
    {
        // An id of 0 means the map has no name message, and the name is then empty.
        const std::uint32_t id = MapNameMessageId(map);
        return id != 0 ? GameTextToWide(links_.messageText(id)) : std::u16string();
    };
    FeedWorldOverlay(overlays_, input, MonotonicNanoseconds(), snapshot);
    // Cleared on every call, so rows of an earlier frame vanish once the overlay is off or the
    // world is gone.
    snapshot.gmLivePanel.liveRows.clear();
    if (input.worldEntered && input.authority && input.overlayOn && input.world != nullptr &&
        overlays_.worldLines.built)
    {
        // The rows are read after FeedWorldOverlay, which is given the state that holds them.
        for (const WorldDebugRow& row : overlays_.worldLines.rows)
            snapshot.gmLivePanel.liveRows.push_back({row.label, row.value, row.colour});
        const std::array<std::int32_t, 2> place = GmLivePanelPosition(snapshot.playerStatusPanelPosition[1]);
        snapshot.gmLivePanel.livePanelX = place[0];
        snapshot.gmLivePanel.livePanelY = place[1];
    }
}

} // namespace native
