/*
 * Implements a forward-only cursor over a byte span, with the hash helpers for world content. Each
 * read compares its size with remaining() before position_ moves, so position_ never passes the
 * end and the subtraction in remaining() cannot wrap. Failures go through RaiseNworldError, which
 * gives them their common prefix.
 */
#include "client/world/compiled_fields.h"

#include "platform/crypto.h"

#include <bit>
#include <cmath>
#include <stdexcept>

namespace native
{

void RaiseNworldError(std::string_view text)
{
    throw std::runtime_error("NWORLD: " + std::string(text));
}

std::uint32_t Crc32(std::span<const std::uint8_t> bytes)
{
    return platform::Crc32(bytes);
}

std::array<std::uint8_t, 32> ComputeSha256(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() > 0xFFFFFFFFull)
        RaiseNworldError("SHA-256 failed");
    return platform::Sha256(bytes);
}

std::string Sha256Hex(std::span<const std::uint8_t> bytes)
{
    return platform::HexLower(ComputeSha256(bytes));
}

// The bytes are not copied: the buffer must outlive the reader and the views from readBytes.
FieldReader::FieldReader(std::span<const std::uint8_t> bytes, std::string label)
    : bytes_(bytes), label_(std::move(label))
{
}

void FieldReader::fail(std::string_view suffix) const
{
    RaiseNworldError(label_ + std::string(suffix));
}

void FieldReader::require(std::uint64_t n)
{
    // Comparing with what remains avoids position_ + n, which could wrap for a huge n.
    if (remaining() < n)
        fail(": truncated");
}

std::uint8_t FieldReader::readU8()
{
    require(1);
    return bytes_[position_++];
}

std::uint16_t FieldReader::readU16()
{
    require(2);
    const std::uint16_t value = static_cast<std::uint16_t>(bytes_[position_] | bytes_[position_ + 1] << 8);
    position_ += 2;
    return value;
}

std::uint32_t FieldReader::readU32()
{
    require(4);
    std::uint32_t value = 0;
    // Starts at the highest byte, so the first ends up lowest: 1, 2, 3, 4 gives 0x04030201.
    for (int i = 3; i >= 0; --i)
        value = value << 8 | bytes_[position_ + static_cast<std::uint64_t>(i)];
    position_ += 4;
    return value;
}

std::uint64_t FieldReader::readU64()
{
    require(8);
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | bytes_[position_ + static_cast<std::uint64_t>(i)];
    position_ += 8;
    return value;
}

float FieldReader::readF32()
{
    const float value = std::bit_cast<float>(readU32());
    if (!std::isfinite(value))
        fail(": non-finite number");
    return value;
}

std::uint32_t FieldReader::readCount(std::uint32_t max, std::uint64_t elementSize)
{
    // The cursor is now past the count, so remaining() covers only the records.
    const std::uint32_t count = readU32();
    // The maximum first, then the space; a u32 count times a small record size cannot wrap.
    if (count > max || (elementSize != 0 && count * elementSize > remaining()))
        fail(": count out of range");
    return count;
}

std::string FieldReader::readString(std::uint32_t maxLength)
{
    const std::uint32_t length = readU32();
    // Tested before readBytes, so a string cut short reports a bad count, not truncation.
    if (length > maxLength || length > remaining())
        fail(": count out of range");
    const std::span<const std::uint8_t> text = readBytes(length);
    for (const std::uint8_t byte : text)
        if (byte == 0)
            fail(": string contains NUL");
    // Copied, so the result does not depend on the buffer.
    return std::string(text.begin(), text.end());
}

std::span<const std::uint8_t> FieldReader::readBytes(std::uint64_t n)
{
    require(n);
    const std::span<const std::uint8_t> view = bytes_.subspan(position_, n);
    position_ += n;
    return view;
}

void FieldReader::expectEnd() const
{
    if (position_ != bytes_.size())
        fail(": trailing bytes");
}

} // namespace native
