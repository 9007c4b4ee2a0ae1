#pragma once
// Hit numbers that float up from an actor's head and fade within one second: turning hit
// results into number requests, the list the world tick ages, and the camera-facing quads of
// one number cut from the digit strip (ten digits, then two labels).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace native
{

inline constexpr std::uint8_t kHitKindNothingShown = 100;
inline constexpr std::uint8_t kHitNumberDefaultStyle = 0xFF;
inline constexpr float kDigitStripWidth = 0.050781f;

struct HitNumber
{
    std::uint32_t value = 0;
    std::uint8_t kind = 0;
    std::uint8_t index = 0; // 0-2, or 3-5 for the second set
    std::uint8_t style = kHitNumberDefaultStyle;

    bool operator==(const HitNumber&) const = default;
};

struct FloatingNumber
{
    float alpha = 1.0f;
    float scale = 0.1f; // half the width of a digit
    float life = 1.0f;
    std::array<float, 3> position{};
    std::uint32_t value = 0;
    std::uint8_t style = 0;     // 6 draws nothing; below 3 near-white digits, else green
    std::uint8_t labelKind = 0; // 0 none; 1 the first label with digits; 2+ the second label alone
    std::string text;
};

struct FloatingNumberList
{
    std::vector<FloatingNumber> numbers;

    void add(const std::array<float, 3>& position, float heightOffset, std::uint32_t value,
             std::uint8_t labelKind, std::uint8_t style, std::string text = {});
    // Removes the numbers that have expired, then ages and lifts the others.
    void age(float dt);
};

// One camera-facing quad: offsets along the view's horizontal from the centre, its height,
// the span in the strip and 0xAARRGGBB.
struct NumberQuad
{
    std::array<float, 3> centre{};
    float left = 0.0f, right = 0.0f;
    float bottom = 0.0f;
    float height = 0.0f;
    float u0 = 0.0f, u1 = 0.0f;
    std::uint32_t colour = 0;

    bool operator==(const NumberQuad&) const = default;
};

std::vector<HitNumber> HitNumbersFromValues(std::uint8_t kind, const std::array<std::int32_t, 3>& values);
std::vector<HitNumber> HitNumberFromValue(std::uint8_t kind, std::uint32_t value);
std::vector<HitNumber> HitNumbersByIndex(bool secondSet, const std::array<std::int32_t, 3>& values);
std::vector<HitNumber> HitNumbersFromResult(std::uint8_t kind, std::uint32_t a, std::uint32_t b,
                                            std::uint32_t c);

std::vector<NumberQuad> FloatingNumberQuads(const FloatingNumber& number);
NumberQuad DigitQuad(const FloatingNumber& number, std::uint32_t digit, float offset);
std::uint32_t ArgbFromUnit(float r, float g, float b, float a);

} // namespace native
