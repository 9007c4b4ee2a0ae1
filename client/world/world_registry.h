#pragma once
// Which maps load a converted world: the world registry ("Worlds/registry.nwreg" in the world
// content) names an NWORLD file per map and says whether a failing one falls back to the
// original world. LoadMapWorld builds the map's scene from whichever the registry chose.

#include "client/data/pack_trust.h"
#include "client/world/nworld_file.h"
#include "client/world/world_scene.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

class AssetSource;
class ContentSource;
class GameData;

inline constexpr std::string_view kWorldRegistryPath = "Worlds/registry.nwreg";

struct WorldRegistryRow
{
    std::uint16_t map = 0;
    bool converted = false; // the map loads an NWORLD file
    std::string fileName;   // bare, inside "Worlds/"; empty for a legacy row
    bool fallbackToOriginal = false;
    bool allowOpenContractErrors = false;

    bool operator==(const WorldRegistryRow&) const = default;
};

struct WorldRegistryEntry
{
    bool nworld = false;
    // Where the registry was read; the NWORLD file and everything it names come from it too.
    std::shared_ptr<ContentSource> source;
    std::uint16_t map = 0;
    bool converted = false;
    std::string fileName;
    bool fallbackToOriginal = false;
    bool allowOpenContractErrors = false;
    std::string path; // "Worlds/" + fileName when nworld
};

// Where world content comes from: a loose development folder when one is set (never in a
// normal installation), otherwise the game's data source.
struct WorldContentOptions
{
    // The game's open data: world content comes from it when no loose folder is set.
    std::shared_ptr<const AssetSource> openData;
    std::filesystem::path dataSource; // what OpenGameData takes, without open data
    PackTrust trust;
    std::filesystem::path looseWorldFolder;
    std::uint64_t maxAssetSize = 0;
};

// The rows of a registry file in file order; throws "NWORLD: world registry...".
std::vector<WorldRegistryRow> ReadWorldRegistry(std::span<const std::uint8_t> bytes);

// Refuses a converted row's file name unless it is a bare name inside "Worlds/"; `label` is
// "world registry map" + the map number.
void CheckRegistryFileName(std::string_view name, std::string_view label);

struct WorldRegistry
{
    // Opens the world content, reads and decodes the registry (a damaged one fails every map)
    // and answers for the map. Nothing is cached.
    static WorldRegistryEntry lookup(std::uint16_t map, const WorldContentOptions& options);
};

struct NworldForMap
{
    NworldFile file;
    ServerMapSource serverMap;
};

// ReadNworldFile, then the file must be the requested map's and carry no open contract errors
// unless they are allowed.
NworldForMap LoadNworldForMap(std::span<const std::uint8_t> bytes, std::uint16_t map,
                              bool allowOpenContractErrors);

// The map's scene from its NWORLD file (with its modern terrain and world objects) or from its
// original world file; a failing NWORLD load falls back to the original world when the entry
// says so. The caller has refused a legacy map whose original world file is missing.
WorldScene LoadMapWorld(const GameData& gameData, std::uint16_t map, const WorldRegistryEntry& entry,
                        const std::array<float, 3>& spawn, const SceneLoadObserver& observer);

} // namespace native
