/*
 * Exercises the CPU text surface through its public interface, with real installed fonts and
 * pixel-by-pixel checks of the bitmaps. A typical test makes a context, a bitmap and a font,
 * selects the latter two into the context, draws or measures, and then reads the bitmap's pixels
 * directly. Bitmap and font occupy separate places in the context, so replacing one leaves the
 * other selected. The expected file names tie the tests to the Liberation and Noto CJK families
 * being installed. The glyph cache limit is the one process-wide setting changed here, so the test
 * that lowers it also puts it back.
 */
#include "platform/text_surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace platform
{
namespace
{

TEST(TextSurface, TextDrawsIntoTheSelectedTopDownBitmap)
{
    auto context = CreateMemoryTextContext();
    ASSERT_TRUE(context);
    // The initialiser follows the field order size, width, height, planes, bitCount, compression.
    // The height of -512 asks for top-down rows, while height() reports the row count, 512.
    auto bitmap = CreateTextBitmap({40, 512, -512, 1, 32, kBiRgb}, kDibRgbColors);
    auto font = CreateTextFont({"Arial", -12, 400, kDefaultCharset, kAntialiasedQuality});
    ASSERT_TRUE(bitmap && font);
    EXPECT_TRUE(bitmap->topDown());
    EXPECT_EQ(512, bitmap->height());
    EXPECT_NE(std::string::npos, font->fontFile().find("LiberationSans-Regular.ttf"));

    // The previous objects must be non-null, because null would mean that the selection failed.
    // They are kept so that they can be selected again at the end.
    TextObject* stockBitmap = context->select(*bitmap);
    TextObject* stockFont = context->select(*font);
    ASSERT_TRUE(stockBitmap && stockFont);
    EXPECT_FALSE(stockBitmap->isFont());
    EXPECT_TRUE(stockFont->isFont());
    EXPECT_EQ(bitmap.get(), context->selectedBitmap());

    context->setTextColor(0x00FFFFFF);
    context->textOut(2, 0, u"Hg");
    const TextExtent extent = context->textExtent(u"Hg");
    EXPECT_GT(extent.cx, 10);
    // The font height of -12 sets the character height to 12 pixels, and the cell adds the
    // internal leading to that, so 12 is the lower bound.
    EXPECT_GE(extent.cy, 12);
    // Top-down: the glyphs land in the first rows, inside the text's extent, nowhere else.
    std::uint32_t* pixels = bitmap->pixels();
    int lit = 0;
    // The pen starts at x = 2, so the text ends at 2 + extent.cx; the further 1 tolerates one
    // pixel of overhang at the right edge.
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            if (pixels[y * 512 + x] != 0)
            {
                ++lit;
                EXPECT_LT(y, extent.cy) << x << "," << y;
                EXPECT_LT(x, 2 + extent.cx + 1) << x << "," << y;
            }
    EXPECT_GT(lit, 20);
    // Antialiased edges give intermediate shades, so only one pixel in the first 16 rows has to
    // reach full white. White also reads the same in the 0x00BBGGRR and 0x00RRGGBB orders; the
    // next test tells them apart.
    EXPECT_TRUE(std::any_of(pixels, pixels + 512 * 16, [](std::uint32_t p) { return p == 0x00FFFFFF; }));

    // Putting the stock objects back frees the bitmap and the font for deletion.
    EXPECT_EQ(bitmap.get(), context->select(*stockBitmap));
    // Getting the font back here, and the bitmap just before, shows that each kind of object is
    // returned from its own place.
    EXPECT_EQ(font.get(), context->select(*stockFont));
}

// Uses a positive bitmap height, which makes the rows bottom-up: picture row y is stored at row 63
// - y, so text at the top lands at the end of the memory.
TEST(TextSurface, BottomUpBitmapsStoreTheFirstRowLast)
{
    auto context = CreateMemoryTextContext();
    auto bitmap = CreateTextBitmap({40, 64, 64, 1, 32, kBiRgb}, kDibRgbColors);
    // The positive height 17 is a cell height, so the glyph needs at most 17 of the 64 rows and
    // stays within the upper half. Weight 700 is over the bold threshold of 600, and the
    // lower-case face name must still be matched.
    auto font = CreateTextFont({"arial", 17, 700, kDefaultCharset, kNonAntialiasedQuality});
    ASSERT_TRUE(bitmap && font);
    EXPECT_NE(std::string::npos, font->fontFile().find("LiberationSans-Bold.ttf"));
    context->select(*bitmap);
    context->select(*font);
    // The colour is given as 0x00BBGGRR but stored as 0x00RRGGBB, so 0x000000FF has to appear as
    // 0x00FF0000 in the pixels.
    context->setTextColor(0x000000FF); // red
    context->textOut(0, 0, u"I");
    std::uint32_t* pixels = bitmap->pixels();
    // The first 64 * 32 words in memory are the lower half of the picture, which the text at y = 0
    // never reaches.
    EXPECT_TRUE(std::all_of(pixels, pixels + 64 * 32, [](std::uint32_t p) { return p == 0; }));
    // Without antialiasing every lit pixel has the full colour.
    int lit = 0;
    for (int i = 64 * 32; i < 64 * 64; ++i)
        if (pixels[i] != 0)
        {
            ++lit;
            EXPECT_EQ(0x00FF0000u, pixels[i]);
        }
    EXPECT_GT(lit, 5);
}

TEST(TextSurface, FacesMapToTheirStandInFamiliesAndUnknownFacesAreSubstituted)
{
    auto context = CreateMemoryTextContext();
    ASSERT_TRUE(context);
    EXPECT_EQ(u"System", context->textFace());
    const struct
    {
        const char* face;
        const char* file;
        const char16_t* realFace;
    } cases[] = {
        {"ARIAL", "LiberationSans-Regular", u"Arial"},
        {"Times New Roman", "LiberationSerif-Regular", u"Times New Roman"},
        {"Gulim", "NotoSansCJK", u"Gulim"},
        {"Microsoft YaHei", "NotoSansCJK", u"Microsoft YaHei"},
        {"Segoe UI", "LiberationSans-Regular", u"Arial"},
        {"", "LiberationSans-Regular", u"Arial"},
    };
    for (const auto& c : cases)
    {
        auto font = CreateTextFont({c.face, -13, 400, kDefaultCharset, kAntialiasedQuality});
        ASSERT_TRUE(font) << c.face;
        EXPECT_NE(std::string::npos, font->fontFile().find(c.file)) << c.face << ": " << font->fontFile();
        TextObject* previous = context->select(*font);
        EXPECT_EQ(c.realFace, context->textFace()) << c.face;
        // The font dies at the end of this pass while the context lives on, so the stock font has
        // to be selected again first.
        context->select(*previous);
    }
}

TEST(TextSurface, GlyphIndicesMarkMissingGlyphs)
{
    auto context = CreateMemoryTextContext();
    auto latin = CreateTextFont({"Arial", -13, 400, kDefaultCharset, kAntialiasedQuality});
    auto hangul = CreateTextFont({"Gulim", -13, 400, kDefaultCharset, kAntialiasedQuality});
    ASSERT_TRUE(context && latin && hangul);
    EXPECT_EQ(kMissingGlyph, context->glyphIndex(u'A')) << "the stock font draws nothing";

    context->select(*latin);
    EXPECT_NE(kMissingGlyph, context->glyphIndex(u'A'));
    EXPECT_EQ(kMissingGlyph, context->glyphIndex(u'\uD55C'));
    EXPECT_EQ(kMissingGlyph, context->glyphIndex(char16_t{0xD83D})) << "a lone surrogate unit";

    context->select(*hangul);
    EXPECT_NE(kMissingGlyph, context->glyphIndex(u'\uD55C'));
    // The character height is 13 pixels, so a width above 13 is a sign that both syllables were
    // counted.
    const TextExtent extent = context->textExtent(u"\uD55C\uAE00");
    EXPECT_GT(extent.cx, 13);
}

TEST(TextSurface, TextAndGlyphMetrics)
{
    auto context = CreateMemoryTextContext();
    auto font = CreateTextFont({"Arial", -13, 400, kDefaultCharset, kAntialiasedQuality});
    ASSERT_TRUE(context && font);
    TextMetrics metrics;
    GlyphMetrics glyph;
    EXPECT_FALSE(context->textMetrics(metrics)) << "the stock font has none";
    // With marking off, the stock font answers 0 for a missing glyph, just as a real font does
    // further down.
    EXPECT_EQ(0, context->glyphIndex(u'\uD55C', false));
    context->select(*font);
    ASSERT_TRUE(context->textMetrics(metrics));
    EXPECT_EQ(metrics.height, metrics.ascent + metrics.descent);
    // The 13 is the character height from the font's -13. A cell of 15 pixels, for example, would
    // have an internal leading of 2.
    EXPECT_EQ(metrics.internalLeading, metrics.height - 13);
    EXPECT_EQ(0, context->glyphIndex(u'\uD55C', false)) << "the default glyph";
    ASSERT_TRUE(context->glyphMetrics(context->glyphIndex(u'H'), glyph));
    EXPECT_GT(glyph.blackBoxX, 3u);
    EXPECT_GT(glyph.blackBoxY, 7u);
    EXPECT_LE(glyph.originY, metrics.ascent);
    EXPECT_GE(glyph.cellIncX, std::int32_t(glyph.blackBoxX));
    // A space has an advance but nothing to draw. Testing the product accepts a black box with
    // either side zero.
    ASSERT_TRUE(context->glyphMetrics(context->glyphIndex(u' '), glyph));
    EXPECT_EQ(glyph.blackBoxX * glyph.blackBoxY, 0u);
    EXPECT_GT(glyph.cellIncX, 0);
}

// Discarded pixels read as zero and take drawing again; memory beside them (other bitmaps
// sharing their first or last page) keeps what it held.
TEST(TextSurface, DiscardedPixelsReadAsZeroAndLeaveTheirNeighboursAlone)
{
    // The widths give sections of 4, 6000, 16384 and 1048576 bytes. Against 4 KiB pages that is
    // less than one page, a size that is no whole number of pages, exactly four pages, and a large
    // block.
    for (const std::int32_t width : {1, 1500, 4096, 512 * 512})
    {
        SCOPED_TRACE(width);
        std::vector<std::unique_ptr<TextBitmap>> bitmaps;
        for (int i = 0; i < 8; ++i)
        {
            bitmaps.push_back(CreateTextBitmap({40, width, -1, 1, 32, kBiRgb}, kDibRgbColors));
            ASSERT_TRUE(bitmaps.back());
            // Every bitmap gets its own value, so pixels that strayed from one into another would
            // show up as well as lost ones.
            std::fill_n(bitmaps.back()->pixels(), width, 0x00A0B0C0u + i);
        }
        // Discarding only the even ones leaves kept bitmaps made between them, whose contents
        // would show a discard that reached too far.
        for (int i = 0; i < 8; i += 2)
            bitmaps[i]->discardPixels();
        for (int i = 0; i < 8; ++i)
        {
            // Bitmap 2 must read as 0, for example, and bitmap 3 as 0x00A0B0C3.
            const std::uint32_t expected = i % 2 == 0 ? 0u : 0x00A0B0C0u + i;
            const std::uint32_t* pixels = bitmaps[i]->pixels();
            EXPECT_TRUE(std::all_of(pixels, pixels + width, [&](std::uint32_t p) { return p == expected; }))
                << i;
        }
    }

    auto context = CreateMemoryTextContext();
    auto bitmap = CreateTextBitmap({40, 128, -32, 1, 32, kBiRgb}, kDibRgbColors);
    auto font = CreateTextFont({"Arial", -12, 400, kDefaultCharset, kAntialiasedQuality});
    ASSERT_TRUE(context && bitmap && font);
    TextObject* stockBitmap = context->select(*bitmap);
    TextObject* stockFont = context->select(*font);
    context->setTextColor(0x00FFFFFF);
    context->textOut(2, 0, u"Hg");
    // The picture is copied out because discarding clears the pixels it came from.
    std::vector<std::uint32_t> drawn(bitmap->pixels(), bitmap->pixels() + 128 * 32);
    bitmap->discardPixels();
    // The bitmap stays selected across the discard, so this also checks that the context can go on
    // drawing into the same pixels. An equal picture needs a zero background again, since
    // leftovers would alter it.
    context->textOut(2, 0, u"Hg");
    EXPECT_EQ(drawn, std::vector<std::uint32_t>(bitmap->pixels(), bitmap->pixels() + 128 * 32));
    context->select(*stockBitmap);
    context->select(*stockFont);
}

TEST(TextSurface, BitmapsItCannotHonourAreRefused)
{
    // Each header has a single fault: 24 bits, two planes, a compression other than kBiRgb, zero
    // width, zero height, and a header size of 12 instead of 40.
    const BitmapInfoHeader bad[] = {
        {40, 512, -512, 1, 24, kBiRgb}, {40, 512, -512, 2, 32, kBiRgb}, {40, 512, -512, 1, 32, 3},
        {40, 0, -512, 1, 32, kBiRgb},   {40, 512, 0, 1, 32, kBiRgb},    {12, 512, -512, 1, 32, kBiRgb},
    };
    for (const auto& header : bad)
        EXPECT_FALSE(CreateTextBitmap(header, kDibRgbColors)) << header.bitCount << " " << header.width;
    // The header itself is acceptable here, so the refusal comes from the usage argument alone.
    EXPECT_FALSE(CreateTextBitmap({40, 4, 4, 1, 32, kBiRgb}, 1)); // palette indices
}

TEST(TextSurface, FontFilesOfFacesFollowTheStandInFamilies)
{
    const auto regular = FindFontFile("Segoe UI", 400);
    const auto bold = FindFontFile("Segoe UI", 700);
    const auto hangul = FindFontFile("Gulim", 400);
    ASSERT_TRUE(regular && bold && hangul);
    EXPECT_NE(std::string::npos, regular->path.find("LiberationSans-Regular.ttf"));
    EXPECT_NE(std::string::npos, bold->path.find("LiberationSans-Bold.ttf"));
    EXPECT_NE(std::string::npos, hangul->path.find("NotoSansCJK"));
}

TEST(TextSurface, CharacterExtraWidensExtentsAndDrawing)
{
    auto context = CreateMemoryTextContext();
    auto font = CreateTextFont({"Arial", -12, 400, kDefaultCharset, kAntialiasedQuality});
    ASSERT_TRUE(context && font);
    context->select(*font);
    const std::int32_t plain = context->textExtent(u"ab").cx;
    // The extra is added after every character, the last included, so two characters at 3 pixels
    // widen the extent by 6. The setter returns the value it replaces: 0 at first, then 3.
    EXPECT_EQ(0, context->setTextCharacterExtra(3));
    EXPECT_EQ(plain + 6, context->textExtent(u"ab").cx);
    EXPECT_EQ(3, context->setTextCharacterExtra(0));
}

// Each font measures at its own size however often a text is measured and whichever font was
// measured before; an extent is where drawing the text leaves its last glyph.
TEST(TextSurface, ExtentsStayTheFontsOwnWhenMeasuredAgain)
{
    auto context = CreateMemoryTextContext();
    auto bitmap = CreateTextBitmap({40, 256, -64, 1, 32, kBiRgb}, kDibRgbColors);
    auto small = CreateTextFont({"Arial", -12, 400, kDefaultCharset, kAntialiasedQuality});
    auto large = CreateTextFont({"Arial", -24, 400, kDefaultCharset, kAntialiasedQuality});
    ASSERT_TRUE(context && bitmap && small && large);
    context->select(*bitmap);
    // The Hangul syllable has no glyph in this font, so measuring a missing character is covered
    // too.
    const std::u16string_view text = u"Quill \uD55C";
    context->select(*small);
    const std::int32_t smallWidth = context->textExtent(text).cx;
    context->select(*large);
    const std::int32_t largeWidth = context->textExtent(text).cx;
    // Doubling the font size should about double the width. Asking for more than one and a half
    // times leaves room for rounding: a small width of 40 requires more than 60.
    EXPECT_GT(largeWidth, smallWidth * 3 / 2);
    EXPECT_EQ(largeWidth, context->textExtent(text).cx);
    context->select(*small);
    EXPECT_EQ(smallWidth, context->textExtent(text).cx);
    // Measuring the text in two pieces must add up to the whole, which holds only while a
    // character's advance does not depend on its neighbours.
    EXPECT_EQ(context->textExtent(u"Quill").cx + context->textExtent(u" \uD55C").cx, smallWidth);

    // The glyphs drawn after the text's extent start where the extent ends.
    context->setTextColor(0xFFFFFF);
    context->textOut(0, 0, u"Quill");
    // Starting at -1 makes a text that draws nothing fail the lower bound below.
    std::int32_t rightmost = -1;
    for (std::int32_t y = 0; y < 64; ++y)
        for (std::int32_t x = 0; x < 256; ++x)
            if (bitmap->pixels()[y * 256 + x] != 0)
                rightmost = std::max(rightmost, x);
    // Drawing began at x = 0, so columns compare directly with extents. The rightmost lit pixel
    // belongs to the final "l", which starts where "Quil" ends and must not pass the end of
    // "Quill".
    EXPECT_GE(rightmost, context->textExtent(u"Quil").cx);
    EXPECT_LE(rightmost, context->textExtent(u"Quill").cx);
}

TEST(TextSurface, TextDrawnAgainAfterOtherTextsMatchesAFreshFont)
{
    // A font draws characters it drew before from what it kept of them: "gab" after "Hg" and
    // "ab" must land exactly as a font that never drew anything draws it, in both qualities.
    for (const std::uint32_t quality : {kAntialiasedQuality, kNonAntialiasedQuality})
    {
        // Builds a new context, bitmap and font on each call, so the warm-up drawing is the only
        // difference between the two pictures.
        const auto draw = [quality](bool warmed)
        {
            auto context = CreateMemoryTextContext();
            auto bitmap = CreateTextBitmap({40, 96, -32, 1, 32, kBiRgb}, kDibRgbColors);
            auto font = CreateTextFont({"Arial", -13, 400, kDefaultCharset, quality});
            EXPECT_TRUE(context && bitmap && font);
            context->select(*bitmap);
            context->select(*font);
            if (warmed)
            {
                // The warm-up uses another colour and other positions, and between them the two
                // texts cover "g", "a" and "b". Anything kept with its old colour or place would
                // spoil the later picture.
                context->setTextColor(0x00FF00FF);
                context->textOut(0, 0, u"Hg");
                context->textOut(40, 8, u"ab");
                // Clears the warm-up text so that only "gab" is compared.
                std::fill(bitmap->pixels(), bitmap->pixels() + 96 * 32, 0u);
            }
            context->setTextColor(0x0000FFFF);
            context->textOut(3, 2, u"gab");
            return std::vector<std::uint32_t>(bitmap->pixels(), bitmap->pixels() + 96 * 32);
        };
        const std::vector<std::uint32_t> fresh = draw(false);
        // Two blank pictures would also be equal, so the fresh one must contain something.
        EXPECT_TRUE(std::any_of(fresh.begin(), fresh.end(), [](std::uint32_t p) { return p != 0; }));
        EXPECT_EQ(fresh, draw(true)) << quality;
    }
}

// A font's glyph caches hold no more characters than the limit, giving up the least recently
// asked for first; a character given up and asked for again measures and draws as before.
TEST(TextSurface, GlyphCachesKeepToTheirLimit)
{
    // The limit is shared by the whole process, so the old value is saved for restoring before the
    // last comparisons.
    const std::size_t before = GlyphCacheLimit();
    SetGlyphCacheLimit(8);
    auto context = CreateMemoryTextContext();
    auto bitmap = CreateTextBitmap({40, 128, -32, 1, 32, kBiRgb}, kDibRgbColors);
    auto font = CreateTextFont({"Arial", -13, 400, kDefaultCharset, kAntialiasedQuality});
    ASSERT_TRUE(context && bitmap && font);
    context->select(*bitmap);
    context->select(*font);
    context->setTextColor(0x00FFFFFF);
    // Clears the bitmap before drawing, so each returned picture shows its own text alone and can
    // be compared with an earlier one.
    const auto draw = [&](std::u16string_view text)
    {
        std::fill(bitmap->pixels(), bitmap->pixels() + 128 * 32, 0u);
        context->textOut(2, 2, text);
        return std::vector<std::uint32_t>(bitmap->pixels(), bitmap->pixels() + 128 * 32);
    };
    const std::u16string_view kept = u"Wg";
    const std::int32_t keptWidth = context->textExtent(kept).cx;
    const std::vector<std::uint32_t> keptPicture = draw(kept);
    EXPECT_EQ(2u, CachedGlyphCount(*font));

    // Kept in use while the others come and go, "W" and "g" stay; the first others go.
    const std::u16string others = u"abcdefhijklmnopqrstuvxyz0123456789";
    // Measuring and drawing are both repeated because advances and rendered glyphs are cached
    // separately, each with its own order of use. After three passes a cache can hold "W", "g" and
    // "abcdef", which makes 8; "hi" in the fourth pass then pushes out "a" and "b", the least
    // recently used.
    for (std::size_t i = 0; i < others.size(); i += 2)
    {
        context->textExtent(kept);
        draw(kept);
        context->textExtent(std::u16string_view(others).substr(i, 2));
        draw(std::u16string_view(others).substr(i, 2));
        EXPECT_LE(CachedGlyphCount(*font), 8u);
    }
    EXPECT_EQ(keptPicture, draw(kept));

    // "ab" was given up long ago: it comes back the same.
    SetGlyphCacheLimit(before);
    // A font that has cached nothing yet supplies the reference for what "ab" should measure and
    // look like.
    auto fresh = CreateTextFont({"Arial", -13, 400, kDefaultCharset, kAntialiasedQuality});
    ASSERT_TRUE(fresh);
    context->select(*fresh);
    const std::int32_t freshWidth = context->textExtent(u"ab").cx;
    const std::vector<std::uint32_t> freshPicture = draw(u"ab");
    context->select(*font);
    EXPECT_EQ(freshWidth, context->textExtent(u"ab").cx);
    EXPECT_EQ(freshPicture, draw(u"ab"));
    EXPECT_EQ(keptWidth, context->textExtent(kept).cx);
}

} // namespace
} // namespace platform
