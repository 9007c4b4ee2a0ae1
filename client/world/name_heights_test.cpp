// Name heights over monsters and NPCs: the size class table, the accepted heights and the NPC
// cases.

#include "client/world/name_heights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace native
{
namespace
{

TEST(NameHeights, SizeClassesScaleByTheirTable)
{
    struct Case
    {
        std::uint8_t sizeClass;
        float scale;
    };
    for (const Case c : {Case{0, 0.6f}, Case{1, 1.0f}, Case{5, 5.0f}, Case{6, 0.4f}, Case{11, 4.5f}, Case{12, 1.0f},
                         Case{100, 1.0f}, Case{101, 0.01f}, Case{150, 0.5f}, Case{255, 1.55f}})
        EXPECT_NEAR(ModelSizeScale(c.sizeClass), c.scale, 1e-6f) << int(c.sizeClass);
}

TEST(NameHeights, MonstersAndNpcsTakeTheirModelsHeight)
{
    EXPECT_FLOAT_EQ(MonsterNameHeight(2.0f, 2), 2.8f);
    EXPECT_FLOAT_EQ(MonsterNameHeight(10000.0f, 1), 10000.2f);
    for (const float bad : {10000.5f, -0.1f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity()})
    {
        EXPECT_THROW(MonsterNameHeight(bad, 1), std::runtime_error) << bad;
        EXPECT_THROW(NpcNameHeight(1, 1, 1, bad), std::runtime_error) << bad;
    }
    EXPECT_FLOAT_EQ(NpcNameHeight(55, 1, 1, std::numeric_limits<float>::quiet_NaN()), 3.5f);
    EXPECT_FLOAT_EQ(NpcNameHeight(3, 1, 1, 1.7f), 2.0f);
    EXPECT_NEAR(NpcNameHeight(3, 7, 542, 1.7f), 0.4f, 1e-6f);
    EXPECT_FLOAT_EQ(NpcNameHeight(3, 7, 540, 1.7f), 2.0f);
    EXPECT_FLOAT_EQ(NpcNameHeight(3, 12, 1, 1.7f), 1.0f);
}

TEST(NameHeights, PlayerLevelColourFollowsTheGapToTheOwnLevel)
{
    const struct
    {
        std::uint32_t level, own, colour;
    } cases[] = {{30, 24, 0xFF7D1D1E}, {29, 24, 0xFFF24F00}, {26, 24, 0xFFF2C200}, {25, 24, 0xFFFFFFFF},
                 {23, 24, 0xFFFFFFFF}, {22, 24, 0xFFADABAC}, {19, 24, 0xFF737373}, {18, 24, 0xFF575556},
                 // the level is read as 16 bits: 65536 + 24 is level 24
                 {65560, 24, 0xFFFFFFFF}};
    for (const auto& c : cases)
        EXPECT_EQ(PlayerLevelColour(c.level, c.own), c.colour) << c.level;
    EXPECT_THROW(
        {
            try
            {
                PlayerLevelColour(1, 0x80000000u);
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_STREQ(e.what(), "Original player level is outside its signed comparison range");
                throw;
            }
        },
        std::runtime_error);
}

TEST(NameHeights, NameplateColourTakesStateThenOpponentThenSide)
{
    const struct
    {
        NameplateRelation relation;
        std::uint32_t colour;
    } cases[] = {
        {{0, 0, 1, 0, 0, 0, 0}, 0xFFFFFFFF}, // own side only: white
        {{0, 0, 0, 0, 0, 0, 0}, 0xFFFF0000}, // nothing: red
        {{0, 1, 1, 0, 0, 0, 0}, 0xFF00FF00}, // a party member
        {{1, 1, 0, 0, 0, 0, 0}, 0xFF0000FF}, // special
        {{1, 1, 1, 0, 0, 0, 1}, 0xFFFF0000}, // hostile wins over the base
        {{0, 1, 1, 0, 0, 1, 0}, 0xFFFF0000}, // the duel's opponent
        {{0, 0, 0, 0, 5, 1, 1}, 0xFFFFFF00}, // states 4-6 win over all
        {{0, 0, 1, 0, 7, 0, 0}, 0xFFFFFFFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameplateColor(c.relation), c.colour);
}

// The small display values: group roles by their flags, the two-digit tail of a 20-character
// text, the pulse that wraps past 1, and the emblem preview's view by its kinds.
TEST(NameHeights, SmallDisplayValues)
{
    EXPECT_EQ(ClassOfFlagByte(0), 0);
    EXPECT_EQ(ClassOfFlagByte(1), 1);
    EXPECT_EQ(ClassOfFlagByte(200), 2);
    EXPECT_EQ(GroupRole(true, false, 9, true, 5, 0), 1);   // a member with the flag
    EXPECT_EQ(GroupRole(false, true, 5, true, 5, 0), 2);   // the leader
    EXPECT_EQ(GroupRole(true, false, 9, false, 5, 1), 2);  // a member without the flag
    EXPECT_EQ(GroupRole(false, false, 9, true, 5, 1), 1);  // alone: the solo value's class
    EXPECT_EQ(TrailingTwoDigitValue(u"ABCDEFGHIJKLMNOPQR49"), 49);
    EXPECT_EQ(TrailingTwoDigitValue(u"ABCDEFGHIJKLMNOPQR50"), 0);
    EXPECT_EQ(TrailingTwoDigitValue(u"ABCDEFGHIJKLMNOPQR4x"), 0);
    EXPECT_EQ(TrailingTwoDigitValue(u"ABCDEFGHIJKLMNOPQRS07"), 0); // 21 characters
    EXPECT_FLOAT_EQ(PulseStep(0.5f, 0.25f), 1.0f);
    EXPECT_EQ(PulseStep(0.5f, 0.26f), 0.0f);
}

} // namespace
} // namespace native
