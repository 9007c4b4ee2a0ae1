#include "client/features/items/service_window_test_host.h"
#include "client/features/items/varudez_cube.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

namespace native
{
namespace
{

ItemDefinition CubeDefinition(const char* name)
{
    ItemDefinition d;
    d.nameText = name;
    d.rawRecord.assign(110, 0);
    return d;
}

// The game data's PRU table: one series of ten levels from Varudez 40; levels 5 and above take
// 3, the lower ones 2 (the first group whose level is reached applies, in the file's order).
VarudezCubeRules CubeRules()
{
    const std::string ini = "[CALL_PRU_ITEM]\nTYPE=100\nTYPEID=90\n"
                            "[LEVEL_GROUP]\nMAXLEVEL=10\nCOUNT=2\nGROUP1=5\nGROUP2=1\n"
                            "[NEED_COUNT]\nGROUP1=3\nGROUP2=2\n"
                            "[MATERIAL_LIST]\nCOUNT=1\nWEAPON_START_TYPE1=95\nWEAPON_START_TYPEID1=40\n";
    const VarudezCubeRules rules = VarudezCubeRulesFromPru(
        LoadPruData(std::span(reinterpret_cast<const std::uint8_t*>(ini.data()), ini.size())));
    EXPECT_TRUE(rules.present);
    return rules;
}

const InventoryAddress kCube = MakeInventoryAddress(1, 0);
const InventoryAddress kLowVarudez = MakeInventoryAddress(1, 1);  // 95/41, level 2, four of them
const InventoryAddress kTopVarudez = MakeInventoryAddress(1, 2);  // 95/49, level 10
const InventoryAddress kLoneVarudez = MakeInventoryAddress(1, 3); // 95/50: no series
const InventoryAddress kPotion = MakeInventoryAddress(1, 4);

struct CubeFixture
{
    ServiceTestHost host;
    RandomCreationWindow creation{host};
    VarudezCubeWindow window{host, creation};
    CubeFixture()
    {
        for (const auto& [type, id, name] : {std::tuple{100, 90, "Varudez Cube"}, std::tuple{95, 41, "Varudez II"},
                                             std::tuple{95, 42, "Varudez III"}, std::tuple{95, 49, "Varudez X"},
                                             std::tuple{95, 50, "Odd Varudez"}, std::tuple{25, 1, "Potion"}})
            host.definitions[static_cast<std::uint16_t>(type << 8 | id)] = CubeDefinition(name);
        host.messages = {{52, "You made <i>."}, {494, "That can not go in."}, {511, "Too few."}};
        host.state.inventory.at(1, 0) = ServiceTestItem(100, 90);
        host.state.inventory.at(1, 1) = ServiceTestItem(95, 41, 4);
        host.state.inventory.at(1, 2) = ServiceTestItem(95, 49, 2);
        host.state.inventory.at(1, 3) = ServiceTestItem(95, 50, 9);
        host.state.inventory.at(1, 4) = ServiceTestItem(25, 1);
        window.resetAtWorldEntry(CubeRules());
    }
    std::vector<WorldPacket> sent()
    {
        std::vector<WorldPacket> out(host.state.outgoingPackets.begin(), host.state.outgoingPackets.end());
        return out;
    }
};

TEST(VarudezCube, CombineRules)
{
    CubeFixture f;
    const VarudezCubeRules rules = CubeRules();
    const struct
    {
        InventoryAddress address;
        std::uint8_t code, need;
    } cases[] = {
        {kLowVarudez, 0, 2},  // level 2 takes 2 of the 4 held
        {kTopVarudez, 1, 3},  // level 10 takes 3: two are too few
        {kLoneVarudez, 2, 0}, // belongs to no series
        {kPotion, 2, 0},      // not a Varudez
        {MakeInventoryAddress(2, 0), 4, 0}, // an empty cell has no definition
    };
    for (const auto& c : cases)
    {
        const VarudezCombineCheck check = CheckVarudezCombine(rules, f.host.state.inventory, f.host.definitions, c.address);
        EXPECT_EQ(check.code, c.code) << c.address;
        EXPECT_EQ(check.need, c.need) << c.address;
    }
    EXPECT_EQ(VarudezCombineMessage(1), 511u);
    EXPECT_EQ(VarudezCombineMessage(2), 494u);

    // Stacks anywhere in the bags add up toward the need.
    AuthoritativeInventory many = f.host.state.inventory;
    for (std::uint8_t bag = 1; bag <= 5; ++bag)
        many.at(bag, 10) = ServiceTestItem(95, 49, 60);
    many.at(1, 2) = {};
    const VarudezCombineCheck top = CheckVarudezCombine(rules, many, f.host.definitions, MakeInventoryAddress(3, 10));
    EXPECT_EQ(top.code, 0);
    EXPECT_EQ(top.target, 95 << 8 | 49);
}

TEST(VarudezCube, UseOpensOnlyOnTheCubeWithRules)
{
    CubeFixture f;
    EXPECT_FALSE(f.window.useCube(kPotion, false));
    EXPECT_TRUE(f.window.useCube(kCube, true)); // another service window keeps it shut
    EXPECT_FALSE(f.window.isOpen());
    EXPECT_TRUE(f.window.useCube(kCube, false));
    EXPECT_TRUE(f.window.isOpen());
    EXPECT_EQ(f.host.busy.cells[1 * 24 + 0], 1);
    EXPECT_EQ(f.window.state().descriptionLines.size(), 1u);

    f.window.resetAtWorldEntry(std::nullopt); // a world without rules: the cube does nothing
    EXPECT_FALSE(f.window.isOpen());
    EXPECT_EQ(f.host.busy.cells[1 * 24 + 0], 0);
    EXPECT_FALSE(f.window.useCube(kCube, false));
}

TEST(VarudezCube, DropPreviewCombineAndReply)
{
    CubeFixture f;
    ASSERT_TRUE(f.window.useCube(kCube, false));
    const auto [ox, oy] = f.window.state().origin;
    EXPECT_EQ(f.window.view(ox + 290, oy + 220).combineState, 3); // nothing to combine yet

    // Too few of the top Varudez: refused on channel 12.
    f.host.carried = kTopVarudez;
    EXPECT_TRUE(f.window.mouseUp(ox + 330, oy + 30));
    EXPECT_FALSE(f.window.state().cells[0].filled);
    ASSERT_EQ(f.host.chat.size(), 1u);
    EXPECT_EQ(f.host.chat[0], (std::pair<int, std::string>{12, "Too few."}));

    // A drop in the margin square around cell 0 takes it and holds its bag cell.
    f.host.carried = kLowVarudez;
    EXPECT_TRUE(f.window.mouseUp(ox + 314, oy + 16));
    ASSERT_TRUE(f.window.state().cells[0].filled);
    EXPECT_EQ(f.host.busy.cells[1 * 24 + 1], 1);
    const VarudezCubeView view = f.window.view(ox + 330, oy + 140);
    ASSERT_EQ(view.items.size(), 2u);
    EXPECT_EQ(view.items[0].item.count, 2);   // the need
    EXPECT_EQ(view.items[1].item.typeId, 42); // the next level, in red
    EXPECT_EQ(view.items[1].tint, 0xFFFF0000u);
    EXPECT_EQ(view.tooltipName, u"Varudez III");

    EXPECT_TRUE(f.window.mouseDown(ox + 290, oy + 220));
    EXPECT_TRUE(f.window.mouseUp(ox + 290, oy + 220));
    const std::vector<WorldPacket> sent = f.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, kOpcodeVarudezCube);
    EXPECT_EQ(sent[0].payload, (std::vector<std::uint8_t>{1, 0, 95, 41}));
    EXPECT_FALSE(f.window.isOpen());
    EXPECT_EQ(f.host.busy.cells[1 * 24 + 0], 0);
    EXPECT_EQ(f.host.busy.cells[1 * 24 + 1], 0);
    EXPECT_EQ(f.host.interactionsClosed, 1);

