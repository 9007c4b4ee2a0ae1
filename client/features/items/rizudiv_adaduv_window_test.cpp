#include "client/features/items/rizudiv_adaduv_window.h"
#include "client/features/items/service_window_test_host.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

ItemDefinition SquareDefinition(const char* name, std::uint8_t special = 0, std::uint16_t charge = 0)
{
    ItemDefinition d;
    d.nameText = name;
    d.rawRecord.assign(110, 0);
    d.rawRecord[38] = special;
    d.rawRecord[20] = static_cast<std::uint8_t>(charge);
    return d;
}

std::string LimitGold(const std::string& text)
{
    return text.size() > 6 ? text.substr(0, 6) : text;
}

std::optional<std::uint32_t> ReadGold(const std::string& text)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return static_cast<std::uint32_t>(std::stoul(text));
}

// The square (100/7, 'c') in bag 1, two Tessera, a catalyst and a booster ('f', 5 %).
struct SquareFixture
{
    ServiceTestHost host;
    RizudivAdaduvWindow window{host};
    SquareFixture()
    {
        host.definitions[0x6407] = SquareDefinition("Square", 'c');
        host.definitions[0x1E01] = SquareDefinition("Tessera");
        host.definitions[0x1904] = SquareDefinition("Catalyst");
        host.definitions[0x1909] = SquareDefinition("Booster", 'f', 5);
        host.definitions[0x0101] = SquareDefinition("Sword");
        host.messages = {{600, "Crafted."}, {602, "The square glows."}, {603, "Free crafting"}};
        host.state.inventory.at(1, 0) = ServiceTestItem(100, 7);
        host.state.inventory.at(1, 1) = ServiceTestItem(30, 1, 2);
        host.state.inventory.at(1, 2) = ServiceTestItem(25, 4, 1);
        host.state.inventory.at(1, 3) = ServiceTestItem(25, 9, 1);
        host.state.ownStatus.money = 4000;
        std::array<std::array<std::int32_t, 2>, 25> cells{};
        for (std::size_t i = 0; i < cells.size(); ++i)
            cells[i] = {307 + 47 * static_cast<std::int32_t>(i % 5), 36 + 47 * static_cast<std::int32_t>(i / 5)};
        cells[0] = {401, 130};
        cells[12] = {307, 36};
        window.setCellLayout(cells);
        window.setGoldText(LimitGold, ReadGold);
    }
    std::vector<WorldPacket> takeSent()
    {
        std::vector<WorldPacket> out(host.state.outgoingPackets.begin(), host.state.outgoingPackets.end());
        host.state.outgoingPackets.clear();
        return out;
    }
    void click(std::int32_t rx, std::int32_t ry)
    {
        window.mouseDown(window.square().x + rx, window.square().y + ry);
        window.mouseUp(window.square().x + rx, window.square().y + ry);
    }
};

WorldPacket RecipeDetail()
{
    std::vector<std::uint8_t> p(79, 0);
    p[0] = 0xC6; // 45.50 %
    p[1] = 0x11;
    p[4] = 30, p[29] = 1, p[54] = 2;
    p[5] = 25, p[30] = 4, p[55] = 1;
    p[28] = 1, p[53] = 1, p[78] = 1;
    return {kOpcodeRecipeDetail, p};
}

