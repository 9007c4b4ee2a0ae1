#pragma once
// The lasting decoration of characters: the armour enchant glow, shown by the grades of the
// armour a character wears. Each frame the world asks for the tier its grades give, and the
// character carries exactly that tier's glow of its faction's set.

#include "client/render/effects/effect_system.h"

#include <array>
#include <cstdint>
#include <string_view>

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

} // namespace native
