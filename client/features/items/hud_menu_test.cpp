#include "client/features/items/hud_menu.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

TEST(HudMenu, ButtonsAlongTheBarAndAPressReleasedElsewhereRunsNothing)
{
    // 1280 x 720: the bar's buttons start at (1280 - 740) / 2 + 12 = 282, 48 apart, y 632-671.
    EXPECT_EQ(HudMenuButtonAt(1280, 720, 0, 0, 282, 632), 0);
    EXPECT_EQ(HudMenuButtonAt(1280, 720, 0, 0, 282 + 48 * 2 + 43, 671), 2);
    EXPECT_EQ(HudMenuButtonAt(1280, 720, 0, 0, 282 + 44, 650), -1); // the gap between two buttons
    EXPECT_EQ(HudMenuButtonAt(1280, 720, 0, 0, 282, 672), -1);
    EXPECT_EQ(HudMenuButtonAt(1280, 720, 10, -20, 292, 612), 0);

    HudMenu menu;
    EXPECT_FALSE(menu.mouseDown(-1));
    EXPECT_TRUE(menu.mouseDown(3));
    const auto elsewhere = menu.mouseUp(4);
    EXPECT_FALSE(elsewhere.first);
    EXPECT_TRUE(elsewhere.second);
    EXPECT_EQ(menu.hoverButton, 4);
    EXPECT_EQ(menu.pressedButton, -1);
    menu.mouseDown(2);
    EXPECT_EQ(menu.mouseUp(2).first, 2);
    EXPECT_FALSE(menu.mouseUp(2).second); // no press left
}

} // namespace
} // namespace native
