/*
 * Keeps the state of one pending attack and decides from it what to do next. setMonsterTarget or
 * setSkillTarget starts an engagement; phase then turns range, time and the caller's flags into
 * approach, strike, skill or nothing, until finishSkill or ClearPendingAction ends it. The free
 * functions hold no state: they build the packets, with values in little-endian order, and work
 * out headings, reach, motion rates and clips.
 */
#include "client/world/basic_attack.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace native
{

void BasicAttack::setMonsterTarget(const TargetKey& key)
{
    if (key.kind != kTargetMonster || key.id == 0 || key.instanceTag == 0)
    {
        throw std::runtime_error("Basic monster attack requires a current monster target");
    }
    target = key;
    engaged = true;
    striking = false;
}

std::uint32_t BasicAttack::setSkillTarget(const TargetKey& key, std::uint8_t slot)
{
    if (key.kind != kTargetMonster || key.id == 0 || key.instanceTag == 0)
    {
        throw std::runtime_error("A monster skill requires a current monster target");
    }
    if (!engaged)
    {
        engaged = true;
        target = key;
        striking = false;
    }
    else if (!(target == key))
    {
        target = key;
        striking = false;
    }
    skillSlot = slot;
    skillPending = true;
    // Slot 5 gives 0x105.
    return static_cast<std::uint32_t>(slot) + 0x100;
}

bool BasicAttack::engage(std::uint32_t id)
{
    // engagedIdSet tells "no id yet" from a stored id of 0.
    if (engagedIdSet && engagedId == id)
    {
        return false;
    }
    engagedId = id;
    engagedIdSet = true;
    strikeBegun = false;
    return true;
}

void BasicAttack::finishSkill()
{
    skillPending = false;
    // With a strike sequence under way the engagement outlives the skill and phase goes back to
    // plain strikes; otherwise it ends here.
    if (!striking)
    {
        engaged = false;
    }
}

std::optional<std::uint8_t> BasicAttack::facingTurn(float dx, float dz, std::uint32_t nowMs, std::uint8_t gait)
{
    // The unsigned difference stays right when the 32-bit clock wraps. Exactly 250 ms is still too
    // early.
    if (dx == 0.0f || dz == 0.0f || striking || nowMs - lastTurn <= kStrikeIntervalMs)
    {
        return std::nullopt;
    }
    lastTurn = nowMs;
    // Gait 1 gives 68 once strikeBegun is set and 196 before that.
    return static_cast<std::uint8_t>(gait * 64 + (strikeBegun ? 4 : 0x84));
}

// The order of the tests sets the priority: range comes before `blocked`, so a blocked character
// still approaches, and a pending skill comes before a strike. UseSkill is returned again on later
// calls until skillPending is cleared.
AttackPhase BasicAttack::phase(bool inRange, std::uint64_t nowMs, bool blocked, bool keepStriking, bool gone)
{
    if (!engaged || gone)
    {
        return AttackPhase::Idle;
    }
    if (!inRange)
    {
        if (!keepStriking)
        {
            striking = false;
        }
        return AttackPhase::Approach;
    }
    if (blocked)
    {
        return AttackPhase::Idle;
    }
    if (skillPending)
    {
        return AttackPhase::UseSkill;
    }
    // hasLastStrike lets the very first strike go out without a wait.
    const bool due = !hasLastStrike || nowMs - lastStrike > kStrikeIntervalMs;
    if (striking)
    {
        return due ? AttackPhase::Strike : AttackPhase::Idle;
    }
    striking = true;
    // The sequence counts as begun even when it must wait. lastStrike survives a change of target,
    // so switching cannot shorten the interval: after a strike at 1000, a new sequence at 1250 is
    // idle and 1251 strikes.
    if (!due)
    {
        return AttackPhase::Idle;
    }
    lastStrike = nowMs;
    hasLastStrike = true;
    return AttackPhase::Strike;
}

// The last strike time and the engaged id stay, so the interval and the check for a new id carry
// over to the next attack.
void ClearPendingAction(BasicAttack& attack)
{
    attack.engaged = false;
    attack.striking = false;
    attack.skillPending = false;
}

WorldPacket MakeMonsterAttackRequest(std::uint32_t targetId)
{
    if (targetId == 0)
    {
        throw std::runtime_error("Monster attack requires a nonzero target identity");
    }
    WorldPacket packet;
    packet.opcode = kOpcodeMonsterAttack;
    packet.payload = {static_cast<std::uint8_t>(targetId), static_cast<std::uint8_t>(targetId >> 8),
                      static_cast<std::uint8_t>(targetId >> 16), static_cast<std::uint8_t>(targetId >> 24)};
    return packet;
}

WorldPacket MakeMovementPacket(std::uint8_t motion, std::uint16_t heading, const std::array<float, 3>& position)
{
    WorldPacket packet;
    packet.opcode = kOpcodeMovementFrame;
    // 1 byte of motion, 2 of heading and 3 floats of 4 bytes; y starts at byte 7 and z at 11.
    packet.payload.resize(15);
    packet.payload[0] = motion;
    packet.payload[1] = static_cast<std::uint8_t>(heading);
    packet.payload[2] = static_cast<std::uint8_t>(heading >> 8);
    for (int axis = 0; axis < 3; ++axis)
    {
        std::uint32_t bits = 0;
        static_assert(sizeof bits == sizeof position[axis]);
        // memcpy takes the float's bits without breaking the aliasing rules.
        std::memcpy(&bits, &position[axis], sizeof bits);
        for (int b = 0; b < 4; ++b)
        {
            packet.payload[3 + axis * 4 + b] = static_cast<std::uint8_t>(bits >> (8 * b));
        }
    }
    return packet;
}

std::uint16_t AttackHeadingDegrees(float dx, float dz)
{
    const float length = std::sqrt(dx * dx + dz * dz);
    // A zero direction counts as straight along +z, which avoids a division by zero and gives
    // heading 0.
    const float c = length > 0.0f ? dz / length : 1.0f;
    // The factor is slightly below 180/pi and the cast drops the fraction, so (1, 0) gives a = 89
    // and heading 271. A tiny positive dx with positive dz gives 360, not 0.
    const auto a = static_cast<std::int32_t>(std::acos(static_cast<double>(c)) * 57.2957763671875);
    return static_cast<std::uint16_t>(dx > 0.0f ? 360 - a : a);
}

// Height takes no part in the distance, yet a y that is not finite still throws.
bool InAttackRange(const std::array<float, 3>& position, const std::array<float, 3>& target, float range)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        if (!std::isfinite(position[axis]) || !std::isfinite(target[axis]))
        {
            throw std::runtime_error("Invalid original monster attack range or position");
        }
    }
    if (!std::isfinite(range) || range < 0.0f)
    {
        throw std::runtime_error("Invalid original monster attack range or position");
    }
    const double dx = static_cast<double>(target[0]) - static_cast<double>(position[0]);
    const double dz = static_cast<double>(target[2]) - static_cast<double>(position[2]);
    return std::sqrt(static_cast<float>(dx * dx + dz * dz)) <= range;
}

