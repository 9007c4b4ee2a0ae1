/*
 * Moves the drawn poses of monsters, followers and NPCs toward their destinations. An Init
 * function makes a pose from a NearbyEntity, and a Step function then advances it by one time
 * step. A new moveCount tells the step that the entity has a new destination, which gives a new
 * target direction. Turn and PlanarStep are shared by monsters and followers, while NPCs use Turn
 * with their own sloped step and terrain height. The gait functions supply speeds for those steps,
 * and the remaining helpers settle heights and decide visibility.
 */
#include "client/world/locomotion.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace native
{
namespace
{

constexpr float kDegreesToRadians = 3.1415927f / 180.0f;

std::array<float, 3> MonsterFacing(std::uint16_t angle)
{
    const float a = static_cast<float>(angle) * kDegreesToRadians;
    return {std::sin(a), 0.0f, std::cos(a)};
}

// Moves the facing toward the target direction by at most `amount`.
void Turn(std::array<float, 3>& facing, const std::array<float, 3>& target, float amount)
{
    // The facing moves along the straight line between both directions and is not renormalised, so
    // it is shorter than 1 in mid-turn. From (0, 0, 1) toward (1, 0, 0) the gap is 1.414, and an
    // amount of 1 gives about (0.707, 0, 0.293).
    const float dx = target[0] - facing[0], dz = target[2] - facing[2];
    const float d = std::hypot(dx, dz);
    // Testing d first keeps the division away from zero. An infinite amount fails the second test
    // and lands exactly on the target.
    if (d != 0.0f && amount < d - kArrivalTolerance)
    {
        facing[0] += dx / d * amount;
        facing[2] += dz / d * amount;
    }
    else
    {
        facing = target;
    }
}

// The shared planar step of monsters and followers; true while still on the way.
bool PlanarStep(MonsterPose& pose, float toX, float toZ, float step, float dx, float dz, float distance)
{
    // dx, dz and distance must be measured from the pose's current position. A distance of 0 fails
    // this test, so the division below never sees it, and an infinite step or a distance of 20 or
    // more goes straight to the destination. The height is left alone.
    if (std::fabs(step) < distance - kArrivalTolerance && distance < kLocomotionSnapDistance)
    {
        pose.moving = true;
        pose.position[0] += dx / distance * step;
        pose.position[2] += dz / distance * step;
        return true;
    }
    pose.position[0] = toX;
    pose.position[2] = toZ;
    pose.moving = false;
    return false;
}

} // namespace

MonsterPose InitMonsterPose(const NearbyEntity& entity, std::uint16_t angle)
{
    if (entity.kind != kEntityMonster || angle >= 360)
    {
        throw std::runtime_error("Invalid monster pose initialization");
    }
    MonsterPose pose;
    pose.serial = entity.serial;
    pose.position = {entity.spawnX, 0.0f, entity.spawnZ};
    // Facing and target start equal, so there is no turn until a movement or FaceMonsterToward
    // sets another target.
    pose.facing = pose.targetDirection = MonsterFacing(angle);
    return pose;
}

NpcPose InitNpcPose(const NearbyEntity& entity)
{
    if (entity.kind != kEntityNpc || !entity.spawnY || !entity.facing || *entity.facing >= 360)
    {
        throw std::runtime_error("Invalid NPC pose initialization");
    }
    NpcPose pose;
    pose.serial = entity.serial;
    pose.position = pose.destination = {entity.spawnX, *entity.spawnY, entity.spawnZ};
    const float a = static_cast<float>(*entity.facing) * kDegreesToRadians;
    // The sine is negated here, unlike in MonsterFacing: 90 degrees faces -x for an NPC and +x for
    // a monster.
    pose.facing = pose.targetDirection = {-std::sin(a), 0.0f, std::cos(a)};
    return pose;
}

bool StepMonsterLocomotion(const NearbyEntity& entity, MonsterPose& pose, float walkSpeed, float runSpeed,
                           float dt)
{
    // Infinite speeds are accepted, since MonsterGaitSpeed returns one for a duration of 0; NaN is
    // not. The serial ties the pose to the entity it was made for.
    if (entity.kind != kEntityMonster || pose.serial != entity.serial || !std::isfinite(dt) || dt < 0.0f ||
        std::isnan(walkSpeed) || std::isnan(runSpeed))
    {
        throw std::runtime_error("Invalid monster locomotion state/timing");
    }
    if (entity.stopped)
    {
        // A stopped entity leaves the whole pose as it was, including motion and facing.
        return false;
    }
    const float dx = entity.destinationX - pose.position[0], dz = entity.destinationZ - pose.position[2];
    const float distance = std::hypot(dx, dz);
    const bool running = entity.running != 0;
    const float speed = running ? runSpeed : walkSpeed;
    // Infinity times a dt of 0 would be NaN, so an infinite speed is passed on unmultiplied.
    const float step = std::isinf(speed) ? speed : speed * dt;
    if (!std::isfinite(distance) || (std::isfinite(speed) && !std::isfinite(step)) ||
        !std::isfinite(pose.facing[0]) || !std::isfinite(pose.facing[2]))
    {
        throw std::runtime_error("Invalid monster visual position/facing");
    }
    // The direction is taken once per movement, not on each step, so a target set by
    // FaceMonsterToward lasts until the next movement.
    if (entity.moveCount != pose.seenMoveCount)
    {
        pose.seenMoveCount = entity.moveCount;
        if (distance != 0.0f)
        {
            pose.targetDirection = {dx / distance, 0.0f, dz / distance};
        }
    }
    // The walking distance also limits the turn, so a faster monster turns faster.
    Turn(pose.facing, pose.targetDirection, std::fabs(step));
    if (PlanarStep(pose, entity.destinationX, entity.destinationZ, step, dx, dz, distance))
    {
        pose.motion = running ? 1 : 0;
        return true;
    }
    pose.motion = 6;
    return false;
}

bool StepNpcLocomotion(const NearbyEntity& entity, NpcPose& pose, float speed, float dt,
                       const TerrainHeight& height)
{
    if (entity.kind != kEntityNpc || pose.serial != entity.serial || !std::isfinite(dt) || dt < 0.0f ||
        !std::isfinite(speed) || (entity.hasDestination && !(speed > 0.0f)) || !height)
    {
        throw std::runtime_error("Invalid NPC locomotion state/timing");
    }
    if (entity.moveCount != pose.seenMoveCount)
    {
        if (!entity.destinationY)
        {
            // Thrown before the count is recorded, so the next call checks the same movement
            // again.
            throw std::runtime_error("NPC destination lacks original Y");
        }
        pose.seenMoveCount = entity.moveCount;
        pose.destination = {entity.destinationX, *entity.destinationY, entity.destinationZ};
        const float dx = pose.destination[0] - pose.position[0], dz = pose.destination[2] - pose.position[2];
        const float distance = std::hypot(dx, dz);
        if (distance != 0.0f)
        {
            pose.targetDirection = {dx / distance, 0.0f, dz / distance};
        }
    }
    // NPCs turn by time, not by distance: a dt of 0.1 allows 0.45, also while standing.
    Turn(pose.facing, pose.targetDirection, dt * kNpcTurnRate);
    const float dx = pose.destination[0] - pose.position[0], dz = pose.destination[2] - pose.position[2];
    const float t = std::hypot(dx, dz);
    const float dy = pose.destination[1] - pose.position[1];
    const float step = entity.hasDestination ? speed * dt : 0.0f;
    if (!std::isfinite(t) || !std::isfinite(dy) || !std::isfinite(step) || !std::isfinite(pose.facing[0]) ||
        !std::isfinite(pose.facing[2]))
    {
        throw std::runtime_error("Invalid NPC visual coordinates/step");
    }
    bool moved = false;
    // Arrival is judged on the planar distance alone; the height difference only shortens the step
    // below.
    if (step < t - kArrivalTolerance && t < kLocomotionSnapDistance)
    {
        // Dividing by the sloped distance shortens the planar advance. With dx 4, dy 2 and a step
        // of 1, d is 4.472 and x advances by 0.894.
        const float d = std::hypot(t, dy);
        pose.position[0] += dx / d * step;
        pose.position[2] += dz / d * step;
        pose.motion = entity.running != 0 ? 1 : 0;
        moved = true;
    }
    else
    {
        pose.position = pose.destination;
        pose.motion = 6;
        // On arrival only flag 8 goes on to the terrain lookup; others keep the height stored in
        // the destination.
        if (entity.spawnFlags != 8)
        {
            return false;
        }
    }
    const float y = height(pose.position[0], pose.position[2]);
    if (!std::isfinite(y))
    {
        throw std::runtime_error("Nonfinite NPC terrain placement");
    }
    pose.position[1] = y;
    // Giving both the same height makes dy 0 on the following steps, until a new movement stores
    // another destination height.
    pose.destination[1] = y;
    // A step of 0 can pass through the walking branch above, but is not reported as movement.
    return moved && step > 0.0f;
}

float SettleOnSurface(float groundHeight, const std::array<float, 3>& previous,
                      const std::array<float, 3>& position, const GroundBelow& below)
{
    const float apart = std::hypot(position[0] - previous[0], position[2] - previous[2]);
    const float start = apart < 10.0f ? std::max(groundHeight, previous[1]) : groundHeight;
    const std::optional<float> found = below(position[0], start + 0.5f, position[2]);
    return found ? std::max(*found, groundHeight) : groundHeight;
}

// Only sets the target; the facing itself turns in later step calls. The point's height is
// ignored, and a non-finite distance is refused so that no NaN becomes a direction.
bool FaceMonsterToward(MonsterPose& pose, const std::array<float, 3>& point)
{
    if (pose.moving || (point[0] == pose.position[0] && point[2] == pose.position[2]))
    {
        return false;
    }
    const float dx = point[0] - pose.position[0], dz = point[2] - pose.position[2];
    const float d = std::hypot(dx, dz);
    if (d == 0.0f || !std::isfinite(d))
    {
        return false;
    }
    pose.targetDirection = {dx / d, 0.0f, dz / d};
    return true;
}

// targetDirection is used as it stands, so the caller must set it for the follower to face its
// way.
bool StepFollowerPose(MonsterPose& pose, float destinationX, float destinationZ, float step)
{
    const float dx = destinationX - pose.position[0], dz = destinationZ - pose.position[2];
    const float distance = std::hypot(dx, dz);
    Turn(pose.facing, pose.targetDirection, std::fabs(step));
    return PlanarStep(pose, destinationX, destinationZ, step, dx, dz, distance);
}

float MonsterGaitSpeed(std::uint8_t gaitDistance, std::uint32_t gaitDurationMs, std::uint8_t moveSpeed)
{
    // Indexed by moveSpeed 0 to 4; higher values adjust nothing. Distance 10 in 500 ms at
    // moveSpeed 4 gives 14 / 0.5 - 0.3 = 27.7.
    static constexpr int kAdjustment[] = {-4, -2, 0, 2, 4};
    const int adjustment = moveSpeed < 5 ? kAdjustment[moveSpeed] : 0;
    if (gaitDurationMs == 0)
    {
        return std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(gaitDistance + adjustment) / (static_cast<float>(gaitDurationMs) * 0.001f) -
           0.3f;
}

float NpcGaitSpeed(std::int32_t stride, std::int32_t periodMs, bool running)
{
    if (stride <= 0 || periodMs <= 0)
    {
        throw std::runtime_error("NPC movement stride/period must be positive");
    }
    float speed = static_cast<float>(stride) / (static_cast<float>(periodMs) * 0.001f);
    if (running)
    {
        speed *= 4.0f;
    }
    // The limit applies after the running factor: 30 units per second passes when walking but
    // throws when running, at 120.
    if (!std::isfinite(speed) || speed > 100.0f)
    {
        throw std::runtime_error("Unsupported NPC locomotion rate");
    }
    return speed;
}

// A record is hidden from its own faction only, unless allFactions is set; a disabled record is
// hidden from everyone.
bool IsShownForFaction(const FactionVisibility& record, std::uint8_t faction)
{
    return record.enabled && (record.allFactions || record.faction != faction);
}

// Either extra flag lifts the hiding from the own faction, but neither overrides a disabled
// record.
bool IsShownForFactionOrRelation(const FactionVisibility& record, std::uint8_t faction, bool a, bool b)
{
    return record.enabled && (record.allFactions || record.faction != faction || a || b);
}

} // namespace native
