#include "client/world/movement_steps.h"

#include <cmath>
#include <stdexcept>

namespace native
{
namespace
{

constexpr float kTwoPi = 6.28318530717958647692f;
constexpr double kPi = 3.14159265358979323846;

int CountedLevel(std::uint8_t level)
{
    return level <= 4 ? level : 2;
}

} // namespace

float WorldStepSpeed(std::uint8_t level, bool walking)
{
    if (level == 255)
    {
        return 0.0f;
    }
    const float speed = static_cast<float>(CountedLevel(level) + 3);
    return walking ? speed * 0.5f : speed;
}

std::array<float, 3> WalkingInputDirection(float a, float b, float heading)
{
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(heading) || std::fabs(a) > 1.0f ||
        std::fabs(b) > 1.0f)
    {
        throw std::runtime_error("Invalid walking input");
    }
    const float g = std::hypot(a, b);
    if (g == 0.0f)
    {
        return {0.0f, 0.0f, 0.0f};
    }
    const float k = 1.0f / std::fmax(g, 1.0f);
    const float s = std::sin(heading);
    const float c = std::cos(heading);
    return {(s * a + c * b) * k, 0.0f, (c * a - s * b) * k};
}

WorldStep WorldMovementStep(const MovementKeys& keys, std::uint8_t level, bool walking, float heading, float dt)
{
    if (!std::isfinite(heading) || !std::isfinite(dt) || dt < 0.0f || dt > 0.1f)
    {
        throw std::runtime_error("Invalid original world movement step");
    }
    const float speed = WorldStepSpeed(level, walking);
    WorldStep step;
    step.facing = heading;
    step.heading = heading;
    if (level == 255)
    {
        return step;
    }
    const std::array<float, 3> ahead = WalkingInputDirection(1.0f, 0.0f, heading);
    const std::array<float, 3> side = WalkingInputDirection(0.0f, 1.0f, heading);
    if (keys.forward && (keys.strafeLeft || keys.strafeRight))
    {
        const std::array<float, 3> d = WalkingInputDirection(1.0f, keys.strafeLeft ? -1.0f : 1.0f, heading);
        step.move = {d[0] * speed * dt, 0.0f, d[2] * speed * dt};
        step.facing = std::atan2(d[0], d[2]);
        return step;
    }
    const float sideSpeed = static_cast<float>(CountedLevel(level) + 1) * 0.5f;
    if (keys.strafeLeft || keys.strafeRight)
    {
        const float amount =
            static_cast<float>(static_cast<int>(keys.strafeRight) - static_cast<int>(keys.strafeLeft)) * sideSpeed * dt;
        step.move = {side[0] * amount, 0.0f, side[2] * amount};
        step.kind = keys.strafeRight ? 3 : 2;
        return step;
    }
    if (keys.backward)
    {
        step.move = {-ahead[0] * sideSpeed * dt, 0.0f, -ahead[2] * sideSpeed * dt};
        step.kind = 1;
    }
    else if (keys.forward)
    {
        step.move = {ahead[0] * speed * dt, 0.0f, ahead[2] * speed * dt};
    }
    const float rate = static_cast<float>(static_cast<double>(speed) * dt * 15.0 * kPi / 180.0);
    const float turn = static_cast<float>(static_cast<int>(keys.turnRight) - static_cast<int>(keys.turnLeft));
    step.heading = std::fmod(heading + turn * rate, kTwoPi);
    step.facing = step.heading;
    return step;
}

bool HasHorizontalMotion(const std::array<float, 3>& v)
{
    return !(v[0] == 0.0f && v[2] == 0.0f);
}

std::uint16_t MovementHeadingDegrees(const std::array<float, 3>& d)
{
    if (!std::isfinite(d[0]) || !std::isfinite(d[1]) || !std::isfinite(d[2]) ||
        !(std::hypot(d[0], d[2]) >= 1e-7f))
    {
        throw std::runtime_error("Invalid movement heading direction");
    }
    const double degrees = std::round(std::atan2(-static_cast<double>(d[0]), static_cast<double>(d[2])) * 180.0 / kPi);
    return static_cast<std::uint16_t>((static_cast<int>(degrees) + 360) % 360);
}

} // namespace native
