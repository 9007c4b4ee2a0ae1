#include "client/render/effects/character_auras.h"

#include <algorithm>

namespace native
{

std::uint32_t ArmorGradeOfOptionText(const std::array<char, 21>& optionText)
{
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
        if (tier != i + 1)
            system.removeEffect(owner, set[i]);
        else if (!system.isWearing(owner, set[i]))
            system.attachEffect(owner, set[i], 0, 0.0f, anchor);
    }
}

} // namespace native
