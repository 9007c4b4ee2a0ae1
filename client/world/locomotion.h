#pragma once
// Walking the monsters and NPCs between the points the server sends: each drawn one keeps a
// pose beside its model, and every frame it moves toward the entity's destination at the
// model's speed, turns smoothly toward where it walks, and snaps onto the destination when it
// is close enough or too far behind. NPCs are kept on the ground.

#include "client/world/nearby_entities.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace native
{

inline constexpr float kArrivalTolerance = 0.005f;
inline constexpr float kLocomotionSnapDistance = 20.0f;
inline constexpr float kNpcTurnRate = 4.5f;

struct MonsterPose
{
    std::uint64_t serial = 0;
    std::array<float, 3> position{};
    std::array<float, 3> facing{};
    std::array<float, 3> targetDirection{};
    std::uint64_t seenMoveCount = 0;
    std::uint32_t motion = 6; // 0 walking, 1 running, 6 standing
    bool moving = false;
};

struct NpcPose
{
    std::uint64_t serial = 0;
    std::uint64_t seenMoveCount = 0;
    std::array<float, 3> position{};
    std::array<float, 3> destination{};
    std::array<float, 3> facing{};
    std::array<float, 3> targetDirection{};
    std::uint32_t motion = 6;
};

using TerrainHeight = std::function<float(float x, float z)>;
// The highest ground or surface met straight below the point (x, y, z), if any.
using GroundBelow = std::function<std::optional<float>(float x, float y, float z)>;

// `angle` whole degrees below 360 (the drawing side passes a random one).
MonsterPose InitMonsterPose(const NearbyEntity& entity, std::uint16_t angle);
NpcPose InitNpcPose(const NearbyEntity& entity);
// True while the monster is moving.
bool StepMonsterLocomotion(const NearbyEntity& entity, MonsterPose& pose, float walkSpeed, float runSpeed,
                           float dt);
// True while the NPC moved this step.
bool StepNpcLocomotion(const NearbyEntity& entity, NpcPose& pose, float speed, float dt,
                       const TerrainHeight& height);
// A figure's height over field navigation, where bridges and floors stand above the terrain:
// within 10 units of where it stood it keeps to the surface it stood on (never starting below
// that height), else it starts from the ground; it then takes the surface found below 0.5 above
// that start, but never anything below the ground. An empty `below` throws
// std::bad_function_call.
float SettleOnSurface(float groundHeight, const std::array<float, 3>& previous,
                      const std::array<float, 3>& position, const GroundBelow& below);
// Sets a standing monster to turn toward a point; true when it will.
bool FaceMonsterToward(MonsterPose& pose, const std::array<float, 3>& point);
// The same planar step for followers drawn with a character; no checks, no motion number.
bool StepFollowerPose(MonsterPose& pose, float destinationX, float destinationZ, float step);

// Units per second of a monster gait: (distance + move speed adjustment) / seconds - 0.3; an
// infinite speed for a duration of 0.
float MonsterGaitSpeed(std::uint8_t gaitDistance, std::uint32_t gaitDurationMs, std::uint8_t moveSpeed);
// An NPC's speed from its stride and period, four times as fast when running.
float NpcGaitSpeed(std::int32_t stride, std::int32_t periodMs, bool running);

// The visibility flags kept in a nearby character record.
struct FactionVisibility
{
    bool enabled = false;
    bool allFactions = false;
    std::uint8_t faction = 0;
};
bool IsShownForFaction(const FactionVisibility& record, std::uint8_t faction);
bool IsShownForFactionOrRelation(const FactionVisibility& record, std::uint8_t faction, bool a, bool b);

} // namespace native
