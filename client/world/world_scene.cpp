#include "client/world/world_scene.h"

#include "client/data/game_data.h"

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
