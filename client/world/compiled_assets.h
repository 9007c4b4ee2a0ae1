#pragma once
// The converted world formats of single assets: NMESH meshes, NTX1 textures and the MOBJ
// world objects section that names them (each named file checked against its SHA-256).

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
struct WorldScene;

// A square power-of-two texture of four bytes per texel with its mip levels, level 0 first.
struct CompiledTexture
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::vector<std::uint8_t>> levels;
};

struct NmeshVertex
{
    std::array<float, 3> position{};
    std::array<float, 3> normal{};
    std::array<float, 2> uv{};
};

struct WorldObjectMesh
{
    std::string name;
    std::vector<NmeshVertex> vertices;
    std::vector<std::uint32_t> indices; // triangles, three at a time
    std::array<float, 3> boundsMin{};
    std::array<float, 3> boundsMax{};
    std::array<CompiledTexture, 3> textures; // colour, normal, packed (occlusion, roughness, metallic)
    float grime = 0;                         // weathering strengths, 0 to 1
    float moss = 0;
    bool rotating = false;
    std::array<float, 3> pivot{};
    std::array<float, 3> axis{0, 0, 1};
    float speed = 0;
};

struct WorldObjectInstance
{
    std::uint32_t mesh = 0;
    std::array<float, 3> position{};
    float fifthValue = 0; // handed to the renderer with the instance
    float scale = 1;
};

// A circle on the ground inside which original placements of one model class are not drawn.
struct HiddenLegacyPlacement
{
    std::uint8_t modelClass = 0;
    float centreX = 0;
    float centreZ = 0;
    float radius = 0;
};

struct WorldObjects
{
    std::vector<WorldObjectMesh> meshes;
    std::vector<WorldObjectInstance> instances;
    std::vector<HiddenLegacyPlacement> hidden;
};

// Decodes an NMESH file into the mesh's vertices, indices and bounds, or throws.
void ReadNmesh(std::span<const std::uint8_t> bytes, WorldObjectMesh& mesh);

// Decodes an NTX1 file, or throws.
CompiledTexture ReadCompiledTexture(std::span<const std::uint8_t> bytes);

// "Worlds/Map07/Textures" and "Worlds/Map07/Meshes" for map 7 (one leading zero below 10).
std::string MapTextureFolder(std::uint32_t map);
std::string MapMeshFolder(std::uint32_t map);

// The file `name` of `folder`, after checking that the name is bare and that the bytes' SHA-256
// is exactly `hash` (lower case).
std::vector<std::uint8_t> FetchCheckedWorldFile(const ContentSource& source, std::string_view folder,
                                                std::string_view name, std::string_view hash);

// Decodes a MOBJ section (version 1 or 2) with every mesh and texture it names.
std::shared_ptr<WorldObjects> ReadWorldObjects(std::span<const std::uint8_t> section, const ContentSource& source,
                                               std::uint32_t map, std::uint32_t version);

// Hides the scene placements that a hidden record of their class covers; returns how many
// placements some record covered.
std::size_t HideReplacedPlacements(const WorldObjects& objects, WorldScene& scene);

} // namespace native
