#pragma once
// A world file loaded for drawing: the login scene and, later, the selection and game worlds.
// For now only the figures that start-up reports exist; the world parser fills the scene's
// parts, textures and lookup tables.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

class GameData;

struct WorldScene
{
    std::u16string path;
    std::uint64_t sourceParts = 0;
    std::uint64_t sourceTextures = 0;
    std::uint64_t unparsedWorldBytes = 0;
    std::vector<std::string> diagnostics;
    bool ostrelArtwork = false; // the login artwork generation
};

// Reads the world through the game data; throws what GameData::read throws for a missing or
// unreadable world. Until the parser exists every byte of the file counts as unparsed.
WorldScene LoadWorldScene(const GameData& data, std::u16string_view worldPath);

} // namespace native
