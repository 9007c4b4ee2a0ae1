/*
 * Composes and logs the heartbeat, graphics, screen-left and quit lines from a StatusLinesInput
 * snapshot. LogWorldStatus drives the periodic part: ComposeWorldStatus decides whether a
 * heartbeat is due, builds both lines and moves the state on, then LogDisplayStatus adds the
 * graphics line if it is forced or its text changed. StatusLineState carries the time, frame
 * count, GPU sums and display text from one heartbeat to the next, so the same object must be
 * passed each time. Times given to these functions must come from StatusClockNanoseconds.
 * Screen-left and quit lines are written on request, outside that cycle.
 */
#include "client/foundation/status_lines.h"

#include "client/foundation/crash_reporter.h"
#include "client/foundation/run_report.h"
#include "platform/clock.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>

namespace native
{

namespace
{

constexpr std::int64_t kNanosecondsPerSecond = 1000000000;
// Five seconds in nanoseconds exceeds 32 bits, so the 64-bit type of both constants matters.
constexpr std::int64_t kWorldStatusInterval = 5 * kNanosecondsPerSecond;
constexpr std::size_t kWorldLineBuffer = 512;
constexpr std::size_t kStageTextBuffer = 160;
constexpr std::size_t kGpuTextBuffer = 48;
constexpr std::size_t kDisplayTextBuffer = 900;

// snprintf into a buffer of the given size; text that does not fit is cut there.
std::string FormatCut(std::size_t bufferSize, const char* format, ...) __attribute__((format(printf, 2, 3)));
// vsnprintf returns the length the whole text would have had, so it is capped at what the buffer
// really holds: 70 characters formatted with size 64 give 63. The size must be at least 1, since
// subtracting 1 from 0 would wrap. A formatting error gives an empty string.
std::string FormatCut(std::size_t bufferSize, const char* format, ...)
{
    std::vector<char> buffer(bufferSize);
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer.data(), bufferSize, format, args);
    va_end(args);
    if (length < 0)
    {
        return {};
    }
    return std::string(buffer.data(), std::min(static_cast<std::size_t>(length), bufferSize - 1));
}

// Zero means no cap, so a plain minimum would let "none" win. 0 and 30 give 30, 60 and 30 give 30,
// and 0 and 0 stay 0.
int SmallerNonZero(int a, int b)
{
    if (a == 0)
    {
        return b;
    }
    if (b == 0)
    {
        return a;
    }
    return std::min(a, b);
}

} // namespace

void CountNearbyEntity(WorldStatusCounts& counts, int kind)
{
    if (kind == 0)
    {
        ++counts.monsters;
    }
    else
    {
        ++counts.npcs;
    }
}

std::int64_t CounterToNanoseconds(std::int64_t counter, std::int64_t frequency)
{
    // At 10 MHz one tick is exactly 100 ns, so a single multiplication is enough.
    if (frequency == 10000000)
    {
        return counter * 100;
    }
    // Guards the division below. For other frequencies the fraction is rounded down: 7 ticks at 3
    // per second are 2 whole seconds plus 1 * 10^9 / 3, giving 2333333333.
    if (frequency <= 0)
    {
        return 0;
    }
    // Whole seconds and the scaled remainder, so that counter * 10^9 never overflows.
    return counter / frequency * kNanosecondsPerSecond +
           counter % frequency * kNanosecondsPerSecond / frequency;
}

std::int64_t StatusClockNanoseconds()
{
    return CounterToNanoseconds(platform::PerformanceCounter(), platform::PerformanceFrequency());
}

// The background and remote limits can only tighten the cap, never loosen it. With limits of 60,
// 30 and 20, the foreground gets 60, the background 30, and a remote session 20 in either case.
int FrameCapInForce(bool foreground, int frameLimit, int backgroundFrameLimit, bool remoteSession,
                    int remoteFrameLimit)
{
    int cap = foreground ? frameLimit : SmallerNonZero(frameLimit, backgroundFrameLimit);
    if (remoteSession)
    {
        cap = SmallerNonZero(cap, remoteFrameLimit);
    }
    return cap;
}

