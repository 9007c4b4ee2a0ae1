#pragma once
// What the main loop needs of the renderer: one frame recorded and presented, the queue
// drained, the swap chain's frame-latency object, the pending resize, the figures of the
// performance overlay, and the frame verification and debug-layer figures of the shutdown. The
// game renders through the client renderer's frame loop; the headless presenter, which runs
// each frame's interface steps and counts the frame, serves the tests of the main loop that
// need no device.

#include "client/foundation/status_lines.h"
#include "client/settings/d3d12_settings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::gpu
{
class CommandList;
class Device;
} // namespace platform::gpu

namespace native
{

class DeviceWarmup;
struct FrameTimeStats;
struct PerfFeedInput;
struct RunReport;
struct SceneFrameTargets;
struct UiFrameSnapshot;
struct UiRegionLayout;

// Records the scene of one frame into the frame's command list, given the render size, the
// frame slot, the frame's targets and its interface snapshot. The render target is cleared,
// bound with depth, and the viewport, scissor and topology are set when it is called; the
// scene entry of the scene renderer plugs in here. Empty: the frame shows the cleared target.
using SceneRecorder =
    std::function<void(platform::gpu::CommandList&, std::uint32_t width, std::uint32_t height,
                       std::uint32_t slot, SceneFrameTargets&, const UiFrameSnapshot&)>;

// How frames present: the VSYNC and ALLOW_TEARING settings in force (OK on the renderer page
// changes them) and whether the window holds exclusive full screen, which takes no tearing.
struct PresentChoice
{
    bool vsync = true;
    bool allowTearing = false;
    bool exclusiveFullscreen = false;
};

// What the --verify-preview check needs to know of the frame's screen: the looks that draw no
// scene geometry by design, whether the character screen's background is shown, and whether a
// world is loading (the preview then waits for the next screen).
struct PreviewExpectations
{
    bool ostrelLoginWithoutBackground = false;
    bool noCharacterModelExpected = false;
    bool characterBackground = false;
    bool worldLoading = false;
};

struct PresenterSetup
{
    bool warp = false;       // --warp
    bool debugLayer = false; // --debug
    bool benchmark = false;  // --benchmark
    bool keepFramesForReplay = false; // --floor-frames (see FramePresenter::replayLastFrame)
    bool verifyPreview = false;
    bool loginScene = false;
    std::u16string capturePath;
    RendererSettings settings;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    void* nativeWindow = nullptr; // the window's surface; null presents offscreen
    std::function<void()> pumpMessages;
    // Whether the frame about to be recorded is measured (GPU pipeline statistics).
    std::function<bool()> measuringFrames;
    // Whether the frame about to be drawn is a world frame (the world's frame counters).
    std::function<bool()> worldEntered;
    // The world drawn as wireframe (a GM's chat command turns it on).
    std::function<bool()> wireframe;
    // What the frame's screen means to the preview check (see PreviewExpectations).
    std::function<PreviewExpectations()> previewExpectations;
    // With --verify-preview, read before every frame: the front-end screens' layout and button
    // rules the choice of UI-only snapshot regions follows.
    std::function<UiRegionLayout()> regionLayout;
    // The GAMMA step of the options in force; nothing draws without the ramp.
    std::function<std::optional<std::int32_t>()> gammaOption;
    // Read before every frame; empty: frames present as the creation's settings say.
    std::function<PresentChoice()> presentation;
    // The GLOW_LEVEL of the options in force (0..2) for world frames; none keeps the glow off.
    std::function<std::int32_t()> glowLevel;
    SceneRecorder recordScene;
    // A screenshot asked for since the last frame (read and cleared every frame; only a world
    // frame takes one) and where its BGR rows go once the frame is presented.
    std::function<bool()> takeScreenshotRequest;
    std::function<void(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& bgr)>
        screenshotTaken;
    // The frame's interface steps: fill the frame's UI snapshot and feed the diagnostic
    // overlays. Every frame runs them once, after its fence wait and before its scene.
    std::function<void(UiFrameSnapshot&)> frameInterface;
    // The device being made since the start began (see DeviceWarmup); empty: made here.
    std::shared_ptr<DeviceWarmup> deviceWarmup;
};

class FramePresenter
{
  public:
    virtual ~FramePresenter() = default;
    // Records, submits and presents one frame; counts it in the report's presented_frames.
    virtual void renderFrame(RunReport& report) = 0;
    virtual void drainGpuQueue() = 0;
    // With setup.keepFramesForReplay, after the final drain: submits the last presented frame's
    // command lists again, as recorded, the given number of times with as many in flight as the
    // frame latency allows (the GPU work of that frame without any of the game's), and gives
    // that frame's draw calls. Nothing when it cannot be replayed (or there is no renderer).
    virtual std::optional<std::uint64_t> replayLastFrame(std::uint32_t frames)
    {
        (void)frames;
        return std::nullopt;
    }
    // A descriptor that becomes readable when the swap chain takes another frame, or -1.
    virtual int latencyDescriptor() const = 0;

