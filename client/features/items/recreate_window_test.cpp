#include "client/features/items/recreate_window.h"
#include "client/features/items/service_window_test_host.h"
#include "client/world/world_state.h"

#include <gtest/gtest.h>

#include <cstring>

namespace native
{
namespace
{

class RecreateHost final : public ServiceTestHost
{
  public:
    RecreateHost() { npcId = 0x8102; }
};

InventoryItem RecreateItem(std::uint8_t type, std::uint8_t typeId, std::uint8_t count = 1)
{
    InventoryItem item;
    item.type = type;
    item.typeId = typeId;
    item.count = count;
    item.occupied = true;
    return item;
}

std::array<char, 21> RecreateCode(const char* text)
{
    std::array<char, 21> code{};
    std::memcpy(code.data(), text, std::strlen(text));
    return code;
}

// A sword, a Recreation Rune ('>'), a potion and a Tessera.
struct RecreateFixture
{
    RecreateHost host;
    RecreateWindow window{host};
    explicit RecreateFixture(std::uint8_t mode)
    {
        ItemDefinition plain;
        plain.rawRecord.assign(110, 0);
        host.definitions[0x0101] = plain;
        host.definitions[0x1E01] = plain;
        host.definitions[0x1901] = plain;
        ItemDefinition rune = plain;
        rune.rawRecord[38] = '>';
        host.definitions[0x1905] = rune;
        host.state.inventory.at(1, 0) = RecreateItem(1, 1);
        host.state.inventory.at(1, 1) = RecreateItem(25, 5, 3);
        host.state.inventory.at(1, 2) = RecreateItem(25, 1, 4);
        host.state.inventory.at(1, 3) = RecreateItem(30, 1);
        window.open(mode, u"Remaker", u"Recreate");
    }
};

TEST(RecreateWire, RepliesAndCraftCodeWrites)
{
    const std::vector<std::uint8_t> shortRune{0, 1, 0, '1', '2'};
    const std::optional<RuneRollReply> rune = ParseRuneRollReply(shortRune);
    ASSERT_TRUE(rune);
    EXPECT_EQ(rune->craftCode[0], '1');
    EXPECT_EQ(rune->craftCode[2], 0);
    EXPECT_FALSE(ParseRuneRollReply({}));
    EXPECT_FALSE(ParseRecreateSingleReply(shortRune)); // a success needs all 24 bytes
    EXPECT_EQ(ParseRecreateSingleReply({4, 1, 2})->group, 0);
    EXPECT_EQ(BuildRuneRollRequest(1, 2, 3, 4, 0x01020304).payload,
              (std::vector<std::uint8_t>{1, 2, 3, 4, 4, 3, 2, 1}));
    EXPECT_EQ(BuildRecreateSingleRequest(2, 9).payload, (std::vector<std::uint8_t>{2, 9}));

    AuthoritativeInventory inventory;
    inventory.at(1, 0) = RecreateItem(1, 1);
    EXPECT_TRUE(WriteCraftCode(inventory, 1, 0, RecreateCode("12345678901234567890")));
    EXPECT_EQ(std::string(inventory.at(1, 0).craftCode.data()), "12345678901234567890");
    EXPECT_TRUE(WriteCraftCode(inventory, 1, 0, RecreateCode("123")));
    EXPECT_EQ(inventory.at(1, 0).craftCode, (std::array<char, 21>{})); // not 20 characters: empty
    EXPECT_FALSE(WriteCraftCode(inventory, 1, 1, RecreateCode("12345678901234567890")));
    EXPECT_FALSE(WriteCraftCode(inventory, 6, 0, RecreateCode("12345678901234567890")));
}

TEST(RecreateWindowFlow, RuneRollSpendsThePlacedRune)
{
    RecreateFixture f(0);
    f.window.toggleItem(MakeInventoryAddress(1, 1)); // a rune needs an item first
    EXPECT_FALSE(f.window.state().cells[1].set);
    f.window.toggleItem(MakeInventoryAddress(1, 3)); // a Tessera takes no roll
    EXPECT_FALSE(f.window.state().cells[0].set);
    f.window.toggleItem(MakeInventoryAddress(1, 0));
    f.window.toggleItem(MakeInventoryAddress(1, 1));
    ASSERT_TRUE(f.window.state().cells[1].set);
    EXPECT_EQ(f.host.busy.cells[24 + 1], 1);
    f.window.sendRequest();
    ASSERT_EQ(f.host.state.outgoingPackets.size(), 1u);
    EXPECT_EQ(f.host.state.outgoingPackets.front().payload,
              (std::vector<std::uint8_t>{1, 1, 1, 0, 0x02, 0x81, 0, 0}));
    EXPECT_FALSE(f.window.state().cells[1].set);
    EXPECT_EQ(f.host.busy.cells[24 + 1], 0);

    std::vector<std::uint8_t> reply{0, 1, 0};
    const std::string code = "01020304050607080903";
    reply.insert(reply.end(), code.begin(), code.end());
    reply.push_back(0);
    EXPECT_TRUE(f.window.handleReply({0x0806, reply}));
    EXPECT_EQ(std::string(f.host.state.inventory.at(1, 0).craftCode.data()), code);
    EXPECT_EQ(f.host.sounds.back(), 14);
    f.host.now += 100;
    f.window.update();
    EXPECT_TRUE(f.window.view(0, 0).flareShown);

    // A refused roll: only result 1 of a rune roll is told.
    f.window.handleReply({0x0806, {2}});
    EXPECT_TRUE(f.host.chat.empty());
    f.window.handleReply({0x0806, {1}});
    EXPECT_EQ(f.host.chat.back(), (std::pair<int, std::string>{18, "message 5502"}));
    // Closing the item's cell takes the rune with it.
    f.window.toggleItem(MakeInventoryAddress(1, 1));
    f.window.toggleItem(MakeInventoryAddress(1, 0));
    EXPECT_FALSE(f.window.state().cells[1].set);
    EXPECT_EQ(f.host.busy.cells, (std::array<std::uint8_t, 144>{}));
}

TEST(RecreateWindowFlow, SingleItemModeTakesOnlyEnchantableItems)
{
    RecreateFixture f(1);
    f.window.toggleItem(MakeInventoryAddress(1, 2)); // a potion stack (kind 25)
    EXPECT_FALSE(f.window.state().cells[0].set);
    f.window.toggleItem(MakeInventoryAddress(1, 0));
    ASSERT_TRUE(f.window.state().cells[0].set);
    EXPECT_EQ(f.host.busy.cells[24], 0); // nothing is held in this mode
    f.window.sendRequest();
    ASSERT_EQ(f.host.state.outgoingPackets.size(), 1u);
    EXPECT_EQ(f.host.state.outgoingPackets.front().opcode, 0x0808);
    f.window.handleReply({0x0808, {3}});
    EXPECT_EQ(f.host.chat.back(), (std::pair<int, std::string>{18, "message 5503"}));
    EXPECT_EQ(f.host.sounds.back(), 15);
    const ItemCraftWindowView view = f.window.view(0, 0);
    EXPECT_TRUE(view.variant);
    ASSERT_EQ(view.items.size(), 1u);
    EXPECT_EQ(view.items[0].x, f.window.state().origin[0] + 368);
}

} // namespace
} // namespace native
