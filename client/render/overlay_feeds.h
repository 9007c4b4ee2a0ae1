#pragma once
// The numbers behind the two diagnostic overlays: the performance page of the options window
// and the world statistics overlay. Each frame the application hands its figures over; the
// feeds decide whether an overlay is due, copy the world's figures under its mutex and pass a
// filled sample to the overlay builders. The world feed also copies the application's eight
// status entries into the frame's status list.

#include "client/foundation/perf_overlay.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace native
{

// The application's login authority: levels up to 10 unlock the performance page and the
// world statistics overlay.
inline bool AuthorityFlag(std::uint8_t level)
{
    return level <= 10;
}

inline constexpr std::int32_t kPerformanceOptionsPage = 8;

// The top of the frame-rate text, in interface units.
inline constexpr std::int32_t kFpsTextTop = 4;

// The target currently selected in the world.
struct OverlayTarget
{
    std::uint8_t kind = 0; // 1 monster, 2 NPC, anything else a player
    std::uint32_t id = 0;
    double distance = 0.0;
};

// "Monster" for kind 1, "NPC" for kind 2, "Player" otherwise.
std::u16string TargetKindText(std::uint8_t kind);

// The world session's figures that the overlays read. Guarded by `mutex`; the feeds hold it
// only while they copy the fields.
struct WorldOverlayState
{
    std::mutex mutex;
    std::uint16_t map = 0;
    std::uint32_t pingMicros = 0; // 0 when none was measured
    std::uint64_t movementPackets = 0;
    std::uint64_t keepAlivePackets = 0;
    std::uint64_t packetsReceived = 0;
    std::uint32_t nearbyPlayers = 0;
    std::uint32_t characterId = 0;
    // One entry per nearby entity: its kind flag (clear = monster, set = NPC).
    std::vector<bool> nearbyEntityKindFlags;
    std::optional<OverlayTarget> target;
};

struct VideoMemoryFigures
{
    std::uint64_t currentUsage = 0;
    std::uint64_t budget = 0;
};

struct GpuFrameFigures
{
    bool valid = false;
    double milliseconds = 0.0;
    std::uint64_t iaPrimitives = 0;
    std::uint64_t psInvocations = 0;
};

struct TerrainCellFigures
{
    std::uint32_t visible = 0;
    std::uint32_t total = 0;
};

// What the performance feed reads of the application this frame.
struct PerfFeedInput
{
    bool optionsOpen = false;
    std::int32_t optionsPage = 0;
    bool authority = false;
    // Closes the options page, dropping its edits.
    std::function<void()> discardOptionsEdits;
    bool overlayOn = false;

    std::string adapterName; // UTF-8, as in the run report
    std::string driverVersion;
    // Local segment group of node 0; absent when the adapter does not answer.
    std::function<std::optional<VideoMemoryFigures>()> queryVideoMemory;
    std::uint32_t renderWidth = 0;
    std::uint32_t renderHeight = 0;
    // The scene quality's sample count and render scale percent, when it exists.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> sceneQualitySettings;
    bool vsync = true;
    bool allowTearing = false;
    bool tearingSupported = false;
    std::uint32_t maxFrameLatency = 2;
    std::uint32_t frameLimit = 0;
    std::uint32_t anisotropy = 1;
    std::uint32_t textureSharpness = 0;

    bool worldEntered = false;
    WorldOverlayState* world = nullptr;
    std::array<float, 3> playerPosition{};

    bool debugQueuePresent = false;
    std::uint64_t debugMessages = 0;
    double recordMs = 0.0;
    double fenceWaitMs = 0.0;
    double paceWaitMs = 0.0;
    GpuFrameFigures gpu;
    std::optional<TerrainCellFigures> terrainCells;
};

inline constexpr std::size_t kStatusEntryCount = 8;

// What the world feed reads of the application this frame.
struct WorldFeedInput
{
    bool worldEntered = false;
    bool authority = false;
    bool overlayOn = false;
    WorldOverlayState* world = nullptr; // none without a world state
    std::array<float, 3> playerPosition{};
    // Map id to its name (the message-table text converted to UTF-16); called without the
    // world mutex held, only for a non-zero id.
    std::function<std::u16string(std::uint32_t map)> mapName;
    std::uint32_t authorityLevel = 0;
    std::uint32_t statusValue = 0;
    std::array<UiStatusEntry, kStatusEntryCount> statusEntries;
};

// The overlays' own state: the frame-time sampler and the two sets of lines.
struct OverlayFeedState
{
    FrameTimeWindow sampler;
    PerfOverlayLines perfLines;
    WorldDebugLines worldLines;
    FpsCounter fps;
    bool fpsShown = false; // the frame-rate text was drawn since SHOW_FPS went on
};

// The performance sample of this frame (exposed for the feeds' callers and tests).
PerfOverlayInput MakePerfOverlaySample(const OverlayFeedState& state, const PerfFeedInput& input);
WorldDebugInput MakeWorldDebugSample(const OverlayFeedState& state, const WorldFeedInput& input);

// Updates the sampler with nowNs, then builds the performance lines when the options window is
// on the performance page, the authority allows it, the overlay is on and due. Without the
// authority the page is closed. Returns whether the lines were built.
bool FeedPerfOverlay(OverlayFeedState& state, const PerfFeedInput& input, std::int64_t nowNs);

// With the SHOW_FPS setting on: counts the frame and puts the counter's text ("FPS 60") into the
// snapshot's status text, yellow, with its shadow, centred at the top of the screen (nothing
// until the first half second is counted). With it off the slot is left as it is. The log says
// when the text first shows and when it goes.
void FeedFpsText(OverlayFeedState& state, bool showFps, std::int64_t nowNs, UiFrameSnapshot& snapshot);

// In the world with the authority, the overlay on and a world state: builds the world lines
// when due and fills the snapshot's status list. Returns whether the lines were built.
bool FeedWorldOverlay(OverlayFeedState& state, const WorldFeedInput& input, std::int64_t nowNs,
                      UiFrameSnapshot& snapshot);

} // namespace native
