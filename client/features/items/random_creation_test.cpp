/*
 * Checks the item rules and the reply parsing on plain values, then runs the window against a fake
 * host with a small stocked bag. The flow tests act as the player and the server would: they place
 * items, confirm a quantity, send, hand in a reply and call update(), which has to run before a
 * result or a bag move shows in the cells. Outgoing packets, busy marks, sounds and chat lines
 * recorded by the host are the evidence.
 */
#include "client/features/items/item_service_fields.h"
#include "client/features/items/random_creation.h"
#include "client/features/items/service_window_test_host.h"
#include "client/world/world_state.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// Fills only what the creation rules look at: the special character at byte 38 and the low byte of
// the creation grade. The high byte stays 0, so grades above 255 cannot be made with it.
ItemDefinition CreationDefinition(const char* name, std::uint8_t special = 0, std::uint16_t creationGrade = 0)
{
    ItemDefinition d;
    d.nameText = name;
    d.rawRecord.assign(110, 0);
    d.rawRecord[38] = special;
    d.rawRecord[kItemCreationGradeOffset] = static_cast<std::uint8_t>(creationGrade);
    return d;
}

InventoryItem CreationItem(std::uint8_t type, std::uint8_t typeId, std::uint8_t count = 1)
{
    InventoryItem item;
    item.type = type;
    item.typeId = typeId;
    item.count = count;
    item.occupied = true;
    return item;
}

class CreationFakeHost final : public ServiceTestHost
{
  public:
    CreationFakeHost()
    {
        now = 0;
        // Appears in the request as 02 81 00 00, which proves the byte order.
        npcId = 0x8102;
    }
};

// Three Tessera of grade 36 (30/1..3), a plain Tessera (30/4), a catalyst stack ('U') and a
// Varudez.
struct CreationFixture
{
    CreationFakeHost host;
    // Declared after the host because the window keeps a reference to it, and members are built in
    // this order.
    RandomCreationWindow window{host};
    explicit CreationFixture(std::uint8_t catalysts = 5)
    {
        for (std::uint8_t id = 1; id <= 3; ++id)
            host.definitions[static_cast<std::uint16_t>(0x1E00 | id)] = CreationDefinition("Tessera", 0, 36);
        host.definitions[0x1E04] = CreationDefinition("Plain Tessera");
        host.definitions[0x1901] = CreationDefinition("Catalyst", 'U');
        host.definitions[0x5F01] = CreationDefinition("Varudez");
        // Slot n of group 1 holds Tessera n + 1, so slots 0-2 are the three of grade 36 and slot 3
        // is the plain one.
        for (std::uint8_t slot = 0; slot < 4; ++slot)
            host.state.inventory.at(1, slot) = CreationItem(30, static_cast<std::uint8_t>(slot + 1));
        host.state.inventory.at(1, 4) = CreationItem(25, 1, catalysts);
        host.state.inventory.at(1, 5) = CreationItem(95, 1);
        window.open(0, u"Tinkerer", u"");
    }
};

