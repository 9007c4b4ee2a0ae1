#include "client/ui/modern/interface_fonts.h"

#include "client/ui/modern/glyph_fallback_chain.h"
#include "platform/text_surface.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

TEST(InterfaceFontSet, FallbackFacesSizesAndChains)
{
    EXPECT_FALSE(RegisterEmbeddedInterfaceFonts());
    InterfaceFontSet set(1.5f);
    EXPECT_EQ(14, set.pixelSize(4)); // 13.5 rounds away from zero
    EXPECT_EQ(27, set.spacing(8));
    EXPECT_EQ("Georgia", set.font(0).desc().face);
    EXPECT_NE(std::string::npos, set.font(0).fontFile().find("LiberationSerif"));
    EXPECT_NE(std::string::npos, set.font(2).fontFile().find("LiberationMono"));
    EXPECT_EQ("Segoe UI", set.font(5).desc().face);
    // Georgia's chain starts with Cambria; the others with the fixed faces.
    EXPECT_EQ(u"Cambria", set.chain(0).faces().front().face);
    EXPECT_EQ(GlyphFallbackFaces().front(), set.chain(5).faces().front().face);

    InterfaceFontSet embedded(1.0f, true);
    EXPECT_EQ("Quillmere Cinzel", embedded.font(0).desc().face);
    EXPECT_EQ(u"Cambria", embedded.chain(0).faces().front().face);
    EXPECT_EQ(u"Segoe UI", embedded.chain(5).faces().front().face);
}

TEST(InterfaceFontSet, MeasuresWithSpacingCapitalsAndACache)
{
    InterfaceFontSet set(1.0f);
    EXPECT_EQ(0, set.measureWidth(5, u""));
    // Font 2 draws capitals: "abc" measures as "ABC", but is cached under "abc".
    EXPECT_EQ(set.measureWidth(2, u"ABC"), set.measureWidth(2, u"abc"));
    EXPECT_EQ(2u, set.cachedWidths(2));
    // Spacing is added after every character but the last: one letter with spacing 18 measures
    // as its bare advance.
    const std::int32_t one = set.measureWidth(8, u"I");
    const std::int32_t two = set.measureWidth(8, u"II");
    EXPECT_EQ(2 * one + 18, two);
    EXPECT_GT(one, 0);
    for (int i = 0; i < 4100; ++i)
        set.measureWidth(10, std::u16string(1, char16_t(0x4E00 + i)));
    EXPECT_LT(set.cachedWidths(10), 4096u); // emptied whole at the limit
}

TEST(InterfaceFontSet, RendersWhiteWithAlphaAndBounds)
{
    InterfaceFontSet set(1.0f);
    const InterfaceTextImage image = set.renderText(5, u"Quest");
    ASSERT_GT(image.width, 4u);
    EXPECT_EQ(image.width * image.height * 4, image.pixels.size());
    EXPECT_EQ(static_cast<std::int32_t>(image.width) - 4, image.textWidth);
    bool opaque = false, clear = false;
    for (std::size_t p = 0; p < image.pixels.size(); p += 4)
    {
        EXPECT_EQ(255, image.pixels[p]);
        opaque |= image.pixels[p + 3] == 255;
        clear |= image.pixels[p + 3] == 0;
    }
    EXPECT_TRUE(opaque && clear);
    EXPECT_GT(set.renderText(5, std::u16string(256, u'a')).width, 0u);
    EXPECT_EQ(0u, set.renderText(5, std::u16string(257, u'a')).width);
    EXPECT_TRUE(set.renderText(5, u"").pixels.empty());
}

TEST(InterfaceFontSet, AHangulWordTakesOneFallbackFaceAndSpacesStay)
{
    InterfaceFontSet set(1.0f);
    const std::u16string text = u"Go \uD55C\uAE00\uB85C now";
    const std::vector<GlyphRun> runs = set.layoutGlyphs(5, text);
    ASSERT_EQ(3u, runs.size());
    EXPECT_EQ(&set.font(5), runs[0].font);
    EXPECT_EQ(3u, runs[0].count); // "Go "
    EXPECT_NE(&set.font(5), runs[1].font);
    EXPECT_EQ(3u, runs[1].start);
    EXPECT_EQ(3u, runs[1].count);
    EXPECT_NE(std::string::npos, runs[1].font->fontFile().find("NotoSansCJK"));
    EXPECT_EQ(&set.font(5), runs[2].font);
    EXPECT_GT(set.renderText(5, text).textWidth, set.measureWidth(5, u"Go  now"));
}

} // namespace
} // namespace native
