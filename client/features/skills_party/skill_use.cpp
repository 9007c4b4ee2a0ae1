/*
 * Decides what a queued target or skill leads to next, and answers the range, hostility and zone
 * questions around it. PendingTarget is the state: set or setSkill fills it, decide is polled with
 * the current situation, and finishSkill or clear ends it. The remaining functions keep no state;
 * ConsumePendingSkill clears the caller's id once a matching message arrives.
 */
#include "client/features/skills_party/skill_use.h"

#include <algorithm>
#include <cmath>

namespace native
{

bool ConsumePendingSkill(std::uint16_t& pendingSkillId, std::uint16_t opcode, std::uint8_t kind,
                         std::uint32_t casterId, std::uint32_t ownId, std::uint16_t skillId)
{
    if ((opcode != 0x0511 && opcode != 0x0517 && opcode != 0x0518) || casterId != ownId || pendingSkillId == 0 ||
        pendingSkillId != skillId || kind > 4)
        return false;
    pendingSkillId = 0;
    return true;
}

void PendingTarget::set(std::uint32_t target)
{
    targetId = target;
    valid = 1;
    acted = 0;
}

// Re-queuing on the same valid target keeps acted, which finishSkill later uses to decide whether
// the target survives the skill.
void PendingTarget::setSkill(std::uint32_t target, std::uint8_t slot)
{
    if (!valid || targetId != target)
        acted = 0;
    targetId = target;
    valid = 1;
    skillSlot = slot;
    hasSkill = 1;
}

void PendingTarget::clear()
{
    valid = 0;
    hasSkill = 0;
    acted = 0;
}

// A target that had already been acted on stays valid; one queued just for the skill is dropped.
void PendingTarget::finishSkill()
{
    hasSkill = 0;
    if (!acted)
        valid = 0;
}

// The order of tests matters: a missing target ends everything, distance comes before any action,
// and a skill takes precedence over an attack. UseSkill repeats on each call until finishSkill or
// clear.
PendingDecision PendingTarget::decide(bool present, bool attackable, bool inRange, std::uint32_t nowMs, bool keep)
{
    if (!valid)
        return PendingDecision::Nothing;
    if (!present)
    {
        clear();
        return PendingDecision::Gone;
    }
    if (!inRange)
    {
        if (!keep)
            acted = 0;
        return PendingDecision::Walk;
    }
    if (hasSkill)
        return PendingDecision::UseSkill;
    if (acted)
        return PendingDecision::Nothing;
    acted = 1;
    if (!attackable || nowMs - stamp < 251)
        return PendingDecision::Nothing;
    stamp = nowMs;
    return PendingDecision::Attack;
}

// A skill never reaches less far than the weapon base: weapon 2, skill 1 and bonus 1 give max(1,
// 2.5) + 1 = 3.5.
float ActionRange(std::optional<float> weaponRange, std::optional<float> skillRange, bool attackable,
                  std::uint16_t rangeBonus)
{
    const float base = weaponRange ? *weaponRange + 0.5f : 1.0f;
    if (skillRange)
        return std::max(*skillRange, base) + rangeBonus;
    return attackable ? base + rangeBonus : 1.5f;
}

bool IsHostileTarget(std::uint8_t ownFaction, std::uint8_t targetFaction, std::uint32_t targetId,
                     const DuelChallenge& challenge, const DuelState& duel)
{
    if (ownFaction != targetFaction)
        return true;
    if (challenge.phase == 2 && challenge.otherId == targetId)
        return true;
    return duel.isOpponent(targetId, duel.markedInArea(targetId), 2);
}

// The first matching zone in list order wins, for either position.
SkillZone FindSkillZone(const std::vector<TacticsZone>& zones, std::uint16_t mapId, const std::array<float, 3>& position,
                        const std::optional<std::array<float, 3>>& second)
{
    const auto contains = [](const TacticsZone& zone, const std::array<float, 3>& p)
    {
        const float span = zone.high - zone.low;
        if (span == 0.0f)
            return false;
        int negative = 0, positive = 0;
        for (std::size_t i = 0; i < 4; ++i)
        {
            const TacticsZoneCorner& a = zone.corners[i];
            const TacticsZoneCorner& b = zone.corners[(i + 1) % 4];
            float nx = (a.z - b.z) * span;
            float nz = (b.x - a.x) * span;
            const float length = std::sqrt(nx * nx + nz * nz);
            if (length == 0.0f || !std::isfinite(length))
                return false;
            nx /= length;
            nz /= length;
            const float offset = -(nx * a.x + nz * a.z);
            const float distance = nx * p[0] + nz * p[2] + offset;
            negative += distance < 0.0f ? 1 : 0;
            positive += distance > 0.0f ? 1 : 0;
        }
        // Equal signs on all four sides mean inside, whichever way the corners wind. A point
        // exactly on an edge counts as outside.
        return negative == 4 || positive == 4;
    };
    for (const TacticsZone& zone : zones)
    {
        if (zone.mapId != mapId)
            continue;
        if (contains(zone, position) || (second && contains(zone, *second)))
            return {zone.byte1, zone.byte2, 1};
    }
    return {};
}

// busy affects only the first element: levelBits 2 while busy gives {1, 1, 1}.
std::array<std::uint8_t, 3> CastStateChange(std::uint8_t levelBits, bool busy)
{
    const std::uint8_t stop = busy ? 1 : 0;
    if (levelBits == 0)
        return {stop, 0, 1};
    if (levelBits <= 2)
        return {stop, 1, 1};
    return {stop, 0, 0};
}

} // namespace native
