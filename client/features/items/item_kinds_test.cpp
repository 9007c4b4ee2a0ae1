/*
 * Checks the item classification rules and the icon lookup against fixed type codes. Table-driven
 * cases cover kinds, slots and quick slots; the others build a small inventory, equipment array or
 * raw record and compare the result codes. The requirement cases fail several checks at once where
 * they can, to pin the order in which the checks run. The icon cases compare sheet names,
 * rectangles and flags.
 */
#include "client/features/items/item_icons.h"
#include "client/features/items/item_kinds.h"

#include <gtest/gtest.h>

#include <array>
#include <tuple>

namespace native
{
namespace
{

// The bytes are placed where ReadItemRecordFields looks for them, the level low byte first. The
// 134 bytes matter: below 98 the reader would return zeros and the values set here would be lost.
ItemDefinition RequirementItem(std::uint16_t level, std::uint8_t raceCode, std::uint8_t minMode,
                               std::uint8_t specialCode, std::array<std::uint8_t, 6> classes)
{
    ItemDefinition item;
    item.rawRecord.assign(134, 0);
    item.rawRecord[4] = static_cast<std::uint8_t>(level);
    item.rawRecord[5] = static_cast<std::uint8_t>(level >> 8);
    item.rawRecord[6] = raceCode;
    std::copy(classes.begin(), classes.end(), item.rawRecord.begin() + 7);
    item.rawRecord[13] = minMode;
    item.rawRecord[38] = specialCode;
    return item;
}

TEST(ItemKinds, KindsAndSlots)
{
    // The slot 17 in this table is kNoEquipSlot, the answer for types that cannot be worn.
    const std::array<std::array<int, 3>, 16> cases{{
        // type, kind, slot
        {0, 0, 17},
        {45, 1, 5},
        {184, 13, 5},
        {72, 16, 0},
        {176, 19, 6},
        {37, 22, 9},
        {96, 23, 8},
        {44, 25, 17},
        {98, 30, 17},
        {97, 40, 11},
        {101, 100, 17},
        {103, 100, 17},
        {120, 120, 14},
        {150, 150, 15},
        {121, 121, 16},
        {255, 255, 17},
    }};
    for (const auto& [type, kind, slot] : cases)
    {
        // The type is streamed into the failure text because the loop would otherwise not tell
        // which row failed.
        EXPECT_EQ(ItemKindOfType(static_cast<std::uint8_t>(type)), kind) << type;
        EXPECT_EQ(EquipSlotOfItemType(static_cast<std::uint8_t>(type)), slot) << type;
    }
}

TEST(ItemKinds, QuickSlotsTakeWornCharmsPotionsAndWearables)
{
    // group, item type, taken
    const std::array<std::tuple<int, int, bool>, 9> cases{{
        {0, 42, true},   // the worn character-state item
        {0, 45, false},  // a worn weapon stays off the bars
        {1, 42, true},
        {1, 45, true},   // a weapon in the bags is worn from the bar
        {2, 44, true},   // kind 25, a potion
        {3, 101, true},  // kind 100, a potion
        {1, 98, false},  // kind 30: neither a potion nor wearable
        {5, 255, false},
        {6, 45, false},  // no such group
    }};
    for (const auto& [group, type, taken] : cases)
        EXPECT_EQ(QuickSlotTakesItem(static_cast<std::uint8_t>(group), static_cast<std::uint8_t>(type)), taken)
            << group << " " << type;
}

TEST(ItemKinds, PairedSlotsAndTwoHandedConflicts)
{
    std::array<InventoryItem, 24> equipment{};
    EXPECT_EQ(PickPairedEquipSlot(9, std::nullopt, equipment), 9);
    equipment[9].occupied = true;
    // Slot 9 is taken, so the second of the pair is offered.
    EXPECT_EQ(PickPairedEquipSlot(9, std::nullopt, equipment), 10);
    equipment[10].occupied = true;
    // With both taken the choice falls back to the first.
    EXPECT_EQ(PickPairedEquipSlot(9, std::nullopt, equipment), 9);
    // The preferred slot wins although it is occupied.
    EXPECT_EQ(PickPairedEquipSlot(9, 10, equipment), 10);
    // Slot 5 is not part of a pair, so the preference is ignored.
    EXPECT_EQ(PickPairedEquipSlot(5, 10, equipment), 5);

    // A shield onto slot 6 beside a two-handed weapon (kind 2) conflicts; beside kind 1 not.
    EXPECT_TRUE(TwoHandedConflict(69, 6, 0, 46));
    EXPECT_FALSE(TwoHandedConflict(69, 6, 0, 45));
    // A two-handed weapon while a shield is worn conflicts.
    EXPECT_TRUE(TwoHandedConflict(46, 5, 69, 0));
    // Type 47 is kind 3, a one-handed weapon, and may stand beside the shield.
    EXPECT_FALSE(TwoHandedConflict(47, 5, 69, 0));
    EXPECT_EQ(EquipSwapVerdict(46, 46, 69, 0), 1);
    // Both items go into slot 0, so the refusal code passed in turns the verdict into 2.
    EXPECT_EQ(EquipSwapVerdict(16, 16, 0, 2), 2);
    EXPECT_EQ(EquipSwapVerdict(16, 0, 0, 0), 3);
    // Type 25 has no equipment slot and is not empty either, so the swap is refused silently.
    EXPECT_EQ(EquipSwapVerdict(16, 25, 0, 0), 0);
    EXPECT_EQ(EquipSwapVerdict(25, 0, 0, 0), 0);
}

TEST(ItemKinds, RequirementsInTheirOrder)
{
    const std::array<std::uint8_t, 6> all{1, 1, 1, 1, 1, 1};
    const ItemDefinition levelled = RequirementItem(10, 1, 0, 0, all);
    EXPECT_EQ(CheckItemRequirements(nullptr, {}), 1);
    // The facts are level, race, mode, class index and sex. Level 1 and race 0 both fail here, and
    // the level is reported.
    EXPECT_EQ(CheckItemRequirements(&levelled, {1, 0, 0, 0, 0}), 2); // level before race
    EXPECT_EQ(CheckItemRequirements(&levelled, {10, 0, 0, 0, 0}), 3);
    EXPECT_EQ(CheckItemRequirements(&levelled, {10, 1, 0, 0, 0}), 0);
    // Race code 9 is outside the table and admits any race. What remains is item mode 2, special
    // code 65 for sex 1, and class index 1 alone.
    const ItemDefinition moded = RequirementItem(0, 9, 2, 65, {0, 1, 0, 0, 0, 0});
    EXPECT_EQ(CheckItemRequirements(&moded, {1, 3, 1, 1, 1}), 4);
    // Only the sex is wrong here; the class matches.
    EXPECT_EQ(CheckItemRequirements(&moded, {1, 3, 2, 1, 0}), 6);
    EXPECT_EQ(CheckItemRequirements(&moded, {1, 3, 2, 0, 1}), 5);
    // Class index 6 lies past the six flags and is refused like an unset flag.
    EXPECT_EQ(CheckItemRequirements(&moded, {1, 3, 2, 6, 1}), 5);
    EXPECT_EQ(CheckItemRequirements(&moded, {1, 3, 2, 1, 1}), 0);
    EXPECT_TRUE(ModeAllowsItem(2, 2));
    EXPECT_FALSE(ModeAllowsItem(3, 2));
    EXPECT_TRUE(ModeAllowsItem(3, 3));
    EXPECT_EQ(ItemRefusalMessageId(2), 311u);
    EXPECT_EQ(ItemRefusalMessageId(6), 5423u);
    EXPECT_EQ(ItemRefusalMessageId(7), 0u);
}

TEST(ItemKinds, UseKindsFreeSlotsAndColours)
{
    EXPECT_EQ(ItemUseKind(101, 1, 0), 2);
    // Special code 41 makes a kind 100 item inert, while the same type with code 0 above is
    // usable.
    EXPECT_EQ(ItemUseKind(101, 1, 41), 3);
    EXPECT_EQ(ItemUseKind(44, 147, 0), 3);
    EXPECT_EQ(ItemUseKind(25, 1, 0), 2);
    // Type 99 is kind 27, which has no action.
    EXPECT_EQ(ItemUseKind(99, 1, 0), 3);
    // Type 16 goes into slot 0, which must count as wearable.
    EXPECT_EQ(ItemUseKind(16, 1, 0), 1);
    EXPECT_EQ(ItemUseKind(200, 1, 0), 0);

    AuthoritativeInventory inventory;
    inventory.at(1, 0).occupied = true;
    inventory.at(1, 0).type = 25;
    inventory.at(1, 1).occupied = true; // type 0 counts as free
    // Slot 0 holds a real item, so the entry of type 0 in slot 1 is the first free one.
    EXPECT_EQ(FirstFreeSlotInGroup(inventory, 1), 1);
    EXPECT_EQ(FirstFreeSlotInGroup(inventory, 6), std::nullopt);
    EXPECT_EQ(MakeUseItemRequest(2, 3).payload, (std::vector<std::uint8_t>{2, 3}));
    EXPECT_EQ(MakeUseItemRequest(2, 3).opcode, 0x050A);

    EXPECT_EQ(ItemNameColor(2), 0xFF000CFFu);
    EXPECT_EQ(ItemNameColor(9), 0xFFFF92FFu);
    // An index past the table falls back to white.
    EXPECT_EQ(ItemNameColor(16), 0xFFFFFFFFu);
}

TEST(ItemIcons, SheetsCellsAndOverlays)
{
    // Icon number 0 of a four-column sheet is column 3 of row 0.
    ItemIconRef sword = MakeItemIconRef(45, 1, 0);
    ASSERT_TRUE(sword.valid);
    EXPECT_EQ(sword.primaryFile, u"01.dds");
    EXPECT_FLOAT_EQ(sword.left, 0.75f);
    EXPECT_FLOAT_EQ(sword.top, 0.0f);
    // Icon 106 of the same type: the second sheet, cell 5 = row 1, column 1.
    ItemIconRef second = MakeItemIconRef(45, 1, 106);
    EXPECT_EQ(second.primaryFile, u"101.dds");
    EXPECT_FLOAT_EQ(second.left, 0.25f);
    EXPECT_FLOAT_EQ(second.top, 1.0f / 16.0f);
    // Number 18 is cell 17; with sixteen columns that is row 1, column 1.
    ItemIconRef potion = MakeItemIconRef(25, 1, 18);
    EXPECT_EQ(potion.primaryFile, u"25.dds");
    EXPECT_EQ(potion.fallbackFile, u"icon_somo.dds");
    EXPECT_FLOAT_EQ(potion.left, 1.0f / 16.0f);
    EXPECT_FLOAT_EQ(potion.top, 1.0f / 16.0f);
    EXPECT_TRUE(potion.showCount);
    EXPECT_EQ(MakeItemIconRef(150, 1, 1).primaryFile, u"icon_DualLayer.dds");
    // Quest items of type 99 draw from the sheets of type 28, numbers above 100 from its second.
    EXPECT_EQ(MakeItemIconRef(99, 1, 1).fallbackFile, u"icon_quest2.dds");
    // Number 101 is cell 100, the first to move to the second sheet, where it becomes cell 0.
    EXPECT_EQ(MakeItemIconRef(99, 1, 101).primaryFile, u"128.dds");
    EXPECT_EQ(MakeItemIconRef(255, 0, 0).primaryFile, u"backpack.tga");
    // Type 200 with an id below 1000 is drawn as type 100, the one type with an outlined count.
    EXPECT_TRUE(MakeItemIconRef(200, 5, 0).outlineCount);
    EXPECT_FALSE(MakeItemIconRef(0, 1, 1).valid);
    // Type 201 is its own kind, above the last numbered sheet, so no icon is found.
    EXPECT_FALSE(MakeItemIconRef(200 + 1, 1, 1).valid);

    EXPECT_EQ(SocketOverlayIndex(45, 4, 0, {}), 4);
    // Three sockets hold 2, empty and 2, which agree. The 5 lies beyond the socket count and is
    // not read; with four sockets, in the next check, it breaks the match.
    EXPECT_EQ(SocketOverlayIndex(45, 4, 3, {2, 0, 2, 5, 0, 0}), 2);
    EXPECT_EQ(SocketOverlayIndex(45, 4, 4, {2, 0, 2, 5, 0, 0}), 0);
    // Kind 16 is not among the kinds that show an overlay, so its own value 4 is ignored.
    EXPECT_EQ(SocketOverlayIndex(16, 4, 0, {}), 0);
    EXPECT_EQ(LowercaseWide(u"Icon_DualLayer.DDS"), u"icon_duallayer.dds");
}

} // namespace
} // namespace native
