/*
 * Makes hit number requests out of hit results, ages the numbers on show and cuts one number into
 * quads. The Hit functions only build requests; the caller chooses a position and puts a number on
 * the list with add. After that, age moves and fades the entries until it removes them, and
 * FloatingNumberQuads turns one entry into quads without changing it.
 */
#include "client/world/floating_numbers.h"

#include <algorithm>

namespace native
{
namespace
{

// The first label starts where the ten digits end, 10 x 0.050781 = 0.50781, and runs to
// kSecondLabelU0; the second takes the rest up to 1.
constexpr float kFirstLabelU0 = 0.50781f;
constexpr float kSecondLabelU0 = 0.812496f;
constexpr float kQuadHeightRatio = 1.1875f;

// Clamps before converting, because a float outside the integer's range has no defined conversion,
// then rounds to the nearest: 0.5 gives 127.5 + 0.5 = 128.
std::uint32_t UnitByte(float value)
{
    if (value >= 1.0f)
        return 255;
    if (value <= 0.0f)
        return 0;
    return static_cast<std::uint32_t>(static_cast<double>(value) * 255.0 + 0.5);
}

} // namespace

// The position in the array goes into style while index stays 0, unlike HitNumbersByIndex. Zeros
// are skipped: {0, 7, 8} gives 7 with style 1 and 8 with style 2.
std::vector<HitNumber> HitNumbersFromValues(std::uint8_t kind, const std::array<std::int32_t, 3>& values)
{
    std::vector<HitNumber> out;
    for (std::uint8_t i = 0; i < 3; ++i)
        if (values[i] != 0)
            out.push_back({static_cast<std::uint32_t>(values[i]), kind, 0, i});
    return out;
}

// A value of 0 still gives a request here; only the kind can suppress it.
std::vector<HitNumber> HitNumberFromValue(std::uint8_t kind, std::uint32_t value)
{
    if (kind == kHitKindNothingShown)
        return {};
    return {{value, kind, 0, kHitNumberDefaultStyle}};
}

std::vector<HitNumber> HitNumbersByIndex(bool secondSet, const std::array<std::int32_t, 3>& values)
{
    std::vector<HitNumber> out;
    for (std::uint8_t i = 0; i < 3; ++i)
        if (values[i] != 0)
            out.push_back({static_cast<std::uint32_t>(values[i]), 0,
                           static_cast<std::uint8_t>(secondSet ? i + 3 : i), kHitNumberDefaultStyle});
    return out;
}

// b and c are only compared with zero, to decide whether entries with index 1 and 2 are added. The
// index 0 entry is dropped when a is 0 and another is not, so a result of all zeros still shows
// one 0.
std::vector<HitNumber> HitNumbersFromResult(std::uint8_t kind, std::uint32_t a, std::uint32_t b,
                                            std::uint32_t c)
{
    std::vector<HitNumber> out;
    if (kind == kHitKindNothingShown)
        return out;
    if (a != 0 || (b == 0 && c == 0))
        out.push_back({a, kind, 0, kHitNumberDefaultStyle});
    if (c != 0)
        out.push_back({a, kind, 2, kHitNumberDefaultStyle});
    if (b != 0)
        out.push_back({a, kind, 1, kHitNumberDefaultStyle});
    return out;
}

void FloatingNumberList::add(const std::array<float, 3>& position, float heightOffset, std::uint32_t value,
                             std::uint8_t labelKind, std::uint8_t style, std::string text)
{
    FloatingNumber n;
    n.scale = labelKind == 1 ? 0.15f : 0.1f;
    n.position = position;
    // Offsets above -1 are used as given, so -0.5 starts below the position; -1 or less selects
    // the default of 1.2.
    n.position[1] = position[1] + (heightOffset > -1.0f ? heightOffset : 1.2f);
    n.value = value;
    n.style = style;
    n.labelKind = labelKind;
    n.text = std::move(text);
    numbers.push_back(std::move(n));
}

void FloatingNumberList::age(float dt)
{
    // Removal comes before ageing, so a number whose life has just dropped below 0 stays in the
    // list until the next call.
    numbers.erase(
        std::remove_if(numbers.begin(), numbers.end(), [](const FloatingNumber& n) { return n.life < 0.0f; }),
        numbers.end());
    for (FloatingNumber& n : numbers)
    {
        n.life -= dt;
        // Life and alpha both start at 1 and fall together. Alpha can therefore go negative, which
        // UnitByte turns into fully transparent.
        n.alpha -= dt;
        n.position[1] =
            static_cast<float>(static_cast<double>(n.position[1]) + static_cast<double>(dt) * 0.3);
    }
}

std::uint32_t ArgbFromUnit(float r, float g, float b, float a)
{
    return UnitByte(a) << 24 | UnitByte(r) << 16 | UnitByte(g) << 8 | UnitByte(b);
}

// The offset is the middle of the digit. The digit must be 0 to 9, since 10 would already cut into
// the first label.
NumberQuad DigitQuad(const FloatingNumber& number, std::uint32_t digit, float offset)
{
    NumberQuad q;
    q.centre = number.position;
    q.left = offset - number.scale;
    q.right = offset + number.scale;
    q.height = number.scale * 2.0f * kQuadHeightRatio;
    q.u0 = static_cast<float>(digit) * kDigitStripWidth;
    q.u1 = static_cast<float>(digit + 1) * kDigitStripWidth;
    q.colour = number.style < 3 ? ArgbFromUnit(0.9725491f, 0.9686275f, 0.9607844f, number.alpha)
                                : ArgbFromUnit(0.0f, 1.0f, 0.0f, number.alpha);
    return q;
}

std::vector<NumberQuad> FloatingNumberQuads(const FloatingNumber& number)
{
    std::vector<NumberQuad> quads;
    if (number.style == 6)
        return quads;
    if (number.labelKind != 0)
    {
        const bool first = number.labelKind == 1;
        NumberQuad label;
        label.centre = number.position;
        // Lifts the label over its digits, which are 0.15 x 2 x 1.1875 = 0.35625 high at the scale
        // add gives this kind.
        if (first)
            label.centre[1] += 0.4f;
        const float half = number.scale * (first ? 2.75f : 4.0f);
        label.left = -half;
        label.right = half;
        label.height = number.scale * 2.0f * kQuadHeightRatio;
        label.u0 = first ? kFirstLabelU0 : kSecondLabelU0;
        label.u1 = first ? kSecondLabelU0 : 1.0f;
        label.colour = ArgbFromUnit(1.0f, 1.0f, 1.0f, number.alpha);
        quads.push_back(label);
        if (!first)
            return quads;
    }
    const std::string digits = std::to_string(number.value);
    const float count = static_cast<float>(digits.size());
    for (std::size_t i = 0; i < digits.size(); ++i)
    {
        // Digits are 2 x scale wide and touch, with the row centred on 0: three digits at scale
        // 0.1 sit at -0.2, 0 and 0.2.
        const float offset = -number.scale * (count - 1.0f) + 2.0f * number.scale * static_cast<float>(i);
        quads.push_back(DigitQuad(number, static_cast<std::uint32_t>(digits[i] - '0'), offset));
    }
    return quads;
}

} // namespace native
