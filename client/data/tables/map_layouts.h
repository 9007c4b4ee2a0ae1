#pragma once
// Map layouts of the interface artwork: the regions of the world map window (WorldMap.cfg)
// and the maps with a dungeon minimap (Dungeon_MiniMap.cfg), as INI text or as cooked JSON
// ("quillmere.worldmap", "quillmere.dungeonminimap").

#include <cstdint>
#include <span>
#include <vector>

namespace native
{

struct WorldMapRegion
{
    std::int32_t country = 0;
    std::int32_t map = 0; // -1: the region has no map pictures
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t imageX = 0;
    std::int32_t imageY = 0;
};

struct DungeonMinimapEntry
{
    std::int32_t map = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// In file order. The INI form never fails; the cooked form throws std::runtime_error.
std::vector<WorldMapRegion> LoadWorldMapRegions(std::span<const std::uint8_t> bytes);
std::vector<DungeonMinimapEntry> LoadDungeonMinimapEntries(std::span<const std::uint8_t> bytes);

} // namespace native