TEST(RandomCreationRules, CellsTakeWhatTheirModeAsks)
{
    const ItemDefinition tessera = CreationDefinition("T"), catalystU = CreationDefinition("U", 'U'),
                         catalystBackslash = CreationDefinition("B", '\\'),
                         expensive = []
    {
        ItemDefinition d = CreationDefinition("X");
        // A cost grade of 30 is one of the two that bar a Tessera from mode 0.
        d.rawRecord[kItemCostGradeOffset] = 30;
        return d;
    }();
    const struct
    {
        std::int32_t cell;
        std::uint8_t mode, type;
        const ItemDefinition* definition;
        std::uint8_t rule;
    } cases[] = {
        {0, 0, 30, &tessera, 0},           {1, 0, 30, &expensive, 4}, {2, 1, 95, &tessera, 1},
        {0, 0, 95, &tessera, 4},           {3, 0, 25, &catalystU, 2}, {3, 1, 25, &catalystU, 4},
        {3, 1, 25, &catalystBackslash, 2}, {3, 0, 30, &tessera, 3},   {0, 0, 30, nullptr, 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RandomCreationCellRule(c.cell, c.mode, c.type, c.definition), c.rule)
            << "cell " << c.cell << " mode " << int(c.mode) << " type " << int(c.type);
    const ItemDefinition high = CreationDefinition("H", 0, 36), low = CreationDefinition("L", 0, 35);
    EXPECT_EQ(RandomCreationCatalystNeed(0, {&high, &low, &high}, {true, true, true}), 2);
    // Mode 1 counts a filled cell even with no definition, because it never reads a grade.
    EXPECT_EQ(RandomCreationCatalystNeed(1, {nullptr, nullptr, nullptr}, {false, true, false}), 1);
    EXPECT_EQ(RandomCreationCatalystNeed(1, {nullptr, nullptr, nullptr}, {false, false, false}), 0);
    EXPECT_FALSE(RandomCreationReady({true, true, true}, 2, 1));
    EXPECT_TRUE(RandomCreationReady({true, true, true}, 0, 0));
    EXPECT_FALSE(RandomCreationReady({true, false, true}, 0, 0));
}

TEST(RandomCreationRules, ItemResultIsWrittenWholeAndZeroFilled)
{
    std::vector<std::uint8_t> payload(35, 0);
    // Group 2, slot 7, item 30/9, durability 0x012C, gems 1 and 2, count 1, then the code "AB".
    // The 'Z' behind the NUL is there to show that it is not copied.
    payload = {0, 2, 7, 30, 9, 0x2C, 0x01, 1, 2, 0, 0, 0, 0, 1, 'A', 'B', 0, 'Z'};
    payload.resize(35, 0);
    const std::optional<ItemResultReply> reply = ParseItemResultReply(payload);
    ASSERT_TRUE(reply);
    AuthoritativeInventory inventory;
    inventory.at(2, 7).craftCode.fill('Q'); // the bytes of an emptied cell
    ASSERT_TRUE(ApplyItemResult(inventory, *reply));
    const InventoryItem& item = inventory.at(2, 7);
    EXPECT_TRUE(item.occupied);
    // 30 * 256 + 9.
    EXPECT_EQ(item.key(), 0x1E09);
    EXPECT_EQ(item.durability, 300);
    EXPECT_EQ(item.gems[1], 2);
    EXPECT_EQ(item.count, 1);
    EXPECT_EQ(std::string(item.craftCode.data()), "AB");
    EXPECT_EQ(item.craftCode[3], 0); // nothing of what followed the NUL
    EXPECT_EQ(item.craftCode[20], 0);

    EXPECT_EQ(ParseItemResultReply({3})->result, 3);
    EXPECT_FALSE(ApplyItemResult(inventory, *ParseItemResultReply({3})));
    // All zeros reads as a success, and 34 bytes is one short of what a success needs.
    EXPECT_FALSE(ParseItemResultReply(std::vector<std::uint8_t>(34, 0)));
    EXPECT_FALSE(ParseItemResultReply({}));
    // Groups run from 0 to 5, so 6 is the first one outside the bags.
    payload[1] = 6;
    EXPECT_FALSE(ApplyItemResult(inventory, *ParseItemResultReply(payload)));
}

TEST(RandomCreationWindowFlow, ThreeMaterialsAndTheCatalystMakeOneRequest)
{
    CreationFixture f;
    // Each click fills the first empty cell, so slots 0-2 land in cells 0-2.
    for (std::uint8_t slot = 0; slot < 3; ++slot)
        f.window.sendItem(MakeInventoryAddress(1, slot));
    f.window.sendItem(MakeInventoryAddress(1, 0)); // a second right click takes it out
    EXPECT_FALSE(f.window.state().cells[0].filled);
    f.window.sendItem(MakeInventoryAddress(1, 0));
    EXPECT_TRUE(f.window.state().cells[0].filled);
    EXPECT_FALSE(f.window.ready()); // three of grade 36 need three catalysts
    // The materials are full, so the stack is offered to cell 3, where it opens the popup instead
    // of being placed. The bound is the smaller of 5 and 3.
    f.window.sendItem(MakeInventoryAddress(1, 4));
    EXPECT_EQ(f.host.popupPurpose, kQuantityRandomCreationCatalyst);
    EXPECT_EQ(f.host.popupBound, 3);
    // Below the need of three, so nothing is placed, yet the pending stack is kept and the next
    // confirmation can use it.
    f.window.confirmQuantity(2);
    EXPECT_FALSE(f.window.state().cells[3].filled);
    f.window.confirmQuantity(3);
    ASSERT_TRUE(f.window.ready());
    // Busy marks are laid out as group * 24 + slot.
    EXPECT_EQ(f.host.busy.cells[1 * 24 + 4], 1);

    f.window.send();
    ASSERT_EQ(f.host.state.outgoingPackets.size(), 1u);
    const WorldPacket sent = f.host.state.outgoingPackets.front();
    EXPECT_EQ(sent.opcode, 0x080B);
    // Groups 1 1 1, slots 0 1 2, the catalyst at group 1 slot 4 with a count of 3, then the NPC
    // id.
    EXPECT_EQ(sent.payload, (std::vector<std::uint8_t>{1, 1, 1, 0, 1, 2, 1, 4, 3, 0x02, 0x81, 0, 0}));
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_FALSE(f.window.state().cells[i].filled);
    EXPECT_EQ(f.host.busy.cells[1 * 24 + 0], 0);

    // Item 30/4 has a definition in the fixture; without one, update() would empty the result cell
    // again.
    std::vector<std::uint8_t> reply{0, 2, 0, 30, 4, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    reply.resize(35, 0);
    EXPECT_TRUE(f.window.handleReply({0x080B, reply}));
    EXPECT_TRUE(f.host.state.inventory.at(2, 0).occupied);
    EXPECT_EQ(f.host.sounds.back(), 14);
    // The reply only notes the address, and this call fills cell 4.
    f.window.update();
    EXPECT_TRUE(f.window.state().cells[4].filled);
    const ItemCraftWindowView view = f.window.view(0, 0);
    EXPECT_TRUE(view.open);
    ASSERT_EQ(view.items.size(), 2u); // the result and the catalyst placeholder
    // Items follow cell order, so the placeholder of cell 3 comes before the result of cell 4.
    EXPECT_EQ(view.items[0].item.type, 100);
    EXPECT_EQ(view.items[0].item.typeId, 247);
    EXPECT_EQ(view.items[0].tint, 0xFFFF0000u);
    // Sending emptied the materials, so the Random button is back to unready.
    EXPECT_EQ(view.actionState, 3);
    // Placing an item takes the shown result away.
    f.window.sendItem(MakeInventoryAddress(1, 1));
    EXPECT_FALSE(f.window.state().cells[4].filled);
}

TEST(RandomCreationWindowFlow, RefusalsAndSmallCatalystStacks)
{
    CreationFixture f(2);
    // Type 95 fits only mode 1, so it is refused with a chat message.
    f.window.placeInCell(0, MakeInventoryAddress(1, 5)); // a Varudez in the Tessera mode
    EXPECT_EQ(f.host.chat.back(), (std::pair<int, std::string>{31, "message 494"}));
    for (std::uint8_t slot = 0; slot < 3; ++slot)
        f.window.sendItem(MakeInventoryAddress(1, slot));
    f.window.sendItem(MakeInventoryAddress(1, 4));
    EXPECT_EQ(f.host.popupPurpose, 0); // two cannot cover a need of three
    f.window.placeInCell(3, MakeInventoryAddress(1, 3));
    // Still the one message from the first refusal.
    EXPECT_EQ(f.host.chat.size(), 1u); // a Tessera offered as catalyst is ignored

    // A material moved away in the bags leaves its cell.
    f.host.state.inventory.lastMove = {1, 1, 3, 0};
    // update() looks at the last move only when this counter has changed. The item itself stays in
    // slot 1 here, so the move alone must empty the cell.
    ++f.host.state.inventory.movesConfirmed;
    f.window.update();
    EXPECT_FALSE(f.window.state().cells[1].filled);
    // Cells 0 and 2 are still filled, so this shows that closing frees their marks; 144 is 6
    // groups of 24 slots.
    f.window.close();
    EXPECT_EQ(f.host.busy.cells, (std::array<std::uint8_t, 144>{}));
}

} // namespace
} // namespace native
