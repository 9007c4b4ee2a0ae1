/*
 * Drives the crafting state through hand-built replies and checks the requests, rates and flags
 * that come out. RecipeList and Detail build the two server payloads byte by byte, and OpenSquare
 * combines the open request with a list reply to give each test a square with two recipes. The
 * tests then cover selection and rates, materials and bags, and the craft from the animation to
 * the acknowledged result.
 */
#include "client/features/items/chaotic_square.h"
#include "client/features/items/service_window_test_host.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// Lays out types at 0, ids at 10 and the divisor at 20 in low-byte-first order. It holds ten pairs
// at most, since an eleventh would write its type over the first id.
WorldPacket RecipeList(std::vector<std::pair<std::uint8_t, std::uint8_t>> pairs, std::uint32_t divisor)
{
    std::vector<std::uint8_t> p(24, 0);
    for (std::size_t i = 0; i < pairs.size(); ++i)
    {
        p[i] = pairs[i].first;
        p[10 + i] = pairs[i].second;
    }
    for (int i = 0; i < 4; ++i)
        p[20 + i] = static_cast<std::uint8_t>(divisor >> (8 * i));
    return {kOpcodeChaoticSquareOpen, p};
}

// Two of 30/1 and one of 25/4 make one 1/1 at 45.50 %.
WorldPacket Detail()
{
    std::vector<std::uint8_t> p(79, 0);
    // 0x11C6 with the low byte first.
    p[0] = 0xC6; // 4550
    p[1] = 0x11;
    p[4] = 30, p[29] = 1, p[54] = 2;
    p[5] = 25, p[30] = 4, p[55] = 1;
    // The 25th entry of each column is the product, not a material.
    p[28] = 1, p[53] = 1, p[78] = 1;
    return {kOpcodeRecipeDetail, p};
}

// Leaves recipe 1/1 at index 1, recipe 30/2 at index 2 and a divisor of 1000, with nothing
// selected yet.
ChaoticSquareState OpenSquare()
{
    ChaoticSquareState s;
    const WorldPacket open = BuildChaoticSquareOpenRequest(s, MakeInventoryAddress(1, 0), 100, 7, 0);
    // Group 1 and slot 0 go out as the bytes 1, 0, so the group sits in the low byte of the
    // address.
    EXPECT_EQ(open.payload, (std::vector<std::uint8_t>{1, 0}));
    s.applyReply(RecipeList({{1, 1}, {30, 2}}, 1000));
    return s;
}

TEST(ChaoticSquare, RepliesAndSelection)
{
    ChaoticSquareState s = OpenSquare();
    // The free crafting entry plus the two recipes.
    ASSERT_EQ(s.recipes.size(), 3u);
    EXPECT_EQ(s.goldDivisor, 1000u);
    // A pair with an id of 0 ends the list.
    ChaoticSquareState empty;
    BuildChaoticSquareOpenRequest(empty, 0, 0, 0, 0);
    empty.applyReply(RecipeList({{5, 0}, {1, 1}}, 1));
    EXPECT_EQ(empty.recipes.size(), 1u);

    // The valid indices are 0 to 2.
    EXPECT_FALSE(s.selectRecipe(3));
    const std::optional<WorldPacket> detail = s.selectRecipe(1);
    ASSERT_TRUE(detail);
    // Type 1, id 1, then the four-byte index 0, because row 1 is the server's first recipe.
    EXPECT_EQ(detail->payload, (std::vector<std::uint8_t>{1, 1, 0, 0, 0, 0}));
    EXPECT_FALSE(s.selectRecipe(1)); // already selected
    s.applyReply(Detail());
    ASSERT_EQ(s.materials.size(), 2u);
    EXPECT_EQ(s.materials[0].count, 2);
    EXPECT_EQ(s.productType, 1);
    EXPECT_EQ(SuccessRateText(s), u"45.50 %");
    s.gold = 3000;
    // 3000 gold over a divisor of 1000 adds 300 to 4550.
    EXPECT_EQ(s.successRate(), 4850u);
    s.placeItem(MakeInventoryAddress(1, 9), ServiceTestItem(25, 9), 'f', 5);
    // The bonus of 5 adds another 500.
    EXPECT_EQ(s.successRate(), 5350u);
    s.gold = 999999;
    EXPECT_EQ(SuccessRateText(s), u"100.00 %");
    // Five times 20000 is lower than both the amount entered and the gold owned.
    EXPECT_EQ(ClampCraftGold(999999, 500000, 20000), 100000u);

    // Free crafting sends nothing and empties the recipe's part.
    EXPECT_FALSE(s.selectRecipe(0));
    EXPECT_TRUE(s.materials.empty());
    EXPECT_EQ(s.baseRate, 0u);
    EXPECT_EQ(SuccessRateText(s), u"??.?? %");
}

