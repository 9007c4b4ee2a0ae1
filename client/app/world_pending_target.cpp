// The pending target: a character the player attacks or aims a skill at. Each frame the
// character walks towards it until it is within reach, then the basic attack (0x0502) or the
// pending skill goes out, and the character turns to face it. Zones of the map where fighting
// is not allowed refuse attacks (message 316) and most skills (message 216).

#include "client/app/world_frame.h"

#include "client/data/tables/skill_tables.h"
#include "client/features/items/item_kinds.h"
#include "client/foundation/run_report.h"
#include "client/foundation/session_log.h"
#include "client/net/skill_packets.h"
#include "client/world/navigation.h"
#include "client/world/world_state.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace native
{
namespace
{

using Lock = std::lock_guard<std::mutex>;

constexpr std::uint32_t kMessageSkillRefused = 216;
constexpr std::uint32_t kMessageAttackRefused = 316;
// Both refusals are system lines.
constexpr std::uint8_t kSystemChatKind = 31;
constexpr float kReachInside = 0.95f;
// A blow or a skill whose straight way to the character is not free: the message and the
// refusal's sound.
constexpr std::uint32_t kMessagePendingWayBlocked = 457;
constexpr std::int32_t kPendingWayBlockedSound = 6;

} // namespace

void WorldFrame::promotePendingTarget()
{
    if (!targets.current || targets.current->kind != kTargetPlayer || targets.current->id == 0)
        return;
    ClearPendingAction(attack);
    pendingTarget.set(targets.current->id);
    approachingDrop = false;
    clickMoving = false;
    SessionLogPrintf("world: character %u is the pending target", targets.current->id);
}

std::uint16_t WorldFrame::attackRangeBonus() const
{
    if (weaponItemType == 0 || !IsMissileWeapon(weaponItemType))
        return 0;
    return ownSkills.rangeBonus;
}

std::optional<Vec3> WorldFrame::stepPendingTarget(WorldState& state, const Navigation* navigation,
                                                  float speed, float dtc, std::uint32_t nowMs)
{
    if (!pendingTarget.valid)
        return std::nullopt;
    if (!targets.current || targets.current->kind != kTargetPlayer || targets.current->id != pendingTarget.targetId)
    {
        pendingTarget.clear();
        return std::nullopt;
    }
    const std::uint32_t targetId = pendingTarget.targetId;
    bool found = false;
    bool hostile = false;
    Vec3 at{};
    {
        Lock lock(state.mutex);
        if (targetId != state.ownCharacterId)
        {
            const auto player = state.nearbyCharacters.characters.find(targetId);
            if (player != state.nearbyCharacters.characters.end() && !player->second.dead)
            {
                found = true;
                at = {player->second.x, player->second.y, player->second.z};
                // A character whose race is not known yet counts as one of the own side.
                hostile = IsHostileTarget(ownFaction, player->second.faction.value_or(ownFaction), targetId,
                                          state.duelChallenge, state.duelState);
            }
        }
    }

    // The pending skill's record, from its quick-slot entry (the learned skill in that slot).
    const LearnedSkill* skill = pendingTarget.hasSkill ? ownSkills.learnedInSlot(pendingTarget.skillSlot) : nullptr;
    const SkillLevel* definition =
        skill != nullptr && skillTables ? FindSkillDefinition(*skillTables, skill->skillId, skill->level) : nullptr;
    const std::optional<float> skillRange =
        definition != nullptr ? std::optional<float>(static_cast<float>(SkillRangeMetres(*definition))) : std::nullopt;
    // The weapon's own reach is not among the item record's fields read yet: the bare reach.
    const float reach = ActionRange(std::nullopt, skillRange, hostile, attackRangeBonus());
    const float dx = at[0] - ownPosition_[0];
    const float dz = at[2] - ownPosition_[2];
    const bool inRange = found && std::sqrt(dx * dx + dz * dz) <= reach;

    const PendingDecision decision = pendingTarget.decide(found, hostile, inRange, nowMs, false);
    const auto face = [&]
    {
        if (dx != 0.0f || dz != 0.0f)
            ownYaw_ = std::atan2(dx, dz);
    };
    const SkillZone zone = FindSkillZone(skillZones, mapId, ownPosition_, found ? std::optional<Vec3>(at) : std::nullopt);
    // Nothing goes through a wall: the straight way to where the character stands on the ground
    // must be free, or the target is given up with the refusal told.
    const auto wayBlocked = [&]
    {
        if (navigation == nullptr)
            return false;
        const Vec3 grounded{at[0], navigation->groundHeight(at[0], at[2]) + 0.9f, at[2]};
        if (navigation->lineOfSight(ownPosition_, grounded))
            return false;
        ownSkills.chatLines.push_back({kMessagePendingWayBlocked, kSystemChatKind, {}});
        combat.feedback.PlayUiSound(kPendingWayBlockedSound, 1.0f);
        SessionLogPrintf("world: the way to character %u is blocked", targetId);
        pendingTarget.clear();
        return true;
    };
    switch (decision)
    {
    case PendingDecision::Walk:
    {
        const ApproachResult approach = ApproachStep(ownPosition_, at, dtc, speed);
        ownYaw_ = approach.heading;
        // Up to just inside the reach, not onto the character (exactly at the edge a float
        // rounding could keep it a hair outside).
        const float length = std::hypot(approach.move[0], approach.move[2]);
        const float room = std::max(approach.distance - reach * kReachInside, 0.0f);
        if (length > room && length > 0.0f)
            return Vec3{approach.move[0] * room / length, 0.0f, approach.move[2] * room / length};
        return approach.move;
    }
    case PendingDecision::Attack:
        if (wayBlocked())
            return std::nullopt;
        if (zone.isRestricted())
        {
            ownSkills.chatLines.push_back({kMessageAttackRefused, kSystemChatKind, {}});
            pendingTarget.clear();
            SessionLogPrintf("world: attack on character %u refused by the zone", targetId);
            return std::nullopt;
        }
        {
            Lock lock(state.mutex);
            state.outgoingPackets.push_back(BuildAttackRequest(targetId));
            // An attack also closes the skills' send gate.
            SkillRequestGate gate{state.combatReset.first != 0, state.combatReset.second};
            gate.close(nowMs);
            state.combatReset = {0u, gate.closedAt};
        }
        ++pendingAttacksSent;
        ++report_.player.combat_attack_requests;
        SessionLogPrintf("world: basic attack on character %u (0x0502)", targetId);
        face();
        return std::nullopt;
    case PendingDecision::UseSkill:
    {
        if (skill == nullptr || definition == nullptr)
        {
            pendingTarget.finishSkill();
            return std::nullopt;
        }
        if (zone.refusesTargetType(SkillTargetKind(*definition)))
        {
            ownSkills.chatLines.push_back({kMessageSkillRefused, kSystemChatKind, {}});
            pendingTarget.finishSkill();
            SessionLogPrintf("world: skill %u on character %u refused by the zone", skill->skillId, targetId);
            return std::nullopt;
        }
        if (wayBlocked())
            return std::nullopt;
        bool sent = true;
        {
            Lock lock(state.mutex);
            if (skill->skillId == kItemSkillId)
            {
                state.outgoingPackets.push_back(BuildItemSkillRequest(0, 0, 1, targetId));
            }
            else
            {
                SkillRequestGate gate{state.combatReset.first != 0, state.combatReset.second};
                sent = gate.tryOpen(nowMs);
                if (sent)
                {
                    state.outgoingPackets.push_back(BuildSkillUseRequest(skill->slot, targetId));
                    gate.close(nowMs);
                }
                state.combatReset = {gate.open ? 1u : 0u, gate.closedAt};
            }
        }
        if (!sent)
            return std::nullopt; // the gate opens within the second: the next frame tries again
        ++pendingSkillsSent;
        SessionLogPrintf("world: skill %u slot %u on character %u in reach", skill->skillId, skill->slot, targetId);
        pendingTarget.finishSkill();
        face();
        return std::nullopt;
    }
    case PendingDecision::Gone:
        SessionLogPrintf("world: pending target %u is gone", targetId);
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

bool WorldFrame::approachForSkill(WorldState& state, const WorldTarget& target, std::uint16_t skillId,
                                  std::uint8_t slot)
{
    const LearnedSkill* skill = ownSkills.findLearned(skillId);
    const SkillLevel* definition =
        skill != nullptr && skillTables ? FindSkillDefinition(*skillTables, skill->skillId, skill->level) : nullptr;
    if (definition == nullptr || SkillTargetKind(*definition) != 3 || SkillRangeMetres(*definition) == 0)
        return false;
    const float range = SkillRangeMetres(*definition);
    {
        Lock lock(state.mutex);
        const auto player = state.nearbyCharacters.characters.find(target.id);
        if (target.id == state.ownCharacterId || player == state.nearbyCharacters.characters.end() ||
            player->second.faction.value_or(ownFaction) != ownFaction)
            return false;
        const float dx = player->second.x - ownPosition_[0];
        const float dz = player->second.z - ownPosition_[2];
        if (dx * dx + dz * dz <= range * range)
            return false;
    }
    ClearPendingAction(attack);
    pendingTarget.setSkill(target.id, slot);
    approachingDrop = false;
    clickMoving = false;
    return true;
}

} // namespace native
