#pragma once
// The texture state of one scene build over game data in memory, for tests.

#include "client/world/memory_game_data_test_support.h"
#include "client/world/scene_texture_cache.h"

namespace native::test
{

struct SceneTextureBuild
{
    std::unique_ptr<GameData> data;
    WorldScene scene;
    std::uint64_t used = 0;
    SceneTextureIndexMap indices;
    PredecodedTextures predecoded;
    SceneTextureTable table{used, kLoginSceneTextureBudget, scene, indices};
    SceneTextureLoader loader{predecoded, *data};
    SceneTextureCache cache{indices, loader, scene, table};

    explicit SceneTextureBuild(std::map<std::u16string, std::vector<std::uint8_t>> files)
        : data(MakeGameData(std::move(files)))
    {
    }
};

} // namespace native::test
