#include "client/render/lighting_choice.h"

namespace native
{

LightingChoice DefaultLightingChoice(std::uint64_t adapterMemoryBytes)
{
    constexpr std::uint64_t gib = std::uint64_t{1} << 30;
    if (adapterMemoryBytes >= 7 * gib)
    {
        return {1, 2};
    }
    if (adapterMemoryBytes >= 7 * gib / 2)
    {
        return {1, 1};
    }
    return {0, 2};
}

} // namespace native
