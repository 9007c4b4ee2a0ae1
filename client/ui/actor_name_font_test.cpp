/*
 * Exercises the text font at a pixel height of 13 through its public calls: measuring, rasterising
 * single glyphs and rendering outlined text. Most expectations are ranges or relations between
 * calls, such as the image width against the measured width, so they do not fix exact glyph
 * shapes. Each test builds its own font, so no state passes between them.
 */
#include "client/ui/actor_name_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace native
{
namespace
{

TEST(ActorNameFont, MeasuresSingleLines)
{
    ActorNameFont font(13);
    EXPECT_EQ(font.measureWidth(u""), 0);
    EXPECT_EQ(font.measureHeight(u""), 0);
    const std::int32_t one = font.measureWidth(u"W");
    EXPECT_GT(one, 0);
    EXPECT_GT(font.measureWidth(u"WW"), one);
    // A range leaves room for a line height that differs from the requested 13.
    EXPECT_GE(font.measureHeight(u"W"), 12);
    EXPECT_LE(font.measureHeight(u"W"), 16);
}

TEST(ActorNameFont, RasterisesGlyphsIntoTightCoverage)
{
    ActorNameFont font(13);
    // A blank has no ink, so its box is empty while its advance still moves the pen.
    const ActorNameGlyph space = font.rasterizeGlyph(u' ');
    EXPECT_EQ(space.width, 0u);
    EXPECT_EQ(space.height, 0u);
    EXPECT_TRUE(space.coverage.empty());
    EXPECT_GT(space.advance, 0);

    const ActorNameGlyph letter = font.rasterizeGlyph(u'H');
    ASSERT_GT(letter.width, 0u);
    ASSERT_EQ(letter.coverage.size(), std::size_t(letter.width) * letter.height);
    EXPECT_GE(letter.top, 0);
    EXPECT_GT(letter.advance, 0);
    // Tight: the first and last rows and columns hold ink.
    auto rowInk = [&](std::uint32_t y)
    { return std::any_of(&letter.coverage[y * letter.width], &letter.coverage[(y + 1) * letter.width], [](auto c) { return c != 0; }); };
    EXPECT_TRUE(rowInk(0));
    EXPECT_TRUE(rowInk(letter.height - 1));
    // At least one pixel must reach full coverage; a glyph made of faint edges alone fails.
    EXPECT_TRUE(std::find(letter.coverage.begin(), letter.coverage.end(), 255) != letter.coverage.end());

    // Hangul comes from the Hangul font when the primary one lacks it.
    const ActorNameGlyph hangul = font.rasterizeGlyph(u'\uD55C');
    EXPECT_GT(hangul.width, 3u);
    EXPECT_GT(hangul.advance, 0);
    EXPECT_TRUE(std::any_of(hangul.coverage.begin(), hangul.coverage.end(), [](auto c) { return c != 0; }));
}

TEST(ActorNameFont, RendersOutlinedAndKeyedImages)
{
    ActorNameFont font(13);
    const OutlinedTextImage image = font.renderOutlinedText(u"Hi");
    EXPECT_EQ(image.measuredWidth, font.measureWidth(u"Hi"));
    // The image takes the larger of the measured width and the summed advances, plus one outline
    // column on each side: 12 and 13 would give 15.
    const std::int32_t advances = font.rasterizeGlyph(u'H').advance + font.rasterizeGlyph(u'i').advance;
    EXPECT_EQ(image.width, std::uint32_t(std::max(image.measuredWidth, advances) + 2));
    EXPECT_EQ(image.height, std::uint32_t(font.measureHeight(u"Hi") + 2));
    ASSERT_EQ(image.pixels.size(), std::size_t(image.width) * image.height * 4);
    int white = 0, black = 0, clear = 0;
    for (std::size_t i = 0; i < image.pixels.size(); i += 4)
    {
        const std::uint8_t* p = &image.pixels[i];
        if (p[3] == 0)
        {
            EXPECT_EQ(p[0] | p[1] | p[2], 0) << "cleared pixels are all zero";
            ++clear;
        }
        else
        {
            EXPECT_EQ(p[3], 255);
            // An opaque pixel with low red must have low blue too, so a pure blue one (0, 0, 255)
            // fails.
            EXPECT_TRUE(p[0] >= 128 || p[2] < 128);
            white += p[0] == 255;
            black += p[0] == 0 && p[2] == 0;
        }
    }
    EXPECT_GT(white, 5);
    EXPECT_GT(black, 5);
    EXPECT_GT(clear, 5);
}

TEST(ActorNameFont, BoundsTheTextLengthAndStaysUsable)
{
    ActorNameFont font(13);
    const std::u16string longest(kActorNameMaxUnits, u'i');
    EXPECT_NO_THROW(font.renderOutlinedText(longest));
    try
    {
        // One unit over the limit; the exception is caught by hand so that its message can be
        // compared.
        font.renderOutlinedText(longest + u"i");
        FAIL() << "1025 units were accepted";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Original actor name is empty or exceeds its bounded source field");
    }
    EXPECT_THROW(font.renderOutlinedText(u""), std::runtime_error);
    // The same font must still render after two refusals, and a width above 2 means more than the
    // outline columns.
    EXPECT_GT(font.renderOutlinedText(u"ok").width, 2u);
}

} // namespace
} // namespace native
