/*
 * Pins the sixteen-byte cooked header byte for byte: the order of its fields, little-endian
 * numbers, the stamp written when no header fields are given, and the refusal of a short tag.
 */
#include "tools/cooked/cooked_writer.h"

#include "client/data/cooked/cooked_container.h"

#include <gtest/gtest.h>

namespace native::cooked_writer
{
namespace
{

TEST(CookedWriterTest, HeaderFieldsAreLittleEndianInFileOrder)
{
    const std::uint8_t payload[] = {0xAA, 0xBB};
    const std::vector<std::uint8_t> bytes =
        WrapCookedPayload("NLOC", "SMSG", payload, {0x0102, 0x0304, 0x11223344});
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'N', 'L', 'O', 'C', 0x02, 0x01, 0x04, 0x03, 'S', 'M', 'S',
                                                'G', 0x44, 0x33, 0x22, 0x11, 0xAA, 0xBB}));
    const std::vector<std::uint8_t> stamped = WrapCookedPayload("NTBL", "ITEM", {});
    EXPECT_EQ(stamped.size(), kCookedHeaderSize);
    // The top byte is widened before its shift by 24, which could otherwise reach an int's sign
    // bit.
    const std::uint32_t stamp =
        stamped[12] | stamped[13] << 8 | stamped[14] << 16 | std::uint32_t{stamped[15]} << 24;
    EXPECT_EQ(stamp, CookedReleaseStamp());
    // NTB has three characters where a tag must have four.
    EXPECT_THROW(WrapCookedPayload("NTB", "ITEM", {}), std::invalid_argument);
}

} // namespace
} // namespace native::cooked_writer
