#pragma once
// The session log's standing status lines: the world and frame heartbeats every five seconds
// in the world, the graphics line when the configuration changed, the screen-left line and
// the quit line. They read the application's state through StatusLinesInput, which the
// application fills, and only write log lines.

#include "client/foundation/perf_recorder.h"
#include "client/foundation/session_log.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace native
{

struct RunReport;

// The world state's values, read by the application under the world state's mutex.
struct WorldStatusCounts
{
    std::uint16_t map = 0;
    std::size_t players = 0;
    std::size_t monsters = 0;
    std::size_t npcs = 0;
};

// Counts one nearby entity: kind 0 is a monster, every other kind an NPC.
void CountNearbyEntity(WorldStatusCounts& counts, int kind);

struct MonitorMode
{
    unsigned long width = 0;
    unsigned long height = 0;
    unsigned long refreshRate = 0;
};

struct CharacterOptionsStatus
{
    int resolution = 0;
    int color = 0;
    int glowLevel = 0;
    int gamma = 0;
    int texture = 0;
    int range = 0;
    bool shadow = false;
    bool water = false;
    bool cloak = false;
    bool helmet = false;
    bool weaponEffect = false;
};

struct SceneQualityStatus
{
    unsigned sampleCount = 1;
    int renderScale = 100;
};

struct ModernSceneStatus
{
    bool configured = false;
    int renderScale = 100;
    bool rayTracingActive = false;
};

struct ModernSettingStatus
{
    std::string key; // as in the settings' key list; logged in lower case
    int value = 0;
};

// What the status lines read from the application and its run report.
struct StatusLinesInput
{
    // The run's report: adapter, driver, render size, resizes, presented frames, the loaded
    // map and the network and world error texts. Never null.
    const RunReport* report = nullptr;

    // Application.
    float position[3] = {0.0f, 0.0f, 0.0f};
    std::int32_t openDialog = 0;
    bool inventoryOpen = false;
    std::uint32_t mallState = 0;
    bool inWorld = false;
    int frameLimit = 0; // 0 = none
    int backgroundFrameLimit = 0;
    int remoteFrameLimit = 0;
    bool remoteSession = false;
    bool foreground = false; // ClientApplication::isForeground
    bool vsync = false;
    bool allowTearing = false;
    bool tearingSupported = false;
    int maxFrameLatency = 0;
    int anisotropy = 0;
    int textureSharpness = 0;
    bool reducedMotion = false;
    unsigned msaaSamples = 1;
    int renderScalePercent = 100;
    int lightingMode = 0; // 0 original, 1 modern, 2 ultra
    std::vector<ModernSettingStatus> modernSettings;
    int interfaceScale = 100;
    int nameplateStyle = 1;
    int nameplateScale = 100;
    bool showFps = false;
    int displayModeIndex = 0; // 0 windowed, 1 borderless, 2 fullscreen
    bool exclusiveFullscreen = false;
    bool leavingWorld = false;
    std::int64_t leavingSinceNs = 0; // on the status clock
    bool mapTransferRunning = false; // a map transfer task exists and has not finished
    PerfFrameSample latestSample;
    bool returningToCharacterList = false;
    // Absent without a world state; otherwise reads it under its mutex.
    std::function<WorldStatusCounts()> readWorldState;
    // The nearest monitor's current mode; absent when the query failed.
    std::optional<MonitorMode> monitor;
    std::optional<CharacterOptionsStatus> characterOptions;
    std::optional<SceneQualityStatus> sceneQuality;
    std::optional<ModernSceneStatus> modernScene;
};

// What the application remembers for these lines.
struct StatusLineState
{
    std::int64_t lastWorldStatusNs = 0;
    std::uint64_t framesAtLastStatus = 0;
    std::string lastDisplayText;
    bool quitRequested = false;
    FrameTimeStats gpuSums; // per-frame GPU times since the last heartbeat
    std::int64_t leavingSinceNs = 0; // when the leave of the world now running began; 0: none
};

// The performance counter in nanoseconds, exact for any counter frequency.
std::int64_t CounterToNanoseconds(std::int64_t counter, std::int64_t frequency);
std::int64_t StatusClockNanoseconds();

// The frame cap in force, 0 meaning none.
int FrameCapInForce(bool foreground, int frameLimit, int backgroundFrameLimit, bool remoteSession,
                    int remoteFrameLimit);

struct WorldStatusLines
{
    std::string world; // goes to LogHeartbeat
    std::string frame;
    bool forceDisplay = false;
};

// Whether the world status is due at the time now (nanoseconds of the status clock): five
// seconds after the last, or at once when a leave of the world began since then. Asked before
// the rest of the input is gathered, which only a due status reads.
bool WorldStatusDue(const StatusLineState& state, bool leavingWorld, std::int64_t leavingSinceNs,
                    std::int64_t nowNs);
// The world status for the time now (nanoseconds of the status clock): nothing when not due;
// otherwise updates the state and returns the lines.
std::optional<WorldStatusLines> ComposeWorldStatus(StatusLineState& state, const StatusLinesInput& input,
                                                   std::int64_t nowNs);
// DiagnosticFeeds::logWorldStatus: composes and writes the heartbeats and the display line,
// then puts the crash reporter's fault handlers back in front if something replaced them.
void LogWorldStatus(StatusLineState& state, const StatusLinesInput& input, std::int64_t nowNs);

std::string BuildDisplayStatusText(const StatusLinesInput& input);
// Logs "graphics <text>" when forced or changed; true when it logged.
bool LogDisplayStatus(StatusLineState& state, const StatusLinesInput& input, bool force);

std::string BuildScreenLeftLine(const StatusLinesInput& input);
void LogScreenLeft(const StatusLinesInput& input);

// ClientApplication::requestQuit: logs once and sets the quit flag. reason may be null.
void RequestQuit(StatusLineState& state, const StatusLinesInput& input, const char* reason);
std::string BuildQuitLine(const StatusLinesInput& input, const char* reason);

} // namespace native
