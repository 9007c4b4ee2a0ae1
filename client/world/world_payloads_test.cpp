#include "client/world/world_payloads.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

using native::Payload;

TEST(WorldPayloads, FieldsCutByTheEndReadAsFarAsTheBytesGo)
{
    const Payload six = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    EXPECT_EQ(native::PayloadU32At(six, 0), 0x44332211u);
    EXPECT_EQ(native::PayloadU32At(six, 4), 0x6655u); // two bytes, high half zero
    EXPECT_EQ(native::PayloadU32At(six, 5), 0x66u);
    EXPECT_EQ(native::PayloadU32At(six, 6), 0u); // offset equal to the length
    EXPECT_EQ(native::PayloadU32At(six, static_cast<std::size_t>(-1)), 0u);
    EXPECT_EQ(native::PayloadU16At(six, 5), 0x66u);
    EXPECT_EQ(native::PayloadByteAt(six, 5), 0x66u);
    EXPECT_EQ(native::PayloadByteAt(six, 6), 0u);

    const Payload empty;
    EXPECT_EQ(native::PayloadByteAt(empty, 0), 0u);
    EXPECT_EQ(native::PayloadU32At(empty, 0), 0u);
    EXPECT_EQ(native::PayloadFloatAt(empty, 0), 0.0f);
    EXPECT_EQ(native::PayloadTextAt(empty, 0, 10), "");
}

TEST(WorldPayloads, FloatsUseTheSameBytesAsTheirBits)
{
    float value = 1234.5f;
    Payload four(4);
    std::memcpy(four.data(), &value, 4);
    EXPECT_EQ(native::PayloadFloatAt(four, 0), value);

    Payload three(four.begin(), four.begin() + 3);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    bits &= 0x00FFFFFFu;
    float topByteZero = 0;
    std::memcpy(&topByteZero, &bits, 4);
    EXPECT_EQ(native::PayloadFloatAt(three, 0), topByteZero);
    EXPECT_EQ(native::PayloadFloatAt(four, 4), 0.0f);
}

TEST(WorldPayloads, TextsStopAtZeroTheMaximumAndTheEnd)
{
    const Payload p = {'a', 'b', 0, 'c', 'd', 'e'};
    EXPECT_EQ(native::PayloadTextAt(p, 0, 10), "ab");
    EXPECT_EQ(native::PayloadTextAt(p, 3, 10), "cde"); // runs past the end
    EXPECT_EQ(native::PayloadTextAt(p, 3, 2), "cd");
    EXPECT_EQ(native::PayloadTextAt(p, 2, 10), "");
    EXPECT_EQ(native::PayloadTextAt(p, 6, 10), "");
}

} // namespace