// The leave condition holds only until the first heartbeat after the leave began. With the last
// status at 10 s and a leave starting at 12 s, a call at 12.1 s is due; once that time is stored,
// the next is due at 17.1 s.
bool WorldStatusDue(const StatusLineState& state, bool leavingWorld, std::int64_t leavingSinceNs,
                    std::int64_t nowNs)
{
    return nowNs - state.lastWorldStatusNs >= kWorldStatusInterval ||
           (leavingWorld && state.lastWorldStatusNs < leavingSinceNs);
}

std::optional<WorldStatusLines> ComposeWorldStatus(StatusLineState& state, const StatusLinesInput& input,
                                                   std::int64_t nowNs)
{
    if (!WorldStatusDue(state, input.leavingWorld, input.leavingSinceNs, nowNs))
    {
        return std::nullopt;
    }
    // The previous time is kept before it is overwritten, because the rate, the GPU text and the
    // forced display line below depend on it. Zero marks the first heartbeat.
    const std::int64_t lastNs = state.lastWorldStatusNs;
    state.lastWorldStatusNs = nowNs;

    WorldStatusCounts counts;
    unsigned map = input.report->world.world_map;
    // Without a reader the entity counts stay zero and the map comes from the report.
    const bool hasWorld = static_cast<bool>(input.readWorldState);
    if (hasWorld)
    {
        // Read once, so the map and the counts in the line come from the same call.
        counts = input.readWorldState();
        map = counts.map;
    }
    std::string pending;
    // The world state can name a different map from the one loaded. With 12 in the state and 7
    // loaded, the line says map 12 and adds "map-pending (loaded 7)".
    if (hasWorld && counts.map != input.report->world.world_map)
    {
        pending =
            FormatCut(64, " map-pending (loaded %u)", static_cast<unsigned>(input.report->world.world_map));
    }
    const std::string received = DescribeRecentOpcodes(false, 5);
    const std::string sent = DescribeRecentOpcodes(true, 5);
    WorldStatusLines lines;
    lines.world =
        FormatCut(kWorldLineBuffer,
                  "map %u pos %.1f %.1f %.1f state world%s%s%s players %zu monsters %zu npcs %zu in [%s] out "
                  "[%s] dialog %d "
                  "inventory %d mall %u frames %llu",
                  map, static_cast<double>(input.position[0]), static_cast<double>(input.position[1]),
                  static_cast<double>(input.position[2]), input.mapTransferRunning ? " map-transfer" : "",
                  pending.c_str(), input.leavingWorld ? " leaving" : "", counts.players, counts.monsters,
                  counts.npcs, received.c_str(), sent.c_str(), input.openDialog, input.inventoryOpen ? 1 : 0,
                  input.mallState, static_cast<unsigned long long>(input.report->render.presented_frames));

    // The first heartbeat has no earlier one to measure from, so it passes zero seconds; a
    // negative rate is printed as n/a.
    const double seconds =
        lastNs == 0 ? 0.0 : static_cast<double>(nowNs - lastNs) / static_cast<double>(kNanosecondsPerSecond);
    const double rate =
        RatePerSecond(input.report->render.presented_frames - state.framesAtLastStatus, seconds);
    const std::string rateText = rate >= 0.0 ? FormatCut(32, "%.1f", rate) : std::string("n/a");
    const PerfFrameSample& s = input.latestSample;
    // An unchanged count means no frame was presented since the last heartbeat, so the sample's
    // stage times are not shown.
    const std::string stages =
        input.report->render.presented_frames != state.framesAtLastStatus
            ? FormatCut(kStageTextBuffer,
                        "last %.1f ms update %.1f pace %.1f fence %.1f record %.1f present %.1f", s.frameMs,
                        s.cpuUpdateMs, s.cpuPaceWaitMs, s.cpuFenceWaitMs, s.cpuRecordMs, s.cpuPresentMs)
            : std::string("stages n/a");
    // Updated only now, because the rate and the stage check above both need the old count.
    state.framesAtLastStatus = input.report->render.presented_frames;
    char gpu[kGpuTextBuffer] = "n/a";
    if (lastNs != 0)
    {
        FormatFrameStats(state.gpuSums, gpu, sizeof gpu);
    }
    // Cleared on the first heartbeat too, although its sums were not printed, so that the next one
    // covers just its own interval.
    state.gpuSums = FrameTimeStats{};
    // The tens digit marks exclusive mode: index 2 is logged as 2 without it and as 12 with it.
    const int display = input.displayModeIndex + (input.exclusiveFullscreen ? 10 : 0);
    const int limit = FrameCapInForce(input.foreground, input.frameLimit, input.backgroundFrameLimit,
                                      input.remoteSession, input.remoteFrameLimit);
    lines.frame =
        "heartbeat frame fps " + rateText + " " + stages + " gpu " + gpu +
        FormatCut(160, " client %ux%u display %d resizes %u limit %d vsync %d active %d",
                  input.report->render.width, input.report->render.height, display,
                  input.report->render.resize_count, limit, input.vsync ? 1 : 0, input.foreground ? 1 : 0);
    lines.forceDisplay = lastNs == 0;
    return lines;
}

