#include "client/features/skills_party/potion_cells.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

constexpr PotionPanelPlace kPanel{500, 600};

// The centre of potion cell i.
std::array<std::int32_t, 2> Cell(std::size_t i) { return {kPanel[0] + 10 + 40 * static_cast<std::int32_t>(i) + 16, 628}; }

QuickBarPlaces Bars()
{
    QuickBarPlaces bars;
    bars[0] = {true, 0, 600, false};
    return bars;
}

QuickSlotTable WithPotion()
{
    QuickSlotTable table;
    table.setPotion(0, 1, 0, 25, 1);
    return table;
}

// A press released on its cell in time is a use; on the other cell it moves there; on a bar
// cell it goes to that cell; off every panel the cell empties; held past half a second it is
// no click.
TEST(PotionCellsTest, PressesUseMoveOrDropTheCell)
{
    struct Case
    {
        const char* name;
        std::array<std::int32_t, 2> release;
        float held;
        std::optional<std::size_t> use;
        bool firstUsed, secondUsed, barCellUsed;
    };
    const Case cases[] = {
        {"click", Cell(0), 0.2f, 0, true, false, false},
        {"held too long", Cell(0), 0.6f, std::nullopt, true, false, false},
        {"to the other cell", Cell(1), 0.1f, std::nullopt, false, true, false},
        {"onto bar cell 0", {46, 626}, 0.1f, std::nullopt, false, false, true},
        {"off the panels", {900, 100}, 0.1f, std::nullopt, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QuickSlotTable table = WithPotion();
        PotionPanelPointer pointer;
        PotionPanelPlace panel = kPanel;
        ASSERT_TRUE(PressPotionPanel(pointer, table, panel, Cell(0)[0], Cell(0)[1], false));
        CountDownPotionHold(pointer, c.held);
        DragPotionPanel(pointer, panel, c.release[0], c.release[1], 1280, 720);
        std::optional<std::size_t> use;
        EXPECT_TRUE(ReleasePotionPanel(pointer, table, Bars(), panel, c.release[0], c.release[1], use));
        EXPECT_EQ(use, c.use);
        EXPECT_EQ(table.potions[0].used != 0, c.firstUsed);
        EXPECT_EQ(table.potions[1].used != 0, c.secondUsed);
        EXPECT_EQ(table.cell(0, 0).used != 0, c.barCellUsed);
        if (c.barCellUsed)
        {
            EXPECT_EQ(table.cell(0, 0).kind, 1);
        }
    }
}

// An empty cell or a held character grabs the panel, which stays inside the client area.
TEST(PotionCellsTest, EmptyCellOrHeldCharacterMovesThePanel)
{
    QuickSlotTable table = WithPotion();
    PotionPanelPointer pointer;
    PotionPanelPlace panel = kPanel;
    ASSERT_TRUE(PressPotionPanel(pointer, table, panel, Cell(0)[0], Cell(0)[1], true));
    EXPECT_FALSE(pointer.pressed);
    DragPotionPanel(pointer, panel, 2000, 2000, 1280, 720);
    EXPECT_EQ(panel, (PotionPanelPlace{1280 - kPotionPanelWidth, 720 - kPotionPanelHeight}));
    std::optional<std::size_t> use;
    EXPECT_TRUE(ReleasePotionPanel(pointer, table, Bars(), panel, 0, 0, use));
    EXPECT_FALSE(use);
    EXPECT_FALSE(PressPotionPanel(pointer, table, panel, 0, 0, false));
}

// Z twice within 300 ms uses the potion once; the guard holds across the tick count's wrap.
TEST(PotionCellsTest, KeyGuardPausesThreeHundredMillisecondsAcrossTheWrap)
{
    for (const std::uint32_t start : {1000u, 0xFFFFFF00u})
    {
        PotionKeyGuard guard;
        EXPECT_TRUE(guard.allows(start));
        guard.arm(start);
        EXPECT_FALSE(guard.allows(start + 1));
        EXPECT_FALSE(guard.allows(start + 299));
        EXPECT_TRUE(guard.allows(start + 300));
    }
}

} // namespace
} // namespace native

namespace native
{
namespace
{

// A bar cell dropped off the bars: on a potion cell a potion's bag cell moves there; on the
// panel's free area, or holding no potion, it stays; on the desktop it is cleared.
TEST(PotionCellsTest, ABarCellDroppedOnThePanel)
{
    InventorySnapshot inventory{};
    inventory[1][4].occupied = true;
    inventory[1][4].type = 38;
    inventory[1][4].typeId = 7;
    inventory[2][0].occupied = true;
    inventory[2][0].type = 5;
    const auto isPotion = [](std::uint8_t type) { return type == 38; };
    struct Case
    {
        const char* name;
        std::uint8_t bag, slot;
        std::array<std::int32_t, 2> at;
        bool barCellKept, potionSet;
    };
    const Case cases[] = {
        {"potion on cell 1", 1, 4, Cell(1), false, true},
        {"potion on the free area", 1, 4, {kPanel[0] + 2, kPanel[1] + 2}, true, false},
        {"sword on cell 1", 2, 0, Cell(1), true, false},
        {"potion on the desktop", 1, 4, {100, 100}, false, false},
    };
    for (const Case& c : cases)
    {
        QuickSlotTable table;
        table.setCell(0, 3, c.bag, c.slot);
        QuickBarsPointer pointer;
        pointer.pressed = true;
        pointer.cell = 3;
        PotionPanelPointer potions;
        const QuickBarPanelDrop drop = [&](std::size_t page, std::size_t cell, std::int32_t x, std::int32_t y)
        { return DropBarCellOnPotionPanel(potions, table, kPanel, page, cell, x, y, inventory, isPotion); };
        std::optional<QuickBarUse> use;
        EXPECT_TRUE(ReleaseQuickSlotBars(pointer, table, Bars(), c.at[0], c.at[1], use, drop)) << c.name;
        EXPECT_EQ(c.barCellKept, table.cell(0, 3).used != 0) << c.name;
        EXPECT_EQ(c.potionSet, table.potions[1].used != 0) << c.name;
        if (c.potionSet)
        {
            EXPECT_EQ(7, table.potions[1].itemTypeId) << c.name;
        }
    }
}

} // namespace
} // namespace native