TEST(ChaoticSquare, MaterialsAndPlacing)
{
    ChaoticSquareState s = OpenSquare();
    EXPECT_EQ(s.placeItem(MakeInventoryAddress(1, 2), ServiceTestItem(25, 9), 'f', 5), 0); // nothing selected
    s.selectRecipe(1);
    s.applyReply(Detail());
    AuthoritativeInventory bags;
    bags.at(0, 0) = ServiceTestItem(30, 1, 9); // the equipment is never used
    bags.at(1, 1) = ServiceTestItem(30, 1, 1);
    bags.at(2, 1) = ServiceTestItem(25, 4, 1);
    s.markAvailableMaterials(bags);
    // Two pieces of 30/1 are needed and the bags hold one; the nine in group 0 do not count.
    EXPECT_FALSE(s.materials[0].available);
    EXPECT_FALSE(s.materialsComplete());
    // A single stack of 2 now covers the row; the lone piece in bag 1 could not be added to
    // another stack.
    bags.at(3, 0) = ServiceTestItem(30, 1, 2);
    s.markAvailableMaterials(bags);
    EXPECT_TRUE(s.materialsComplete());
    EXPECT_EQ(MaterialCellColour(s.materials[0]), 0xFFFFFFFFu);
    EXPECT_EQ(s.placeItem(MakeInventoryAddress(1, 1), bags.at(1, 1), 0, 0), 0); // recipes take no material

    // Booster in either crafting, the second replacing the first; clearing keeps the flag.
    EXPECT_EQ(s.placeItem(MakeInventoryAddress(1, 2), ServiceTestItem(25, 9), 'f', 5), 1);
    EXPECT_EQ(s.placeItem(MakeInventoryAddress(1, 3), ServiceTestItem(25, 10), 'f', 7), 1);
    // 7 times 100, so the first bonus of 500 was replaced and not added to.
    EXPECT_EQ(s.boosterBonus, 700u);
    s.clearBooster();
    EXPECT_TRUE(s.flags & kSquareBoosterPlaced);
    EXPECT_EQ(s.boosterBonus, 0u);

    // Free crafting: twenty-four materials at most; one material is never complete; a vanished
    // item leaves one a frame.
    s.selectRecipe(0);
    // The 25th placement meets the limit and returns 0.
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(s.placeItem(MakeInventoryAddress(1, 1), ServiceTestItem(30, 1), 0, 0), i < 24 ? 2 : 0);
    EXPECT_TRUE(s.removeMaterial(23));
    while (s.materials.size() > 1)
        s.removeMaterial(0);
    EXPECT_FALSE(s.materialsComplete());
    // 40/1 lies in none of the bags, so the marking below removes its row, while 30/1 is found and
    // stays.
    s.placeItem(MakeInventoryAddress(1, 1), ServiceTestItem(40, 1), 0, 0);
    s.markAvailableMaterials(bags);
    ASSERT_EQ(s.materials.size(), 1u);
    EXPECT_EQ(s.materials[0].type, 30);

    AuthoritativeInventory full;
    // Fills bags 1 and 2, which is the whole capacity at bagLevel 0; emptying one cell afterwards
    // leaves 47.
    for (std::uint8_t s2 = 0; s2 < 48; ++s2)
        full.at(1 + s2 / 24, s2 % 24) = ServiceTestItem(30, 1);
    EXPECT_TRUE(BagsFull(full));
    full.at(2, 23) = {};
    EXPECT_FALSE(BagsFull(full));
}

