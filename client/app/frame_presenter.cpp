/*
 * Turns the application's callbacks into frames, in one variant that draws nothing and one that
 * drives the client renderer. When an interface callback is given, a frame has it fill a snapshot,
 * marks there which world panels are shown, and counts the result into the run report. The drawing
 * variant does the first two inside the renderer's scene callback, so its snapshot is complete
 * only from that point, and it counts after the frame. Snapshots are kept between frames, and the
 * renderer's running totals are either copied to the report or compared before and after to find
 * what one frame added.
 */
#include "client/app/frame_presenter.h"

#include "client/settings/character_option_state.h"
#include "client/features/options/screenshots.h"
#include "client/render/frame_captures.h"

#include "client/foundation/run_report.h"
#include "client/foundation/session_log.h"
#include "client/render/client_renderer.h"
#include "client/render/overlay_feeds.h"
#include "client/ui/dialogs/target_bar.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/ui/ui_snapshot_build.h"
#include "platform/codepage.h"

#include <algorithm>

namespace native
{
namespace
{

// Runs the interface and keeps the counts without a GPU, so there is no queue to drain and no
// latency descriptor to wait on.
class HeadlessPresenter final : public FramePresenter
{
  public:
    explicit HeadlessPresenter(const PresenterSetup& setup)
        : frameInterface_(setup.frameInterface), worldEntered_(setup.worldEntered),
          takeScreenshotRequest_(setup.takeScreenshotRequest)
    {
    }

    void renderFrame(RunReport& report) override
    {
        // Nothing is drawn, so a screenshot request ends with its frame.
        if (takeScreenshotRequest_)
            takeScreenshotRequest_();
        if (frameInterface_)
        {
            // Filling comes first: the marks and the counts are both worked out from what the
            // interface wrote.
            frameInterface_(snapshot_);
            MarkShownWorldPanels(snapshot_);
            CountSnapshotFrame(report, snapshot_);
        }
        // Added up here frame by frame, since no renderer keeps a total to copy.
        report.render.presented_frames += 1;
        if (worldEntered_ && worldEntered_())
        {
            report.render.world_presented_frames += 1;
        }
    }
    void drainGpuQueue() override {}
    int latencyDescriptor() const override { return -1; }

  private:
    std::function<void(UiFrameSnapshot&)> frameInterface_;
    std::function<bool()> worldEntered_;
    std::function<bool()> takeScreenshotRequest_;
    UiFrameSnapshot snapshot_; // kept from frame to frame for the room of its lists
};

// Keeps the setup's callbacks and calls them again as frames are rendered, so whatever they refer
// to must live as long as the presenter. Each is tested before its call, and an empty one leaves
// its step out.
class RendererPresenter final : public FramePresenter
{
  public:
    RendererPresenter(const PresenterSetup& setup, RunReport& report)
        : recordScene_(setup.recordScene), frameInterface_(setup.frameInterface),
          measuringFrames_(setup.measuringFrames), previewExpectations_(setup.previewExpectations),
          regionLayout_(setup.regionLayout), gammaOption_(setup.gammaOption), glowLevel_(setup.glowLevel),
          worldEntered_(setup.worldEntered), wireframe_(setup.wireframe),
          takeScreenshotRequest_(setup.takeScreenshotRequest), screenshotTaken_(setup.screenshotTaken),
          presentation_(setup.presentation)
    {
        ClientRendererOptions options;
        options.target.sdlWindow = setup.nativeWindow;
        // Without a native window the renderer draws to an offscreen target.
        options.target.offscreen = setup.nativeWindow == nullptr;
        options.width = setup.width;
        options.height = setup.height;
        options.warp = setup.warp;
        options.debug = setup.debugLayer;
        // Clamped while still signed, so that a negative setting becomes 1 and not a huge unsigned
        // number; 0 also gives 1, and 7 gives 3.
        options.maxFrameLatency =
            static_cast<std::uint32_t>(std::clamp(setup.settings.maxFrameLatency, 1, 3));
        options.vsync = setup.settings.vsync;
        options.allowTearing = setup.settings.allowTearing;
        options.benchmark = setup.benchmark;
        options.keepFramesForReplay = setup.keepFramesForReplay;
        options.verifyPreview = setup.verifyPreview;
        options.loginScene = setup.loginScene;
        options.capturePath = platform::Utf16ToUtf8(setup.capturePath);
        options.deviceWarmup = setup.deviceWarmup;
        // Set before the renderer is created, so that the callback is already in place during
        // creation.
        renderer_.pumpMessages = setup.pumpMessages;
        CreateClientRenderer(renderer_, options);
        // A start whose gamma corrects colour has the pass's pipeline made on a worker from here,
        // while the screens are built, not while its first frame is recorded.
        if (gammaOption_)
        {
            // Both conditions must hold: the option has a value, and the ramp made for it means
            // that the correction runs. Otherwise nothing is prepared ahead.
            if (const std::optional<std::int32_t> option = gammaOption_();
                option && ColourCorrectionRuns(renderer_.gammaCache.rampFor(*option, GammaFactor(*option)),
                                               false, *option))
                renderer_.colorCorrection->preparePipeline();
        }

        // What creating the renderer found.
        const RendererReport& r = renderer_.report;
        report.render.adapter = r.adapter;
        report.render.driver_version = r.driverVersion;
        report.render.vendor_id = r.vendorId;
        report.render.device_id = r.deviceId;
        report.render.dedicated_video_memory_bytes = r.dedicatedVideoMemoryBytes;
        report.render.debug_layer_enabled = r.debugLayerEnabled;
        report.render.width = r.width;
        report.render.height = r.height;
    }

