#pragma once
// The roster scene of the character screens: its artwork, its texture table and the models
// of the five roster slots. The character asset loader fills it; tests build it in memory.

#include "client/world/texture_image.h"
#include "client/world/world_scene.h"

#include <array>
#include <cstdint>
#include <vector>

namespace native
{

// A character's model as the asset loader hands it to the renderer's upload.
struct CharacterModelData
{
    std::vector<StaticScenePart> parts;
    std::vector<std::uint32_t> partTextures; // roster texture numbers
};

struct RosterSlot
{
    bool holdsCharacter = false;
    CharacterModelData model;
};

inline constexpr std::size_t kRosterSlotCount = 5;
inline constexpr std::size_t kRosterArtworkTableSize = 46;

// Artwork fields hold roster texture numbers (positions in textures).
struct CharacterSelectScene
{
    bool ostrelLayout = false;
    std::vector<TextureImage> textures;
    std::vector<std::uint32_t> buttons;
    std::vector<std::uint32_t> panels;
    std::vector<std::uint32_t> classArt;
    std::array<std::uint32_t, kRosterArtworkTableSize> artworkTable{};
    std::vector<std::vector<std::uint32_t>> furtherTables;
    std::array<std::uint32_t, 3> messageInterface{};
    std::array<RosterSlot, kRosterSlotCount> slots;
};

} // namespace native
