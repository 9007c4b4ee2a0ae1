#include "client/world/scene_builder.h"

#include "client/world/memory_game_data_test_support.h"
#include "client/world/scene_placement.h"
#include "client/world/world_motion_scene.h"
#include "tools/fixtures/world_motion_scene_writer.h"
#include "tools/fixtures/world_motion_writers.h"
#include "tools/fixtures/world_writers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace native
{
namespace
{

using WorldMotionSceneFiles = std::map<std::u16string, std::vector<std::uint8_t>>;

const std::u16string kPath = u"world\\7.wld";

WorldScene WorldMotionSceneBuild(const WorldFile& world, WorldMotionSceneFiles files, bool worldMode = true)
{
    const auto data = test::MakeGameData(std::move(files));
    WorldDescription description;
    description.world = world;
    return BuildWorldScene(*data, kPath, description, worldMode, {512, 0, 512}, {});
}

bool WorldMotionSceneContains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(WorldMotionScene, WorldScenesCarryWaterTimelineAndAnimatedModels)
{
    const WorldFile world = fixtures::SampleMotionWorld();
    const WorldScene scene = WorldMotionSceneBuild(world, fixtures::SampleMotionSceneAssets(world, kPath));

    // The water sheet over the field with its two frames (".tga" names read as ".dds").
    ASSERT_TRUE(scene.waterMesh.has_value());
    EXPECT_EQ(scene.waterMesh->vertices.size(), 4u);
    EXPECT_EQ(scene.waterMesh->vertices[0].colour, 0xC0FFFFFFu);
    EXPECT_FLOAT_EQ(scene.waterMesh->vertices[3].u, 8.0f); // 1024 / tile size 128
    EXPECT_EQ(scene.waterFrameDuration, 100u);
    ASSERT_EQ(scene.waterTextures.size(), 2u);
    EXPECT_EQ(scene.textureNames.at(*scene.waterTextures[1]), u"Entity\\Water\\water1.dds");

    // Two periods, each with its own sky texture and three absent ones.
    ASSERT_TRUE(scene.environmentTimeline.has_value());
    ASSERT_EQ(scene.environmentTimeline->size(), 2u);
    ASSERT_EQ(scene.timelineSkyTextures.size(), 2u);
    EXPECT_EQ(scene.textureNames.at(*scene.timelineSkyTextures[0][0]), u"Sky\\day.bmp");
    EXPECT_EQ(scene.textureNames.at(*scene.timelineSkyTextures[1][0]), u"Sky\\night.bmp");

    // The prop is an animated model with its placement and texture, not a placed part; the
    // MANI record is loaded. The diagnostics name only what the scene still lacks.
    ASSERT_NE(scene.animatedModels, nullptr);
    ASSERT_EQ(scene.animatedModels->vaniModels.size(), 1u);
    ASSERT_EQ(scene.animatedModels->vaniInstances[0].size(), 1u);
    EXPECT_FLOAT_EQ(scene.animatedModels->vaniInstances[0][0].position.x, 512.0f);
    const VaniMesh& mesh = scene.animatedModels->vaniModels[0].meshes[0];
    ASSERT_TRUE(mesh.textureIndex.has_value());
    EXPECT_EQ(scene.textureNames.at(*mesh.textureIndex), u"Entity\\Texture\\flag.dds");
    EXPECT_EQ(scene.animatedModels->maniAnimations.size(), 1u);
    EXPECT_EQ(scene.animatedModels->maniAnimations[0].value01, 50); // the door's update interval
    EXPECT_FALSE(std::any_of(scene.diagnostics.begin(), scene.diagnostics.end(), [](const std::string& line) {
        return line.find("Water, sky") != std::string::npos || line.find("Animation not implemented") == 0 ||
               line.find("Animated buildings") != std::string::npos;
    }));
    // Nothing the scene has is called missing.
    EXPECT_FALSE(std::any_of(scene.diagnostics.begin(), scene.diagnostics.end(),
                             [](const std::string& line)
                             { return line.find("not implemented") != std::string::npos; }));

    // The MANI row turns the hall of model group 0: its mesh on its own, untransformed, with
    // its part textures; the row's vectors stand beside it.
    const AnimatedWorldModels& animated = *scene.animatedModels;
    ASSERT_EQ(animated.buildingModels.size(), 1u);
    const StandaloneModel& hall = animated.buildingModels[0];
    EXPECT_EQ(hall.name, "hall.QMOD");
    ASSERT_FALSE(hall.parts.empty());
    ASSERT_EQ(hall.partTextures.size(), hall.parts.size());
    ASSERT_TRUE(hall.partTextures[0].has_value());
    EXPECT_EQ(scene.textureNames.at(*hall.partTextures[0]).rfind(u"Entity\\Texture\\", 0), 0u);
    ASSERT_EQ(animated.animatedBuildings.size(), 1u);
    EXPECT_EQ(animated.animatedBuildings[0].building, 0u);
    EXPECT_EQ(animated.animatedBuildings[0].animation, 0u);
    EXPECT_FLOAT_EQ(animated.animatedBuildings[0].vectors[0].x, 200.0f);

    // Login scenes have none of these and keep noting the animated names.
    const WorldScene login = WorldMotionSceneBuild(world, fixtures::SampleMotionSceneAssets(world, kPath), false);
    EXPECT_FALSE(login.waterMesh.has_value());
    EXPECT_FALSE(login.environmentTimeline.has_value());
    EXPECT_EQ(login.animatedModels, nullptr);
    EXPECT_TRUE(WorldMotionSceneContains(login.diagnostics, "Animation not implemented: flag.vani (1 placements)"));
}

TEST(WorldMotionScene, MissingAndDamagedFilesLeaveDefaultsNotesAndNoTimeline)
{
    const WorldFile world = fixtures::SampleMotionWorld();
    WorldMotionSceneFiles files = fixtures::SampleMotionSceneAssets(world, kPath);
    files.erase(u"Entity\\Water\\lake.wtr");
    files.erase(u"Entity\\VAni\\flag.vani");
    files[u"world\\env\\7.env"] = {'V', '2', 1, 0, 0, 0};
    const WorldScene scene = WorldMotionSceneBuild(world, files);
    ASSERT_TRUE(scene.waterMesh.has_value());
    EXPECT_EQ(scene.waterMesh->vertices[0].colour, 0x50FFFFFFu);
    EXPECT_TRUE(scene.waterTextures.empty());
    EXPECT_TRUE(WorldMotionSceneContains(scene.diagnostics, "Load False water lake.wtr"));
    EXPECT_FALSE(scene.environmentTimeline.has_value());
    EXPECT_TRUE(scene.timelineSkyTextures.empty());
    EXPECT_TRUE(WorldMotionSceneContains(scene.diagnostics, "Environment timeline refused world\\env\\7.env: "
                                            "Environment timeline is truncated"));
    ASSERT_NE(scene.animatedModels, nullptr);
    EXPECT_TRUE(scene.animatedModels->vaniModels.empty());
    EXPECT_TRUE(scene.animatedModels->vaniInstances[0].empty());
    EXPECT_TRUE(std::any_of(scene.diagnostics.begin(), scene.diagnostics.end(), [](const std::string& line) {
        return line.rfind("Load False Entity\\VAni\\flag.vani: ", 0) == 0;
    }));

    // The timeline next to the world file is the second candidate; a dungeon gets no water.
    files[u"world\\7.env"] = fixtures::WriteEnvironmentTimeline(fixtures::SampleTimeline());
    files.erase(u"world\\env\\7.env");
    EXPECT_EQ(WorldMotionSceneBuild(world, files).environmentTimeline->size(), 2u);
}

TEST(WorldMotionScene, ManiRowsNeedABuildingAndALoadedRecord)
{
    WorldFile world = fixtures::SampleMotionWorld();
    world.contents->maniAssets = {"door.mani", "gone.mani"};
    const WorldManiRow good{0, 0, {{{1, 2, 3}, {0, 0, 1}, {0, 1, 0}}}};
    world.contents->maniRows = {good, {1, 0, good.vectors}, {-1, 0, good.vectors}, {0, 1, good.vectors},
                                {0, 2, good.vectors}, {0, -1, good.vectors}, {0, 0, {{{4, 5, 6}, {}, {}}}}};
    const WorldScene scene = WorldMotionSceneBuild(world, fixtures::SampleMotionSceneAssets(world, kPath));
    const AnimatedWorldModels& animated = *scene.animatedModels;
    // Only the two rows naming the hall and the loaded record remain; the hall is loaded once.
    EXPECT_EQ(animated.maniAnimations.size(), 1u);
    EXPECT_EQ(animated.buildingModels.size(), 1u);
    ASSERT_EQ(animated.animatedBuildings.size(), 2u);
    EXPECT_FLOAT_EQ(animated.animatedBuildings[1].vectors[0].x, 4.0f);
    EXPECT_EQ(animated.animatedBuildings[1].building, 0u);
    EXPECT_TRUE(std::any_of(scene.diagnostics.begin(), scene.diagnostics.end(), [](const std::string& line) {
        return line.rfind("Load False Entity\\MAni\\gone.mani: ", 0) == 0;
    }));

    // A building mesh that fails to read is a load failure and no animated building.
    WorldMotionSceneFiles files = fixtures::SampleMotionSceneAssets(world, kPath);
    files[u"Entity\\Building\\hall.QMOD"] = {1, 2, 3};
    world.placements[0].rows.clear();
    const WorldScene broken = WorldMotionSceneBuild(world, files);
    EXPECT_TRUE(broken.animatedModels->buildingModels.empty());
    EXPECT_TRUE(broken.animatedModels->animatedBuildings.empty());
    EXPECT_TRUE(std::any_of(broken.diagnostics.begin(), broken.diagnostics.end(), [](const std::string& line) {
        return line.rfind("Load False Entity\\Building\\hall.QMOD: ", 0) == 0;
    }));
}

} // namespace
} // namespace native
