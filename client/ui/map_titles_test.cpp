/*
 * Checks the map name table at the edges of its runs, the banner's reset and option handling, and
 * the exact form of the labels. The banner test passes one MapTitleLines through several calls, so
 * each step starts from what the last one left.
 */
#include "client/ui/map_titles.h"

#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

TEST(MapTitles, TableCoversItsMapsAndNothingElse)
{
    struct Case
    {
        std::uint16_t map;
        std::uint32_t message;
    };
    // The samples sit at borders: 73 and 74 mark where the zero entries start, 99 where they end,
    // and 108 and 109 the last entry and the first number beyond the table.
    for (const Case c :
         {Case{0, 5068},   Case{4, 5071},   Case{8, 5073},  Case{11, 5096}, Case{17, 5098}, Case{18, 5074},
          Case{22, 5101},  Case{27, 5104},  Case{28, 5105}, Case{36, 5113}, Case{40, 5430}, Case{42, 5419},
          Case{47, 5380},  Case{49, 5405},  Case{56, 5409}, Case{57, 5410}, Case{63, 5416}, Case{66, 5433},
          Case{70, 5427},  Case{73, 5427},  Case{74, 0},    Case{80, 0},    Case{99, 0},    Case{101, 5437},
          Case{102, 5417}, Case{108, 5417}, Case{109, 0},   Case{255, 0}})
    {
        EXPECT_EQ(MapTitleMessageId(c.map), c.message) << c.map;
    }
}

TEST(MapTitles, BannerShowsTheNameWhenTheOptionAllows)
{
    const MessageTable messages = {{5069, u"Greyfen"}};
    MapTitleLines titles;
    // Leftovers of an earlier map, planted to show that the banner clears even lines it does not
    // fill itself.
    titles.lines[3] = u"old";
    titles.loadingTip = u"tip";
    titles.loadingTipTime = 99;
    ShowMapNameBanner(titles, 1, &messages);
    EXPECT_TRUE(titles.shown);
    EXPECT_EQ(titles.lines[0], u"Greyfen");
    EXPECT_TRUE(titles.lines[3].empty());
    EXPECT_TRUE(titles.loadingTip.empty());
    EXPECT_EQ(titles.loadingTipTime, 0u);
    EXPECT_FALSE(titles.dungeon);

    // An unnamed map: an empty line, but the title still shows.
    ShowMapNameBanner(titles, 80, &messages);
    EXPECT_TRUE(titles.shown);
    EXPECT_TRUE(titles.lines[0].empty());

    titles.titleOption = false;
    ShowMapNameBanner(titles, 1, &messages);
    EXPECT_FALSE(titles.shown);

    // The title option is still off here, and the dungeon flag and line are set all the same: the
    // option controls just the shown flag.
    titles.dungeonMaps = {1};
    ShowMapNameBanner(titles, 1, &messages);
    EXPECT_TRUE(titles.dungeon);
    EXPECT_EQ(titles.lines[1], u"Dungeon");
}

TEST(MapTitles, StaffLabelsAndAnsiText)
{
    EXPECT_EQ(IdLabel(u"", 0), u"(ID : 0)");
    // The largest 32-bit value has to print unsigned, not as -1.
    EXPECT_EQ(IdLabel(u"Aria", 4294967295u), u"Aria(ID : 4294967295)");
    EXPECT_EQ(TypeLabel(u"Wolf", 3, 1207), u"Wolf(Type : 3, TypeID : 1207)");
    EXPECT_EQ(AnsiToWide(""), u"");
    EXPECT_EQ(AnsiToWide("Caf\xE9"), u"Caf\u00E9"); // the default ANSI code page is 1252
}

} // namespace
} // namespace native
