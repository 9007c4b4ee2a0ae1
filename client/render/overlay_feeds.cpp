/*
 * Turns the application's figures into samples for the overlay line builders, and writes the
 * frame-rate text and status list straight into the frame's snapshot. Both samples draw on the one
 * frame-time sampler in OverlayFeedState, and only FeedPerfOverlay adds frames to it. It therefore
 * has to run every frame, even with the options window closed, and before FeedWorldOverlay if the
 * world's mean is to include the current frame. The Make functions leave the state as it is; the
 * Feed functions ask whether a refresh is due before they pay for a sample.
 */
#include "client/render/overlay_feeds.h"

#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"

namespace native
{

std::u16string TargetKindText(std::uint8_t kind)
{
    if (kind == 1)
        return u"Monster";
    if (kind == 2)
        return u"NPC";
    // Kinds such as 0 and 3 end up here too, so a new kind shows as a player until it gets its own
    // test above.
    return u"Player";
}

PerfOverlayInput MakePerfOverlaySample(const OverlayFeedState& state, const PerfFeedInput& input)
{
    PerfOverlayInput sample;
    const FrameTimeWindow& frames = state.sampler;
    sample.frameCount = frames.count;
    sample.frameMean = frames.mean;
    sample.frameMinimum = frames.minimum;
    sample.frameMaximum = frames.maximum;
    sample.frameP50 = frames.p50;
    sample.frameP95 = frames.p95;
    sample.frameP99 = frames.p99;

    sample.adapter = Utf8ToWideText(input.adapterName);
    sample.driverVersion = Utf8ToWideText(input.driverVersion);
    // Calling an empty std::function throws, hence the test. An empty answer leaves both memory
    // figures at their defaults.
    if (input.queryVideoMemory)
    {
        if (const std::optional<VideoMemoryFigures> memory = input.queryVideoMemory())
        {
            sample.videoMemoryUsed = memory->currentUsage;
            sample.videoMemoryBudget = memory->budget;
        }
    }
    sample.width = input.renderWidth;
    sample.height = input.renderHeight;
    // The scene quality figures describe the world's scene only; elsewhere the frame is drawn
    // at full scale without multisampling.
    sample.renderScale = 100;
    sample.msaaSamples = 1;
    if (input.worldEntered && input.sceneQualitySettings)
    {
        sample.msaaSamples = input.sceneQualitySettings->first;
        sample.renderScale = static_cast<int>(input.sceneQualitySettings->second);
    }
    sample.vsync = input.vsync;
    // Vsync overrules the other two flags: with all three set, tearing is reported as off.
    sample.tearing = input.allowTearing && input.tearingSupported && !input.vsync;
    sample.queueDepth = static_cast<int>(input.maxFrameLatency);
    sample.frameLimit = static_cast<int>(input.frameLimit);
    sample.anisotropy = static_cast<int>(input.anisotropy);
    sample.textureSharpness = static_cast<int>(input.textureSharpness);

    sample.inWorld = input.worldEntered;
    // The world pointer may be null even after entry; the map and counters then keep their
    // defaults, while the position below is still copied.
    if (input.worldEntered && input.world != nullptr)
    {
        const std::lock_guard lock(input.world->mutex);
        sample.map = input.world->map;
        sample.nearbyEntities = input.world->nearbyEntityKindFlags.size();
        sample.movementPackets = input.world->movementPackets;
        sample.keepAlivePackets = input.world->keepAlivePackets;
    }
    if (input.worldEntered)
    {
        sample.x = input.playerPosition[0];
        sample.y = input.playerPosition[1];
        sample.z = input.playerPosition[2];
    }
    sample.debugLayer = input.debugQueuePresent;
    sample.debugMessages = input.debugQueuePresent ? input.debugMessages : 0;
    sample.cpuRecordMs = input.recordMs;
    sample.cpuFenceWaitMs = input.fenceWaitMs;
    sample.cpuPaceWaitMs = input.paceWaitMs;
    // A negative time marks the GPU figure as unknown. The two counters below are copied whatever
    // the valid flag says.
    sample.gpuMs = input.gpu.valid ? input.gpu.milliseconds : -1.0;
    sample.iaPrimitives = input.gpu.iaPrimitives;
    sample.psInvocations = input.gpu.psInvocations;
    if (input.terrainCells)
    {
        sample.terrainBlocksDrawn = input.terrainCells->visible;
        sample.terrainBlocksTotal = input.terrainCells->total;
    }
    return sample;
}

bool FeedPerfOverlay(OverlayFeedState& state, const PerfFeedInput& input, std::int64_t nowNs)
{
    // Stays ahead of every return, so the statistics also cover frames drawn while the page was
    // closed.
    state.sampler.addFrame(nowNs);
    if (!input.optionsOpen || input.optionsPage != kPerformanceOptionsPage)
        return false;
    if (!input.authority)
    {
        if (input.discardOptionsEdits)
            input.discardOptionsEdits();
        return false;
    }
    // The order matters: the refresh is asked about only with the overlay on, and the video memory
    // query and world lock inside the sample happen only when lines are built.
    if (!input.overlayOn || !state.perfLines.refreshDue(nowNs))
        return false;
    BuildPerfOverlayLines(state.perfLines, MakePerfOverlaySample(state, input), nowNs);
    return true;
}

void FeedFpsText(OverlayFeedState& state, bool showFps, std::int64_t nowNs, UiFrameSnapshot& snapshot)
{
    if (!showFps)
    {
        if (state.fpsShown)
            SessionLogPrintf("frame rate: text hidden");
        state.fpsShown = false;
        return;
    }
    state.fps.tick(nowNs);
    // fpsShown stays false while there is no text, so the log line below waits for the first real
    // rate and can quote it.
    if (state.fps.text.empty())
        return;
    if (!state.fpsShown)
    {
        state.fpsShown = true;
        SessionLogPrintf("frame rate: text shown (%s)", WideToUtf8(state.fps.text).c_str());
    }
    UiTextItem& item = snapshot.statusText;
    item.text = state.fps.text;
    item.position = {0, kFpsTextTop};
    item.style = 4;
    item.colour = {1.0f, 1.0f, 0.0f, 1.0f}; // 0xFFFFFF00
    item.shadow = true;
    item.centred = true;
}

WorldDebugInput MakeWorldDebugSample(const OverlayFeedState& state, const WorldFeedInput& input)
{
    WorldDebugInput sample;
    sample.frameMean = state.sampler.mean;
    sample.x = input.playerPosition[0];
    sample.y = input.playerPosition[1];
    sample.z = input.playerPosition[2];
    sample.authority = input.authorityLevel;
    if (input.world != nullptr)
    {
        // The guard ends with this block. std::mutex is not recursive, so a mapName callback that
        // takes the same mutex must not run inside it.
        const std::lock_guard lock(input.world->mutex);
        const WorldOverlayState& world = *input.world;
        sample.pingMicros = world.pingMicros;
        sample.map = world.map;
        if (world.target)
        {
            sample.targetName = TargetKindText(world.target->kind);
            sample.targetId = world.target->id;
            sample.targetDistance = world.target->distance;
        }
        // The conditional yields the counter itself, which needs both to have one type. Flags {0,
        // 0, 1, 0, 1} give 3 monsters and 2 NPCs.
        for (const bool npc : world.nearbyEntityKindFlags)
            ++(npc ? sample.npcs : sample.monsters);
        sample.players = world.nearbyPlayers;
        sample.packetsReceived = world.packetsReceived;
        sample.characterId = world.characterId;
    }
    // The name lookup runs after the world mutex is released.
    if (sample.map != 0 && input.mapName)
        sample.mapName = input.mapName(sample.map);
    return sample;
}

bool FeedWorldOverlay(OverlayFeedState& state, const WorldFeedInput& input, std::int64_t nowNs,
                      UiFrameSnapshot& snapshot)
{
    if (!input.worldEntered || !input.authority || !input.overlayOn || input.world == nullptr)
        return false;
    bool built = false;
    if (state.worldLines.refreshDue(nowNs))
    {
        BuildWorldDebugLines(state.worldLines, MakeWorldDebugSample(state, input), nowNs);
        built = true;
    }
    // From here on the work is done on every call that passes the gates, due or not; only the
    // lines are throttled.
    snapshot.statusListStyle = 3;
    // 10 gives 97 and 122 gives 209, while 123 and above give 3. The comparison is made unsigned,
    // before the cast, so a huge value cannot turn negative.
    snapshot.statusListSecondValue =
        input.statusValue < 123 ? static_cast<std::int32_t>(input.statusValue) + 87 : 3;
    // Appends, keeping earlier entries; a second call on the same snapshot adds the eight again.
    snapshot.statusList.insert(snapshot.statusList.end(), input.statusEntries.begin(),
                               input.statusEntries.end());
    return built;
}

} // namespace native
