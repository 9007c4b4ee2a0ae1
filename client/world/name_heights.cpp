/*
 * Turns model, level and relation values into what is shown with a name: its height, its colours
 * and a few small display numbers. The functions keep no state and depend only on their arguments.
 * Both height functions share one range check, and the monster one also multiplies by the size
 * class scale. The colour functions return at the first case that matches, so the order of their
 * tests is part of the result.
 */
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
    // Class 150 gives 50 x 0.01 = 0.5. The product is formed in double and rounded to float once,
    // at the end.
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
    // This comes before the range check, so NPC 55 gets its height even when the model height is
    // NaN.
    if (npcId == 55)
        return 3.5f;
    if (!NameHeightInRange(modelHeight))
        throw std::runtime_error("Original NPC model name-height parameter is invalid");
    const float e = modelHeight + 0.3f;
    // The factor also shrinks the added 0.3: a model of 1.7 gives 2.0 x 0.2 = 0.4.
    if (npcType == 7 && (modelId == 541 || modelId == 542 || modelId == 543))
        return static_cast<float>(static_cast<double>(e) * static_cast<double>(0.2f));
    if (npcType == 12)
        return static_cast<float>(static_cast<double>(e) * static_cast<double>(0.5f));
    return e;
}

std::uint32_t PlayerLevelColour(std::uint32_t level, std::uint32_t ownLevel)
{
    if (ownLevel > 2147483647u)
        throw std::runtime_error("Original player level is outside its signed comparison range");
    // The level is cut to 16 bits but the own level is not. The 64-bit subtraction lets the gap go
    // negative instead of wrapping.
    const std::int64_t gap = static_cast<std::int64_t>(static_cast<std::uint16_t>(level)) - ownLevel;
    if (gap >= 6)
        return 0xFF7D1D1Eu;
    if (gap >= 4)
        return 0xFFF24F00u;
    if (gap >= 2)
        return 0xFFF2C200u;
    if (gap >= -1)
        return 0xFFFFFFFFu;
    if (gap >= -3)
        return 0xFFADABACu;
    if (gap >= -5)
        return 0xFF737373u;
    return 0xFF575556u;
}

std::uint32_t NameplateColor(const NameplateRelation& r)
{
    if (r.state >= 4 && r.state <= 6)
        return 0xFFFFFF00u;
    if (r.engagedOpponent != 0 || r.hostile != 0)
        return 0xFFFF0000u;
    if (r.special != 0)
        return 0xFF0000FFu;
    // Special players have already returned blue here, so lacking a side does not turn them red.
    if (r.friendly == 0 && r.sameSide == 0)
        return 0xFFFF0000u;
    return r.listed != 0 ? 0xFF00FF00u : 0xFFFFFFFFu;
}

std::uint8_t ClassOfFlagByte(std::uint8_t value)
{
    return value <= 1 ? value : std::uint8_t{2};
}

std::uint8_t GroupRole(bool inGroup, bool inSecondGroup, std::uint32_t leaderId, bool flag, std::uint32_t ownId,
                       std::uint8_t soloValue)
{
    if (inGroup || inSecondGroup)
        return leaderId != ownId && flag ? 1 : 2;
    return ClassOfFlagByte(soloValue);
}

std::uint8_t TrailingTwoDigitValue(std::u16string_view text)
{
    // Checking the length first keeps the reads at 18 and 19 inside the text.
    if (text.size() != 20)
        return 0;
    const char16_t tens = text[18], ones = text[19];
    if (tens < u'0' || tens > u'9' || ones < u'0' || ones > u'9')
        return 0;
    const int value = (tens - u'0') * 10 + (ones - u'0');
    return value < 50 ? static_cast<std::uint8_t>(value) : std::uint8_t{0};
}

float PulseStep(float phase, float step)
{
    const float next = phase + 2.0f * step;
    // Exactly 1 is kept, and anything above it drops to 0 without carrying the excess: 1.02 gives
    // 0, not 0.02.
    return next > 1.0f ? 0.0f : next;
}

} // namespace native
