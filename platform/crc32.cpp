#include "platform/crypto.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace platform
{

std::uint32_t Crc32(std::span<const std::uint8_t> data, std::uint32_t crc)
{
    uLong sum = crc;
    // zlib takes its length as uInt; larger buffers go through in pieces.
    while (!data.empty())
    {
        const std::size_t piece = std::min<std::size_t>(data.size(), UINT_MAX);
        sum = crc32(sum, data.data(), static_cast<uInt>(piece));
        data = data.subspan(piece);
    }
    return static_cast<std::uint32_t>(sum);
}

} // namespace platform
