/*
 * Pins the organize request down to its bits and bytes, and the places of the two buttons that
 * send it.
 */
#include "client/features/items/bag_window.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

TEST(BagOrganize, OptionsByModeAndSettings)
{
    EXPECT_EQ(1, OrganizeOptionsMask(0, {}));
    EXPECT_EQ(127, OrganizeOptionsMask(1, {}));
    // The first setting lands on bit 7 and the fifth on bit 11; bit 0 is the whole base of mode 0.
    EXPECT_EQ(1 | 1 << 7 | 1 << 11, OrganizeOptionsMask(0, {true, false, false, false, true}));
    EXPECT_EQ(0xFFF, OrganizeOptionsMask(1, {true, true, true, true, true}));
}

TEST(BagOrganize, RequestCarriesMasksLowByteFirstIn23Bytes)
{
    const WorldPacket packet =
        BuildOrganizeRequest(1, 0x0F81, {0x123456, 0, 0xFFFFFF, 0, 1}, {2, 3, 4, 5, 1});
    EXPECT_EQ(0xFE0F, packet.opcode);
    const std::vector<std::uint8_t> expected{1,    0x81, 0x0F, 0x56, 0x34, 0x12, 0, 0, 0, 0xFF, 0xFF, 0xFF,
                                             0,    0,    0,    1,    0,    0,    2, 3, 4, 5,    1};
    EXPECT_EQ(expected, packet.payload);
    // The buttons stand side by side in the tool row.
    EXPECT_EQ(104, OrganizeButtonRect(1).x);
    // The left edge counts as inside, and x 98, which is 54 + 44, as outside.
    EXPECT_TRUE(OrganizeButtonRect(0).contains(54, 618));
    EXPECT_FALSE(OrganizeButtonRect(0).contains(98, 618));
}

} // namespace
} // namespace native
