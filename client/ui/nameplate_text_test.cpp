/*
 * Pins down the numbers behind nameplate text: cell size, style values, raster layout, fallback
 * fonts and the blur. The raster tests build a format for one cell size, rasterize a short text
 * with it and then walk the RGBA bytes, counting pixels rather than comparing images, so small
 * glyph differences do not fail them. Refused input is checked by its exact message, which ErrorOf
 * turns into a string.
 */
#include "client/ui/nameplate_text.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace native
{
namespace
{

// Returns the message of a std::exception, or a marker when the call returns normally, so success
// and failure compare alike; an exception of another type passes through and fails the test.
std::string ErrorOf(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "(no error)";
}

TEST(NameplateCellSize, FollowsScreenDpiAndScale)
{
    // 1080 / 768 = 1.406 beats 96 / 96, and 13 x 1.406 = 18.3 rounds to 18. At 144 DPI the factor
    // 1.5 wins: 19.5 rounds to 20.
    EXPECT_EQ(18u, NameplateCellSize({1, 100}, 1080, 96));
    EXPECT_EQ(20u, NameplateCellSize({1, 100}, 1080, 144));
    EXPECT_EQ(11u, NameplateCellSize({1, 80}, 600, 96)); // 10.4 raised
    EXPECT_EQ(13u, NameplateCellSize({0, 150}, 2160, 192));
    EXPECT_EQ(13u, NameplateCellSize({2, 100}, 700, 0));
    // 20000 / 768 is about 26 but is limited to 6, so 13 x 1.5 x 6 = 117, which the upper cell
    // limit cuts to 96.
    EXPECT_EQ(96u, NameplateCellSize({2, 150}, 20000, 96));

    EXPECT_EQ(u"High readability", NameplateStyleName(2));
    EXPECT_EQ(u"Original", NameplateStyleName(0));
    EXPECT_EQ(u"-5%", FormatPercent(-5));
    EXPECT_EQ(u"150%", FormatPercent(150));
}

TEST(NameplateStyleParameters, EmphasisRaisesOutlineAndGlow)
{
    const NameplateStyle plain = NameplateStyleParameters(false);
    const NameplateStyle strong = NameplateStyleParameters(true);
    EXPECT_FLOAT_EQ(0.04f, plain.outlineRadius);
    EXPECT_FLOAT_EQ(0.35f, plain.outlineOpacity);
    EXPECT_FLOAT_EQ(0.05f, strong.outlineRadius);
    EXPECT_FLOAT_EQ(0.7f, strong.outlineOpacity);
    EXPECT_FLOAT_EQ(0.95f, strong.glowOpacity);
    EXPECT_EQ(0.0f, strong.shadowOpacity);
    // 10 and 97 lie just outside the accepted range; 11 and 96 below are its ends and must still
    // work.
    EXPECT_EQ("Nameplate cell size is out of range", ErrorOf([] { NameplateTextFormat::highReadability(10, false); }));
    EXPECT_EQ("Nameplate cell size is out of range", ErrorOf([] { NameplateTextFormat::highReadability(97, false); }));
    EXPECT_EQ(11, NameplateTextFormat::highReadability(11, false)->cell());
    EXPECT_FALSE(NameplateTextFormat::highReadability(96, false)->emphasised());
    EXPECT_TRUE(NameplateTextFormat::highReadability(18, true)->emphasised());
    // 11 x 0.88: the font is smaller than its cell.
    EXPECT_FLOAT_EQ(9.68f, NameplateTextFormat::highReadability(11, false)->fontSize());
}

TEST(RasterizeNameplate, BareTextHasAMarginOfTwoAndWhiteCoverage)
{
    auto format = NameplateTextFormat::highReadability(18, false);
    const NameplateRaster r = RasterizeNameplate(*format, u"Aldric", false);
    EXPECT_EQ(2, r.margin);
    EXPECT_EQ(r.textWidth + 4, r.width);
    EXPECT_EQ(r.textHeight + 4, r.height);
    // Stops the test here on a wrong size, since the loop below reads four bytes per pixel.
    ASSERT_EQ(std::size_t(r.width) * r.height * 4, r.pixels.size());
    int covered = 0;
    for (std::size_t p = 0; p < r.pixels.size(); p += 4)
    {
        const std::uint8_t* px = &r.pixels[p];
        if (px[3] == 0)
            EXPECT_EQ(0, px[0] | px[1] | px[2]); // transparent pixels are black
        else
        {
            ++covered;
            EXPECT_EQ(255, px[0]);
            EXPECT_EQ(px[0], px[2]);
        }
    }
    // Without this an image with no text at all would pass the loop.
    EXPECT_GT(covered, 40);
}

TEST(RasterizeNameplate, EffectsWidenTheMarginAndDarkenTheRim)
{
    auto format = NameplateTextFormat::highReadability(18, true);
    const NameplateRaster r = RasterizeNameplate(*format, u"Aldric");
    EXPECT_EQ(10, r.margin); // glow sigma 2.88: ceil(8.64) + 1
    // Around the text the glow gives alpha where the colour share is below white.
    int rim = 0;
    for (std::size_t p = 0; p < r.pixels.size(); p += 4)
        if (r.pixels[p + 3] > 0 && r.pixels[p] < 128)
            ++rim;
    EXPECT_GT(rim, 100);

    EXPECT_EQ("Nameplate text is empty or exceeds its bounded source field",
              ErrorOf([&] { RasterizeNameplate(*format, u""); }));
    // One unit over the limit of 1024.
    EXPECT_EQ("Nameplate text is empty or exceeds its bounded source field",
              ErrorOf([&] { RasterizeNameplate(*format, std::u16string(1025, u'i')); }));
    auto large = NameplateTextFormat::highReadability(96, true);
    // 1024 units pass the length check, so it is the width of the drawn text that is refused.
    EXPECT_EQ("Nameplate exceeds the texture size bound",
              ErrorOf([&] { RasterizeNameplate(*large, std::u16string(1024, u'W')); }));
    // The same format still draws after a refusal.
    EXPECT_EQ("(no error)", ErrorOf([&] { RasterizeNameplate(*large, u"Wide"); }));
}

TEST(RasterizeNameplate, HangulIsDrawnFromAFallbackFont)
{
    auto format = NameplateTextFormat::highReadability(18, false);
    const NameplateRaster r = RasterizeNameplate(*format, u"\uD55C\uAE00", false);
    int covered = 0;
    // Starts at byte 3 to read only alpha; each comparison adds 0 or 1.
    for (std::size_t p = 3; p < r.pixels.size(); p += 4)
        covered += r.pixels[p] > 128;
    EXPECT_GT(covered, 30);
    // These names need both font families installed where the test runs.
    EXPECT_NE(std::string::npos, format->fontFileFor(u'A').find("LiberationSans-Bold"));
    EXPECT_NE(std::string::npos, format->fontFileFor(u'\uD55C').find("NotoSansCJK"));
}

TEST(GaussianBlurPlane, KeepsMassInsideAndCopiesWithoutSigma)
{
    std::vector<float> plane(11 * 11, 0.0f);
    // Five pixels from every edge, far enough at sigma 1 for practically no weight to fall
    // outside.
    plane[5 * 11 + 5] = 1.0f;
    EXPECT_EQ(plane, GaussianBlurPlane(plane, 11, 11, 0.0f));
    const std::vector<float> blurred = GaussianBlurPlane(plane, 11, 11, 1.0f);
    float sum = 0.0f;
    for (float v : blurred)
        sum += v;
    EXPECT_NEAR(1.0f, sum, 1e-4f);
    // Left of and above the centre: both passes must use the same weights.
    EXPECT_FLOAT_EQ(blurred[5 * 11 + 4], blurred[4 * 11 + 5]);
    // At the edge the taps outside are lost (no renormalisation).
    std::vector<float> edge(11 * 11, 0.0f);
    // In a corner each axis keeps the centre tap and one side, about 0.7 of the weight, so about
    // 0.49 remains.
    edge[0] = 1.0f;
    float edgeSum = 0.0f;
    for (float v : GaussianBlurPlane(edge, 11, 11, 1.0f))
        edgeSum += v;
    EXPECT_LT(edgeSum, 0.5f);
}

} // namespace
} // namespace native
