/*
 * Decodes one fixed-size little-endian cloak record into a profile. Eleven 32-bit integers fill
 * the first 44 bytes and the anchors follow, read through the same byte helpers.
 */
#include "client/data/cooked/cloak_records.h"

#include <bit>

namespace native
{
namespace
{

// Builds the value byte by byte, so host byte order and alignment do not matter: 01 02 00 00 gives
// 513. The caller must keep offset + 3 inside the record.
std::uint32_t U32At(std::span<const std::uint8_t, kCloakProfileSize> record, std::size_t offset)
{
    return static_cast<std::uint32_t>(record[offset]) | static_cast<std::uint32_t>(record[offset + 1]) << 8 |
           static_cast<std::uint32_t>(record[offset + 2]) << 16 |
           static_cast<std::uint32_t>(record[offset + 3]) << 24;
}

std::int32_t I32At(std::span<const std::uint8_t, kCloakProfileSize> record, std::size_t offset)
{
    return static_cast<std::int32_t>(U32At(record, offset));
}

// 44 + 20 anchors * 24 bytes = 524, the whole record.
constexpr std::size_t kAnchorsOffset = 44;
constexpr std::size_t kAnchorSize = 24;

} // namespace

CloakProfile DecodeCloakProfile(std::span<const std::uint8_t, kCloakProfileSize> record)
{
    CloakProfile profile;
    profile.baseMeshIndex = I32At(record, 0);
    profile.clothTextureIndex = I32At(record, 4);
    profile.clothKind = I32At(record, 8);
    profile.staticMeshIndex = I32At(record, 12);
    profile.cols = I32At(record, 16);
    profile.rows = I32At(record, 20);
    profile.emblemColumn = I32At(record, 24);
    profile.emblemRow = I32At(record, 28);
    profile.emblemHalfWidth = I32At(record, 32);
    profile.emblemHalfHeight = I32At(record, 36);
    profile.reserved = I32At(record, 40);
    for (std::size_t i = 0; i < kCloakAnchorCount; ++i)
    {
        const std::size_t at = kAnchorsOffset + i * kAnchorSize;
        CloakAnchor& anchor = profile.anchors[i];
        // The flag is one byte; the three after it are skipped, as the next member starts at +4.
        anchor.active = record[at];
        anchor.particle = I32At(record, at + 4);
        anchor.bone = I32At(record, at + 8);
        for (std::size_t axis = 0; axis < 3; ++axis)
        {
            anchor.offset[axis] = std::bit_cast<float>(U32At(record, at + 12 + axis * 4));
        }
    }
    return profile;
}

} // namespace native
