#include "client/features/skills_party/revolver_panel.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

RevolverPanel Panel(bool vertical, bool expanded, const QuickSlotTable& table, std::int32_t x = 400,
                    std::int32_t y = 300)
{
    RevolverPanel panel;
    panel.x = x;
    panel.y = y;
    panel.vertical = vertical;
    panel.expanded = expanded;
    ResizeRevolver(panel, table);
    return panel;
}

// The centre of a rectangle given from the panel's corner.
std::array<std::int32_t, 2> Centre(const RevolverPanel& panel, const RevolverRect& r)
{
    return {panel.x + r.x + r.w / 2, panel.y + r.y + r.h / 2};
}

QuickSlotTable WithSkills()
{
    QuickSlotTable table;
    table.setRevolver(0, 0, kQuickSlotSkill, 11);
    table.setRevolver(0, 1, kQuickSlotSkill, 12);
    table.setRevolver(0, 2, kQuickSlotAction, 4);
    return table;
}

// The panel's size follows orientation, expansion and page size; an upright panel keeps its
// right edge when it expands; the cells wrap within the page; a page never shrinks below three.
TEST(RevolverPanelTest, ActionsTurnResizeAndWrap)
{
    QuickSlotTable table;
    RevolverPanel panel = Panel(true, false, table, 646, 77);
    EXPECT_EQ(std::make_pair(panel.width, panel.height), std::make_pair(53, 158));
    RunRevolverAction(panel, table, 2);
    EXPECT_EQ(panel.x, 593);
    EXPECT_EQ(std::make_pair(panel.width, panel.height), std::make_pair(106, 156));
    RunRevolverAction(panel, table, 6);
    RunRevolverAction(panel, table, 6);
    EXPECT_EQ(panel.height, 40 * 5 + 36);
    RunRevolverAction(panel, table, 0);
    EXPECT_EQ(std::make_pair(panel.width, panel.height), std::make_pair(236, 106));
    RunRevolverAction(panel, table, 2);
    EXPECT_EQ(panel.x, 593); // collapsing a flat panel leaves it where it is
    EXPECT_EQ(std::make_pair(panel.width, panel.height), std::make_pair(158, 53));

    // Size 5, current 4: next wraps to 0, previous back to 4; one fewer pulls current inside.
    panel.current = 4;
    RunRevolverAction(panel, table, 3);
    EXPECT_EQ(panel.current, 0);
    RunRevolverAction(panel, table, 4);
    EXPECT_EQ(panel.current, 4);
    RunRevolverAction(panel, table, 7);
    RunRevolverAction(panel, table, 7);
    RunRevolverAction(panel, table, 7);
    EXPECT_EQ(table.revolverSizes[0], 3);
    EXPECT_EQ(panel.current, 2);
    AdvanceRevolver(panel, table);
    EXPECT_EQ(panel.current, 0);
    EXPECT_EQ(RevolverShownCells(panel, table), (std::array<std::size_t, 3>{2, 0, 1}));

    // Next page after the fourth goes back to the first, from its first cell.
    panel.page = 3;
    panel.current = 2;
    RunRevolverAction(panel, table, 5);
    EXPECT_EQ(panel.page, 0);
    EXPECT_EQ(panel.current, 0);
    RunRevolverAction(panel, table, 8); // no such action
    EXPECT_EQ(panel.page, 0);
    EXPECT_FALSE(RevolverButtonRect(panel, 6));
}

