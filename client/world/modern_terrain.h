#pragma once
// The modern terrain of a converted world (its MTER section): a dense height grid, two weight
// maps and up to eight textured layers, whose textures are read from the map's texture folder
// and checked against the SHA-256 the section records for them.

#include "client/world/compiled_assets.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

class ContentSource;

struct ModernTerrainLayer
{
    std::string name;
    float tileSize = 0; // world units per texture repeat
    std::array<float, 3> tint{};
    float roughnessScale = 0;
    std::array<CompiledTexture, 3> textures; // colour, normal, packed (occlusion, roughness, -, height)
};

// Shared by the scene and the renderer; the last holder frees it.
struct ModernTerrain
{
    float minX = 0, minZ = 0, maxX = 0, maxZ = 0;
    std::uint32_t side = 0;
    float spacing = 0.5f;
    std::vector<float> heights; // side rows of side values
    std::uint32_t weightSide = 0;
    // One byte quadruple per texel: the weights of layers 1-4 and 5-8 (the fourth byte of map 1
    // is read by the grass as its suppression).
    std::vector<std::uint8_t> weights0;
    std::vector<std::uint8_t> weights1;
    std::vector<ModernTerrainLayer> layers;
};

// Decodes a kept MTER section (version 1) with its layer textures, read from `textureFolder`
// of the source; throws "NWORLD: ..." and leaves nothing behind on failure.
std::shared_ptr<ModernTerrain> ReadModernTerrain(std::span<const std::uint8_t> section,
                                                 const ContentSource& source, std::string_view textureFolder);

} // namespace native
