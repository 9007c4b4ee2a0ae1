#pragma once
// Little-endian payload fields in which a byte beyond the end reads as zero, so a short frame
// gives zeros (which the callers treat as absent) instead of a read past its end.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace native
{

inline std::uint32_t PaddedField(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t width)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width && offset < bytes.size() && i < bytes.size() - offset; ++i)
    {
        value |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
    }
    return value;
}

inline std::uint8_t PaddedU8(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    return static_cast<std::uint8_t>(PaddedField(bytes, offset, 1));
}

inline std::uint16_t PaddedU16(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(PaddedField(bytes, offset, 2));
}

inline std::uint32_t PaddedU32(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    return PaddedField(bytes, offset, 4);
}

} // namespace native
