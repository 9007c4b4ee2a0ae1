#pragma once
// The game's frame loop: device, direct queue, fence, three-buffer swap chain and one command
// allocator per back buffer, so up to three frames are in flight and an allocator is reset
// only after the fence of its last submission has passed.

#include "client/render/client_device.h"
#include "client/render/client_swap_chain.h"
#include "client/render/color_correction.h"
#include "client/render/frame_captures.h"
#include "client/render/gpu_frame_timer.h"
#include "client/render/modern_scene.h"
#include "client/render/original_glow.h"
#include "client/render/scene_quality.h"
#include "client/render/scene_frame_targets.h"
#include "platform/gpu/gpu.h"
#include "platform/machine.h"

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace native
{

struct UiFrameSnapshot;

inline constexpr std::uint32_t kFramesInFlight = 3;
// A fence wait fails after this long without progress (see FenceWaiter)...
inline constexpr std::chrono::seconds kFenceWaitLimit{10};
// ...or after this long in all, progress or not (a driver that runs and never finishes).
inline constexpr std::chrono::seconds kFenceWaitCeiling{300};

// What start-up knows before the renderer exists.
struct ClientRendererOptions
{
    SwapChainTarget target;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool warp = false;                 // --warp
    bool debug = false;                // --debug
    std::uint32_t maxFrameLatency = 2; // MAX_FRAME_LATENCY
    bool vsync = true;                 // VSYNC in force
    bool allowTearing = false;         // ALLOW_TEARING in force
    bool benchmark = false;            // --benchmark
    bool keepFramesForReplay = false;  // --floor-frames: the queue keeps the last frame's lists
    bool exclusiveFullscreen = false;  // the window holds exclusive full screen now
    bool verifyPreview = false; // --verify-preview
    bool loginScene = false;    // --login-scene
    std::string capturePath;    // --capture
    // A device already being made for these switches; empty: CreateClientRenderer makes it.
    std::shared_ptr<DeviceWarmup> deviceWarmup;
};

struct FrameSlot
{
    std::unique_ptr<platform::gpu::CommandAllocator> allocator;
    platform::gpu::Resource* backBuffer = nullptr; // owned by the swap chain
    std::uint64_t fenceValue = 0;                  // 0: nothing to wait for
};

// The run-report fields the frame loop keeps.
struct RendererReport
{
    std::string adapter;
    std::string driverVersion;
    std::uint32_t vendorId = 0;
    std::uint32_t deviceId = 0;
    std::uint64_t dedicatedVideoMemoryBytes = 0;
    bool debugLayerEnabled = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t resizeCount = 0;
    std::uint64_t presentedFrames = 0;
    std::uint64_t worldPresentedFrames = 0;
    bool characterBackgroundRendered = false;
    std::uint64_t modernWorldFrames = 0; // world frames the modern lighting drew
};

struct FrameTiming
{
    double fenceWaitMilliseconds = 0;
    double recordingMilliseconds = 0;
    double presentMilliseconds = 0;
    // The last Present's sync interval and flags.
    std::uint32_t presentSyncInterval = 0;
    std::uint32_t presentFlags = 0;
};

// What the caller decides for one frame. The scene is recorded by drawScene, which receives the
// list, the size, the slot and the frame's targets.
struct ClientFrameRequest
{
    bool worldEntered = false;
    bool wireframe = false;
    bool screenshotRequested = false;
    bool measuringFrames = false;
    // Looks that draw no scene geometry by design, so the preview check expects none: the
    // newer login artwork's flat screens, and a character screen without a character.
    bool ostrelLoginWithoutBackground = false;
    bool noCharacterModelExpected = false;
    // The character screen's background is shown: the preview's depth counts as its own.
    bool characterBackground = false;
    // A world is loading (and the run did not ask for the loading screen's picture): the preview
    // readback waits for the next screen, as it waits while the snapshot shows the start-up
    // splash (or the scripted sign-in's cover, drawn as the splash).
    bool worldLoading = false;
    // The GAMMA option and its float gamma, when the options exist.
    std::optional<std::int32_t> gammaOption;
    double gamma = 1.0;
    // The GLOW_LEVEL of the applied options; read for world frames only.
    std::int32_t glowLevel = 0;
    std::function<void(platform::gpu::CommandList&, std::uint32_t width, std::uint32_t height,
                       std::uint32_t slot, SceneFrameTargets&)>
        drawScene;
    // The frame's UI snapshot (null until the interface builds one) and what the region
    // choice needs beside it: with --verify-preview the frame copies the UI-only regions the
    // snapshot shows, after the scene and the colour correction.
    const UiFrameSnapshot* snapshot = nullptr;
    UiRegionLayout regionLayout;
};

// The bounded wait for a fence value: 50 ms event waits, one message-pump pass after each,
// the time spent pumping added to the deadline. The deadline is 10 s after the last progress:
// the fence's completed value moving on, or the device's workers running (deviceWork grew by
// more than a trace over a second). A fence that never signals is a fault; a slow one is not: a
// software adapter on a busy machine may draw one heavy frame (compiling its shaders' variants as
// it goes) for longer than 10 s.
struct FenceWaiter
{
    platform::gpu::Fence* fence = nullptr;
    platform::gpu::Event* event = nullptr;
    const platform::gpu::Device* device = nullptr;
    std::function<void()> pumpMessages;
    std::function<std::chrono::steady_clock::time_point()> now;
    // Grows while the device works (nanoseconds of CPU time of its driver's threads); null: only
    // the fence's own value tells progress.
    std::function<std::uint64_t()> deviceWork;

    // Returns once the fence's completed value is at least value (0 returns at once).
    void wait(std::uint64_t value) const;
};

struct ClientRenderer
{
    ClientRendererOptions options;
    ClientDevice device;
    std::unique_ptr<platform::gpu::CommandQueue> queue;
    std::unique_ptr<platform::gpu::Fence> fence;
    std::unique_ptr<platform::gpu::Event> fenceEvent;
    std::uint64_t nextFenceValue = 1;
    ClientSwapChain swapChain;
    std::unique_ptr<platform::gpu::DescriptorHeap> rtvHeap;
    std::uint32_t rtvIncrement = 0;
    std::unique_ptr<platform::gpu::DescriptorHeap> dsvHeap;
    std::unique_ptr<platform::gpu::Resource> depthTarget;
    std::array<FrameSlot, kFramesInFlight> slots;
    std::unique_ptr<platform::gpu::CommandList> list;
    GpuFrameTimer frameTimer;
    std::array<std::uint64_t, kFramesInFlight> slotFrameNumbers{};
    FrameTiming lastTiming;
    GpuFrameSample lastGpuSample;
    std::uint64_t lastGpuSampleFrame = 0;
    double gpuMillisecondsSum = 0;
    double gpuMillisecondsMax = 0;
    std::uint32_t gpuSampleCount = 0;
    std::unique_ptr<ColorCorrection> colorCorrection;
    GammaCache gammaCache;
    std::unique_ptr<OriginalGlow> glow;
    // The modern lighting path: made at the first ApplyClientLighting that chooses it.
    std::unique_ptr<ModernScene> modernScene;
    std::int32_t lightingMode = 0; // LIGHTING: 0 Original, 1 Modern, 2 Ultra
    std::int32_t renderScale = 100;
    // Multisampling and render scale of the original lighting path: made with the device, with
    // targets while the lighting is Original and the settings ask for more than 1 sample at 100 %.
    std::unique_ptr<SceneQuality> sceneQuality;
    SceneQualitySettings sceneQualityRequest;
    std::optional<std::uint32_t> pendingWidth; // recorded by the window layer
    std::optional<std::uint32_t> pendingHeight;
    FrameCaptures captures;
    std::uint64_t screenshotFenceValue = 0; // the frame that filled captures.screenshot, 0: none
    RendererReport report;

    // One pass of the window's message pump; run while a fence wait has not finished.
    std::function<void()> pumpMessages;
    // The steady clock of the fence-wait deadline (replaceable by tests).
    std::function<std::chrono::steady_clock::time_point()> now = []
    { return std::chrono::steady_clock::now(); };
    // The device's progress for the fence wait (FenceWaiter::deviceWork): the CPU time of the
    // threads the driver started, which do a software adapter's work.
    std::function<std::uint64_t()> deviceWork = [] { return platform::DriverThreadsCpuNanoseconds(); };

    ClientRenderer() = default;
    ClientRenderer(const ClientRenderer&) = delete;
    ClientRenderer& operator=(const ClientRenderer&) = delete;
    // Drains the queue (errors are swallowed here), then releases everything.
    ~ClientRenderer();

    void waitForFence(std::uint64_t value);
    void drainGpuQueue();
    // Applies the recorded client size: nothing for the current size, else drain, resize the
    // buffers and recreate every size-dependent target.
    void applyPendingResize();
    void createFrameTargets();
    // Gives the scene quality targets for the client size and the requested settings (none
    // while the modern lighting draws the world); throws when they cannot be made.
    void refreshSceneQuality();

    platform::gpu::CpuDescriptorHandle backBufferView(std::uint32_t slot) const;
    platform::gpu::CpuDescriptorHandle depthView() const;
};

// Creates device, queue, fence, swap chain, descriptor heaps, frame slots, the command list,
// the frame timer and the frame targets. Throws on any failure.
void CreateClientRenderer(ClientRenderer& renderer, const ClientRendererOptions& options);

// The lighting the player's settings choose: drains the GPU, makes the modern scene when a
// modern mode first asks for it, hands it the settings and (re)creates its targets at the client
// size (none while the mode is Original). A modern scene that cannot be made or sized leaves the
// world drawn the original way; the returned text says why (empty when all went well).
std::string ApplyClientLighting(ClientRenderer& renderer, std::int32_t mode, const ModernSettings& settings,
                                std::int32_t renderScale);

// The player's MSAA and render scale: drains the GPU and (re)creates the scene quality's targets
// when they change. The returned text says why the targets could not be made (empty when all
// went well); the world is then drawn straight into the frame's image.
std::string ApplySceneQuality(ClientRenderer& renderer, const SceneQualitySettings& settings);
// The sample count the device gives the scene quality for a request (the options window's list).
std::int32_t SupportedSceneSampleCount(const ClientRenderer& renderer, std::int32_t requested);

// Records, submits and presents one frame.
void RenderClientFrame(ClientRenderer& renderer, const ClientFrameRequest& request);

} // namespace native
