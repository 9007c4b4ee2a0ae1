#include "client/world/world_scene.h"

#include "client/data/cooked/cooked_asset.h"
#include "client/data/game_data.h"
#include "client/foundation/game_text.h"
#include "client/world/world_file.h"

#include <stdexcept>

namespace native
{

WorldScene LoadWorldScene(const GameData& data, std::u16string_view worldPath, bool worldMode,
                          const SceneLoadObserver& observer)
{
    if (observer)
    {
        observer({1, 0, 0});
    }
    const auto read = [](std::span<const std::uint8_t> bytes) { return ReadWorldDescription(bytes, true); };
    WorldDescription description = LoadCookedOrOriginal(data, worldPath, "NWLD", read, read);

    WorldScene scene;
    scene.path = std::u16string(worldPath);
    scene.sourcePath = WideToUtf8(worldPath);
    scene.isField = description.world.isField;
    scene.worldMode = worldMode;
    scene.unparsedWorldBytes = description.world.trailingBytes;
    scene.worldEnvironment = std::move(description.world.contents);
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
