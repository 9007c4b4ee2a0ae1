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

} // namespace
} // namespace native
