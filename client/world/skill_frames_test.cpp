#include "client/world/skill_frames.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

WorldPacket SkillFramePacket(std::uint16_t opcode, std::vector<std::uint8_t> payload)
{
    return WorldPacket{opcode, std::move(payload)};
}

TEST(SkillFrames, ResultAndMonsterFramesByWidth)
{
    // Status 1, caster 0x01020304, target 7, skill 29, level 3, values 10, 20, 30 of 2 bytes.
    const WorldPacket narrow = SkillFramePacket(0x0511, {1, 4, 3, 2, 1, 7, 0, 0, 0, 29, 0, 3, 10, 0, 20, 0, 30, 0});
    EXPECT_EQ(DecodeSkillResultFrame(narrow, false),
              (SkillResultFrame{0x0511, 1, 0x01020304, 7, 29, 3, {10, 20, 30}}));
    // Read wide, the same bytes give the first value of four bytes and nothing after the end.
    EXPECT_EQ(DecodeSkillResultFrame(narrow, true).values, (std::array<std::uint32_t, 3>{0x14000A, 0x1E, 0}));
    EXPECT_EQ(DecodeSkillResultFrame(SkillFramePacket(0x0517, {}), false), (SkillResultFrame{0x0517}));

    // 0x060C carries six 16-bit values whatever the flag.
    std::vector<std::uint8_t> six{0, 5, 0, 0, 0, 9, 0, 0, 0, 2, 29, 0, 100};
    for (std::uint8_t v = 1; v <= 6; ++v)
    {
        six.insert(six.end(), {v, 0});
    }
    for (const bool wide : {false, true})
    {
        const SkillFrame frame = DecodeSkillHitPacket(SkillFramePacket(0x060C, six), wide);
        EXPECT_EQ(frame.slot, 2);
        EXPECT_EQ(frame.skillId, 29);
        EXPECT_EQ(frame.level, 100);
        EXPECT_EQ(frame.values, (std::array<std::uint32_t, 6>{1, 2, 3, 4, 5, 6}));
    }
    // 0x060D has no slot byte: the skill id follows the target.
    const SkillFrame result = DecodeSkillHitPacket(SkillFramePacket(0x060D, {0, 5, 0, 0, 0, 9, 0, 0, 0, 29, 0, 4, 8, 0, 0, 0}), true);
    EXPECT_EQ(result.skillId, 29);
    EXPECT_EQ(result.level, 4);
    EXPECT_EQ(result.values[0], 8u);
    EXPECT_EQ(DecodeSkillHitPacket(SkillFramePacket(0x0511, six), false), SkillFrame{});
    EXPECT_EQ(DecodeSkillDamagePacket(SkillFramePacket(0x0000, {5, 0, 0, 0, 9, 0, 0, 0, 29, 0, 4, 8, 0}), false),
              (SkillDamageFrame{5, 9, 29, 4, {8, 0, 0}}));
}

SkillHitFacts KnownMonsterSource()
{
    SkillHitFacts facts;
    facts.sourceFound = 1;
    facts.sourceVisualKnown = 1;
    facts.sourceSlots = {1, 3, 2};
    facts.targetIsMonster = 1;
    facts.targetIsOwn = 1;
    return facts;
}

TEST(SkillFrames, HitPresentationRules)
{
    SkillFrame frame{0x060B, 0, 5, 9, 1, 156, 100, {12, 0, 7}};
    // An unknown source gives only the numbers and values, each value by its own slot.
    SkillHitFacts unknown;
    unknown.targetIsMonster = 1;
    const SkillHitPresentation bare = BuildSkillHitPresentation(frame, nullptr, unknown);
    EXPECT_TRUE(bare.hitValuesSet);
    EXPECT_EQ(bare.hitNumbers, (std::vector<SkillNumberRequest>{{1, 12, 0, 0, 0}, {1, 7, 0, 0, 2}}));
    EXPECT_TRUE(bare.effects.empty());

    // A type-1 hit without a missile on the own character: the motion of slot 1, the effect
    // on the target, the chat lines and numbers of the non-zero values.
    SkillLevel skill;
    skill.skillId = 156;
    skill.hitType = 1;
    const SkillHitPresentation hit = BuildSkillHitPresentation(frame, &skill, KnownMonsterSource());
    EXPECT_TRUE(hit.targetHitReaction);
    EXPECT_EQ(hit.sourceMotion, 4);
    EXPECT_EQ(hit.effects, (std::vector<SkillEffectRequest>{{0, 1, 100, 2, 0.0f, 0}}));
    EXPECT_EQ(hit.messages, (std::vector<SkillChatRequest>{{1300, 0, 0, 0}, {1301, 12, 1, 0}, {1301, 7, 1, 2}}));
    EXPECT_EQ(hit.hitValues, (std::array<std::int32_t, 3>{12, 0, 0}));

    // The same with a thrown attack form: the hit waits for the throw, no values.
    skill.attackForm = 2;
    const SkillHitPresentation thrown = BuildSkillHitPresentation(frame, &skill, KnownMonsterSource());
    EXPECT_EQ(thrown.pendingHit, 1);
    EXPECT_FALSE(thrown.hitValuesSet);

    // A missile skill launches, a record of kind 'n' 2 turning it into kind 6.
    skill.skillId = 29;
    frame.skillId = 29;
    skill.abilityTypes[7] = 'n';
    skill.abilityValues[7] = 2;
    const SkillHitPresentation missile = BuildSkillHitPresentation(frame, &skill, KnownMonsterSource());
    ASSERT_TRUE(missile.missile);
    EXPECT_EQ(missile.missile->kind, 6);
    EXPECT_EQ(missile.missile->missileEffect, 56);
    EXPECT_EQ(missile.pendingHit, 2);

    // 0x060D of skill 415: the missile starts at the target with group level - 1.
    SkillLevel special;
    special.skillId = 415;
    special.hitType = 1;
    const SkillFrame finish{0x060D, 0, 5, 9, 0, 415, 4, {3, 0, 0}};
    const SkillHitPresentation launched = BuildSkillHitPresentation(finish, &special, KnownMonsterSource());
    ASSERT_TRUE(launched.missile);
    EXPECT_EQ(launched.missile->group, 3);
    EXPECT_EQ(launched.missile->startAtTarget, 1);
    EXPECT_TRUE(launched.specialMissile);
    EXPECT_EQ(launched.pendingHit, 0);
    EXPECT_TRUE(launched.messages.empty());

    // 0x060D of another skill: the ground damage effect 103 in the group of byte 126.
    special.skillId = 29;
    special.byte50 = 3;
    const SkillFrame other{0x060D, 1, 5, 9, 0, 29, 4, {3, 0, 0}};
    const SkillHitPresentation ground = BuildSkillHitPresentation(other, &special, KnownMonsterSource());
    ASSERT_EQ(ground.effects.size(), 2u);
    EXPECT_EQ(ground.effects[1], (SkillEffectRequest{0, 1, 103, 3, 0.0f, 0}));
    EXPECT_TRUE(ground.hitValuesSet);
    EXPECT_EQ(ground.messages, (std::vector<SkillChatRequest>{{1302, 3, 1, 0}}));
}

} // namespace
} // namespace native
