/*
 * Pins down how payload fields read when the frame is whole, cut short or empty, and the byte
 * order of the small requests. The offset readers are checked first, then the cursor, whose offset
 * must match the field sizes even when no bytes are left. Expected values are written out by hand,
 * so a change of byte order or of the end rule shows up here.
 */
#include "client/world/world_payloads.h"

#include "client/net/frames.h"

#include <algorithm>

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
    // The largest offset there is: adding the field width to it would wrap round to a small
    // number, so a bounds check written as offset + width would wrongly pass.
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

    // With the fourth byte gone, the expected float is built from the same bits with the top byte
    // masked to zero.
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
    // Starting on the zero byte itself gives an empty text; the letters behind it are not reached.
    EXPECT_EQ(native::PayloadTextAt(p, 2, 10), "");
    EXPECT_EQ(native::PayloadTextAt(p, 6, 10), "");
}

TEST(WorldPayloads, TheCursorReadsZerosPastTheEndAndAlwaysMovesAWholeField)
{
    const Payload four = {1, 2, 3, 0x44};
    // One byte is left at offset 3, yet the offset goes to 3 + 4 = 7, and the next two reads take
    // it to 7 + 1 + 2 = 10.
    native::PayloadCursor cut(four, 3);
    EXPECT_EQ(cut.readU32(), 0x44u);
    EXPECT_EQ(cut.offset(), 7u);
    EXPECT_EQ(cut.readU8(), 0);
    EXPECT_EQ(cut.readU16(), 0);
    EXPECT_EQ(cut.offset(), 10u);

    Payload names(21, 0);
    std::copy_n("Aria", 4, names.begin());
    // A field filled to its last byte has no zero to stop at, so all 21 characters must come back.
    Payload full(21, 'x');
    EXPECT_EQ(native::PayloadCursor(names).readText(21), "Aria");
    EXPECT_EQ(native::PayloadCursor(full).readText(21), std::string(21, 'x'));
    native::PayloadCursor tail(full, 11); // ten bytes left of a 25-byte field
    EXPECT_EQ(tail.readText(25), std::string(10, 'x'));
    EXPECT_EQ(tail.offset(), 36u);

    const Payload empty;
    native::PayloadCursor none(empty);
    EXPECT_EQ(none.readU32(), 0u);
    EXPECT_EQ(none.readText(8), "");
}

TEST(WorldPayloads, TheSmallRequestsAreLittleEndian)
{
    // The single byte comes first, then 0x04030201 from its low byte up: 1, 2, 3, 4.
    const native::WorldPacket both = native::MakeByteWordRequest(0x0D08, 1, 0x04030201);
    EXPECT_EQ(both.opcode, 0x0D08);
    EXPECT_EQ(both.payload, (Payload{1, 1, 2, 3, 4}));
    EXPECT_EQ(native::MakeWordRequest(0x0D07, 0x0A0B0C0D).payload, (Payload{0x0D, 0x0C, 0x0B, 0x0A}));
}

} // namespace
