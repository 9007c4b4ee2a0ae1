#include "client/net/player_status.h"

#include <gtest/gtest.h>

namespace
{

using native::PlayerStatus;
using native::WorldPacket;

struct Bytes
{
    std::vector<std::uint8_t> v;
    Bytes& u8(std::uint8_t x)
    {
        v.push_back(x);
        return *this;
    }
    Bytes& u16(std::uint16_t x) { return u8(static_cast<std::uint8_t>(x)).u8(static_cast<std::uint8_t>(x >> 8)); }
    Bytes& u32(std::uint32_t x) { return u16(static_cast<std::uint16_t>(x)).u16(static_cast<std::uint16_t>(x >> 16)); }
    Bytes& zeros(std::size_t n)
    {
        v.resize(v.size() + n);
        return *this;
    }
};

PlayerStatus Fresh(std::uint8_t classId = 3)
{
    native::CharacterSummary summary;
    summary.level = 10;
    summary.classId = classId;
    summary.values = {1, 2, 3, 4, 5, 6, 100, 50, 40};
    summary.placeholder = 0;
    return native::BuildPlayerStatus(7, summary);
}

WorldPacket WorldStateFrame(std::uint32_t maxHp)
{
    // Narrow layout: points, then the maxima at 4, 8, 12.
    return {0x0105, Bytes{}.u16(3).u16(4).u32(maxHp).u32(60).u32(70).zeros(60).v};
}

TEST(PlayerStatus, IsBuiltFromTheRosterSummary)
{
    PlayerStatus s = Fresh();
    EXPECT_EQ(s.level, 10);
    EXPECT_EQ(s.baseStats[5], 6u);
    EXPECT_EQ(s.hp, 100u);
    EXPECT_EQ(s.sp, 40u);
    EXPECT_TRUE(s.accumulate);
    EXPECT_EQ(s.revision, 0u);
}

TEST(PlayerStatus, TheWorldStateFrameLowersCurrentValuesOnlyOnceInitialised)
{
    PlayerStatus s = Fresh();
    EXPECT_TRUE(s.applyPacket(WorldStateFrame(80), false));
    EXPECT_EQ(s.hp, 100u); // the first frame keeps the roster's values
    EXPECT_EQ(s.freeSkillPoints, 4u);
    EXPECT_TRUE(s.applyPacket(WorldStateFrame(80), false));
    EXPECT_EQ(s.hp, 80u);
    EXPECT_EQ(s.mp, 50u);
    EXPECT_EQ(s.revision, 2u);
}

TEST(PlayerStatus, HitPointsDeathAndResurrectionFollowTheFrames)
{
    PlayerStatus s = Fresh();
    EXPECT_TRUE(s.applyPacket({0x0301, Bytes{}.u32(7).u32(500).u32(450).u8(2).u8(3).v}, false));
    EXPECT_EQ(s.maxHp, 500u);
    EXPECT_EQ(s.moveSpeed, 3);
    // Damage: 0x0514 with marker 100 and 0x0515 for somebody else change nothing.
    EXPECT_FALSE(s.applyPacket({0x0514, Bytes{}.u32(0).u32(7).u16(0).u8(100).u16(5).v}, false));
    EXPECT_FALSE(s.applyPacket({0x0515, Bytes{}.u32(0).u32(8).u16(5).v}, false));
    EXPECT_TRUE(s.applyPacket({0x0515, Bytes{}.u32(0).u32(7).u16(50).u16(100).u16(1).v}, false));
    EXPECT_EQ(s.hp, 400u);
    EXPECT_EQ(s.sp, 0u); // saturates
    EXPECT_EQ(s.mp, 49u);
    EXPECT_TRUE(s.applyPacket({0x0504, Bytes{}.u32(7).v}, false));
    EXPECT_TRUE(s.dead);
    EXPECT_EQ(s.hp, 0u);
    EXPECT_TRUE(s.applyPacket({0x0551, Bytes{}.u32(7).u8(3).u32(1234).v}, false));
    EXPECT_FALSE(s.dead);
    EXPECT_EQ(s.experience, 1234u);
    // A short 0x0505 sets all three to zero.
    EXPECT_TRUE(s.applyPacket({0x0505, Bytes{}.u32(7).v}, false));
    EXPECT_EQ(s.hp, 0u);
    EXPECT_FALSE(s.applyPacket({0x0999, {}}, false));
}

TEST(PlayerStatus, ARefusedFrameLeavesTheRecordAsItWas)
{
    PlayerStatus before = Fresh();
    before.applyPacket(WorldStateFrame(80), false);
    const Bytes other = Bytes{}.u32(8);
    const WorldPacket refused[] = {
        {0x020E, Bytes{}.u8(4).u32(9).v},                        // kind out of range
        {0x0301, Bytes{other}.u32(500).u32(450).u8(2).u8(3).v},  // another character
        {0x0504, other.v},
        {0x0505, Bytes{other}.u32(1).u32(2).u32(3).v},
        {0x0508, Bytes{other}.u16(12).u16(9).u16(8).u32(100).u32(200).v},
        {0x050B, Bytes{}.u32(7).u8(3).u32(9).v},                  // kind out of range
        {0x050B, Bytes{other}.u8(0).u32(9).v},
        {0x0514, Bytes{}.u32(0).u32(7).u16(0).u8(100).u16(5).v},  // the miss marker
        {0x0515, Bytes{}.u32(0).u32(8).u16(5).v},
        {0x051C, Bytes{other}.u8(1).u8(2).v},
        {0x051F, Bytes{other}.u32(1).u32(2).u32(3).v},
        {0x0520, Bytes{other}.u8(1).v},
        {0x0522, Bytes{other}.u32(1).v},
        {0x0551, Bytes{other}.u8(0).u32(99).v},
        {0x0999, Bytes{}.u32(7).v},                               // not a status frame
    };
    for (const WorldPacket& packet : refused)
    {
        PlayerStatus s = before;
        EXPECT_FALSE(s.applyPacket(packet, false)) << std::hex << packet.opcode;
        EXPECT_TRUE(s == before) << std::hex << packet.opcode;
    }
}

TEST(PlayerStatus, LevelChangesStatsAndExperience)
{
    PlayerStatus s = Fresh(3);
    s.experience = 5;
    // Narrow: points at 6 and 8, floor at 10, ceiling at 14.
    EXPECT_TRUE(s.applyPacket({0x051E, Bytes{}.u32(7).u16(12).u16(9).u16(8).u32(100).u32(200).v}, false));
    EXPECT_EQ(s.level, 12);
    EXPECT_EQ(s.baseStats[5], 8u); // class 3 raises stat 5 by the levels gained
    EXPECT_EQ(s.freeStatPoints, 9u);
    EXPECT_EQ(s.experience, 100u);
    EXPECT_FALSE(s.applyPacket({0x0508, Bytes{}.u32(8).u16(13).v}, false));

    // The short form carries only the id and the level: the points and the
    // experience bounds it leaves out stay as they were.
    for (bool wide : {false, true})
    {
        PlayerStatus t = s;
        EXPECT_TRUE(t.applyPacket({0x0508, Bytes{}.u32(7).u16(13).v}, wide));
        EXPECT_EQ(t.level, 13);
        EXPECT_EQ(t.freeStatPoints, 9u);
        EXPECT_EQ(t.freeSkillPoints, s.freeSkillPoints);
        EXPECT_EQ(t.experienceFloor, 100u);
        EXPECT_EQ(t.experienceCeiling, 200u);
        EXPECT_EQ(t.experience, 100u);
    }

    // Stat points wrap at 16 bits unless wide.
    for (bool wide : {false, true})
    {
        PlayerStatus t = Fresh();
        t.baseStats[0] = 65535;
        Bytes b;
        wide ? b.u32(3).zeros(20) : b.u16(3).zeros(10);
        EXPECT_TRUE(t.applyPacket({0x0208, b.v}, wide));
        EXPECT_EQ(t.baseStats[0], wide ? 65538u : 2u);
    }
    // One maximum by kind (0 HP, 1 SP, 2 MP); experience bonus limits.
    EXPECT_TRUE(s.applyPacket({0x050B, Bytes{}.u32(7).u8(1).u32(77).v}, false));
    EXPECT_EQ(s.maxSp, 77u);
    EXPECT_FALSE(s.applyPacket({0x050B, Bytes{}.u32(7).u8(3).u32(77).v}, false));
    EXPECT_TRUE(s.applyPacket({0x0207, Bytes{}.u32(10).u32(65000).v}, false));
    EXPECT_EQ(s.experience, 110u);
    EXPECT_TRUE(s.applyPacket({0x0207, Bytes{}.u32(10).u32(5).v}, false));
    EXPECT_EQ(s.experience, 125u);
}

} // namespace

