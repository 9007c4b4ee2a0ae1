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

TEST(HudMenu, PressOnTheBlockOutsideTheButtonsDragsTheWholeBlock)
{
    // 1280 x 720: the block spans x 260..1019 (the 760-pixel strip) and y 626..711.
    struct Case
    {
        std::int32_t width, x, y;
        bool inside;
    };
    const Case cases[] = {
        {1280, 260, 626, true},   {1280, 1019, 711, true}, {1280, 259, 650, false}, {1280, 1020, 650, false},
        {1280, 640, 625, false},  {1280, 640, 712, false}, // a narrow window keeps the 740-pixel row
        {700, 700 / 2 - 370, 650, true}, {700, 700 / 2 + 370, 650, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HudMenuBlockAt(c.width, 720, 0, 0, c.x, c.y), c.inside) << c.width << " " << c.x << "," << c.y;
    EXPECT_TRUE(HudMenuBlockAt(1280, 720, -100, -50, 200, 600));

    HudMenu menu;
    EXPECT_FALSE(menu.blockPress(false, 270, 700));
    EXPECT_TRUE(menu.blockPress(true, 270, 700));
    menu.dragTo(250, 650);
    EXPECT_EQ(menu.offsetX, -20);
    EXPECT_EQ(menu.offsetY, -50);
    EXPECT_TRUE(menu.endDrag());
    menu.dragTo(0, 0); // no drag: the block stays
    EXPECT_EQ(menu.offsetX, -20);
    EXPECT_FALSE(menu.endDrag());
    // A second drag starts from where the block was left.
    menu.blockPress(true, 300, 660);
    menu.dragTo(310, 660);
    EXPECT_EQ(menu.offsetX, -10);
    EXPECT_EQ(menu.offsetY, -50);
}

} // namespace
// A block dragged past an edge is pulled back inside the interface; one that fits stays.
TEST(HudMenu, BlockKeptOnScreen)
{
    struct Case
    {
        std::int32_t dx, dy, width, height, wantX, wantY;
    };
    // 1280 wide: the block is 760 wide from x 260; 720 high: its top at 626, 86 high.
    for (const Case& c : {Case{-300, -700, 1280, 720, -260, -626}, Case{400, 50, 1280, 720, 260, 8},
                          Case{-60, -200, 1280, 720, -60, -200}, Case{10, 0, 700, 720, 20, 0}})
    {
        HudMenu menu;
        menu.offsetX = c.dx;
        menu.offsetY = c.dy;
        menu.keepOnScreen(c.width, c.height);
        EXPECT_EQ(menu.offsetX, c.wantX) << c.dx << "," << c.dy;
        EXPECT_EQ(menu.offsetY, c.wantY) << c.dx << "," << c.dy;
    }
}

} // namespace native