TEST(ChaoticSquare, CraftAnimationResultAndAcknowledge)
{
    ChaoticSquareState s = OpenSquare();
    s.selectRecipe(2);
    s.applyReply(Detail());
    s.gold = 500;
    EXPECT_FALSE(s.startCraft(false));
    ASSERT_TRUE(s.startCraft(true));
    std::optional<WorldPacket> sent;
    float elapsed = 0;
    // The bound of 400 frames makes a request that never comes fail the test instead of hanging
    // it.
    for (int frame = 0; frame < 400 && !sent; ++frame)
    {
        sent = s.step(0.016f);
        elapsed += 0.016f;
    }
    ASSERT_TRUE(sent);
    EXPECT_NEAR(elapsed, 2.1f, 0.1f); // about pi / 1.5 seconds after the button
    EXPECT_EQ(sent->opcode, kOpcodeRecipeCraft);
    // Square address 1, 0; gold 500 as F4 01 00 00; index 1 for the recipe at row 2; and a booster
    // address of 0.
    EXPECT_EQ(sent->payload, (std::vector<std::uint8_t>{1, 0, 0xF4, 1, 0, 0, 1, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(s.step(0.016f)); // once
    EXPECT_FALSE(s.materialsComplete());

    const CraftResultLines lines = CraftResultMessages(s, 1, {602, 600, 601});
    EXPECT_EQ(lines.messages, (std::vector<std::uint32_t>{602, 600}));
    EXPECT_EQ(lines.spent, 500u);
    EXPECT_TRUE(s.flags & kSquareBannerPulsing);
    // Half a second at pi radians per second brings the sine to its peak, an offset of about 0.15.
    s.step(0.5f);
    EXPECT_GT(s.pulseOffset, 0.0f);
    std::optional<WorldPacket> again;
    // The missing square leaves the result pending, so the next call can still acknowledge it.
    EXPECT_FALSE(s.acknowledgeResult(false, again));
    ASSERT_TRUE(s.acknowledgeResult(true, again));
    ASSERT_TRUE(again); // the recipe's details afresh
    EXPECT_EQ(again->payload[5], 0);
    // The low byte of the index, again 1 for row 2.
    EXPECT_EQ(again->payload[2], 1);
    EXPECT_EQ(s.flags & (kSquareCrafting | kSquareResultSuccess), 0u);

    // A refusal shows the first line only and spends nothing.
    const CraftResultLines refused = CraftResultMessages(s, 9, {602, 600, 601});
    EXPECT_EQ(refused.messages.size(), 1u);
    EXPECT_FALSE(refused.goldSpent);

    // Free crafting sends its materials in order.
    s.selectRecipe(0);
    s.placeItem(MakeInventoryAddress(1, 1), ServiceTestItem(30, 1), 0, 0);
    s.placeItem(MakeInventoryAddress(1, 2), ServiceTestItem(25, 4), 0, 0);
    const WorldPacket free = BuildFreeCraftRequest(s.squareAddress, 0, 0, s.materials);
    ASSERT_EQ(free.payload.size(), 80u);
    // Types start at 8, ids at 32 and counts at 56, so 33 and 57 are the second material's id and
    // count.
    EXPECT_EQ(free.payload[8], 30);
    EXPECT_EQ(free.payload[33], 4);
    EXPECT_EQ(free.payload[57], 1);
}

} // namespace
} // namespace native
