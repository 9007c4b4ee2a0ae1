#pragma once
// What skills do to the own character over time: the effects on it with their remaining
// times, the two bonuses passives add (range and cooldown), the hold and push some effects
// impose, the notice of a skill aimed at the character, and small rules over skill records.

#include "client/data/cooked/table_records.h"
#include "client/net/frames.h"
#include "client/net/skill_packets.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace native
{

struct SkillTables;

// The record's fields by their role.
std::uint8_t SkillCastQuarters(const SkillLevel& skill);  // cast time, 250 ms units
std::uint16_t SkillCooldownSeconds(const SkillLevel& skill);
std::uint8_t SkillPointCost(const SkillLevel& skill);
std::uint8_t SkillPersistenceKind(const SkillLevel& skill); // toggle mode: 1 not counted down, 2 one shared entry
std::uint8_t SkillTargetKind(const SkillLevel& skill);      // 0 passive
std::uint8_t SkillAttackKind(const SkillLevel& skill);
std::uint16_t SkillEffectKindOf(const SkillLevel& skill);
std::uint16_t SkillIconNumber(const SkillLevel& skill);
std::uint16_t SkillDurationValue(const SkillLevel& skill); // seconds, or hours with the hour flag
bool SkillDurationInHours(const SkillLevel& skill);
std::uint8_t SkillRangeMetres(const SkillLevel& skill);
std::uint8_t SkillMotionByte(const SkillLevel& skill);
std::uint16_t SkillRequiredLevel(const SkillLevel& skill);
std::uint8_t SkillCategory(const SkillLevel& skill);
// The two figures an active skill's tooltip shows (its two costs).
std::uint16_t SkillFirstFigure(const SkillLevel& skill);
std::uint16_t SkillSecondFigure(const SkillLevel& skill);
// The three damage-over-time values (the HP, SP and MP drains of an effect), the next three
// words after the duration.
std::array<std::uint16_t, 3> SkillDamageOverTime(const SkillLevel& skill);

// All toggle-mode-2 skills share this one effect entry.
inline constexpr std::uint32_t kPersistentEffectKey = 4200000000u;

struct ActiveEffect
{
    std::uint16_t skillId = 0;
    std::uint8_t level = 0;
    std::uint32_t duration = 0; // ms, or seconds for hour effects
    std::uint32_t stamp = 0;
    std::uint32_t remaining = 0;
    std::uint8_t frozen = 0; // never counted down
    bool operator==(const ActiveEffect&) const = default;

    // Hour effects drop by whole seconds; others by the time since the last count-down.
    void countDown(bool hourEffect, std::uint32_t wholeSeconds, std::uint32_t nowMs);
};
using ActiveSkillEffect = ActiveEffect;

// The effects on the character by the server's key.
class ActiveEffects : public std::map<std::uint32_t, ActiveEffect>
{
  public:
    // A debuff the character brought into the world; false when the key is taken.
    bool addLoginDebuff(std::uint32_t key, const SkillLevel& skill, std::uint32_t remainingSeconds, std::uint32_t nowMs);
    // Adds or refreshes; returns the key used (toggle-mode-2 skills share one entry) and
    // whether the entry is new.
    std::pair<std::uint32_t, bool> addOrRefresh(std::uint32_t key, const SkillLevel& skill, std::uint32_t nowMs);
    // Erases the key's entry unless the record given is of toggle mode 2.
    void remove(std::uint32_t key, const SkillLevel* skill);
    bool hasFirstAbility46(const SkillTables& tables) const;
    bool hasHoldEffect(const SkillTables& tables) const;
};

// Which effects an ending takes: every one that does not stay (a reset of the character's
// states, a kill), or only those bound to a duel (its end).
enum class EffectPurge
{
    unlessStaying,
    duelBound,
};
// Erases the effects the ending takes. An effect without a record stays, and so does one counted
// in hours; while an effect of first ability 46 is on, skills above 200 stay as well. A duel's end
// takes only the effects of target kind 3 not counted in hours. Returns the records of the erased
// effects in their order, for what they leave behind (their bonuses, the store skill's cue).
std::vector<const SkillLevel*> PurgeActiveEffects(ActiveEffects& effects, const SkillTables& tables,
                                                  EffectPurge purge = EffectPurge::unlessStaying);

// 1, 2 with an effect of first ability 40, 4 with one of 41 or 42.
std::uint8_t StrongestBuffClass(const ActiveEffects& effects, const SkillTables& tables);

// The whole seconds that passed: {last, pending} start at 0.
struct WholeSecondClock
{
    std::uint32_t last = 0;
    std::uint32_t pending = 0;
};
std::uint32_t TakeWholeSeconds(WholeSecondClock& clock, std::uint32_t nowMs);

// The leading debuffs whose skill has a record (counting stops at the first without one).
std::size_t CountKnownLoginDebuffs(const std::vector<LoginDebuffRecord>& debuffs, const SkillTables& tables);

// Range (ability 15) and cooldown (ability 19) bonuses: adding looks at the first three
// abilities, removing at all ten and stops at 0. With `passiveOnly` they apply only to a
// passive record (target kind 0, effect kind not 6).
void AddRangeBonus(std::uint16_t& bonus, const SkillLevel& skill, bool passiveOnly);
void AddCooldownBonus(std::uint16_t& bonus, const SkillLevel& skill, bool passiveOnly);
void SubtractAbilityBonus(std::uint16_t& bonus, const SkillLevel& skill, std::uint8_t type);
void RemoveRangeBonus(std::uint16_t& bonus, const SkillLevel& skill, bool passiveOnly);
void RemoveCooldownBonus(std::uint16_t& bonus, const SkillLevel& skill, bool passiveOnly);

// Kind 74 holds the player where it stands; 75 and 76 set their flags (76 pushes away from
// the caster).
struct MovementLock
{
    std::uint8_t held = 0;
    std::uint32_t holderId = 0;
    std::uint8_t kind75 = 0;
    std::uint8_t kind76 = 0;
    float pushX = 0;
    float pushZ = 0;

    bool applySkill(const SkillLevel& skill, std::uint32_t casterId, float casterX, float casterZ, float playerX,
                    float playerZ);
    void fromEffects(const ActiveEffects& effects, const SkillTables& tables);
};

// A skill aimed at the character (0x0558), kept 8 s or until the target changes.
struct SkillNotice
{
    std::uint8_t active = 0;
    std::uint32_t id = 0;
    std::uint16_t skillId = 0;
    std::uint8_t level = 0;
    std::uint32_t receivedAt = 0;
    std::uint32_t targetId = 0;

    bool expired(std::uint32_t nowMs, std::uint32_t currentTarget) const;
};
SkillNotice ReadSkillNotice(const WorldPacket& packet, std::uint32_t nowMs, std::uint32_t currentTarget);

bool IsTargetType3Effect(const SkillLevel& skill);
bool IsRemovableEffect(const SkillLevel* skill, std::uint16_t skillId, bool type46Active);
bool IsTargetType4(const SkillLevel& skill);
bool IsRemovalNoticeSkill(const SkillLevel* skill);

} // namespace native
