/*
 * Works out one frame of movement for the player and for other actors from plain values, without
 * reading a map. Key movement goes from the level to a speed, from the heading to directions
 * through WalkingInputDirection, and then to a WorldStep. The approach, fear, follow and push
 * steps do the same for scripted movement, with FearState as the one thing carried between frames
 * by the caller. Across these rules a heading of 0 looks along +z and a quarter turn along +x.
 * Most work on x and z and leave height at 0, and bad input throws before a step is made.
 */
#include "client/world/movement_steps.h"

#include <cmath>
#include <algorithm>
#include <stdexcept>

namespace native
{
namespace
{

constexpr float kTwoPi = 6.28318530717958647692f;
constexpr double kPi = 3.14159265358979323846;

bool MovementStepFinite(const std::array<float, 3>& v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// Levels 5 and up count as level 2. That includes 255, so callers have to deal with the immobile
// level before relying on this.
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
    // Level 1 gives 4 units a second, or 2 walking; level 9 counts as 2 and gives 5.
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
    // Only inputs longer than 1 are shortened. Full ahead plus full side has length 1.414 and is
    // scaled back to 1, so diagonals are no faster, while a half input of 0.5 keeps its length.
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
    // Leaves before the turn keys are looked at, so an immobile character neither moves nor turns.
    if (level == 255)
    {
        return step;
    }
    const std::array<float, 3> ahead = WalkingInputDirection(1.0f, 0.0f, heading);
    const std::array<float, 3> side = WalkingInputDirection(0.0f, 1.0f, heading);
    // The order of these branches sets which keys win: W with a strafe key, then strafing, then S
    // over W. The first two return early, so the turn keys have no effect while strafing.
    if (keys.forward && (keys.strafeLeft || keys.strafeRight))
    {
        const std::array<float, 3> d = WalkingInputDirection(1.0f, keys.strafeLeft ? -1.0f : 1.0f, heading);
        step.move = {d[0] * speed * dt, 0.0f, d[2] * speed * dt};
        // The model faces the diagonal while the steering heading stays put. W and E at heading 0
        // face a quarter of pi, and the kind remains 0.
        step.facing = std::atan2(d[0], d[2]);
        return step;
    }
    // Strafing and backing up have their own speed, which the walking flag doesn't change: level 1
    // gives (1 + 1) * 0.5 = 1 unit a second.
    const float sideSpeed = static_cast<float>(CountedLevel(level) + 1) * 0.5f;
    if (keys.strafeLeft || keys.strafeRight)
    {
        // Q and E held together subtract to 0, so there is no sideways move.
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
    // Turning scales with speed, at 15 degrees for each unit travelled at that speed. Level 1
    // running for 0.1 seconds turns 4 * 0.1 * 15 = 6 degrees. The move above already used the
    // heading from before this turn.
    const float rate = static_cast<float>(static_cast<double>(speed) * dt * 15.0 * kPi / 180.0);
    const float turn = static_cast<float>(static_cast<int>(keys.turnRight) - static_cast<int>(keys.turnLeft));
    // fmod keeps the sign, so the heading lies between minus and plus a full turn and may be
    // negative.
    step.heading = std::fmod(heading + turn * rate, kTwoPi);
    step.facing = step.heading;
    return step;
}

bool MovementIsNonZero(const WorldStep& step)
{
    return !(step.move[0] == 0.0f && step.move[2] == 0.0f);
}

std::uint16_t MovementHeadingDegrees(const std::array<float, 3>& d)
{
    // Written as a negated comparison so that a NaN length would be refused too. The length check
    // also keeps out directions with no horizontal part.
    if (!std::isfinite(d[0]) || !std::isfinite(d[1]) || !std::isfinite(d[2]) ||
        !(std::hypot(d[0], d[2]) >= 1e-7f))
    {
        throw std::runtime_error("Invalid movement heading direction");
    }
    // The sign of x is flipped because these degrees run against the scene's angle: +z is 0 and +x
    // gives -90, which becomes 270. Adding 360 before the remainder brings negative results into
    // 0..359.
    const double degrees = std::round(std::atan2(-static_cast<double>(d[0]), static_cast<double>(d[2])) * 180.0 / kPi);
    return static_cast<std::uint16_t>((static_cast<int>(degrees) + 360) % 360);
}

float ServerHeadingToRotation(std::uint16_t heading)
{
    if (heading >= 360)
    {
        throw std::runtime_error("Invalid server heading for world rotation");
    }
    // Undoes the flip made by MovementHeadingDegrees: 270 becomes -270 degrees, which is the same
    // direction as +90, along +x.
    return -static_cast<float>(heading) * 3.14159265358979323846f / 180.0f;
}

ApproachResult ApproachStep(const std::array<float, 3>& from, const std::array<float, 3>& to, float dt, float speed)
{
    if (!MovementStepFinite(from) || !MovementStepFinite(to) || !std::isfinite(dt) || dt < 0.0f ||
        !std::isfinite(speed) || speed < 0.0f)
    {
        throw std::runtime_error("Invalid original approach step");
    }
    ApproachResult result;
    const float dx = to[0] - from[0];
    const float dz = to[2] - from[2];
    result.distance = std::hypot(dx, dz);
    // Stops here to avoid dividing by a distance near zero. The heading stays 0 in this case, so
    // it says nothing about the target.
    if (result.distance < 1e-7f)
    {
        result.arrived = true;
        return result;
    }
    result.heading = std::atan2(dx, dz);
    const float step = dt * speed;
    // The 0.005 margin avoids leaving a tiny remainder for another frame. With 1.0 to go, a step
    // of 0.9 is taken as it is, while a step of 0.996 becomes the full 1.0 and arrives.
    if (result.distance - 0.005f > step)
    {
        result.move = {dx / result.distance * step, 0.0f, dz / result.distance * step};
    }
    else
    {
        result.move = {dx, 0.0f, dz};
        result.arrived = true;
    }
    return result;
}

ActorStep FearStep(FearState& state, float speed, float dt, const std::function<std::uint32_t()>& random)
{
    if (!std::isfinite(speed) || speed < 0.0f || !std::isfinite(dt) || dt < 0.0f || dt > 0.1f)
    {
        throw std::runtime_error("Invalid original fear step");
    }
    if (state.timerMs < 0)
    {
        // The angle is drawn before the time, so swapping the two draws would change the run for
        // the same random sequence.
        const double angle = static_cast<double>(random() % 360) * kPi / 180.0;
        std::array<float, 3> d{static_cast<float>(std::sin(angle)), 0.0f, static_cast<float>(std::cos(angle))};
        const float length = std::hypot(d[0], d[2]);
        state.direction = length > 0.0f ? std::array<float, 3>{d[0] / length, 0.0f, d[2] / length}
                                        : std::array<float, 3>{0.0f, 0.0f, 0.0f};
        // Gives 1000 to 4999 milliseconds.
        state.timerMs = static_cast<std::int32_t>(random() % 4000 + 1000);
    }
    // Fractions of a millisecond are dropped: a frame of 16.7 ms takes off 16. A new direction is
    // drawn once the timer is below zero, not at zero.
    state.timerMs -= static_cast<std::int32_t>(dt * 1000.0f);
    ActorStep step;
    step.velocity = {speed * state.direction[0], 0.0f, speed * state.direction[2]};
    step.moving = speed > 0.0f;
    return step;
}

ActorStep FollowStep(const std::array<float, 3>& p, const std::array<float, 3>& leader, bool present,
                     const std::array<float, 3>& facing, float rate)
{
    if (!std::isfinite(rate) || rate < 0.0f)
    {
        throw std::runtime_error("Invalid original follow step");
    }
    const float tx = present ? leader[0] : p[0];
    // Without a leader the target is a point 0.1 ahead on z. Its x difference is 0, so the facing
    // block is skipped, and it is nearer than 0.5, so no velocity is set.
    const float tz = present ? leader[2] : p[2] + 0.1f;
    const float dx = tx - p[0];
    const float dz = tz - p[2];
    const float dist = std::hypot(dx, dz);
    const std::array<float, 3> dir =
        dist != 0.0f ? std::array<float, 3>{dx / dist, 0.0f, dz / dist} : std::array<float, 3>{0.0f, 0.0f, 0.0f};
    ActorStep step;
    if (dir[0] != 0.0f && dir[2] != 0.0f)
    {
        // The facing moves towards the wanted direction along the straight line between the two
        // vectors, by at most rate per call. Within 0.005 of that reach it takes the wanted
        // direction exactly.
        const std::array<float, 3> w{dir[0] - facing[0], -facing[1], dir[2] - facing[2]};
        const float wl = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        const std::array<float, 3> unit =
            wl != 0.0f ? std::array<float, 3>{w[0] / wl, w[1] / wl, w[2] / wl} : std::array<float, 3>{0, 0, 0};
        const std::array<float, 3> turn{unit[0] * rate, unit[1] * rate, unit[2] * rate};
        if (wl - 0.005f > std::sqrt(turn[0] * turn[0] + turn[1] * turn[1] + turn[2] * turn[2]))
        {
            step.faceTowards = {facing[0] + turn[0], 0.0f, facing[2] + turn[2]};
        }
        else
        {
            step.faceTowards = {dir[0], 0.0f, dir[2]};
        }
        step.hasFacing = true;
    }
    const std::array<float, 3> v{dir[0] * rate, 0.0f, dir[2] * rate};
    // The same rate is the walking step. At rate 0.1 an actor 0.7 away still walks, and one 0.55
    // away stands, though it may still have been given a facing.
    if (dist - 0.5f > std::hypot(v[0], v[2]))
    {
        step.velocity = v;
        step.moving = true;
    }
    return step;
}

ActorStep PushStep(float x, float z, float speed)
{
    if (!std::isfinite(speed) || speed < 0.0f || !std::isfinite(x) || !std::isfinite(z))
    {
        throw std::runtime_error("Invalid original push step");
    }
    ActorStep step;
    // The direction is not normalised, so its length counts: (3, 4) at speed 2 gives a velocity of
    // (6, 8).
    step.velocity = {x * speed, 0.0f, z * speed};
    step.moving = step.velocity[0] != 0.0f || step.velocity[2] != 0.0f;
    return step;
}

int LocomotionKind(const LocomotionInput& input)
{
    // Checked before the kind, so a stopped character gives 0 even with a kind that would
    // otherwise throw.
    if (input.stopped)
    {
        return 0;
    }
    switch (input.kind)
    {
    case 0:
        return input.advancing ? 1 : 2;
    case 1:
        return 3;
    case 2:
        return 4;
    case 3:
        return 5;
    default:
        throw std::runtime_error("Invalid world locomotion direction");
    }
}

std::uint8_t ClassifyNearbyMovement(const std::array<float, 3>& a, const std::array<float, 3>& b,
                                    std::array<float, 3>& facing)
{
    const auto bounded = [](const std::array<float, 3>& v)
    {
        for (const float c : v)
        {
            if (!std::isfinite(c) || std::fabs(c) > 1'000'000.0f)
            {
                return false;
            }
        }
        return true;
    };
    if (!bounded(a) || !bounded(b) || !MovementStepFinite(facing))
    {
        throw std::runtime_error("Invalid original nearby movement direction");
    }
    // This writes to the caller's vector, after the first check and before the later ones. A throw
    // further down therefore leaves the height already cleared.
    facing[1] = 0.0f;
    const float fl = std::hypot(facing[0], facing[2]);
    if (!std::isfinite(fl) || fl == 0.0f)
    {
        throw std::runtime_error("Invalid nearby player facing vector");
    }
    const float ux = facing[0] / fl;
    const float uz = facing[2] / fl;
    float mx = b[0] - a[0];
    float mz = b[2] - a[2];
    // No movement is treated as movement straight ahead, which gives an angle of 0 and the result
    // 0.
    if (mx == 0.0f && mz == 0.0f)
    {
        mx = ux;
        mz = uz;
    }
    const float ml = std::hypot(mx, mz);
    if (!std::isfinite(ml) || ml == 0.0f)
    {
        throw std::runtime_error("Invalid nearby player movement vector");
    }
    // Rounding can push the dot product slightly past 1, where acos would return NaN, hence the
    // clamp.
    const float angle = std::acos(std::clamp((mx / ml) * ux + (mz / ml) * uz, -1.0f, 1.0f));
    if (angle > 1.6580628f)
    {
        return 1;
    }
    // Sideways is the band from about 85 to 95 degrees off the facing; anything wider has already
    // returned as backward.
    if (angle > 1.4835298f && angle < 1.6580628f)
    {
        const float pl = std::hypot(facing[2], facing[0]);
        const float px = -facing[2] / pl;
        const float pz = facing[0] / pl;
        // Compares both points along the axis to the left of the facing. Facing +z that axis is
        // -x, so a move towards +x gives a negative value and the result 3, strafing right.
        const float side = (px * b[0] + pz * b[2]) - (px * a[0] + pz * a[2]);
        return side > 0.0f ? 2 : 3;
    }
    return 0;
}

} // namespace native
