/*
 * Sends the three reward frames through their writers and parsers and compares the fields that
 * come back. It then bends counts and lengths by one to show that a parser returns nothing unless
 * the form is exact.
 */
#include "client/world/reward_frames.h"

#include "client/net/authoritative_inventory.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// Takes counts above the limits too, since the writer does not check them. Segment ids follow the
// index and prize ids start at 100, so the eighth prize is 107.
WorldPacket WheelFrame(std::size_t segments, std::size_t prizes)
{
    WheelDefinition wheel;
    wheel.spins = 3;
    for (std::size_t i = 0; i < segments; ++i)
        wheel.segments.push_back({1, static_cast<std::uint8_t>(i), 1, 0});
    for (std::size_t i = 0; i < prizes; ++i)
        wheel.unopenedPrizes.push_back({static_cast<std::uint32_t>(100 + i), 2, {1, 1, 1, 3}});
    return MakeWheelDefinitionFrame(wheel);
}

TEST(RewardFrames, ParsersTakeOnlyTheExactForm)
{
    const auto full = ParseWheelDefinition(WheelFrame(12, 8));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->spins, 3);
    EXPECT_EQ(full->segments.size(), 12u);
    ASSERT_EQ(full->unopenedPrizes.size(), 8u);
    EXPECT_EQ(full->unopenedPrizes[7], (WheelPrize{107, 2, {1, 1, 1, 3}}));

    struct Case
    {
        const char* what;
        WorldPacket packet;
    };
    // The frames with 13 segments and 9 prizes are complete in themselves, so the limit alone
    // refuses them. These two have permitted counts and fail by their length.
    WorldPacket longer = WheelFrame(2, 1), shorter = WheelFrame(2, 1);
    longer.payload.push_back(0);
    shorter.payload.pop_back();
    const Case dropped[] = {{"13 segments", WheelFrame(13, 0)}, {"9 prizes", WheelFrame(1, 9)},
                            {"one byte more", longer},           {"one byte less", shorter},
                            {"empty", {kOpcodeWheelDefinition, {}}}};
    for (const Case& c : dropped)
        EXPECT_FALSE(ParseWheelDefinition(c.packet)) << c.what;

    // One byte either side of the 16 that a spin result takes.
    for (std::size_t size : {15u, 17u})
        EXPECT_FALSE(ParseSpinResult({kOpcodeSpinResult, std::vector<std::uint8_t>(size)})) << size;
    // 513 is 0x0201, so swapped bytes would show up in spinsLeft, as they would in the nonce.
    const auto spin = ParseSpinResult(MakeSpinResultFrame({0xA1B2C3D4, 3, {77, 5, {9, 8, 7, 6}}, 513}));
    ASSERT_TRUE(spin);
    EXPECT_EQ(spin->nonce, 0xA1B2C3D4u);
    EXPECT_EQ(spin->code, 3);
    EXPECT_EQ(spin->prize, (WheelPrize{77, 5, {9, 8, 7, 6}}));
    EXPECT_EQ(spin->spinsLeft, 513);

    RewardDelivery five;
    for (std::uint8_t i = 0; i < 5; ++i)
        five.items.push_back({1, i, 1, i});
    WorldPacket delivery = MakeRewardDeliveryFrame(five);
    // Index 0 is the count, so index 1 is the skipped byte of the first item.
    delivery.payload[1] = 0xEE; // the skipped byte is read whatever it holds
    const auto parsed = ParseRewardDelivery(delivery);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->items, five.items);
    delivery.payload.push_back(0);
    EXPECT_FALSE(ParseRewardDelivery(delivery));
    // The payload is one byte too long at this point, so taking two off leaves it one short: 27
    // becomes 25, where 26 are needed.
    delivery.payload.resize(delivery.payload.size() - 2);
    EXPECT_FALSE(ParseRewardDelivery(delivery));
    // The count byte is 0, so no item is read and the 85 bytes after it are left over.
    EXPECT_FALSE(ParseRewardDelivery({kOpcodeRewardDelivery, std::vector<std::uint8_t>(1 + 5 * 17, 0)}));
}

} // namespace
} // namespace native
