#pragma once
// The server map beside an original world file ("<stem>.svmap"): the client keeps only its
// list of areas, boxes on the ground with a list of values each.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

class GameData;

struct ServerMapArea
{
    std::int32_t centreX = 0;
    std::int32_t centreZ = 0;
    std::int32_t halfWidth = 0;
    std::int32_t halfDepth = 0;
    std::vector<std::uint32_t> values;

    bool operator==(const ServerMapArea&) const = default;
};

// Where the scene builder takes a world's areas from: the server map file beside the world
// file, or (for a converted world) the areas the world itself carries.
struct ServerMapSource
{
    bool readServerMapFile = true;
    std::vector<ServerMapArea> areas; // used when readServerMapFile is false

    bool operator==(const ServerMapSource&) const = default;
};

// The world file's path with its extension replaced by ".svmap".
std::u16string ServerMapPath(std::u16string_view worldPath);

// The areas of a server map file, in file order; throws std::runtime_error "Server map is
// truncated", "Server map has an invalid map size" or "Server map has an invalid record count".
std::vector<ServerMapArea> ParseServerMapAreas(std::span<const std::uint8_t> bytes);

// Nothing when the game data holds no server map for the world; a damaged one throws.
std::vector<ServerMapArea> LoadServerMapAreas(const GameData& gameData, std::u16string_view worldPath);

} // namespace native
