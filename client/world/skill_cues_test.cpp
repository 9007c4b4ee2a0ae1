/*
 * Pins the skill cue functions to concrete numbers. Small factories build a skill record and the
 * facts of one use, and the tests change single fields before passing both to the plan builders.
 * The effect id tables come first, then the gates that empty a plan, the buff phases, and the
 * ordinary magic and weapon plans with their sounds. The last test covers the ready cue, the hand
 * bone pairs and the hand matrices. The tests share no state, so they can run in any order.
 */
#include "client/world/skill_cues.h"

#include <gtest/gtest.h>

#include <cmath>

namespace native
{
namespace
{

// The spread is fixed at 6, and fields not set here keep their defaults; a test that needs
// buffFlag or voiceKind sets it on the returned copy.
SkillLevel CueSkill(std::uint16_t id, std::uint8_t type, std::uint8_t form, std::uint8_t area = 0)
{
    SkillLevel skill;
    skill.skillId = id;
    skill.hitType = type;
    skill.attackForm = form;
    skill.areaKind = area;
    skill.areaSpread = 6;
    return skill;
}

// Leaves the own-side flags, buff phase and weapon kind at their defaults, which the buff test
// uses as its stranger on a stranger.
SkillUseFacts CueFacts(std::uint8_t result, std::uint8_t level)
{
    SkillUseFacts facts;
    facts.resultKind = result;
    facts.level = level;
    return facts;
}

TEST(SkillCues, EffectTablesByVariant)
{
    struct Row
    {
        std::uint16_t skill;
        std::uint8_t variant;
        std::int32_t hit, cast, missile, buff;
    };
    // A -1 means that the skill has no effect of that sort. Skill 47 shows why the variant
    // matters: its hit goes from 77 to 104 and its cast from 21 to 37, while its buff stays 77.
    const Row rows[] = {
        {29, 0, 104, 20, 56, -1},  {47, 0, 77, 21, -1, 77},   {47, 1, 104, 37, -1, 77},  {52, 1, 85, 37, -1, 77},
        {415, 0, 231, 258, 259, -1}, {415, 1, 104, 37, 59, -1}, {56, 0, -1, 37, -1, -1}, {341, 0, -1, 237, -1, -1},
        {401, 0, -1, 37, -1, 253}, {1, 1, -1, 37, -1, -1},
    };
    for (const Row& r : rows)
    {
        // Puts the variant in the last digit of the trace, so a failure in skill 415 variant 1
        // reads 4151.
        SCOPED_TRACE(r.skill * 10 + r.variant);
        EXPECT_EQ(SkillEffectId(r.skill, r.variant), r.hit);
        EXPECT_EQ(SkillCastEffectId(r.skill, r.variant), r.cast);
        EXPECT_EQ(SkillMissileEffectId(r.skill, r.variant), r.missile);
        EXPECT_EQ(SkillBuffEffectId(r.skill, r.variant), r.buff);
    }
}

TEST(SkillCues, LevelAndResultGates)
{
    // Level 100 empties both plans, but result 5 empties only the ordinary one; the direct builder
    // still gives cues for it.
    const SkillLevel skill = CueSkill(29, 1, 0);
    EXPECT_TRUE(BuildSkillCues(skill, CueFacts(0, 100)).cues.empty());
    EXPECT_TRUE(BuildDirectSkillCues(skill, CueFacts(0, 100)).cues.empty());
    EXPECT_TRUE(BuildSkillCues(skill, CueFacts(5, 3)).cues.empty());
    EXPECT_FALSE(BuildDirectSkillCues(skill, CueFacts(5, 3)).cues.empty());
}

TEST(SkillCues, BuffPhasesShowOnlyForTheOwnSide)
{
    SkillLevel buff = CueSkill(47, 2, 0);
    buff.buffFlag = 1;
    SkillUseFacts facts = CueFacts(0, 2);
    facts.buffPhase = 1;
    EXPECT_TRUE(BuildSkillCues(buff, facts).cues.empty()); // a stranger on a stranger
    facts.casterIsOwn = 1;
    facts.targetIsOwn = 1;
    const SkillCueList starts = BuildSkillCues(buff, facts);
    // An ASSERT, because the next line indexes the list and must not run on an empty one.
    ASSERT_EQ(starts.cues.size(), 1u);
    // Level 2 gives a last field of 1, as level 3 gives 2 in the heal plan below: one less than
    // the level.
    EXPECT_EQ(starts.cues[0], (SkillCue{0, 0, 77, 1}));
    facts.buffPhase = 7;
    const SkillCueList ends = BuildSkillCues(buff, facts);
    ASSERT_EQ(ends.cues.size(), 1u);
    EXPECT_EQ(ends.cues[0].type, 3);
    EXPECT_EQ(ends.cues[0].group, 0);
    // Phase 2 shows nothing even with both sides own, so the empty plan here comes from the phase
    // and not from the side check.
    facts.buffPhase = 2;
    EXPECT_TRUE(BuildSkillCues(buff, facts).cues.empty());
    facts.buffPhase = 0; // falls through to the ordinary rules
    EXPECT_FALSE(BuildSkillCues(buff, facts).cues.empty());
}

TEST(SkillCues, DefaultMagicAndWeaponFamilies)
{
    // Type 2 without an attack form: the cast, the hit on the target (a character: a second
    // late), the attack voice and the heal sound on the target.
    const SkillCueList heal = BuildSkillCues(CueSkill(29, 2, 0), CueFacts(1, 3));
    ASSERT_EQ(heal.cues.size(), 2u);
    EXPECT_EQ(heal.cues[0], (SkillCue{1, 0, 20, 0}));
    SkillCue onTarget{0, 1, 104, 2};
    onTarget.start = 1.0f;
    EXPECT_EQ(heal.cues[1], onTarget);
    EXPECT_TRUE(heal.resetHandEffectState);
    EXPECT_EQ(heal.sounds, (std::vector<SkillSoundCue>{{38, std::nullopt, false}, {47, std::nullopt, true}}));

    // A magic skill with a missile launches it; the release of skill 184 with voice kind 1
    // plays cue 36 and never looks at the area table.
    const SkillCueList bolt = BuildSkillCues(CueSkill(29, 1, 3), CueFacts(0, 2));
    // The missile effect 56 is the one the table test lists for skill 29, variant 0.
    ASSERT_EQ(bolt.cues.size(), 2u);
    EXPECT_EQ(bolt.cues[1].type, 4);
    EXPECT_EQ(bolt.cues[1].missileEffect, 56);
    EXPECT_EQ(bolt.cues[1].missileKind, 2);
    SkillLevel meteor = CueSkill(184, 1, 3, 1);
    meteor.voiceKind = 1;
    const SkillCueList released = BuildSkillCues(meteor, CueFacts(4, 2));
    ASSERT_FALSE(released.sounds.empty());
    EXPECT_EQ(released.sounds[0], (SkillSoundCue{36, std::nullopt, false}));

    // Release with area 7 at a character: no cue for skills other than 53, 68, 71, the sound stays.
    const SkillCueList area = BuildSkillCues(CueSkill(52, 1, 3, 7), CueFacts(4, 2));
    EXPECT_EQ(area.cues.size(), 1u);
    EXPECT_EQ(area.sounds.back(), (SkillSoundCue{0, std::string("ef_dmg_wind01.wav"), true}));
    SkillUseFacts ground = CueFacts(4, 2);
    const SkillCueList hail = BuildSkillCues(CueSkill(53, 1, 3, 7), ground);
    ASSERT_EQ(hail.cues.size(), 2u);
    EXPECT_EQ(hail.cues[1].type, 5);
    // The height is a double widened from a float, about -0.89999998, so comparing it with the
    // double literal -0.9 would fail.
    EXPECT_EQ(hail.cues[1].height, static_cast<double>(-0.9f));

    // Weapon skills: a bow (kind 13) shoots the skill's missile; skill 38 spins.
    SkillUseFacts bow = CueFacts(0, 1);
    bow.casterWeaponKind = 13;
    const SkillCueList shot = BuildSkillCues(CueSkill(29, 1, 1), bow);
    ASSERT_EQ(shot.cues.size(), 2u);
    EXPECT_EQ(shot.cues[1].missileKind, 4);
    EXPECT_EQ(shot.sounds, (std::vector<SkillSoundCue>{{46, std::nullopt, false}}));
    const SkillCueList spin = BuildSkillCues(CueSkill(38, 1, 2), CueFacts(0, 1));
    EXPECT_EQ(spin.sounds, (std::vector<SkillSoundCue>{{0, std::string("ef_in_spin01.wav"), false}}));
}

TEST(SkillCues, ReadyCueAndHandBones)
{
    SkillLevel skill = CueSkill(29, 1, 0);
    skill.voiceKind = 1;
    EXPECT_EQ(SkillReadyCue(skill, 0), (SkillReadyCueRecord{35, 20, 1}));
    skill.voiceKind = 0;
    EXPECT_EQ(SkillReadyCue(skill, 0).cueId, 33);
    skill.hitType = 2;
    // The two 37s are different things: the first is the sound cue id, the second the cast effect.
    EXPECT_EQ(SkillReadyCue(skill, 1), (SkillReadyCueRecord{37, 37, 1}));

    using Pair = std::pair<std::uint8_t, std::uint8_t>;
    EXPECT_EQ(HandBonePair(2, 4, 0), Pair(22, 14));
    EXPECT_EQ(HandBonePair(2, 4, 1), Pair(28, 21));
    EXPECT_EQ(HandBonePair(1, 2, 0), Pair(22, 14));
    EXPECT_EQ(HandBonePair(0, 3, 1), Pair(27, 17));
    EXPECT_EQ(HandBonePair(4, 0, 0), std::nullopt);

    const auto [first, second] = MakeHandTransforms(kIdentityMatrix4, kIdentityMatrix4, kIdentityMatrix4);
    EXPECT_EQ(first, kIdentityMatrix4);
    EXPECT_EQ(second[0][0], -1.0f);
    EXPECT_EQ(second[1][1], -1.0f);
    // The off-diagonal term must be tiny but not zero, so replacing the matrix with an exact half
    // turn would fail the next check.
    EXPECT_LT(std::fabs(second[0][1]), 1e-6f);
    EXPECT_NE(second[0][1], 0.0f);
}

} // namespace
} // namespace native
