#include "client/render/client_renderer.h"
#include "client/render/original_glow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace native
{
namespace
{

using namespace platform::gpu;

std::string Thrown(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "(no exception)";
}

TEST(OriginalGlowChecks, QualityModesBudgetsAndUnsizedUse)
{
    struct Case
    {
        std::uint32_t quality;
        std::uint8_t mode;
        bool blur;
    };
    for (const Case& c : {Case{0, 6, false}, Case{1, 6, true}, Case{2, 6, true}, Case{2, 3, false},
                          Case{2, 4, false}, Case{1, 0, true}})
        EXPECT_EQ(c.blur, GlowNeedsBlur(c.quality, c.mode)) << c.quality << " " << int(c.mode);
    EXPECT_EQ("Original Options Glow quality must be 0..2", Thrown([] { GlowNeedsBlur(3, 6); }));
    EXPECT_EQ("Original Glow requires a graphics device", Thrown([] { OriginalGlow none(nullptr); }));

    ClientDevice device;
    CreateDeviceAdapter(device, true, true);
    OriginalGlow glow(device.device.get());
    EXPECT_EQ("Invalid original Glow frame", Thrown([&] { glow.targetHandle(0); }));
    for (auto [w, h] : {std::pair{1u, 1000u}, {1000u, 1u}, {16385u, 2u}, {7680u, 4320u}})
        EXPECT_EQ("Original Glow targets exceed the render budget", Thrown([&] { glow.resize(w, h); }))
            << w << "x" << h;
    EXPECT_EQ(0u, glow.width()); // refused sizes leave the effect unsized

    // Half-size images use integer division.
    glow.resize(1281, 5);
    EXPECT_FALSE(glow.imagesAllocated()); // made by the first frame that asks for one
    EXPECT_EQ("Invalid original Glow frame", Thrown([&] { glow.imageDesc(0); }));
    glow.targetHandle(1);
    EXPECT_EQ(1281u, glow.imageDesc(3).width);
    EXPECT_EQ(640u, glow.imageDesc(4).width);
    EXPECT_EQ(2u, glow.imageDesc(5).height);
    EXPECT_EQ("Invalid original Glow frame", Thrown([&] { glow.targetHandle(3); }));
    EXPECT_NE(glow.targetHandle(0).ptr, glow.targetHandle(1).ptr);
    EXPECT_EQ("Original Glow targets exceed the render budget", Thrown([&] { glow.resize(16385, 2); }));
    EXPECT_EQ(1281u, glow.width()); // a refused resize keeps the previous images
    EXPECT_EQ(1281u, glow.imageDesc(0).width);
    glow.resize(64, 33); // existing images are remade at once
    EXPECT_EQ(32u, glow.imageDesc(7).width);
    EXPECT_EQ(16u, glow.imageDesc(8).height);
    EXPECT_EQ("Original Glow requires commands and a destination",
              Thrown([&] { glow.apply(nullptr, 0, glow.targetHandle(0), 1, 6); }));
    EXPECT_EQ(0u, CollectDebugMessages(device.infoQueue).errorCount);
}

// One channel through the blur of a uniform picture: the side taps that land inside the
// half-size image and the centre tap accumulated into an 8-bit target (rounded after each),
// then scene + blurred x blurred.
int ExpectedChannel(int scene, std::uint32_t quality, int sideTaps)
{
    const double side = quality == 1 ? 22 / 255.0 : 44 / 255.0;
    const double centre = quality == 1 ? 17 / 255.0 : 35 / 255.0;
    const double c = scene / 255.0;
    double accumulated = 0;
    std::vector<double> weights(static_cast<std::size_t>(sideTaps), side);
    weights.push_back(centre);
    for (double weight : weights)
        accumulated = std::round(std::min(1.0, accumulated + c * weight) * 255.0) / 255.0;
    return static_cast<int>(std::round(std::min(1.0, c + accumulated * accumulated) * 255.0));
}

class GlowFrameTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ClientRendererOptions o;
        o.target.offscreen = true;
        o.width = 16;
        o.height = 16;
        o.warp = true;
        o.debug = true;
        o.vsync = false;
        o.verifyPreview = true;
        CreateClientRenderer(renderer, o);
    }
    void TearDown() override
    {
        const DebugMessageSummary s = CollectDebugMessages(renderer.device.infoQueue);
        EXPECT_EQ(0u, s.errorCount) << (s.messages.empty() ? "" : s.messages[0]);
    }

    // Draws a uniform scene the way the scene recording does: into the bound scene target,
    // then composes Glow into the output target (with the mode given, or the frame's).
    std::array<int, 4> RenderPixel(std::int32_t level, bool world, std::optional<std::uint8_t> mode, int x,
                                   int y)
    {
        ClientFrameRequest request;
        request.worldEntered = world;
        request.glowLevel = level;
        request.drawScene = [this, mode](CommandList& list, std::uint32_t, std::uint32_t, std::uint32_t slot,
                                         SceneFrameTargets& targets)
        {
            const CpuDescriptorHandle scene =
                targets.glow ? targets.glow->targetHandle(slot) : targets.outputTarget;
            list.clearRenderTargetView(scene, kScene);
            if (targets.glow)
            {
                EXPECT_EQ(kGlowScreenKindWorld, targets.glowScreenKind);
                EXPECT_EQ(renderer.backBufferView(slot).ptr, targets.outputTarget.ptr);
                targets.glow->apply(&list, slot, targets.outputTarget, targets.glowQuality,
                                    mode.value_or(targets.glowScreenKind));
            }
            else
            {
                EXPECT_EQ(0u, targets.glowQuality);
            }
        };
        renderer.captures = FrameCaptures{};
        RenderClientFrame(renderer, request);
        renderer.drainGpuQueue();
        ReadbackCopy& preview = renderer.captures.previewColour;
        void* data = nullptr;
        const Range all{0, static_cast<std::size_t>(preview.totalBytes)};
        EXPECT_EQ(kOk, preview.buffer->map(0, &all, &data));
        const auto* p =
            static_cast<const std::uint8_t*>(data) + y * preview.footprint.footprint.rowPitch + x * 4;
        std::array<int, 4> pixel{p[0], p[1], p[2], p[3]};
        preview.buffer->unmap(0, nullptr);
        return pixel;
    }

    static constexpr std::array<float, 4> kScene{102 / 255.0f, 0.0f, 1.0f, 1.0f};
    ClientRenderer renderer;
};

