#include "client/world/entity_model_loading.h"

#include "client/world/memory_game_data_test_support.h"
#include "client/world/nearby_entities.h"
#include "tools/fixtures/character_writers.h"
#include "tools/fixtures/demo_tables.h"
#include "tools/fixtures/original_table_writers.h"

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
// records and the NPCs from their table's actor; the asset names what was read.
TEST(NearbyEntityModels, MonstersAndNpcsAssembleFromTheirTables)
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

    ASSERT_TRUE(wolf.motion);
    EXPECT_EQ(wolf.motion->monster->name, u"Reed Wolf");
    EXPECT_TRUE(wolf.motion->clipFrames[kEntityWalkClip]);

    // The walking keeper of table 8: its actor's rates, with its walk and run clips.
    const LoadedEntityModel keeper = loader({{kEntityNpc, 8000}, 1, 1, 8}, asset);
    EXPECT_EQ(asset, "Npc\\Npc.MON");
    ASSERT_TRUE(keeper.motion && keeper.motion->npcActor);
    EXPECT_EQ(keeper.motion->npcActor->stride, 2);
    EXPECT_EQ(keeper.motion->npcActor->period, 1000);
    EXPECT_TRUE(keeper.motion->clipFrames[kEntityRunClip]);

    // One whose record lacks its run clip is still drawn, standing.
    std::map<std::u16string, std::vector<std::uint8_t>> files = fixtures::DemoTableFiles();
    for (auto& [name, bytes] : fixtures::DemoCreatureFiles())
        files[name] = bytes;
    fixtures::CatalogRecord noRun;
    noRun.clips[0] = "keeper_walk.ani";
    noRun.clips[6] = "keeper_idle.ani";
    noRun.parts = {{"keeper_robe.3DC", "keeper_robe.dds"}};
    files[u"Npc\\Npc.MON"] = fixtures::WriteModelCatalog({noRun});
    const LoadedEntityModel standing =
        MakeNearbyEntityModelLoader(test::MakeGameData(std::move(files)))({{kEntityNpc, 8000}, 1, 1, 8}, asset);
    ASSERT_TRUE(standing.model && standing.motion);
    EXPECT_FALSE(standing.motion->clipFrames[kEntityWalkClip]);
    EXPECT_TRUE(standing.motion->clipFrames[kEntityIdleClip]);
    try
    {
        loader({{kEntityMonster, 7001}, 1, 4158}, asset);
        ADD_FAILURE() << "a monster beyond the table was built";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Monster template outside original source");
    }
}