    // Gathers the request from the callbacks, renders, then compares the renderer's counters with
    // their values from before the frame for the report and the log. The scene callback runs
    // within the render call, so what it writes to the snapshot can be read only afterwards.
    void renderFrame(RunReport& report) override
    {
        // The interface steps run inside the frame, right before its scene is recorded, so that
        // the overlays see this frame's fence wait and GPU sample.
        if (presentation_)
            takePresentation(presentation_());
        ClientFrameRequest request;
        request.measuringFrames = measuringFrames_ && measuringFrames_();
        request.worldEntered = worldEntered_ && worldEntered_();
        request.wireframe = wireframe_ && wireframe_();
        // The request is taken before the world is tested, so one made outside the world is used
        // up and does not fire later on entering it.
        request.screenshotRequested = takeScreenshotRequest_ && takeScreenshotRequest_() && request.worldEntered;
        if (previewExpectations_)
        {
            const PreviewExpectations expected = previewExpectations_();
            request.ostrelLoginWithoutBackground = expected.ostrelLoginWithoutBackground;
            request.noCharacterModelExpected = expected.noCharacterModelExpected;
            request.characterBackground = expected.characterBackground;
            request.worldLoading = expected.worldLoading;
        }
        // The scene's step fills the snapshot before the frame chooses its UI-only regions.
        request.snapshot = &snapshot_;
        if (renderer_.options.verifyPreview && regionLayout_)
            request.regionLayout = regionLayout_();
        // Outside the world the request keeps its default level, whatever the option says.
        if (glowLevel_ && request.worldEntered)
            request.glowLevel = glowLevel_();
        if (gammaOption_)
        {
            // The factor is worked out only for an option that has a value; without one the
            // request keeps its default gamma.
            request.gammaOption = gammaOption_();
            if (request.gammaOption)
                request.gamma = GammaFactor(*request.gammaOption);
        }
        // Captures only the presenter, and takes the list, size, slot and targets as arguments
        // when the renderer calls it. The interface must fill the snapshot before the recorder
        // reads it.
        request.drawScene = [this](platform::gpu::CommandList& list, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t slot, SceneFrameTargets& targets)
        {
            // The snapshot is kept from frame to frame for the room of its lists; the interface
            // step resets it before it fills it.
            if (frameInterface_)
            {
                frameInterface_(snapshot_);
                MarkShownWorldPanels(snapshot_);
            }
            else
                ResetUiFrameSnapshot(snapshot_);
            // Set even when there is no interface callback, because the reset snapshot is then
            // this frame's valid, empty one.
            snapshotBuilt_ = true;
            if (recordScene_)
            {
                recordScene_(list, width, height, slot, targets, snapshot_);
            }
        };
        // Read before rendering, so that the step from 0 to 1 can be recognised afterwards.
        const std::uint64_t modernBefore = renderer_.report.modernWorldFrames;
        // The queue's counters run on from frame to frame, so one frame's share is a difference:
        // 1,200 draws before and 1,350 after add 150 to the report.
        const platform::gpu::RecordedWork workBefore =
            renderer_.queue ? renderer_.queue->executedWork() : platform::gpu::RecordedWork{};
        // Cleared before each frame: if the renderer skips the scene callback, the old snapshot is
        // not counted a second time.
        snapshotBuilt_ = false;
        RenderClientFrame(renderer_, request);
        if (snapshotBuilt_)
            CountSnapshotFrame(report, snapshot_);
        if (renderer_.queue)
        {
            const platform::gpu::RecordedWork work = renderer_.queue->executedWork();
            report.render.draw_calls += work.drawCalls - workBefore.drawCalls;
            lastFrameDrawCalls_ = work.drawCalls - workBefore.drawCalls;
            report.render.pipeline_changes += work.pipelineChanges - workBefore.pipelineChanges;
        }
        // A value other than 0 means that a back buffer copy was submitted and waits to be read.
        if (renderer_.screenshotFenceValue != 0)
            captureScreenshot();
        // Logs changes only, and only in the world: levels 0, 2, 2, 0 over four world frames give
        // one line for 2 and one for the return to 0.
        if (request.glowLevel != glowLogged_ && request.worldEntered)
        {
            glowLogged_ = request.glowLevel;
            SessionLogPrintf("glow: world frames glow at level %d", request.glowLevel);
        }
        if (modernBefore == 0 && renderer_.report.modernWorldFrames == 1)
            SessionLogPrintf("lighting: first world frame drawn with the modern lighting");
        if (!pointLightsLogged_ && renderer_.modernScene && renderer_.modernScene->lastPointLightCount() > 0)
        {
            pointLightsLogged_ = true;
            SessionLogPrintf("lighting: %zu point lights of the effects light the modern scene",
                             renderer_.modernScene->lastPointLightCount());
        }
        // The upload count serves as a version number, so a grid is told once however many frames
        // use it.
        if (renderer_.modernScene && renderer_.modernScene->terrainUploads() != terrainUploadsLogged_)
        {
            terrainUploadsLogged_ = renderer_.modernScene->terrainUploads();
            const std::uint32_t side = renderer_.modernScene->terrainGridSide();
            SessionLogPrintf("lighting: terrain heights %ux%u give the modern scene its ground normals", side, side);
        }
        if (renderer_.modernScene && renderer_.modernScene->rayTracingReport().checks != rayChecksLogged_)
            logRayTracedGeometry(renderer_.modernScene->rayTracingReport());
        // Assigned, not added, because the renderer already keeps these as totals over the run.
        report.render.presented_frames = renderer_.report.presentedFrames;
        report.render.world_presented_frames = renderer_.report.worldPresentedFrames;
    }