TEST_F(GlowFrameTest, BlurAddsTheSquareOfTheBlurredSceneAndOffLeavesThePicture)
{
    // blurQuality 0: the picture is left as drawn; else the quality whose blur is expected.
    struct Case
    {
        std::int32_t level;
        bool world;
        std::optional<std::uint8_t> mode;
        int blurQuality;
    };
    const Case cases[] = {
        {0, true, {}, 0},
        {2, false, {}, 0}, // only world frames glow
        {2, true, std::uint8_t{3}, 0},
        {2, true, std::uint8_t{4}, 0},
        {1, true, {}, 1},
        {2, true, {}, 2},
    };
    // The centre of the 16 x 16 frame gets all four side taps of the 8 x 8 blur; a corner
    // samples only half-size texels whose two outward taps fall outside and are discarded.
    struct Point
    {
        int x, y, sideTaps;
    };
    for (const Case& c : cases)
        for (const Point& at : {Point{8, 8, 4}, Point{0, 15, 2}})
        {
            // Black stays black, a full channel saturates, alpha is the scene's.
            const int red = c.blurQuality == 0 ? 102 : ExpectedChannel(102, c.blurQuality, at.sideTaps);
            const std::array<int, 4> expected{red, 0, 255, 255};
            const std::array<int, 4> got = RenderPixel(c.level, c.world, c.mode, at.x, at.y);
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(expected[k], got[k], 2) << "level " << c.level << " world " << c.world << " at "
                                                    << at.x << "," << at.y << " channel " << k;
        }
    EXPECT_GT(ExpectedChannel(102, 2, 4), ExpectedChannel(102, 1, 4) + 5);
    EXPECT_GT(ExpectedChannel(102, 1, 4), ExpectedChannel(102, 1, 2) + 2);
}

TEST_F(GlowFrameTest, FramesWithoutTheEffectsAllocateNoTargetsAndALaterGlowFrameDrawsAsBefore)
{
    // Login frames (no world) and world frames with GLOW_LEVEL 0 and no gamma ramp, across a
    // resize, make neither the Glow images nor the colour-correction targets.
    EXPECT_EQ(102, RenderPixel(2, false, {}, 8, 8)[0]);
    EXPECT_EQ(102, RenderPixel(0, true, {}, 8, 8)[0]);
    renderer.pendingWidth = 20;
    renderer.pendingHeight = 20;
    renderer.applyPendingResize();
    renderer.pendingWidth = 16;
    renderer.pendingHeight = 16;
    renderer.applyPendingResize();
    EXPECT_EQ(102, RenderPixel(0, true, {}, 8, 8)[0]);
    EXPECT_FALSE(renderer.glow->imagesAllocated());
    EXPECT_FALSE(renderer.colorCorrection->targetsAllocated());

    // Every slot's first glowing frame makes the images and blurs as it always did.
    for (int frame = 0; frame < 4; ++frame)
        EXPECT_NEAR(ExpectedChannel(102, 2, 4), RenderPixel(2, true, {}, 8, 8)[0], 2) << frame;
    EXPECT_TRUE(renderer.glow->imagesAllocated());
    EXPECT_EQ(16u, renderer.glow->imageDesc(0).width);
    EXPECT_FALSE(renderer.colorCorrection->targetsAllocated());
}

TEST_F(GlowFrameTest, OutOfRangeLevelFailsTheWorldFrame)
{
    ClientFrameRequest request;
    request.worldEntered = true;
    request.glowLevel = 3;
    EXPECT_EQ("Original Options Glow quality must be 0..2",
              Thrown([&] { RenderClientFrame(renderer, request); }));
}

} // namespace
} // namespace native
