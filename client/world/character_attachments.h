#pragma once
// What the assembly, the world and the renderer share about player characters: the body
// folder and model code of a race, class and sex; the attachment category of an item type;
// the bone and local transform a held item hangs from; a weapon part's swing trail; the
// actions of each weapon kind; and the item types with a reflection texture. Pure lookups.

#include "client/data/cooked/character_asset_records.h"
#include "client/foundation/matrix_math.h"
#include "client/net/character_slot_record.h"

#include <array>
#include <cstdint>
#include <string>

namespace native
{

struct CharacterModelName
{
    std::string raceFolder; // "Human", "Elf", "Nereth", "DuskBorn"
    std::string modelCode;  // "humf" ... "dewr"
    bool operator==(const CharacterModelName&) const = default;
};

// 4 x race + 2 x sex + the race's class variant (0..15). Throws "Unsupported roster
// race/class/sex/body size" for a race above 3, a class above 5, a sex above 1 or a body size
// above 4.
std::uint32_t CharacterModelRow(CharacterAppearanceBytes appearance);
CharacterModelName CharacterModelNames(CharacterAppearanceBytes appearance);
// Whether a character's looks name a body that exists: race (byte 0) and byte 1 at most 3, body
// size (byte 4) at most 4, class (byte 5) at most 5, sex (byte 6) at most 1.
bool AppearanceInRange(CharacterAppearanceBytes appearance);

// Item types 38 to 95 share the categories of the kinds they stand for; every other type is
// its own category. Categories 1 to 15 are the weapon kinds. Throws "An absent item has no
// attachment category" for type 0.
std::uint8_t ItemAttachmentCategory(std::uint8_t itemType);
// The weapon kind (0 none, 1-15) of an item type: 180-184 are fixed, any other type takes its
// attachment category when that is a weapon kind.
std::uint8_t ItemTypeWeaponKind(std::uint8_t itemType);

struct ItemAttachment
{
    std::uint32_t joint = 0; // bone index
    Matrix4 matrix = kIdentityMatrix4;
    bool alternate = false;
    bool operator==(const ItemAttachment&) const = default;
};

// The bone and local transform of an item held in the first or the second hand. Throws the
// roster text above, the category's, and "Equipped item attachment category is not yet
// supported" for categories other than 1 to 15, 19 and 34.
ItemAttachment EquippedAttachmentPoint(CharacterAppearanceBytes appearance, std::uint8_t itemType,
                                       bool secondHand);

struct SwingTrail
{
    std::uint32_t colour = 0;
    std::array<float, 3> bladeStart{};
    std::array<float, 3> bladeEnd{};
    std::uint8_t enabled = 0;
    bool operator==(const SwingTrail&) const = default;
};

// The trail of a weapon part from its ITM entry's colour block: model type 15 always has one
// (along the part's z axis); others only with the block (along y, mirrored for an alternate
// attachment).
SwingTrail BuildSwingTrail(std::uint8_t modelType, const ModelEntryRecord& entry, bool alternate);

// Actions of weapon kinds 1 to 15. Throws "Basic combat requires a supported equipped weapon"
// for another kind; the stances fall back to 0 (moving) and 2 (standing).
std::uint32_t BasicCombatAction(std::uint8_t weaponKind);
std::uint32_t MovingStanceAction(std::uint8_t weaponKind);
std::uint32_t StandingStanceAction(std::uint8_t weaponKind);

bool IsReflectiveItemType(std::uint8_t itemType);

} // namespace native
