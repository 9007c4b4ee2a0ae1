/*
 * Reads little-endian fields from a character asset held in memory. Each typed read goes through
 * take, which checks the bounds before moving on, so a short buffer throws instead of being read
 * past its end. Counts and references build on the cursor and test a declared length against the
 * bytes left before relying on it.
 */
#include "client/world/character_asset_reading.h"

#include "client/data/cooked/cooked_container.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

namespace native
{
namespace
{

[[noreturn]] void ThrowTruncatedCharacterAsset()
{
    throw std::runtime_error("Truncated character asset");
}

bool IsSafeCharacterBasename(const std::string& text)
{
    return text != "." && text != ".." && text.find_first_of("\\/:") == std::string::npos;
}

} // namespace

void CheckCharacterAssetSize(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() > kMaxCharacterAssetBytes)
    {
        throw std::runtime_error("Character asset exceeds 32 MiB");
    }
}

bool IsCookedCharacterAsset(std::span<const std::uint8_t> bytes, const char* tag) noexcept
{
    return CookedBlob::hasTag(bytes, tag);
}

// Clamping keeps position_ at or below the size, which the subspan in take relies on; a start past
// the end leaves nothing to read.
CharacterAssetCursor::CharacterAssetCursor(std::span<const std::uint8_t> bytes, std::uint64_t position)
    : bytes_(bytes), position_(std::min<std::uint64_t>(position, bytes.size()))
{
}

void CharacterAssetCursor::rewind(std::uint64_t position)
{
    position_ = std::min<std::uint64_t>(position, bytes_.size());
}

// A failed read leaves the position unchanged. The result is a view, not a copy, so it lasts only
// as long as the underlying buffer.
std::span<const std::uint8_t> CharacterAssetCursor::take(std::uint64_t n)
{
    if (n > remaining())
    {
        ThrowTruncatedCharacterAsset();
    }
    const auto part = bytes_.subspan(static_cast<std::size_t>(position_), static_cast<std::size_t>(n));
    position_ += n;
    return part;
}

std::uint8_t CharacterAssetCursor::readU8()
{
    return take(1)[0];
}

std::uint16_t CharacterAssetCursor::readU16()
{
    const auto p = take(2);
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t CharacterAssetCursor::readU32()
{
    const auto p = take(4);
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

std::int32_t CharacterAssetCursor::readI32()
{
    return static_cast<std::int32_t>(readU32());
}

float CharacterAssetCursor::readF32()
{
    return std::bit_cast<float>(readU32());
}

float CharacterAssetCursor::readScalar()
{
    const float value = readF32();
    // NaN compares false with the limit, so the range test alone would let it through.
    if (!std::isfinite(value) || std::fabs(value) > kMaxCharacterAssetScalar)
    {
        throw std::runtime_error("Nonfinite or excessive character asset scalar");
    }
    return value;
}

std::uint32_t ReadCharacterCount(CharacterAssetCursor& cursor, std::uint32_t limit, std::uint64_t width)
{
    if (cursor.remaining() < 4)
    {
        ThrowTruncatedCharacterAsset();
    }
    const std::uint64_t at = cursor.position();
    const std::uint32_t count = cursor.readU32();
    const std::uint64_t remaining = cursor.remaining();
    // count x width <= remaining, without a product that could overflow.
    const bool fits = width == 0 || count <= remaining / width;
    // With 10 bytes left and width 4, 10 / 4 = 2: a count of 2 passes, 3 throws. Width 0 leaves
    // only the limit to test.
    if (count > limit || !fits)
    {
        throw std::runtime_error("Invalid character asset count/extent at byte " + std::to_string(at) +
                                 ": count=" + std::to_string(count) + ", limit=" + std::to_string(limit) +
                                 ", width=" + std::to_string(width) + ", remaining=" + std::to_string(remaining));
    }
    return count;
}

// The length prefix covers the whole field, but the text stops at the first zero byte, or at the
// field's end if there is none: length 5 holding a, b, 0, x, y gives "ab" and still consumes all 5
// bytes.
std::string ReadCharacterReference(CharacterAssetCursor& cursor)
{
    const std::uint32_t n = ReadCharacterCount(cursor, kMaxCharacterReferenceBytes, 1);
    if (n == 0)
    {
        return {};
    }
    const auto field = cursor.bytes().subspan(static_cast<std::size_t>(cursor.position()), n);
    const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    for (auto it = field.begin(); it != end; ++it)
    {
        if (*it < 0x20 || *it == 0x7F)
        {
            throw std::runtime_error("Invalid character asset reference encoding/termination");
        }
    }
    std::string text(field.begin(), end);
    SkipCharacterBytes(cursor, n);
    if (!IsSafeCharacterBasename(text))
    {
        throw std::runtime_error("Character reference must be a safe basename");
    }
    return text;
}

std::string ReadLenientCharacterReference(CharacterAssetCursor& cursor)
{
    const std::uint64_t start = cursor.position();
    try
    {
        return ReadCharacterReference(cursor);
    }
    catch (const std::runtime_error&)
    {
        // The strict read can fail before or after skipping the text, so the field is walked again
        // from its length.
        cursor.rewind(start);
    }
    // Only the length limit is lifted here; a field longer than the remaining bytes still throws.
    // Rejected text becomes an empty string and the next field stays aligned.
    SkipCharacterBytes(cursor, ReadCharacterCount(cursor, 0xFFFFFFFFu, 1));
    return {};
}

void SkipCharacterBytes(CharacterAssetCursor& cursor, std::uint64_t n)
{
    (void)cursor.take(n);
}

void RequireCharacterAssetEnd(const CharacterAssetCursor& cursor)
{
    if (cursor.remaining() != 0)
    {
        throw std::runtime_error("Unsupported trailing character asset bytes");
    }
}

} // namespace native