    // The client size the window reported; applied by applyPendingResize (the current size
    // changes nothing, another drains the queue and recreates the size-dependent targets).
    virtual void requestResize(std::uint32_t width, std::uint32_t height)
    {
        (void)width;
        (void)height;
    }
    virtual void applyPendingResize(RunReport& report) { (void)report; }

    // Whether a frame was presented whose picture --capture may write.
    virtual bool hasPresentedFrame() const { return false; }
    // Forgets the preview readbacks so that the next frame is captured anew.
    virtual void releasePreviewReadbacks() {}
    // The screen changes (the login screens give way to the character screen, the world is
    // entered): with --verify-preview and a preview captured, the queue is drained, that preview
    // is checked (no capture written) and both preview readbacks are let go, so that the next
    // screen's frame is captured anew.
    virtual void verifyScreenChange(RunReport& report) { (void)report; }
    // After the final drain: the UI-only snapshot regions into the report.
    virtual void readUiSnapshotRegions(RunReport& report) { (void)report; }
    // With --verify-preview: checks the captured frame, with writeCapture writes --capture.
    virtual void verifyPreviewReadback(RunReport& report, bool writeCapture)
    {
        (void)report;
        (void)writeCapture;
    }
    // The debug layer's counts and texts into the report.
    virtual void recordDebugLayerMessages(RunReport& report) { (void)report; }
    // The GPU times of the frames measured so far (their sum, maximum and count).
    virtual FrameTimeStats gpuFrameTimes() const;
    // The renderer's part of the performance overlay: adapter and driver texts, the last
    // frame's fence-wait and recording times, the last GPU sample and the debug queue. The
    // headless presenter has none of them and leaves the input as it is.
    virtual void describePerfFeed(PerfFeedInput& input) const { (void)input; }
    // The renderer's part of a --perf-csv row: the last frame's fence-wait, recording and
    // present times, and the last valid GPU measurement (its time, frame number and pipeline
    // counters; without one the sample keeps its earlier GPU figures). The headless presenter
    // leaves the sample as it is.
    virtual void describePerfSample(PerfFrameSample& sample) const { (void)sample; }
    // Whether the swap chain can present with tearing.
    virtual bool tearingSupported() const { return false; }
    // The last frame's Present: sync interval and flags (0 and 0 without a renderer).
    virtual std::pair<std::uint32_t, std::uint32_t> lastPresent() const { return {0, 0}; }
    // The most frames the swap chain queues (1..3), as the options apply MAX_FRAME_LATENCY;
    // another value throws and leaves the latency in force. Nothing without a renderer.
    virtual void setMaximumFrameLatency(std::uint32_t frames) { (void)frames; }
    // The swap chain's latency in force; 0 without a renderer.
    virtual std::uint32_t maximumFrameLatency() const { return 0; }
    // True once the device reports that it was removed (nothing of it is in use any more).
    virtual bool deviceRemoved() const { return false; }
    // The device the scene renderers are built on; null without one (the headless presenter).
    virtual platform::gpu::Device* device() { return nullptr; }
    // Applies the lighting mode, the modern lighting values and the MSAA and render scale; the
    // text says why the modern lighting or the scene quality is unavailable (empty when both
    // applied). Nothing without a renderer.
    virtual std::string applyLighting(std::int32_t mode, const ModernSettings& settings,
                                      const SceneQualitySettings& quality)
    {
        (void)mode;
        (void)settings;
        (void)quality;
        return {};
    }
    // The MSAA and render scale the original lighting path draws the world with after fitting
    // them to the device and the memory budget; nothing without a renderer.
    virtual std::optional<SceneQualitySettings> sceneQualityInUse() const { return std::nullopt; }
    // The modern lighting's scene as the status lines show it; nothing without a renderer or
    // a modern scene.
    virtual std::optional<ModernSceneStatus> modernSceneInUse() const { return std::nullopt; }
    // The MSAA sample count the device gives for a request (the request without a renderer).
    virtual std::int32_t supportedSampleCount(std::int32_t request) const { return request; }
};

// Sets the world panels the frame verification captures (the status window with the HUD, the
// stat window over it, the target window when it resolves) and their corners, as the frame
// draws them.
void MarkShownWorldPanels(UiFrameSnapshot& snapshot);
// The run report's frame counters that one built interface snapshot decides: the bag window's
// frames in the world, the start-up splash's frames, and the frames in which a front-end button
// is hovered or pressed.
void CountSnapshotFrame(RunReport& report, const UiFrameSnapshot& snapshot);

// Runs setup.frameInterface for each frame it counts.
std::unique_ptr<FramePresenter> CreateHeadlessPresenter(const PresenterSetup& setup);

// The client renderer on the chosen adapter: device, queue, three-buffer swap chain on the
// window (offscreen without one) and three frames in flight; the adapter, the debug-layer
// choice and the render size go into the report. Throws on any failure.
std::unique_ptr<FramePresenter> CreateRendererPresenter(const PresenterSetup& setup, RunReport& report);

using PresenterFactory = std::function<std::unique_ptr<FramePresenter>(const PresenterSetup&, RunReport&)>;

// A factory of headless presenters, for main-loop tests without a device.
PresenterFactory HeadlessPresenterFactory();

} // namespace native
