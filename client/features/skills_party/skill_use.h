#pragma once
// What stands between a click or key and a skill or attack request: the pending action on a
// clicked target, the reach within which the player acts, whether a target may be attacked,
// the zones of a map that forbid most skills, and the cast-state change of an own movement.

#include "client/data/cooked/table_records.h"
#include "client/world/duel_state.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace native
{

// True when the pending skill was consumed by the server's answer.
bool ConsumePendingSkill(std::uint16_t& pendingSkillId, std::uint16_t opcode, std::uint8_t kind,
                         std::uint32_t casterId, std::uint32_t ownId, std::uint16_t skillId);

enum class PendingDecision : std::uint8_t
{
    Nothing = 0,
    Walk = 1,
    Attack = 2,
    UseSkill = 3,
    Gone = 4,
};

struct PendingTarget
{
    std::uint32_t targetId = 0;
    std::uint8_t valid = 0;
    std::uint8_t acted = 0;
    std::uint32_t stamp = 0;
    std::uint8_t skillSlot = 0;
    std::uint8_t hasSkill = 0;

    void set(std::uint32_t target);
    void setSkill(std::uint32_t target, std::uint8_t slot);
    void clear();
    void finishSkill();
    // One frame while a target is pending; `keep` keeps the acted flag out of range.
    PendingDecision decide(bool present, bool attackable, bool inRange, std::uint32_t nowMs, bool keep);
};

// The reach in which the player acts on a target.
float ActionRange(std::optional<float> weaponRange, std::optional<float> skillRange, bool attackable,
                  std::uint16_t rangeBonus);

// Another faction is hostile; the own faction only as the fighting challenge's partner or
// the duel match's opponent.
bool IsHostileTarget(std::uint8_t ownFaction, std::uint8_t targetFaction, std::uint32_t targetId,
                     const DuelChallenge& challenge, const DuelState& duel);

struct SkillZone
{
    std::uint8_t kind = 0;
    std::uint8_t value = 0;
    std::uint8_t found = 0;

    bool isRestricted() const { return found != 0 && kind == 1; }
    bool refusesTargetType(std::uint8_t targetType) const
    {
        return isRestricted() && targetType != 2 && targetType != 4 && targetType != 6;
    }
};

// The first zone of the map holding the position (or else the second position); the height
// is not tested and either corner winding counts.
SkillZone FindSkillZone(const std::vector<TacticsZone>& zones, std::uint16_t mapId, const std::array<float, 3>& position,
                        const std::optional<std::array<float, 3>>& second = std::nullopt);

// {stop casting, b1, refresh stats} for an own movement's level bits.
std::array<std::uint8_t, 3> CastStateChange(std::uint8_t levelBits, bool busy);

} // namespace native
