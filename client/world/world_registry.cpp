/*
 * Decodes the table that assigns world files to maps and builds a map's scene from the file
 * chosen. WorldRegistry::lookup opens the content source, decodes the table through
 * ReadWorldRegistry and returns an entry that carries both the answer and the source. LoadMapWorld
 * takes that entry and builds either from the converted file, read through the same source and
 * checked by LoadNworldForMap, or from the original world. Errors travel as exceptions, and only
 * those raised inside LoadMapWorld's converted path can lead to the fallback.
 */
#include "client/world/world_registry.h"

#include "client/data/content_source.h"
#include "client/data/game_data.h"
#include "client/foundation/game_text.h"
#include "client/world/compiled_assets.h"
#include "client/world/compiled_fields.h"
#include "client/world/modern_terrain.h"
#include "client/world/scene_builder.h"
#include "client/world/scene_loader_support.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <stdexcept>

namespace native
{
namespace
{

// The size of a table without rows: 8 bytes of magic, 2 of version, 2 of row count and 4 of
// checksum.
constexpr std::size_t kMinRegistrySize = 16;
constexpr std::size_t kMaxRegistrySize = 65'536;
constexpr std::uint8_t kRegistryMagic[8] = {'N', 'W', 'R', 'E', 'G', '\r', '\n', 0x1A};
// Used both when a row's name is read and in CheckRegistryFileName, so the two limits stay equal.
constexpr std::uint32_t kMaxRegistryName = 128;

// Either the original file or its cooked form is enough. An empty cooked path means there is none
// to look for, and the loader is given the original name in both cases.
WorldScene LoadOriginalMapWorld(const GameData& gameData, std::u16string_view original,
                                const std::array<float, 3>& spawn, const SceneLoadObserver& observer)
{
    const std::u16string cooked = GameData::cookedAssetPath(original);
    if (!gameData.exists(original) && (cooked.empty() || !gameData.exists(cooked)))
        throw std::runtime_error("Original map asset missing: " + WideToUtf8(original));
    return LoadWorldScene(gameData, original, true, observer, spawn);
}

WorldScene LoadCompiledMapWorld(const GameData& gameData, std::uint16_t map, const WorldRegistryEntry& entry,
                                std::u16string_view original, const std::array<float, 3>& spawn,
                                const SceneLoadObserver& observer)
{
    // A default-built entry has no source. Raising here, inside LoadMapWorld's try block, lets the
    // fallback flag apply to this case too.
    if (!entry.source)
        RaiseNworldError("no world content for " + entry.path);
    const ContentSource& source = *entry.source;
    // Declared outside the block so that the decoded file outlives the raw bytes, which are zeroed
    // when the block ends. The decoded file must therefore not keep views into them.
    std::optional<NworldForMap> loaded;
    {
        std::vector<std::uint8_t> bytes = source.read(entry.path);
        // Zeroes the bytes from a destructor, so it also happens when decoding throws. It is
        // declared after the vector and so runs before the vector is released.
        struct Wipe
        {
            std::vector<std::uint8_t>& bytes;
            ~Wipe() { ZeroSourceBytes(bytes); }
        } wipe{bytes};
        loaded.emplace(LoadNworldForMap(bytes, map, entry.allowOpenContractErrors));
    }
    NworldFile& file = loaded->file;

    // The scene is built from the description as an original world's would be, with the
    // world's own server-map areas and box flags in place of the side files, and its field's
    // patch bounds and layer masks as the file stores them when it does.
    const std::optional<std::vector<FieldPatchSummary>>& patches = file.world.fieldPatches;
    // The description is moved out and must not be read afterwards. The patches pointer refers
    // into the same file, which stays alive for the whole call; null means the file stores no
    // patches.
    WorldScene scene =
        BuildWorldSceneFromDescription(gameData, original, std::move(file.world.description), true, spawn,
                                       observer, loaded->serverMap, patches ? &*patches : nullptr);

    if (const auto mter = file.keptSections.find(NworldTag("MTER")); mter != file.keptSections.end())
        scene.modernTerrain = ReadModernTerrain(mter->second, source, MapTextureFolder(map));
    if (const auto mobj = file.keptSections.find(NworldTag("MOBJ")); mobj != file.keptSections.end())
    {
        // A section without a recorded version makes at() throw, which fails the load like any
        // other error here.
        std::shared_ptr<WorldObjects> objects =
            ReadWorldObjects(mobj->second, source, map, file.keptVersions.at(NworldTag("MOBJ")));
        // Needs the finished scene, since it changes placements already in it, and runs before the
        // scene takes over the objects.
        HideReplacedPlacements(*objects, scene);
        scene.modernObjects = std::move(objects);
    }
    return scene;
}

} // namespace

std::vector<WorldRegistryRow> ReadWorldRegistry(std::span<const std::uint8_t> bytes)
{
    // Must come first: the checksum offset and the magic comparison below rely on at least 16
    // bytes being there.
    if (bytes.size() < kMinRegistrySize || bytes.size() > kMaxRegistrySize)
        RaiseNworldError("world registry: invalid size");
    const std::size_t checksumAt = bytes.size() - 4;
    // Little-endian: the bytes 78 56 34 12 give 0x12345678. The casts come before the shifts so
    // that a high top byte is not shifted into the sign bit of an int.
    const std::uint32_t checksum = static_cast<std::uint32_t>(bytes[checksumAt]) |
                                   static_cast<std::uint32_t>(bytes[checksumAt + 1]) << 8 |
                                   static_cast<std::uint32_t>(bytes[checksumAt + 2]) << 16 |
                                   static_cast<std::uint32_t>(bytes[checksumAt + 3]) << 24;
    // The checksum covers everything before itself, including the magic.
    if (std::memcmp(bytes.data(), kRegistryMagic, sizeof kRegistryMagic) != 0 ||
        Crc32(bytes.first(checksumAt)) != checksum)
        RaiseNworldError("world registry: not a registry file or its checksum does not match");

    // The reader sees only what lies between magic and checksum, so a wrong row count cannot make
    // it take checksum bytes for a row. In a 16-byte file that leaves 4 bytes, version and count.
    FieldReader in(bytes.subspan(8, checksumAt - 8), "world registry");
    if (in.readU16() != 1)
        RaiseNworldError("world registry: unsupported registry version");
    const std::uint16_t count = in.readU16();
    std::vector<WorldRegistryRow> rows;
    std::set<std::uint16_t> seen;
    for (std::uint16_t i = 0; i < count; ++i)
    {
        WorldRegistryRow row;
        row.map = in.readU16();
        const std::uint8_t kind = in.readU8();
        const std::uint8_t flags = in.readU8();
        // Unknown kinds and flag bits are refused rather than ignored. A repeated map number is
        // refused as well, so lookup can match at most one row.
        if (kind > 1 || flags > 3 || !seen.insert(row.map).second)
            RaiseNworldError("world registry: invalid entry");
        // For example, kind 1 with flags 2 is a converted map that accepts open contract errors
        // but has no fallback; flags 3 sets both.
        row.converted = kind == 1;
        row.fallbackToOriginal = (flags & 1) != 0;
        row.allowOpenContractErrors = (flags & 2) != 0;
        // Read for both kinds because a legacy row also stores a name, which must be empty.
        row.fileName = in.readString(kMaxRegistryName);
        if (row.converted)
            CheckRegistryFileName(row.fileName, "world registry map" + std::to_string(row.map));
        else if (!row.fileName.empty())
            RaiseNworldError("world registry: a legacy entry names a file");
        rows.push_back(std::move(row));
    }
    // Bytes left over after the counted rows make the whole table invalid.
    in.expectEnd();
    return rows;
}

void CheckRegistryFileName(std::string_view name, std::string_view label)
{
    // Separators and colons are refused so that the name cannot lead out of the folder: "a.nworld"
    // passes, "sub/a.nworld" does not.
    if (name.empty() || name.size() > kMaxRegistryName || name == "." || name == ".." ||
        name.find_first_of("/\\:") != std::string_view::npos)
        RaiseNworldError(std::string(label) + ": File must be a bare file name in Worlds/");
    (void)LogicalPathToFilePath("Worlds/" + std::string(name));
}

// Without a registry, or without a row for the map, the entry holds only its source and nworld
// stays false, so LoadMapWorld takes the original world. A damaged registry throws from here,
// before any fallback flag is known.
WorldRegistryEntry WorldRegistry::lookup(std::uint16_t map, const WorldContentOptions& options)
{
    WorldRegistryEntry entry;
    if (!options.looseWorldFolder.empty())
        entry.source = OpenLooseDevSource(options.looseWorldFolder, options.maxAssetSize);
    else if (options.openData)
        entry.source = std::make_shared<ContentSource>(options.openData, "GAME-DATA", "game data",
                                                       "game data has no world content ");
    else
        entry.source = OpenPackSource(options.dataSource, options.maxAssetSize, options.trust);
    if (!entry.source->exists(kWorldRegistryPath))
        return entry;
    const std::vector<WorldRegistryRow> rows = ReadWorldRegistry(entry.source->read(kWorldRegistryPath));
    for (const WorldRegistryRow& row : rows)
    {
        if (row.map != map)
            continue;
        entry.map = row.map;
        entry.converted = row.converted;
        entry.fileName = row.fileName;
        entry.fallbackToOriginal = row.fallbackToOriginal;
        entry.allowOpenContractErrors = row.allowOpenContractErrors;
    }
    if (entry.converted)
    {
        entry.nworld = true;
        entry.path = "Worlds/" + entry.fileName;
    }
    return entry;
}

// Turns readServerMapFile off only after both checks pass, together with filling the areas from
// the file. The areas are copied, so the returned file keeps its own.
NworldForMap LoadNworldForMap(std::span<const std::uint8_t> bytes, std::uint16_t map,
                              bool allowOpenContractErrors)
{
    NworldForMap loaded;
    loaded.serverMap.readServerMapFile = true;
    loaded.file = ReadNworldFile(bytes);
    if (loaded.file.map != map)
        RaiseNworldError("file is map " + std::to_string(loaded.file.map) + ", not the requested map " +
                         std::to_string(map));
    if (loaded.file.compileReport.openContractErrors != 0 && !allowOpenContractErrors)
        RaiseNworldError("file was compiled with open contract errors");
    loaded.serverMap.readServerMapFile = false;
    loaded.serverMap.areas = loaded.file.world.serverMapAreas;
    return loaded;
}

// The fallback load sits after the try block, so its own errors reach the caller. It starts over
// from the original file and takes nothing from the failed attempt, though the observer may
// already have been called during that attempt.
WorldScene LoadMapWorld(const GameData& gameData, std::uint16_t map, const WorldRegistryEntry& entry,
                        const std::array<float, 3>& spawn, const SceneLoadObserver& observer)
{
    const std::u16string original = OriginalWorldFileName(map);
    if (!entry.nworld)
        return LoadOriginalMapWorld(gameData, original, spawn, observer);
    try
    {
        return LoadCompiledMapWorld(gameData, map, entry, original, spawn, observer);
    }
    catch (const std::exception&)
    {
        // Only the standard family is covered by the fallback; anything else goes on up.
        if (!entry.fallbackToOriginal)
            throw;
    }
    return LoadOriginalMapWorld(gameData, original, spawn, observer);
}

} // namespace native
