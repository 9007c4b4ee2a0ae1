#include "client/features/skills_party/basic_actions_window.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

constexpr std::int32_t kWidth = 1280;

// The window at its first place: the top right, 297 pixels in from the right edge.
std::array<std::int32_t, 2> CellCentre(std::int32_t cell)
{
    const auto [x, y] = BasicActionCellCorner(kWidth - 297, 0, cell);
    return {x + 16, y + 16};
}

QuickSlotPageWindow OpenWindow()
{
    QuickSlotPageWindow window;
    ToggleQuickSlotPages(window);
    return window;
}

// A press on a cell released on it is a click while the half second lasts, and nothing after;
// a release away from the window is offered to the bars, and a press that left its cell is no
// click even when it comes back.
TEST(BasicActionsWindowTest, ClicksCarryOutTheCellsActionOnlyWithinHalfASecond)
{
    struct Case
    {
        const char* name;
        float held;
        bool leaveCell;
        std::array<std::int32_t, 2> releaseAt;
        bool barTakes;
        std::optional<std::uint16_t> action;
        bool offered;
    };
    const std::array<std::int32_t, 2> five = CellCentre(5);
    const Case cases[] = {
        {"quick click", 0.3f, false, five, false, 6, false},
        {"held too long", 0.6f, false, five, false, std::nullopt, false},
        {"left and came back", 0.1f, true, five, false, std::nullopt, false},
        {"dropped on empty screen", 0.1f, true, {300, 400}, false, std::nullopt, true},
        {"dropped on a bar", 0.7f, true, {300, 650}, true, std::nullopt, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QuickSlotPageWindow window = OpenWindow();
        ASSERT_TRUE(PressQuickSlotPages(window, five[0], five[1], kWidth, false).taken);
        CountDownQuickSlotPages(window, c.held);
        if (c.leaveCell)
            DragQuickSlotPages(window, five[0] + 40, five[1]);
        bool offered = false;
        std::optional<std::uint8_t> offeredCell;
        const AssignActionCell assign = [&](std::int32_t, std::int32_t, std::uint8_t cell)
        {
            offered = true;
            offeredCell = cell;
            return c.barTakes;
        };
        std::optional<std::uint16_t> action;
        EXPECT_TRUE(ReleaseQuickSlotPages(window, c.releaseAt[0], c.releaseAt[1], kWidth, assign, action));
        EXPECT_EQ(action, c.action);
        EXPECT_EQ(offered, c.offered);
        if (offered)
        {
            EXPECT_EQ(offeredCell, std::optional<std::uint8_t>{5});
        }
        EXPECT_EQ(window.draggedCell, kNoBasicActionCell);
    }
}

TEST(BasicActionsWindowTest, ControlEffectRefusesThePressAndStartsNoDrag)
{
    QuickSlotPageWindow window = OpenWindow();
    const auto [x, y] = CellCentre(0);
    const QuickSlotPagesPress press = PressQuickSlotPages(window, x, y, kWidth, true);
    EXPECT_FALSE(press.taken);
    EXPECT_TRUE(press.refused);
    EXPECT_EQ(window.draggedCell, kNoBasicActionCell);
}

// The free area is the window's (it neither acts nor moves the window by itself); the close
// button closes it only when released on it; a closed window takes nothing.
TEST(BasicActionsWindowTest, TakesItsFreeAreaClosesOnItsButtonAndIgnoresPressesWhenClosed)
{
    QuickSlotPageWindow window = OpenWindow();
    const auto [wx, wy] = QuickSlotPagesOrigin(window, kWidth);
    ASSERT_TRUE(PressQuickSlotPages(window, wx + 100, 20, kWidth, false).taken);
    DragQuickSlotPages(window, wx + 400, -50);
    std::optional<std::uint16_t> action;
    ReleaseQuickSlotPages(window, 0, 0, kWidth, {}, action);
    EXPECT_EQ(QuickSlotPagesOrigin(window, kWidth), (std::array<std::int32_t, 2>{wx, wy}));
    EXPECT_TRUE(window.open);
    EXPECT_FALSE(action);

    ASSERT_TRUE(PressQuickSlotPages(window, wx + 5, wy + 5, kWidth, false).taken);
    EXPECT_EQ(QuickSlotPagesFrame(window, wx + 5, wy + 5, true, kWidth).closeState, 2);
    EXPECT_TRUE(ReleaseQuickSlotPages(window, wx + 60, wy + 5, kWidth, {}, action));
    EXPECT_TRUE(window.open);
    ASSERT_TRUE(PressQuickSlotPages(window, wx + 5, wy + 5, kWidth, false).taken);
    EXPECT_TRUE(ReleaseQuickSlotPages(window, wx + 6, wy + 6, kWidth, {}, action));
    EXPECT_FALSE(window.open);
    EXPECT_FALSE(action);
    EXPECT_FALSE(PressQuickSlotPages(window, wx + 5, wy + 5, kWidth, false).taken);
    EXPECT_FALSE(QuickSlotPagesFrame(window, 0, 0, false, kWidth).open);
}

// The frame reports the cell under a held button once the press is a drag, and the dragged
// icon 16 pixels up and left of the pointer.
TEST(BasicActionsWindowTest, FrameShowsTheHeldCellAndTheDraggedIcon)
{
    QuickSlotPageWindow window = OpenWindow();
    const auto [x, y] = CellCentre(15);
    PressQuickSlotPages(window, x, y, kWidth, false);
    BasicActionsView view = QuickSlotPagesFrame(window, x, y, true, kWidth);
    EXPECT_EQ(view.highlighted, -1);
    EXPECT_EQ(view.dragged, -1);
    CountDownQuickSlotPages(window, 0.5f);
    view = QuickSlotPagesFrame(window, x, y, true, kWidth);
    EXPECT_EQ(view.highlighted, 15);
    EXPECT_EQ(view.dragged, 15);
    EXPECT_EQ(view.dragX, x - 16);
    EXPECT_EQ(view.dragY, y - 16);
}

} // namespace
} // namespace native