    void drainGpuQueue() override { renderer_.drainGpuQueue(); }
    // Answers with the draw calls of one frame, not of the whole replay: three replays of a frame
    // with 150 draws still return 150. A failed replay returns no value, which differs from a
    // frame with 0 draws.
    std::optional<std::uint64_t> replayLastFrame(std::uint32_t frames) override
    {
        if (platform::gpu::Failed(renderer_.queue->replayLastFrame(frames, renderer_.options.maxFrameLatency)))
            return std::nullopt;
        return lastFrameDrawCalls_;
    }

    // What Ultra's check of a map's static world found: each check once.
    void logRayTracedGeometry(const RayTracedGeometryReport& checked)
    {
        // Stored first, so that the caller's comparison stays equal until another check has run.
        rayChecksLogged_ = checked.checks;
        // The log's %llu needs exactly this type, and a 64-bit integer can be a different one on
        // some platforms.
        const auto count = [](std::uint64_t n) { return static_cast<unsigned long long>(n); };
        // A failure is tested first and hides the other two outcomes, so the log gives its reason
        // and not a verdict on the geometry.
        if (!checked.failure.empty())
            SessionLogPrintf("lighting: ray-traced shadows are off for this modern scene: %s; the cascades carry on",
                             checked.failure.c_str());
        else if (checked.traceable)
            SessionLogPrintf("lighting: Ultra's static world of %llu triangles over %llu vertices can be traced; this "
                             "GPU layer traces no rays, so the cascades shadow it as in Modern",
                             count(checked.triangles), count(checked.vertices));
        else
            SessionLogPrintf("lighting: Ultra's static world is not whole triangles (%llu indices, %llu vertex "
                             "floats): no ray-traced shadows on this map",
                             count(checked.indexCount), count(checked.vertexFloats));
    }

