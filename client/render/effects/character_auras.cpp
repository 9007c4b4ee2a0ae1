/*
 * Decides which armour glow, ground aura and skill-skin tint a character gets. Option texts become
 * grades, five grades become a tier, and the tier turns into attach and remove calls on the effect
 * system; aura bearers are cut from a candidate list by distance. The skin rule just answers a
 * skin and leaves building its key to the caller. No state is kept here between calls: what an
 * owner already wears is asked of the effect system.
 */
#include "client/render/effects/character_auras.h"

#include <algorithm>

namespace native
{

std::uint32_t ArmorGradeOfOptionText(const std::array<char, 21>& optionText)
{
    // The first zero must sit at index 20: a 19-character text has it at 19, and a text without
    // one gives end(), index 21, so both answer 0.
    const auto firstZero = std::find(optionText.begin(), optionText.end(), '\0');
    if (firstZero != optionText.begin() + 20)
        return 0;
    const char tens = optionText[18], ones = optionText[19];
    if (tens < '0' || tens > '9' || ones < '0' || ones > '9')
        return 0;
    return static_cast<std::uint32_t>((tens - '0') * 10 + (ones - '0'));
}

std::uint8_t ArmorEnchantTier(const std::array<std::uint32_t, 5>& grades)
{
    const auto high = std::count_if(grades.begin(), grades.end(), [](std::uint32_t g) { return g >= 70; });
    if (high == static_cast<std::ptrdiff_t>(grades.size()))
        return 3;
    if (high > 0)
        return 2;
    return std::any_of(grades.begin(), grades.end(), [](std::uint32_t g) { return g >= 65 && g <= 69; }) ? 1 : 0;
}

void ApplyArmorEnchantTier(EffectSystem& system, std::uint32_t owner, std::uint8_t tier, bool faction,
                           const EffectAnchor& anchor)
{
    const std::array<std::int32_t, 3>& set = kArmorEnchantEffects[faction ? 1 : 0];
    for (std::size_t i = 0; i < set.size(); ++i)
    {
        // Tier 2 matches i = 1; tier 0 matches no i, so the whole set is removed.
        if (tier != i + 1)
            system.removeEffect(owner, set[i]);
        else if (!system.isWearing(owner, set[i]))
            system.attachEffect(owner, set[i], 0, 0.0f, anchor);
    }
}

bool IsGroundAuraCosmetic(std::uint16_t cosmetic)
{
    return cosmetic == 1001;
}

std::set<std::uint32_t> SelectRunicAuraBearers(std::vector<RunicAuraCandidate> candidates)
{
    // Excluded characters go before the cut, or they would use up places among the 16.
    std::erase_if(candidates, [](const RunicAuraCandidate& c) { return c.excluded || !IsGroundAuraCosmetic(c.cosmetic); });
    std::sort(candidates.begin(), candidates.end(), [](const RunicAuraCandidate& a, const RunicAuraCandidate& b)
              { return a.distanceSquared != b.distanceSquared ? a.distanceSquared < b.distanceSquared : a.owner < b.owner; });
    std::set<std::uint32_t> bearers;
    for (std::size_t i = 0; i < candidates.size() && i < kRunicAuraLimit; ++i)
        bearers.insert(candidates[i].owner);
    return bearers;
}

std::optional<SkillSkin> FindSkillSkin(std::uint16_t cosmetic)
{
    switch (cosmetic)
    {
    case 2001: return SkillSkin{1, {0.35f, 0.65f, 1.0f}};
    case 2002: return SkillSkin{2, {1.0f, 0.30f, 0.35f}};
    case 2003: return SkillSkin{3, {0.65f, 0.30f, 1.0f}};
    default: return std::nullopt;
    }
}

bool IsTintableEffect(std::int32_t effect)
{
    // SkillSkinVariantKey puts the variant above bit 15, so an id over 65535 would mix with it.
    return effect >= 2 && effect <= 65535 && (effect < 262 || effect > 272);
}

std::optional<SkillSkin> ChooseSkillSkin(const SkillSkinChoice& choice)
{
    if (!IsTintableEffect(choice.effect))
        return std::nullopt;
    const std::optional<SkillSkin> skin = FindSkillSkin(choice.cosmetic);
    if (!skin)
        return std::nullopt;
    if (choice.own)
        return choice.ownSkinsShown ? skin : std::nullopt;
    // Exactly 900, 30 units squared, still passes.
    if (choice.otherSkins == 0 || choice.nearbyCharacters >= 48 ||
        (choice.otherSkins == 1 && choice.distanceSquared > 900.0f))
        return std::nullopt;
    return skin;
}

} // namespace native
