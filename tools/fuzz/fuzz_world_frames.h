#pragma once
// The world fuzz targets read their input as a run of world frames: a little-endian opcode and
// length, then that many payload bytes (cut short at the input's end).

#include "client/net/frames.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <span>

namespace fuzz
{

// Takes the next frame off the front of input; false once fewer than four bytes are left.
inline bool NextWorldFrame(std::span<const std::uint8_t>& input, native::WorldPacket& packet)
{
    if (input.size() < 4)
        return false;
    packet.opcode = static_cast<std::uint16_t>(input[0] | (input[1] << 8));
    const std::size_t length = std::min<std::size_t>(input[2] | (input[3] << 8), input.size() - 4);
    packet.payload.assign(input.begin() + 4, input.begin() + 4 + static_cast<std::ptrdiff_t>(length));
    input = input.subspan(4 + length);
    return true;
}

// Runs one reader over a frame; a reader that refuses the frame (another opcode, a malformed
// payload) throws, and the next reader still gets the frame.
inline void TryReader(const std::function<void()>& read)
{
    try
    {
        read();
    }
    catch (const std::exception&)
    {
    }
}

} // namespace fuzz