// Range 2 with extra 1 gives 2.7. The sum is done in double and rounded to float once.
float Reach(std::uint16_t range, std::uint8_t extra)
{
    return static_cast<float>(static_cast<double>(extra) - static_cast<double>(0.3f) + static_cast<double>(range));
}

std::uint32_t AttackMotionRate(std::uint16_t attackSpeed, std::uint16_t weaponSpeed)
{
    if ((weaponSpeed >> 8) == 0)
        return 30;
    static constexpr std::uint32_t kRates[] = {15, 18, 21, 24, 27, 30, 34, 38, 42, 45};
    // Signed arithmetic lets the step go below 0, which ends at 50. Attack speed 3 against weapon
    // speed 6 gives step 2 and rate 21.
    const int step = static_cast<int>(attackSpeed & 0xFF) - static_cast<int>(weaponSpeed & 0xFF) + 5;
    if (step == 255)
        return 30;
    if (step >= 0 && step <= 9)
        return kRates[step];
    return 50;
}

std::uint32_t CharacterAttackRate(std::optional<std::uint8_t> attackSpeed, std::optional<std::uint8_t> weaponSpeed)
{
    if (!attackSpeed)
        return 30;
    // 0x100 is the present flag; an unknown weapon speed is passed as 0, without the flag, and so
    // gives 30.
    return AttackMotionRate(static_cast<std::uint16_t>(0x100 | *attackSpeed),
                            weaponSpeed ? static_cast<std::uint16_t>(0x100 | *weaponSpeed) : std::uint16_t{0});
}

std::uint32_t MonsterAttackMotion(std::uint8_t kind, int random)
{
    switch (kind)
    {
    case 1:
        // An odd negative value has remainder -1, so without the sign test it would give 3.
        return random >= 0 && random % 2 != 0 ? 3 : 2;
    case 2:
        return 3;
    case 3:
        return 4;
    default:
        return 2;
    }
}

} // namespace native
