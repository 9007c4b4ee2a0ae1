/*
 * Exercises the frame loop and its helpers in two ways. The fence wait runs against a scripted
 * fence, event and clock, so its limits of seconds pass instantly. Ramp, region and bitmap rules
 * are checked as plain calls. The remaining tests build a real renderer on an offscreen target,
 * draw frames through the drawScene callback, and then read back reports, targets or copied
 * pixels. Readbacks are examined after drainGpuQueue, because the copies are filled by the GPU.
 * The fixture ends each renderer test by requiring that the device's debug messages hold no
 * errors.
 */
#include "client/render/client_renderer.h"

#include "client/render/frame_captures.h"
#include "client/render/scene_frame_targets.h"
#include "client/render/thrown_text_test_support.h"
#include "client/settings/render_option_rules.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "platform/fs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace native
{
namespace
{

using namespace platform::gpu;
using Clock = std::chrono::steady_clock;

using test::ThrownText;

// A fence that completes when the test says so, and an event that never blocks.
class ScriptedFence : public Fence
{
  public:
    std::uint64_t completed = 0;
    std::uint64_t completedValue() const override { return completed; }
    // Accepts the request and leaves the event alone, so completion can be noticed by reading
    // completedValue and not by being woken.
    HRESULT setEventOnCompletion(std::uint64_t, Event&) override { return kOk; }
    HRESULT signal(std::uint64_t value) override
    {
        completed = value;
        return kOk;
    }
};

// Reports a timeout from each wait. onWait stands for the time that passes or for what happens
// meanwhile, such as the clock moving or the fence completing.
class NeverSignalledEvent : public Event
{
  public:
    int waits = 0;
    std::function<void()> onWait;
    bool wait(std::chrono::milliseconds) override
    {
        ++waits;
        if (onWait)
            onWait();
        return false;
    }
};

// Each event wait takes one second of the test clock and each pump pass 100 s.
struct FenceWaitFixture
{
    ScriptedFence fence;
    NeverSignalledEvent event;
    Clock::time_point clock{};
    int pumps = 0;
    std::function<void()> onPump;

    // Wires the fence, event and clock of this fixture into a fresh waiter and leaves deviceWork
    // empty. The callbacks capture this, so the fixture must outlive the waiter. Each call also
    // replaces event.onWait, so a test that wants its own onWait sets it after the last call.
    FenceWaiter waiter()
    {
        FenceWaiter w;
        w.fence = &fence;
        w.event = &event;
        event.onWait = [this] { clock += std::chrono::seconds(1); };
        w.now = [this] { return clock; };
        w.pumpMessages = [this]
        {
            ++pumps;
            clock += std::chrono::seconds(100);
            // Runs after the count has gone up, so a test can act on a given pass by comparing
            // pumps, and it is looked up on each pass, so it can be changed between waits on the
            // same waiter.
            if (onPump)
                onPump();
        };
        return w;
    }
};

TEST(FenceWait, StalledFenceTimesOutOnNonPumpingTimeOnly)
{
    FenceWaitFixture f;
    // The expected text is part of the contract: after a timeout the wait throws instead of
    // returning, so a caller cannot go on to reset an allocator the GPU may still be using.
    EXPECT_EQ("GPU fence timed out after 10 seconds; no unsafe allocator reuse attempted",
              ThrownText([&] { f.waiter().wait(5); }));
    // Ten seconds of waiting outside the pump; 100 s inside it would have ended the wait at the
    // first pass if pumping counted.
    EXPECT_EQ(11, f.pumps);
}

// A slow fence is not a hung one: while the device's workers run (or earlier values complete)
// the wait goes on past 10 s; 10 s after the last progress it fails.
TEST(FenceWait, ProgressStretchesTheWaitAndItsEndFailsItTenSecondsLater)
{
    FenceWaitFixture f;
    std::uint64_t work = 0;
    FenceWaiter w = f.waiter();
    // Each pass: one second of waiting; the workers run for the first 30 passes.
    w.deviceWork = [&] { return work += f.pumps < 30 ? 500'000'000 : 0; };
    // The fence completes on pass 25, well past the ten-second limit. The wait lives that long
    // because the reported work keeps growing by half a second of CPU time per pass.
    f.onPump = [&]
    {
        if (f.pumps == 25)
            f.fence.completed = 5;
    };
    w.wait(5);
    EXPECT_EQ(25, f.pumps);

    // Starting the count again gives the workers another 30 busy passes, since deviceWork tests
    // the same counter.
    f.pumps = 0;
    f.onPump = nullptr;
    EXPECT_EQ("GPU fence timed out after 10 seconds; no unsafe allocator reuse attempted",
              ThrownText([&] { w.wait(6); }));
    // Work stops growing at pass 30 and ten more one-second passes use up the limit, so the
    // failure falls near pass 40. The range leaves room for when progress is sampled.
    EXPECT_GE(f.pumps, 39);
    EXPECT_LE(f.pumps, 42);

    // The fence's own value moving on (earlier frames finishing) is progress too.
    f.pumps = 0;
    w.deviceWork = nullptr;
    f.onPump = [&]
    {
        // The value climbs from 5 to 13 in eight steps and stays below the awaited 100. The last
        // step comes at pass 40, so the wait fails about ten passes later, near 50.
        if (f.pumps % 5 == 0 && f.pumps <= 40)
            ++f.fence.completed;
    };
    EXPECT_EQ("GPU fence timed out after 10 seconds; no unsafe allocator reuse attempted",
              ThrownText([&] { w.wait(100); }));
    EXPECT_GE(f.pumps, 49);
    EXPECT_LE(f.pumps, 52);

    // A device that works and never finishes fails at the ceiling.
    f.pumps = 0;
    f.onPump = nullptr;
    w.deviceWork = [&] { return work += 500'000'000; };
    EXPECT_EQ("GPU fence timed out after 10 seconds; no unsafe allocator reuse attempted",
              ThrownText([&] { w.wait(1000); }));
    // At one counted second per pass the 300-second ceiling is met near pass 300. Time in the pump
    // is left out of the ceiling too: at 100 s a pass it would otherwise be reached after about
    // three passes.
    EXPECT_NEAR(f.pumps, 300, 2);
}

TEST(FenceWait, ReturnsAtOnceForZeroOrPassedValuesAndWhenTheFenceCatchesUp)
{
    FenceWaitFixture f;
    f.waiter().wait(0);
    f.fence.completed = 7;
    f.waiter().wait(7);
    // Neither call touched the event: 0 stands for nothing to wait for, and a completed value
    // equal to the awaited one is enough.
    EXPECT_EQ(0, f.event.waits);

    f.onPump = [&]
    {
        if (f.pumps == 3)
            f.fence.completed = 9;
    };
    f.waiter().wait(9);
    EXPECT_EQ(3, f.pumps);

    // A wait that ends before its first look never reads the device's work (a walk over every
    // thread of the process, once per frame otherwise).
    int looks = 0;
    FenceWaiter quick = f.waiter();
    quick.deviceWork = [&]
    {
        ++looks;
        return std::uint64_t{0};
    };
    // Set after f.waiter(), which would overwrite it. The fence completes during the first event
    // wait, and although that wait returns false, the fence value is read again before the
    // device's work is looked at.
    f.event.onWait = [&] { f.fence.completed = 10; };
    quick.wait(10);
    EXPECT_EQ(0, looks);

    // Direct3D 12 reports the largest 64-bit value as completed once the device has been removed.
    // It is greater than any awaited value, so a plain comparison would take a lost device for a
    // finished frame; the wait has to test for it and throw.
    f.fence.completed = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ("Fence completion failed: HRESULT=0x887A0005", ThrownText([&] { f.waiter().wait(10); }));
}

// Entries are 16-bit with the 8-bit level in the high byte. Input 0 gives 0 + 10, stored as 2560;
// input 100 gives 99 + 10 = 109, stored as 27904; input 255 gives 254 + 10, capped at 255 and
// stored as 65280.
TEST(GammaRamp, OptionOneLiftsBlackAndSaturates)
{
    const GammaRamp ramp = BuildGammaRamp(1.0);
    for (int i : {0, 1, 100, 245, 255})
        EXPECT_EQ(std::min(i * 255 / 256 + 10, 255) * 256, ramp.entries[i]) << i;
    EXPECT_FALSE(ramp.identity);
    EXPECT_TRUE(ColourCorrectionRuns(ramp, false, 2));
    // The same ramp is skipped for option 2 and kept for option 1 when the second argument is
    // true, so the option number matters beside the ramp's contents.
    EXPECT_FALSE(ColourCorrectionRuns(ramp, true, 2));
    EXPECT_TRUE(ColourCorrectionRuns(ramp, true, 1));
    GammaRamp identity;
    identity.identity = true;
    EXPECT_FALSE(ColourCorrectionRuns(identity, false, 1));

    // NaN needs its own case because every ordered comparison with it is false, so a test for
    // gamma <= 0 would let it pass.
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")})
        EXPECT_EQ("Invalid original options gamma", ThrownText([&] { BuildGammaRamp(bad); })) << bad;

    // The cache is keyed by the option number and not by the gamma. Entry 1 is 2560 as well at
    // gamma 1.0, since 1 * 255 / 256 is 0 before the lift of 10; option 3 then forces a new ramp.
    GammaCache cache;
    EXPECT_EQ(2560, cache.rampFor(1, 1.0).entries[0]);
    // Same option: the cached ramp stands even if the conversion would now differ.
    EXPECT_EQ(2560, cache.rampFor(1, 2.0).entries[1]);
    EXPECT_NE(cache.rampFor(3, 2.0).entries[1], BuildGammaRamp(1.0).entries[1]);
}

// Level 0 means no glow pass, 1 and 2 run it, and any other level throws instead of being clamped.
TEST(GlowLevel, OnlyZeroToTwo)
{
    EXPECT_FALSE(GlowRuns(0));
    EXPECT_TRUE(GlowRuns(1));
    EXPECT_TRUE(GlowRuns(2));
    for (int bad : {3, -1})
        EXPECT_EQ("Original Options Glow quality must be 0..2", ThrownText([&] { GlowRuns(bad); }));
}

// The origin is moved into the frame first and the size is cut afterwards. So (-5, -5) moves to
// (0, 0) and keeps its full 30 x 40, a region wholly outside ends as the single pixel (639, 479),
// and 100 x 100 at (600, 460) is cut to 40 x 20.
TEST(UiRegions, ClampedIntoTheFrameNeverRejected)
{
    struct Case
    {
        RegionRect in, want;
    };
    for (const Case& c :
         {Case{{10, 20, 30, 40}, {10, 20, 30, 40}}, Case{{-5, -5, 30, 40}, {0, 0, 30, 40}},
          Case{{700, 500, 30, 40}, {639, 479, 1, 1}}, Case{{600, 460, 100, 100}, {600, 460, 40, 20}}})
    {
        RegionRect r = c.in;
        ClampRegion(r, 640, 480);
        EXPECT_EQ(c.want.x, r.x);
        EXPECT_EQ(c.want.y, r.y);
        EXPECT_EQ(c.want.width, r.width);
        EXPECT_EQ(c.want.height, r.height);
    }
    const ResourceDesc backBuffer = ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, 2048, 2048);
    // A region without width is refused with the same text as one that is too large.
    RegionRect empty{5, 5, 0, 10};
    std::uint64_t total = 0;
    EXPECT_EQ("UI snapshot exceeds crop budget",
              ThrownText([&] { UiRegionFootprint(backBuffer, empty, 2048, 2048, total); }));
    RegionRect huge{0, 0, 1024, 1024};
    EXPECT_EQ("UI snapshot exceeds crop budget",
              ThrownText([&] { UiRegionFootprint(backBuffer, huge, 2048, 2048, total); }));
    RegionRect fits{0, 0, 512, 256};
    // 512 pixels of 4 bytes make rows of 2048 bytes, already a multiple of the 256-byte row
    // alignment Direct3D 12 asks of texture copies, so no padding is added.
    EXPECT_EQ(2048u, UiRegionFootprint(backBuffer, fits, 2048, 2048, total).footprint.rowPitch);
    // The running total holds this region alone, which shows that the two refused regions added
    // nothing to it.
    EXPECT_EQ(512u * 256u * 4u, total);
}

TEST(CaptureBitmap, HeaderAndTopDownBgrRowsWithoutPadding)
{
    // Two rows of two pixels, rows padded to 12 bytes.
    const std::uint8_t pixels[24] = {1, 2, 3, 9, 4,  5,  6,  9, 0xEE, 0xEE, 0xEE, 0xEE,
                                     7, 8, 9, 9, 10, 11, 12, 9, 0xEE, 0xEE, 0xEE, 0xEE};
    const std::vector<std::uint8_t> bmp = BuildCaptureBitmap(pixels, 2, 2, 12);
    // 54 bytes are the 14-byte file header and the 40-byte info header; 16 are the four pixels at
    // 4 bytes each.
    ASSERT_EQ(54u + 16u, bmp.size());
    const auto u32 = [&](std::size_t at)
    {
        std::uint32_t v;
        // Copied bytewise because the header fields sit at offsets such as 2 and 10, which are not
        // aligned for a 32-bit read.
        std::memcpy(&v, bmp.data() + at, 4);
        return v;
    };
    EXPECT_EQ('B', bmp[0]);
    EXPECT_EQ('M', bmp[1]);
    EXPECT_EQ(70u, u32(2));
    EXPECT_EQ(54u, u32(10));
    EXPECT_EQ(40u, u32(14));
    EXPECT_EQ(2u, u32(18));
    // A negative height marks the rows as stored top-down, so the readback's row order can be
    // kept.
    EXPECT_EQ(static_cast<std::uint32_t>(-2), u32(22));
    EXPECT_EQ(0x00200001u, u32(26)); // one plane, 32 bits
    EXPECT_EQ(16u, u32(34));
    const std::vector<std::uint8_t> body(bmp.begin() + 54, bmp.end());
    // Red and blue change places, the source's fourth byte 9 becomes 255, and the 0xEE row padding
    // is dropped.
    EXPECT_EQ((std::vector<std::uint8_t>{3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255, 12, 11, 10, 255}), body);
}

// The process id keeps test processes running at once apart. Anything left under the same name is
// removed first, because a capture refuses to write over an existing file. The caller deletes the
// folder when done.
std::filesystem::path FreshFolder(const std::string& name)
{
    const auto folder =
        std::filesystem::temp_directory_path() / ("korvan_render_" + name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Holds the renderer as a member, so it is still alive in TearDown and is drained and released
// afterwards by its own destructor.
class FrameLoopTest : public ::testing::Test
{
  protected:
    // Offscreen and on the software adapter, so neither a window nor a graphics card is needed.
    // The debug layer is requested because TearDown reads its messages.
    ClientRendererOptions Options(std::uint32_t width = 64, std::uint32_t height = 48)
    {
        ClientRendererOptions o;
        o.target.offscreen = true;
        o.width = width;
        o.height = height;
        o.warp = true;
        o.debug = true;
        o.vsync = false;
        return o;
    }
    void TearDown() override
    {
        // Without an info queue, for instance when the renderer was never created, there are no
        // messages to judge.
        if (renderer.device.infoQueue)
        {
            const DebugMessageSummary s = CollectDebugMessages(renderer.device.infoQueue);
            EXPECT_EQ(0u, s.errorCount) << (s.messages.empty() ? "" : s.messages[0]);
        }
    }
    // Builds a request whose whole scene is one clear of the output target. The colour is captured
    // by value because the callback runs after this function has returned.
    static ClientFrameRequest Clearing(std::array<float, 4> colour)
    {
        ClientFrameRequest request;
        request.drawScene = [colour](CommandList& list, std::uint32_t, std::uint32_t, std::uint32_t,
                                     SceneFrameTargets& targets)
        { list.clearRenderTargetView(targets.outputTarget, colour); };
        return request;
    }
    ClientRenderer renderer;
};

TEST_F(FrameLoopTest, PresentsFramesWithThreeInFlightAndReportsGpuTimes)
{
    CreateClientRenderer(renderer, Options());
    std::vector<std::uint32_t> slotsSeen;
    ClientFrameRequest request = Clearing({0.2f, 0.4f, 0.6f, 1});
    request.measuringFrames = true;
    constexpr int kFrames = 8;
    for (int n = 0; n < kFrames; ++n)
    {
        // Read before the frame is drawn, since presenting moves the swap chain on to its next
        // buffer.
        slotsSeen.push_back(renderer.swapChain.swapChain->currentBackBufferIndex());
        RenderClientFrame(renderer, request);
    }
    EXPECT_EQ(kFrames, static_cast<int>(renderer.report.presentedFrames));
    EXPECT_EQ((std::vector<std::uint32_t>{0, 1, 2, 0, 1, 2, 0, 1}), slotsSeen);
    // Each slot's last submission is one of the last three signals.
    for (const FrameSlot& slot : renderer.slots)
        EXPECT_GE(slot.fenceValue, renderer.nextFenceValue - 3);
    // A slot's GPU time is read when the slot comes round again.
    EXPECT_EQ(static_cast<std::uint32_t>(kFrames - 3), renderer.gpuSampleCount);
    // The sum includes the largest sample, so it can equal the maximum but not fall below it.
    EXPECT_GE(renderer.gpuMillisecondsSum, renderer.gpuMillisecondsMax);
    EXPECT_GT(renderer.gpuMillisecondsMax, 0.0);
    // Frame numbers start at 0. The eighth frame, number 7, uses slot 1, where frame 4 was the
    // previous one, so 4 is the last frame whose time was read.
    EXPECT_EQ(4u, renderer.lastGpuSampleFrame);
    std::printf("presented %llu frames, GPU ms: mean %.3f max %.3f\n",
                static_cast<unsigned long long>(renderer.report.presentedFrames),
                renderer.gpuMillisecondsSum / renderer.gpuSampleCount, renderer.gpuMillisecondsMax);
}

// Four frames come first so that each of the three slots has been submitted at least once and
// there is real GPU work for the resize to wait for.
TEST_F(FrameLoopTest, ResizeToTheCurrentSizeDoesNothingAnotherSizeDrainsAndRecreates)
{
    CreateClientRenderer(renderer, Options());
    ClientFrameRequest request = Clearing({0, 1, 0, 1});
    for (int n = 0; n < 4; ++n)
        RenderClientFrame(renderer, request);
    const std::uint64_t fenceBefore = renderer.nextFenceValue;
    Resource* backBufferBefore = renderer.slots[0].backBuffer;

    renderer.pendingWidth = 64;
    renderer.pendingHeight = 48;
    renderer.applyPendingResize();
    EXPECT_EQ(0u, renderer.report.resizeCount);
    EXPECT_EQ(fenceBefore, renderer.nextFenceValue); // no drain
    EXPECT_EQ(backBufferBefore, renderer.slots[0].backBuffer);
    // The recorded size is consumed even when it changes nothing, so the same request is not
    // looked at again.
    EXPECT_FALSE(renderer.pendingWidth);

    renderer.pendingWidth = 80;
    renderer.pendingHeight = 30;
    renderer.applyPendingResize();
    EXPECT_EQ(1u, renderer.report.resizeCount);
    EXPECT_EQ(fenceBefore + 1, renderer.nextFenceValue); // drained
    // nextFenceValue is the value the next signal will use, so the drain signalled exactly
    // fenceBefore and waited for it.
    EXPECT_GE(renderer.fence->completedValue(), fenceBefore);
    EXPECT_EQ(80u, renderer.report.width);
    for (const FrameSlot& slot : renderer.slots)
    {
        // After the drain no slot has work outstanding, so its fence value goes back to 0. The
        // back-buffer pointers belong to the swap chain and must be fetched again after its
        // buffers are resized.
        EXPECT_EQ(0u, slot.fenceValue);
        EXPECT_EQ(80u, slot.backBuffer->desc().width);
        EXPECT_EQ(30u, slot.backBuffer->desc().height);
    }
    EXPECT_EQ(80u, renderer.depthTarget->desc().width);
    EXPECT_EQ(30u, renderer.depthTarget->desc().height);
    EXPECT_EQ(80u, renderer.glow->width());
    EXPECT_EQ(30u, renderer.glow->height());
    for (int n = 0; n < 4; ++n)
        RenderClientFrame(renderer, request);
    EXPECT_EQ(8u, renderer.report.presentedFrames);
}

TEST_F(FrameLoopTest, ModernLightingDrawsWorldFramesAndRedoesOnlyWhatChanged)
{
    CreateClientRenderer(renderer, Options());
    const ModernSettings high = ModernLightingPreset(2);
    EXPECT_EQ("", ApplyClientLighting(renderer, 0, high, 100));
    EXPECT_EQ(nullptr, renderer.modernScene); // Original makes no modern scene

    EXPECT_EQ("", ApplyClientLighting(renderer, 1, high, 50));
    ASSERT_NE(nullptr, renderer.modernScene);
    EXPECT_TRUE(renderer.modernScene->isConfigured());
    // Half of the 64-pixel client width, from the render scale of 50.
    EXPECT_EQ(32u, renderer.modernScene->sceneWidth());
    const std::uint32_t built = renderer.modernScene->targetGenerations();
    EXPECT_EQ("", ApplyClientLighting(renderer, 1, high, 50)); // the same again: nothing redone
    EXPECT_EQ(built, renderer.modernScene->targetGenerations());

    // A world frame runs the modern hooks: the scene marks itself and the finish tone maps.
    ClientFrameRequest request;
    request.worldEntered = true;
    bool modernFlag = false;
    request.drawScene = [&](CommandList& list, std::uint32_t, std::uint32_t, std::uint32_t, SceneFrameTargets& targets)
    {
        modernFlag = (targets.flags & kSceneFlagModernLighting) != 0 && targets.finish && targets.modernLighting;
        // The scene callback itself calls finish; the renderer supplies it through the targets.
        targets.finish(list);
    };
    RenderClientFrame(renderer, request);
    EXPECT_TRUE(modernFlag);
    EXPECT_EQ(1u, renderer.report.modernWorldFrames);
    // The client's resize makes the targets again at the new size.
    renderer.pendingWidth = 80;
    renderer.pendingHeight = 30;
    renderer.applyPendingResize();
    EXPECT_EQ(40u, renderer.modernScene->sceneWidth());

    // Original again: the scene loses its targets and world frames draw the original way.
    EXPECT_EQ("", ApplyClientLighting(renderer, 0, high, 50));
    // The object is kept without targets, so a later modern mode can use it again.
    EXPECT_FALSE(renderer.modernScene->isConfigured());
    ClientFrameRequest original = Clearing({0, 0, 0, 1});
    original.worldEntered = true;
    RenderClientFrame(renderer, original);
    EXPECT_EQ(1u, renderer.report.modernWorldFrames);
    // An unknown mode is a caller's mistake and throws, unlike a modern scene that cannot be made,
    // which is reported through the returned text.
    EXPECT_THROW(ApplyClientLighting(renderer, 3, high, 50), std::runtime_error);
}

TEST_F(FrameLoopTest, SceneQualityDrawsOriginalWorldFramesAndGivesWayToModernLighting)
{
    CreateClientRenderer(renderer, Options());
    ASSERT_NE(nullptr, renderer.sceneQuality);
    EXPECT_FALSE(renderer.sceneQuality->isConfigured()); // 1 sample at 100 %
    // The answer may be lower than the request: 8 samples asked for become 4 here.
    EXPECT_EQ(4, SupportedSceneSampleCount(renderer, 8));

    EXPECT_EQ("", ApplySceneQuality(renderer, {4, 50}));
    ASSERT_TRUE(renderer.sceneQuality->isConfigured());
    EXPECT_EQ(32u, renderer.sceneQuality->sceneWidth());
    std::uint32_t samples = 0;
    bool finishFirst = false;
    ClientFrameRequest request;
    request.worldEntered = true;
    request.drawScene = [&](CommandList& list, std::uint32_t, std::uint32_t, std::uint32_t, SceneFrameTargets& targets)
    {
        samples = targets.flags & kSceneFlagSampleCountMask;
        finishFirst = targets.finishBeforeOverlays;
        targets.restoreMainTarget(list);
        // The same callback also draws the front-end frame below, where finish may be empty, and
        // calling an empty std::function throws.
        if (targets.finish)
            targets.finish(list);
        targets.restoreMainTarget(list);
    };
    RenderClientFrame(renderer, request);
    EXPECT_EQ(4u, samples);
    EXPECT_TRUE(finishFirst);
    // The front end is drawn without it.
    request.worldEntered = false;
    // Cleared so that the 1 expected next must come from the new frame and not from the world
    // frame before it.
    samples = 0;
    RenderClientFrame(renderer, request);
    EXPECT_EQ(1u, samples);

    // A resize keeps the scale.
    renderer.pendingWidth = 80;
    renderer.pendingHeight = 30;
    renderer.applyPendingResize();
    EXPECT_EQ(40u, renderer.sceneQuality->sceneWidth());
    // The modern lighting takes the world over: no scene quality targets meanwhile.
    EXPECT_EQ("", ApplyClientLighting(renderer, 1, ModernLightingPreset(2), 50));
    EXPECT_FALSE(renderer.sceneQuality->isConfigured());
    EXPECT_EQ("", ApplyClientLighting(renderer, 0, ModernLightingPreset(2), 50));
    // No new ApplySceneQuality call was made: the renderer remembers the requested 4 samples at 50
    // % while modern lighting is on and builds the targets again from them.
    EXPECT_TRUE(renderer.sceneQuality->isConfigured());
    EXPECT_THROW(ApplySceneQuality(renderer, {3, 50}), std::runtime_error);
    // An invalid sample count is refused before the existing targets are touched.
    EXPECT_TRUE(renderer.sceneQuality->isConfigured());
}

TEST_F(FrameLoopTest, PreviewCaptureWritesThePictureOnceAndNeverOverwrites)
{
    const auto folder = FreshFolder("capture");
    ClientRendererOptions options = Options(16, 8);
    options.verifyPreview = true;
    options.capturePath = (folder / "frame.bmp").string();
    CreateClientRenderer(renderer, options);

    RenderClientFrame(renderer, Clearing({1.0f, 0.5f, 0.0f, 1}));
    RenderClientFrame(renderer, Clearing({0.0f, 0.0f, 1.0f, 1})); // the preview is taken once
    renderer.drainGpuQueue();
    VerifyPreviewReadback(renderer.captures, true, options.capturePath, false);
    EXPECT_TRUE(renderer.captures.results.previewRasterVerified);
    EXPECT_EQ(16u * 8u, renderer.captures.results.previewNonbackgroundPixels);

    const std::vector<std::uint8_t> bmp = ReadFile(options.capturePath);
    ASSERT_EQ(54u + 16u * 8u * 4u, bmp.size());
    for (std::size_t at = 54; at < bmp.size(); at += 4)
    {
        ASSERT_EQ(0, bmp[at]) << at;       // blue
        // 0.5 * 255 is 127.5, so the stored level may be 127 or 128.
        ASSERT_NEAR(128, bmp[at + 1], 1);  // green
        ASSERT_EQ(255, bmp[at + 2]) << at; // red
        ASSERT_EQ(255, bmp[at + 3]) << at;
    }

    // The temporary stream closes at the end of the statement, so the file exists with its
    // contents before the capture tries to create it.
    std::ofstream(folder / "taken.bmp") << "keep";
    const std::string text =
        ThrownText([&] { VerifyPreviewReadback(renderer.captures, true, folder / "taken.bmp", false); });
    // Just the start is compared, because the text ends in a system error number.
    EXPECT_THAT(text, ::testing::StartsWith("Cannot create GPU capture; destination must not exist; Win32="));
    const std::vector<std::uint8_t> kept = ReadFile(folder / "taken.bmp");
    EXPECT_EQ("keep", std::string(kept.begin(), kept.end()));
    std::filesystem::remove_all(folder);
}

// A ramp turns black into (10, 10, 10), so that colour counts as empty when the capture carries
// the ramp and as visible when it does not. The colour (6, 10, 19) counts as background without
// any ramp.
TEST_F(FrameLoopTest, EmptyPreviewsFailEvenWhenAColourRampLiftsTheirBlack)
{
    ClientRendererOptions options = Options(16, 16);
    options.verifyPreview = true;
    CreateClientRenderer(renderer, options);
    struct Case
    {
        std::array<float, 4> clear;
        bool ramp;
        bool visible;
    };
    const GammaRamp ramp = BuildGammaRamp(1.0); // black becomes 10, 10, 10
    for (const Case& c :
         {Case{{0, 0, 0, 1}, false, false}, Case{{10 / 255.0f, 10 / 255.0f, 10 / 255.0f, 1}, true, false},
          Case{{6 / 255.0f, 10 / 255.0f, 19 / 255.0f, 1}, false, false},
          Case{{10 / 255.0f, 10 / 255.0f, 10 / 255.0f, 1}, false, true}})
    {
        // A preview is taken once per set of captures, so each case needs a new set. The ramp is
        // put in by hand because these frames are cleared straight to the already lifted colour
        // and no correction pass runs.
        renderer.captures = FrameCaptures{};
        if (c.ramp)
            renderer.captures.previewRamp.emplace(std::to_array(ramp.entries));
        RenderClientFrame(renderer, Clearing(c.clear));
        renderer.drainGpuQueue();
        const std::string text =
            ThrownText([&] { VerifyPreviewReadback(renderer.captures, false, {}, false); });
        EXPECT_EQ(c.visible ? "(no exception)" : "Preview GPU readback contains no visible model pixels",
                  text)
            << c.clear[0] << " ramp " << c.ramp;
    }
}

TEST_F(FrameLoopTest, LoginSceneDepthCoverageIsRequiredUnlessNoModelIsExpected)
{
    ClientRendererOptions options = Options(16, 16);
    options.verifyPreview = true;
    options.loginScene = true;
    CreateClientRenderer(renderer, options);
    // All 256 pixels are white and pass the colour check, but a clear writes no geometry into the
    // depth buffer, so coverage is 0 and below the 1% limit.
    RenderClientFrame(renderer, Clearing({1, 1, 1, 1}));
    renderer.drainGpuQueue();
    EXPECT_EQ("Source scene geometry covers less than 1% of the render target",
              ThrownText([&] { VerifyPreviewReadback(renderer.captures, false, {}, true); }));
    EXPECT_EQ(0u, renderer.captures.results.loginDepthVerifiedGeometryPixels);
    // The flag is read during verification, so the same captures can be checked again without
    // drawing another frame.
    renderer.captures.previewFlags.noCharacterModelExpected = true;
    VerifyPreviewReadback(renderer.captures, false, {}, true);
    EXPECT_TRUE(renderer.captures.results.previewRasterVerified);

    FrameCaptures none;
    EXPECT_EQ("No rendered frame available for preview verification",
              ThrownText([&] { VerifyPreviewReadback(none, false, {}, false); }));
}

TEST_F(FrameLoopTest, GammaRampCorrectsTheFrameAndALiftedBlackFrameStillFails)
{
    ClientRendererOptions options = Options(8, 8);
    options.verifyPreview = true;
    CreateClientRenderer(renderer, options);
    ClientFrameRequest request = Clearing({128 / 255.0f, 1.0f, 0.0f, 1});
    // Without the option no ramp runs, and the targets are first made by a corrected frame.
    RenderClientFrame(renderer, request);
    EXPECT_FALSE(renderer.colorCorrection->targetsAllocated());
    renderer.drainGpuQueue();
    renderer.captures = FrameCaptures{};
    request.gammaOption = 2;
    request.gamma = 1.0;
    // Five frames reach every slot at least once and two of them twice, so an upload count of 1
    // shows that the second visit wrote nothing.
    for (int n = 0; n < 5; ++n)
        RenderClientFrame(renderer, request);
    renderer.drainGpuQueue();
    // An unchanged ramp is written once into each slot's buffer.
    for (std::uint32_t slot = 0; slot < 3; ++slot)
        EXPECT_EQ(1u, renderer.colorCorrection->rampUploads(slot)) << slot;
    const GammaRamp ramp = BuildGammaRamp(1.0);
    {
        ReadbackCopy& preview = renderer.captures.previewColour;
        void* data = nullptr;
        const Range all{0, static_cast<std::size_t>(preview.totalBytes)};
        ASSERT_EQ(kOk, preview.buffer->map(0, &all, &data));
        const auto* p = static_cast<const std::uint8_t*>(data);
        // The pass writes entry / 65535 into the 8-bit target.
        const auto stored = [](std::uint16_t entry) { return (entry * 255 + 32767) / 65535; };
        EXPECT_EQ(stored(ramp.entries[128]), p[0]);
        EXPECT_EQ(stored(ramp.entries[255]), p[1]);
        EXPECT_EQ(stored(ramp.entries[0]), p[2]);
        EXPECT_EQ(255, p[3]);
        preview.buffer->unmap(0, nullptr);
    }
    VerifyPreviewReadback(renderer.captures, false, {}, false);

    // The ramp lifts black to 10: an empty frame is still reported as empty.
    renderer.captures = FrameCaptures{};
    request = Clearing({0, 0, 0, 1});
    request.gammaOption = 2;
    request.gamma = 1.0;
    RenderClientFrame(renderer, request);
    renderer.drainGpuQueue();
    EXPECT_EQ("Preview GPU readback contains no visible model pixels",
              ThrownText([&] { VerifyPreviewReadback(renderer.captures, false, {}, false); }));

    request.gammaOption = 3;
    request.gamma = 1.15;
    // Three frames in a row visit each slot once, which adds one upload of the new ramp to the one
    // already counted.
    for (int n = 0; n < 3; ++n)
        RenderClientFrame(renderer, request);
    for (std::uint32_t slot = 0; slot < 3; ++slot)
        EXPECT_EQ(2u, renderer.colorCorrection->rampUploads(slot)) << slot;
}

TEST_F(FrameLoopTest, SnapshotRegionsAreCopiedFromTheFinishedFrameAndHashed)
{
    // 256 x 256: the hovered login button of the older layout is region 3 at (139, 131), 65 x 25.
    ClientRendererOptions options = Options(256, 256);
    options.verifyPreview = true;
    CreateClientRenderer(renderer, options);
    // The request holds a plain pointer to it, so it must stay alive until RenderClientFrame
    // returns.
    UiFrameSnapshot snapshot;
    snapshot.loginScreenShown = true;
    snapshot.hoveredButton = 2;
    ClientFrameRequest request = Clearing({100 / 255.0f, 20 / 255.0f, 0, 1});
    request.snapshot = &snapshot;
    request.regionLayout.actionAvailable = [](std::int32_t) { return true; };
    RenderClientFrame(renderer, request);
    renderer.drainGpuQueue();
    ReadUiSnapshotRegions(renderer.captures);
    ASSERT_TRUE(renderer.captures.regions[3].buffer);
    EXPECT_EQ(65u, renderer.captures.regions[3].footprint.footprint.width);
    EXPECT_EQ(25u, renderer.captures.regions[3].footprint.footprint.height);
    // The 64-bit FNV-1a hash, fed red, green and blue of each pixel. Alpha is left out, and so is
    // the row padding of the copy: 65 pixels take 260 bytes in a row aligned to 256.
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (int pixel = 0; pixel < 65 * 25; ++pixel)
        for (std::uint8_t byte : {100, 20, 0})
            hash = (hash ^ byte) * 0x100000001B3ull;
    EXPECT_EQ(hash, renderer.captures.results.uiSnapshotHashes[3]);
    EXPECT_EQ(65u * 25u, renderer.captures.results.uiSnapshotVisiblePixels[3]);
    EXPECT_EQ(0u, renderer.captures.results.uiSnapshotHashes[2]); // no readback, nothing recorded
}

TEST(ColorCorrectionChecks, IdentityRampsAndBudgets)
{
    ColorRamp exact{}, low{};
    for (std::uint32_t i = 0; i < 256; ++i)
    {
        // 255 * 257 is 65535, full scale, so each level maps to itself. With a factor of 256 the
        // top entry is 65280 and white would come out as 254, so that ramp is not an identity.
        exact[i] = static_cast<std::uint16_t>(i * 257);
        low[i] = static_cast<std::uint16_t>(i * 256);
    }
    EXPECT_TRUE(ColorRampIsIdentity(exact));
    EXPECT_FALSE(ColorRampIsIdentity(low));
    EXPECT_FALSE(ColorRampIsIdentity(std::to_array(BuildGammaRamp(1.0).entries)));
    EXPECT_EQ("Color correction requires a graphics device",
              ThrownText([] { ColorCorrection none(nullptr); }));

    ClientDevice device;
    CreateDeviceAdapter(device, true, true);
    {
        // Its worker may still be making the pipeline when it goes: the destructor waits for it.
        ColorCorrection prepared(device.device.get());
        prepared.preparePipeline();
        // A second request while the first may still be running must be harmless.
        prepared.preparePipeline();
    }
    ColorCorrection correction(device.device.get());
    // The first size is empty and the second is one past Direct3D 12's 16384 texture limit. 8192 x
    // 8192 is within that limit per side and is refused for its area.
    for (auto [w, h] : {std::pair{0u, 720u}, {16385u, 1u}, {8192u, 8192u}})
        EXPECT_EQ("Per-client color targets exceed the render budget",
                  ThrownText([&] { correction.resize(w, h); }));
    // No targets exist before the first accepted resize, so even slot 0 is invalid. Afterwards the
    // valid slots are 0 to 2, which is why 3 is refused below.
    EXPECT_EQ("Invalid per-client color frame", ThrownText([&] { correction.targetHandle(0); }));
    correction.resize(4, 4);
    EXPECT_EQ("Invalid per-client color frame", ThrownText([&] { correction.targetHandle(3); }));
    EXPECT_EQ("Invalid per-client color submission",
              ThrownText([&] { correction.submit(nullptr, 0, {}, exact); }));
    EXPECT_EQ(0u, CollectDebugMessages(device.infoQueue).errorCount);
}

} // namespace
} // namespace native
