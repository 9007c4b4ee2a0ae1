/*
 * Checks the guide's layout by building quads from hand-made views and comparing places and
 * texture rectangles, with no toolkit or GPU involved. Each test picks out the quads of one
 * picture by file name and relies on their order in the list.
 */
#include "client/ui/dialogs/npc_guide_pages.h"

#include <gtest/gtest.h>

#include <string>

namespace native
{
namespace
{

// Keeps the order of the full list, so an index into the result is the drawing order among quads
// of that picture.
std::vector<NpcGuideQuad> QuadsOf(const std::vector<NpcGuideQuad>& quads, std::u16string_view texture)
{
    std::vector<NpcGuideQuad> out;
    for (const NpcGuideQuad& quad : quads)
        if (quad.texture == texture)
            out.push_back(quad);
    return out;
}

TEST(NpcGuidePages, LongChatPageScrolledToItsEndJoinsItsTwoPictures)
{
    NpcGuideView view;
    view.shown = true;
    view.category = 0;
    view.topic = 3;
    view.scroll = 400.0f;
    const std::vector<NpcGuideQuad> quads = NpcGuideQuads(view);

    const auto first = QuadsOf(quads, u"1_4_chat_01.tga");
    const auto second = QuadsOf(quads, u"1_4_chat_02.tga");
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    // Rows 400..511 of the first, then rows 0..87 of the second, 200 rows from y 156.
    EXPECT_EQ(first[0].y, 156.0f);
    // The first picture has 512 rows, so a scroll of 400 leaves 512 - 400 = 112 of them.
    EXPECT_EQ(first[0].height, 112.0f);
    EXPECT_FLOAT_EQ(first[0].uv[1], 400.0f / 512.0f);
    EXPECT_FLOAT_EQ(first[0].uv[3], 1.0f);
    // The second piece starts where the first ends: 156 + 112 = 268, leaving 200 - 112 = 88 rows.
    EXPECT_EQ(second[0].y, 268.0f);
    EXPECT_EQ(second[0].height, 88.0f);
    EXPECT_FLOAT_EQ(second[0].uv[1], 0.0f);
    EXPECT_FLOAT_EQ(second[0].uv[3], 88.0f / 512.0f);

    // The thumb is 38 long with its top at 306: caps at 306 and 340, the middle 30 from 310.
    const auto bar = QuadsOf(quads, u"scrollbar.tga");
    // Two arrows come first, so indices 2, 3 and 4 are the thumb's top cap, middle and bottom cap.
    ASSERT_EQ(bar.size(), 5u);
    EXPECT_EQ(bar[2].y, 306.0f);
    EXPECT_EQ(bar[3].y, 310.0f);
    EXPECT_EQ(bar[3].height, 30.0f);
    EXPECT_EQ(bar[3].uv[1], bar[3].uv[3]); // one texel row stretched
    EXPECT_EQ(bar[4].y, 340.0f);
    // Seven topic buttons from the first strip, the fourth from its fourth row.
    const auto topics = QuadsOf(quads, u"1_basic_nav.tga");
    ASSERT_EQ(topics.size(), 7u);
    EXPECT_EQ(topics[3].x, 206.0f);
    EXPECT_FLOAT_EQ(topics[3].uv[1], 96.0f / 256.0f);
}

TEST(NpcGuidePages, TabLooksFollowPressHoverAndTheChosenCategory)
{
    struct Case
    {
        bool chosen;
        std::int32_t hoveredCode;
        std::int32_t pressedCode;
        float row; // the look's v offset of tab 4 (second row of tabs)
    };
    // The cases are plain, chosen, hovered, and everything at once, where the pressed look must
    // win.
    for (const Case& c : {Case{false, 0, 0, 128.0f}, Case{true, 0, 0, 160.0f}, Case{false, 23, 0, 160.0f},
                          Case{true, 23, 23, 192.0f}})
    {
        NpcGuideView view;
        view.shown = true;
        view.category = 4;
        view.categoryChosen = c.chosen;
        view.hoveredCode = c.hoveredCode;
        // The index is 4 even in the plain case, which shows that it counts only together with
        // code 23.
        view.hoveredIndex = 4;
        view.pressedCode = c.pressedCode;
        view.pressedIndex = 4;
        const auto tabs = QuadsOf(NpcGuideQuads(view), u"option_help_button.tga");
        ASSERT_EQ(tabs.size(), 6u);
        EXPECT_EQ(tabs[4].x, 184.0f);
        EXPECT_EQ(tabs[4].y, 91.0f);
        EXPECT_FLOAT_EQ(tabs[4].uv[0], 0.25f);
        EXPECT_FLOAT_EQ(tabs[4].uv[1], c.row / 256.0f);
        EXPECT_FLOAT_EQ(tabs[0].uv[1], 0.0f); // the others stay plain
    }
}

TEST(NpcGuidePages, ShortPagesShowOnePictureWholeAndAFullThumb)
{
    NpcGuideView view;
    view.shown = true;
    view.category = 5;
    const std::vector<NpcGuideQuad> quads = NpcGuideQuads(view);
    const auto page = QuadsOf(quads, u"6_1_playmode.tga");
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0].height, 256.0f);
    EXPECT_EQ(page[0].uv, (std::array<float, 4>{0, 0, 1, 1}));
    const auto strip = QuadsOf(quads, u"4_etc_nav.tga");
    ASSERT_EQ(strip.size(), 1u);
    EXPECT_FLOAT_EQ(strip[0].uv[1], 64.0f / 128.0f); // the third row: category 5
    const auto bar = QuadsOf(quads, u"scrollbar.tga");
    // A full thumb fills the space between the arrows: from 131 + 19 = 150, and 194 long, to the
    // lower arrow at 344. Its middle is 194 - 8 = 186.
    EXPECT_EQ(bar[2].y, 150.0f);
    EXPECT_EQ(bar[3].height, 186.0f);
    view.topic = 2;
    // A topic the category does not have is reported by an exception and not clamped.
    EXPECT_THROW(NpcGuideQuads(view), std::out_of_range);
}

} // namespace
} // namespace native
