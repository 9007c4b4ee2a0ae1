#include "client/world/name_heights.h"

#include <array>
#include <cmath>
#include <stdexcept>

namespace native
{
namespace
{

constexpr std::array<float, 12> kNamedSizeClassScales{0.6f, 1.0f, 1.3f, 1.6f, 2.0f, 5.0f,
                                                      0.4f, 2.5f, 3.0f, 3.5f, 4.0f, 4.5f};

bool NameHeightInRange(float height)
{
    return std::isfinite(height) && height >= 0.0f && height <= 10000.0f;
}

} // namespace

float ModelSizeScale(std::uint8_t sizeClass)
{
    if (sizeClass < kNamedSizeClassScales.size())
        return kNamedSizeClassScales[sizeClass];
    if (sizeClass <= 100)
        return 1.0f;
    return static_cast<float>(static_cast<double>(sizeClass - 100) * static_cast<double>(0.01f));
}

float MonsterNameHeight(float modelHeight, std::uint8_t sizeClass)
{
    if (!NameHeightInRange(modelHeight))
        throw std::runtime_error("Original monster model name-height parameter is invalid");
    const float scaled = ModelSizeScale(sizeClass) * modelHeight;
    return static_cast<float>(static_cast<double>(scaled) + static_cast<double>(0.2f));
}

float NpcNameHeight(std::uint32_t npcId, std::uint32_t npcType, std::uint32_t modelId, float modelHeight)
{
    if (npcId == 55)
        return 3.5f;
    if (!NameHeightInRange(modelHeight))
        throw std::runtime_error("Original NPC model name-height parameter is invalid");
    const float e = modelHeight + 0.3f;
    if (npcType == 7 && (modelId == 541 || modelId == 542 || modelId == 543))
        return static_cast<float>(static_cast<double>(e) * static_cast<double>(0.2f));
    if (npcType == 12)
        return static_cast<float>(static_cast<double>(e) * static_cast<double>(0.5f));
    return e;
}

} // namespace native
