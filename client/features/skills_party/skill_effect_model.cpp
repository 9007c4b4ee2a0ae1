/*
 * Keeps the effects that skills leave on the own character and answers questions about them from
 * the skill tables. Small accessors give the record's raw fields their roles. An ActiveEffect
 * stores id, level and times but no record, so questions about it look the record up again through
 * RecordOf. Ordinary effects count in milliseconds and hour effects in seconds, and callers must
 * keep the two apart. Bonuses, movement lock, second clock and notice hold their own state, which
 * the caller passes in or owns.
 */
#include "client/features/skills_party/skill_effect_model.h"

#include "client/data/tables/skill_tables.h"

#include <cmath>

namespace native
{
namespace
{

// Hour effects come out in seconds and all others in milliseconds: 2 with the hour flag gives
// 7200, 30 without it gives 30000. The hour flag is tested first, so it also wins over the fixed
// 30000 of effect kind 6.
std::uint32_t EffectDurationOf(const SkillLevel& skill)
{
    if (SkillDurationInHours(skill))
        return static_cast<std::uint32_t>(SkillDurationValue(skill)) * 3600u;
    if (SkillEffectKindOf(skill) == 6)
        return 30000;
    return static_cast<std::uint32_t>(SkillDurationValue(skill)) * 1000u;
}

// Shared by adding and removing, so `passiveOnly` must be the same in both calls; otherwise a
// removal could take off a bonus that was never added.
bool PassiveGate(const SkillLevel& skill, bool passiveOnly)
{
    return !passiveOnly || (SkillTargetKind(skill) == 0 && SkillEffectKindOf(skill) != 6);
}

void AddAbility(std::uint16_t& bonus, const SkillLevel& skill, std::uint8_t type, bool passiveOnly)
{
    if (!PassiveGate(skill, passiveOnly))
        return;
    for (std::size_t i = 0; i < 3; ++i)
    {
        if (skill.abilityTypes[i] == type)
            bonus = static_cast<std::uint16_t>(bonus + skill.abilityValues[i]);
    }
}

const SkillLevel* RecordOf(const SkillTables& tables, const ActiveEffect& effect)
{
    return FindSkillDefinition(tables, effect.skillId, effect.level);
}

} // namespace

// The record's fields in file order: listed, icon, motion, toggle mode, required level,
// faction, job flags, mode, cost, tab, attack kind, target kind, effect kind, the two costs,
// cast time, cooldown, range, category, duration, the three damage-over-time values; the ten
// abilities, then the hour flag.
std::uint8_t SkillCastQuarters(const SkillLevel& skill) { return skill.byte45; }
std::uint16_t SkillCooldownSeconds(const SkillLevel& skill) { return skill.word46; }
std::uint8_t SkillPointCost(const SkillLevel& skill) { return skill.byte19; }
std::uint8_t SkillPersistenceKind(const SkillLevel& skill) { return skill.buffFlag; }
std::uint8_t SkillTargetKind(const SkillLevel& skill) { return skill.hitType; }
std::uint8_t SkillAttackKind(const SkillLevel& skill) { return skill.attackForm; }
// Only the last three digits name the kind, so 6, 1006 and 2006 all read as 6. Compare through
// this function, not with the raw field.
std::uint16_t SkillEffectKindOf(const SkillLevel& skill) { return static_cast<std::uint16_t>(skill.effectKind % 1000); }
std::uint16_t SkillIconNumber(const SkillLevel& skill) { return skill.word1; }
std::uint16_t SkillDurationValue(const SkillLevel& skill) { return skill.word51; }
bool SkillDurationInHours(const SkillLevel& skill) { return skill.byte130 == 1; }
std::uint8_t SkillRangeMetres(const SkillLevel& skill) { return skill.byte48; }
std::uint8_t SkillMotionByte(const SkillLevel& skill) { return skill.voiceKind; }
std::uint16_t SkillRequiredLevel(const SkillLevel& skill) { return skill.word7; }
std::uint8_t SkillCategory(const SkillLevel& skill) { return skill.byte49; }
std::uint16_t SkillFirstFigure(const SkillLevel& skill) { return skill.word41; }
std::uint16_t SkillSecondFigure(const SkillLevel& skill) { return skill.word43; }
std::array<std::uint16_t, 3> SkillDamageOverTime(const SkillLevel& skill)
{
    return {skill.word53, skill.word60, skill.word66};
}

// `frozen` is not looked at here, so leaving such an entry alone is up to the caller. Hour effects
// use neither nowMs nor stamp.
void ActiveEffect::countDown(bool hourEffect, std::uint32_t wholeSeconds, std::uint32_t nowMs)
{
    if (hourEffect)
    {
        if (wholeSeconds != 0)
            remaining = remaining > wholeSeconds ? remaining - wholeSeconds : 0;
        return;
    }
    if (remaining == 0)
        return;
    const std::uint32_t passed = nowMs - stamp; // a 32-bit difference: the clock may wrap
    remaining = passed > remaining ? 0 : remaining - passed;
    stamp = nowMs;
}

bool ActiveEffects::addLoginDebuff(std::uint32_t key, const SkillLevel& skill, std::uint32_t remainingSeconds,
                                   std::uint32_t nowMs)
{
    if (contains(key))
        return false;
    const bool hours = SkillDurationInHours(skill);
    // Seconds become milliseconds with a cap: 4294967 still fits as 4294967000, while 4294968
    // would wrap to 704 and is held at 0xFFFFFFFF instead.
    const std::uint32_t left =
        hours ? remainingSeconds : (remainingSeconds > 0xFFFFFFFFu / 1000u ? 0xFFFFFFFFu : remainingSeconds * 1000u);
    emplace(key, ActiveEffect{skill.skillId, skill.level, EffectDurationOf(skill), nowMs, left,
                              static_cast<std::uint8_t>(SkillPersistenceKind(skill) == 1 ? 1 : 0)});
    return true;
}

std::pair<std::uint32_t, bool> ActiveEffects::addOrRefresh(std::uint32_t key, const SkillLevel& skill,
                                                           std::uint32_t nowMs)
{
    // A toggle-mode-2 skill moves to the shared key unless the given key is already in the map. If
    // the shared entry exists, it is left as it stands, with neither its skill nor its times
    // updated.
    if (!contains(key) && SkillPersistenceKind(skill) == 2)
    {
        if (contains(kPersistentEffectKey))
            return {kPersistentEffectKey, false};
        key = kPersistentEffectKey;
    }
    auto [it, fresh] = try_emplace(key);
    ActiveEffect& effect = it->second;
    effect.skillId = skill.skillId;
    effect.level = skill.level;
    effect.duration = EffectDurationOf(skill);
    effect.stamp = nowMs;
    effect.remaining = effect.duration;
    // Set for a new entry only; a refresh restarts the times and leaves the flag as it was.
    if (fresh && SkillPersistenceKind(skill) == 1)
        effect.frozen = 1;
    return {key, fresh};
}

void ActiveEffects::remove(std::uint32_t key, const SkillLevel* skill)
{
    if (skill != nullptr && SkillPersistenceKind(*skill) == 2)
        return;
    erase(key);
}

bool ActiveEffects::hasFirstAbility46(const SkillTables& tables) const
{
    for (const auto& [key, effect] : *this)
    {
        if (const SkillLevel* skill = RecordOf(tables, effect); skill != nullptr && skill->abilityTypes[0] == 46)
            return true;
    }
    return false;
}

bool ActiveEffects::hasHoldEffect(const SkillTables& tables) const
{
    for (const auto& [key, effect] : *this)
    {
        if (const SkillLevel* skill = RecordOf(tables, effect); skill != nullptr && SkillEffectKindOf(*skill) == 74)
            return true;
    }
    return false;
}

std::vector<const SkillLevel*> PurgeActiveEffects(ActiveEffects& effects, const SkillTables& tables,
                                                  EffectPurge purge)
{
    // Fixed before the first erase. Were it asked again for each entry, a skill 150 carrying
    // ability 46 could go first and a later skill 300 would then no longer be kept, so the result
    // would depend on key order.
    const bool keepHigh = purge == EffectPurge::unlessStaying && effects.hasFirstAbility46(tables);
    std::vector<const SkillLevel*> erased;
    for (auto it = effects.begin(); it != effects.end();)
    {
        const SkillLevel* skill = RecordOf(tables, it->second);
        const bool taken = purge == EffectPurge::duelBound
                               ? skill != nullptr && IsTargetType3Effect(*skill)
                               : IsRemovableEffect(skill, it->second.skillId, keepHigh);
        if (!taken)
        {
            ++it;
            continue;
        }
        // Both rules refuse a null record, so the returned list holds no null.
        erased.push_back(skill);
        it = effects.erase(it);
    }
    return erased;
}

std::uint8_t StrongestBuffClass(const ActiveEffects& effects, const SkillTables& tables)
{
    std::uint8_t strongest = 1;
    for (const auto& [key, effect] : effects)
    {
        const SkillLevel* skill = RecordOf(tables, effect);
        if (skill == nullptr)
            continue;
        const std::uint8_t first = skill->abilityTypes[0];
        // 4 outranks 2 whatever the order of the entries: the `strongest < 2` test keeps a 40 seen
        // after a 41 from lowering the result.
        if (first == 41 || first == 42)
            strongest = 4;
        else if (first == 40 && strongest < 2)
            strongest = 2;
    }
    return strongest;
}

std::uint32_t TakeWholeSeconds(WholeSecondClock& clock, std::uint32_t nowMs)
{
    // Below 1000 ms `last` stays put, so short steps add up instead of being dropped.
    if (nowMs - clock.last >= 1000)
    {
        clock.pending += nowMs - clock.last;
        clock.last = nowMs;
    }
    if (clock.pending <= 1000)
        return 0;
    // Pays out whole seconds but always holds back 1 to 1000 ms: 2500 pays 2 and keeps 500, 2000
    // pays 1 and keeps 1000. No time is lost, since the paid seconds and the rest add up to what
    // was pending.
    const std::uint32_t seconds = (clock.pending - 1) / 1000;
    clock.pending = (clock.pending - 1) % 1000 + 1;
    return seconds;
}

std::size_t CountKnownLoginDebuffs(const std::vector<LoginDebuffRecord>& debuffs, const SkillTables& tables)
{
    std::size_t count = 0;
    while (count < debuffs.size() && FindSkillDefinition(tables, debuffs[count].skillId, debuffs[count].level) != nullptr)
        ++count;
    return count;
}

void AddRangeBonus(std::uint16_t& bonus, const SkillLevel& skill, bool passiveOnly) { AddAbility(bonus, skill, 15, passiveOnly); }

void AddCooldownBonus(std::uint16_t& bonus, const SkillLevel& skill, bool passiveOnly)
{
    AddAbility(bonus, skill, 19, passiveOnly);
}

void SubtractAbilityBonus(std::uint16_t& bonus, const SkillLevel& skill, std::uint8_t type)
{
    // Added from three abilities but taken from all ten: the sum stops at 0 rather than wrap.
    for (std::size_t i = 0; i < skill.abilityTypes.size(); ++i)
    {
        if (skill.abilityTypes[i] == type)
            bonus = bonus > skill.abilityValues[i] ? static_cast<std::uint16_t>(bonus - skill.abilityValues[i]) : 0;
    }
}

void RemoveRangeBonus(std::uint16_t& bonus, const SkillLevel& skill, bool passiveOnly)
{
    if (PassiveGate(skill, passiveOnly))
        SubtractAbilityBonus(bonus, skill, 15);
}

void RemoveCooldownBonus(std::uint16_t& bonus, const SkillLevel& skill, bool passiveOnly)
{
    if (PassiveGate(skill, passiveOnly))
        SubtractAbilityBonus(bonus, skill, 19);
}

// The newest movement skill wins: each kind clears the flags of the other two. A skill of another
// kind changes nothing and returns false.
bool MovementLock::applySkill(const SkillLevel& skill, std::uint32_t casterId, float casterX, float casterZ,
                              float playerX, float playerZ)
{
    switch (SkillEffectKindOf(skill))
    {
    case 74:
        held = 1;
        holderId = casterId;
        kind75 = kind76 = 0;
        return true;
    case 75:
        held = 0;
        kind75 = 1;
        kind76 = 0;
        return true;
    case 76:
    {
        held = 0;
        kind75 = 0;
        kind76 = 1;
        const float dx = playerX - casterX;
        const float dz = playerZ - casterZ;
        // The push is a unit direction from caster to player: with the caster at (0, 0) and the
        // player at (3, 4), length is 5 and the push (0.6, 0.8). On the same spot it is 0, which
        // avoids dividing by zero.
        const float length = std::sqrt(dx * dx + dz * dz);
        pushX = length > 0 ? dx / length : 0;
        pushZ = length > 0 ? dz / length : 0;
        return true;
    }
    default:
        return false;
    }
}

// Rebuilds the flags from the whole map by a fixed rank, 74 before 75 before 76, whatever came
// last. The entries hold neither caster nor position, so the push direction stays as it was, and
// holderId is only cleared, when none of the three kinds is found.
void MovementLock::fromEffects(const ActiveEffects& effects, const SkillTables& tables)
{
    bool seen74 = false, seen75 = false, seen76 = false;
    for (const auto& [key, effect] : effects)
    {
        if (effect.remaining <= 1000)
            continue;
        const SkillLevel* skill = effect.level == 100 ? nullptr : RecordOf(tables, effect);
        if (skill == nullptr)
        {
            // An effect at level 100, or one without a record at its own level, is looked up at
            // level 100 and can only bring in kind 76.
            const SkillLevel* npc = FindSkillDefinition(tables, effect.skillId, 100);
            seen76 = seen76 || (npc != nullptr && SkillEffectKindOf(*npc) == 76);
            continue;
        }
        const std::uint16_t kind = SkillEffectKindOf(*skill);
        seen74 = seen74 || kind == 74;
        seen75 = seen75 || kind == 75;
        seen76 = seen76 || kind == 76;
    }
    held = seen74 ? 1 : 0;
    if (seen74)
        kind75 = kind76 = 0;
    else if (seen75)
        kind75 = 1, kind76 = 0;
    else if (seen76)
        kind75 = 0, kind76 = 1;
    else
        kind75 = kind76 = 0, holderId = 0;
}

// Exactly 8000 ms still counts as current, 8001 does not; the unsigned difference also holds
// across a clock wrap.
bool SkillNotice::expired(std::uint32_t nowMs, std::uint32_t currentTarget) const
{
    return nowMs - receivedAt > 8000 || targetId != currentTarget;
}

SkillNotice ReadSkillNotice(const WorldPacket& packet, std::uint32_t nowMs, std::uint32_t currentTarget)
{
    const auto& p = packet.payload;
    // Bytes past the end read as 0, so a short payload gives zero fields rather than a read out of
    // bounds.
    const auto byte = [&](std::size_t at) -> std::uint32_t { return at < p.size() ? p[at] : 0; };
    // Low byte first: 0x2C 0x01 at bytes 4 and 5 is skill 300. The values fill SkillNotice by
    // position, so its field order must stay.
    return {1, byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24, static_cast<std::uint16_t>(byte(4) | byte(5) << 8),
            static_cast<std::uint8_t>(byte(6)), nowMs, currentTarget};
}

bool IsTargetType3Effect(const SkillLevel& skill) { return SkillTargetKind(skill) == 3 && !SkillDurationInHours(skill); }

bool IsRemovableEffect(const SkillLevel* skill, std::uint16_t skillId, bool type46Active)
{
    if (skill == nullptr || SkillDurationInHours(*skill))
        return false;
    // With an ability-46 effect on, skill 200 still goes and 201 stays.
    return !(type46Active && skillId > 200);
}

bool IsTargetType4(const SkillLevel& skill) { return SkillTargetKind(skill) == 4; }

// Toggle mode 2 is left out here, just as ActiveEffects::remove keeps the entry when given such a
// record.
bool IsRemovalNoticeSkill(const SkillLevel* skill)
{
    return skill != nullptr && SkillPersistenceKind(*skill) != 2 && skill->abilityTypes[0] == 46;
}

} // namespace native