void LogWorldStatus(StatusLineState& state, const StatusLinesInput& input, std::int64_t nowNs)
{
    const std::optional<WorldStatusLines> lines = ComposeWorldStatus(state, input, nowNs);
    // When no status is due, nothing is logged and the crash filter is not restored either, so
    // that restore follows the heartbeat's pace.
    if (!lines)
    {
        return;
    }
    LogHeartbeat(lines->world.c_str());
    // The text goes through "%s" so that a percent sign in it is not read as a format.
    SessionLogPrintf("%s", lines->frame.c_str());
    LogDisplayStatus(state, input, lines->forceDisplay);
    // Libraries loaded during play sometimes put their own fault handlers in front.
    RestoreCrashFilter();
}

// LogDisplayStatus compares this text with the last one logged, so a value that changes from frame
// to frame would bring the graphics line back at every heartbeat. Keep such values in the
// heartbeat lines.
std::string BuildDisplayStatusText(const StatusLinesInput& input)
{
    static const char* const kDisplayModes[] = {"windowed", "borderless", "fullscreen"};
    static const char* const kLighting[] = {"original", "modern", "ultra"};
    // The remainder of a negative number is negative in C++, so 3 is added before the second one:
    // -1 becomes 2. The index therefore stays within the three names, whatever the setting holds.
    const auto modulo3 = [](int value) { return static_cast<std::size_t>(((value % 3) + 3) % 3); };

    std::string text =
        FormatCut(kDisplayTextBuffer, "adapter \"%s\" driver %s", input.report->render.adapter.c_str(),
                  input.report->render.driver_version.c_str());
    if (input.monitor)
    {
        text += FormatCut(kDisplayTextBuffer, " monitor %lux%lu@%lu", input.monitor->width,
                          input.monitor->height, input.monitor->refreshRate);
    }
    else
    {
        text += " monitor n/a";
    }
    text += FormatCut(kDisplayTextBuffer, " client %ux%u", input.report->render.width,
                      input.report->render.height);
    text += FormatCut(kDisplayTextBuffer, " display_mode %s exclusive %d",
                      kDisplayModes[modulo3(input.displayModeIndex)], input.exclusiveFullscreen ? 1 : 0);
    text += FormatCut(
        kDisplayTextBuffer,
        " frame_limit %d background_frame_limit %d remote_frame_limit %d remote %d vsync %d allow_tearing "
        "%d tearing_supported %d max_frame_latency %d anisotropy %d texture_sharpness %d reduced_motion %d",
        input.frameLimit, input.backgroundFrameLimit, input.remoteFrameLimit, input.remoteSession ? 1 : 0,
        input.vsync ? 1 : 0, input.allowTearing ? 1 : 0, input.tearingSupported ? 1 : 0,
        input.maxFrameLatency, input.anisotropy, input.textureSharpness, input.reducedMotion ? 1 : 0);
    unsigned msaaUsed = 1;
    int scaleUsed = 100;
    if (input.sceneQuality)
    {
        msaaUsed = input.sceneQuality->sampleCount;
        scaleUsed = input.sceneQuality->renderScale;
    }
    // Comes after the scene quality values so that a configured modern scene overrides them, with
    // its own scale and a sample count of 1.
    if (input.modernScene && input.modernScene->configured)
    {
        msaaUsed = 1;
        scaleUsed = input.modernScene->renderScale;
    }
    text += FormatCut(kDisplayTextBuffer, " msaa %u render_scale %d msaa_used %u scale_used %d",
                      input.msaaSamples, input.renderScalePercent, msaaUsed, scaleUsed);
    const bool rayTracing = input.modernScene && input.modernScene->rayTracingActive;
    text += FormatCut(kDisplayTextBuffer, " lighting %s raytracing %d",
                      kLighting[modulo3(input.lightingMode)], rayTracing ? 1 : 0);
    for (const ModernSettingStatus& setting : input.modernSettings)
    {
        std::string key = setting.key;
        // Taking unsigned char matters because tolower is undefined for negative values other than
        // EOF.
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        text += FormatCut(kDisplayTextBuffer, " %s %d", key.c_str(), setting.value);
    }
    if (input.characterOptions)
    {
        const CharacterOptionsStatus& o = *input.characterOptions;
        text += FormatCut(
            kDisplayTextBuffer,
            " resolution %d color %d glow_level %d gamma %d texture %d range %d shadow %d water %d cloak "
            "%d helmet %d weaponeff %d",
            o.resolution, o.color, o.glowLevel, o.gamma, o.texture, o.range, o.shadow ? 1 : 0,
            o.water ? 1 : 0, o.cloak ? 1 : 0, o.helmet ? 1 : 0, o.weaponEffect ? 1 : 0);
    }
    text += FormatCut(kDisplayTextBuffer, " ui_scale %d", input.interfaceScale);
    text += FormatCut(kDisplayTextBuffer, " nameplate_style %d nameplate_scale %d", input.nameplateStyle,
                      input.nameplateScale);
    text += FormatCut(kDisplayTextBuffer, " show_fps %d", input.showFps ? 1 : 0);
    // Each piece above is cut on its own, so the joined text can still grow past the limit; here
    // the whole is held to 899 characters.
    if (text.size() > kDisplayTextBuffer - 1)
    {
        text.resize(kDisplayTextBuffer - 1);
    }
    return text;
}

