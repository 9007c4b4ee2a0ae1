// The run's measurements: the --perf-csv recorder with its preamble and every drawn frame's
// sample, the measured world frames of the run report with the resident memory's owners at their
// end, and the floor replay of the last world frame.

#include "client/app/run_measures.h"

#include "client/settings/window_layout.h"
#include "client/settings/launch_options.h"
#include "client/settings/d3d12_settings.h"
#include "client/foundation/status_lines.h"
#include "client/foundation/run_report.h"
#include "client/app/frame_pacing.h"

#include "client/app/options_wiring.h"
#include "client/features/skills_party/skill_bars_wiring.h"
#include "client/features/character/character_windows_wiring.h"
#include "client/app/world_effect_steps.h"
#include "client/app/world_figure_steps.h"
#include "client/features/shop/world_item_windows_view.h"
#include "client/app/world_sound_steps.h"
#include "client/app/world_keys.h"
#include "client/app/world_window_calls.h"
#include "client/app/world_windows_wiring.h"
#include "client/app/front_end_link.h"
#include "client/app/application_pacing.h"
#include "client/app/character_background.h"
#include "client/app/feature_context.h"
#include "client/render/renderer_statistics.h"
#include "client/features/shop/claim_windows.h"
#include "client/features/items/pointer_tooltip.h"
#include "client/app/world_windows.h"
#include "client/features/items/item_kinds.h"
#include "client/render/shop_model_previews.h"
#include "client/features/trade/world_item_services.h"
#include "client/features/trade/world_market_desk.h"
#include "client/ui/modern/windows/gm_live_panel.h"
#include "client/features/skills_party/hud_views.h"
#include "client/ui/dialogs/npc_windows.h"
#include "client/app/item_window_input.h"

#include "client/render/world_effects.h"
#include "client/features/quests/quest_services.h"
#include "client/features/shop/ascension_window.h"
#include "client/world/nearby_entities.h"
#include "client/render/actor_passes.h"
#include "client/render/mount_models.h"
#include "client/render/entity_models.h"
#include "client/render/lighting_choice.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_frame_targets.h"
#include "client/render/scene_renderer.h"
#include "client/render/static_scene_passes.h"
#include "client/render/scene_resources.h"
#include "client/settings/render_option_rules.h"
#include "client/render/view_culling.h"
#include "client/world/effect_files.h"
#include "client/world/entity_effect_events.h"
#include "client/world/navigation.h"
#include "client/world/skill_effects.h"
#include "client/world/world_actors.h"
#include "client/world/name_heights.h"
#include "client/world/world_state.h"

