/*
 * Decides how a skill result is shown, from the skill record, the opcode, the result kind and a
 * few flags. PlanSkillResultLook gathers the parts: drain flags first, then, if there is a record,
 * the caster's motion, the hit effects and numbers, and the refresh. Motions run from
 * SkillResultMotion into AttackMotion, which ends in a table by weapon kind. The functions share
 * small tests of aim, attack kind and toggle mode; several rules overlap, so the order of the
 * checks inside a function is part of its result.
 */
#include "client/features/skills_party/skill_hit_presentation.h"

#include "client/features/skills_party/skill_effect_model.h"
#include "client/world/character_attachments.h"

namespace native
{
namespace
{

constexpr std::uint16_t kEffectKindHeal = 23;
constexpr std::uint16_t kEffectKindDrain = 22;

// Target kinds 1, 3 and 5 count as aimed at a single target. Kind 2, which SkillHitNumbers treats
// as healing, is not among them.
bool AimsAtOne(const SkillLevel& skill)
{
    const std::uint8_t t = SkillTargetKind(skill);
    return t == 1 || t == 3 || t == 5;
}

// Attack kinds 1 and 2 strike with the weapon. Kind 0 is no attack, and kinds from 3 up are tested
// separately by the callers.
bool WeaponClass(const SkillLevel& skill)
{
    const std::uint8_t c = SkillAttackKind(skill);
    return c == 1 || c == 2;
}

bool SpecialMotionId(std::uint16_t id, bool allow341) { return id == 38 || id == 156 || (allow341 && id == 341); }

// A toggle is passed over only when the caller asks for it, so the same record can give different
// results for different flags.
bool ToggleSkipped(const SkillLevel& skill, bool skip) { return skip && SkillPersistenceKind(skill) == 1; }

} // namespace

std::optional<std::uint32_t> AttackMotion(const SkillLevel& skill, bool allow341, std::uint8_t weaponKind,
                                          std::uint32_t variant)
{
    // Only a record that strikes one target has an attack motion.
    if (!IsWeaponSkill(skill) && !IsSpecialMotionSkill(skill, allow341))
        return std::nullopt;
    if (SkillAttackKind(skill) >= 3)
        return SkillMotionByte(skill) == 1 ? 90u : 87u;
    // This must come before the weapon table: with allow341 set, skill 341 passes both
    // IsWeaponSkill and this test, and would otherwise get a weapon motion instead of 102.
    if (IsSpecialMotionSkill(skill, allow341))
        return 102u;
    if (skill.skillId == kChargeSkillId)
        return 101u;
    const std::uint8_t motionByte = SkillMotionByte(skill);
    // A motion byte from 100 to 110 is itself the motion number and overrides the weapon; any
    // other value falls through to the table.
    if (motionByte >= 100 && motionByte <= 110)
        return motionByte;
    // Reduces any draw to 0-3, so weapon kind 7 with variant 7 gives 35 + 3 = 38.
    const std::uint32_t v = variant % 4;
    switch (weaponKind)
    {
    case 1:
    case 3:
    case 7:
        return 35 + v;
    case 2:
    case 4:
    case 8:
        return 24 + v;
    case 5:
        return 42 + v;
    case 6:
        return 49 + v;
    case 9:
        return 65 + v;
    case 10:
        return 79 + v;
    case 11:
    case 14:
        return 56u;
    case 12:
        // This kind has two motions, so variant 3 gives 60 + 1 = 61.
        return 60 + v % 2;
    case 13:
        return 31u;
    case 15:
        return 72 + v;
    default:
        return 1u;
    }
}

std::uint32_t CastMotion(const SkillLevel& skill)
{
    // The motion byte is tested before the target kind, so a record with byte 1 gives 88 whatever
    // it aims at.
    if (SkillMotionByte(skill) == 1)
        return 88;
    return SkillTargetKind(skill) == 1 ? 85u : 91u;
}

std::vector<std::int32_t> HitEffectIds(std::uint8_t resultKind, HitPlace place)
{
    switch (place)
    {
    case HitPlace::Player:
        return {1100, resultKind < 2 ? 1106 : 1108};
    case HitPlace::PartyMember:
        return {1300, resultKind <= 1 ? 1207 : 1208};
    default:
        return {};
    }
}

std::vector<std::int32_t> HitEffectIdsForSkill(const SkillLevel& skill, std::uint8_t resultKind, bool toggleCheck,
                                               HitPlace place)
{
    if (place == HitPlace::Other)
        return {};
    std::vector<std::int32_t> ids;
    // A skipped toggle loses the general effect but can still get the outcome effect below. With
    // result kind 0 or 1 its list is therefore empty.
    if (!ToggleSkipped(skill, toggleCheck))
        ids.push_back(place == HitPlace::Player ? 1100 : 1300);
    // Result kind 4 adds nothing here, whereas HitEffectIds, which has no record to go by, gives
    // it the same second effect as kinds 2 and 3.
    if (resultKind == 2 || resultKind == 3)
    {
        if (place == HitPlace::Player)
            ids.push_back(1108);
        else
        {
            const std::uint8_t t = SkillTargetKind(skill);
            ids.push_back(t >= 2 && t <= 4 ? 1208 : 1203);
        }
    }
    return ids;
}

std::optional<std::int32_t> HitEffectIdForKind(std::uint8_t resultKind, HitPlace place)
{
    // The id is the base plus the kind with no upper bound here. SkillHitNumbers passes only 0 or
    // 1, giving 1101 or 1102 for the player and 1200 or 1201 for the party.
    if (place == HitPlace::Player)
        return 1101 + resultKind;
    if (place == HitPlace::PartyMember)
        return 1200 + resultKind;
    return std::nullopt;
}

std::optional<std::int32_t> HitEffectIdOnTarget(HitPlace place)
{
    if (place == HitPlace::Player)
        return 1104;
    if (place == HitPlace::PartyMember)
        return 1205;
    return std::nullopt;
}

std::optional<SkillHitNumbersPlan> SkillHitNumbers(const SkillLevel& skill, std::uint8_t resultKind,
                                                   const std::array<std::uint32_t, 3>& values, HitPlace place)
{
    if (resultKind > 1 || skill.skillId == 415)
        return std::nullopt;
    SkillHitNumbersPlan plan;
    plan.heal = SkillTargetKind(skill) == 2;
    if (plan.heal)
        plan.mainEffect = HitEffectIdOnTarget(place);
    else
        plan.mainEffect = HitEffectIdForKind(resultKind, place);
    // A zero value leaves its slot empty and the others do not move up: {30, 0, 5} fills slots 0
    // and 2, or 3 and 5 when healing. All zeros still return a plan, with no numbers.
    for (std::uint8_t i = 0; i < 3; ++i)
        if (values[i] != 0)
            plan.numbers.push_back({values[i], resultKind, static_cast<std::uint8_t>(plan.heal ? i + 3 : i), 255});
    return plan;
}

std::uint8_t HitNumberStyle(std::uint16_t skillId, std::uint8_t level, bool hasSkill)
{
    if (skillId == 193)
        return 0;
    if (!hasSkill || level == 100)
        return 1;
    return 2;
}

ResultHitFlagPair ResultHitFlags(std::uint16_t opcode, bool withSkill, const SkillLevel* skill, std::uint8_t resultKind)
{
    // Without a skill the opcode alone decides. With one, a missing record, level 100, another
    // attack kind or result kind 4 clears both flags, even for 0x0512.
    if (!withSkill)
        return {opcode == 0x0512, false};
    if (skill != nullptr && skill->level != 100 && SkillAttackKind(*skill) == 1 && resultKind != 4)
        return {opcode == 0x0512, true};
    return {};
}

std::uint8_t SkillHitKind(const SkillLevel& skill, bool skipToggles)
{
    // Healing is tested ahead of the toggle and aim checks, since a healing record need not aim at
    // one target and would otherwise end as 0.
    if (SkillEffectKindOf(skill) == kEffectKindHeal)
        return 1;
    if (ToggleSkipped(skill, skipToggles) || !AimsAtOne(skill))
        return 0;
    if (WeaponClass(skill) && !SpecialMotionId(skill.skillId, true))
        return SkillEffectKindOf(skill) == kEffectKindDrain ? 2 : 3;
    return 0;
}

std::uint8_t SkillHitKindByResult(const SkillLevel& skill, std::uint8_t resultKind, bool skipToggles,
                                  bool hasKindOneEffect)
{
    if (resultKind > 4)
        return 0;
    if (SkillEffectKindOf(skill) == kEffectKindHeal)
        return 1;
    if (ToggleSkipped(skill, skipToggles))
        return 0;
    // A spell at one target returns here in either case, so the target kind 2 rule below never
    // sees it. The 3 returned there has another meaning than SkillHitKind's 3.
    if (AimsAtOne(skill) && SkillAttackKind(skill) >= 3)
        return resultKind != 4 && !hasKindOneEffect ? 2 : 0;
    if (SkillTargetKind(skill) == 2 && resultKind < 2)
        return 3;
    return 0;
}

bool NeedsTargetRefresh(const SkillLevel& skill, std::uint8_t resultKind, bool hasKindOneEffect)
{
    return AimsAtOne(skill) && SkillAttackKind(skill) >= 3 && SkillEffectKindOf(skill) != kEffectKindHeal &&
           resultKind != 4 && !hasKindOneEffect;
}

bool IsChargeSkill(const SkillLevel& skill)
{
    return AimsAtOne(skill) && WeaponClass(skill) && skill.skillId == kChargeSkillId;
}

bool IsWeaponSkill(const SkillLevel& skill)
{
    if (!AimsAtOne(skill))
        return false;
    // Spells count as weapon skills whatever their id; 38 and 156 are left out only for attack
    // kinds 1 and 2. Skill 341 stays in.
    return SkillAttackKind(skill) >= 3 || (WeaponClass(skill) && skill.skillId != 38 && skill.skillId != 156);
}

bool IsSpecialMotionSkill(const SkillLevel& skill, bool allow341)
{
    return AimsAtOne(skill) && WeaponClass(skill) && SpecialMotionId(skill.skillId, allow341);
}

bool IsMagicOrOtherSkill(const SkillLevel& skill)
{
    return SkillEffectKindOf(skill) != kEffectKindHeal && (!AimsAtOne(skill) || SkillAttackKind(skill) == 0);
}

std::optional<std::uint32_t> SkillResultMotion(std::uint16_t opcode, const SkillLevel& skill, std::uint8_t weaponKind,
                                               std::uint32_t variant)
{
    // Level 100 marks an NPC record, which skips both rules below and goes straight to
    // AttackMotion, as do 0x0512 and 0x0518.
    const bool playerSkill = (opcode == 0x0511 || opcode == 0x0517) && skill.level != 100;
    if (playerSkill && SkillEffectKindOf(skill) == kEffectKindHeal)
        return std::nullopt;
    if (playerSkill && IsMagicOrOtherSkill(skill))
        return kNonAttackSkillMotion;
    return AttackMotion(skill, false, weaponKind, variant);
}

SkillResultLook PlanSkillResultLook(const SkillResultFacts& facts, const SkillLevel* skill)
{
    SkillResultLook look;
    const std::uint16_t op = facts.opcode;
    const bool onCharacter = op == 0x0511 || op == 0x0512;
    // The result's extra byte switches a toggle skill: its hits then show nothing of the toggle.
    const bool skipToggles = facts.extra != 0;
    // Filled before the record check because an unknown caster needs no record: 0x0512 then still
    // sets the first flag.
    if (op == 0x0512 || op == 0x0518)
        look.drain = ResultHitFlags(op, facts.casterKnown, skill, facts.resultKind);
    if (skill == nullptr)
    {
        // Without its record a hit on the own character or a party member still shows.
        if (onCharacter)
            look.hitEffects = HitEffectIds(facts.resultKind, facts.place);
        return look;
    }
    look.casterMotion = SkillResultMotion(op, *skill, facts.weaponKind, facts.variant);
    look.charge = IsChargeSkill(*skill);
    if (onCharacter && facts.place != HitPlace::Other)
    {
        look.hitEffects = HitEffectIdsForSkill(*skill, facts.resultKind, skipToggles, facts.place);
        look.numbers = SkillHitNumbers(*skill, facts.resultKind, facts.values, facts.place);
    }
    const bool playerSkill = skill->level != 100;
    // A healing skill's value on anyone else shows at its target (the own character and the
    // party see theirs with the hit numbers above).
    look.valueAtTarget = op == 0x0511 && playerSkill && facts.place == HitPlace::Other && facts.values[0] != 0 &&
                         SkillHitKind(*skill, skipToggles) == 1;
    // The caster shows again what a new level gave it on its next telling blow.
    if (op == 0x0511 && playerSkill)
    {
        // Hit kind 3, a target kind 2 skill that does not heal by effect kind 23, does not refresh
        // the caster.
        const std::uint8_t hit = SkillHitKindByResult(*skill, facts.resultKind, skipToggles, facts.hasKindOneEffect);
        look.refreshCaster = hit == 1 || hit == 2;
    }
    else if (op == 0x0517)
    {
        // Unlike the 0x0511 branch, this one looks at neither the level nor the toggle switch, so
        // NPC records can refresh as well.
        look.refreshCaster = SkillEffectKindOf(*skill) == kEffectKindHeal ||
                             NeedsTargetRefresh(*skill, facts.resultKind, facts.hasKindOneEffect);
    }
    return look;
}

} // namespace native