    // The created Varudez lands in its cell and is announced.
    std::vector<std::uint8_t> created(35, 0);
    created[1] = 2;
    created[2] = 5;
    created[3] = 95;
    created[4] = 42;
    created[13] = 1;
    EXPECT_TRUE(f.window.handleReply({kOpcodeVarudezCube, created}, false));
    EXPECT_EQ(f.host.state.inventory.at(2, 5).typeId, 42);
    EXPECT_EQ(f.host.chat.back(), (std::pair<int, std::string>{5, "You made Varudez III."}));
    EXPECT_EQ(f.host.sounds.back(), 14);
    EXPECT_FALSE(f.window.handleReply({0x080B, created}, false));
}

TEST(VarudezCube, ResultMarkFollowsTheCubeAndAKnownItemIsAnnouncedEvenWhenItsCellIsBad)
{
    CubeFixture f;
    std::vector<std::uint8_t> created(35, 0);
    created[1] = 2;
    created[2] = 5;
    created[3] = 95;
    created[4] = 42;
    created[13] = 1;
    EXPECT_TRUE(f.window.handleReply({kOpcodeVarudezCube, created}, false));
    EXPECT_TRUE(f.creation.state().resultShown);
    EXPECT_EQ(f.creation.state().resultAddress, MakeInventoryAddress(2, 5));

    // A new stack on cell 0 clears the mark; so does closing the window.
    ASSERT_TRUE(f.window.useCube(kCube, false));
    const auto [ox, oy] = f.window.state().origin;
    f.host.carried = kLowVarudez;
    f.window.mouseUp(ox + 330, oy + 30);
    ASSERT_TRUE(f.window.state().cells[0].filled);
    EXPECT_FALSE(f.creation.state().resultShown);
    f.creation.markResult(MakeInventoryAddress(2, 5));
    f.window.close();
    EXPECT_FALSE(f.creation.state().resultShown);

    // A cell outside the bags is not written, yet the made item is still named.
    f.host.chat.clear();
    created[1] = 7;
    EXPECT_TRUE(f.window.handleReply({kOpcodeVarudezCube, created}, false));
    EXPECT_EQ(f.host.chat, (std::vector<std::pair<int, std::string>>{{5, "You made Varudez III."}}));
}

TEST(VarudezCube, RightClickRefusalAndPulledOutCells)
{
    CubeFixture f;
    ASSERT_TRUE(f.window.useCube(kCube, false));
    const auto [ox, oy] = f.window.state().origin;
    f.window.sendItem(kLoneVarudez);
    EXPECT_EQ(f.host.chat.back(), (std::pair<int, std::string>{12, "That can not go in."}));
    f.window.sendItem(kLowVarudez); // a right click does not hold the bag cell
    ASSERT_TRUE(f.window.state().cells[0].filled);
    EXPECT_EQ(f.host.busy.cells[1 * 24 + 1], 0);

    // Pressed on the cell and let go outside it: the Varudez comes out.
    EXPECT_TRUE(f.window.mouseDown(ox + 330, oy + 30));
    EXPECT_TRUE(f.window.view(ox + 100, oy + 100).held.shown);
    EXPECT_TRUE(f.window.mouseUp(ox + 100, oy + 100));
    EXPECT_FALSE(f.window.state().cells[0].filled);

    // The body drags the window; a refusal reply frees it while no service window is open.
    EXPECT_TRUE(f.window.mouseDown(ox + 100, oy + 30));
    EXPECT_TRUE(f.window.mouseMove(ox + 150, oy + 60));
    EXPECT_EQ(f.window.state().origin, (std::array<std::int32_t, 2>{ox + 50, oy + 30}));
    EXPECT_TRUE(f.window.handleReply({kOpcodeVarudezCube, {2}}, true));
    EXPECT_TRUE(f.window.isOpen());
    EXPECT_TRUE(f.window.handleReply({kOpcodeVarudezCube, {2}}, false));
    EXPECT_FALSE(f.window.isOpen());
    EXPECT_FALSE(f.window.mouseDown(ox, oy));
}

} // namespace
} // namespace native
