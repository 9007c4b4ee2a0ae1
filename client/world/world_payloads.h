#pragma once
// Readers for single fields of a world frame's payload. The server does not always send as
// many bytes as a frame's layout has, so these never read past the end and never fail: a
// field wholly beyond the payload reads as zero, a field cut by the end reads as far as the
// bytes go with the missing high bytes zero. Multi-byte values are little-endian.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace native
{

using Payload = std::vector<std::uint8_t>;

namespace payload_detail
{
// The bytes from offset on, at most `width` of them, as the low bytes of a little-endian
// value. The offset is checked before the subtraction, so nothing wraps around.
inline std::uint32_t LowBytesAt(const Payload& payload, std::size_t offset, std::size_t width)
{
    if (offset >= payload.size())
        return 0;
    const std::size_t left = payload.size() - offset;
    const std::size_t count = width < left ? width : left;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value |= static_cast<std::uint32_t>(payload[offset + i]) << (8 * i);
    return value;
}
} // namespace payload_detail

// Inline: the world worker reads a few fields of nearly every frame it routes, and a call per
// field cost it more than the read.
inline std::uint8_t PayloadByteAt(const Payload& payload, std::size_t offset)
{
    return offset < payload.size() ? payload[offset] : 0;
}
inline std::uint16_t PayloadU16At(const Payload& payload, std::size_t offset)
{
    return static_cast<std::uint16_t>(payload_detail::LowBytesAt(payload, offset, 2));
}
inline std::uint32_t PayloadU32At(const Payload& payload, std::size_t offset)
{
    return payload_detail::LowBytesAt(payload, offset, 4);
}
inline float PayloadFloatAt(const Payload& payload, std::size_t offset)
{
    return std::bit_cast<float>(payload_detail::LowBytesAt(payload, offset, 4));
}
// At most maxLength bytes from start, stopping before the first zero byte and at the end.
std::string PayloadTextAt(const Payload& payload, std::size_t start, std::size_t maxLength);

// Reads a payload field by field from the front under the same rule: bytes beyond the end
// read as zero, and every read moves the offset by the field's full size, so a cut frame
// gives zero-filled fields rather than an error. The payload must outlive the cursor.
class PayloadCursor
{
  public:
    explicit PayloadCursor(const Payload& payload, std::uint64_t offset = 0) : payload_(payload), offset_(offset) {}

    std::uint8_t readU8();
    std::uint16_t readU16();
    std::uint32_t readU32();
    // A fixed text field of `size` bytes: the text up to its first zero byte (all of the
    // bytes when there is none). Game text stays in its own code page.
    std::string readText(std::size_t size);
    void skip(std::uint64_t size) { offset_ += size; }
    std::uint64_t offset() const { return offset_; }

  private:
    std::uint32_t readLow(std::size_t width);

    const Payload& payload_;
    std::uint64_t offset_ = 0;
};

// The two small request shapes of the guild requests: {u8 a, u32 b} and {u32 b}.
struct WorldPacket;
WorldPacket MakeByteWordRequest(std::uint16_t opcode, std::uint8_t a, std::uint32_t b);
WorldPacket MakeWordRequest(std::uint16_t opcode, std::uint32_t b);

} // namespace native