TEST(RizudivAdaduvWindow, RecipeCraftFromOpenToResult)
{
    SquareFixture f;
    EXPECT_TRUE(f.window.isSquare(MakeInventoryAddress(1, 0)));
    EXPECT_FALSE(f.window.isSquare(MakeInventoryAddress(1, 1)));
    f.window.open(MakeInventoryAddress(1, 0));
    std::vector<WorldPacket> sent = f.takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, kOpcodeChaoticSquareOpen);
    EXPECT_EQ(f.window.artwork()[0], "item_chaotic_square_bg.tga");
    std::vector<std::uint8_t> list(24, 0);
    list[0] = 1, list[10] = 1, list[20] = 0xE8, list[21] = 0x03; // the sword, 1000 gold a percent
    EXPECT_TRUE(f.window.handleReply({kOpcodeChaoticSquareOpen, list}));

    // The list: free crafting, then the sword; a press on the second row asks for its detail.
    ChaoticSquareView view = f.window.view(0, 0);
    ASSERT_GE(view.texts.size(), 2u);
    EXPECT_EQ(view.texts[0].text, u"Free crafting");
    EXPECT_EQ(view.texts[1].text, u"Sword");
    f.click(100, 78);
    sent = f.takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, kOpcodeRecipeDetail);
    f.window.handleReply(RecipeDetail());
    f.window.update(0, 0);
    EXPECT_TRUE(f.window.square().flags & kSquareMaterialsComplete);
    view = f.window.view(0, 0);
    EXPECT_EQ(view.buttonState, 0);
    EXPECT_EQ(view.items.size(), 3u); // the product and two materials

    // The gold box: typed 3000 gives three percent more.
    f.click(400, 300);
    ASSERT_TRUE(f.window.goldBox().open);
    for (const char c : std::string("3000"))
        EXPECT_TRUE(f.window.key(c));
    const auto [bx, by] = f.window.goldBox().origin;
    // The box is the window's amount input: drawn where it takes its presses, with the typing.
    view = f.window.view(0, 0);
    EXPECT_TRUE(view.amountInput.visible);
    EXPECT_EQ(view.amountInput.x, bx);
    EXPECT_EQ(view.amountInput.y, by);
    EXPECT_EQ(view.amountInput.text, "3000");
    // OK lights under the pointer and shows pressed only while the pointer stays on it.
    EXPECT_EQ(f.window.view(bx + 30, by + 70).amountInput.okState, 1);
    EXPECT_EQ(f.window.view(bx + 120, by + 70).amountInput.cancelState, 1);
    f.window.mouseDown(bx + 30, by + 70);
    EXPECT_EQ(f.window.view(bx + 30, by + 70).amountInput.okState, 2);
    EXPECT_EQ(f.window.view(0, 0).amountInput.okState, 0);
    f.window.mouseUp(bx + 30, by + 70);
    EXPECT_FALSE(f.window.goldBox().open);
    EXPECT_FALSE(f.window.view(0, 0).amountInput.visible);
    EXPECT_EQ(f.window.square().gold, 3000u);
    EXPECT_EQ(SuccessRateText(f.window.square()), u"48.50 %");

    // Craft: the request leaves about two seconds after the button.
    f.click(400, 350);
    EXPECT_TRUE(f.window.square().flags & kSquareCrafting);
    sent.clear();
    for (int frame = 0; frame < 30 && sent.empty(); ++frame)
    {
        f.host.now += 100;
        f.window.update(0, 0);
        sent = f.takeSent();
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, kOpcodeRecipeCraft);
    EXPECT_GE(f.host.now, 3000u);

    EXPECT_TRUE(f.window.handleReply({kOpcodeRecipeCraft, {1}}));
    ASSERT_EQ(f.host.chat.size(), 2u);
    EXPECT_EQ(f.host.chat[1], (std::pair<int, std::string>{18, "Crafted."}));
    EXPECT_EQ(f.host.state.ownStatus.money, 1000u);
    EXPECT_TRUE(f.window.view(0, 0).successBanner);
    // The next press acknowledges it and fetches the recipe afresh.
    f.click(100, 300);
    sent = f.takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, kOpcodeRecipeDetail);

    // The close button ends the window and the talk.
    f.click(560, 21);
    EXPECT_FALSE(f.window.isOpen());
    EXPECT_EQ(f.host.interactionsClosed, 1);
}

TEST(RizudivAdaduvWindow, FreeCraftingDropsBoosterAndRightClicks)
{
    SquareFixture f;
    f.window.open(MakeInventoryAddress(1, 0));
    f.takeSent();
    f.window.sendItem(MakeInventoryAddress(1, 1)); // nothing selected yet
    EXPECT_TRUE(f.window.square().materials.empty());
    f.click(100, 58); // free crafting
    EXPECT_TRUE(f.takeSent().empty());
    f.host.carried = MakeInventoryAddress(1, 1);
    EXPECT_TRUE(f.window.mouseUp(f.window.square().x + 400, f.window.square().y + 200));
    EXPECT_FALSE(f.host.carried);
    f.window.sendItem(MakeInventoryAddress(1, 2));
    f.window.sendItem(MakeInventoryAddress(1, 3)); // the booster
    ASSERT_EQ(f.window.square().materials.size(), 2u);
    EXPECT_EQ(f.window.square().boosterBonus, 500u);
    EXPECT_EQ(SuccessRateText(f.window.square()), u"??.?? %");
    // Outside the window a carried item is no drop for it.
    f.host.carried = MakeInventoryAddress(1, 2);
    EXPECT_FALSE(f.window.dropItem(*f.host.carried, f.window.square().x - 10, f.window.square().y));

    // Right clicks take the booster and a material out.
    EXPECT_TRUE(f.window.rightClick(f.window.square().x + 310, f.window.square().y + 300));
    EXPECT_EQ(f.window.square().boosterType, 0);
    EXPECT_TRUE(f.window.rightClick(f.window.square().x + 360, f.window.square().y + 40)); // cell 1
    EXPECT_EQ(f.window.square().materials.size(), 1u);
    EXPECT_FALSE(f.window.rightClick(f.window.square().x - 5, f.window.square().y));

    // A gold text that reads as nothing is refused with message 468 and the box closes.
    f.click(400, 300);
    f.window.key('x');
    const auto [bx, by] = f.window.goldBox().origin;
    f.window.mouseDown(bx + 30, by + 70);
    f.window.mouseUp(bx + 30, by + 70);
    EXPECT_EQ(f.host.chat.back(), (std::pair<int, std::string>{31, "message 468"}));
    EXPECT_EQ(f.window.square().gold, 0u);
}

} // namespace
} // namespace native
