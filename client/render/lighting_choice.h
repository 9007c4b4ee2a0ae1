#pragma once
// The default lighting of a fresh install, chosen by the adapter's memory.

#include <cstdint>

namespace native
{

struct LightingChoice
{
    std::int32_t mode = 0;      // LIGHTING: 0 Original, 1 Modern, 2 Ultra
    std::int32_t presetRow = 2; // row of the modern lighting presets
};

LightingChoice DefaultLightingChoice(std::uint64_t adapterMemoryBytes);

} // namespace native
