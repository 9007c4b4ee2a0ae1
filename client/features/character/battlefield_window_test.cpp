/*
 * Checks the battlefield window's logic without a running world, by building views from a plain
 * state and feeding presses, drags and results back into it. The view is rebuilt after each
 * pointer move, because the press handler reads the pointer from the view.
 */
#include "client/features/character/battlefield_window.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// Fixes the world as present and the viewport at 1024 by 768, and names map 5 alone, so other maps
// show the numbered text.
BattlefieldWindowView View(const BattlefieldWindowState& state, std::uint16_t level, std::uint16_t map,
                           const std::vector<BattlefieldBracket>& brackets, std::int32_t px = 0, std::int32_t py = 0)
{
    return BuildBattlefieldWindowView(state, true, level, map, brackets, px, py, 1024, 768,
                                      [](std::uint16_t id) { return id == 5 ? u"Frost Field" : u""; });
}

TEST(BattlefieldWindow, StatusByLevelAndMap)
{
    BattlefieldWindowState state;
    ToggleBattlefieldWindow(state);
    const std::vector<BattlefieldBracket> brackets{{1, 29, 4}, {30, 39, 5}};
    const struct
    {
        std::uint16_t level, map;
        std::vector<BattlefieldBracket> brackets;
        const char16_t* status;
        // Index of the row expected to be marked, or -1 when no row may be.
        int current;
    } cases[] = {
        {30, 5, brackets, u"You are here", 1},
        {30, 2, brackets, u"Available", 1},
        {30, 2, {{1, 29, 4}, {40, 49, 6}}, u"No bracket for your level", -1},
        {30, 2, {}, u"Unavailable on this server", -1},
        {30, 2, {{25, 35, 7}, {30, 39, 5}}, u"Available", 0}, // overlapping: the first holds it
    };
    for (const auto& c : cases)
    {
        const BattlefieldWindowView view = View(state, c.level, c.map, c.brackets);
        EXPECT_EQ(view.status, c.status);
        EXPECT_EQ(view.canEnter, view.status == u"Available");
        for (std::size_t i = 0; i < view.rows.size(); ++i)
            EXPECT_EQ(view.rows[i].current, static_cast<int>(i) == c.current) << i;
    }
    const BattlefieldWindowView view = View(state, 30, 2, brackets);
    EXPECT_EQ(view.rows[1].levelText, u"Level 30-39");
    EXPECT_EQ(view.rows[1].mapText, u"Frost Field");
    EXPECT_EQ(view.rows[0].mapText, u"Map 4");
    // Two rows of 26 pixels on top of the fixed 136.
    EXPECT_EQ(view.height, 136 + 52);
    EXPECT_EQ(view.x, (1024 - 380) / 2);
}

TEST(BattlefieldWindow, ButtonsAndDrag)
{
    BattlefieldWindowState state;
    ToggleBattlefieldWindow(state);
    const std::vector<BattlefieldBracket> brackets{{1, 29, 4}, {30, 39, 5}, {40, 49, 6}};
    BattlefieldWindowView view = View(state, 30, 2, brackets);
    ASSERT_EQ(view.height, 214); // buttons span 180..203 down
    // With no offset the corner is at (1024 - 380) / 2 = 322 and (768 - 214) / 2 = 277.
    const std::int32_t ox = view.x, oy = view.y;
    // Local point 160, 180 lies in the top pixel row of the entry button, whose x range is 158 to
    // 277.
    view = View(state, 30, 2, brackets, ox + 160, oy + 180);
    BattlefieldPress press = BattlefieldWindowMouseDown(state, view);
    EXPECT_TRUE(press.taken);
    EXPECT_TRUE(press.enter);
    // On "You are here" the same button sends nothing.
    view = View(state, 30, 4, {{30, 39, 4}});
    // The first view gives the corner for a single row, and the second puts the pointer on the
    // button. The height is 162 here, so the local y of 142 falls within 128 to 151.
    view = View(state, 30, 4, {{30, 39, 4}}, view.x + 160, view.y + view.height - 20);
    press = BattlefieldWindowMouseDown(state, view);
    EXPECT_TRUE(press.taken);
    EXPECT_FALSE(press.enter);

    // Local point 10, 10 is clear of both buttons, so the press starts a drag.
    view = View(state, 30, 2, brackets, ox + 10, oy + 10);
    EXPECT_TRUE(BattlefieldWindowMouseDown(state, view).taken);
    EXPECT_TRUE(state.dragging);
    DragBattlefieldWindow(state, ox + 30, oy + 10);
    // Grabbed at ox + 10 and moved to ox + 30, the window shifts by 20.
    EXPECT_EQ(View(state, 30, 2, brackets).x, ox + 20);
    // No function under test ends a drag, so the test clears the flag as the window's owner does
    // on release.
    state.dragging = false;

    // The window now stands 20 to the right, so this is local x 300, inside the close button's 288
    // to 367.
    view = View(state, 30, 2, brackets, ox + 20 + 300, oy + 190);
    EXPECT_TRUE(BattlefieldWindowMouseDown(state, view).taken);
    EXPECT_FALSE(state.open);
    // The state is closed by now, so a press on the old corner is not taken.
    EXPECT_FALSE(BattlefieldWindowMouseDown(state, View(state, 30, 2, brackets, ox, oy)).taken);
}

TEST(BattlefieldWindow, MoveResults)
{
    BattlefieldWindowState state;
    ToggleBattlefieldWindow(state);
    const std::uint8_t refused[] = {7};
    ApplyBattlefieldMoveResults(state, refused);
    EXPECT_EQ(state.message, u"A move is already in progress.");
    EXPECT_TRUE(state.open);
    // The refusal comes first and the success last, so the success text must stay and the window
    // must close.
    const std::uint8_t moved[] = {6, 0};
    ApplyBattlefieldMoveResults(state, moved);
    EXPECT_EQ(state.message, u"Moving to the Battlefield.");
    EXPECT_FALSE(state.open);
    // Neither code has its own text, so both get the default.
    EXPECT_EQ(BattlefieldResultText(1), BattlefieldResultText(99));
    // The high byte counts: 5 + 1 * 256 = 261.
    EXPECT_EQ(BattlefieldBracketOf({30, 0, 39, 0, 5, 1}).mapId, 261);
}

} // namespace
} // namespace native
