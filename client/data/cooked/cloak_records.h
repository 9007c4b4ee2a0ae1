#pragma once
// Records of the cloak assets: the profile sets of the ".pc" files and the cloak texture
// lists. The parsers of the original files and the cooked readers fill the same records.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace native
{

// Size of one profile record, in the profile files and in the cooked controls alike.
inline constexpr std::size_t kCloakProfileSize = 0x20C;
inline constexpr std::size_t kCloakAnchorCount = 20;
// Cloak texture names fill a 256-byte name record.
inline constexpr std::size_t kCloakTextureNameSize = 256;

// One point of the cloth pinned to a bone.
struct CloakAnchor
{
    std::uint8_t active = 0;       // 1 = used; the list ends at the first other value
    std::int32_t particle = 0;     // linear grid index
    std::int32_t bone = 0;         // index into the skeleton's pose matrices
    std::array<float, 3> offset{}; // in the bone's space

    bool operator==(const CloakAnchor&) const = default;
};

// How a cloak hangs: which meshes and texture it uses, its cloth grid, its anchors and where
// the guild emblem sits.
struct CloakProfile
{
    std::int32_t baseMeshIndex = 0;
    std::int32_t clothTextureIndex = 0; // negative: no cloth texture
    std::int32_t clothKind = 0;
    std::int32_t staticMeshIndex = 0; // out of range: no static mesh
    std::int32_t cols = 0;            // grid columns - 1
    std::int32_t rows = 0;            // grid rows - 1
    std::int32_t emblemColumn = 0;
    std::int32_t emblemRow = 0;
    std::int32_t emblemHalfWidth = 0;
    std::int32_t emblemHalfHeight = 0;
    std::int32_t reserved = 0;
    std::array<CloakAnchor, kCloakAnchorCount> anchors{};

    bool operator==(const CloakProfile&) const = default;
};

// Decodes one little-endian 524-byte profile record (padding bytes are not kept).
CloakProfile DecodeCloakProfile(std::span<const std::uint8_t, kCloakProfileSize> record);

struct CloakNameEntry
{
    std::int32_t id = 0; // kept as stored
    std::string name;

    bool operator==(const CloakNameEntry&) const = default;
};

// A parsed profile file.
struct CloakProfileSet
{
    std::vector<CloakNameEntry> baseMeshes;
    std::vector<CloakProfile> profiles;
    std::vector<CloakNameEntry> clothMeshes;

    bool operator==(const CloakProfileSet&) const = default;
};

// The cloth texture names of one race, each at most 256 bytes and free of zero bytes.
using CloakTextureList = std::vector<std::string>;

} // namespace native