// The loaders decline what cannot be built with their texts and throw only for broken numbers.
TEST(NearbyEntityModels, LoadersDeclineUnbuildableRecordsWithTheirTexts)
{
    std::map<std::u16string, std::vector<std::uint8_t>> files = fixtures::DemoTableFiles();
    for (auto& [name, bytes] : fixtures::DemoCreatureFiles())
        files[name] = bytes;
    auto creature = [](const std::string& name)
    {
        fixtures::CatalogRecord record;
        record.clips[0] = name + "_walk.ani";
        record.clips[1] = name + "_run.ani";
        record.clips[6] = name + "_idle.ani";
        record.parts = {{name + ".3DC", name + ".dds"}};
        return record;
    };
    // Monster models 0 slime (walk "LOAD"), 1 wolf without parts, 2 troll with a missing idle.
    fixtures::CatalogRecord slime = creature("slime"), wolf = creature("wolf"), troll = creature("troll");
    slime.clips[0] = "LOAD";
    wolf.parts.clear();
    troll.clips[6] = "missing_idle.ani";
    files[u"Monster\\Monster.MON"] = fixtures::WriteModelCatalog({slime, wolf, troll});
    // NPC models 0 the keeper, 1 the keeper without its run clip, 2 with a missing walk file.
    fixtures::CatalogRecord keeper = creature("keeper");
    keeper.parts = {{"keeper_robe.3DC", "keeper_robe.dds"}};
    fixtures::CatalogRecord noRun = keeper, lostWalk = keeper;
    noRun.clips[1].clear();
    lostWalk.clips[0] = "lost_walk.ani";
    files[u"Npc\\Npc.MON"] = fixtures::WriteModelCatalog({keeper, noRun, lostWalk});
    // Table 3: 1 model-free, 2 too fast to walk, 3 walks without a run clip, 4 walks, 5 stands
    // with a missing walk file, 6 a model beyond the catalog.
    NpcQuestData npcs;
    const std::array<std::array<std::uint32_t, 3>, 6> actors{
        {{55, 2, 1000}, {0, 500, 10}, {1, 2, 1000}, {0, 2, 1000}, {2, 0, 0}, {3, 0, 0}}};
    for (std::uint16_t i = 0; i < actors.size(); ++i)
    {
        NpcRecord npc;
        npc.type = 3;
        npc.number = static_cast<std::uint16_t>(i + 1);
        npc.values = {actors[i][0], actors[i][1], actors[i][2], 0};
        npcs.npcs[3u << 16 | npc.number] = npc;
    }
    files[u"NPC\\NpcQuest.KData"] = fixtures::WriteNpcQuestFile(npcs);
    const std::shared_ptr<const GameData> data = test::MakeGameData(std::move(files));

    EXPECT_EQ(LoadMonsterModel(*data, 0, false).failure, "Monster source has no ordinary walk/run/idle clip");
    const EntityModelBuild idleOnly = LoadMonsterModel(*data, 0, true);
    ASSERT_TRUE(idleOnly.model) << idleOnly.failure;
    EXPECT_FALSE(idleOnly.model->clips[kEntityWalkClip]);
    // The built monster carries its nameplate row, the same monster its definition names.
    ASSERT_TRUE(idleOnly.model->nameplate && idleOnly.model->monster);
    EXPECT_FALSE(idleOnly.model->nameplate->name.empty());
    EXPECT_EQ(idleOnly.model->nameplate->name, idleOnly.model->monster->name);
    EXPECT_EQ(LoadMonsterModel(*data, 1, false).failure, "Monster source has no ordinary geometry");
    EXPECT_EQ(LoadMonsterModel(*data, 3, false).failure, "Monster model has a missing original clip");
    EXPECT_THROW(LoadMonsterModel(*data, 4158, false), std::runtime_error);
    EXPECT_EQ(LoadMountModel(*data, 4, 0).failure, "Mount race outside the four vehicle catalogs");

    const EntityModelBuild modelFree = LoadNpcModel(*data, 3, 1, true);
    EXPECT_TRUE(modelFree.modelless);
    EXPECT_FALSE(modelFree.model);
    ASSERT_TRUE(modelFree.actor);
    EXPECT_EQ(modelFree.actor->modelNumber, 55u);
    // The nearby loader hands its definition on with nothing to draw.
    std::string asset;
    const LoadedEntityModel definitionOnly = MakeNearbyEntityModelLoader(data)({{kEntityNpc, 9}, 1, 1, 3}, asset);
    EXPECT_FALSE(definitionOnly.model);
    ASSERT_TRUE(definitionOnly.motion && definitionOnly.motion->npcActor);
    EXPECT_EQ(definitionOnly.motion->npcActor->modelNumber, 55u);
    const EntityModelBuild tooFast = LoadNpcModel(*data, 3, 2, true);
    ASSERT_TRUE(tooFast.model) << tooFast.failure;
    EXPECT_FALSE(tooFast.model->clips[kEntityWalkClip]) << "built as a standing NPC";
    EXPECT_EQ(LoadNpcModel(*data, 3, 3, true).failure, "NPC source has no ordinary walk/run clip");
    EXPECT_TRUE(LoadNpcModel(*data, 3, 3, false).model) << "standing, the run clip is not needed";
    const EntityModelBuild walker = LoadNpcModel(*data, 3, 4, true);
    ASSERT_TRUE(walker.model);
    EXPECT_TRUE(walker.model->clips[kEntityRunClip]);
    ASSERT_TRUE(walker.model->npcActor);
    EXPECT_EQ(walker.model->npcActor->stride, 2);
    EXPECT_EQ(LoadNpcModel(*data, 3, 5, false).failure, "NPC model has a missing original clip");
    EXPECT_THROW(LoadNpcModel(*data, 3, 6, false), std::runtime_error);
    // Table 14 or ordinal 0: the default actor, whose model is catalog record 0.
    EXPECT_TRUE(LoadNpcModel(*data, 14, 1, false).model);
    EXPECT_TRUE(LoadNpcModel(*data, 3, 0, false).model);

    // A strip catalog of three records, the second with a missing clip: three entries.
    std::map<std::u16string, std::vector<std::uint8_t>> strip = fixtures::DemoCreatureFiles();
    for (const char* name : {"slime.3DC", "slime.dds"})
    {
        const std::u16string from = std::u16string(u"Monster\\") + (name[6] == '3' ? u"3DC\\" : u"DDS\\");
        const std::u16string to = std::u16string(u"Strip\\") + (name[6] == '3' ? u"3DC\\" : u"DDS\\");
        const std::u16string file = name[6] == '3' ? u"slime.3DC" : u"slime.dds";
        strip[to + file] = strip.at(from + file);
    }
    for (const char* clip : {"walk", "run", "idle"})
    {
        const std::u16string file = u"slime_" + std::u16string(clip, clip + std::char_traits<char>::length(clip)) + u".ani";
        strip[u"Strip\\ANI\\" + file] = strip.at(u"Monster\\ANI\\" + file);
    }
    fixtures::CatalogRecord gone = creature("slime");
    gone.clips[1] = "gone_run.ani";
    strip[u"Strip\\props.MON"] = fixtures::WriteModelCatalog({creature("slime"), gone, creature("slime")});
    const std::vector<std::optional<EntityModel>> props = LoadStripModels(*test::MakeGameData(std::move(strip)), "props.MON");
    ASSERT_EQ(props.size(), 3u);
    EXPECT_TRUE(props[0]);
    EXPECT_FALSE(props[1]);
    EXPECT_TRUE(props[2]);
}

} // namespace
} // namespace native

