#pragma once
// The lasting decoration of characters: the armour enchant glow, shown by the grades of the
// armour a character wears, and the runic ground aura under the characters that wear it. Each
// frame the world asks for what each character's state gives, and the character carries exactly
// that. Skill skins recolour a character's skill effects: a started effect swaps its id for
// the tinted variant of the character's skin.

#include "client/render/effects/effect_system.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace native
{

// The six glows by faction (0 or 1) and tier (1..3), registered under these ids.
inline constexpr std::array<std::array<std::int32_t, 3>, 2> kArmorEnchantEffects{{{299, 300, 301}, {302, 303, 304}}};
inline constexpr std::array<std::string_view, 6> kArmorEnchantFiles{
    "Armor_Enchant_L_A.EFT", "Armor_Enchant_L_S.EFT", "Armor_Enchant_L_SS.EFT",
    "Armor_Enchant_F_A.EFT", "Armor_Enchant_F_S.EFT", "Armor_Enchant_F_SS.EFT"};

// A piece's grade: the number its option text ends in, when the text is exactly 20 characters
// (no zero among its first 20 bytes, a zero after them) and its last two are digits; else 0.
std::uint32_t ArmorGradeOfOptionText(const std::array<char, 21>& optionText);
// Tier 3 when all five grades are 70 or more, 2 when any is, 1 when any lies in 65..69, else 0.
std::uint8_t ArmorEnchantTier(const std::array<std::uint32_t, 5>& grades);
// Keeps exactly the tier's glow of the faction's set on the owner (none for tier 0).
void ApplyArmorEnchantTier(EffectSystem& system, std::uint32_t owner, std::uint8_t tier, bool faction,
                           const EffectAnchor& anchor);

// The runic ground aura's file and the key it is attached under; at most 16 are shown.
inline constexpr std::u16string_view kRunicAuraFile = u"Effect\\QuillmereRunicAura.EFT";
inline constexpr std::int32_t kRunicAuraKey = 0x4E4F0001;
inline constexpr std::size_t kRunicAuraLimit = 16;
// Whether the cosmetic catalogue lists the id as a ground aura (its one: 1001, "Runic Ground
// Aura").
bool IsGroundAuraCosmetic(std::uint16_t cosmetic);

// One character that may carry the aura.
struct RunicAuraCandidate
{
    std::uint32_t owner = 0;
    std::uint16_t cosmetic = 0;   // its ground-aura cosmetic
    bool excluded = false;        // dead, sitting-blocked, leaving
    float distanceSquared = 0.0f; // horizontal, from the own character
};
// The nearest 16 candidates that wear a ground aura and are not excluded (ties by id).
std::set<std::uint32_t> SelectRunicAuraBearers(std::vector<RunicAuraCandidate> candidates);

// A skill skin: the variant number its tinted effects are keyed by and its colour factors.
struct SkillSkin
{
    std::uint8_t variant = 0;
    std::array<float, 3> tint{};
};
// The skin of a skill-skin cosmetic (2001 Azure, 2002 Crimson, 2003 Void); none for another id.
std::optional<SkillSkin> FindSkillSkin(std::uint16_t cosmetic);
// The key of effect e's tinted variant for skin variant v.
constexpr std::int32_t SkillSkinVariantKey(std::int32_t effect, std::uint8_t variant)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(effect) |
                                     ((0x4E00u + variant) << 16));
}
// Whether an effect id may be tinted: 2..65535, and no revenge mark (262..272).
bool IsTintableEffect(std::int32_t effect);

// What the skin rule looks at for one started effect.
struct SkillSkinChoice
{
    std::int32_t effect = 0;
    std::uint16_t cosmetic = 0; // the owner's skill-skin cosmetic (0: none)
    bool own = false;           // the owner is the own character
    bool ownSkinsShown = true;  // "SKILL_SKINS"
    std::int32_t otherSkins = 2; // "OTHER_SKILL_SKINS": 0 never, 1 within 30 units, 2 always
    std::size_t nearbyCharacters = 0;
    float distanceSquared = 0.0f;
};
// The skin the effect is shown in; none keeps the effect as it is. Other characters' skins are
// dropped while 48 or more characters are near.
std::optional<SkillSkin> ChooseSkillSkin(const SkillSkinChoice& choice);

} // namespace native
