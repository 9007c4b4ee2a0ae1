/*
 * Reads little-endian fields from a byte span and refuses input that breaks the shared field
 * rules. The composite reads are built on the plain integer reads, and each of those calls require
 * before it touches a byte or moves the offset. A failed bounds check therefore throws with the
 * cursor still at the field that did not fit.
 */
#include "client/world/asset_cursor.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace native
{

void CheckLoginAssetSize(std::size_t size)
{
    if (size > kMaxLoginAssetBytes)
    {
        throw std::runtime_error("Login asset exceeds 64 MiB");
    }
}

void AssetCursor::require(std::size_t n) const
{
    // The constructor accepts any offset, so it may lie past the end; without the first test the
    // subtraction would wrap and let the read through.
    if (offset_ > bytes_.size() || bytes_.size() - offset_ < n)
    {
        throw std::runtime_error("Truncated login asset at " + std::to_string(offset_));
    }
}

std::uint32_t AssetCursor::readCount(std::uint32_t maximum, std::size_t elementSize)
{
    // Kept from before the read, so the error names the count itself and not the byte after it.
    const std::size_t at = offset_;
    const std::uint32_t count = readU32();
    // Checked against the bytes left before anything is reserved, so a hostile count cannot
    // make a reader allocate more than the file could describe.
    if (count > maximum || (elementSize != 0 && remaining() / elementSize < count))
    {
        throw std::runtime_error("Invalid login asset count at " + std::to_string(at));
    }
    return count;
}

float AssetCursor::readScalar()
{
    const std::size_t at = offset_;
    const std::uint32_t bits = readU32();
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    // NaN and infinity fail the first test, since a comparison with NaN alone would let it pass.
    if (!std::isfinite(value) || std::fabs(value) > 1000000.0f)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
        throw std::runtime_error("Invalid login asset scalar at " + std::to_string(at) + ": " + text);
    }
    return value;
}

CookedVec3 AssetCursor::readVector()
{
    CookedVec3 vector;
    vector.x = readScalar();
    vector.y = readScalar();
    vector.z = readScalar();
    return vector;
}

std::string AssetCursor::readReference(std::size_t width)
{
    require(width);
    const auto* field = bytes_.data() + offset_;
    // With no NUL in the field, all of its bytes are text.
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(field, 0, width));
    std::string text(reinterpret_cast<const char*>(field),
                     end == nullptr ? width : static_cast<std::size_t>(end - field));
    offset_ += width;
    for (const char c : text)
    {
        // Made unsigned first: where char is signed, bytes from 128 up would be negative and
        // refused as control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127)
        {
            throw std::runtime_error("Control character in login reference");
        }
    }
    return text;
}

std::uint8_t AssetCursor::readU8()
{
    require(1);
    return bytes_[offset_++];
}

std::uint16_t AssetCursor::readU16()
{
    require(2);
    const std::uint16_t value = static_cast<std::uint16_t>(bytes_[offset_] | bytes_[offset_ + 1] << 8);
    offset_ += 2;
    return value;
}

std::uint32_t AssetCursor::readU32()
{
    require(4);
    const std::uint32_t value = std::uint32_t{bytes_[offset_]} | std::uint32_t{bytes_[offset_ + 1]} << 8 |
                                std::uint32_t{bytes_[offset_ + 2]} << 16 | std::uint32_t{bytes_[offset_ + 3]} << 24;
    offset_ += 4;
    return value;
}

std::int32_t AssetCursor::readI32()
{
    return static_cast<std::int32_t>(readU32());
}

void AssetCursor::skip(std::size_t n)
{
    require(n);
    offset_ += n;
}

std::vector<std::string> ReadReferenceList(AssetCursor& cursor)
{
    // 1000 bytes after the count hold three 256-byte fields, so a count of 4 is refused before the
    // reserve.
    const std::uint32_t count = cursor.readCount(10000, kReferenceFieldWidth);
    std::vector<std::string> names;
    names.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        names.push_back(cursor.readReference());
    }
    return names;
}

} // namespace native
