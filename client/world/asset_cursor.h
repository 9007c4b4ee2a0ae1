#pragma once
// The bounded little-endian reader of the original world formats (world file, field terrain,
// dungeon geometry, QMOD models) and the field rules they share: counts checked against a
// maximum and against the bytes that remain, scalars finite and within +-1000000, fixed-width
// references without control characters. Failures name the byte offset of the field.

#include "client/data/cooked/cooked_asset.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace native
{

// Every original world input is at most 64 MiB; more is refused before anything is read.
inline constexpr std::size_t kMaxLoginAssetBytes = 64u * 1024u * 1024u;
inline constexpr std::size_t kReferenceFieldWidth = 256;

// Throws "Login asset exceeds 64 MiB".
void CheckLoginAssetSize(std::size_t size);

class AssetCursor
{
public:
    explicit AssetCursor(std::span<const std::uint8_t> bytes, std::size_t offset = 0)
        : bytes_(bytes), offset_(offset)
    {
    }

    // Throws "Truncated login asset at <offset>" unless n bytes remain; does not move.
    void require(std::size_t n) const;
    // A u32 count: at most `maximum`, and the bytes after it hold count x elementSize;
    // otherwise "Invalid login asset count at <offset of the count>".
    std::uint32_t readCount(std::uint32_t maximum, std::size_t elementSize);
    // A finite f32 of magnitude at most 1000000; otherwise
    // "Invalid login asset scalar at <offset>: <value>".
    float readScalar();
    CookedVec3 readVector();
    // The text up to the first NUL of a fixed-width field (the whole field without one); the
    // cursor always moves by the width. Bytes below 32 and 127 are refused.
    std::string readReference(std::size_t width = kReferenceFieldWidth);

    std::uint8_t readU8();
    std::uint16_t readU16();
    std::uint32_t readU32();
    std::int32_t readI32();
    void skip(std::size_t n);

    std::span<const std::uint8_t> bytes() const { return bytes_; }
    std::size_t offset() const { return offset_; }
    std::size_t remaining() const { return bytes_.size() - offset_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
};

// A count (at most 10000, 256 bytes each) followed by that many 256-byte references.
std::vector<std::string> ReadReferenceList(AssetCursor& cursor);

} // namespace native