    // After the frame that copied its back buffer: its pixels as BGR rows for the file.
    void captureScreenshot()
    {
        const std::uint64_t fence = renderer_.screenshotFenceValue;
        // Cleared before the wait, so that one copy is delivered once and later frames do not read
        // it again.
        renderer_.screenshotFenceValue = 0;
        // Blocks until the GPU has finished the copy; read earlier, the buffer could still hold
        // incomplete pixels.
        renderer_.waitForFence(fence);
        std::vector<std::uint8_t> bgr;
        std::uint32_t width = 0, height = 0;
        ReadScreenshotReadback(renderer_.captures,
                               [&](const std::uint8_t* rows, std::uint32_t w, std::uint32_t h, std::uint32_t pitch)
                               {
                                   // Converted inside the callback, while the mapped rows are at
                                   // hand. The pitch is passed separately because rows in a GPU
                                   // readback can be padded beyond their pixels.
                                   bgr = ConvertReadbackToBgr(rows, w, h, pitch);
                                   width = w;
                                   height = h;
                               });
        // If the reader did not call back, this still reports a size of 0 by 0 with no pixels.
        if (screenshotTaken_)
            screenshotTaken_(width, height, bgr);
    }

    // The swap chain's latency object is a GPU event here, not a descriptor the pacing wait
    // can poll; pacing then runs on its timer alone.
    int latencyDescriptor() const override { return -1; }

    // Only notes the size; the swap chain is left alone until the pending resize is applied. Of
    // several requests in between, the last one wins.
    void requestResize(std::uint32_t width, std::uint32_t height) override
    {
        renderer_.pendingWidth = width;
        renderer_.pendingHeight = height;
    }

    void applyPendingResize(RunReport& report) override
    {
        renderer_.applyPendingResize();
        // Copied after the resize, so that the report holds the size the renderer ended up with,
        // not the one asked for.
        report.render.width = renderer_.report.width;
        report.render.height = renderer_.report.height;
        report.render.resize_count = static_cast<std::uint32_t>(renderer_.report.resizeCount);
    }

    bool hasPresentedFrame() const override { return renderer_.report.presentedFrames > 0; }

    // Emptying the colour readback also tells the screen-change check that there is nothing to
    // verify until another capture is made.
    void releasePreviewReadbacks() override
    {
        renderer_.captures.previewColour = {};
        renderer_.captures.previewDepth = {};
        renderer_.captures.previewRamp.reset();
    }

    void verifyScreenChange(RunReport& report) override
    {
        // Does nothing when verification is off or no preview has been captured since the last
        // release.
        if (!renderer_.options.verifyPreview || !renderer_.captures.previewColour.buffer)
            return;
        // The readbacks are filled by the GPU, so its work must be finished before they are
        // examined.
        renderer_.drainGpuQueue();
        // The next screen is captured anew also when this one's check fails.
        struct Release
        {
            RendererPresenter& presenter;
            // A destructor runs on normal return and while an exception passes through, which
            // covers both ends of the check.
            ~Release() { presenter.releasePreviewReadbacks(); }
        } release{*this};
        // Passing false checks the pixels without asking for a capture file.
        verifyPreviewReadback(report, false);
    }

    void readUiSnapshotRegions(RunReport& report) override
    {
        // This call fills the results that the next two lines copy, so it must come first.
        ReadUiSnapshotRegions(renderer_.captures);
        report.render.ui_snapshot_hashes = renderer_.captures.results.uiSnapshotHashes;
        report.render.ui_snapshot_visible_pixels = renderer_.captures.results.uiSnapshotVisiblePixels;
    }

    void verifyPreviewReadback(RunReport& report, bool writeCapture) override
    {
        const FrameCaptureResults& results = renderer_.captures.results;
        // The counts reach the report also when the check fails, so that it shows why.
        struct CopyCounts
        {
            // A reference, not a copy: the destructor then sees the counts as the verification
            // left them, even when it leaves by an exception.
            const FrameCaptureResults& results;
            RunReport& report;
            ~CopyCounts()
            {
                report.render.preview_nonbackground_pixels = results.previewNonbackgroundPixels;
                report.render.preview_raster_verified = results.previewRasterVerified;
                report.render.login_depth_verified_geometry_pixels = results.loginDepthVerifiedGeometryPixels;
                report.render.character_depth_verified_geometry_pixels =
                    results.characterDepthVerifiedGeometryPixels;
                report.render.world_depth_verified_geometry_pixels = results.worldDepthVerifiedGeometryPixels;
            }
        } copy{results, report};
        VerifyPreviewReadback(renderer_.captures, writeCapture,
                              std::filesystem::path(renderer_.options.capturePath),
                              renderer_.options.loginScene);
    }

