#pragma once
// Readers for single fields of a world frame's payload. The server does not always send as
// many bytes as a frame's layout has, so these never read past the end and never fail: a
// field wholly beyond the payload reads as zero, a field cut by the end reads as far as the
// bytes go with the missing high bytes zero. Multi-byte values are little-endian.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace native
{

using Payload = std::vector<std::uint8_t>;

std::uint8_t PayloadByteAt(const Payload& payload, std::size_t offset);
std::uint16_t PayloadU16At(const Payload& payload, std::size_t offset);
std::uint32_t PayloadU32At(const Payload& payload, std::size_t offset);
float PayloadFloatAt(const Payload& payload, std::size_t offset);
// At most maxLength bytes from start, stopping before the first zero byte and at the end.
std::string PayloadTextAt(const Payload& payload, std::size_t start, std::size_t maxLength);

} // namespace native
