#pragma once
// The client's texts about itself: the frames-per-second counter, the one-second frame-time
// window, the performance overlay's 18 lines and the world debug lines with their coloured
// rows. The renderer feeds the counters and draws the lines.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace native
{

struct FpsCounter
{
    std::int64_t lastTimeNs = 0;
    std::uint32_t frames = 0;
    bool started = false;
    double rate = 0.0;
    std::u16string text;

    // Counts a frame; republishes the rate and text once 500 ms or more have passed.
    void tick(std::int64_t nowNs);
};

// "FPS " and the rate rounded half away from zero; 0 for a negative, infinite or NaN rate.
std::u16string FormatFpsText(double rate);

inline constexpr std::size_t kFrameTimeSamples = 1024;

struct FrameTimeWindow
{
    bool started = false;
    std::int64_t windowStartNs = 0;
    std::int64_t lastFrameNs = 0;
    std::uint64_t runningCount = 0;
    double runningTotal = 0.0;
    double runningMinimum = 0.0;
    double runningMaximum = 0.0;
    std::array<float, kFrameTimeSamples> samples{};

    // Published once a second, in milliseconds.
    std::uint64_t count = 0;
    double mean = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
    double p50 = 0.0;
    double p95 = 0.0;
    double p99 = 0.0;

    void addFrame(std::int64_t nowNs);
};

// Nearest-rank percentile by selection, as for the benchmark's doubles; reorders the values.
double SamplePercentileFloat(std::span<float> values, double fraction);

struct PerfOverlayInput
{
    std::uint64_t frameCount = 0;
    double frameMean = 0.0;
    double frameMinimum = 0.0;
    double frameMaximum = 0.0;
    double frameP50 = 0.0;
    double frameP95 = 0.0;
    double frameP99 = 0.0;
    std::u16string adapter;
    std::u16string driverVersion;
    std::uint64_t videoMemoryUsed = 0;
    std::uint64_t videoMemoryBudget = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int renderScale = 100;
    unsigned msaaSamples = 1;
    bool vsync = false;
    bool tearing = false;
    int queueDepth = 0;
    int frameLimit = 0; // 0 = none
    int anisotropy = 0;
    int textureSharpness = 0;
    bool inWorld = false;
    std::uint32_t map = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    std::uint64_t nearbyEntities = 0;
    std::uint64_t movementPackets = 0;
    std::uint64_t keepAlivePackets = 0;
    bool debugLayer = false;
    std::uint64_t debugMessages = 0;
    double gpuMs = -1.0; // negative when unknown
    double cpuRecordMs = 0.0;
    double cpuFenceWaitMs = 0.0;
    double cpuPaceWaitMs = 0.0;
    std::uint64_t iaPrimitives = 0;
    std::uint64_t psInvocations = 0;
    std::uint32_t terrainBlocksDrawn = 0;
    std::uint32_t terrainBlocksTotal = 0;
};

inline constexpr std::int64_t kOverlayRefreshNs = 250000000;

struct PerfOverlayLines
{
    std::array<std::u16string, 18> lines;
    std::int64_t builtAtNs = 0;
    bool built = false;

    bool refreshDue(std::int64_t nowNs) const;
};

void BuildPerfOverlayLines(PerfOverlayLines& lines, const PerfOverlayInput& input, std::int64_t nowNs);

struct WorldDebugInput
{
    double frameMean = 0.0;       // milliseconds
    std::uint32_t pingMicros = 0; // 0 = unknown
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    std::uint32_t map = 0;
    std::u16string mapName;
    std::optional<std::u16string> targetName;
    std::uint32_t targetId = 0;
    double targetDistance = 0.0;
    std::uint32_t monsters = 0;
    std::uint32_t npcs = 0;
    std::uint32_t players = 0;
    std::uint64_t packetsReceived = 0;
    std::uint32_t characterId = 0;
    std::uint32_t authority = 0;
};

// Colours as alpha, red, green, blue from the top byte down.
inline constexpr std::uint32_t kDebugRed = 0xFFFF5A6E;
inline constexpr std::uint32_t kDebugAmber = 0xFFFFC35A;
inline constexpr std::uint32_t kDebugGreen = 0xFF5FF2A6;
inline constexpr std::uint32_t kDebugGrey = 0xFF6E5F60;
inline constexpr std::uint32_t kDebugWhite = 0xFFF4EEEC;

struct WorldDebugRow
{
    std::u16string label;
    std::u16string value;
    std::uint32_t colour = kDebugWhite;
};

struct WorldDebugLines
{
    std::array<std::u16string, 8> lines;
    std::array<WorldDebugRow, 8> rows;
    std::int64_t packetTimeNs = 0;
    bool packetStarted = false;
    std::uint64_t lastPacketsReceived = 0;
    std::int64_t builtAtNs = 0;
    bool built = false;

    bool refreshDue(std::int64_t nowNs) const;
};

void BuildWorldDebugLines(WorldDebugLines& lines, const WorldDebugInput& input, std::int64_t nowNs);

// Formats wide text (wide "%ls" arguments are wchar_t strings) and keeps at most 127 UTF-16
// units, as through a 128-character buffer.
void FormatOverlayLine(std::u16string& out, const wchar_t* format, ...);

} // namespace native
