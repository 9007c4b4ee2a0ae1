/*
 * Drives the Enhance window through a scripted host, with no server: items go into its cells, the
 * request it queues is read back, and a hand-built answer is fed in to see the inventory mirror,
 * gold, chat, banner and refill change. Other tests call the underlying helpers directly, covering
 * reply application, gold costs, the bag search and the item facts. The builders at the top supply
 * a small, consistent world of definitions and items. The fixture must stock the bags before
 * window steps run, and an answer only makes sense after a request, because sending is what
 * empties the cells that the answer refills.
 */
#include "client/features/items/enhance_window.h"
#include "client/features/items/item_action_facts.h"
#include "client/features/items/item_kinds.h"
#include "client/features/items/item_service_fields.h"
#include "client/features/items/link_window.h"
#include "client/features/items/service_window_test_host.h"
#include "client/world/world_state.h"

#include <gtest/gtest.h>

#include <cstring>

namespace native
{
namespace
{

// Copies the text without its NUL into a zero-filled array, so the zeros left behind it end the
// string. A 20-character code leaves byte 20 as the terminator; more than 21 characters would
// write past the array.
std::array<char, 21> Code(const char* text)
{
    std::array<char, 21> c{};
    std::memcpy(c.data(), text, std::strlen(text));
    return c;
}

// The record is 110 zero bytes, so a field that a test does not set reads as 0. Byte 38 holds the
// special letter, such as 'L' or 'g'.
ItemDefinition Definition(const char* name, std::uint8_t special = 0)
{
    ItemDefinition d;
    d.nameText = name;
    d.rawRecord.assign(110, 0);
    d.rawRecord[38] = special;
    return d;
}

// Writes low byte first: 25003 is 0x61AB, so 0xAB goes to `at` and 0x61 to `at + 1`. Both offsets
// must lie inside the 110-byte record.
void PutU16(ItemDefinition& d, std::size_t at, std::uint16_t v)
{
    d.rawRecord[at] = static_cast<std::uint8_t>(v);
    d.rawRecord[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// A sword (type 1) needing material 25/3, a fitting Varudez (95/1), an 'L' Varudez (95/2)
// with three steps an attempt, the material and the enhance charm (42/9, 'g').
ItemDefinitionMap Definitions()
{
    // Map keys hold the type in the high byte and the type id in the low byte: 0x5F01 is 95/1,
    // 0x1903 is 25/3 and 0x2A09 is 42/9.
    ItemDefinitionMap map;
    ItemDefinition sword = Definition("Sword");
    // The material is stored as type * 1000 + id, so 25003 names 25/3.
    PutU16(sword, kItemMaterialCodeOffset, static_cast<std::uint16_t>(25003));
    sword.rawRecord[39] = 2; // sockets
    sword.rawRecord[40] = 100; // durability
    map[0x0101] = sword;
    ItemDefinition varudez = Definition("Varudez");
    PutU16(varudez, 4, 1); // fits weapons
    // Grade 30 costs 1,000 gold an attempt, exactly the money the fixture starts with.
    varudez.rawRecord[kItemCostGradeOffset] = 30;
    map[0x5F01] = varudez;
    ItemDefinition strong = Definition("Strong Varudez", 'L');
    PutU16(strong, 4, 1);
    PutU16(strong, kItemEnhanceStepOffset, 3);
    PutU16(strong, kItemChargeFlagOffset, 1);
    // Grade 32 costs 11,250 gold, so a test using this Varudez has to raise the money first.
    strong.rawRecord[kItemCostGradeOffset] = 32;
    map[0x5F02] = strong;
    map[0x1903] = Definition("Stone");
    map[0x2A09] = Definition("Charm", 'g');
    return map;
}

InventoryItem Item(std::uint8_t type, std::uint8_t typeId, std::uint8_t count = 1, const char* code = "")
{
    InventoryItem item;
    item.type = type;
    item.typeId = typeId;
    item.count = count;
    item.craftCode = Code(code);
    item.occupied = true;
    return item;
}

class FakeHost final : public ServiceTestHost
{
  public:
    FakeHost()
    {
        definitions = Definitions();
        remote = true;
        // The window fills in the placeholders: <i> the item name, <v> the step, <b> the grouped
        // gold cost. Both gold messages share one text, so the refusal test passes whichever of
        // the two is shown.
        messages = {{67, "<i> is now +<v>"}, {68, "<i> failed at +<v>"}, {10102, "Need <b> gold"},
                    {10103, "Need <b> gold"}};
    }
};

// An address has the bag in its low byte and the slot in its high byte, the reverse of how
// definition keys place type and id.
constexpr InventoryAddress kSword = 0x0001;    // bag 1, slot 0
constexpr InventoryAddress kStone = 0x0101;    // bag 1, slot 1
constexpr InventoryAddress kVarudez = 0x0201;  // bag 1, slot 2
constexpr InventoryAddress kVarudez2 = 0x0302; // bag 2, slot 3

struct Fixture
{
    FakeHost host;
    // Keeps a reference to the host, so it must stay declared after `host`: members are built in
    // order and destroyed in reverse.
    EnhanceWindow window{host};
    Fixture(std::uint8_t stones = 1, std::uint8_t varudezId = 1, const char* code = "0000000000000000000005")
    {
        // Only a code of exactly 20 characters is used. Any other length, the default argument
        // included, is replaced by the +5 code, which also keeps Code() within its 21 bytes.
        host.state.inventory.at(1, 0) = Item(1, 1, 1, std::strlen(code) == 20 ? code : "00000000000000000005");
        host.state.inventory.at(1, 1) = Item(25, 3, stones);
        host.state.inventory.at(1, 2) = Item(95, varudezId, 1);
        host.state.inventory.at(2, 3) = Item(95, varudezId, 2);
        host.state.inventory.at(2, 4) = Item(25, 3, 5);
        host.state.ownStatus.money = 1000;
        window.open(u"Enhance", u"Enhance");
    }
    // Call it once and with a single stone. Placing the sword a second time empties the cells
    // again, and a stack of two stones opens the quantity popup instead of filling the material
    // cell.
    void fill()
    {
        window.placeItem(kSword);
        window.placeItem(kStone);
        window.placeItem(kVarudez);
    }
    // Builds the smallest answer that parses: success at 0, Varudez bag, slot and count at 1 to 3,
    // material at 4 to 6, target at 7 and 8, gold at 9 to 12 low byte first, and the craft code at
    // 13 to 33. The counts are what remains after the attempt, so the default 0 means used up.
    WorldPacket reply(bool success, const char* code, std::uint8_t varudezLeft = 0, std::uint8_t stonesLeft = 0)
    {
        WorldPacket p{kOpcodeEnhance, std::vector<std::uint8_t>(34, 0)};
        p.payload[0] = success;
        p.payload[1] = 1, p.payload[2] = 2, p.payload[3] = varudezLeft;
        p.payload[4] = 1, p.payload[5] = 1, p.payload[6] = stonesLeft;
        p.payload[7] = 1, p.payload[8] = 0;
        p.payload[9] = 0x10, p.payload[10] = 0x27; // 10000 gold
        std::memcpy(p.payload.data() + 13, code, std::strlen(code));
        return p;
    }
};

TEST(EnhanceWindow, RequestCarriesTheCellsAndReplyRewritesAndRefills)
{
    Fixture f;
    f.fill();
    // Busy marks are one flat array in which bag 1 starts at index 24, so slot 2 of that bag is
    // index 26.
    EXPECT_EQ(f.host.busy.cells[24 + 0], 1);
    EXPECT_EQ(f.host.busy.cells[24 + 2], 1);
    f.window.start();
    ASSERT_EQ(f.host.state.outgoingPackets.size(), 1u); // gold equal to the cost is enough
    // In order: Varudez 1/2, material 1/1 with quantity 1, target 1/0, the protect byte, then four
    // bytes of NPC id, 0 here.
    EXPECT_EQ(f.host.state.outgoingPackets[0].payload,
              (std::vector<std::uint8_t>{1, 2, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(f.host.pending.armed);
    // Sending already empties the material and Varudez cells and releases their busy marks; the
    // refill waits for the answer.
    EXPECT_FALSE(f.window.state().cells[1].set);
    EXPECT_FALSE(f.window.state().cells[2].set);
    EXPECT_EQ(f.host.busy.cells[24 + 2], 0);

    // The Varudez and the stone are used up; the next ones come from bag 2.
    ASSERT_TRUE(f.window.handleReply(f.reply(true, "00000000000000000006")));
    EXPECT_FALSE(f.host.pending.armed);
    EXPECT_EQ(CraftCodeText(f.host.state.inventory.at(1, 0)), "00000000000000000006");
    EXPECT_EQ(f.host.state.inventory.at(1, 0).craftCode[20], '\0');
    EXPECT_FALSE(f.host.state.inventory.at(1, 2).occupied);
    // The answer carries the new total rather than a difference: 1,000 becomes 10,000.
    EXPECT_EQ(f.host.state.ownStatus.money, 10000u);
    ASSERT_EQ(f.host.chat.size(), 1u);
    EXPECT_EQ(f.host.chat[0], (std::pair<int, std::string>{18, "Sword is now +6"}));
    EXPECT_EQ(f.host.sounds.back(), 14);
    EXPECT_EQ(f.window.state().banner.state, 1);
    EXPECT_TRUE(f.window.state().flashActive);
    EXPECT_EQ(f.host.answers.size(), 1u);
    const EnhanceWindowState& s = f.window.state();
    EXPECT_TRUE(s.cells[2].set && s.cells[2].group == 2 && s.cells[2].slot == 3);
    EXPECT_TRUE(s.cells[1].set && s.cells[1].group == 2 && s.cells[1].slot == 4);
    // The refill keeps the quantity of the last attempt, 1, although the stack it found holds 5.
    EXPECT_EQ(s.materialQuantity, 1);

    // The success flash brightens towards its peak first and then fades out.
    const std::uint32_t sent = f.host.now;
    // Alpha climbs by one for every 2 ms, 300 / 2 = 150 at the peak, then follows the time left
    // until 500 ms: (500 - 301) / 2 = 99 and (500 - 499) / 2 = 0 in whole numbers. The times must
    // stay ascending, since the flash moves from rising to falling.
    const std::pair<std::uint32_t, std::int32_t> flash[] = {{100, 50}, {300, 150}, {301, 99}, {499, 0}};
    for (const auto& [after, alpha] : flash)
    {
        f.host.now = sent + after;
        f.window.update();
        EXPECT_EQ(f.window.state().flashAlpha, alpha) << after;
    }
    f.host.now = sent + 500;
    f.window.update();
    EXPECT_FALSE(f.window.state().flashActive);
}

TEST(EnhanceWindow, TheEnhanceAndLinkWindowsStandLeftOfTheBagsOrRightOfThemWithoutRoom)
{
    // A sheet 505 pixels or more from the left edge has the window on its left; a sheet nearer
    // to it has the window on its right, past the sheet's 452 pixels, never over the bags.
    const std::pair<std::int32_t, std::int32_t> places[] = {{560, 55}, {505, 0}, {504, 956}, {0, 452}};
    // On the left the window's x is the sheet's minus 505, so 560 gives 55 and 505 just fits at 0.
    // On the right it is the sheet's plus 452, so 504 gives 956. The y is the sheet's own.
    for (const auto& [sheetX, windowX] : places)
    {
        FakeHost host;
        host.sheet = {sheetX, 70};
        EnhanceWindow enhance{host};
        enhance.open(u"Enhance", u"Enhance");
        EXPECT_EQ(enhance.state().origin, (std::array<std::int32_t, 2>{windowX, 70})) << sheetX;
        LinkWindow link{host};
        link.open(u"Link", u"Link");
        EXPECT_EQ(link.state().origin, (std::array<std::int32_t, 2>{windowX, 70})) << sheetX;
    }
}

TEST(EnhanceWindow, FailureStepsAndLosses)
{
    struct Case
    {
        std::uint8_t varudez;
        const char* oldCode;
        const char* newCode;
        // The step the failed attempt was aiming for, not the level the item ends on: 5 + 1 = 6, 5
        // + 3 = 8, and 19 + 3 = 22 cut to 20. The loss is the old level minus the new one, 5 - 3 =
        // 2, and a loss above 0 turns banner 2 into 3.
        std::uint8_t step;
        std::int32_t lost;
        std::uint8_t banner;
    };
    const Case cases[] = {
        {1, "00000000000000000005", "00000000000000000005", 6, 0, 2},  // a normal Varudez reads the new code
        {2, "00000000000000000005", "00000000000000000003", 8, 2, 3},  // 'L' keeps the old step, three a try
        {2, "00000000000000000019", "00000000000000000019", 20, 0, 2}, // capped at 20
    };
    for (const Case& c : cases)
    {
        ItemDefinitionMap definitions = Definitions();
        AuthoritativeInventory inventory;
        inventory.at(1, 0) = Item(1, 1, 1, c.oldCode);
        inventory.at(1, 2) = Item(95, c.varudez, 1);
        EnhanceReply reply;
        reply.varudezGroup = 1, reply.varudezSlot = 2, reply.varudezCount = 1;
        // Group 255 stands for no material, so the answer is valid without any material cell in
        // the inventory.
        reply.materialGroup = 255;
        reply.targetGroup = 1, reply.targetSlot = 0;
        reply.craftCode = Code(c.newCode);
        const EnhanceOutcome outcome = ApplyEnhanceReply(inventory, reply, definitions);
        ASSERT_TRUE(outcome.valid) << c.oldCode;
        EXPECT_EQ(outcome.step, c.step) << c.oldCode;
        EXPECT_EQ(outcome.levelsLost, c.lost) << c.oldCode;
        EXPECT_EQ(MakeEnhanceResultBanner(false, outcome.levelsLost, 0).state, c.banner);
        EXPECT_EQ(inventory.at(1, 2).count, 1);
    }
    // An empty named cell changes nothing.
    AuthoritativeInventory empty;
    EnhanceReply reply;
    reply.craftCode = Code("00000000000000000009");
    EXPECT_FALSE(ApplyEnhanceReply(empty, reply, Definitions()).valid);
}

TEST(EnhanceWindow, RefusalsSendNothing)
{
    {
        Fixture f;
        // One gold short of the 1,000 that grade 30 costs.
        f.host.state.ownStatus.money = 999;
        f.fill();
        f.window.start();
        EXPECT_TRUE(f.host.state.outgoingPackets.empty());
        EXPECT_EQ(f.window.state().popupLines.at(0), u"Need 1,000 gold");
        // A refusal leaves the cells filled, unlike a sent request.
        EXPECT_TRUE(f.window.state().cells[2].set);
    }
    {
        // The charm in the bags asks first; No still sends, without protection.
        Fixture f(1, 2);
        f.host.state.ownStatus.money = 20000;
        f.host.state.inventory.at(3, 0) = Item(42, 9);
        f.fill();
        f.window.start();
        EXPECT_TRUE(f.host.state.outgoingPackets.empty());
        EXPECT_EQ(f.window.state().popupKind, 4);
        // The popup is 253 x 215 and centred in a 1024 x 768 viewport, so its corner is at 385,
        // 276. The No button is pressed and released at the same point, 150, 180 inside it.
        const auto [ox, oy] = std::array<std::int32_t, 2>{(1024 - 253) / 2, (768 - 215) / 2};
        EXPECT_TRUE(f.window.mouseDown(ox + 150, oy + 180));
        EXPECT_TRUE(f.window.mouseUp(ox + 150, oy + 180));
        ASSERT_EQ(f.host.state.outgoingPackets.size(), 1u);
        // Byte 7 is the protect flag.
        EXPECT_EQ(f.host.state.outgoingPackets[0].payload[7], 0);
    }
    {
        // A stack of two asks for the quantity.
        Fixture f(2);
        f.window.placeItem(kSword);
        f.window.placeItem(kStone);
        EXPECT_FALSE(f.window.state().cells[1].set);
        EXPECT_EQ(f.host.popupPurpose, kQuantityEnhanceMaterial);
        EXPECT_EQ(f.host.popupBound, 2);
    }
}

TEST(EnhanceWindow, CellsFollowClicksAndMoves)
{
    Fixture f;
    f.fill();
    f.window.placeItem(kVarudez2);
    EXPECT_EQ(f.window.state().cells[2].group, 2);
    EXPECT_EQ(f.host.busy.cells[24 + 2], 0);
    // A confirmed move touching the material clears only the material.
    f.host.state.inventory.lastMove = {1, 1, 3, 5};
    // The stone itself stays in its bag cell here, so it is the move record, not an emptied slot,
    // that makes update() clear the cell.
    ++f.host.state.inventory.movesConfirmed;
    f.window.update();
    EXPECT_TRUE(f.window.state().cells[0].set);
    EXPECT_FALSE(f.window.state().cells[1].set);
    // The target clicked again takes everything out.
    f.window.placeItem(kSword);
    EXPECT_FALSE(f.window.state().cells[0].set);
    EXPECT_FALSE(f.window.state().cells[2].set);
    for (const std::uint8_t busy : f.host.busy.cells)
        EXPECT_EQ(busy, 0);
}

TEST(EnhanceWindow, CostsAndGroupedGold)
{
    // The pairs sit on the edges of the cost bands: 40 and 95 share a price, 96 starts a higher
    // one, and 100 and 255 cost the same. Grades 0 and 31 both give 4,095.
    const std::pair<std::uint8_t, std::uint32_t> costs[] = {
        {0, 4095}, {30, 1000}, {31, 4095}, {32, 11250}, {39, 814000}, {40, 1040000}, {95, 1040000},
        {96, 2500000}, {99, 7500000}, {100, 9800000}, {255, 9800000}};
    for (const auto& [grade, gold] : costs)
        EXPECT_EQ(EnhanceGoldCost(grade), gold) << int(grade);
    EXPECT_EQ(GroupedGold(1040000), "1,040,000");
    EXPECT_EQ(GroupedGold(999), "999");
    // One byte short of the 34 a reply needs.
    EXPECT_FALSE(ParseEnhanceReply({kOpcodeEnhance, std::vector<std::uint8_t>(33, 0)}));
}

TEST(ItemActionFacts, BagSearchSkipsLockedAndFavouriteCells)
{
    AuthoritativeInventory inventory;
    InventoryMarks marks;
    inventory.at(1, 0) = Item(25, 3);
    inventory.at(1, 1) = Item(25, 3);
    inventory.at(5, 7) = Item(25, 3);
    marks.locked[24 + 0] = true;
    marks.setMarks(MakeInventoryAddress(1, 1), 1);
    // With the flag false, the locked cell and the favourite are both passed over, leaving bag 5.
    // With it true, the favourite counts but the locked cell still does not, so the answer is 1/1
    // and not 1/0.
    EXPECT_EQ(FindInventorySlotIn(inventory, marks, false, SameItemCode(25, 3)), MakeInventoryAddress(5, 7));
    EXPECT_EQ(FindInventorySlotIn(inventory, marks, true, SameItemCode(25, 3)), MakeInventoryAddress(1, 1));
    EXPECT_FALSE(FindInventorySlotIn(inventory, marks, true, SameItemCode(25, 4)));
}

TEST(ItemActionFacts, FactsOfASwordAndItsMaterials)
{
    WorldState world{1, PlayerStatus{}, AuthoritativeInventory{}};
    ItemDefinitionMap definitions = Definitions();
    // Step 20 is the cap, so the sword remains enhanceable as a kind of item while also being
    // reported at its maximum.
    world.inventory.at(1, 0) = Item(1, 1, 1, "00000000000000000020");
    world.inventory.at(1, 0).gems = {0, 0, 0, 0, 0, 0};
    // Below the definition's 100, which is what makes the sword count as damaged.
    world.inventory.at(1, 0).durability = 90;
    world.inventory.at(2, 0) = Item(95, 1);
    world.inventory.at(2, 1) = Item(25, 3);
    world.inventory.at(0, 16) = Item(1, 1);
    world.serverFeatureMask = 0x05;
    ItemFactsContext context;
    context.definitions = &definitions;
    context.servicesAvailable = true;
    context.marketAnywhere = true;
    ItemActionFacts facts = ComputeItemActionFacts(world, context, MakeInventoryAddress(1, 0));
    EXPECT_TRUE(facts.hasDefinition && facts.enhanceable && facts.enhanceAtMaximum);
    EXPECT_TRUE(facts.hasVarudez && facts.hasEnhanceMaterial);
    EXPECT_TRUE(facts.linkable && facts.hasFreeSocket && facts.bagSpaceForTessera);
    EXPECT_FALSE(facts.hasLinkedTessera || facts.hasCompatibleTessera || facts.busy);
    EXPECT_TRUE(facts.repairable && facts.damaged && facts.tradable && facts.marketAvailable);
    EXPECT_FALSE(facts.dyeable);
    // A favourite Varudez does not count.
    world.inventoryMarks.setMarks(MakeInventoryAddress(2, 0), 1);
    EXPECT_FALSE(ComputeItemActionFacts(world, context, MakeInventoryAddress(1, 0)).hasVarudez);
    // Worn in slot 16 with the dye bit: not dyeable; an empty cell: nothing at all.
    EXPECT_FALSE(ComputeItemActionFacts(world, context, MakeInventoryAddress(0, 16)).dyeable);
    // An empty cell gives facts equal to a default-built set, even though the bags still hold a
    // Varudez and material.
    EXPECT_EQ(ComputeItemActionFacts(world, context, MakeInventoryAddress(3, 0)), ItemActionFacts{});
}

} // namespace
} // namespace native