    void recordDebugLayerMessages(RunReport& report) override
    {
        // The summary replaces the figures in the report instead of adding to them.
        const DebugMessageSummary summary = CollectDebugMessages(renderer_.device.infoQueue);
        report.render.debug_error_count = summary.errorCount;
        report.render.debug_warning_count = summary.warningCount;
        report.render.debug_messages_discarded = summary.discardedCount;
        report.render.debug_messages = summary.messages;
    }

    FrameTimeStats gpuFrameTimes() const override
    {
        // Sum, maximum and number of samples; an average needs the count to be above 0.
        return FrameTimeStats{renderer_.gpuMillisecondsSum, renderer_.gpuMillisecondsMax,
                              renderer_.gpuSampleCount};
    }

    void describePerfFeed(PerfFeedInput& input) const override
    {
        input.adapterName = renderer_.report.adapter;
        input.driverVersion = renderer_.report.driverVersion;
        // Node 0's local segment group, asked only when the overlay is rebuilt.
        const platform::gpu::Adapter* adapter = renderer_.device.adapter.get();
        // Holds a bare adapter pointer, so it may be called only while this presenter's device
        // exists. A missing adapter or a failed query gives no figures, which the overlay can tell
        // apart from a usage of 0.
        input.queryVideoMemory = [adapter]() -> std::optional<VideoMemoryFigures>
        {
            using platform::gpu::MemorySegmentGroup;
            platform::gpu::VideoMemoryInfo info;
            if (adapter == nullptr ||
                platform::gpu::Failed(adapter->queryVideoMemoryInfo(0, MemorySegmentGroup::Local, info)))
                return std::nullopt;
            return VideoMemoryFigures{info.currentUsage, info.budget};
        };
        input.fenceWaitMs = renderer_.lastTiming.fenceWaitMilliseconds;
        input.recordMs = renderer_.lastTiming.recordingMilliseconds;
        const GpuFrameSample& gpu = renderer_.lastGpuSample;
        input.gpu.valid = gpu.valid;
        input.gpu.milliseconds = gpu.gpuMilliseconds;
        input.gpu.iaPrimitives = gpu.statistics.iaPrimitives;
        input.gpu.psInvocations = gpu.statistics.psInvocations;
        const platform::gpu::InfoQueue* queue = renderer_.device.infoQueue;
        // Tells a missing debug queue from an empty one, since both give a message count of 0.
        input.debugQueuePresent = queue != nullptr;
        input.debugMessages = queue ? queue->numStoredMessages() : 0;
    }

    void describePerfSample(PerfFrameSample& sample) const override
    {
        sample.cpuFenceWaitMs = renderer_.lastTiming.fenceWaitMilliseconds;
        sample.cpuRecordMs = renderer_.lastTiming.recordingMilliseconds;
        sample.cpuPresentMs = renderer_.lastTiming.presentMilliseconds;
        const GpuFrameSample& gpu = renderer_.lastGpuSample;
        // Without a valid GPU sample the caller's GPU fields stay untouched, while the CPU times
        // above are already filled in.
        if (!gpu.valid)
            return;
        sample.gpuMs = gpu.gpuMilliseconds;
        // The sample carries its own frame number, because GPU timings arrive later than the CPU
        // times of the frame they belong to.
        sample.gpuFrame = renderer_.lastGpuSampleFrame;
        sample.iaPrimitives = gpu.statistics.iaPrimitives;
        sample.vsInvocations = gpu.statistics.vsInvocations;
        sample.psInvocations = gpu.statistics.psInvocations;
    }

    bool tearingSupported() const override { return renderer_.swapChain.tearingSupported; }
    std::pair<std::uint32_t, std::uint32_t> lastPresent() const override
    {
        return {renderer_.lastTiming.presentSyncInterval, renderer_.lastTiming.presentFlags};
    }

