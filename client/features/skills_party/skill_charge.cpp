/*
 * Turns a stored target point into frame-by-frame horizontal movement for a charging character.
 * Starting arms the state and records two motion counters; a step that finds either one changed,
 * or a hold, ends the charge at once. Otherwise steps first fill a ramp while giving only the
 * direction, then return displacements until the target is within about one frame's travel. Height
 * is ignored.
 */
#include "client/features/skills_party/skill_charge.h"

#include <cmath>

namespace native
{
namespace
{

constexpr float kChargeSpeed = 100.0f;     // units a second
constexpr float kChargeRampRate = 30.0f;   // the wait fills 30 a second up to 10
constexpr float kChargeRampLimit = 10.0f;
constexpr float kChargeArrivalSlack = 0.005f;
constexpr float kChargeMarkSeconds = 0.3f;

} // namespace

void ChargeMove::start(const std::array<float, 3>& point, std::uint64_t counterA, std::uint64_t counterB)
{
    target = point;
    ramp = 0.0f;
    elapsed = 0.0f;
    reported = false;
    motionCounterA = counterA;
    motionCounterB = counterB;
    active = true;
}

ChargeStep ChargeMove::step(const std::array<float, 3>& position, float seconds, bool held, std::uint64_t counterA,
                            std::uint64_t counterB)
{
    ChargeStep out;
    if (!active)
        return out;
    if (held || counterA != motionCounterA || counterB != motionCounterB)
    {
        active = false;
        return out;
    }
    out.active = true;
    elapsed += seconds;
    if (!reported && elapsed > kChargeMarkSeconds)
    {
        reported = true;
        out.passedThreeTenths = true;
    }
    const float dx = target[0] - position[0];
    const float dz = target[2] - position[2];
    const float length = std::sqrt(dx * dx + dz * dz);
    if (length > 0.0f)
    {
        out.direction = {dx / length, dz / length};
        out.hasDirection = true;
    }
    // Tested before filling, so the wait takes whole frames: at 0.05 s each adds 1.5, the seventh
    // reaches 10.5, and the eighth is the first that can move.
    if (ramp <= kChargeRampLimit)
    {
        ramp += kChargeRampRate * seconds;
        return out;
    }
    if (length - kChargeArrivalSlack > kChargeSpeed * seconds)
    {
        out.move = {out.direction[0] * kChargeSpeed * seconds, out.direction[1] * kChargeSpeed * seconds};
        return out;
    }
    // The arrival frame still returns active, with no move; the next step reports inactive.
    active = false;
    return out;
}

} // namespace native
