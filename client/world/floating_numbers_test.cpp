/*
 * Checks the three stages of a hit number separately: requests built from hit results, the ageing
 * list, and the quads and colours of one number. Nothing is drawn; expected values are worked out
 * from the scale, the strip widths and the elapsed time.
 */
#include "client/world/floating_numbers.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

TEST(FloatingNumbersTest, HitResultsBecomeNumberRequests)
{
    using V = std::vector<HitNumber>;
    // The braces list value, kind, index and style in that order. A result of all zeros still
    // gives one request.
    EXPECT_EQ(HitNumbersFromResult(1, 0, 0, 0), (V{{0, 1, 0, 0xFF}}));
    EXPECT_TRUE(HitNumbersFromResult(100, 5, 0, 0).empty());
    // Every entry carries a; the order is a, c, b.
    EXPECT_EQ(HitNumbersFromResult(2, 30, 4, 9), (V{{30, 2, 0, 0xFF}, {30, 2, 2, 0xFF}, {30, 2, 1, 0xFF}}));
    EXPECT_EQ(HitNumbersFromResult(2, 0, 4, 0), (V{{0, 2, 1, 0xFF}}));
    EXPECT_EQ(HitNumbersFromValues(3, {0, 7, 8}), (V{{7, 3, 0, 1}, {8, 3, 0, 2}}));
    // The second set adds 3 to the array position, so entries 0 and 2 become 3 and 5.
    EXPECT_EQ(HitNumbersByIndex(true, {1, 0, 2}), (V{{1, 0, 3, 0xFF}, {2, 0, 5, 0xFF}}));
    EXPECT_TRUE(HitNumberFromValue(100, 3).empty());
    EXPECT_EQ(HitNumberFromValue(4, 3), (V{{3, 4, 0, 0xFF}}));
}

TEST(FloatingNumbersTest, NumbersRiseFadeAndExpire)
{
    FloatingNumberList list;
    list.add({1.0f, 2.0f, 3.0f}, -1.0f, 10, 0, 0);
    list.add({0.0f, 2.0f, 0.0f}, -0.5f, 20, 1, 0);
    EXPECT_FLOAT_EQ(list.numbers[0].position[1], 3.2f) << "an offset of -1 or below starts 1.2 above";
    EXPECT_FLOAT_EQ(list.numbers[1].position[1], 1.5f);
    EXPECT_FLOAT_EQ(list.numbers[1].scale, 0.15f);
    list.age(0.5f);
    EXPECT_FLOAT_EQ(list.numbers[0].alpha, 0.5f);
    // 3.2 plus 0.5 x 0.3 of rise.
    EXPECT_FLOAT_EQ(list.numbers[0].position[1], 3.35f);
    list.add({0.0f, 0.0f, 0.0f}, 0.0f, 30, 0, 0);
    list.age(0.6f); // the first two reach -0.1 but are removed only on the next age
    ASSERT_EQ(list.numbers.size(), 3u);
    // This call finds the two expired numbers and drops them; the third still has 0.4 of its life
    // left.
    list.age(0.1f);
    ASSERT_EQ(list.numbers.size(), 1u);
    EXPECT_EQ(list.numbers[0].value, 30u);
}

TEST(FloatingNumbersTest, QuadsOfDigitsAndLabels)
{
    FloatingNumber n;
    n.value = 105;
    n.position = {1.0f, 2.0f, 3.0f};
    std::vector<NumberQuad> quads = FloatingNumberQuads(n);
    ASSERT_EQ(quads.size(), 3u);
    const float offsets[] = {-0.2f, 0.0f, 0.2f};
    const std::uint32_t digits[] = {1, 0, 5};
    for (int i = 0; i < 3; ++i)
    {
        // The middle of a quad is the digit's offset, 0.2 apart for digits 0.2 wide.
        EXPECT_NEAR((quads[i].left + quads[i].right) / 2, offsets[i], 1e-6f);
        EXPECT_FLOAT_EQ(quads[i].u0, digits[i] * kDigitStripWidth);
        EXPECT_EQ(quads[i].colour, 0xFFF8F7F5u);
    }
    EXPECT_FLOAT_EQ(quads[0].height, 0.2375f);

    n.style = 4;
    // Zero still has one digit, which a single quad centred on 0 shows.
    n.value = 0;
    quads = FloatingNumberQuads(n);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].colour, 0xFF00FF00u);
    EXPECT_EQ(quads[0].left, -0.1f);

    n.style = 6;
    EXPECT_TRUE(FloatingNumberQuads(n).empty());

    n.style = 0;
    n.labelKind = 2;
    n.alpha = 0.5f;
    quads = FloatingNumberQuads(n);
    ASSERT_EQ(quads.size(), 1u) << "the second label comes without digits";
    // The second label reaches 4 x scale to each side.
    EXPECT_FLOAT_EQ(quads[0].right, 0.4f);
    EXPECT_EQ(quads[0].colour >> 24, 128u);

    n.labelKind = 1;
    n.scale = 0.15f;
    n.value = 7;
    quads = FloatingNumberQuads(n);
    ASSERT_EQ(quads.size(), 2u);
    // The label comes first in the list and is raised by 0.4; the digit 7 follows it.
    EXPECT_FLOAT_EQ(quads[0].centre[1], 2.4f);
    EXPECT_FLOAT_EQ(quads[0].u1, 0.812496f);
}

TEST(FloatingNumbersTest, ArgbFromUnitRoundsAndClamps)
{
    EXPECT_EQ(ArgbFromUnit(1.0f, 0.5f, 0.0f, 0.25f), 0x40FF8000u);
    // Values out of range are clamped to FF and 00 and do not spill into the neighbouring bytes.
    EXPECT_EQ(ArgbFromUnit(2.0f, -1.0f, 0.0f, 1.0f), 0xFFFF0000u);
}

} // namespace
} // namespace native
