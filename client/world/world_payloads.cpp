#include "client/world/world_payloads.h"

#include <algorithm>
#include <cstring>

namespace native
{
namespace
{

// The bytes from offset on, at most `width` of them, as the low bytes of a little-endian
// value. The offset is checked before the subtraction, so nothing wraps around.
std::uint32_t LowBytesAt(const Payload& payload, std::size_t offset, std::size_t width)
{
    if (offset >= payload.size())
    {
        return 0;
    }
    std::size_t count = std::min(width, payload.size() - offset);
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        value |= static_cast<std::uint32_t>(payload[offset + i]) << (8 * i);
    }
    return value;
}

} // namespace

std::uint8_t PayloadByteAt(const Payload& payload, std::size_t offset)
{
    return offset < payload.size() ? payload[offset] : 0;
}

std::uint16_t PayloadU16At(const Payload& payload, std::size_t offset)
{
    return static_cast<std::uint16_t>(LowBytesAt(payload, offset, 2));
}

std::uint32_t PayloadU32At(const Payload& payload, std::size_t offset)
{
    return LowBytesAt(payload, offset, 4);
}

float PayloadFloatAt(const Payload& payload, std::size_t offset)
{
    std::uint32_t bits = LowBytesAt(payload, offset, 4);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string PayloadTextAt(const Payload& payload, std::size_t start, std::size_t maxLength)
{
    std::string text;
    if (start >= payload.size())
    {
        return text;
    }
    std::size_t end = start + std::min(maxLength, payload.size() - start);
    for (std::size_t i = start; i < end && payload[i] != 0; ++i)
    {
        text.push_back(static_cast<char>(payload[i]));
    }
    return text;
}

} // namespace native
