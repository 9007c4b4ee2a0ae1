#pragma once
// A converted world in one NWORLD file: a 192-byte header, a directory of tagged sections and
// the sections. ReadNworldFile checks the file's integrity (sizes, header CRC-32, the SHA-256 of
// everything behind the header and of each section), then parses the sections the scene needs
// into the same WorldDescription the original world reader fills. The modern terrain (MTER)
// and world objects (MOBJ) sections are only kept as bytes here; the map load decodes them.
//
// Minor version 1 adds the optional FBLK section (version 1, not marked required, so a reader
// without it loads the file as before): what the scene build works out of a field's terrain
// patches beyond their geometry, stored so that a map load takes it as it is. Layout,
// little-endian: patches per row (u32) and flags (u32, 0); then per patch, row by row, its box
// (low x, y, z, high x, y, z, f32), its 64 group spheres (x, y, z, radius, f32) and its 1024
// block layer masks (u8). A file of minor version 0, or an FBLK of another version, is read as
// before and the scene build works them out.
//
// Not to be confused with the cooked twin of an original world file ("world\<n>.nworld", a
// cooked NWLD blob read through the game data): an NWORLD file is found only through the world
// registry, under "Worlds/" of the world content source, and starts with "NWORLD\r\n".

#include "client/world/compiled_fields.h"
#include "client/world/field_terrain.h"
#include "client/world/server_map.h"
#include "client/world/world_file.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

// A section tag as a u32: its four letters in file order, read little-endian.
constexpr std::uint32_t NworldTag(std::string_view letters)
{
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(letters[0])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(letters[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(letters[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(letters[3])) << 24;
}

struct NworldSectionEntry
{
    std::uint32_t tag = 0;
    std::uint16_t version = 0;
    std::uint16_t flags = 0; // bit 0: a reader that cannot use the section must refuse the file
    std::uint32_t codec = 0; // 0: stored plainly
    std::uint32_t opaque = 0;
    std::uint64_t offset = 0;
    std::uint64_t storedSize = 0;
    std::uint64_t decodedSize = 0;
    std::array<std::uint8_t, 32> hash{};

    bool operator==(const NworldSectionEntry&) const = default;
};

// META: validated and kept; nothing in the client reads them.
struct NworldReference
{
    std::string path;
    std::string hash;
    std::uint64_t value = 0;

    bool operator==(const NworldReference&) const = default;
};

struct NworldModernRegion
{
    std::string name;
    float minFirst = 0, minSecond = 0, maxFirst = 0, maxSecond = 0;

    bool operator==(const NworldModernRegion&) const = default;
};

// GSRF as stored. The scale and offset are kept, not applied: the field terrain builder uses
// its fixed encoding (height = sample x 0.02 - 200), which is what they start as.
struct NworldSurface
{
    std::uint32_t extent = 0;
    std::uint32_t side = 0; // 0: no heightfield
    float spacing = 2.0f;
    float heightScale = 0.02f;
    float heightOffset = -200.0f;
    // A field world's samples and ids end up in the description's heights and materials; the
    // loaded record leaves these two empty.
    std::vector<std::uint16_t> samples;
    std::vector<std::uint8_t> surfaceIds; // one per sample, or none

    bool operator==(const NworldSurface&) const = default;
};

// CMPT: a file with open contract errors is loaded only when its registry entry allows it.
struct NworldCompileReport
{
    std::uint32_t firstValue = 0;
    std::string firstText;
    std::string secondText;
    std::string thirdText;
    std::uint32_t openContractErrors = 0;
    std::uint32_t lastValue = 0;

    bool operator==(const NworldCompileReport&) const = default;
};

struct NworldWorld
{
    std::uint16_t map = 0;
    std::array<std::uint8_t, 16> worldId{};
    std::uint32_t coordinateSystem = 0;
    std::array<float, 3> boundsMin{};
    std::array<float, 3> boundsMax{};

    std::string worldName;
    std::vector<NworldReference> references;
    std::vector<NworldModernRegion> modernRegions;
    NworldSurface surface;
    // Terrain layout (LTRN, with GSRF for a field), placements (LPLC) and environment (LENV).
    WorldDescription description;
    // LMON: the areas that stand for the server map file of an original world.
    std::vector<ServerMapArea> serverMapAreas;
    // FBLK: a field's patch boxes, group spheres and block layer masks, when the file stores them.
    std::optional<std::vector<FieldPatchSummary>> fieldPatches;
};

struct NworldFile
{
    std::uint16_t majorVersion = 0;
    std::uint16_t minorVersion = 0;
    std::uint16_t requiredMinorVersion = 0;
    std::uint64_t requiredFeatures = 0;
    std::uint64_t secondFeatures = 0;
    std::array<std::uint8_t, 16> worldId{};
    std::uint16_t map = 0;
    std::uint32_t coordinateSystem = 0;
    std::array<float, 3> boundsMin{};
    std::array<float, 3> boundsMax{};
    std::uint64_t opaque64 = 0;
    std::uint32_t opaque32 = 0;
    std::array<std::uint8_t, 32> opaqueBytes{};
    std::array<std::uint8_t, 32> contentHash{};

    std::vector<NworldSectionEntry> sections; // the accepted ones, in directory order
    NworldWorld world;
    NworldCompileReport compileReport;
    // MTER (version 1) and MOBJ (versions 1 and 2) when present, with their versions.
    std::map<std::uint32_t, std::vector<std::uint8_t>> keptSections;
    std::map<std::uint32_t, std::uint16_t> keptVersions;
};

// Reads and checks a whole NWORLD file; every failure throws std::runtime_error "NWORLD: ...".
NworldFile ReadNworldFile(std::span<const std::uint8_t> bytes);

// The tag's four bytes, lowest first, each outside 32..126 shown as '?'.
std::string SectionTagText(std::uint32_t tag);

// A reader labelled with the tag over the section's stored bytes; refuses a missing section
// and a version other than 1.
FieldReader OpenRequiredSection(std::span<const std::uint8_t> file,
                                const std::map<std::uint32_t, NworldSectionEntry>& accepted,
                                std::uint32_t tag);

// The section readers, each over exactly its section's bytes; each must consume them all.
void ReadMetaSection(FieldReader& in, NworldWorld& world);
void ReadGsrfSection(FieldReader& in, NworldWorld& world);
void ReadLtrnSection(FieldReader& in, NworldWorld& world);
void ReadLplcSection(FieldReader& in, NworldWorld& world);
// Fills an environment that the caller has reset to empty.
void ReadLenvSection(FieldReader& in, WorldEnvironment& environment);
void ReadLmonSection(FieldReader& in, NworldWorld& world);
void ReadCmptSection(FieldReader& in, NworldCompileReport& report);
// FBLK over a world whose GSRF and LTRN are read: one summary per patch of its field.
void ReadFblkSection(FieldReader& in, NworldWorld& world);

// A u32 count (at most 10,000) of names of at most 256 bytes, appended to `names`.
void ReadNameList(FieldReader& in, std::vector<std::string>& names);

} // namespace native
