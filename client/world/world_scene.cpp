#include "client/world/world_scene.h"

#include "client/data/game_data.h"

#include <stdexcept>

namespace native
{

WorldScene LoadWorldScene(const GameData& data, std::u16string_view worldPath)
{
    WorldScene scene;
    scene.path = std::u16string(worldPath);
    scene.unparsedWorldBytes = data.read(worldPath).size();
    return scene;
}

} // namespace native

namespace native
{

std::vector<BoundingSphere> TerrainBlockCellSpheres(const StaticScenePart& part)
{
    if (!part.fieldBlock)
        throw std::runtime_error("Field block bounds require a BuildFieldGeometry patch");
    return part.fieldCellSpheres;
}

SceneMesh BuildCloudPlane(float height)
{
    constexpr float kExtent = 10000;
    constexpr std::uint32_t kColour = 0x50FFFFFF;
    SceneMesh mesh;
    mesh.vertices = {{-kExtent, height, -kExtent, kColour, 0, 0},
                     {kExtent, height, -kExtent, kColour, 4, 0},
                     {-kExtent, height, kExtent, kColour, 0, 4},
                     {kExtent, height, kExtent, kColour, 4, 4}};
    mesh.indices = {0, 1, 2, 2, 1, 3};
    return mesh;
}

} // namespace native