    // The settings OK applied reach the next Present; a change is said once.
    void takePresentation(const PresentChoice& choice)
    {
        ClientRendererOptions& options = renderer_.options;
        // Compared before the options are overwritten, or no change would ever be seen. Exclusive
        // full screen is taken over without a log line.
        if (choice.vsync != options.vsync || choice.allowTearing != options.allowTearing)
            SessionLogPrintf("renderer: frames present with VSYNC %d and ALLOW_TEARING %d",
                             choice.vsync ? 1 : 0, choice.allowTearing ? 1 : 0);
        options.vsync = choice.vsync;
        options.allowTearing = choice.allowTearing;
        options.exclusiveFullscreen = choice.exclusiveFullscreen;
    }
    void setMaximumFrameLatency(std::uint32_t frames) override
    {
        SetMaximumFrameLatency(renderer_.swapChain, frames);
        // A replay of the last frame keeps as many in flight as the swap chain now queues.
        renderer_.options.maxFrameLatency = frames;
        SessionLogPrintf("renderer: the swap chain queues at most %u frames", frames);
    }
    std::uint32_t maximumFrameLatency() const override
    {
        // Returns 0 when there is no swap chain, as a limit that no real queue has.
        return renderer_.swapChain.swapChain ? renderer_.swapChain.swapChain->maximumFrameLatency() : 0;
    }

    platform::gpu::Device* device() override { return renderer_.device.device.get(); }

    std::string applyLighting(std::int32_t mode, const ModernSettings& settings,
                              const SceneQualitySettings& quality) override
    {
        // Both steps run even if the first one fails, and their messages are joined: "a" and "b"
        // become "a; b", and either alone stays as it is. An empty result means that neither
        // reported a failure.
        std::string failure = ApplyClientLighting(renderer_, mode, settings, quality.renderScale);
        const std::string qualityFailure = ApplySceneQuality(renderer_, quality);
        if (!qualityFailure.empty())
            failure += (failure.empty() ? "" : "; ") + qualityFailure;
        return failure;
    }

    std::optional<SceneQualitySettings> sceneQualityInUse() const override
    {
        // A modern scene that exists but is not configured does not count here, so the separate
        // scene quality still applies.
        if (!renderer_.sceneQuality || (renderer_.modernScene && renderer_.modernScene->isConfigured()))
            return std::nullopt; // the modern lighting scales the world itself
        return renderer_.sceneQuality->settings();
    }

    std::optional<ModernSceneStatus> modernSceneInUse() const override
    {
        if (!renderer_.modernScene)
            return std::nullopt;
        const ModernScene& scene = *renderer_.modernScene;
        return ModernSceneStatus{scene.isConfigured(), scene.renderScale(), scene.rayTracingActive()};
    }

    std::int32_t supportedSampleCount(std::int32_t request) const override
    {
        return SupportedSceneSampleCount(renderer_, request);
    }

    bool deviceRemoved() const override
    {
        // Without a device the answer is false. With one, the reason is a success code until the
        // device is lost, so a failing code means removal.
        return renderer_.device.device && platform::gpu::Failed(renderer_.device.device->deviceRemovedReason());
    }