TEST(PlayerStatus, SkillDeltasStayBetweenZeroAndTheMaximum)
{
    PlayerStatus s = Fresh(); // 100 / 50 / 40
    s.maxHp = 120;
    s.maxMp = 0; // not known yet: no cap
    s.maxSp = 45;
    native::AccumulateStatDelta(s, 60, 30, 3);
    EXPECT_EQ(s.hp, 120u); // a heal stops at the maximum
    EXPECT_EQ(s.mp, 80u);
    EXPECT_EQ(s.sp, 43u);
    native::AccumulateStatDelta(s, -500, 0, 10);
    EXPECT_EQ(s.hp, 0u);
    EXPECT_EQ(s.sp, 45u);
    native::SubtractStatDelta(s, 5, 200, 1);
    EXPECT_EQ(s.mp, 0u);
    EXPECT_EQ(s.sp, 44u);
    EXPECT_EQ(s.revision, 3u);
    // Above a lowered maximum a heal leaves the value as the server gave it.
    s.hp = 150;
    native::AccumulateStatDelta(s, 10, 0, 0);
    EXPECT_EQ(s.hp, 150u);
    // Deltas wait while the status does not take them.
    s.accumulate = false;
    native::AccumulateStatDelta(s, 1, 1, 1);
    EXPECT_EQ(s.revision, 4u);
    EXPECT_EQ(s.hp, 150u);
}