// A press fires a used current cell from the use area, starts a press on a used page cell,
// runs a button's action, and grabs the panel anywhere else or while the character is held.
TEST(RevolverPanelTest, PressFiresPressesRunsOrGrabs)
{
    const QuickSlotTable table = WithSkills();
    const RevolverPanel panel = Panel(false, true, table);
    struct Case
    {
        const char* name;
        std::array<std::int32_t, 2> at;
        bool held;
        bool fire, pressed, grabbed;
        std::optional<std::size_t> action;
    };
    const Case cases[] = {
        {"use area", Centre(panel, RevolverUseArea(panel)), false, true, false, false, {}},
        {"use area, held", Centre(panel, RevolverUseArea(panel)), true, false, false, true, {}},
        {"page cell", Centre(panel, RevolverPageCellRect(panel, 1)), false, false, true, false, {}},
        {"next page", Centre(panel, *RevolverButtonRect(panel, 5)), false, false, false, false, 5},
        {"one more", Centre(panel, *RevolverButtonRect(panel, 6)), false, false, false, false, 6},
        {"free area", {panel.x + 2, panel.y + panel.height - 2}, false, false, false, true, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RevolverPointer pointer;
        const RevolverPress press = PressRevolver(pointer, table, panel, c.at[0], c.at[1], c.held);
        EXPECT_TRUE(press.taken);
        EXPECT_EQ(press.fire, c.fire);
        EXPECT_EQ(pointer.pressed, c.pressed);
        EXPECT_EQ(pointer.grabbed, c.grabbed);
        EXPECT_EQ(press.action, c.action);
    }
    RevolverPointer pointer;
    EXPECT_FALSE(PressRevolver(pointer, table, panel, panel.x - 1, panel.y, false).taken);
    // Collapsed, the current cell's use area of an empty page grabs.
    QuickSlotTable empty;
    const RevolverPanel collapsed = Panel(false, false, empty);
    const auto use = Centre(collapsed, RevolverUseArea(collapsed));
    EXPECT_FALSE(PressRevolver(pointer, empty, collapsed, use[0], use[1], false).fire);
    EXPECT_TRUE(pointer.grabbed);
}

// A pressed page cell released on another page cell moves there, on a bar cell goes to the bar,
// on a bar's free area stays, anywhere else empties; a grab follows the pointer inside the client.
TEST(RevolverPanelTest, ReleaseMovesKeepsOrClearsThePressedCell)
{
    QuickBarPlaces bars;
    bars[0] = {true, 0, 600, false};
    struct Case
    {
        const char* name;
        std::array<std::int32_t, 2> release;
        bool stays, movedInPage, onBar;
    };
    const QuickSlotTable base = WithSkills();
    const RevolverPanel panel = Panel(false, true, base);
    const Case cases[] = {
        {"other page cell", {panel.x + 21 + 80 + 16, panel.y + 66 + 16}, false, true, false},
        {"bar cell", {30 + 16, 610 + 16}, false, false, true},
        {"bar free area", {440, 650}, true, false, false},
        {"desktop", {100, 100}, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QuickSlotTable table = base;
        RevolverPointer pointer;
        const auto at = Centre(panel, RevolverPageCellRect(panel, 0));
        PressRevolver(pointer, table, panel, at[0], at[1], false);
        ASSERT_TRUE(pointer.pressed);
        EXPECT_TRUE(ReleaseRevolver(pointer, table, bars, panel, c.release[0], c.release[1]));
        EXPECT_EQ(table.revolver[0].used != 0, c.stays);
        EXPECT_EQ(table.revolver[2].id == 11, c.movedInPage);
        EXPECT_EQ(table.cell(0, 0).id == 11 && table.cell(0, 0).used, c.onBar);
    }

    QuickSlotTable table = base;
    RevolverPanel moved = panel;
    RevolverPointer pointer;
    PressRevolver(pointer, table, moved, moved.x + 2, moved.y + moved.height - 2, false);
    DragRevolver(pointer, moved, table, 5000, 5000, 1280, 720);
    EXPECT_EQ(std::make_pair(moved.x, moved.y), std::make_pair(1280 - moved.width, 720 - moved.height));
    EXPECT_TRUE(ReleaseRevolver(pointer, table, bars, moved, 0, 0));
    EXPECT_FALSE(pointer.grabbed);
}

// Skills and actions dropped on the expanded page's lower half land in the cell under them;
// a collapsed revolver takes nothing; an item never goes into the revolver.
TEST(RevolverPanelTest, DropsLandOnTheExpandedPage)
{
    QuickSlotTable table;
    RevolverPointer pointer;
    const RevolverPanel collapsed = Panel(false, false, table);
    EXPECT_FALSE(DropOnRevolver(pointer, table, collapsed, collapsed.x + 40, collapsed.y + 30, kQuickSlotSkill, 7));

    const RevolverPanel panel = Panel(false, true, table);
    const auto cell = Centre(panel, RevolverPageCellRect(panel, 2));
    EXPECT_TRUE(DropOnRevolver(pointer, table, panel, cell[0], cell[1], kQuickSlotSkill, 7));
    EXPECT_EQ(table.revolver[2], (QuickSlotCell{1, kQuickSlotSkill, 7, 0, 0}));
    EXPECT_FALSE(DropOnRevolver(pointer, table, panel, panel.x + 40, panel.y + 20, kQuickSlotSkill, 8));
    EXPECT_TRUE(DropOnRevolver(pointer, table, panel, cell[0], cell[1], 2, 5)); // a bag item: refused
    EXPECT_EQ(table.revolver[2].id, 7);

    table.setCell(0, 3, kQuickSlotAction, 9);
    table.setCell(0, 4, 1, 2);
    EXPECT_TRUE(DropBarCellOnRevolver(table, panel, 0, 3, cell[0], cell[1]));
    EXPECT_EQ(table.revolver[2].kind, kQuickSlotAction);
    EXPECT_FALSE(table.cell(0, 3).used);
    EXPECT_TRUE(DropBarCellOnRevolver(table, panel, 0, 4, cell[0], cell[1]));
    EXPECT_TRUE(table.cell(0, 4).used); // an item stays on its bar
}

// R fires; left Alt with R goes back to the first cell, with 1..4 picks that page.
TEST(RevolverPanelTest, KeysFireAndPickPages)
{
    QuickSlotTable table;
    table.revolverSizes[2] = 6;
    RevolverPanel panel = Panel(false, true, table);
    panel.current = 2;
    EXPECT_EQ(HandleRevolverKey(panel, table, 19, false), RevolverKey::fire);
    EXPECT_EQ(HandleRevolverKey(panel, table, 4, false), RevolverKey::none);
    EXPECT_EQ(HandleRevolverKey(panel, table, 19, true), RevolverKey::changed);
    EXPECT_EQ(panel.current, 0);
    EXPECT_EQ(HandleRevolverKey(panel, table, 4, true), RevolverKey::changed);
    EXPECT_EQ(panel.page, 2);
    EXPECT_EQ(panel.width, 40 * 6 + 36);
    EXPECT_EQ(HandleRevolverKey(panel, table, 6, true), RevolverKey::none);
    EXPECT_EQ(panel.page, 2);
}

// A forgotten skill leaves every bar page at once, and a used-up item its cell; the revolver
// lets go of it only in the cells it shows (the whole page once expanded).
TEST(RevolverPanelTest, ForgottenSkillsAndUsedUpItemsLeaveTheirCells)
{
    QuickSlotTable table;
    table.setCell(0, 0, kQuickSlotSkill, 11);
    table.setCell(3, 9, kQuickSlotSkill, 12);
    table.setCell(9, 1, kQuickSlotAction, 12);
    table.setCell(2, 2, 1, 5);
    table.setCell(2, 3, 1, 6);
    InventorySnapshot bags{};
    bags[1][5].occupied = true;
    const auto learned = [](std::uint16_t id) { return id == 11; };
    EXPECT_EQ(table.clearGone(learned, nullptr), 1u) << "without the bags the items stay";
    EXPECT_TRUE(table.cell(0, 0).used);
    EXPECT_FALSE(table.cell(3, 9).used);
    EXPECT_TRUE(table.cell(9, 1).used) << "a basic action is never forgotten";
    EXPECT_TRUE(table.cell(2, 3).used);
    EXPECT_EQ(table.clearGone(learned, &bags), 1u);
    EXPECT_TRUE(table.cell(2, 2).used);
    EXPECT_FALSE(table.cell(2, 3).used);

    // A page of five: collapsed on cell 0 it shows cells 4, 0 and 1.
    table.revolverSizes[0] = 5;
    for (std::size_t i = 0; i < 5; ++i)
        table.setRevolver(0, i, kQuickSlotSkill, 12);
    table.setRevolver(0, 0, kQuickSlotSkill, 11);
    RevolverPanel panel = Panel(false, false, table);
    EXPECT_EQ(ClearRevolverSkillsGone(table, panel, learned), 2u);
    EXPECT_TRUE(table.revolver[0].used);
    EXPECT_FALSE(table.revolver[1].used);
    EXPECT_TRUE(table.revolver[2].used);
    EXPECT_FALSE(table.revolver[4].used);
    panel.expanded = true;
    EXPECT_EQ(ClearRevolverSkillsGone(table, panel, learned), 2u);
    EXPECT_FALSE(table.revolver[2].used);
    EXPECT_FALSE(table.revolver[3].used);
}

} // namespace
} // namespace native
