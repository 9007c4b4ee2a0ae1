#pragma once
// Loading steps the scene builder and the artwork lookups share: budgeted reading of animated
// world model sources, invasion artwork in two interface folders, the item icon sheets and the
// NPC face pictures.

#include "client/data/tables/map_layouts.h"
#include "client/world/scene_texture_cache.h"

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

class GameData;

inline constexpr std::uint64_t kAnimatedSourceMaxBytes = 67108864;
inline constexpr std::uint64_t kAnimatedSourcesBudget = 268435456;

// The interface artwork of a world scene that these steps fill: item icons by lower-case file
// name, the stroke icon, and NPC faces by number (texture indices into the scene).
struct WorldInterfaceArtwork
{
    std::map<std::u16string, std::uint32_t> icons;
    std::optional<std::uint32_t> strokeIcon;
    std::map<std::int32_t, std::uint32_t> npcFaces;

    // The window pictures of the world interface by the name the windows ask for: a file name
    // under "interface" (absent when an optional picture is missing), or a full asset path.
    std::map<std::u16string, std::uint32_t> pictures;
    std::uint32_t portraitMask = 0;
    std::optional<std::uint32_t> minimap;
    std::uint32_t minimapExtent = 0;
    std::optional<std::uint32_t> warMinimap;
    // The regions of the world map window (WorldMap.cfg) and, per region, its hover picture, its
    // label picture and its own map picture (absent for a region without a map).
    std::vector<WorldMapRegion> worldMapRegions;
    std::vector<std::array<std::optional<std::uint32_t>, 3>> worldMapTextures;
    bool isDungeon = false;
    std::uint32_t mapNumber = 0;
    // The maps that have a dungeon minimap (Dungeon_MiniMap.cfg, the low 16 bits of each entry's
    // map, in file order) and this map's own entry when the world file's stem names one.
    std::vector<std::uint16_t> dungeonMinimapMaps;
    std::optional<DungeonMinimapEntry> dungeonMinimap;
    std::optional<std::uint32_t> lensFlare0;
    std::optional<std::uint32_t> lensFlare6;
    std::optional<std::uint32_t> debuffIcon;
    std::optional<std::uint32_t> loadingTitle;
    std::array<std::uint32_t, 2> emblemValues{};
    // Emblem textures of kinds 1, 0 and 2, in that order; one entry per emblem number.
    std::array<std::vector<std::optional<std::uint32_t>>, 3> emblemTextures;
    std::map<std::string, std::uint32_t> chaoticSquareTextures;
};

// Steps 1 to 4 of loading an animated source: the size is checked against the per-file and
// per-build caps and counted before reading. A failed size query is a "Load False" line and
// nothing; an exceeded budget throws "Animated world model source budget exceeded"; read
// errors propagate.
std::optional<std::vector<std::uint8_t>> ReadAnimatedModelSource(std::uint64_t& used, const GameData& gameData,
                                                                 WorldScene& scene, const std::u16string& path);

void ZeroSourceBytes(std::vector<std::uint8_t>& bytes);

// Reads the source under the budget and parses it; a parse failure (std::runtime_error) is a
// "Load False" line and nothing. The bytes are overwritten before they are released.
template <typename Parse>
auto LoadAnimatedModelSource(std::uint64_t& used, const GameData& gameData, WorldScene& scene,
                             const std::u16string& path, Parse&& parse)
    -> std::optional<decltype(parse(std::span<const std::uint8_t>()))>
{
    std::optional<std::vector<std::uint8_t>> bytes = ReadAnimatedModelSource(used, gameData, scene, path);
    if (!bytes)
    {
        return std::nullopt;
    }
    struct Zeroing
    {
        std::vector<std::uint8_t>& bytes;
        ~Zeroing() { ZeroSourceBytes(bytes); }
    } zeroing{*bytes};
    try
    {
        return parse(std::span<const std::uint8_t>(*bytes));
    }
    catch (const std::runtime_error& error)
    {
        LogLoadFailure(scene, path, error.what());
        return std::nullopt;
    }
}

struct InvasionArtworkName
{
    std::u16string name; // relative to "interface"
    bool found = false;
    bool fromAttackAlert = false;
};

// Probes interface\<name>, then interface\AttackAlert\<name>; a found texture stays in the scene.
InvasionArtworkName ResolveInvasionArtwork(std::u16string_view name, SceneTextureTable& table,
                                           SceneTextureIndexMap& indices, SceneTextureLoader& loader);

// The 94 icon file names in the order they are looked up.
std::vector<std::u16string> ItemIconNames();

void LoadItemIconSet(const GameData& gameData, WorldInterfaceArtwork& artwork, SceneTextureCache& cache);

// interface\NpcFace\<n>.tga for every n from 0 to 65535 that the game data holds.
void LoadNpcFaces(const GameData& gameData, WorldInterfaceArtwork& artwork, SceneTextureCache& cache);

} // namespace native
