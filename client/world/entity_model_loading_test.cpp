#include "client/world/entity_model_loading.h"

#include "client/world/memory_game_data_test_support.h"
#include "client/world/nearby_entities.h"
#include "tools/fixtures/character_writers.h"
#include "tools/fixtures/demo_tables.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace native
{
namespace
{

std::shared_ptr<const GameData> DemoCreatureData()
{
    std::map<std::u16string, std::vector<std::uint8_t>> files = fixtures::DemoTableFiles();
    for (auto& [name, bytes] : fixtures::DemoCreatureFiles())
        files[name] = bytes;
    return test::MakeGameData(std::move(files));
}

// The world's model jobs get the demo monsters assembled from their definitions' catalog
// records; an NPC's request is declined with its reason, and the asset names what was read.
TEST(NearbyEntityModels, MonstersAssembleFromTheirDefinitionsAndNpcsAreDeclined)
{
    const EntityModelLoader loader = MakeNearbyEntityModelLoader(DemoCreatureData());
    std::string asset;
    const LoadedEntityModel wolf = loader({{kEntityMonster, 7000}, 1, 1}, asset);
    EXPECT_EQ(asset, "Monster\\Monster.MON");
    ASSERT_TRUE(wolf.model);
    const auto& model = *std::static_pointer_cast<const EntityModel>(wolf.model);
    ASSERT_TRUE(model.monster);
    EXPECT_EQ(model.monster->name, u"Reed Wolf");
    EXPECT_TRUE(model.isReady(true));
    EXPECT_TRUE(wolf.uploadableClips);
    EXPECT_EQ(wolf.idleMotion, 6u);

    EXPECT_THROW(loader({{kEntityNpc, 8000}, 1, 2}, asset), std::runtime_error);
    EXPECT_EQ(asset, "Npc\\Npc.MON");
    try
    {
        loader({{kEntityMonster, 7001}, 1, 4}, asset);
        ADD_FAILURE() << "a fifth monster was built";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Monster template outside original source");
    }
}

} // namespace
} // namespace native