  private:
    // Declared first and so destroyed last, after the callbacks and the snapshot below.
    ClientRenderer renderer_;
    SceneRecorder recordScene_;
    std::function<void(UiFrameSnapshot&)> frameInterface_;
    std::function<bool()> measuringFrames_;
    std::function<PreviewExpectations()> previewExpectations_;
    std::function<UiRegionLayout()> regionLayout_;
    std::function<std::optional<std::int32_t>()> gammaOption_;
    std::function<std::int32_t()> glowLevel_;
    std::int32_t glowLogged_ = 0; // the glow level the log last named (none before the first glow)
    std::function<bool()> worldEntered_;
    std::function<bool()> wireframe_;
    std::function<bool()> takeScreenshotRequest_;
    std::function<void(std::uint32_t, std::uint32_t, const std::vector<std::uint8_t>&)> screenshotTaken_;
    std::function<PresentChoice()> presentation_;
    bool pointLightsLogged_ = false;
    std::uint64_t lastFrameDrawCalls_ = 0; // what a replay of the last frame draws
    std::uint32_t rayChecksLogged_ = 0;   // the last static-world check told
    std::uint32_t terrainUploadsLogged_ = 0; // the session log names each terrain grid uploaded
    // Passed to the renderer by address and filled by reference, so it must be a member and not a
    // local of the scene callback.
    UiFrameSnapshot snapshot_;
    bool snapshotBuilt_ = false; // this frame built its snapshot (a skipped frame does not)
};

} // namespace

// The default for presenters that measure no GPU time, such as the headless one: empty statistics.
FrameTimeStats FramePresenter::gpuFrameTimes() const
{
    return {};
}

namespace
{

// One answer shared by the marks in the snapshot and the counts in the report, so that the two
// cannot disagree about a frame.
struct ShownWorldPanels
{
    bool statusWindow = false;
    bool statWindow = false;
    bool targetWindow = false;
    bool targetHealth = false;
};

// The status window, the stat window and the target window are drawn with the world's HUD; the
// target window as the interface resolves it: shown for a target in reach, with its health bar
// when the target's health is known. A scratch state keeps the drawn bar's trail untouched.
ShownWorldPanels ResolveShownWorldPanels(const UiFrameSnapshot& snapshot)
{
    ShownWorldPanels shown;
    // Outside the world, with the HUD hidden or during a staged presentation, all four stay false,
    // whatever the windows' own flags say.
    if (!snapshot.worldFrame || !snapshot.originalHudShown || snapshot.stagedPresentationActive)
        return shown;
    shown.statusWindow = true;
    shown.statWindow = snapshot.statWindow.shown;
    TargetBarState scratch;
    // No result means no target window, and then its health bar is not shown either.
    if (const std::optional<TargetBarDraw> target = ResolveTargetBar(snapshot, scratch, 0.0f))
    {
        shown.targetWindow = true;
        shown.targetHealth = target->bar.shown;
    }
    return shown;
}

} // namespace

// Must run after the interface has filled the snapshot and before anything reads these fields.
// Positions are copied even for hidden panels, so a reader has to test the shown flag first.
void MarkShownWorldPanels(UiFrameSnapshot& snapshot)
{
    const ShownWorldPanels shown = ResolveShownWorldPanels(snapshot);
    snapshot.playerStatusPanelShown = shown.statusWindow;
    snapshot.characterSheetShown = shown.statWindow;
    snapshot.characterSheetPosition = {snapshot.statWindow.x, snapshot.statWindow.y};
    snapshot.targetPanelShown = shown.targetWindow;
    snapshot.targetPanelPosition = snapshot.targetBarPosition;
}

void CountSnapshotFrame(RunReport& report, const UiFrameSnapshot& snapshot)
{
    // Needs only the world and an open inventory; unlike the panels below, it does not depend on
    // the HUD being shown.
    if (snapshot.worldFrame && snapshot.inventoryShown)
        ++report.inventory.inventory_frames;
    // Worked out again from the snapshot's source fields, so the counts do not depend on the marks
    // having been set.
    const ShownWorldPanels shown = ResolveShownWorldPanels(snapshot);
    report.player.player_hud_frames += shown.statusWindow ? 1 : 0;
    report.player.player_sheet_frames += shown.statWindow ? 1 : 0;
    report.player.target_frames += shown.targetWindow ? 1 : 0;
    report.player.target_health_frames += shown.targetHealth ? 1 : 0;
    // The splash takes precedence: a frame with both flags set counts as splash alone, and the
    // rest of the startup counts as login reveal.
    if (snapshot.splashShown)
        ++report.run.startup_splash_frames;
    else if (snapshot.startupRunning)
        ++report.run.startup_login_reveal_frames;
    // Button 0 stands for none. Hover and press are tested separately, so a button that is both
    // adds to both counts.
    if (!snapshot.worldFrame && snapshot.hoveredButton != 0)
        ++report.frontEnd.ui_hover_frames;
    if (!snapshot.worldFrame && snapshot.pressedButton != 0)
        ++report.frontEnd.ui_pressed_frames;
}

std::unique_ptr<FramePresenter> CreateHeadlessPresenter(const PresenterSetup& setup)
{
    return std::make_unique<HeadlessPresenter>(setup);
}

PresenterFactory HeadlessPresenterFactory()
{
    // The report is left unnamed because the headless presenter has no adapter or size to enter at
    // creation.
    return [](const PresenterSetup& setup, RunReport&) { return CreateHeadlessPresenter(setup); };
}

std::unique_ptr<FramePresenter> CreateRendererPresenter(const PresenterSetup& setup, RunReport& report)
{
    // The report is written during construction and not kept; later calls are given one again.
    return std::make_unique<RendererPresenter>(setup, report);
}

} // namespace native
