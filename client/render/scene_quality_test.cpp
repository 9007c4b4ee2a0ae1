/*
 * Checks the arithmetic and the fitting rules behind the scene quality settings without a GPU. The
 * first test covers table positions, labels and scaled sizes, the second the memory budget on its
 * own, and the third the budget together with a device's supported sample counts, which a small
 * predicate stands in for.
 */
#include "client/render/scene_quality.h"

#include "client/render/thrown_text_test_support.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// Sample counts 1 and 8 are the ends 0 and 3 of their table, and scales 50 and 200 are the ends 0
// and 6 of theirs. A value between valid entries, such as 3 samples or 110 %, throws instead of
// being rounded to a neighbour.
TEST(SceneQualityRules, IndicesLabelsAndScaledExtents)
{
    EXPECT_EQ(MsaaSampleCountIndex(1), 0u);
    EXPECT_EQ(MsaaSampleCountIndex(8), 3u);
    EXPECT_EQ(RenderScaleIndex(50), 0u);
    EXPECT_EQ(RenderScaleIndex(200), 6u);
    EXPECT_EQ(MsaaSampleCountLabel(1), u"Off");
    EXPECT_EQ(MsaaSampleCountLabel(2), u"2x");
    EXPECT_EQ(MsaaSampleCountLabel(8), u"8x");
    EXPECT_EQ(RenderScaleLabel(50), u"50%");
    EXPECT_EQ(RenderScaleLabel(175), u"175%");
    EXPECT_EQ(test::ThrownText([] { MsaaSampleCountIndex(3); }), "Invalid MSAA sample count");
    EXPECT_EQ(test::ThrownText([] { MsaaSampleCountLabel(0); }), "Invalid MSAA sample count");
    EXPECT_EQ(test::ThrownText([] { RenderScaleIndex(110); }), "Invalid render scale");
    EXPECT_EQ(test::ThrownText([] { RenderScaleLabel(110); }), "Invalid render scale");

    EXPECT_EQ(ScaledExtent(1920, 50), 960u);
    EXPECT_EQ(ScaledExtent(1, 50), 1u); // never below one texel
    EXPECT_EQ(ScaledExtent(3840, 200), 7680u);
    EXPECT_EQ(test::ThrownText([] { ScaledExtent(100, 0); }), "Invalid scene scale");
}

TEST(SceneQualityRules, TheBudgetTakesSamplesBeforeScaleAndNeverScalesBelow100)
{
    struct Case
    {
        std::uint32_t width, height;
        SceneQualitySettings asked, fitted;
    };
    // The sizes follow from scaled width * scaled height * samples * 8 bytes. The last case starts
    // at 8192 * 8192 * 8 * 8 = 4,294,967,296, which would wrap to 0 in 32 bits and seem to fit; 2
    // samples bring it to 1,073,741,824. For 10240x4320, 175 % still needs 1,083,801,600 and is
    // refused, so 150 % is taken.
    for (const Case& c : {
             Case{3840, 2160, {8, 200}, {4, 200}},  // 2,123,366,400 bytes halve to 1,061,683,200
             Case{2560, 1440, {8, 200}, {8, 200}},  // 943,718,400 bytes fit
             Case{7680, 4320, {2, 200}, {1, 200}},  // one sample, and the scale stays
             Case{8192, 4320, {1, 200}, {1, 175}},  // 1,132,462,080 bytes at 200 %
             Case{10240, 4320, {1, 200}, {1, 150}},
             Case{16384, 16384, {8, 50}, {2, 50}},  // below 100 % the scale is never touched
         })
    {
        const SceneQualitySettings fitted = FitSceneQualityBudget(c.width, c.height, c.asked);
        EXPECT_EQ(fitted, c.fitted) << c.width << "x" << c.height << " " << c.asked.msaa << " "
                                    << c.asked.renderScale << " -> " << fitted.msaa << " " << fitted.renderScale;
    }
    // 640x480 is far below the budget, so these throws show that the settings are validated even
    // when nothing needs to be lowered.
    EXPECT_EQ(test::ThrownText([] { FitSceneQualityBudget(640, 480, {3, 100}); }),
              "Invalid D3D12 scene quality settings");
    EXPECT_EQ(test::ThrownText([] { FitSceneQualityBudget(640, 480, {4, 110}); }),
              "Invalid D3D12 scene quality settings");
}

TEST(SceneQualityRules, TheDeviceIsAskedAgainAfterTheBudgetHalvedTheSamples)
{
    // A device with 1 and 4 samples only (the software rasteriser).
    const auto oneOrFour = [](std::int32_t count) { return count == 1 || count == 4; };
    EXPECT_EQ(FitSceneQuality(1920, 1080, {8, 100}, oneOrFour), (SceneQualitySettings{4, 100}));
    EXPECT_EQ(FitSceneQuality(1920, 1080, {2, 100}, oneOrFour), (SceneQualitySettings{1, 100}));
    // 4 samples at 200 % of 4096x2160 exceed the budget; the budget's 2 is not on this device.
    EXPECT_EQ(FitSceneQualityBudget(4096, 2160, {4, 200}), (SceneQualitySettings{2, 200}));
    // 8192 * 4320 * 4 * 8 is 1,132,462,080 bytes, so the budget halves 4 samples to 2. The device
    // must then be asked again, and its answer lowers 2 to 1.
    EXPECT_EQ(FitSceneQuality(4096, 2160, {4, 200}, oneOrFour), (SceneQualitySettings{1, 200}));
    const auto every = [](std::int32_t) { return true; };
    // With a device that takes every count, the budget's 2 stands, which shows that the drop to 1
    // above came from the device.
    EXPECT_EQ(FitSceneQuality(4096, 2160, {4, 200}, every), (SceneQualitySettings{2, 200}));
}

} // namespace
} // namespace native
