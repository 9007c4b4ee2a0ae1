/*
 * Two entry points lead to BuildWorldScene: one reads and parses a world file first, the other
 * takes a description already in memory. Both report stage 1 before other work and pass the
 * observer on for the later stages. Two geometry helpers follow, for field cell bounds and a flat
 * textured square.
 */
#include "client/world/world_scene.h"

#include "client/data/game_data.h"
#include "client/world/scene_builder.h"
#include "client/world/scene_loader_support.h"
#include "client/world/world_file.h"

#include <stdexcept>

namespace native
{

WorldScene LoadWorldScene(const GameData& data, std::u16string_view worldPath, bool worldMode,
                          const SceneLoadObserver& observer, const std::array<float, 3>& position)
{
    if (observer)
    {
        observer({1, 0, 0});
    }
    // The cooked twin, when the game data has one, stands for the original file.
    const std::u16string cooked = GameData::cookedAssetPath(worldPath);
    std::vector<std::uint8_t> bytes = data.read(!cooked.empty() && data.exists(cooked) ? std::u16string_view(cooked)
                                                                                         : worldPath);
    // Declared after the buffer, so it is destroyed first, while the bytes still exist. Its
    // destructor also runs when parsing or building throws.
    struct Wipe
    {
        std::vector<std::uint8_t>& bytes;
        ~Wipe() { ZeroSourceBytes(bytes); }
    } wipe{bytes};
    WorldDescription description = ReadWorldDescription(bytes, true);
    // The builder gets the original path even when the cooked twin was read.
    return BuildWorldScene(data, worldPath, std::move(description), worldMode, position, observer);
}

WorldScene BuildWorldSceneFromDescription(const GameData& gameData, std::u16string_view worldPath,
                                          WorldDescription description, bool worldMode,
                                          const std::array<float, 3>& position,
                                          const SceneLoadObserver& observer, const ServerMapSource& serverMap,
                                          const std::vector<FieldPatchSummary>* patchSummaries)
{
    if (observer)
        observer({1, 0, 0});
    return BuildWorldScene(gameData, worldPath, std::move(description), worldMode, position, observer,
                           serverMap, patchSummaries);
}

} // namespace native

namespace native
{

std::vector<BoundingSphere> TerrainBlockCellSpheres(const StaticScenePart& part)
{
    // Without this test an ordinary part would return its default empty list, which looks like a
    // block without cells.
    if (!part.fieldBlock)
        throw std::runtime_error("Field block bounds require a BuildFieldGeometry patch");
    return part.fieldCellSpheres;
}

SceneMesh MakeScenePlaneModel(float height)
{
    constexpr float kExtent = 10000;
    constexpr std::uint32_t kColour = 0x50FFFFFF;
    SceneMesh mesh;
    mesh.vertices = {{-kExtent, height, -kExtent, kColour, 0, 4},
                     {kExtent, height, -kExtent, kColour, 4, 4},
                     {-kExtent, height, kExtent, kColour, 0, 0},
                     {kExtent, height, kExtent, kColour, 4, 0}};
    // The triangles share the edge 1-2 and wind the same way, so both face the same side.
    mesh.indices = {0, 1, 2, 2, 1, 3};
    return mesh;
}

} // namespace native
