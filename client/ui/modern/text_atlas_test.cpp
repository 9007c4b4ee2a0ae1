/*
 * Checks the shelf packer on tiny pages, where the expected positions can be worked out by hand:
 * refusals, sharing a shelf, merging of returned spans and reuse of an emptied page.
 */
#include "client/ui/modern/text_atlas.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

TEST(AtlasShelfPacker, PlacesWithoutOverlapAndRefusesWhatDoesNotFit)
{
    AtlasShelfPacker packer(64, 32);
    EXPECT_FALSE(packer.allocate(65, 4));
    EXPECT_FALSE(packer.allocate(4, 33));
    EXPECT_FALSE(packer.allocate(0, 4));
    const auto a = packer.allocate(40, 15);
    const auto b = packer.allocate(24, 15);
    const auto c = packer.allocate(30, 16);
    ASSERT_TRUE(a && b && c);
    // a and b share the first shelf (16 rows, an even height); c starts the second.
    EXPECT_EQ(0u, a->x);
    EXPECT_EQ(40u, b->x);
    EXPECT_EQ(a->y, b->y);
    EXPECT_EQ(16u, c->y);
    EXPECT_EQ(15u, a->height);
    EXPECT_FALSE(packer.allocate(40, 16)) << "34 columns left on the second shelf";
    // For height 10 a shelf counts as close up to 14 rows, and no rows are left for a new one, so
    // the last pass takes the 34 columns of the 16-row shelf.
    EXPECT_TRUE(packer.allocate(34, 10)) << "a lower bitmap on a taller shelf with room";
    EXPECT_FALSE(packer.empty());
}

TEST(AtlasShelfPacker, GivenBackRoomJoinsItsNeighboursAndEmptyShelvesServeAnyHeight)
{
    AtlasShelfPacker packer(64, 16);
    const auto a = packer.allocate(20, 8);
    const auto b = packer.allocate(20, 8);
    const auto c = packer.allocate(24, 8);
    const auto d = packer.allocate(64, 8);
    ASSERT_TRUE(a && b && c && d);
    EXPECT_EQ(8u, d->y);
    EXPECT_FALSE(packer.allocate(30, 8));
    // The spans [0, 20) and [20, 40) merge into [0, 40), exactly what the 40-wide request needs.
    packer.release(*a);
    packer.release(*b);
    const auto joined = packer.allocate(40, 8);
    ASSERT_TRUE(joined);
    EXPECT_EQ(0u, joined->x);
    EXPECT_EQ(0u, joined->y);
    packer.release(*joined);
    packer.release(*c);
    // The upper shelf is already empty but stayed because d lay below it; this release removes
    // both.
    packer.release(*d);
    EXPECT_TRUE(packer.empty());
    // The whole page again, for a bitmap of another height.
    const auto tall = packer.allocate(64, 16);
    ASSERT_TRUE(tall);
    EXPECT_EQ(0u, tall->y);
}

} // namespace
} // namespace native
