#pragma once
// The default lighting of a fresh install, chosen by the adapter's memory.

#include "client/settings/d3d12_settings.h"

#include <cstdint>

namespace native
{

struct LightingChoice
{
    std::int32_t mode = 0;      // LIGHTING: 0 Original, 1 Modern, 2 Ultra
    std::int32_t presetRow = 2; // row of the modern lighting presets
};

LightingChoice DefaultLightingChoice(std::uint64_t adapterMemoryBytes);

// The scale of the world view's far plane and fog: the modern view distance stretches the
// reach only while the world is drawn the modern way; the original path keeps its own levels.
float WorldViewDistanceScale(std::int32_t lightingMode, const ModernSettings& settings);

// The view distance level of the VIDEO RANGE option (0 near, 1 mid, 2 far); anything else is
// the option's default, mid.
std::int32_t WorldViewDistanceLevel(std::int32_t rangeOption);

} // namespace native
