/*
 * Checks the player card's item cap, its record offsets and cut-short payloads, and both sides of
 * the distance limit.
 */
#include "client/world/player_card.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

TEST(PlayerCard, ReadsAtMostSeventeenItemsAndZerosPastTheEnd)
{
    // Room for all 20 records, so the 17 that come back are due to the cap and not to the
    // payload's end.
    WorldPacket many{0x0307, std::vector<std::uint8_t>(1 + 32 * 20, 0)};
    many.payload[0] = 20;
    EXPECT_EQ(ReadPlayerCardItems(many).size(), 17u);

    // 40 bytes hold the count, one whole record and only 7 bytes of the second.
    WorldPacket two{0x0307, std::vector<std::uint8_t>(40, 0)};
    two.payload[0] = 2;
    two.payload[1] = 5;  // slot
    two.payload[2] = 7;  // type
    // The first text starts at 12: count byte, three single bytes, two of value, six options.
    for (int i = 0; i < 21; ++i)
        two.payload[12 + static_cast<std::size_t>(i)] = 'a';
    two.payload[34] = 9; // the second record's type, cut short
    const std::vector<PlayerCardItem> items = ReadPlayerCardItems(two);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].slot, 5);
    EXPECT_EQ(items[0].typeCode, 7);
    EXPECT_EQ(items[0].count, 1);
    EXPECT_EQ(items[0].text, std::string(21, 'a'));
    EXPECT_EQ(items[1].typeCode, 9);
    EXPECT_EQ(items[1].text, "");
    EXPECT_TRUE(ReadPlayerCardItems(WorldPacket{0x0307, {0}}).empty());
}

TEST(PlayerCard, ApartOnlyBeyondThreeUnitsAndWhenBothAreKnown)
{
    const CardPosition here{0, 0, 0, 0};
    EXPECT_FALSE(PositionsApart(here, CardPosition{3.0f, 0, 0, 0}));
    // Exactly 3 units still counts as together; the rule is strictly greater.
    EXPECT_TRUE(PositionsApart(here, CardPosition{3.001f, 0, 0, 0}));
    EXPECT_FALSE(PositionsApart(std::nullopt, here));
}

} // namespace
} // namespace native
