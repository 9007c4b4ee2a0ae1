/*
 * Maps adapter memory to a default lighting, and the lighting mode and range option to view
 * distance values, by thresholds and range checks.
 */
#include "client/render/lighting_choice.h"

#include "client/settings/render_option_rules.h"

namespace native
{

LightingChoice DefaultLightingChoice(std::uint64_t adapterMemoryBytes)
{
    constexpr std::uint64_t gib = std::uint64_t{1} << 30;
    if (adapterMemoryBytes >= 7 * gib)
    {
        return {1, 2};
    }
    // The product is formed before the integer division, so the limit is 3.5 GiB.
    if (adapterMemoryBytes >= 7 * gib / 2)
    {
        return {1, 1};
    }
    return {0, 2};
}

float WorldViewDistanceScale(std::int32_t lightingMode, const ModernSettings& settings)
{
    if (lightingMode != 1 && lightingMode != 2)
        return 1.0f;
    return ModernViewDistanceScale(settings);
}

std::int32_t WorldViewDistanceLevel(std::int32_t rangeOption)
{
    return rangeOption >= 0 && rangeOption <= 2 ? rangeOption : 1;
}

} // namespace native