bool LogDisplayStatus(StatusLineState& state, const StatusLinesInput& input, bool force)
{
    std::string text = BuildDisplayStatusText(input);
    if (!force && text == state.lastDisplayText)
    {
        return false;
    }
    // Remembered for forced lines as well, so an unforced call with the same text afterwards stays
    // silent. The log call reads the stored copy because text has been moved from.
    state.lastDisplayText = std::move(text);
    SessionLogPrintf("graphics %s", state.lastDisplayText.c_str());
    return true;
}

std::string BuildScreenLeftLine(const StatusLinesInput& input)
{
    const char* destination = input.returningToCharacterList ? "character selection" : "login";
    // Outside the world the line names only the destination, without the world error or opcodes.
    if (!input.inWorld)
    {
        return std::string("screen: character screen left for ") + destination;
    }
    return std::string("world left for ") + destination + ": world error " +
           (input.report->world.world_error.empty() ? std::string("none") : input.report->world.world_error) +
           "; sent " + DescribeRecentOpcodes(true, 16) + "; received " + DescribeRecentOpcodes(false, 16);
}

void LogScreenLeft(const StatusLinesInput& input)
{
    SessionLogPrintf("%s", BuildScreenLeftLine(input).c_str());
}

// A null reason is written as "?". Network and world errors are added only when present, and both
// can appear, as in "quit requested: ?; network error: A; world error: B".
std::string BuildQuitLine(const StatusLinesInput& input, const char* reason)
{
    std::string line = "quit requested: ";
    line += reason != nullptr ? reason : "?";
    if (!input.report->login.network_error.empty())
    {
        line += "; network error: " + input.report->login.network_error;
    }
    if (!input.report->world.world_error.empty())
    {
        line += "; world error: " + input.report->world.world_error;
    }
    return line;
}

void RequestQuit(StatusLineState& state, const StatusLinesInput& input, const char* reason)
{
    // Only the first request is logged, so its reason and the errors known at that moment are the
    // ones kept. Later calls change nothing.
    if (state.quitRequested)
    {
        return;
    }
    SessionLogPrintf("%s", BuildQuitLine(input, reason).c_str());
    state.quitRequested = true;
}

} // namespace native
