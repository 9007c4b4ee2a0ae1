// The pending basic attack's rules: the target checks, the strike clock of the phase rule, the
// facing turns, the range test and the two frames it sends.

#include "client/world/basic_attack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace native
{
namespace
{

TEST(BasicAttackTest, OnlyALiveMonsterAppearanceCanBeAttacked)
{
    BasicAttack attack;
    for (const TargetKey& bad : {TargetKey{kTargetPlayer, 5, 1}, TargetKey{kTargetMonster, 0, 1},
                                 TargetKey{kTargetMonster, 5, 0}})
    {
        EXPECT_THROW(attack.setMonsterTarget(bad), std::runtime_error);
        EXPECT_FALSE(attack.engaged);
    }
    attack.setMonsterTarget({kTargetMonster, 5, 1});
    EXPECT_TRUE(attack.engaged);
    // The server hears of a target once.
    EXPECT_TRUE(attack.engage(5));
    EXPECT_FALSE(attack.engage(5));
    EXPECT_EQ(attack.setSkillTarget({kTargetMonster, 6, 2}, 3), 0x103u);
    EXPECT_EQ(attack.target, (TargetKey{kTargetMonster, 6, 2}));
    attack.finishSkill();
    EXPECT_FALSE(attack.engaged);
}

TEST(BasicAttackTest, ThePhaseRuleStrikesAtOnceThenAtMostEvery250Ms)
{
    BasicAttack attack;
    EXPECT_EQ(attack.phase(true, 1000, false, false, false), AttackPhase::Idle);
    attack.setMonsterTarget({kTargetMonster, 5, 1});
    EXPECT_EQ(attack.phase(false, 1000, false, false, false), AttackPhase::Approach);
    EXPECT_EQ(attack.phase(true, 1000, true, false, false), AttackPhase::Idle);
    EXPECT_EQ(attack.phase(true, 1000, false, false, false), AttackPhase::Strike);
    EXPECT_EQ(attack.phase(true, 1250, false, false, false), AttackPhase::Idle);
    // The striking sequence answers "due" without stamping; the caller records its strike.
    EXPECT_EQ(attack.phase(true, 1251, false, false, false), AttackPhase::Strike);
    EXPECT_EQ(attack.phase(true, 1251, false, false, true), AttackPhase::Idle);
    // Leaving the reach ends the sequence; a new one within 250 ms of the last strike waits.
    EXPECT_EQ(attack.phase(false, 1100, false, false, false), AttackPhase::Approach);
    EXPECT_FALSE(attack.striking);
    attack.lastStrike = 1200;
    EXPECT_EQ(attack.phase(true, 1300, false, false, false), AttackPhase::Idle);
    EXPECT_TRUE(attack.striking);
    ClearPendingAction(attack);
    EXPECT_EQ(attack.phase(true, 2000, false, false, false), AttackPhase::Idle);
}

TEST(BasicAttackTest, FacingTurnsAtMostEvery250MsAndNeverOnAnAxis)
{
    BasicAttack attack;
    EXPECT_FALSE(attack.facingTurn(0.0f, 1.0f, 1000, 0));
    EXPECT_FALSE(attack.facingTurn(1.0f, 0.0f, 1000, 0));
    // Gait 1 before a strike began: 64 + 0x84, kept to a byte.
    EXPECT_EQ(attack.facingTurn(1.0f, 1.0f, 1000, 1), std::optional<std::uint8_t>(0xC4));
    EXPECT_FALSE(attack.facingTurn(1.0f, 1.0f, 1250, 1));
    attack.strikeBegun = true;
    EXPECT_EQ(attack.facingTurn(1.0f, 1.0f, 1251, 0), std::optional<std::uint8_t>(4));
    attack.striking = true;
    EXPECT_FALSE(attack.facingTurn(1.0f, 1.0f, 2000, 0));
}

TEST(BasicAttackTest, RangeHeadingsAndFrames)
{
    EXPECT_TRUE(InAttackRange({0, 0, 0}, {3, 9, 4}, 5.0f));
    EXPECT_FALSE(InAttackRange({0, 0, 0}, {3, 0, 4}, 4.99f));
    EXPECT_THROW(InAttackRange({0, 0, 0}, {1, 0, 0}, -1.0f), std::runtime_error);
    EXPECT_THROW(InAttackRange({std::numeric_limits<float>::infinity(), 0, 0}, {1, 0, 0}, 1.0f), std::runtime_error);
    EXPECT_NEAR(Reach(1, 0), 0.7f, 1e-6f);

    struct Case
    {
        float dx, dz;
        std::uint16_t degrees;
    };
    // The degree factor is the single-precision 57.2957763671875, a hair under 180 / pi, and the
    // angle is truncated: a half turn is 179 degrees on the wire.
    const Case cases[] = {{0, 1, 0}, {0, -1, 179}, {1, 0, 271}, {-1, 0, 89}, {0, 0, 0}, {-1, 1, 44}};
    for (const Case& c : cases)
        EXPECT_EQ(AttackHeadingDegrees(c.dx, c.dz), c.degrees) << c.dx << " " << c.dz;

    EXPECT_THROW(MakeMonsterAttackRequest(0), std::runtime_error);
    const WorldPacket attack = MakeMonsterAttackRequest(0x01020304);
    EXPECT_EQ(attack.opcode, 0x0503);
    EXPECT_EQ(attack.payload, (std::vector<std::uint8_t>{4, 3, 2, 1}));
    const WorldPacket turn = MakeMovementPacket(0x84, 300, {1.0f, 0.0f, -2.0f});
    EXPECT_EQ(turn.opcode, 0x0501);
    EXPECT_EQ(turn.payload, (std::vector<std::uint8_t>{0x84, 0x2C, 0x01, 0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0xC0}));
}

// Speeds carry their present flag in the high byte; the rate follows the low bytes' difference.
TEST(BasicAttackTest, AttackMotionRatesAndMonsterAttackClips)
{
    struct Rate
    {
        std::uint16_t attack, weapon;
        std::uint32_t rate;
    };
    const Rate rates[] = {
        {0x0107, 0x0107, 30}, {0x0102, 0x0107, 15}, {0x0101, 0x0107, 50}, {0x010C, 0x0107, 50},
        {0x010B, 0x0107, 45}, {0x0108, 0x0107, 34}, {0x0008, 0x0107, 34}, {0x0107, 0x0007, 30},
        {0x01FF, 0x0105, 30}, {0x01FF, 0x0104, 50},
    };
    for (const Rate& r : rates)
        EXPECT_EQ(AttackMotionRate(r.attack, r.weapon), r.rate) << std::hex << r.attack << " " << r.weapon;
    // Without its own speed a character attacks at 30, without a weapon speed too.
    EXPECT_EQ(CharacterAttackRate(std::nullopt, 2), 30u);
    EXPECT_EQ(CharacterAttackRate(9, std::nullopt), 30u);
    EXPECT_EQ(CharacterAttackRate(9, 7), 38u);

    EXPECT_EQ(MonsterAttackMotion(1, 0), 2u);
    EXPECT_EQ(MonsterAttackMotion(1, 7), 3u);
    EXPECT_EQ(MonsterAttackMotion(1, -3), 2u);
    EXPECT_EQ(MonsterAttackMotion(2, 7), 3u);
    EXPECT_EQ(MonsterAttackMotion(3, 0), 4u);
    EXPECT_EQ(MonsterAttackMotion(0, 1), 2u);
    EXPECT_EQ(MonsterAttackMotion(9, 1), 2u);
}

} // namespace
} // namespace native
