/*
 * Answers questions about player characters and held items from fixed tables. Race, sex and class
 * reduce to one model row of 0 to 15, which selects both the model code and the line of attachment
 * bones. An item type reduces to a category, which with the hand picks the column in that line;
 * categories 1 to 15 double as weapon kinds and index the action tables. Nothing is stored between
 * calls, so they may come in any order, and input outside the tables either throws or gets a
 * stated fallback.
 */
#include "client/world/character_attachments.h"

#include <algorithm>
#include <stdexcept>

namespace native
{
namespace
{

constexpr const char* kRaceFolders[4] = {"Human", "Elf", "Nereth", "DuskBorn"};
// Indexed by model row: race 1, sex 1, class 2 gives 4 + 2 + 0 = 6, "elwr". Reordering the codes
// means reordering the attachment lines as well.
constexpr const char* kModelCodes[16] = {"humf", "humm", "huwf", "huwm", "elmr", "elmm", "elwr", "elwm",
                                         "vimr", "vimm", "viwr", "viwm", "demf", "demr", "dewf", "dewr"};

// By model row: first hand (A), first hand for categories 13 and 14 (B), second hand (C),
// second hand for categories 5 and 15 (D). 100 and above index the alternate bones.
constexpr std::array<std::array<std::uint32_t, 4>, 16> kAttachmentColumns{{
    {24, 14, 10, 100}, {24, 14, 10, 101}, {27, 17, 13, 102}, {27, 17, 13, 103},
    {22, 14, 10, 104}, {26, 17, 10, 105}, {26, 18, 14, 106}, {26, 18, 14, 107},
    {24, 14, 10, 112}, {22, 14, 10, 113}, {30, 20, 16, 114}, {28, 21, 16, 115},
    {24, 14, 10, 108}, {24, 14, 10, 109}, {28, 18, 14, 110}, {28, 18, 14, 111},
}};
// Indexed by the column D value less 100, not by model row: rows 8 to 11 hold 112 to 115 and rows
// 12 to 15 hold 108 to 111. In every row the bone found this way equals the one in column B.
constexpr std::array<std::uint32_t, 16> kAlternateBones{14, 14, 17, 17, 14, 17, 18, 18,
                                                        14, 14, 18, 18, 14, 14, 20, 21};
// Same index as the alternate bones. Through column D the half turn falls to races 0 and 3 and not
// to 1 and 2.
constexpr std::array<bool, 16> kAlternateHalfTurn{true,  true,  true,  true,  false, false, false, false,
                                                  true,  true,  true,  true,  false, false, false, false};

// A half turn about z, moved 0.04 along x.
constexpr Matrix4 kHalfTurnAttachment{{{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0.04f, 0, 0, 1}}};

// This table and the two stance tables are indexed by weapon kind less 1, so kind 1 has actions
// 35, 34 and 40.
constexpr std::array<std::uint32_t, 15> kBasicCombat{35, 24, 35, 24, 42, 49, 35, 24, 65, 79, 56, 60, 31, 56, 72};
constexpr std::array<std::uint32_t, 15> kMovingStance{34, 23, 34, 23, 41, 48, 34, 23, 64, 78, 55, 59, 30, 55, 71};
constexpr std::array<std::uint32_t, 15> kStandingStance{40, 29, 40, 29, 47, 54, 40, 29,
                                                        70, 84, 58, 63, 33, 58, 77};

// The result is the lowest bit of the model row and must stay 0 or 1, or rows of different sexes
// would overlap. Races 0 and 3 share the default split.
std::uint8_t ClassVariant(std::uint8_t race, std::uint8_t classIndex)
{
    switch (race)
    {
    case 1:
        return classIndex == 2 || classIndex == 3 ? 0 : 1;
    case 2:
        return classIndex == 4 || classIndex == 5 ? 1 : 0;
    default:
        return classIndex >= 2 ? 1 : 0;
    }
}

bool IsWeaponKind(std::uint8_t kind)
{
    return kind >= 1 && kind <= 15;
}

} // namespace

std::uint32_t CharacterModelRow(CharacterAppearanceBytes appearance)
{
    const std::uint8_t race = appearance[0], bodySize = appearance[4], classIndex = appearance[5],
                       sex = appearance[6];
    // Body size has no part in the row but is still checked. The other bounds keep the row at 15
    // or below, since 4 x 3 + 2 x 1 + 1 = 15.
    if (race > 3 || classIndex > 5 || sex > 1 || bodySize > 4)
    {
        throw std::runtime_error("Unsupported roster race/class/sex/body size");
    }
    return 4u * race + 2u * sex + ClassVariant(race, classIndex);
}

// Stricter than the model row, which does not look at byte 1: a true result means that
// CharacterModelRow will not throw, but not the reverse.
bool AppearanceInRange(CharacterAppearanceBytes appearance)
{
    return appearance[0] <= 3 && appearance[1] <= 3 && appearance[4] <= 4 && appearance[5] <= 5 &&
           appearance[6] <= 1;
}

CharacterModelName CharacterModelNames(CharacterAppearanceBytes appearance)
{
    // The row comes first because it validates the race that indexes the folder names.
    const std::uint32_t row = CharacterModelRow(appearance);
    return {kRaceFolders[appearance[0]], kModelCodes[row]};
}

// Type 0 is answered here because the category lookup throws for it. Types 180 to 184 are their
// own categories, above 15, and would otherwise count as no weapon.
std::uint8_t ItemTypeWeaponKind(std::uint8_t itemType)
{
    switch (itemType)
    {
    case 0:
        return 0;
    case 180:
        return 15;
    case 181:
        return 1;
    case 182:
        return 2;
    case 183:
        return 14;
    case 184:
        return 13;
    default:
    {
        const std::uint8_t category = ItemAttachmentCategory(itemType);
        return category >= 1 && category <= 15 ? category : 0;
    }
    }
}

std::uint8_t ItemAttachmentCategory(std::uint8_t t)
{
    if (t == 0)
    {
        throw std::runtime_error("An absent item has no attachment category");
    }
    if (t < 38 || t > 95)
    {
        return t;
    }
    if (t >= 45 && t <= 48)
    {
        return static_cast<std::uint8_t>(t - 44);
    }
    // Pairs share a category: 49 and 50 give 5, 55 and 56 give 8.
    if (t >= 49 && t <= 56)
    {
        return static_cast<std::uint8_t>(5 + (t - 49) / 2);
    }
    // Two runs of six repeat the same categories, so 66 and 72 both give 16. Types 81 to 92 do
    // likewise from 31.
    if (t >= 66 && t <= 77)
    {
        return static_cast<std::uint8_t>(16 + (t - 66) % 6);
    }
    if (t >= 81 && t <= 92)
    {
        return static_cast<std::uint8_t>(31 + (t - 81) % 6);
    }
    switch (t)
    {
    case 39:
    case 40:
    case 42:
    case 78:
    case 79:
    case 80:
    case 93:
        return t;
    case 57:
        return 9;
    case 58:
        return 10;
    case 59:
        return 11;
    case 60:
    case 61:
        return 12;
    case 62:
    case 63:
        return 13;
    case 64:
        return 14;
    case 65:
        return 15;
    case 95:
        return 30;
    default: // 38, 41, 43, 44, 94
        return 25;
    }
}

ItemAttachment EquippedAttachmentPoint(CharacterAppearanceBytes appearance, std::uint8_t itemType, bool secondHand)
{
    const std::uint32_t row = CharacterModelRow(appearance);
    const std::uint8_t c = ItemAttachmentCategory(itemType);
    if (!IsWeaponKind(c) && c != 19 && c != 34)
    {
        throw std::runtime_error("Equipped item attachment category is not yet supported");
    }
    // Column D serves only categories 5 and 15 in the second hand, column B only 13 and 14 in the
    // first. Categories 19 and 34 use the plain columns A and C.
    const std::size_t column = secondHand ? (c == 5 || c == 15 ? 3 : 2) : (c == 13 || c == 14 ? 1 : 0);
    const std::uint32_t v = kAttachmentColumns[row][column];
    ItemAttachment attachment;
    if (v < 100)
    {
        attachment.joint = v;
        // Category 9 is turned in either hand, and it cannot reach column D.
        if (c == 9)
        {
            attachment.matrix = kHalfTurnAttachment;
            attachment.alternate = true;
        }
        return attachment;
    }
    const std::size_t i = v - 100;
    attachment.joint = kAlternateBones[i];
    // The flag is set even when the matrix stays the identity. Row 4 with category 5 in the second
    // hand gives 104, entry 4: bone 14 without a half turn.
    attachment.alternate = true;
    if (kAlternateHalfTurn[i])
    {
        attachment.matrix = kHalfTurnAttachment;
    }
    return attachment;
}

SwingTrail BuildSwingTrail(std::uint8_t modelType, const ModelEntryRecord& entry, bool alternate)
{
    SwingTrail trail;
    const bool present = entry.hasColour != 0;
    // Without a colour block the trail stays disabled, except for type 15, which falls back to
    // white and fixed blade ends.
    if (modelType != 15 && !present)
    {
        return trail;
    }
    trail.colour = present ? entry.colour : 0xFFFFFFu;
    if (modelType == 15)
    {
        trail.bladeStart = {0.0f, 0.0f, -0.1f};
        trail.bladeEnd = {0.0f, 0.0f, -0.5f};
    }
    else
    {
        const float s = alternate ? -1.0f : 1.0f;
        trail.bladeStart = {0.0f, s * entry.colourScalarA, 0.0f};
        trail.bladeEnd = {0.0f, s * entry.colourScalarB, 0.0f};
    }
    trail.enabled = 1;
    return trail;
}

std::uint32_t BasicCombatAction(std::uint8_t weaponKind)
{
    // Kind 0 would index before the start of the table, so the range test must come first.
    if (!IsWeaponKind(weaponKind))
    {
        throw std::runtime_error("Basic combat requires a supported equipped weapon");
    }
    return kBasicCombat[weaponKind - 1];
}

std::uint32_t MovingStanceAction(std::uint8_t weaponKind)
{
    return IsWeaponKind(weaponKind) ? kMovingStance[weaponKind - 1] : 0;
}

std::uint32_t StandingStanceAction(std::uint8_t weaponKind)
{
    return IsWeaponKind(weaponKind) ? kStandingStance[weaponKind - 1] : 2;
}

bool IsReflectiveItemType(std::uint8_t itemType)
{
    // Compared with the raw type, not its category. The list holds exactly the types whose
    // category is 1 to 5, 9, 10 or 15, so a change to the category mapping may need one here.
    constexpr std::array<std::uint8_t, 17> kReflective{1, 2, 3, 4, 5, 9, 10, 15, 45, 46, 47, 48, 49, 50, 57, 58, 65};
    return std::find(kReflective.begin(), kReflective.end(), itemType) != kReflective.end();
}

} // namespace native
