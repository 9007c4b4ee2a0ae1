/*
 * Turns a time of day into the sun or moon light, and that light with a camera into four
 * shadow-map matrices. ModernDayFraction yields the fraction that ComputeModernDaylight takes, and
 * an empty fraction selects a fixed light. The resulting direction points toward the light and can
 * be passed to ComputeShadowCascades, whose spheres ModernCascadeReusable compares with a cached
 * one. The functions keep no state between calls. Bad fractions, frames and option numbers throw.
 */
#include "client/render/modern_daylight.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace native
{

namespace
{

using DaylightVector = std::array<float, 3>;

// A zero or NaN length returns the vector unchanged, so nothing is divided by zero.
DaylightVector DaylightNormalise(const DaylightVector& v)
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(length > 0.0f))
        return v;
    return {v[0] / length, v[1] / length, v[2] / length};
}

// Smoothstep: clamped to 0..1 and flat at both ends, so fades start and stop without a visible
// kink; 0.25 gives 0.15625.
float DaylightSmooth(float x)
{
    x = std::clamp(x, 0.0f, 1.0f);
    return (3.0f - 2.0f * x) * x * x;
}

float DaylightLerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

DaylightVector DaylightCross(const DaylightVector& a, const DaylightVector& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float DaylightDot(const DaylightVector& a, const DaylightVector& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

} // namespace

std::array<float, 3> DefaultModernLightDirection()
{
    return DaylightNormalise({-0.4056f, 0.7071f, -0.5792f});
}

// The sun circles in the plane of two perpendicular unit vectors, `noon` and `across`, so `d` has
// unit length and d[1] is the sine of the sun's height. Fraction 0.5 gives `noon` (d[1] about
// 0.82), 0.25 and 0.75 the horizon, 0 and 1 midnight.
ModernDaylight ComputeModernDaylight(std::optional<double> dayFraction)
{
    ModernDaylight out;
    if (!dayFraction)
    {
        // Without a time of day only these three fields are set; the others keep ModernDaylight's
        // defaults.
        out.direction = DefaultModernLightDirection();
        out.colour = {2.9f, 2.7f, 2.45f};
        out.ambient = 0.76f;
        return out;
    }
    const double fraction = *dayFraction;
    // Written as a negated range so that NaN is rejected too.
    if (!(fraction >= 0.0 && fraction <= 1.0))
        throw std::runtime_error("Invalid modern day fraction");
    const float hour = static_cast<float>((fraction - 0.5) * 2.0 * 3.14159265358979323846);
    const DaylightVector toward = DaylightNormalise({1, 0, 1});
    const DaylightVector across = DaylightNormalise({1, 0, -1});
    const float zenith = 0.6108652f;
    const DaylightVector noon = {toward[0] * std::sin(zenith), std::cos(zenith), toward[2] * std::sin(zenith)};
    DaylightVector d;
    for (int i = 0; i < 3; ++i)
        d[i] = noon[i] * std::cos(hour) - across[i] * std::sin(hour);
    // Below the horizon the light comes from the point opposite the sun. Both colours fade to zero
    // at d[1] = 0, so the jump in direction happens while the light is black.
    out.moon = d[1] < 0.0f;
    DaylightVector light = out.moon ? DaylightVector{-d[0], -d[1], -d[2]} : d;
    // Holds the light at least 0.12 high, about 7 degrees, which keeps shadows finite and passes
    // the horizon check in ComputeShadowCascades. 0.9856 is 1 - 0.12², so the vector keeps unit
    // length.
    if (light[1] < 0.12f)
    {
        const DaylightVector flat = DaylightNormalise({light[0], 0, light[2]});
        const float keep = std::sqrt(0.9856f);
        light = {flat[0] * keep, 0.12f, flat[2] * keep};
    }
    out.direction = DaylightNormalise(light);
    if (out.moon)
    {
        const float k = DaylightSmooth(-d[1] / 0.18f) * 0.65f;
        out.colour = {0.3f * k, 0.36f * k, 0.52f * k};
    }
    else
    {
        // `w` fades the brightness in by height 0.18, while `a` shifts the tint from orange to
        // near white more slowly, up to 0.45.
        const float w = DaylightSmooth(d[1] / 0.18f);
        const float a = DaylightSmooth(d[1] / 0.45f);
        out.colour = {DaylightLerp(1.25f, 1.12f, a) * w, DaylightLerp(0.62f, 1.07f, a) * w,
                      DaylightLerp(0.32f, 1.0f, a) * w};
    }
    // Twilight spans the horizon: `day` rises from 0 at height -0.12 to 1 at 0.2.
    out.day = DaylightSmooth((d[1] + 0.12f) / 0.32f);
    out.ambient = DaylightLerp(0.2f, 0.55f, out.day);
    out.stars = DaylightSmooth(-d[1] / 0.2f);
    return out;
}

// Options run from 0 to 3. A negative one becomes a huge index in the cast, so at() throws
// std::out_of_range for it as for 4 and above.
float ModernShadowDistance(std::int32_t option)
{
    static constexpr std::array<float, 4> distances = {60, 100, 160, 250};
    return distances.at(static_cast<std::size_t>(option));
}

std::uint32_t ModernShadowMapSize(std::int32_t option)
{
    static constexpr std::array<std::uint32_t, 4> sizes = {1024, 1024, 2048, 4096};
    return sizes.at(static_cast<std::size_t>(option));
}

double ModernDayLengthSeconds(std::int32_t option)
{
    static constexpr std::array<double, 4> lengths = {600, 1440, 2880, 7200};
    return lengths.at(static_cast<std::size_t>(option));
}

// A minute from 0 to 1439 fixes the time; any other value lets the clock run from 10:00. With a
// day of 1440 seconds, 360 elapsed seconds give 0.25 + 10/24, or 16:00. The day length must not be
// zero.
std::optional<double> ModernDayFraction(bool dayNight, std::int32_t minuteOfDay, double elapsedSeconds,
                                        double dayLengthSeconds)
{
    if (!dayNight)
        return std::nullopt;
    if (minuteOfDay >= 0 && minuteOfDay <= 1439)
        return minuteOfDay / 1440.0;
    return std::fmod(std::max(elapsedSeconds, 0.0) / dayLengthSeconds + 10.0 / 24.0, 1.0);
}

ModernCascadeSet ComputeShadowCascades(const ModernCascadeFrame& frame, std::uint32_t size, float distance,
                                       const std::array<float, 3>& lightDirection)
{
    if (!(frame.nearPlane > 0.0f) || !(frame.nearPlane < frame.farPlane))
        throw std::runtime_error("Invalid modern lighting frame");
    if (size == 0 || !(distance > 0.0f) || !(frame.projection[0][0] > 0.0f) || !(frame.projection[1][1] > 0.0f))
        throw std::runtime_error("Invalid modern shadow cascade input");
    const float d = std::min(distance, frame.farPlane);
    ModernCascadeSet set;
    // Far ends of the slices: a distance of 160 gives 8, 24, 64 and 160; at 250 the caps apply and
    // give 12, 36, 100 and 250.
    set.splits = {std::min(12.0f, 0.05f * d), std::min(36.0f, 0.15f * d), 0.4f * d, d};
    const std::optional<Matrix4> inverseView = InvertMatrix(frame.view);
    if (!inverseView)
        throw std::runtime_error("Invalid modern lighting frame");
    const DaylightVector light = DaylightNormalise(lightDirection);
    if (!(light[1] > 0.01f))
        throw std::runtime_error("The shadowing light must be above the horizon");

    // Texels per clip unit, since the map spans -1 to 1: size 2048 gives 1024.
    const float half = static_cast<float>(size) / 2.0f;
    float start = frame.nearPlane;
    for (std::size_t i = 0; i < 4; ++i)
    {
        // A near plane beyond a split still leaves a slice 0.01 deep instead of an empty or
        // reversed one.
        const float end = std::max(start + 0.01f, set.splits[i]);
        std::array<DaylightVector, 8> corners;
        DaylightVector centre{0, 0, 0};
        for (std::uint32_t k = 0; k < 8; ++k)
        {
            const float z = (k & 4) ? end : start;
            const float sx = (k & 1) ? 1.0f : -1.0f;
            const float sy = (k & 2) ? 1.0f : -1.0f;
            // Undoes the projection's scale at view depth z; the bits of k pick right, top and
            // far.
            const std::array<float, 4> p = {sx * z / frame.projection[0][0], sy * z / frame.projection[1][1], z, 1};
            std::array<float, 4> w{};
            for (int c = 0; c < 4; ++c)
                w[c] = p[0] * (*inverseView)[0][c] + p[1] * (*inverseView)[1][c] + p[2] * (*inverseView)[2][c] +
                       p[3] * (*inverseView)[3][c];
            corners[k] = {w[0] / w[3], w[1] / w[3], w[2] / w[3]};
            for (int c = 0; c < 3; ++c)
                centre[c] += corners[k][c] / 8.0f;
        }
        float radius = 0;
        for (const DaylightVector& corner : corners)
        {
            const DaylightVector offset = {corner[0] - centre[0], corner[1] - centre[1], corner[2] - centre[2]};
            radius = std::max(radius, std::sqrt(DaylightDot(offset, offset)));
        }
        // Rounding up to a quarter unit (10.1 becomes 10.25) absorbs float noise as the camera
        // turns. The texel size then holds steady, and the exact radius comparison in
        // ModernCascadeReusable can succeed.
        radius = std::ceil(radius * 4.0f) / 4.0f;

        // A left-handed look-at from 500 units toward the light, then an orthographic box of the
        // sphere's radius and 1000 units of depth.
        const DaylightVector eye = {centre[0] + 500 * light[0], centre[1] + 500 * light[1], centre[2] + 500 * light[2]};
        const DaylightVector zAxis = {-light[0], -light[1], -light[2]};
        const DaylightVector xAxis = DaylightNormalise(DaylightCross({0, 1, 0}, zAxis));
        const DaylightVector yAxis = DaylightCross(zAxis, xAxis);
        const Matrix4 view = {{{xAxis[0], yAxis[0], zAxis[0], 0},
                               {xAxis[1], yAxis[1], zAxis[1], 0},
                               {xAxis[2], yAxis[2], zAxis[2], 0},
                               {-DaylightDot(xAxis, eye), -DaylightDot(yAxis, eye), -DaylightDot(zAxis, eye), 1}}};
        const Matrix4 projection = {{{1 / radius, 0, 0, 0}, {0, 1 / radius, 0, 0}, {0, 0, 0.001f, 0}, {0, 0, 0, 1}}};
        Matrix4 m = MultiplyMatrices(view, projection);
        // Snap the world origin onto a shadow-map texel so the shadow does not shimmer.
        for (int c = 0; c < 2; ++c)
        {
            const float v = m[3][c];
            // m[3] is where the world origin lands. The shift is at most half a texel, so the
            // sphere may overhang the box by that much.
            m[3][c] += std::round(v * half) / half - v;
        }
        set.viewProjection[i] = m;
        set.spheres[i] = {centre[0], centre[1], centre[2], radius};
        start = end;
    }
    return set;
}

bool ModernCascadeReusable(const ModernCascadeCache& cache, std::uint32_t index, const std::array<float, 4>& sphere,
                           const std::array<float, 3>& light, std::chrono::steady_clock::time_point now)
{
    // Seconds a cascade may be kept. No age is below 0.0, so cascades 0 and 1 are redrawn each
    // time.
    static constexpr std::array<double, 4> maximumAge = {0.0, 0.0, 1.0 / 60.0, 1.0 / 30.0};
    if (!cache.valid || index > 3)
        return false;
    const double age = std::chrono::duration<double>(now - cache.drawn).count();
    if (!(age >= 0.0 && age < maximumAge[index]))
        return false;
    if (sphere[3] != cache.sphere[3])
        return false;
    float distanceSquared = 0;
    for (int c = 0; c < 3; ++c)
        distanceSquared += (sphere[c] - cache.sphere[c]) * (sphere[c] - cache.sphere[c]);
    // The centre may drift by 5% of the radius, 1 unit for a radius of 20.
    const float allowed = 0.05f * sphere[3];
    if (distanceSquared > allowed * allowed)
        return false;
    // For unit vectors this allows a turn of about 0.36 degrees.
    return DaylightDot(cache.light, light) >= 0.99998f;
}

} // namespace native
