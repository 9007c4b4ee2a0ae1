/*
 * Copies text out of a frame's payload, steps a cursor through one field by field, and builds
 * small requests. The cursor's number reads all go through one helper that takes the bytes and
 * moves the offset. The requests are written lowest byte first, the order the readers expect.
 */
#include "client/world/world_payloads.h"

#include "client/net/frames.h"

#include <algorithm>

namespace native
{

std::string PayloadTextAt(const Payload& payload, std::size_t start, std::size_t maxLength)
{
    std::string text;
    if (start >= payload.size())
    {
        return text;
    }
    // Clamping to the bytes left before adding keeps a huge maxLength from wrapping: 6 bytes,
    // start 3 and maxLength 10 give end 6.
    std::size_t end = start + std::min(maxLength, payload.size() - start);
    for (std::size_t i = start; i < end && payload[i] != 0; ++i)
    {
        text.push_back(static_cast<char>(payload[i]));
    }
    return text;
}

std::uint32_t PayloadCursor::readLow(std::size_t width)
{
    std::uint32_t value = 0;
    // Compared as 64 bits before the cast, so a far offset cannot be narrowed back into the
    // payload.
    if (offset_ < payload_.size())
    {
        value = payload_detail::LowBytesAt(payload_, static_cast<std::size_t>(offset_), width);
    }
    offset_ += width;
    return value;
}

std::uint8_t PayloadCursor::readU8()
{
    return static_cast<std::uint8_t>(readLow(1));
}

std::uint16_t PayloadCursor::readU16()
{
    return static_cast<std::uint16_t>(readLow(2));
}

std::uint32_t PayloadCursor::readU32()
{
    return readLow(4);
}

std::string PayloadCursor::readText(std::size_t size)
{
    std::string text;
    if (offset_ < payload_.size())
    {
        text = PayloadTextAt(payload_, static_cast<std::size_t>(offset_), size);
    }
    offset_ += size;
    return text;
}

WorldPacket MakeByteWordRequest(std::uint16_t opcode, std::uint8_t a, std::uint32_t b)
{
    WorldPacket packet{opcode, {a}};
    for (int i = 0; i < 4; ++i)
        packet.payload.push_back(static_cast<std::uint8_t>(b >> (8 * i)));
    return packet;
}

WorldPacket MakeWordRequest(std::uint16_t opcode, std::uint32_t b)
{
    WorldPacket packet{opcode, {}};
    for (int i = 0; i < 4; ++i)
        packet.payload.push_back(static_cast<std::uint8_t>(b >> (8 * i)));
    return packet;
}

} // namespace native