#include "client/app/client_window.h"
#include "client/app/frame_clock.h"
#include "client/render/gm_live_facts.h"
#include "client/app/display_modes.h"
#include "client/app/frame_presenter.h"
#include "client/app/roster_scene_salvage.h"
#include "client/app/keyboard_routing.h"
#include "client/app/main_window.h"
#include "client/app/player_settings_start.h"
#include "client/app/scene_host.h"
#include "client/app/scene_renderers.h"
#include "client/app/scripted_capture.h"
#include "client/app/startup_facts.h"
#include "client/app/world_entry_flow.h"
#include "client/app/world_trade_host.h"
#include "client/features/shop/world_reward_desk.h"
#include "client/app/world_frame.h"
#include "client/data/game_data.h"
#include "client/features/character/world_mounts.h"
#include "client/features/options/options_window.h"
#include "client/data/tables/character_name_words.h"
#include "client/world/battle_music_facts.h"
#include "client/audio/game_audio.h"
#include "client/data/cooked/world_asset_records.h"
#include "client/settings/character_option_state.h"
#include "client/settings/character_options.h"
#include "client/foundation/client_notices.h"
#include "client/foundation/game_text.h"
#include "client/features/skills_party/skill_use.h"
#include "client/features/skills_party/skill_effect_model.h"
#include "client/features/skills_party/skill_tooltip.h"
#include "client/data/tables/skill_tables.h"
#include "client/net/world_packets.h"
#include "client/ui/character_appearance.h"
#include "client/ui/front_end_notices.h"
#include "client/foundation/notice_box.h"
#include "client/foundation/session_log.h"
#include "client/net/login_session.h"
#include "client/settings/d3d12_settings.h"
#include "client/features/shop/reward_wiring.h"
#include "client/settings/original_config.h"
#include "client/settings/player_settings_folder.h"
#include "client/ui/character_names.h"
#include "client/ui/front_end_draw_capture.h"
#include "client/ui/front_end_draw_host.h"
#include "client/ui/front_end_flow.h"
#include "client/ui/map_titles.h"
#include "client/ui/message_texts.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/ui/status_minibar.h"
#include "client/ui/ui_snapshot_build.h"
#include "client/net/character_slot_record.h"
#include "client/world/character_part_loading.h"
#include "client/world/back_weapon_placement.h"
#include "client/world/back_weapons.h"
#include "client/world/roster_assembly.h"
#include "client/world/entity_model_loading.h"
#include "client/world/item_models.h"
#include "client/settings/hotkeys.h"
#include "client/world/message_table.h"
#include "client/world/texture_operations.h"
#include "client/render/lighting_choice.h"
#include "client/render/local_character_pass.h"
#include "client/world/world_scene.h"
#include "client/world/world_state.h"
#include "client/world/world_actors.h"
#include "platform/folders.h"
#include "platform/close_request.h"
#include "platform/environment.h"
#include "platform/machine.h"
#include "platform/waitable_timer.h"
#include "platform/window.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <tuple>
#include <cmath>
#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace native
{
namespace
{

// The CPU time of the process's threads in milliseconds: the game's own and every other. Own:
// the main thread (by its id) and the threads the game starts, which keep the main thread's
// name. Other: the drivers' threads, which name themselves (the rasteriser's) or carry the
// driver's name from the device's creation (the Vulkan queue's worker; see DriverThreadNaming).
std::pair<double, double> OwnAndOtherCpuMilliseconds()
{
    // One snapshot serves both passes below: the main thread can stand anywhere in the list, so
    // its name has to be found before a thread can be compared with it.
    const std::vector<platform::ThreadCpuTime> threads = platform::ProcessThreadCpuTimes();
    std::string own;
    for (const platform::ThreadCpuTime& thread : threads)
        if (thread.mainThread)
            own = thread.name;
    double ownMs = 0;
    double otherMs = 0;
    for (const platform::ThreadCpuTime& thread : threads)
    {
        // The conditional picks which of the two sums the addition goes to. With a main thread
        // named "game" at 2,000,000 ns, a second "game" thread at 500,000 ns and a thread of
        // another name at 1,000,000 ns, the result is 2.5 ms own and 1.0 ms other.
        const double ms = static_cast<double>(thread.cpuNanoseconds) / 1e6;
        (thread.mainThread || thread.name == own ? ownMs : otherMs) += ms;
    }
    // Both figures are running totals, so callers take the difference of two calls to get the cost
    // of a stretch of the run.
    return {ownMs, otherMs};
}

} // namespace

// The terrain cells the world renderer drew in its last frame, and all it holds; none without it.
std::optional<TerrainCellFigures> DrawnTerrainCells(const ApplicationScenes* scenes)
{
    // The scenes can exist before their renderer does, so both are checked; the caller then gets
    // no figures rather than zeros.
    if (scenes == nullptr || !scenes->sceneRenderer)
        return std::nullopt;
    const StaticScenePassState& pass = scenes->sceneRenderer->staticScenePass();
    return TerrainCellFigures{static_cast<std::uint32_t>(pass.visibleTerrainCells),
                              static_cast<std::uint32_t>(pass.totalTerrainCells)};
}

// The parameter is moved into links_ first, so the other members are initialised from links_ and
// not from the moved-from parameter. This relies on links_ being declared before them in the
// class, since members are initialised in declaration order. The references reach the caller's own
// variables: later changes to the loop's times or to the unique_ptrs are seen here without another
// call, and those variables must outlive this object.
RunMeasures::RunMeasures(RunMeasureLinks links)
    : links_(std::move(links)), options_(links_.options), report_(links_.report),
      sceneQuality_(links_.sceneQuality), caps_(links_.caps), statusLines_(links_.statusLines),
      presenter_(links_.presenter), scenes_(links_.scenes), world_(links_.world),
      worldEntered_(links_.worldEntered), framePeriodMs_(links_.framePeriodMs), updateMs_(links_.updateMs),
      paceWaitMs_(links_.paceWaitMs)
{
}

RunMeasures::~RunMeasures() = default;

void RunMeasures::closeRecorder()
{
    // The recorder is moved out before it is closed, so recording() already answers false while
    // close() runs, and a second call finds nothing to close.
    if (perfRecorder_)
    {
        std::unique_ptr<PerfRecorder> recorder = std::move(perfRecorder_);
        recorder->close();
    }
}

void RunMeasures::writePerfCsvHeader()
{
    // An empty path means no recording was asked for; the recorder member stays as it is.
    if (options_.perfCsvPath.empty())
    {
        return;
    }
    // The preamble copies the report's adapter, driver and size as they stand now, so the report
    // must hold them before this call; later changes do not reach the preamble.
    PerfPreambleInput input;
    input.adapter = report_.render.adapter;
    input.driverVersion = report_.render.driver_version;
    input.width = report_.render.width;
    input.height = report_.render.height;
    // Calls the displayLimits link, which must be set: calling an empty std::function throws. It
    // runs after the adapter and size are filled in and before the sampling and duration fields,
    // so whatever it writes to those later fields is overwritten below.
    fillDisplayLimits(input);
    input.msaa = static_cast<unsigned>(sceneQuality_.msaa);
    input.renderScalePercent = sceneQuality_.renderScale;
    input.warmupSeconds = options_.perfWarmupSeconds;
    input.durationSeconds = options_.perfDurationSeconds;
    input.benchmarkPresentInterval0 = options_.benchmark;
    if (perfRecorder_)
    {
        // Both recorders are given the same path, so the earlier one is closed and destroyed
        // before the new one is constructed.
        std::unique_ptr<PerfRecorder> earlier = std::move(perfRecorder_);
        earlier->close();
    }
    perfRecorder_ = std::make_unique<PerfRecorder>(std::filesystem::path(options_.perfCsvPath),
                                                   options_.perfWarmupSeconds, options_.perfDurationSeconds,
                                                   BuildPerfSummaryPreamble(input));
}

// Every drawn frame leaves its figures in the perf sample: the loop's own times, the renderer's
// times and last GPU measurement (the world heartbeat reads them, and sums the new GPU readings),
// and the world renderer's terrain counts. Only world frames are measured into a --perf-csv
// recorder, with the shown map.
void RunMeasures::recordPerfSample()
{
    // The frame number counts from zero and is taken after the frame has been counted: the first
    // presented frame makes the counter 1 and gets number 0. Calling this before a frame was
    // presented would subtract from zero.
    perfSample_.frame = report_.render.presented_frames - 1;
    perfSample_.frameMs = framePeriodMs_;
    perfSample_.cpuUpdateMs = updateMs_;
    perfSample_.cpuPaceWaitMs = paceWaitMs_;
    perfSample_.width = report_.render.width;
    perfSample_.height = report_.render.height;
    // The sample is kept from frame to frame, so it still holds the previous GPU reading here. It
    // is saved before the presenter overwrites it, to tell a new reading from a repeated one.
    const double earlierGpuMs = perfSample_.gpuMs;
    const std::uint64_t earlierGpuFrame = perfSample_.gpuFrame;
    if (presenter_)
        presenter_->describePerfSample(perfSample_);
    // A negative gpuMs stands for no reading. The same reading can still be in the sample at the
    // next drawn frame, so it is summed once per gpuFrame: 5.0 ms for frame 41 seen twice and then
    // 6.0 ms for frame 42 add up to a total of 11.0, a maximum of 6.0 and a count of 2. The last
    // condition lets the first reading through even if its frame number equals the one the sample
    // held before.
    if (perfSample_.gpuMs >= 0.0 && (perfSample_.gpuFrame != earlierGpuFrame || earlierGpuMs < 0.0))
    {
        FrameTimeStats& sums = statusLines_.gpuSums;
        sums.total += perfSample_.gpuMs;
        sums.maximum = std::max(sums.maximum, perfSample_.gpuMs);
        ++sums.count;
    }
    // Without a renderer the sample keeps the terrain counts of the last frame that had one.
    if (const std::optional<TerrainCellFigures> terrain = DrawnTerrainCells(scenes_.get()))
    {
        perfSample_.terrainBlocksDrawn = terrain->visible;
        perfSample_.terrainBlocksTotal = terrain->total;
    }
    // The figures above are refreshed with or without a recorder, because latestSample() and the
    // GPU sums are used outside the measurement file as well. From here on the work is for the
    // recorder alone.
    if (!perfRecorder_ || !worldEntered_)
    {
        return;
    }
    const std::int64_t now = MonotonicNanoseconds();
    // Zero means the recording has not begun. The first world frame that reaches this point
    // becomes time zero, so the time spent signing in and loading does not use up the warm-up or
    // the duration.
    if (perfStart_ == 0)
    {
        perfStart_ = now;
    }
    // The cap is worked out anew for each recorded frame, since it depends on whether the window
    // is in the foreground and whether the session is remote, and both can change during a
    // recording.
    perfSample_.frameLimit = EffectiveFrameCap(caps_, isForeground(), links_.remoteSession());
    if (WorldState* state = world_ ? world_->worldState() : nullptr)
    {
        // The world state is guarded by its mutex; the lock covers just the copy of the map id and
        // is released before the recorder does its work. Without a world state the sample keeps
        // the map it had.
        const std::lock_guard lock(state->mutex);
        perfSample_.map = state->installedMapId;
    }
    // The recorder gets the seconds since its first frame: 2,500,000,000 ns after the start is
    // 2.5. When it answers false it takes no more frames, so it is moved out and closed here, and
    // later frames leave at the check above.
    if (!perfRecorder_->addFrame(perfSample_, static_cast<double>(now - perfStart_) / 1e9))
    {
        std::unique_ptr<PerfRecorder> finished = std::move(perfRecorder_);
        finished->close();
    }
}

void RunMeasures::measureWorldFrame()
{
    // A world frame whose last tick moved the own character counts as walked or run, by the
    // gait it moved in.
    if (world_ && world_->inWorld() && world_->frame().lastMoving)
        ++(world_->frame().lastWalking ? report_.world.world_walking_frames
                                       : report_.world.world_running_frames);
    // Waiting for this many world frames keeps the costly first ones out of the measured averages.
    constexpr std::uint64_t kFirstMeasuredFrame = 60;
    // The loading screen's own frames count as presented too, so the 60th may pass between
    // two calls.
    if (worldMeasure_.taken || report_.render.world_presented_frames < kFirstMeasuredFrame)
        return;
    // The two flags part ways later: started is cleared when the measure is finished, while taken
    // stays set and keeps a second measure from opening.
    worldMeasure_.started = true;
    worldMeasure_.taken = true;
    worldMeasure_.startNanoseconds = MonotonicNanoseconds();
    // The report's counters run on for the whole run, so their present values are kept and
    // subtracted at the end. The real frame count is stored and not the constant: a measure opened
    // at frame 62 and finished at frame 1062 covers 1000 frames.
    worldMeasure_.startFrames = report_.render.world_presented_frames;
    worldMeasure_.startDrawCalls = report_.render.draw_calls;
    worldMeasure_.startPipelineChanges = report_.render.pipeline_changes;
    // The order of the tie must match the pair's: own first, other second.
    std::tie(worldMeasure_.startOwnCpuMs, worldMeasure_.startOtherCpuMs) = OwnAndOtherCpuMilliseconds();
    report_.render.world_measured_resident_start_bytes = platform::ProcessResidentBytes();
}

void RunMeasures::finishWorldFrameMeasure()
{
    // If the measure was never opened, or is already finished, the report's fields are left alone,
    // so calling this twice does no harm to the first result.
    if (!worldMeasure_.started)
        return;
    worldMeasure_.started = false;
    const auto [ownMs, otherMs] = OwnAndOtherCpuMilliseconds();
    RenderSection& render = report_.render;
    // Each figure is the counter now minus its value at the start. The totals are stored
    // undivided; a reader gets the average by dividing by world_measured_frames, for example 8000
    // ms over 1000 frames is 8 ms a frame.
    render.world_measured_frames = render.world_presented_frames - worldMeasure_.startFrames;
    render.world_measured_ms =
        static_cast<double>(MonotonicNanoseconds() - worldMeasure_.startNanoseconds) / 1e6;
    render.world_measured_draw_calls = render.draw_calls - worldMeasure_.startDrawCalls;
    render.world_measured_pipeline_changes = render.pipeline_changes - worldMeasure_.startPipelineChanges;
    render.world_own_cpu_ms = ownMs - worldMeasure_.startOwnCpuMs;
    render.world_other_cpu_ms = otherMs - worldMeasure_.startOtherCpuMs;
    // Read before the owners are logged, so that the strings built for the log line do not count
    // in the end figure.
    render.world_measured_resident_end_bytes = platform::ProcessResidentBytes();
    logResidentOwners();
}

void RunMeasures::logResidentOwners() const
{
    // Who holds the resident memory at the measure's end, for the benchmarks: the largest
    // mappings by name, the C heap's bytes in use and the dynamic models' counted bytes.
    constexpr std::size_t kOwnersListed = 8;
    // The object is opened here and its closing brace stands in the log call's format, so entries
    // can be appended in between, each starting with its own comma.
    std::string facts = "{\"heap_in_use_bytes\": " + std::to_string(platform::HeapBytesInUse()) +
                        ", \"dynamic_model_bytes\": " +
                        std::to_string(report_.nearby.nearby_entity_resident_bytes +
                                       report_.nearby.nearby_player_resident_bytes);
    // The list is taken in the order the platform gives it, without sorting here; the cut to
    // kOwnersListed entries keeps the largest ones as long as that order is by size, largest
    // first.
    const std::vector<platform::ResidentOwner> owners = platform::ProcessResidentOwners();
    for (std::size_t i = 0; i < owners.size() && i < kOwnersListed; ++i)
    {
        std::string name = owners[i].name.substr(0, 48);
        // A quote, a backslash or a control character would break the JSON or the single log line,
        // so each becomes an underscore: a"b turns into a_b. Where char is signed, bytes above 127
        // compare as less than a space and are replaced too.
        std::replace_if(
            name.begin(), name.end(), [](char c) { return c == '"' || c == '\\' || c < ' '; }, '_');
        // The "mapping " prefix keeps a mapping's name from clashing with the two fixed keys at
        // the front.
        facts += ", \"mapping " + name + "\": " + std::to_string(owners[i].bytes);
    }
    // The text before the colon is the marker LoggedRunFacts looks for with the group "resident
    // owners"; it returns the rest of the line, so the object must stay on one line and this
    // wording must match the group's name.
    SessionLogPrintf("run facts resident owners: %s}", facts.c_str());
}

void RunMeasures::measureWorldFloor()
{
    // The thread times are read before the clock starts and, at the end, after it is read, so the
    // wall time covers the replay and not the listing of threads.
    const double otherBefore = OwnAndOtherCpuMilliseconds().second;
    const std::uint64_t start = MonotonicNanoseconds();
    // The presenter is used without a check, so it must still exist when this is called.
    const std::optional<std::uint64_t> drawCalls =
        presenter_->replayLastFrame(static_cast<std::uint32_t>(options_.floorFrames));
    // Without a replay the report's floor fields keep their earlier values, and the log line tells
    // why.
    if (!drawCalls)
    {
        SessionLogPrintf("world floor: the last world frame could not be replayed");
        return;
    }
    report_.render.world_floor_ms = static_cast<double>(MonotonicNanoseconds() - start) / 1e6;
    report_.render.world_floor_other_cpu_ms = OwnAndOtherCpuMilliseconds().second - otherBefore;
    // The frame count is stored beside the total time so a reader can work out the floor of one
    // frame: 250 ms over 100 replayed frames is 2.5 ms.
    report_.render.world_floor_frames = options_.floorFrames;
    report_.render.world_floor_draw_calls = *drawCalls;
}

} // namespace native
