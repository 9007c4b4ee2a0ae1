/*
 * Moves a creature after its owner, one frame at a time, with all memory between frames held in
 * CompanionFollowState. StepWorldCompanion drives the rest: on its first frame it sets the state
 * up, then it measures the owner's speed, lets StepCompanionFollow decide whether and where to
 * chase, advances the motion, and last applies the move and the height. That order matters, since
 * the move uses the target, the following flag and the speed settled earlier in the same frame.
 */
#include "client/world/companion_follow.h"

#include "client/world/mount_rules.h"
#include "client/world/movement_steps.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace native
{
namespace
{

float Length3(const std::array<float, 3>& v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

bool Finite3(const std::array<float, 3>& v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

} // namespace

void InitCompanionFollow(CompanionFollowState& state, const std::array<float, 3>& ownerPosition,
                         const std::array<float, 3>& ownerHeading, bool placedAtOwner, std::uint32_t nowMs,
                         int randomValue)
{
    state = CompanionFollowState{};
    state.motion = InitFidgetState(nowMs, randomValue);
    const float flat = std::hypot(ownerHeading[0], ownerHeading[2]);
    // Only the horizontal part counts; a heading that is zero or points straight up leaves facing
    // at the zero vector from the reset.
    if (flat > 0.0f)
        state.facing = {ownerHeading[0] / flat, 0.0f, ownerHeading[2] / flat};
    std::array<float, 3> h{};
    if (const float length = Length3(ownerHeading); length > 0.0f)
        h = {ownerHeading[0] / length, ownerHeading[1] / length, ownerHeading[2] / length};
    state.position = placedAtOwner ? ownerPosition
                                   : std::array<float, 3>{ownerPosition[0] - h[0], ownerPosition[1] - h[1],
                                                          ownerPosition[2] - h[2]};
    // With the target on its own position the companion has nowhere to go until a follow step
    // picks one.
    state.target = state.position;
    state.ownerLast = ownerPosition;
}

void StepCompanionFollow(CompanionFollowState& state, const std::array<float, 3>& ownerPosition,
                         const std::array<float, 3>& ownerHeading, bool teleport)
{
    if (teleport)
    {
        // This spot is about 1.8 units from the owner (the root of 1.5² + 1²), inside the start
        // distance, so the jump itself sets off no chase. The following flag, facing and motion
        // stay as they were.
        state.position = {ownerPosition[0] - 1.5f, ownerPosition[1], ownerPosition[2] + 1.0f};
        state.target = state.position;
        return;
    }
    const std::array<float, 3> away{state.position[0] - ownerPosition[0], state.position[1] - ownerPosition[1],
                                    state.position[2] - ownerPosition[2]};
    const float d = Length3(away);
    // The distance includes height. Between 1.5 and 3 units neither branch runs, so a companion
    // already following keeps its last target and one at rest stays put; the gap prevents flicker
    // between run and stand at a single limit.
    if (d > kCompanionFollowStart)
    {
        std::array<float, 3> h = ownerHeading;
        if (const float length = Length3(ownerHeading); length > 0.0f)
            h = {ownerHeading[0] / length, ownerHeading[1] / length, ownerHeading[2] / length};
        // One step behind the owner, where it starts: a target 3 units along the owner's z
        // heading lies outside the stopping distance, and the companion never stopped there.
        state.target = {ownerPosition[0] - h[0], ownerPosition[1] - h[1], ownerPosition[2] - h[2]};
        state.following = true;
        const float dx = state.target[0] - state.position[0];
        const float dz = state.target[2] - state.position[2];
        if (const float flat = std::hypot(dx, dz); flat > 0.0f)
            state.facing = {dx / flat, 0.0f, dz / flat};
        state.motion.requestChange(kMonsterMotionRun);
    }
    else if (state.following && d < kCompanionFollowStop)
    {
        state.following = false;
        state.motion.requestChange(kMonsterMotionIdle);
        state.target = state.position;
    }
}

void StepWorldCompanion(CompanionFollowState& state, const CompanionOwnerFrame& owner, float dt,
                        std::uint32_t nowMs, const ClipLengthLookup& clipLength, const MotionRandom& random,
                        const std::function<std::optional<float>(float, float)>& ground, float nameHeight)
{
    if (!std::isfinite(dt) || dt < 0.0f)
        throw std::runtime_error("Invalid original motion step");
    const std::array<float, 3> heading{std::sin(owner.heading), 0.0f, std::cos(owner.heading)};
    if (!state.initialised)
    {
        InitCompanionFollow(state, owner.position, heading, owner.teleport, nowMs, random ? random() : 0);
        state.initialised = true;
    }
    // The speed the owner moves at; an owner that stopped leaves the last one, so a companion
    // still far from it closes in and stops.
    const float moved = std::hypot(owner.position[0] - state.ownerLast[0], owner.position[2] - state.ownerLast[2]);
    // A step of 0.1 units in 0.02 s gives 5 units per second. A zero dt cannot be divided by, so
    // it keeps the old speed. ownerLast may be updated only after this measurement.
    if (dt > 0.0f && moved > 0.0f && std::isfinite(moved))
        state.ownerSpeed = moved / dt;
    state.ownerLast = owner.position;

    StepCompanionFollow(state, owner.position, heading, owner.teleport);
    const float rate = state.motion.mode == kMotionModeMoving ? MotionFrameRate(0, true, owner.level)
                                                              : MotionFrameRate(3, false, 0);
    StepMonsterMotion(state.motion, clipLength, rate, dt, nowMs, random);
    bool moving = false;
    if (state.following)
    {
        const ApproachResult step = ApproachStep(state.position, state.target, dt, state.ownerSpeed);
        state.position[0] += step.move[0];
        state.position[2] += step.move[2];
        moving = step.move[0] != 0.0f || step.move[2] != 0.0f;
    }
    QueueMotionChange(state.motion, moving, kMonsterMotionRun);
    float height = owner.position[1];
    if (!owner.teleport && ground && std::isfinite(state.position[0]) && std::isfinite(state.position[2]))
        if (const std::optional<float> found = ground(state.position[0], state.position[2]))
            height = *found;
    state.position[1] = std::max(height, -0.5f * nameHeight);
    // A NaN height gets through std::max, because comparing with it is false, so this check has to
    // come after the height is set.
    if (!Finite3(state.position))
        state.position = owner.position;
}

} // namespace native
