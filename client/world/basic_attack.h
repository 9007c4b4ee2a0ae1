#pragma once
// The player's pending basic attack on a monster: which monster, whether a strike sequence has
// begun, and the rules that decide each world tick whether the character turns to it, walks up
// to it or strikes (at most every 250 ms). Also the attack request and the turn's movement
// frame. Main thread only.

#include "client/net/frames.h"
#include "client/world/world_targets.h"

#include <array>
#include <cstdint>
#include <optional>

namespace native
{

inline constexpr std::uint16_t kOpcodeMonsterAttack = 0x0503;
inline constexpr std::uint16_t kOpcodeEngageTarget = 0x0212;
inline constexpr std::uint16_t kOpcodeMovementFrame = 0x0501;
inline constexpr std::uint32_t kStrikeIntervalMs = 250;

// What the phase rule tells the tick to do.
enum class AttackPhase : std::uint8_t
{
    Idle = 0,
    Approach = 1,
    Strike = 2,
    UseSkill = 3,
};

struct BasicAttack
{
    TargetKey target;
    bool engaged = false;
    bool striking = false;
    std::uint64_t lastStrike = 0;
    bool hasLastStrike = false;
    std::uint8_t skillSlot = 0;
    bool skillPending = false;
    std::uint32_t engagedId = 0;
    bool engagedIdSet = false;
    bool strikeBegun = false;
    std::uint32_t lastTurn = 0;

    // Throws "Basic monster attack requires a current monster target" for anything but a
    // monster key with a nonzero id and instance tag.
    void setMonsterTarget(const TargetKey& key);
    // Throws "A monster skill requires a current monster target"; the slot plus 0x100.
    std::uint32_t setSkillTarget(const TargetKey& key, std::uint8_t slot);
    // True when the id is new to the server (the caller then sends 0x0212).
    bool engage(std::uint32_t id);
    void finishSkill();
    // The turn's motion byte towards (dx, dz), at most one per 250 ms, none while striking or
    // with the target on an axis.
    std::optional<std::uint8_t> facingTurn(float dx, float dz, std::uint32_t nowMs, std::uint8_t gait);
    AttackPhase phase(bool inRange, std::uint64_t nowMs, bool blocked, bool keepStriking, bool gone);
};

void ClearPendingAction(BasicAttack& attack);

// 0x0503 with the u32 monster id. Throws "Monster attack requires a nonzero target identity".
WorldPacket MakeMonsterAttackRequest(std::uint32_t targetId);
// 0x0501: motion byte, u16 heading in degrees, position x, y, z as f32.
WorldPacket MakeMovementPacket(std::uint8_t motion, std::uint16_t heading, const std::array<float, 3>& position);
// The wire heading of the direction (dx, dz): whole degrees turning the other way.
std::uint16_t AttackHeadingDegrees(float dx, float dz);
// Whether the horizontal distance is at most the range. Throws "Invalid original monster attack
// range or position" for a coordinate or range that is not finite, or a negative range.
bool InAttackRange(const std::array<float, 3>& position, const std::array<float, 3>& target, float range);
// The reach of a weapon range with an extra: extra - 0.3 + range.
float Reach(std::uint16_t range, std::uint8_t extra);
// Frames a second of a character's attack motion. Both speeds carry a present flag in their high
// byte: without the weapon's, 30; else by the attack speed's low byte less the weapon's plus 5:
// 0..9 give 15, 18, 21, 24, 27, 30, 34, 38, 42, 45; 255 gives 30; anything else 50.
std::uint32_t AttackMotionRate(std::uint16_t attackSpeed, std::uint16_t weaponSpeed);
// The attack motion rate of a character whose own speed class and weapon speed byte may be
// unknown: 30 without its own speed, else AttackMotionRate with the present flags set.
std::uint32_t CharacterAttackRate(std::optional<std::uint8_t> attackSpeed, std::optional<std::uint8_t> weaponSpeed);
// The attack clip a monster plays for an attack of the given kind: kind 1 gives 2 for an even
// (or negative) random value and 3 for an odd one, kind 2 gives 3, kind 3 gives 4, others 2.
std::uint32_t MonsterAttackMotion(std::uint8_t kind, int random);

} // namespace native
