/*
 * Classifies items by type code and decides where they go, who may use them and what activating
 * them does. ItemKindOfType folds the type codes into kinds, and the slot, two-handed, missile and
 * use rules build on that kind. The requirement checks instead read the item's raw record through
 * ReadItemRecordFields and compare it with the character's facts. The results are small integer
 * codes that callers hand on, as from CheckItemRequirements to ItemRefusalMessageId. Nothing here
 * keeps state between calls.
 */
#include "client/features/items/item_kinds.h"

#include "client/features/items/character_state_item.h"

namespace native
{
namespace
{

// Reads past the end give 0, so a record that lacks the trailing bytes still yields defined
// values.
std::uint8_t ItemRecordByte(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return at < bytes.size() ? bytes[at] : 0;
}

// Little-endian. When only the first byte is inside the record, the high half reads as 0.
std::uint16_t ItemRecordU16(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(ItemRecordByte(bytes, at) | ItemRecordByte(bytes, at + 1) << 8);
}

std::uint32_t ItemRecordU32(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(ItemRecordU16(bytes, at) | ItemRecordU16(bytes, at + 2) << 16);
}

} // namespace

ItemRecordFields ReadItemRecordFields(const ItemDefinition& definition)
{
    ItemRecordFields f;
    const std::vector<std::uint8_t>& r = definition.rawRecord;
    // The direct indexing below reaches up to byte 97, so this check must stay ahead of it. A
    // shorter record leaves each field at 0.
    if (r.size() < 98)
    {
        return f;
    }
    f.requiredLevel = ItemRecordU16(r, 4);
    f.raceCode = r[6];
    for (std::size_t i = 0; i < 6; ++i)
    {
        f.classFlags[i] = r[7 + i];
    }
    f.minMode = r[13];
    f.tesseraExtra = ItemRecordU16(r, 16);
    f.grade = r[18];
    f.speedCode = r[36];
    f.tier = r[37];
    f.specialCode = r[38];
    f.socketCount = r[39];
    f.maxDurability = ItemRecordU16(r, 40);
    f.attack = ItemRecordU16(r, 42);
    f.attackSpread = ItemRecordU16(r, 44);
    f.defence1 = ItemRecordU16(r, 46);
    f.defence2 = ItemRecordU16(r, 48);
    for (std::size_t i = 0; i < 3; ++i)
    {
        f.hpSpMp[i] = ItemRecordU16(r, 50 + 2 * i);
    }
    for (std::size_t i = 0; i < 6; ++i)
    {
        f.stats[i] = ItemRecordU16(r, 56 + 2 * i);
    }
    f.noteFlag = r[68];
    f.extraBonus = r[69];
    f.price = ItemRecordU32(r, 70);
    f.altPrice = ItemRecordU32(r, 74);
    f.setId = ItemRecordU16(r, 80);
    f.periodKind = r[88];
    f.requirementKind = r[97];
    // From byte 98 on each read is checked by itself: a record of 100 bytes still yields its first
    // two restriction flags, and 0 for the fields after them.
    for (std::size_t i = 0; i < 3; ++i)
    {
        f.restrictionFlags[i] = ItemRecordByte(r, kItemRestrictionFlagsOffset + i);
    }
    f.nameColourIndex = ItemRecordByte(r, kItemNameColourOffset);
    f.iconNumber = ItemRecordByte(r, kItemIconNumberOffset);
    f.overlayValue = ItemRecordByte(r, kItemOverlayValueOffset);
    f.stackSize = ItemRecordByte(r, kItemStackSizeOffset);
    f.familyRule = ItemRecordByte(r, kItemFamilyRuleOffset);
    f.saleClass = ItemRecordByte(r, kItemSaleClassOffset);
    return f;
}

// Types without a case are their own kind, which holds for those below 37. The kinds returned map
// to themselves again, so passing a kind where a type is expected gives the same answer. A new
// case must not use an existing kind as its label, or that stops being true.
std::uint8_t ItemKindOfType(std::uint8_t type)
{
    switch (type)
    {
    case 45: case 181: return 1;
    case 46: case 182: return 2;
    case 47: return 3;
    case 48: return 4;
    case 49: case 50: return 5;
    case 51: case 52: return 6;
    case 53: case 54: return 7;
    case 55: case 56: return 8;
    case 57: return 9;
    case 58: return 10;
    case 59: return 11;
    case 60: case 61: return 12;
    case 62: case 63: case 184: return 13;
    case 64: case 183: return 14;
    case 65: case 180: return 15;
    case 66: case 72: case 170: return 16;
    case 67: case 73: case 172: return 17;
    case 68: case 74: case 173: return 18;
    case 69: case 75: case 176: return 19;
    case 70: case 76: case 175: return 20;
    case 71: case 77: return 21;
    case 37: case 171: return 22;
    case 96: case 177: return 23;
    case 38: case 41: case 43: case 44: case 78: case 79: case 80: case 94: return 25;
    case 99: return 27;
    case 98: return 30;
    case 81: case 87: return 31;
    case 82: case 88: return 32;
    case 83: case 89: return 33;
    case 84: case 90: return 34;
    case 85: case 91: return 35;
    case 86: case 92: return 36;
    case 97: return 40;
    case 101: case 102: case 103: return 100;
    default: return type;
    }
}

bool QuickSlotTakesItem(std::uint8_t group, std::uint8_t type)
{
    // Group 0 holds the worn items, where only the character-state slot qualifies. In the other
    // groups the range check turns away a group that does not exist.
    const std::uint8_t slot = EquipSlotOfItemType(type);
    if (group == 0)
        return slot == kCharacterStateSlot;
    const std::uint8_t kind = ItemKindOfType(type);
    return group < AuthoritativeInventory::kGroupCount && (kind == 25 || kind == 100 || slot != kNoEquipSlot);
}

// Slot 0 is a real slot, so test the result against kNoEquipSlot and not against 0. Slots 10 and
// 12 are not returned: they are the second halves of the pairs starting at 9 and 11, which
// PickPairedEquipSlot chooses between.
std::uint8_t EquipSlotOfItemType(std::uint8_t type)
{
    const std::uint8_t kind = ItemKindOfType(type);
    if (kind >= 1 && kind <= 15)
    {
        return kWeaponSlot;
    }
    switch (kind)
    {
    case 16: case 31: return 0;
    case 17: case 32: return 1;
    case 18: case 33: return 2;
    case 20: case 35: return 3;
    case 21: case 36: return 4;
    case 19: case 34: return kShieldSlot;
    case 24: case 39: return 7;
    case 23: return 8;
    case 22: return 9;
    case 40: return 11;
    case 42: return 13;
    case 120: return 14;
    case 150: return 15;
    case 121: return 16;
    default: return kNoEquipSlot;
    }
}

bool IsMissileWeapon(std::uint8_t itemType)
{
    const std::uint8_t kind = ItemKindOfType(itemType);
    return kind == 11 || kind == 13 || kind == 14;
}

// Takes a kind, not a type, so callers convert first: type 46 is kind 2 and two-handed, type 47 is
// kind 3 and is not.
bool IsTwoHandedWeaponKind(std::uint8_t kind)
{
    return kind == 2 || kind == 4 || kind == 5 || kind == 6 || (kind >= 8 && kind <= 15);
}

// For the pairs 9/10 and 11/12 a preferred slot within the pair wins even when it is occupied.
// Otherwise the first free one is taken, and with both full the first, whose item is then the one
// to be replaced.
std::uint8_t PickPairedEquipSlot(std::uint8_t slot, std::optional<std::uint8_t> preferredSlot,
                                 const std::array<InventoryItem, AuthoritativeInventory::kSlotsPerGroup>& equipment)
{
    if (slot != 9 && slot != 11)
    {
        return slot;
    }
    if (preferredSlot && (*preferredSlot == slot || *preferredSlot == slot + 1))
    {
        return *preferredSlot;
    }
    if (!equipment[slot].occupied)
    {
        return slot;
    }
    return equipment[slot + 1].occupied ? slot : static_cast<std::uint8_t>(slot + 1);
}

// A type of 0 stands for an empty slot. With a shield worn only the new item matters, whatever its
// slot; without one, the worn weapon matters only when the new item goes into the shield slot.
bool TwoHandedConflict(std::uint8_t type, std::uint8_t slot, std::uint8_t shieldSlotType, std::uint8_t weaponSlotType)
{
    if (shieldSlotType != 0)
    {
        return IsTwoHandedWeaponKind(ItemKindOfType(type));
    }
    if (weaponSlotType != 0 && slot == kShieldSlot)
    {
        return IsTwoHandedWeaponKind(ItemKindOfType(weaponSlotType));
    }
    return false;
}

// Codes 3 and 4 run crosswise to the race numbers: 3 admits race 3 and 4 admits race 2. Codes
// above 5 admit any race.
bool RaceAllowsItem(std::uint8_t raceCode, std::uint8_t race)
{
    switch (raceCode)
    {
    case 0: return race == 0;
    case 1: return race == 1;
    case 2: return race == 0 || race == 1;
    case 3: return race == 3;
    case 4: return race == 2;
    case 5: return race == 2 || race == 3;
    default: return true;
    }
}

bool ClassAllowsItem(const std::array<std::uint8_t, 6>& classFlags, std::uint8_t classIndex)
{
    // The range check comes first because it guards the array access; an index of 6 or more is
    // refused.
    return classIndex < 6 && classFlags[classIndex] != 0;
}

// Mode 0 takes items of mode 0, mode 1 those up to 1, and mode 2 anything but 3. Any higher mode
// takes them all.
bool ModeAllowsItem(std::uint8_t itemMode, std::uint8_t mode)
{
    switch (mode)
    {
    case 0: return itemMode == 0;
    case 1: return itemMode <= 1;
    case 2: return itemMode != 3;
    default: return true;
    }
}

bool SexAllowsItem(std::uint8_t specialCode, std::uint8_t sex)
{
    if (specialCode == 64)
    {
        return sex == 0;
    }
    if (specialCode == 65)
    {
        return sex == 1;
    }
    return true;
}

bool AnyRestrictionFlag(std::uint8_t a, std::uint8_t b, std::uint8_t c)
{
    return a != 0 || b != 0 || c != 0;
}

// The first failing check decides the code, and sex is tested before class, so an item that fails
// both gives 6 and not 5. A record too short to be read has no class flag set and is never
// allowed: race 0 gets 5, other races get 3.
int CheckItemRequirements(const ItemDefinition* definition, const ItemRequirementFacts& facts)
{
    if (definition == nullptr)
    {
        return 1;
    }
    const ItemRecordFields f = ReadItemRecordFields(*definition);
    if (facts.level < f.requiredLevel)
    {
        return 2;
    }
    if (!RaceAllowsItem(f.raceCode, facts.race))
    {
        return 3;
    }
    if (!ModeAllowsItem(f.minMode, facts.mode))
    {
        return 4;
    }
    if (!SexAllowsItem(f.specialCode, facts.sex))
    {
        return 6;
    }
    if (!ClassAllowsItem(f.classFlags, facts.classIndex))
    {
        return 5;
    }
    return 0;
}

// Codes 0 and 1 have no message of their own and give 0, as unknown codes do.
std::uint32_t ItemRefusalMessageId(int code)
{
    switch (code)
    {
    case 2: return 311;
    case 3: return 246;
    case 4: return 247;
    case 5: return 248;
    case 6: return 5423;
    default: return 0;
    }
}

int ItemUseKind(std::uint8_t type, std::uint8_t typeId, std::uint8_t specialCode)
{
    const std::uint8_t kind = ItemKindOfType(type);
    if (kind == 27 || kind == 28 || kind == 29)
    {
        return 3;
    }
    if (kind == 25 || kind == 100)
    {
        // Two cases do nothing when activated although their kind is usable: type 44 with id 147,
        // and kind 100 with special code 41 or 32.
        const bool inert = (type == 44 && typeId == 147) || (kind == 100 && (specialCode == 41 || specialCode == 32));
        return inert ? 3 : 2;
    }
    return EquipSlotOfItemType(type) != kNoEquipSlot ? 1 : 0;
}

// The order of the checks matters: an unwearable source is refused first, then a two-handed
// destination item against a worn shield gives 1 even if a refusal code was passed. The refusal
// counts only when both items share an equipment slot; an empty destination (type 0) is allowed
// without looking at it.
int EquipSwapVerdict(std::uint8_t sourceType, std::uint8_t destinationType, std::uint8_t shieldSlotType, int refusal)
{
    const std::uint8_t sourceSlot = EquipSlotOfItemType(sourceType);
    if (sourceSlot == kNoEquipSlot)
    {
        return 0;
    }
    if (shieldSlotType != 0 && IsTwoHandedWeaponKind(ItemKindOfType(destinationType)))
    {
        return 1;
    }
    if (EquipSlotOfItemType(destinationType) == sourceSlot)
    {
        return refusal != 0 ? 2 : 3;
    }
    return destinationType == 0 ? 3 : 0;
}

std::optional<std::uint8_t> FirstFreeSlotInGroup(const AuthoritativeInventory& inventory, std::uint8_t group)
{
    if (group >= AuthoritativeInventory::kGroupCount)
    {
        return std::nullopt;
    }
    for (std::uint8_t slot = 0; slot < AuthoritativeInventory::kSlotsPerGroup; ++slot)
    {
        // The group must be checked before this access. An occupied entry of type 0 also counts as
        // free.
        const InventoryItem& item = inventory.at(group, slot);
        if (!item.occupied || item.type == 0)
        {
            return slot;
        }
    }
    return std::nullopt;
}

WorldPacket MakeUseItemRequest(std::uint8_t group, std::uint8_t slot)
{
    return WorldPacket{0x050A, {group, slot}};
}

std::uint32_t ItemNameColor(std::uint8_t index)
{
    static constexpr std::array<std::uint32_t, 10> kColours{0xFFFFFFFF, 0xFF80FFFF, 0xFF000CFF, 0xFF00FF3E, 0xFFFFFF00,
                                                            0xFFFF7F00, 0xFFCAC7FF, 0xFFFF00FF, 0xFF9425FF, 0xFFFF92FF};
    return index < kColours.size() ? kColours[index] : 0xFFFFFFFF;
}

} // namespace native
