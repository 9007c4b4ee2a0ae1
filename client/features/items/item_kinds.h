#pragma once
// What an item type code is: its kind, the equipment slot it goes into, whether a character
// may use it and what activating it does. Pure functions over fixed tables; callers pass
// copies taken under the world mutex.

#include "client/data/cooked/definition_records.h"
#include "client/net/authoritative_inventory.h"
#include "client/net/frames.h"

#include <array>
#include <cstdint>
#include <optional>

namespace native
{

inline constexpr std::uint8_t kNoEquipSlot = 17;
inline constexpr std::uint8_t kWeaponSlot = 5;
inline constexpr std::uint8_t kShieldSlot = 6;

// The player's side of the requirement checks.
struct ItemRequirementFacts
{
    std::uint16_t level = 0;
    std::uint8_t race = 0;  // 0..3
    std::uint8_t mode = 0;  // the character mode 0..3
    std::uint8_t classIndex = 0;
    std::uint8_t sex = 0;
};

// The item fields that the item windows read from a definition's original record. The
// offsets up to 97 are the record's own; the restriction flags, the name colour index and
// the icon number stand in bytes the record leaves free (98 on).
struct ItemRecordFields
{
    std::uint16_t requiredLevel = 0;
    std::uint8_t raceCode = 0;
    std::array<std::uint8_t, 6> classFlags{};
    std::uint8_t minMode = 0;
    std::uint16_t tesseraExtra = 0;
    std::uint8_t grade = 0;
    std::uint8_t speedCode = 0;
    std::uint8_t tier = 0;
    std::uint8_t specialCode = 0;
    std::uint8_t socketCount = 0;
    std::uint16_t maxDurability = 0;
    std::uint16_t attack = 0;
    std::uint16_t attackSpread = 0;
    std::uint16_t defence1 = 0;
    std::uint16_t defence2 = 0;
    std::array<std::uint16_t, 3> hpSpMp{};
    std::array<std::uint16_t, 6> stats{};
    std::uint8_t noteFlag = 0;
    std::uint8_t extraBonus = 0;
    std::uint32_t price = 0;
    std::uint32_t altPrice = 0;
    std::uint16_t setId = 0;
    std::uint8_t periodKind = 0;
    std::uint8_t requirementKind = 0;
    std::array<std::uint8_t, 3> restrictionFlags{};
    std::uint8_t nameColourIndex = 0;
    std::uint8_t iconNumber = 0;
    std::uint8_t overlayValue = 0;
    std::uint8_t stackSize = 0;  // the largest stack
    std::uint8_t familyRule = 0; // which families may buy a type-42 item (0..5, others all)
    std::uint8_t saleClass = 0;  // below 2 an NPC buys it without asking
};

// Where each field stands in the record. Records shorter than 104 bytes give zeros (and
// shorter than 107 no stack size, family rule or sale class).
inline constexpr std::size_t kItemRecordFieldBytes = 104;
inline constexpr std::size_t kItemRestrictionFlagsOffset = 98;
inline constexpr std::size_t kItemNameColourOffset = 101;
inline constexpr std::size_t kItemIconNumberOffset = 102;
inline constexpr std::size_t kItemOverlayValueOffset = 103;
inline constexpr std::size_t kItemStackSizeOffset = 104;
inline constexpr std::size_t kItemFamilyRuleOffset = 105;
inline constexpr std::size_t kItemSaleClassOffset = 106;
ItemRecordFields ReadItemRecordFields(const ItemDefinition& definition);

std::uint8_t ItemKindOfType(std::uint8_t type);
std::uint8_t EquipSlotOfItemType(std::uint8_t type);
// Whether a quick-slot cell may hold the item of this type at this group: a worn item only in
// the character-state slot, a bag item when it is a potion (kinds 25 and 100) or wearable.
bool QuickSlotTakesItem(std::uint8_t group, std::uint8_t type);
bool IsTwoHandedWeaponKind(std::uint8_t kind);
// Weapons that shoot (kinds 11, 13 and 14): their attacks fly a missile.
bool IsMissileWeapon(std::uint8_t itemType);
std::uint8_t PickPairedEquipSlot(std::uint8_t slot, std::optional<std::uint8_t> preferredSlot,
                                 const std::array<InventoryItem, AuthoritativeInventory::kSlotsPerGroup>& equipment);
bool TwoHandedConflict(std::uint8_t type, std::uint8_t slot, std::uint8_t shieldSlotType, std::uint8_t weaponSlotType);

bool RaceAllowsItem(std::uint8_t raceCode, std::uint8_t race);
bool ClassAllowsItem(const std::array<std::uint8_t, 6>& classFlags, std::uint8_t classIndex);
bool ModeAllowsItem(std::uint8_t itemMode, std::uint8_t mode);
bool SexAllowsItem(std::uint8_t specialCode, std::uint8_t sex);
bool AnyRestrictionFlag(std::uint8_t a, std::uint8_t b, std::uint8_t c);
// 0 allowed, 1 no definition, 2 level, 3 race, 4 mode, 5 class, 6 sex.
int CheckItemRequirements(const ItemDefinition* definition, const ItemRequirementFacts& facts);
std::uint32_t ItemRefusalMessageId(int code);

// 0 none, 1 equip, 2 use, 3 no action.
int ItemUseKind(std::uint8_t type, std::uint8_t typeId, std::uint8_t specialCode);
// 0 refuse silently, 1 two-handed conflict, 2 refused by requirements, 3 allowed.
int EquipSwapVerdict(std::uint8_t sourceType, std::uint8_t destinationType, std::uint8_t shieldSlotType, int refusal);
std::optional<std::uint8_t> FirstFreeSlotInGroup(const AuthoritativeInventory& inventory, std::uint8_t group);
// The use request 0x050A.
WorldPacket MakeUseItemRequest(std::uint8_t group, std::uint8_t slot);

// ARGB of a name colour index; white above 9.
std::uint32_t ItemNameColor(std::uint8_t index);

} // namespace native
