#pragma once
// A reply parser's read position in a payload. Reads never fail: bytes past the end read as
// zeros, and every read advances by its full width even past the end.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace native
{

class PayloadCursor
{
  public:
    explicit PayloadCursor(const std::vector<std::uint8_t>& payload) : payload_(payload) {}

    std::uint8_t readU8()
    {
        const std::uint8_t value = position_ < payload_.size() ? payload_[position_] : 0;
        ++position_;
        return value;
    }
    // The bytes that remain (at most 4), little-endian, into a zeroed value.
    std::uint32_t readU32()
    {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            if (position_ + i < payload_.size())
                value |= static_cast<std::uint32_t>(payload_[position_ + i]) << (8 * i);
        position_ += 4;
        return value;
    }
    // A 21-byte field, up to its first NUL.
    std::string readName21()
    {
        std::array<char, 21> field{};
        for (std::size_t i = 0; i < field.size(); ++i)
            if (position_ + i < payload_.size())
                field[i] = static_cast<char>(payload_[position_ + i]);
        position_ += field.size();
        const auto end = std::find(field.begin(), field.end(), '\0');
        return std::string(field.begin(), end);
    }
    std::size_t position() const { return position_; }

  private:
    const std::vector<std::uint8_t>& payload_;
    std::size_t position_ = 0;
};

} // namespace native
