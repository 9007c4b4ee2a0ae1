#include "client/render/client_renderer.h"

#include "client/render/gpu_failure.h"
#include "client/render/scene_background_cache.h"
#include "client/render/scene_lighting_inputs.h"
#include "client/render/world_rendering_hooks.h"
#include "client/settings/render_option_rules.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>

namespace native
{

using namespace platform::gpu;
using Clock = std::chrono::steady_clock;

namespace
{

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

void FenceWaiter::wait(std::uint64_t value) const
{
    if (value == 0)
        return;
    const auto completedOrThrow = [this]
    {
        const std::uint64_t completed = fence->completedValue();
        if (completed == std::numeric_limits<std::uint64_t>::max())
            ThrowIfDeviceFailed(kDxgiDeviceRemoved, "Fence completion", device);
        return completed;
    };
    std::uint64_t completed = completedOrThrow();
    if (completed >= value)
        return;
    ThrowIfDeviceFailed(fence->setEventOnCompletion(value, *event), "SetEventOnCompletion", device);
    // The device's work is looked at once a second; less than this much CPU time of its workers
    // in that second is a device that waits rather than works (an idle worker wakes now and then).
    constexpr auto kProgressLook = std::chrono::seconds(1);
    constexpr std::uint64_t kLeastWorkNanoseconds = 20'000'000;
    const auto start = now();
    auto deadline = start + kFenceWaitLimit;
    auto ceiling = start + kFenceWaitCeiling;
    auto nextLook = start + kProgressLook;
    // The first look only takes the workers' time to compare the next with: reading it costs a
    // walk over every thread of the process, which a wait shorter than a look never needs.
    std::optional<std::uint64_t> lastWork;
    for (;;)
    {
        event->wait(std::chrono::milliseconds(50));
        const std::uint64_t reached = completedOrThrow();
        if (reached >= value)
        {
            if (device)
                ThrowIfDeviceFailed(device->deviceRemovedReason(), "Device after fence wait", device);
            return;
        }
        bool progressed = reached != completed;
        completed = reached;
        if (deviceWork && now() >= nextLook)
        {
            const std::uint64_t work = deviceWork();
            progressed = progressed || (lastWork && work - *lastWork >= kLeastWorkNanoseconds);
            lastWork = work;
            nextLook = now() + kProgressLook;
        }
        if (progressed)
            deadline = std::min(now() + kFenceWaitLimit, ceiling);
        // A window that keeps answering is not a hung GPU: pumping time does not count.
        const auto pumpStart = now();
        if (pumpMessages)
            pumpMessages();
        const auto pumped = now() - pumpStart;
        deadline += pumped;
        ceiling += pumped;
        nextLook += pumped;
        if (device)
            ThrowIfDeviceFailed(device->deviceRemovedReason(), "Device during fence wait", device);
        if (now() > deadline)
            throw std::runtime_error(
                "GPU fence timed out after 10 seconds; no unsafe allocator reuse attempted");
    }
}

ClientRenderer::~ClientRenderer()
{
    if (queue && fence && fenceEvent)
    {
        try
        {
            drainGpuQueue();
        }
        catch (const std::exception&)
        {
            // Shutdown goes on; a lost device has nothing left to wait for.
        }
    }
    list.reset();
    for (FrameSlot& slot : slots)
    {
        slot.allocator.reset();
        slot.backBuffer = nullptr;
    }
    swapChain.release();
}

void ClientRenderer::waitForFence(std::uint64_t value)
{
    FenceWaiter{fence.get(), fenceEvent.get(), device.device.get(), pumpMessages, now, deviceWork}.wait(
        value);
}

void ClientRenderer::drainGpuQueue()
{
    const std::uint64_t value = nextFenceValue++;
    ThrowIfDeviceFailed(queue->signal(*fence, value), "Queue drain signal", device.device.get());
    waitForFence(value);
}

CpuDescriptorHandle ClientRenderer::backBufferView(std::uint32_t slot) const
{
    return CpuDescriptorHandle{rtvHeap->cpuStart().ptr + static_cast<std::uintptr_t>(slot) * rtvIncrement};
}

CpuDescriptorHandle ClientRenderer::depthView() const
{
    return dsvHeap->cpuStart();
}

void ClientRenderer::createFrameTargets()
{
    Device& dev = *device.device;
    if (colorCorrection)
        colorCorrection->resize(report.width, report.height);
    if (glow)
        glow->resize(report.width, report.height);
    for (std::uint32_t n = 0; n < kFramesInFlight; ++n)
    {
        Resource* buffer = nullptr;
        ThrowIfDeviceFailed(swapChain.swapChain->getBuffer(n, &buffer), "Get swapchain buffer", &dev);
        slots[n].backBuffer = buffer;
        dev.createRenderTargetView(buffer, backBufferView(n));
    }
    ClearValue clear;
    clear.format = Format::D32Float;
    clear.depth = 1.0f;
    clear.stencil = 0;
    depthTarget.reset();
    ThrowIfDeviceFailed(
        dev.createCommittedResource(HeapType::Default,
                                    ResourceDesc::Texture2D(Format::D32Float, report.width, report.height, 1,
                                                            kResourceFlagAllowDepthStencil),
                                    kStateDepthWrite, &clear, depthTarget),
        "Create model depth target", &dev);
    dev.createDepthStencilView(depthTarget.get(), depthView());
    if (modernScene)
    {
        try
        {
            modernScene->createTargets(lightingMode != 0 ? report.width : 0, report.height, renderScale);
        }
        catch (const std::exception&)
        {
            // Unconfigured: the world is drawn the original way until the lighting is applied again.
            modernScene->createTargets(0, 0, renderScale);
        }
    }
    try
    {
        refreshSceneQuality();
    }
    catch (const std::exception&)
    {
        // Unconfigured: the world is drawn straight into the frame's image.
        sceneQuality->createTargets(report.width, report.height, {1, 100});
    }
}

// The scene quality holds targets only while the world is drawn the original way; a failure
// leaves it unconfigured (the failure propagates to the caller that changed the settings).
void ClientRenderer::refreshSceneQuality()
{
    if (!sceneQuality)
        return;
    const bool original = lightingMode == 0 || !modernScene || !modernScene->isConfigured();
    sceneQuality->createTargets(report.width, report.height,
                                original ? sceneQualityRequest : SceneQualitySettings{1, 100});
}

std::string ApplySceneQuality(ClientRenderer& renderer, const SceneQualitySettings& settings)
{
    ValidateSceneQuality(settings.msaa, settings.renderScale);
    if (!renderer.sceneQuality)
        return {};
    if (settings == renderer.sceneQualityRequest)
        return {};
    renderer.drainGpuQueue();
    renderer.sceneQualityRequest = settings;
    try
    {
        renderer.refreshSceneQuality();
    }
    catch (const std::exception& failure)
    {
        return std::string("Scene quality unavailable: ") + failure.what();
    }
    return {};
}

std::int32_t SupportedSceneSampleCount(const ClientRenderer& renderer, std::int32_t requested)
{
    if (!renderer.device.device)
        return 1;
    return SceneQuality::supportedSampleCount(*renderer.device.device, requested);
}

namespace
{

// After a change of lighting: the original path takes the scene quality's targets again, the
// modern one gives them up. A failure leaves the quality unconfigured (drawn without it).
void RefreshSceneQualityQuietly(ClientRenderer& renderer)
{
    try
    {
        renderer.refreshSceneQuality();
    }
    catch (const std::exception&)
    {
        renderer.sceneQuality->createTargets(renderer.report.width, renderer.report.height, {1, 100});
    }
}

} // namespace

std::string ApplyClientLighting(ClientRenderer& renderer, std::int32_t mode, const ModernSettings& settings,
                                std::int32_t renderScale)
{
    ValidateLightingMode(mode);
    const bool sizeChanged = mode != renderer.lightingMode || renderScale != renderer.renderScale;
    renderer.lightingMode = mode;
    renderer.renderScale = renderScale;
    if (mode == 0 && !renderer.modernScene)
        return {};
    // Only what changed is redone: new values are handed over, and the targets are made again
    // for a new mode or render scale (or when a failure left them missing).
    const bool wanted = mode != 0;
    ModernScene* scene = renderer.modernScene.get();
    if (scene != nullptr && !sizeChanged && scene->settings() == settings && scene->isConfigured() == wanted)
        return {};
    renderer.drainGpuQueue();
    try
    {
        if (!renderer.modernScene)
            renderer.modernScene = std::make_unique<ModernScene>(renderer.device.device.get());
        scene = renderer.modernScene.get();
        if (scene->settings() != settings)
            scene->applySettings(settings);
        if (sizeChanged || scene->isConfigured() != wanted)
            scene->createTargets(wanted ? renderer.report.width : 0, renderer.report.height, renderScale);
    }
    catch (const std::exception& failure)
    {
        if (renderer.modernScene)
            renderer.modernScene->createTargets(0, 0, renderScale);
        RefreshSceneQualityQuietly(renderer);
        return std::string("Modern lighting unavailable: ") + failure.what();
    }
    RefreshSceneQualityQuietly(renderer);
    return {};
}

void ClientRenderer::applyPendingResize()
{
    if (!pendingWidth || !pendingHeight)
        return;
    const std::uint32_t width = *pendingWidth;
    const std::uint32_t height = *pendingHeight;
    pendingWidth.reset();
    pendingHeight.reset();
    if (width == report.width && height == report.height)
        return;
    drainGpuQueue();
    for (FrameSlot& slot : slots)
    {
        slot.backBuffer = nullptr;
        slot.fenceValue = 0;
    }
    ThrowIfDeviceFailed(swapChain.swapChain->resizeBuffers(kFramesInFlight, width, height,
                                                           Format::R8G8B8A8Unorm, swapChain.creationFlags),
                        "ResizeBuffers", device.device.get());
    report.width = width;
    report.height = height;
    ++report.resizeCount;
    createFrameTargets();
}

void CreateClientRenderer(ClientRenderer& renderer, const ClientRendererOptions& options)
{
    renderer.options = options;
    renderer.report.width = options.width;
    renderer.report.height = options.height;

    if (options.deviceWarmup)
        options.deviceWarmup->take(renderer.device, options.warp, options.debug);
    else
        CreateDeviceAdapter(renderer.device, options.warp, options.debug);
    renderer.options.deviceWarmup.reset();
    renderer.report.debugLayerEnabled = options.debug;
    const AdapterDescription adapter = DescribeAdapter(renderer.device);
    renderer.report.adapter = adapter.name;
    renderer.report.driverVersion = adapter.driverVersion;
    renderer.report.vendorId = adapter.vendorId;
    renderer.report.deviceId = adapter.deviceId;
    renderer.report.dedicatedVideoMemoryBytes = adapter.dedicatedVideoMemory;
    Device& dev = *renderer.device.device;

    ThrowIfDeviceFailed(dev.createCommandQueue(CommandListType::Direct, renderer.queue), "CreateCommandQueue",
                        &dev);
    if (options.keepFramesForReplay)
        ThrowIfDeviceFailed(renderer.queue->keepFramesForReplay(), "Keep frames for replay", &dev);
    ThrowIfDeviceFailed(dev.createFence(0, renderer.fence), "CreateFence", &dev);
    renderer.fenceEvent = CreateEvent();
    if (!renderer.fenceEvent)
        throw std::runtime_error("CreateEvent failed");
    renderer.nextFenceValue = 1;

    CreateClientSwapChain(renderer.swapChain, renderer.device.factory.get(), renderer.queue.get(),
                          options.target, options.width, options.height, kFramesInFlight,
                          Format::R8G8B8A8Unorm);
    SetMaximumFrameLatency(renderer.swapChain, options.maxFrameLatency);

    // One render-target view per back buffer: the frame loop keeps three.
    ThrowIfDeviceFailed(
        dev.createDescriptorHeap(DescriptorHeapDesc{DescriptorHeapType::Rtv, kFramesInFlight, false},
                                 renderer.rtvHeap),
        "Create RTV heap", &dev);
    renderer.rtvIncrement = dev.descriptorHandleIncrementSize(DescriptorHeapType::Rtv);
    renderer.colorCorrection.reset();
    renderer.colorCorrection = std::make_unique<ColorCorrection>(&dev);
    renderer.glow.reset();
    renderer.glow = std::make_unique<OriginalGlow>(&dev);
    renderer.sceneQuality.reset();
    renderer.sceneQuality = std::make_unique<SceneQuality>(&dev);

    for (FrameSlot& slot : renderer.slots)
        ThrowIfDeviceFailed(dev.createCommandAllocator(CommandListType::Direct, slot.allocator),
                            "Create frame allocator", &dev);
    ThrowIfDeviceFailed(
        dev.createCommandList(CommandListType::Direct, *renderer.slots[0].allocator, renderer.list),
        "Create command list", &dev);
    ThrowIfDeviceFailed(renderer.list->close(), "Close initial command list", &dev);
    renderer.frameTimer.create(&dev, renderer.queue.get(), kFramesInFlight);

    ThrowIfDeviceFailed(
        dev.createDescriptorHeap(DescriptorHeapDesc{DescriptorHeapType::Dsv, 1, false}, renderer.dsvHeap),
        "Create login depth descriptor", &dev);
    renderer.createFrameTargets();
}

namespace
{

// The world passes draw into the modern scene's targets: the opaque ones first, the lit one once
// the lighting pass ran; the finish tone maps into the frame's image and hands the depth over,
// and everything after it draws there as on the original path.
void UseModernScene(ModernScene& modern, CommandList& list, SceneFrameTargets& targets,
                    CpuDescriptorHandle sceneTarget, CpuDescriptorHandle depth, std::int32_t lightingMode,
                    std::int32_t minute)
{
    modern.setRayTracing(lightingMode == 2);
    modern.beginFrame(list, kClearedTargetColour);
    targets.clearedOutput = nullptr;
    targets.flags |= kSceneFlagModernLighting;
    targets.modernOption = true;
    targets.finishBeforeOverlays = true;
    targets.rayTracingActive = modern.rayTracingActive() ? 1 : 0;
    targets.modernWater = modern.modernWater();
    targets.modernFog = modern.modernFog();
    targets.surfaceLightTarget = modern.SurfaceLight();
    targets.surfaceInScatterTarget = modern.surfaceInScatter();
    targets.sunDirection = modern.daylight().direction;
    targets.depthShared = 1;
    auto destination = std::move(targets.restoreMainTarget);
    targets.restoreMainTarget = [&modern, destination](CommandList& target)
    {
        if (modern.finished())
            destination(target);
        else
            modern.setRenderTargets(target);
    };
    targets.shadowCascadeCount = modern.shadowsEnabled() ? 4 : 0;
    targets.modernShadows = [&modern, minute](ModernShadowResult& result, CommandList& target,
                                              std::uint32_t index, const SceneLightingInputs& inputs)
    {
        const ShadowCascadeDraw draw =
            modern.beginShadowCascade(target, index, modern.frameFor(inputs, minute));
        result.valid = draw.draw;
        result.viewProjection = draw.viewProjection;
    };
    targets.modernSurfaces = [&modern](CommandList& target, CpuDescriptorHandle, CpuDescriptorHandle)
    { modern.beginSurfaces(target); };
    targets.modernLighting = [&modern, minute](CommandList& target, const SceneLightingInputs& inputs)
    { modern.light(target, modern.frameFor(inputs, minute)); };
    targets.finish = [&modern, sceneTarget, depth, destination](CommandList& target)
    {
        modern.finish(target, sceneTarget);
        modern.copyDepthTo(target, depth);
        destination(target);
    };
}

// The world passes draw into the scene quality's targets (scaled, multisampled); the finish
// resolves and filters them into the frame's image and hands the depth over before the interface.
void UseSceneQuality(SceneQuality& quality, CommandList& list, SceneFrameTargets& targets,
                     CpuDescriptorHandle sceneTarget, CpuDescriptorHandle depth)
{
    quality.beginScene(list, kClearedTargetColour);
    targets.clearedOutput = nullptr;
    targets.flags = (targets.flags & ~kSceneFlagSampleCountMask) | static_cast<std::uint32_t>(quality.settings().msaa);
    targets.finishBeforeOverlays = true;
    targets.depthShared = 1;
    auto finished = std::make_shared<bool>(false);
    auto destination = std::move(targets.restoreMainTarget);
    targets.restoreMainTarget = [&quality, destination, finished](CommandList& target)
    {
        if (*finished)
            destination(target);
        else
            quality.bindScene(target);
    };
    targets.finish = [&quality, sceneTarget, depth, destination, finished](CommandList& target)
    {
        quality.finish(target, sceneTarget, depth);
        *finished = true;
        destination(target);
    };
}

} // namespace

void RenderClientFrame(ClientRenderer& r, const ClientFrameRequest& request)
{
    Device& dev = *r.device.device;
    const std::uint32_t i = r.swapChain.swapChain->currentBackBufferIndex();
    FrameSlot& slot = r.slots[i];

    const auto waitStart = Clock::now();
    r.waitForFence(slot.fenceValue);
    r.lastTiming.fenceWaitMilliseconds = MillisecondsSince(waitStart);
    const auto recordStart = Clock::now();

    const GpuFrameSample sample = r.frameTimer.read(i);
    if (sample.valid)
    {
        r.lastGpuSample = sample;
        r.lastGpuSampleFrame = r.slotFrameNumbers[i];
        r.gpuMillisecondsSum += sample.gpuMilliseconds;
        r.gpuMillisecondsMax = std::max(r.gpuMillisecondsMax, sample.gpuMilliseconds);
        ++r.gpuSampleCount;
    }

    ThrowIfDeviceFailed(slot.allocator->reset(), "Reset completed frame allocator", &dev);
    ThrowIfDeviceFailed(r.list->reset(*slot.allocator, nullptr), "Reset command list", &dev);
    CommandList& list = *r.list;
    // The GPU time and statistics are read only by the performance overlay and the --perf-csv
    // recorder, so only their frames are timed. Each timestamp is a pass of its own on a software
    // adapter (every thread of the rasteriser wakes for it, and reading the pair waits for them).
    if (request.measuringFrames)
        r.frameTimer.begin(list, i, true);
    r.slotFrameNumbers[i] = r.report.presentedFrames;

    Resource& backBuffer = *slot.backBuffer;
    list.transition(backBuffer, kStatePresent, kStateRenderTarget);
    const CpuDescriptorHandle backBufferRtv = r.backBufferView(i);
    const CpuDescriptorHandle dsv = r.depthView();

    // Gamma: with a non-identity ramp the scene is drawn into the colour-correction input and
    // drawn onto the back buffer through the ramp at the end.
    ModernScene* const modern =
        request.worldEntered && r.modernScene && r.modernScene->isConfigured() ? r.modernScene.get() : nullptr;
    const GammaRamp* ramp = nullptr;
    if (request.gammaOption)
    {
        const GammaRamp& current = r.gammaCache.rampFor(*request.gammaOption, request.gamma);
        if (ColourCorrectionRuns(current, modern != nullptr, *request.gammaOption))
            ramp = &current;
    }
    if (ramp)
        r.colorCorrection->preparePipeline(); // made while the scene is recorded
    const CpuDescriptorHandle rtv = ramp ? r.colorCorrection->targetHandle(i) : backBufferRtv;
    const std::uint32_t width = r.report.width;
    const std::uint32_t height = r.report.height;

    SceneFrameTargets targets;
    targets.outputTarget = rtv;
    targets.depthView = dsv;

    // Glow: world frames draw the scene into the effect's image of this slot; the scene
    // recording composes it into the output target at its end.
    CpuDescriptorHandle sceneTarget = rtv;
    if (request.worldEntered && GlowRuns(request.glowLevel))
    {
        targets.glow = r.glow.get();
        targets.glowQuality = static_cast<std::uint32_t>(request.glowLevel);
        targets.glowScreenKind = kGlowScreenKindWorld;
        sceneTarget = r.glow->targetHandle(i);
    }

    list.clearRenderTargetView(sceneTarget, kClearedTargetColour);
    if (sceneTarget.ptr == backBufferRtv.ptr)
        targets.clearedOutput = &backBuffer;
    list.omSetRenderTargets(1, &sceneTarget, nullptr);
    list.clearDepthStencilView(dsv, 1.0f);
    targets.restoreMainTarget = MakeRestoreMainTarget(sceneTarget, dsv, width, height);
    targets.restoreMainTarget(list);
    list.iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
    if (modern != nullptr)
        // The sun follows the time of day of the server's clock that the interface gave.
        UseModernScene(*modern, list, targets, sceneTarget, dsv, r.lightingMode,
                       request.snapshot != nullptr ? request.snapshot->minutesOfDay : -1);
    else if (request.worldEntered && r.sceneQuality && r.sceneQuality->isConfigured())
        UseSceneQuality(*r.sceneQuality, list, targets, sceneTarget, dsv);

    if (request.worldEntered && request.wireframe)
        targets.flags |= kSceneFlagWireframe;
    const bool screenshot = request.worldEntered && request.screenshotRequested;

    if (request.drawScene)
        request.drawScene(list, width, height, i, targets);
    if (ramp)
    {
        const Viewport viewport{0, 0, static_cast<float>(width), static_cast<float>(height), 0, 1};
        const Rect scissor{0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
        list.rsSetViewports(1, &viewport);
        list.rsSetScissorRects(1, &scissor);
        r.colorCorrection->submit(&list, i, backBufferRtv, std::to_array(ramp->entries));
    }
    if (r.options.verifyPreview && request.snapshot)
        CaptureUiSnapshotRegions(dev, list, backBuffer, r.captures, *request.snapshot, request.regionLayout,
                                 width, height);

    // Back-buffer hand-over: screenshot and preview copies, then PRESENT.
    std::uint32_t state = kStateRenderTarget;
    if (screenshot)
    {
        list.transition(backBuffer, kStateRenderTarget, kStateCopySource);
        state = kStateCopySource;
        CopyToReadback(dev, list, backBuffer, r.captures.screenshot);
    }
    const bool splashShown = request.snapshot != nullptr && request.snapshot->splashShown;
    const bool previewDue =
        r.options.verifyPreview && !r.captures.previewColour.buffer && !splashShown && !request.worldLoading;
    if (previewDue)
    {
        // The world's first frame is drawn in the take-over, before the application counts the
        // world as entered; its snapshot already is a world frame.
        r.captures.previewFlags.worldFrame =
            request.worldEntered || (request.snapshot && request.snapshot->worldFrame);
        r.captures.previewFlags.characterBackground = request.characterBackground;
        r.captures.previewFlags.ostrelLoginWithoutBackground = request.ostrelLoginWithoutBackground;
        r.captures.previewFlags.noCharacterModelExpected = request.noCharacterModelExpected;
        if (ramp)
            r.captures.previewRamp.emplace(std::to_array(ramp->entries));
        if (state != kStateCopySource)
            list.transition(backBuffer, state, kStateCopySource);
        state = kStateCopySource;
        CopyToReadback(dev, list, backBuffer, r.captures.previewColour);
        if (r.options.loginScene)
        {
            list.transition(*r.depthTarget, kStateDepthWrite, kStateCopySource);
            CopyToReadback(dev, list, *r.depthTarget, r.captures.previewDepth);
            list.transition(*r.depthTarget, kStateCopySource, kStateDepthWrite);
        }
    }
    list.transition(backBuffer, state, kStatePresent);

    r.frameTimer.end(list, i);
    ThrowIfDeviceFailed(list.close(), "Close frame commands", &dev);
    r.lastTiming.recordingMilliseconds = MillisecondsSince(recordStart);

    CommandList* lists[] = {&list};
    ThrowIfDeviceFailed(r.queue->executeCommandLists(1, lists), "ExecuteCommandLists", &dev);

    std::uint32_t syncInterval = 0;
    std::uint32_t presentFlags = 0;
    if (!r.options.benchmark && r.options.vsync)
        syncInterval = 1;
    else if (r.options.allowTearing && r.swapChain.tearingSupported && !r.options.exclusiveFullscreen)
        presentFlags = kPresentAllowTearing;
    const std::uint64_t signalled = r.nextFenceValue++;
    auto signalFrame = [&]
    {
        ThrowIfDeviceFailed(r.queue->signal(*r.fence, signalled), "Signal submitted frame", &dev);
        slot.fenceValue = signalled;
    };
    auto present = [&]
    {
        const auto presentStart = Clock::now();
        const HRESULT presented = r.swapChain.swapChain->present(syncInterval, presentFlags);
        r.lastTiming.presentMilliseconds = MillisecondsSince(presentStart);
        r.lastTiming.presentSyncInterval = syncInterval;
        r.lastTiming.presentFlags = presentFlags;
        ThrowIfDeviceFailed(presented, "Present", &dev);
    };
    // An offscreen present only counts the frame on the queue, in the batch the next signal
    // sends. Made before the fence's signal it goes with the frame's own submission; made after,
    // it would cost a submission of its own, and on a software adapter every submission wakes
    // the driver's queue thread. A window present sends the frame and its copy to the screen at
    // once, so there the fence is signalled first and does not wait for that copy.
    if (r.options.target.offscreen)
    {
        present();
        signalFrame();
    }
    else
    {
        signalFrame();
        present();
    }
    if (screenshot)
        r.screenshotFenceValue = signalled;

    ++r.report.presentedFrames;
    if (request.worldEntered)
        ++r.report.worldPresentedFrames;
    if (modern != nullptr && modern->finished())
        ++r.report.modernWorldFrames;
}

} // namespace native
