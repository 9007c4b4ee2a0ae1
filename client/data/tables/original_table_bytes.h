#pragma once
// A little-endian reader over the bytes of one original table. Every read checks the bytes
// that are left first and throws the table's own truncation text, so no count or length
// from a file can make it read past the end or allocate more than the file could hold.

#include "platform/protected_memory.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace native
{

class OriginalTableBytes
{
  public:
    OriginalTableBytes(std::span<const std::uint8_t> bytes, const char* truncatedText)
        : bytes_(bytes), truncatedText_(truncatedText)
    {
    }

    std::size_t offset() const { return offset_; }
    std::size_t remaining() const { return bytes_.size() - offset_; }
    std::size_t size() const { return bytes_.size(); }

    [[noreturn]] void truncated() const { throw std::runtime_error(truncatedText_); }

    // The next n bytes; the truncation text when fewer are left.
    std::span<const std::uint8_t> take(std::size_t n)
    {
        if (n > remaining())
        {
            truncated();
        }
        const std::span<const std::uint8_t> taken = bytes_.subspan(offset_, n);
        offset_ += n;
        return taken;
    }
    void skip(std::size_t n) { take(n); }

    std::uint8_t u8() { return take(1)[0]; }
    std::uint16_t u16()
    {
        const auto b = take(2);
        return static_cast<std::uint16_t>(b[0] | b[1] << 8);
    }
    std::uint32_t u32()
    {
        const auto b = take(4);
        return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
               static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    float f32() { return std::bit_cast<float>(u32()); }

    // A u32 count the tables of the character assets check as their files do: at most limit,
    // and count x width bytes (width: the smallest size of one element) left after it.
    // Otherwise "Invalid character asset count/extent at byte <offset of the count>: count=<n>,
    // limit=<l>, width=<w>, remaining=<r>", the text the character files give.
    std::uint32_t checkedCount(std::uint32_t limit, std::uint64_t width)
    {
        const std::size_t at = offset_;
        const std::uint32_t count = u32();
        const std::size_t left = remaining();
        if (count > limit || (width != 0 && count > left / width))
        {
            throw std::runtime_error("Invalid character asset count/extent at byte " + std::to_string(at) +
                                     ": count=" + std::to_string(count) + ", limit=" + std::to_string(limit) +
                                     ", width=" + std::to_string(width) + ", remaining=" + std::to_string(left));
        }
        return count;
    }

    // A u32 count of u16 values; the values must all be present before the list is sized.
    std::vector<std::uint16_t> u16List()
    {
        const std::uint32_t count = u32();
        if (count > remaining() / 2)
        {
            truncated();
        }
        std::vector<std::uint16_t> values(count);
        for (std::uint16_t& value : values)
        {
            value = u16();
        }
        return values;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    const char* truncatedText_;
    std::size_t offset_ = 0;
};

// Overwrites a buffer that held table bytes with zeros when it leaves scope, so the game data
// is not left behind in released memory.
class WipeTableBytesOnExit
{
  public:
    explicit WipeTableBytesOnExit(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    ~WipeTableBytesOnExit() { platform::SecureZeroMemory(bytes_.data(), bytes_.size()); }
    WipeTableBytesOnExit(const WipeTableBytesOnExit&) = delete;
    WipeTableBytesOnExit& operator=(const WipeTableBytesOnExit&) = delete;

  private:
    std::vector<std::uint8_t>& bytes_;
};

// The bytes before the first zero byte (all of them when there is none).
inline std::string TextBeforeZero(std::span<const std::uint8_t> bytes)
{
    const void* zero = std::memchr(bytes.data(), 0, bytes.size());
    const std::size_t length =
        zero == nullptr ? bytes.size()
                        : static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - bytes.data());
    return std::string(reinterpret_cast<const char*>(bytes.data()), length);
}

} // namespace native
