/*
 * Checks the window's geometry on states built by hand, without a guild model or lists. One helper
 * makes an open state with a number of online rows, the other reduces the layout to its kinds so
 * that presence and order are compared together. The expected numbers follow from nine visible
 * rows on a track of 352 pixels.
 */
#include "client/features/skills_party/social_window_layout.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// Every row is a copy of one online row, so a test sets presence only where it wants an exception.
SocialWindowState SocialRows(std::size_t count, std::uint8_t tab = 2)
{
    SocialWindowState s;
    s.open = true;
    s.tab = tab;
    SocialWindowRow row;
    row.presence = 1;
    s.rows.resize(count, row);
    return s;
}

std::vector<std::int32_t> Kinds(const SocialWindowState& s)
{
    std::vector<std::int32_t> kinds;
    for (const SocialWindowControl& c : SocialWindow::layout(s))
        kinds.push_back(c.kind);
    return kinds;
}

TEST(SocialWindowLayout, ScrollAndThumb)
{
    SocialWindowState s = SocialRows(20);
    EXPECT_EQ(SocialWindow::maxScroll(s), 11);
    s.scroll = 11.0f;
    ASSERT_TRUE(SocialWindow::scrollThumb(s));
    // 3168 / 20 is 158, which leaves 194 of travel; the last scroll position therefore puts the
    // thumb at 130 + 194.
    EXPECT_EQ(SocialWindow::scrollThumb(s)->height, 158);
    EXPECT_EQ(SocialWindow::scrollThumb(s)->y, 324);
    EXPECT_EQ(SocialWindow::scrollThumb(SocialRows(200))->height, 28);
    EXPECT_FALSE(SocialWindow::scrollThumb(SocialRows(9)));
    SocialWindowState small = SocialRows(11);
    EXPECT_EQ(SocialWindow::clampScroll(small, 3.7f), 2);
    EXPECT_EQ(SocialWindow::clampScroll(small, -1.0f), 0);
    EXPECT_EQ(SocialWindow::scrollForThumb(s, 194.0f), 11);
    s.scroll = 3.0f;
    const std::vector<SocialRowPlace> rows = SocialWindow::visibleRows(s);
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[0].row, 3u);
    EXPECT_EQ(rows[8].y, 130 + 320);
    // Offline guild members are neither listed nor counted for scrolling with "Online only".
    SocialWindowState guild = SocialRows(12, 0);
    guild.hasGuild = true;
    // Zero and negative presence both count as offline: ten of twelve rows stay listed, one more
    // than fits.
    guild.rows[0].presence = 0;
    guild.rows[5].presence = -1;
    guild.onlineOnly = true;
    EXPECT_EQ(SocialWindow::listedRows(guild).size(), 10u);
    EXPECT_EQ(SocialWindow::maxScroll(guild), 1);
}

TEST(SocialWindowLayout, ControlsForStates)
{
    SocialWindowState noGuild = SocialRows(0, 0);
    EXPECT_EQ(Kinds(noGuild), (std::vector<std::int32_t>{3, 4, 4, 4, 4}));
    SocialWindowState blocked = SocialRows(2, 4);
    blocked.selectedRow = 1;
    // Close, four tabs, two headers, then Edit and Unblock for the chosen row, and last the name
    // field and its button.
    EXPECT_EQ(Kinds(blocked), (std::vector<std::int32_t>{3, 4, 4, 4, 4, 5, 5, 22, 21, 10, 11}));
    const std::vector<SocialWindowControl> controls = SocialWindow::layout(blocked);
    EXPECT_EQ(controls.back().label, u"Block");
    EXPECT_EQ(controls.back().enabled, 0); // an empty name
    EXPECT_EQ(controls[6].x, 172 + 7 * 4 + 18); // "Memo" after "Name"
    SocialWindowState friends = SocialRows(2, 2);
    friends.selectedRow = 0;
    friends.rows[0].presence = 0;
    for (const SocialWindowControl& c : SocialWindow::layout(friends))
    {
        if (c.kind == kSocialWhisper)
        {
            EXPECT_EQ(c.enabled, 0);
        }
    }
}

TEST(SocialWindowLayout, HitTest)
{
    SocialWindowState s = SocialRows(20);
    s.x = 100;
    s.y = 50;
    // The window stands at 100, 50, so x 879 is its last column and 880 is outside; y 128 is 78
    // inside it, the first line of the body.
    const std::vector<std::pair<std::pair<int, int>, SocialHit>> cases = {
        {{880, 60}, {0, 0, 1}},   {{879, 60}, {1, 0, 1}}, {{879, 128}, {2, 0, 1}},
        {{850, 80}, {3, 0, 1}},   {{110, 230}, {4, 3, 1}}, {{300, 220}, {7, 1, 1}},
        {{627, 450}, {8, 1, 1}},  {{627, 182}, {9, 0, 1}},
    };
    for (const auto& [point, hit] : cases)
        EXPECT_EQ(SocialWindow::hitTest(s, point.first, point.second), hit) << point.first << "," << point.second;
    // 1024 - 780 leaves 244; the smaller screen below leaves no room and gives 0.
    EXPECT_EQ(SocialWindow::clampPosition(900, -5, 1024, 768), (std::pair<std::int32_t, std::int32_t>{244, 0}));
    EXPECT_EQ(SocialWindow::clampPosition(10, 10, 500, 400), (std::pair<std::int32_t, std::int32_t>{0, 0}));
}

TEST(SocialWindowLayout, GuildRankPermissions)
{
    // The last two cases have a rank and a kind out of range and expect 0.
    const std::vector<std::tuple<int, int, int>> cases = {{1, 3, 2}, {2, 0, 1}, {5, 0, 1}, {5, 1, 0},
                                                          {9, 4, 1}, {9, 0, 0}, {0, 4, 0}, {3, 5, 0}};
    for (const auto& [rank, kind, expected] : cases)
        EXPECT_EQ(GuildRankPermission(rank, kind), expected) << rank << "/" << kind;
}

} // namespace
} // namespace native
