#include "client/ui/modern/glyph_fallback_chain.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// Makes real fonts and records which faces were asked for.
struct CountingFactory
{
    std::vector<std::string> made;
    GlyphFallbackChain::FontFactory factory()
    {
        return [this](const platform::FontDesc& desc)
        {
            made.push_back(desc.face);
            return platform::CreateTextFont(desc);
        };
    }
};

TEST(GlyphFallbackChain, FaceListIsThePreferredFaceThenTheFixedFaces)
{
    GlyphFallbackChain plain(-13, 400, platform::kAntialiasedQuality);
    ASSERT_EQ(plain.faces().size(), 17u);
    EXPECT_EQ(plain.faces().front().face, u"Segoe UI");
    EXPECT_EQ(plain.faces()[8].face, u"Gulim");
    EXPECT_EQ(plain.faces().back().face, u"Segoe UI Emoji");
    for (const auto& entry : plain.faces())
        EXPECT_FALSE(entry.tried || entry.font) << "no font is made up front";

    GlyphFallbackChain preferred(-13, 400, platform::kAntialiasedQuality, u"Arial");
    ASSERT_EQ(preferred.faces().size(), 18u);
    EXPECT_EQ(preferred.faces()[0].face, u"Arial");
    EXPECT_EQ(preferred.faces()[2].face, u"Arial") << "kept in its own place too";
}

TEST(GlyphFallbackChain, SubstitutedFacesAreDroppedOnceAndAnswersAreRemembered)
{
    auto context = platform::CreateMemoryTextContext();
    ASSERT_TRUE(context);
    platform::TextFont* before = context->selectedFont();
    CountingFactory counting;
    GlyphFallbackChain chain(-13, 400, platform::kAntialiasedQuality, {}, counting.factory());

    platform::TextFont* latin = chain.fontForCharacter(*context, u'A');
    ASSERT_NE(latin, nullptr);
    EXPECT_EQ(latin->desc().face, "Arial") << "Segoe UI is not installed and is substituted";
    EXPECT_EQ(counting.made, (std::vector<std::string>{"Segoe UI", "Arial"}));
    EXPECT_TRUE(chain.faces()[0].tried);
    EXPECT_FALSE(chain.faces()[0].font);

    platform::TextFont* hangul = chain.fontForCharacter(*context, u'\uD55C');
    ASSERT_NE(hangul, nullptr);
    EXPECT_NE(hangul, latin);
    EXPECT_EQ(hangul->desc().face, "Microsoft YaHei") << "the first installed face with the glyph";
    EXPECT_EQ(counting.made.size(), 4u) << "Segoe UI and Arial are not made again";

    EXPECT_EQ(chain.fontForCharacter(*context, u'B'), latin);
    EXPECT_EQ(chain.fontForCharacter(*context, u'\uD55C'), hangul);
    EXPECT_EQ(counting.made.size(), 4u);
    EXPECT_EQ(context->selectedFont(), before);
}

TEST(GlyphFallbackChain, AUnitNoFaceHasIsAnsweredEmptyAndRemembered)
{
    auto context = platform::CreateMemoryTextContext();
    CountingFactory counting;
    GlyphFallbackChain chain(-13, 400, platform::kAntialiasedQuality, {}, counting.factory());
    // A lone high surrogate: looked up by itself, it has no glyph anywhere.
    EXPECT_EQ(chain.fontForCharacter(*context, char16_t{0xD83D}), nullptr);
    EXPECT_EQ(counting.made.size(), 17u) << "every face is made exactly once";
    EXPECT_EQ(chain.fontForCharacter(*context, char16_t{0xD83D}), nullptr);
    EXPECT_EQ(counting.made.size(), 17u);
}

TEST(GlyphFallbackChain, ThePreferredFaceIsTriedFirst)
{
    auto context = platform::CreateMemoryTextContext();
    CountingFactory counting;
    GlyphFallbackChain chain(-13, 400, platform::kAntialiasedQuality, u"Gulim", counting.factory());
    platform::TextFont* font = chain.fontForCharacter(*context, u'A');
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->desc().face, "Gulim");
    EXPECT_EQ(counting.made, (std::vector<std::string>{"Gulim"}));
}

} // namespace
} // namespace native
