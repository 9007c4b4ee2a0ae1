#pragma once
// The modern lighting's one directional light (the sun by day, the moon by night) and the four
// shadow cascades that shadow it, with the rules that let a cascade keep the shadow map an
// earlier frame drew. Pure functions of their inputs; the modern scene keeps the state.

#include "client/foundation/matrix_math.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

namespace native
{

struct ModernDaylight
{
    std::array<float, 3> direction{}; // unit, toward the light
    std::array<float, 3> colour{};    // linear
    float ambient = 0.55f;
    float day = 1.0f;   // 0 at night .. 1 by day
    float stars = 0.0f; // 0 .. 1
    bool moon = false;
};

// Without a fraction (day/night off) the fixed sun; otherwise the light at that fraction of the
// day (0 midnight, 0.5 noon). A fraction outside 0..1 throws "Invalid modern day fraction".
ModernDaylight ComputeModernDaylight(std::optional<double> dayFraction);
std::array<float, 3> DefaultModernLightDirection();

// Shadow distance by MODERN_SHADOW_DISTANCE, shadow-map size by MODERN_SHADOWS, day length (s)
// by MODERN_DAY_LENGTH.
float ModernShadowDistance(std::int32_t option);
std::uint32_t ModernShadowMapSize(std::int32_t option);
double ModernDayLengthSeconds(std::int32_t option);

// The day fraction of a frame: with day/night on, its minute of the day (0..1439) or else the
// free-running cycle that starts at 10:00; none with day/night off.
std::optional<double> ModernDayFraction(bool dayNight, std::int32_t minuteOfDay, double elapsedSeconds,
                                        double dayLengthSeconds);

struct ModernCascadeFrame
{
    Matrix4 view{};
    Matrix4 projection{};
    float nearPlane = 0.1f;
    float farPlane = 400.0f;
};

struct ModernCascadeSet
{
    std::array<Matrix4, 4> viewProjection{};
    std::array<float, 4> splits{};
    std::array<std::array<float, 4>, 4> spheres{}; // centre x, y, z, radius
};

// Throws "Invalid modern lighting frame", "Invalid modern shadow cascade input" or "The
// shadowing light must be above the horizon".
ModernCascadeSet ComputeShadowCascades(const ModernCascadeFrame& frame, std::uint32_t shadowMapSize,
                                       float shadowDistance, const std::array<float, 3>& lightDirection);

// One cascade's cached shadow map: what it was drawn with and when.
struct ModernCascadeCache
{
    Matrix4 active{};
    std::array<float, 4> sphere{};
    std::array<float, 3> light{};
    std::chrono::steady_clock::time_point drawn{};
    bool valid = false;
};

// The far cascades keep their map for a moment while the light and their sphere stay put; the
// near two are redrawn every frame.
bool ModernCascadeReusable(const ModernCascadeCache& cache, std::uint32_t index, const std::array<float, 4>& sphere,
                           const std::array<float, 3>& light, std::chrono::steady_clock::time_point now);

} // namespace native