namespace native
{
namespace
{

// A click finds a monster across its definition's width and up to its name, an NPC across its
// kind's width; a model with nothing to click gives no strip.
TEST(EntityPickSize, WidthAndHeightComeFromTheModelAndItsDefinition)
{
    struct Case
    {
        const char* what;
        std::optional<std::uint8_t> monsterWidth;
        std::optional<std::pair<std::uint8_t, std::uint32_t>> npc; // table, model number
        float nameHeight;
        std::optional<EntityPickSize> expected;
    };
    const Case cases[] = {
        {"wide monster of size class 0", 3, {}, 4.0f, EntityPickSize{1.5f, 0.6f * 4.0f + 0.2f}},
        {"monster without a width", 0, {}, 4.0f, {}},
        {"monster of a broken height", 2, {}, -1.0f, {}},
        {"ordinary NPC", {}, std::pair<std::uint8_t, std::uint32_t>{3, 20}, 1.7f, EntityPickSize{0.3f, 2.0f}},
        {"type 12 NPC", {}, std::pair<std::uint8_t, std::uint32_t>{12, 20}, 1.7f, EntityPickSize{1.0f, 1.0f}},
        {"neither kind", {}, {}, 2.0f, {}},
    };
    for (const Case& c : cases)
    {
        EntityMotionFacts facts;
        facts.nameHeight = c.nameHeight;
        if (c.monsterWidth)
        {
            facts.monster.emplace();
            facts.monster->value3 = *c.monsterWidth;
        }
        if (c.npc)
        {
            facts.npcActor.emplace();
            facts.npcActor->table = c.npc->first;
            facts.npcActor->modelNumber = c.npc->second;
        }
        const std::optional<EntityPickSize> size = EntityPickSizeOf(facts);
        ASSERT_EQ(size.has_value(), c.expected.has_value()) << c.what;
        if (size)
        {
            EXPECT_FLOAT_EQ(size->halfWidth, c.expected->halfWidth) << c.what;
            EXPECT_FLOAT_EQ(size->height, c.expected->height) << c.what;
        }
    }
}

// Before its model shows, an entity is clicked as its stand-in stands, but as wide as what the
// spawn already says of it: a type 12 NPC is as wide as its model will be.
TEST(EntityPickSize, AStandInTakesItsWidthFromTheSpawnAndAStandingHeight)
{
    struct Case
    {
        const char* what;
        std::int32_t kind;
        std::uint8_t table, width;
        float halfWidth;
    };
    const Case cases[] = {
        {"monster of width 5", kEntityMonster, 0, 5, 2.5f},
        {"monster of an unknown width", kEntityMonster, 0, 0, 0.6f},
        {"NPC of table 12", kEntityNpc, 12, 0, 1.0f},
        {"NPC of table 3", kEntityNpc, 3, 9, 0.3f},
    };
    for (const Case& c : cases)
    {
        const EntityPickSize size = StandInPickSize(c.kind, c.table, c.width);
        EXPECT_FLOAT_EQ(size.halfWidth, c.halfWidth) << c.what;
        EXPECT_FLOAT_EQ(size.height, 2.15f) << c.what;
    }
}

} // namespace
} // namespace native
