/*
 * Checks the skill hit decisions and the charge movement against fixed expected numbers. Record
 * builds a skill from just the roles the rules look at, and the first tests feed such records to
 * the single functions: motions, effect ids, numbers, flags and predicates.
 * ResultLookGathersItsParts then runs whole results through PlanSkillResultLook to see those rules
 * combined. The last two tests drive a ChargeMove step by step, with the test itself applying the
 * returned movement to the position.
 */
#include "client/features/skills_party/skill_charge.h"
#include "client/features/skills_party/skill_hit_presentation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace native
{
namespace
{

// A record by its roles: target type, attack class, effect kind, toggle mode, motion byte.
SkillLevel Record(std::uint16_t id, std::uint8_t targetType, std::uint8_t attackClass, std::uint16_t effectKind = 0,
                  std::uint8_t toggle = 0, std::uint8_t motionByte = 0, std::uint8_t level = 1)
{
    // The parameters are named by role and the fields are not: target type goes to hitType, attack
    // class to attackForm, toggle to buffFlag and motion byte to voiceKind. Pass level 100 to get
    // an NPC record.
    SkillLevel s;
    s.skillId = id;
    s.level = level;
    s.hitType = targetType;
    s.attackForm = attackClass;
    s.effectKind = effectKind;
    s.buffFlag = toggle;
    s.voiceKind = motionByte;
    return s;
}

TEST(SkillHitPresentation, AttackMotionFollowsClassSkillAndWeapon)
{
    struct Case
    {
        const char* name;
        SkillLevel skill;
        bool allow341;
        std::uint8_t weapon;
        std::uint32_t variant;
        std::optional<std::uint32_t> motion;
    };
    // The rows follow the order of the checks in AttackMotion: no motion at all, spells, fixed
    // skill ids, the motion byte, then the weapon table. Skill 341 appears twice with the flag
    // changed; when not allowed it takes weapon kind 1 with variant 2, so 35 + 2 = 37.
    const Case cases[] = {
        {"not aimed at one", Record(10, 2, 1), false, 1, 0, std::nullopt},
        {"no attack class", Record(10, 1, 0), false, 1, 0, std::nullopt},
        {"spell", Record(10, 3, 3), false, 1, 0, 87u},
        {"spell, motion byte 1", Record(10, 5, 4, 0, 0, 1), false, 1, 0, 90u},
        {"skill 38", Record(38, 1, 1), false, 1, 0, 102u},
        {"skill 341 allowed", Record(341, 1, 2), true, 1, 0, 102u},
        {"skill 341 not allowed: the weapon's", Record(341, 1, 2), false, 1, 2, 37u},
        {"charge", Record(56, 1, 1), false, 1, 0, 101u},
        {"motion byte 105", Record(10, 1, 1, 0, 0, 105), false, 1, 0, 105u},
        {"sword-like variant 7", Record(10, 1, 1), false, 7, 7, 38u},
        {"kind 12 variant 3", Record(10, 1, 1), false, 12, 3, 61u},
        {"kind 13 any variant", Record(10, 1, 1), false, 13, 2, 31u},
        {"kind 14", Record(10, 1, 1), false, 14, 1, 56u},
        {"kind 15", Record(10, 1, 1), false, 15, 1, 73u},
        {"kind 16", Record(10, 1, 1), false, 16, 0, 1u},
        {"no weapon", Record(10, 1, 1), false, 0, 0, 1u},
    };
    // The row's name is added to a failure message, since the line number is the same for all
    // rows.
    for (const Case& c : cases)
        EXPECT_EQ(c.motion, AttackMotion(c.skill, c.allow341, c.weapon, c.variant)) << c.name;
    // Target type 2 alone would give 91; the motion byte 1 wins.
    EXPECT_EQ(88u, CastMotion(Record(10, 2, 3, 0, 0, 1)));
    EXPECT_EQ(85u, CastMotion(Record(10, 1, 3)));
    EXPECT_EQ(91u, CastMotion(Record(10, 3, 3)));
}

TEST(SkillHitPresentation, ResultMotionIs93ForNonAttacksAndNoneForHealing)
{
    // Two ways to be a non-attack: target type 2 is not aimed at one, and attack class 0 strikes
    // nothing.
    EXPECT_EQ(93u, SkillResultMotion(0x0511, Record(10, 2, 1), 1, 0));
    EXPECT_EQ(93u, SkillResultMotion(0x0517, Record(10, 1, 0), 1, 0));
    // This record would have a weapon motion by its aim and class, but effect kind 23 is tested
    // first and leaves none.
    EXPECT_EQ(std::nullopt, SkillResultMotion(0x0511, Record(10, 1, 1, 23), 1, 0));
    // Weapon kind 1 with variant 1: 35 + 1 = 36.
    EXPECT_EQ(36u, SkillResultMotion(0x0511, Record(10, 1, 1), 1, 1));
    // A drain result is always the weapon's motion, and so is an NPC skill's.
    EXPECT_EQ(std::nullopt, SkillResultMotion(0x0512, Record(10, 2, 1), 1, 0));
    EXPECT_EQ(87u, SkillResultMotion(0x0511, Record(10, 1, 3, 0, 0, 0, 100), 1, 0));
}

TEST(SkillHitPresentation, WeaponKindOfFixedTypesAndCategories)
{
    // The results are the weapon kinds AttackMotion switches on, so item type 180 gives kind 15
    // and with it motions 72 to 75. Kind 0 falls to that switch's default, motion 1.
    EXPECT_EQ(0, ItemTypeWeaponKind(0));
    EXPECT_EQ(15, ItemTypeWeaponKind(180));
    EXPECT_EQ(1, ItemTypeWeaponKind(181));
    EXPECT_EQ(2, ItemTypeWeaponKind(182));
    EXPECT_EQ(14, ItemTypeWeaponKind(183));
    EXPECT_EQ(13, ItemTypeWeaponKind(184));
    EXPECT_EQ(5, ItemTypeWeaponKind(5));
    EXPECT_EQ(1, ItemTypeWeaponKind(45)); // shares kind 1's category
    EXPECT_EQ(0, ItemTypeWeaponKind(20)); // armour is no weapon
}

TEST(SkillHitPresentation, HitEffectIdsByPlaceAndKind)
{
    // The second effect changes between result kinds 1 and 2, for the player and the party alike.
    EXPECT_EQ((std::vector<std::int32_t>{1100, 1106}), HitEffectIds(1, HitPlace::Player));
    EXPECT_EQ((std::vector<std::int32_t>{1100, 1108}), HitEffectIds(2, HitPlace::Player));
    EXPECT_EQ((std::vector<std::int32_t>{1300, 1207}), HitEffectIds(1, HitPlace::PartyMember));
    EXPECT_EQ((std::vector<std::int32_t>{1300, 1208}), HitEffectIds(3, HitPlace::PartyMember));
    EXPECT_TRUE(HitEffectIds(0, HitPlace::Other).empty());

    const SkillLevel toggle = Record(10, 1, 1, 0, 1);
    // With the toggle check on, 1100 is dropped and the outcome effect for kind 2 remains. With it
    // off and kind 0, the next line gets the reverse.
    EXPECT_EQ((std::vector<std::int32_t>{1108}), HitEffectIdsForSkill(toggle, 2, true, HitPlace::Player));
    EXPECT_EQ((std::vector<std::int32_t>{1100}), HitEffectIdsForSkill(toggle, 0, false, HitPlace::Player));
    EXPECT_EQ((std::vector<std::int32_t>{1300, 1208}),
              HitEffectIdsForSkill(Record(10, 3, 1), 3, true, HitPlace::PartyMember));
    // Target type 5 lies outside the range 2 to 4, so the party's outcome effect is 1203 instead
    // of 1208.
    EXPECT_EQ((std::vector<std::int32_t>{1300, 1203}),
              HitEffectIdsForSkill(Record(10, 5, 1), 2, true, HitPlace::PartyMember));
    // The kind is added to the base: 1101 + 2 for the player, 1200 + 1 for a party member.
    EXPECT_EQ(1103, HitEffectIdForKind(2, HitPlace::Player));
    EXPECT_EQ(1201, HitEffectIdForKind(1, HitPlace::PartyMember));
    EXPECT_EQ(std::nullopt, HitEffectIdOnTarget(HitPlace::Other));
}

TEST(SkillHitPresentation, NumbersOnePerValueInTheirSlots)
{
    // A healing skill shows its one value in slot 4 under the target's own effect.
    const auto heal = SkillHitNumbers(Record(10, 2, 0), 0, {0, 120, 0}, HitPlace::Player);
    ASSERT_TRUE(heal);
    EXPECT_TRUE(heal->heal);
    EXPECT_EQ(1104, heal->mainEffect);
    EXPECT_EQ((std::vector<SkillHitNumber>{{120, 0, 4, 255}}), heal->numbers);

    // The middle value is zero, so 30 stays in slot 0 and 5 in slot 2; the slots are not closed
    // up.
    const auto hit = SkillHitNumbers(Record(10, 1, 1), 1, {30, 0, 5}, HitPlace::PartyMember);
    ASSERT_TRUE(hit);
    EXPECT_EQ(1201, hit->mainEffect);
    EXPECT_EQ((std::vector<SkillHitNumber>{{30, 1, 0, 255}, {5, 1, 2, 255}}), hit->numbers);
    // On a stranger there is still a plan, just without a main effect. That the plan exists
    // matters here, because the arrow reads straight through the optional.
    EXPECT_EQ(std::nullopt, SkillHitNumbers(Record(10, 1, 1), 1, {30, 0, 0}, HitPlace::Other)->mainEffect);

    // Result kind 2 and skill 415 give no plan at all, while three zero values give a plan with an
    // empty list. Callers can tell the two apart.
    EXPECT_EQ(std::nullopt, SkillHitNumbers(Record(10, 1, 1), 2, {30, 0, 0}, HitPlace::Player));
    EXPECT_EQ(std::nullopt, SkillHitNumbers(Record(415, 1, 1), 0, {30, 0, 0}, HitPlace::Player));
    EXPECT_TRUE(SkillHitNumbers(Record(10, 1, 1), 0, {0, 0, 0}, HitPlace::Player)->numbers.empty());

    // Skill 193 is checked before the missing skill, so it gives 0 here and not 1.
    EXPECT_EQ(0, HitNumberStyle(193, 1, false));
    EXPECT_EQ(1, HitNumberStyle(10, 1, false));
    EXPECT_EQ(1, HitNumberStyle(10, 100, true));
    EXPECT_EQ(2, HitNumberStyle(10, 1, true));
}

TEST(SkillHitPresentation, ResultFlagsAndPredicates)
{
    const SkillLevel weapon = Record(10, 1, 1);
    // With no skill the opcode alone sets the first flag. The following cases need a record of
    // attack class 1, and result kind 4 or a null record clears both flags.
    EXPECT_EQ((ResultHitFlagPair{true, false}), ResultHitFlags(0x0512, false, nullptr, 0));
    EXPECT_EQ((ResultHitFlagPair{false, true}), ResultHitFlags(0x0511, true, &weapon, 0));
    EXPECT_EQ((ResultHitFlagPair{}), ResultHitFlags(0x0512, true, &weapon, 4));
    EXPECT_EQ((ResultHitFlagPair{}), ResultHitFlags(0x0512, true, nullptr, 0));

    // Effect kind 23 decides before the aim does: target type 2 would otherwise give 0.
    EXPECT_EQ(1, SkillHitKind(Record(10, 2, 0, 23), true));
    // The same toggle record twice: skipped it gives 0, not skipped it is an ordinary weapon hit,
    // 3.
    EXPECT_EQ(0, SkillHitKind(Record(10, 1, 1, 0, 1), true));
    EXPECT_EQ(3, SkillHitKind(Record(10, 1, 1, 0, 1), false));
    EXPECT_EQ(2, SkillHitKind(Record(10, 3, 2, 22), false));
    EXPECT_EQ(0, SkillHitKind(Record(38, 1, 1), false));
    EXPECT_EQ(0, SkillHitKind(Record(10, 2, 1), false));

    const SkillLevel spell = Record(10, 1, 3);
    // Result kinds above 4 give 0 for any record. Kind 4 also gives 0 for a spell, as does an
    // entry in the kind-1 effect table.
    EXPECT_EQ(0, SkillHitKindByResult(spell, 5, false, false));
    EXPECT_EQ(2, SkillHitKindByResult(spell, 1, false, false));
    EXPECT_EQ(0, SkillHitKindByResult(spell, 4, false, false));
    EXPECT_EQ(0, SkillHitKindByResult(spell, 1, false, true));
    EXPECT_EQ(3, SkillHitKindByResult(Record(10, 2, 0), 1, false, false));
    EXPECT_EQ(0, SkillHitKindByResult(Record(10, 2, 0), 2, false, false));
    EXPECT_TRUE(NeedsTargetRefresh(spell, 0, false));
    EXPECT_FALSE(NeedsTargetRefresh(spell, 0, true));

    EXPECT_TRUE(IsChargeSkill(Record(56, 3, 2)));
    EXPECT_FALSE(IsChargeSkill(Record(56, 2, 2)));
    // A class 3 spell counts as a weapon skill, which is how it reaches its motion 87 in
    // AttackMotion.
    EXPECT_TRUE(IsWeaponSkill(spell));
    EXPECT_FALSE(IsWeaponSkill(Record(156, 1, 1)));
    EXPECT_TRUE(IsSpecialMotionSkill(Record(341, 5, 1), true));
    EXPECT_FALSE(IsSpecialMotionSkill(Record(341, 5, 1), false));
    EXPECT_TRUE(IsMagicOrOtherSkill(Record(10, 2, 3)));
    // Only the effect kind differs from the line above: 23 takes a healing skill out of this
    // group.
    EXPECT_FALSE(IsMagicOrOtherSkill(Record(10, 2, 3, 23)));
}

// One result's look: the caster's motion, the hit effects and numbers on the own character or
// the party, the caster's refresh and a drain's two sides, each from its own rule.
TEST(SkillHitPresentation, ResultLookGathersItsParts)
{
    // These defaults feed the numbers expected below: weapon kind 2 with variant 1 gives motion 24
    // + 1 = 25, and the values {30, 0, 5} give two floating numbers.
    const auto facts = [](std::uint16_t op, std::uint8_t kind, HitPlace place, std::uint8_t extra = 0)
    {
        SkillResultFacts f;
        f.opcode = op;
        f.resultKind = kind;
        f.extra = extra;
        f.place = place;
        f.casterKnown = true;
        f.weaponKind = 2;
        f.variant = 1;
        f.values = {30, 0, 5};
        return f;
    };
    // A spell on the own character: cast motion 87, effects 1100 and the numbers' 1101, the
    // caster refreshed (a spell with no kind-1 effect entry).
    const SkillLevel spell = Record(12, 1, 3);
    SkillResultLook look = PlanSkillResultLook(facts(0x0511, 0, HitPlace::Player), &spell);
    EXPECT_EQ(look.casterMotion, 87u);
    // Result kind 0 adds no outcome effect, so 1101 appears only as the main effect of the
    // numbers.
    EXPECT_EQ(look.hitEffects, (std::vector<std::int32_t>{1100}));
    ASSERT_TRUE(look.numbers.has_value());
    EXPECT_EQ(look.numbers->mainEffect, 1101);
    EXPECT_EQ(look.numbers->numbers.size(), 2u);
    EXPECT_TRUE(look.refreshCaster);
    EXPECT_FALSE(look.charge);
    // The same on a stranger: no effects, no numbers; with a kind-1 effect entry no refresh.
    SkillResultFacts stranger = facts(0x0511, 0, HitPlace::Other);
    stranger.hasKindOneEffect = true;
    look = PlanSkillResultLook(stranger, &spell);
    EXPECT_TRUE(look.hitEffects.empty());
    EXPECT_FALSE(look.numbers.has_value());
    EXPECT_FALSE(look.refreshCaster);
    // A switched toggle skill on a party member shows only its outcome effect.
    const SkillLevel toggle = Record(20, 2, 0, 0, 1);
    look = PlanSkillResultLook(facts(0x0511, 2, HitPlace::PartyMember, 1), &toggle);
    // The extra byte 1 turns the toggle check on and drops 1300. Target type 2 with result kind 2
    // leaves 1208.
    EXPECT_EQ(look.hitEffects, (std::vector<std::int32_t>{1208}));
    // A healing skill (effect kind 23) on a stranger shows its value there; its caster plays
    // nothing.
    const SkillLevel heal = Record(21, 2, 0, 23);
    look = PlanSkillResultLook(facts(0x0511, 0, HitPlace::Other), &heal);
    // Needs a first value other than zero, here 30, as well as a target outside the party.
    EXPECT_TRUE(look.valueAtTarget);
    EXPECT_FALSE(look.casterMotion.has_value());
    EXPECT_TRUE(look.refreshCaster);
    // A weapon drain on the own character takes and gives; from an unknown caster it only takes.
    const SkillLevel drain = Record(30, 1, 1);
    look = PlanSkillResultLook(facts(0x0512, 0, HitPlace::Player), &drain);
    // The first flag comes from the opcode 0x0512, the second from attack class 1 with a result
    // kind other than 4.
    EXPECT_EQ(look.drain, (ResultHitFlagPair{true, true}));
    EXPECT_EQ(look.casterMotion, 25u);
    SkillResultFacts unknown = facts(0x0512, 0, HitPlace::Player);
    unknown.casterKnown = false;
    EXPECT_EQ(PlanSkillResultLook(unknown, &drain).drain, (ResultHitFlagPair{true, false}));
    // A monster result: the charge, and a knock-class refresh.
    const SkillLevel charge = Record(56, 1, 1);
    look = PlanSkillResultLook(facts(0x0517, 0, HitPlace::Other), &charge);
    EXPECT_TRUE(look.charge);
    EXPECT_EQ(look.casterMotion, 101u);
    // The charge has attack class 1, and on 0x0517 a refresh needs class 3 or higher, or healing.
    // The spell below has class 3.
    EXPECT_FALSE(look.refreshCaster);
    EXPECT_TRUE(PlanSkillResultLook(facts(0x0517, 0, HitPlace::Other), &spell).refreshCaster);
    // Without its record a hit on the own character still shows its effects, and nothing else.
    look = PlanSkillResultLook(facts(0x0511, 3, HitPlace::Player), nullptr);
    // These come from HitEffectIds, which needs no record; result kind 3 picks 1108.
    EXPECT_EQ(look.hitEffects, (std::vector<std::int32_t>{1100, 1108}));
    EXPECT_FALSE(look.casterMotion.has_value());
    EXPECT_FALSE(look.numbers.has_value());
}

TEST(SkillCharge, WaitsThenRunsAndEndsWithinAStep)
{
    ChargeMove charge;
    std::array<float, 3> position{0.0f, 0.0f, 0.0f};
    charge.start({0.0f, 0.0f, 5.0f}, 7, 9);
    const float dt = 1.0f / 60.0f;
    int waiting = 0, moving = 0, marks = 0;
    // The bound ends the loop even if the charge never does; the check on charge.active afterwards
    // then fails.
    for (int frame = 0; frame < 100; ++frame)
    {
        const ChargeStep s = charge.step(position, dt, false, 7, 9);
        if (!s.active)
            break;
        marks += s.passedThreeTenths ? 1 : 0;
        EXPECT_TRUE(s.hasDirection);
        if (s.move[1] == 0.0f && moving == 0)
            ++waiting;
        else if (s.move[1] != 0.0f)
        {
            ++moving;
            EXPECT_NEAR(100.0f * dt, s.move[1], 1e-4f);
            // The target lies along the third axis, so the forward distance in move[1] is added
            // there. The next step sees the shorter way left.
            position[2] += s.move[1];
        }
    }
    EXPECT_FALSE(charge.active);
    // At 60 frames a second this is a wait of about a third of a second before the first movement.
    EXPECT_GE(waiting, 20);
    EXPECT_LE(waiting, 22);
    EXPECT_EQ(2, moving); // 5 -> 3.33 -> 1.67, then within a step: it ends
    EXPECT_EQ(1, marks);
    // One step covers 100 / 60, about 1.67, so the charge stops short of its target by less than
    // that plus a small tolerance.
    EXPECT_LT(5.0f - position[2], 100.0f * dt + 0.005f);
}

TEST(SkillCharge, ANewMotionOrAHoldEndsIt)
{
    ChargeMove charge;
    charge.start({10.0f, 0.0f, 0.0f}, 1, 1);
    EXPECT_TRUE(charge.step({}, 0.01f, false, 1, 1).active);
    // The fourth argument no longer matches the 1 given to start, and that alone ends the charge.
    EXPECT_FALSE(charge.step({}, 0.01f, false, 2, 1).active);
    EXPECT_FALSE(charge.active);
    charge.start({10.0f, 0.0f, 0.0f}, 1, 1);
    EXPECT_FALSE(charge.step({}, 0.01f, true, 1, 1).active);
    // Letting go of the hold does not resume the charge: once ended, it stays inactive until start
    // is called again.
    EXPECT_FALSE(charge.step({}, 0.01f, false, 1, 1).active);
}

} // namespace
} // namespace native
