#pragma once
// How a skill result looks: the motion its caster plays, the hit effects on the player or a
// party member, the numbers that float up and whether the target is refreshed. Pure decisions
// over a skill record, the result's kind byte and a few flags; nothing is kept between calls.

#include "client/data/cooked/table_records.h"
#include "client/world/character_attachments.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace native
{

// Where a result lands, as the hit effects and numbers tell it apart.
enum class HitPlace : std::uint8_t
{
    Other = 0,
    Player = 1,      // the result's target is the own character
    PartyMember = 2, // the target is in the own party
};

// Motions the presentation asks for beyond the weapon tables.
inline constexpr std::uint32_t kNonAttackSkillMotion = 93;
inline constexpr std::uint32_t kChargeSkillId = 56;
inline constexpr std::int32_t kChargeEffect = 192;

// The caster's motion for an attacking skill; none for a record that is not one. `variant` is
// any number (a random draw): the weapon tables use it modulo 4.
std::optional<std::uint32_t> AttackMotion(const SkillLevel& skill, bool allow341, std::uint8_t weaponKind,
                                          std::uint32_t variant);
// The caster's motion while a skill is cast: 88, 85 or 91.
std::uint32_t CastMotion(const SkillLevel& skill);

// The hit effect ids (effect table numbers).
std::vector<std::int32_t> HitEffectIds(std::uint8_t resultKind, HitPlace place);
std::vector<std::int32_t> HitEffectIdsForSkill(const SkillLevel& skill, std::uint8_t resultKind, bool toggleCheck,
                                               HitPlace place);
std::optional<std::int32_t> HitEffectIdForKind(std::uint8_t resultKind, HitPlace place);
std::optional<std::int32_t> HitEffectIdOnTarget(HitPlace place);

// One floating number of a skill hit: the value, the result kind, the slot it shows in (0-2,
// or 3-5 for a healing skill) and its colour index (255: the number's own).
struct SkillHitNumber
{
    std::uint32_t value = 0;
    std::uint8_t kind = 0;
    std::uint8_t slot = 0;
    std::uint8_t colour = 255;
    bool operator==(const SkillHitNumber&) const = default;
};

struct SkillHitNumbersPlan
{
    std::optional<std::int32_t> mainEffect;
    bool heal = false; // target type 2
    std::vector<SkillHitNumber> numbers;
    bool operator==(const SkillHitNumbersPlan&) const = default;
};

// Nothing for a result kind above 1 or for skill 415; else one number per non-zero value.
std::optional<SkillHitNumbersPlan> SkillHitNumbers(const SkillLevel& skill, std::uint8_t resultKind,
                                                   const std::array<std::uint32_t, 3>& values, HitPlace place);

// 0 for skill 193, 1 without a skill or for the NPC table's level 100, else 2.
std::uint8_t HitNumberStyle(std::uint16_t skillId, std::uint8_t level, bool hasSkill);

struct ResultHitFlagPair
{
    bool first = false;
    bool second = false;
    bool operator==(const ResultHitFlagPair&) const = default;
};
ResultHitFlagPair ResultHitFlags(std::uint16_t opcode, bool withSkill, const SkillLevel* skill, std::uint8_t resultKind);

// Predicates over a record. `hasKindOneEffect` tells whether the kind-1 effect table has an
// entry for the skill (its effect sound name).
std::uint8_t SkillHitKind(const SkillLevel& skill, bool skipToggles);
std::uint8_t SkillHitKindByResult(const SkillLevel& skill, std::uint8_t resultKind, bool skipToggles,
                                  bool hasKindOneEffect);
bool NeedsTargetRefresh(const SkillLevel& skill, std::uint8_t resultKind, bool hasKindOneEffect);
bool IsChargeSkill(const SkillLevel& skill);
bool IsWeaponSkill(const SkillLevel& skill);
bool IsSpecialMotionSkill(const SkillLevel& skill, bool allow341);
bool IsMagicOrOtherSkill(const SkillLevel& skill);

// The caster's motion for a result: motion 93 for a non-attack result (a player skill's
// effect kind not 23 whose record is not an attack), else the attack motion of the caster's
// weapon kind; none for a player skill of effect kind 23 or a record with no motion.
// Only 0x0511 and 0x0517 of a player skill (level not 100) are such results.
std::optional<std::uint32_t> SkillResultMotion(std::uint16_t opcode, const SkillLevel& skill, std::uint8_t weaponKind,
                                               std::uint32_t variant);

// What is known of one result (0x0511, 0x0512, 0x0517, 0x0518) besides its record.
struct SkillResultFacts
{
    std::uint16_t opcode = 0;
    std::uint8_t resultKind = 0;
    std::uint8_t extra = 0; // 0x0511's trailing byte
    HitPlace place = HitPlace::Other;
    bool casterKnown = false; // the own character or a character in view
    std::uint8_t weaponKind = 0;
    std::uint32_t variant = 0;
    std::array<std::uint32_t, 3> values{};
    bool hasKindOneEffect = false; // the kind-1 effect table has an entry for the skill
};

// How one result looks, decided in one place for the world's presentation step.
struct SkillResultLook
{
    std::optional<std::uint32_t> casterMotion;
    bool charge = false;
    // On the own character or a party member: the hit effects and the numbers.
    std::vector<std::int32_t> hitEffects;
    std::optional<SkillHitNumbersPlan> numbers;
    // A healing skill's value 0 shown at a target outside the party.
    bool valueAtTarget = false;
    // The caster's level-up mark shows again.
    bool refreshCaster = false;
    // A drain: whether it takes from the own character, and whether the caster gains (its
    // second triple shown at it).
    ResultHitFlagPair drain;
};
// Without a record only the hit effects of a result on the own character or the party remain.
SkillResultLook PlanSkillResultLook(const SkillResultFacts& facts, const SkillLevel* skill);

} // namespace native
