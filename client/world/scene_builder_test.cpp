#include "client/world/scene_builder.h"

#include "client/world/memory_game_data_test_support.h"
#include "client/world/world_test_support.h"
#include "client/world/sky_assets.h"
#include "client/world/sky_dome.h"
#include "tools/fixtures/scene_assets_writer.h"
#include "tools/fixtures/texture_writers.h"
#include "tools/fixtures/world_side_writers.h"
#include "tools/fixtures/world_writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace native
{
namespace
{

using world_test::ErrorText;

struct Built
{
    WorldScene scene;
    std::vector<SceneLoadProgress> progress;
};

Built Build(const WorldFile& world, bool worldMode, std::array<float, 3> position = {1, 0, 1},
            const std::u16string& path = u"world\\7.wld",
            std::map<std::u16string, std::vector<std::uint8_t>> extra = {}, bool withAssets = true)
{
    auto files = withAssets ? fixtures::SampleSceneAssets(world, path)
                            : std::map<std::u16string, std::vector<std::uint8_t>>{};
    files.merge(extra);
    const auto data = test::MakeGameData(std::move(files));
    WorldDescription description;
    description.world = world;
    Built built;
    built.scene = BuildWorldScene(*data, path, description, worldMode, position,
                                  [&](const SceneLoadProgress& p) { built.progress.push_back(p); });
    return built;
}

bool SceneBuilderContains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(SceneBuilder, FieldWorldGivesPatchesModelsTexturesAndBounds)
{
    const WorldFile world = fixtures::SampleFieldWorld();
    const Built built = Build(world, true);
    const WorldScene& scene = built.scene;
    ASSERT_EQ(scene.terrainBlocks.size(), 1u);
    EXPECT_TRUE(scene.parts[0].fieldBlock);
    // The terrain patch, then the model parts of building, tree and the environment object.
    EXPECT_GT(scene.parts.size(), 1u);
    EXPECT_EQ(scene.partTextures.size(), scene.parts.size());
    EXPECT_EQ(scene.lightmaps.size(), scene.parts.size());
    EXPECT_EQ(scene.sourceParts, scene.parts.size());
    EXPECT_EQ(scene.sourceTextures, scene.textures.size());
    EXPECT_EQ(scene.textureNames.size(), scene.textures.size());
    // Building, tree and environment object are recorded in world mode.
    ASSERT_EQ(scene.placements.size(), 3u);
    EXPECT_EQ(scene.placements[0].kind, SceneObjectKind::Building);
    EXPECT_EQ(scene.placements[1].kind, SceneObjectKind::Tree);
    EXPECT_EQ(scene.placements[2].kind, SceneObjectKind::Object);
    EXPECT_EQ(scene.worldEnvironment->objects[0].flag, 1);
    // Both layers have a detail texture; the missing lightmap and alphas fall back to white.
    ASSERT_EQ(scene.terrainBlockLayers.size(), 1u);
    EXPECT_EQ(scene.terrainBlockLayers[0].layers.size(), 2u);
    EXPECT_EQ(scene.terrainBlockLayers[0].tileMasks.size(), 1024u);
    // The patch's lightmap colours its block; the patch part itself carries no lightmap UVs.
    EXPECT_FALSE(scene.lightmaps[0].lightmapped);
    EXPECT_TRUE(SceneBuilderContains(scene.diagnostics, "Load False world\\Field\\7\\7_00_L.dds: no such test asset"))
        << ::testing::PrintToString(scene.diagnostics);
    // A field's scene says how its terrain is drawn; nothing says water or sky are missing.
    EXPECT_EQ(std::count(scene.diagnostics.begin(), scene.diagnostics.end(),
                         "Terrain uses original diffuse/alpha/lightmap assets; full-resolution grid replaces "
                         "original adaptive LOD; diagonal/UV parity requires comparison"),
              1);
    EXPECT_TRUE(std::none_of(scene.diagnostics.begin(), scene.diagnostics.end(),
                             [](const std::string& line)
                             { return line.find("not implemented") != std::string::npos; }));
    EXPECT_TRUE(std::all_of(scene.parts.begin() + 1, scene.parts.end(),
                            [](const StaticScenePart& part) { return part.hasTexture; }));
    EXPECT_LT(scene.boundsMin[1], scene.boundsMax[1]);
    EXPECT_EQ(built.progress.front(), (SceneLoadProgress{2, 0, 1}));
    EXPECT_EQ(std::count(built.progress.begin(), built.progress.end(), SceneLoadProgress{3, 0, 0}), 2);
    EXPECT_EQ(built.progress.back(), (SceneLoadProgress{3, 0, static_cast<std::uint32_t>(scene.parts.size())}));
}

// A field world's height field stays with the scene, in both modes: the character screen
// stands its figures on the ground it gives under the selection spot; a dungeon has none.
TEST(SceneBuilder, FieldWorldKeepsItsHeightField)
{
    const WorldFile world = fixtures::SampleFieldWorld();
    for (const bool worldMode : {true, false})
    {
        const WorldScene scene = Build(world, worldMode, {1, 0, 1}, u"world\\select_A.wld").scene;
        EXPECT_TRUE(scene.terrainField.present) << worldMode;
        EXPECT_EQ(scene.terrainField.size, world.terrainSize);
        EXPECT_EQ(scene.terrainField.heights, world.heights);
    }
    EXPECT_FALSE(Build(fixtures::SampleDungeonWorld(), false, {0, 0, 0}, u"world\\select_A.wld")
                     .scene.terrainField.present);
}

TEST(SceneBuilder, LoginDungeonPlacesWithoutRecordsAndCountsUntexturedParts)
{
    const WorldFile world = fixtures::SampleDungeonWorld();
    const Built built = Build(world, false, {0, 0, 0}, u"world\\select_A.wld");
    const WorldScene& scene = built.scene;
    EXPECT_FALSE(scene.isField);
    EXPECT_TRUE(scene.terrainBlocks.empty());
    EXPECT_TRUE(scene.placements.empty());
    EXPECT_GT(scene.parts.size(), 0u);
    EXPECT_EQ(std::count(built.progress.begin(), built.progress.end(), SceneLoadProgress{3, 0, 0}), 1);
    // The dungeon's lightmaps are requested but not written: white stands in.
    EXPECT_TRUE(std::any_of(scene.lightmaps.begin(), scene.lightmaps.end(),
                            [](const StaticSceneLightmap& lightmap) { return lightmap.lightmapped; }));
}

TEST(SceneBuilder, MissingTexturesLeavePartsUntextured)
{
    WorldFile world = fixtures::SampleDungeonWorld();
    world.dungeonName.clear();
    auto files = fixtures::SampleSceneAssets(world, u"world\\1.wld");
    std::erase_if(files, [](const auto& entry) { return entry.first.starts_with(u"Entity\\Texture"); });
    const Built built = Build(world, false, {0, 0, 0}, u"world\\1.wld", std::move(files), false);
    EXPECT_TRUE(SceneBuilderContains(built.scene.diagnostics,
                         "Meshes drawn untextured after Load False: " + std::to_string(built.scene.parts.size())));
    EXPECT_TRUE(std::none_of(built.scene.parts.begin(), built.scene.parts.end(),
                             [](const StaticScenePart& part) { return part.hasTexture; }));
}

TEST(SceneBuilder, AnimatedNamesAreNotedOncePerNameInLoginScenes)
{
    WorldFile world = fixtures::SampleDungeonWorld();
    world.placements[4].names = {"wheel.vani", "flag.MANI"};
    world.placements[4].rows = {{0, {1, 0, 1}, {0, 0, 1}, {0, 1, 0}},
                                {1, {1, 0, 1}, {0, 0, 1}, {0, 1, 0}},
                                {0, {2, 0, 1}, {0, 0, 1}, {0, 1, 0}}};
    const Built built = Build(world, false, {0, 0, 0});
    const auto& lines = built.scene.diagnostics;
    const auto flag = std::find(lines.begin(), lines.end(), "Animation not implemented: flag.MANI (1 placements)");
    const auto wheel = std::find(lines.begin(), lines.end(), "Animation not implemented: wheel.vani (2 placements)");
    ASSERT_NE(flag, lines.end());
    ASSERT_NE(wheel, lines.end());
    EXPECT_LT(flag, wheel);
}

TEST(SceneBuilder, RefusesWhatTheSceneCannotHold)
{
    WorldFile big = fixtures::SampleFieldWorld();
    big.terrainExtent = 2048;
    big.terrainSize = 1025;
    big.heights.assign(1025 * 1025, 10000);
    big.materials.assign(1025 * 1025, 0);
    EXPECT_EQ(ErrorText([&] { Build(big, false); }), "Character selection requires its original 1024-unit field");
    const WorldScene four = Build(big, true).scene;
    EXPECT_EQ(four.terrainBlocks.size(), 4u);
    // The patches come in row order, each from its own corner of the field, however many
    // threads built them.
    for (std::uint32_t i = 0; i < four.terrainBlocks.size(); ++i)
    {
        const StaticScenePart& block = four.parts[four.terrainBlocks[i].firstPart];
        ASSERT_FALSE(block.vertices.empty());
        EXPECT_EQ(block.vertices[0].x, 1024.0f * static_cast<float>(i % 2)) << i;
        EXPECT_EQ(block.vertices[0].z, 1024.0f * static_cast<float>(i / 2)) << i;
    }
    for (const char* patch : {"7_00", "7_01", "7_10", "7_11"})
    {
        EXPECT_TRUE(SceneBuilderContains(four.diagnostics, std::string("Load False world\\Field\\7\\") + patch +
                                                   "_L.dds: no such test asset"))
            << patch;
    }

    WorldFile odd = big;
    odd.terrainExtent = 1536;
    EXPECT_EQ(ErrorText([&] { Build(odd, true); }), "Field rendering requires complete 1024-unit source patches");

    const WorldFile field = fixtures::SampleFieldWorld();
    EXPECT_NO_THROW(Build(field, true, {1024, 0, 0}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const std::array<float, 3> position : {std::array<float, 3>{1024.001f, 0, 0}, {-0.001f, 0, 0}, {0, nan, 0}})
    {
        EXPECT_EQ(ErrorText([&] { Build(field, true, position); }), "Authoritative spawn is outside the original field");
    }

    WorldFile noEnvironment = fixtures::SampleDungeonWorld();
    noEnvironment.contents.reset();
    EXPECT_EQ(ErrorText([&] { Build(noEnvironment, false, {0, 0, 0}); }), "World description has no environment");

    WorldFile empty = fixtures::SampleDungeonWorld();
    empty.dungeonName.clear();
    empty.placements = {};
    empty.contents->objects.clear();
    EXPECT_EQ(ErrorText([&] { Build(empty, false, {0, 0, 0}); }),
              "Original login world contains no supported render geometry");

    WorldFile stray = fixtures::SampleDungeonWorld();
    stray.placements[0].rows[0].model = 5;
    EXPECT_EQ(ErrorText([&] { Build(stray, false, {0, 0, 0}); }), "Login object reference outside name array");
}

} // namespace
} // namespace native

namespace native
{
namespace
{

// The label file names the world's boxes, a world reads its server map, and a dungeon that
// names no sky takes the fixed set of its world.
TEST(SceneBuilder, SideFilesNameBoxesReadTheServerMapAndGiveDungeonsTheirSky)
{
    WorldFile world = fixtures::SampleDungeonWorld();
    world.contents->skyNames = {};
    world.contents->namedBoxes[0].value = 0; // the labels name boxes of value 0
    fixtures::ServerMapFile map;
    map.areas = {{{10, 0, 20}, {13, 0, 30}, {{5, 9}}}};
    std::map<std::u16string, std::vector<std::uint8_t>> sides = {
        {u"world\\39.txt", fixtures::WriteWorldLabelsText({"0\tHarbour"})},
        {u"world\\39.svmap", fixtures::WriteServerMap(map)},
        {u"Sky\\sky.3DO", fixtures::WriteSkyDome(fixtures::SampleSkyDome(8))}, // the set names a sky
    };
    const Built built = Build(world, true, {0, 0, 0}, u"world\\39.wld", sides);
    const WorldEnvironment& environment = *built.scene.worldEnvironment;
    EXPECT_EQ(environment.namedBoxes[0].name, "Harbour");
    EXPECT_EQ(environment.namedBoxes[0].flag, 1u);
    EXPECT_EQ(built.scene.serverMapAreas, (std::vector<ServerMapArea>{{11, 25, 1, 5, {5}}}));
    ASSERT_TRUE(OriginalSkySet(u"world\\39.wld").has_value());
    EXPECT_EQ(environment.skyNames, OriginalSkySet(u"world\\39.wld")->names);

    // The screens' scenes read no server map; a world's damaged one fails the build.
    EXPECT_TRUE(Build(world, false, {0, 0, 0}, u"world\\39.wld", sides).scene.serverMapAreas.empty());
    sides[u"world\\39.svmap"].resize(3);
    EXPECT_EQ(ErrorText([&] { Build(world, true, {0, 0, 0}, u"world\\39.wld", sides); }),
              "Server map is truncated");
}

// A compiled world brings its own areas and box flags: the labels and the server map beside
// its original name are not read for it, however damaged they are.
TEST(SceneBuilder, ADescriptionWithItsOwnAreasIgnoresTheSideFiles)
{
    WorldFile world = fixtures::SampleDungeonWorld();
    world.contents->namedBoxes[0].value = 0;
    world.contents->namedBoxes[0].flag = 1;
    auto files = fixtures::SampleSceneAssets(world, u"world\\39.wld");
    files[u"world\\39.txt"] = fixtures::WriteWorldLabelsText({"0\tHarbour"});
    files[u"world\\39.svmap"] = {1, 2, 3};
    files[u"Sky\\sky.3DO"] = fixtures::WriteSkyDome(fixtures::SampleSkyDome(8));
    const auto data = test::MakeGameData(std::move(files));
    WorldDescription description;
    description.world = world;
    const ServerMapSource own{false, {{1, 2, 3, 4, {5}}}};
    std::vector<SceneLoadProgress> progress;
    const WorldScene scene =
        BuildWorldSceneFromDescription(*data, u"world\\39.wld", description, true, {0, 0, 0},
                                       [&](const SceneLoadProgress& p) { progress.push_back(p); }, own);
    EXPECT_EQ(scene.serverMapAreas, own.areas);
    EXPECT_EQ(scene.worldEnvironment->namedBoxes[0], world.contents->namedBoxes[0]);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), (SceneLoadProgress{1, 0, 0}));
    // The same description read as an original world takes both side files.
    EXPECT_EQ(ErrorText([&] {
                  BuildWorldSceneFromDescription(*data, u"world\\39.wld", description, true, {0, 0, 0}, {}, {});
              }),
              "Server map is truncated");
}

// In a world the placed models take the world's light by their normals, grass its second
// colour whole; the screens' scenes keep the models' own colours.
TEST(SceneBuilder, WorldLightRelightsPlacedModelsAndGrass)
{
    WorldFile world = fixtures::SampleFieldWorld();
    world.placements[3].names = {"oak.QMOD"};
    world.placements[3].rows = {{0, {5, 0, 5}, {1, 0, 0}, {0, 1, 0}}};
    const WorldScene scene = Build(world, true).scene;
    const std::array<float, 6> light = WorldLightColours(true);
    bool sawTree = false;
    bool sawGrass = false;
    for (const ScenePlacement& placement : scene.placements)
    {
        const StaticScenePart& part = scene.parts.at(placement.firstPart);
        if (placement.kind == SceneObjectKind::Tree)
        {
            sawTree = true;
            // The sample's normals point up and the placement keeps them up.
            EXPECT_EQ(part.vertices[0].colour,
                      RelightColour(0xFFFFFFFFu, GreyLevel(0, 1, 0), {light[0], light[1], light[2]}));
        }
        if (placement.kind == SceneObjectKind::Grass)
        {
            sawGrass = true;
            EXPECT_EQ(part.vertices[0].colour, PackRgb(light[3], light[4], light[5]));
        }
    }
    EXPECT_TRUE(sawTree);
    EXPECT_TRUE(sawGrass);

    const WorldScene screens = Build(world, false).scene;
    EXPECT_EQ(screens.parts.back().vertices[0].colour, 0xFFFFFFFFu);
}

// A world that names a sky gets the dome and its four textures; a missing picture draws white
// and is noted, a missing dome fails the build. The screens' scenes have no sky.
TEST(SceneBuilder, WorldsNamingASkyGetTheDomeAndItsTextures)
{
    const WorldFile world = fixtures::SampleFieldWorld();
    const WorldScene scene = Build(world, true).scene;
    ASSERT_TRUE(scene.hasSky);
    EXPECT_FALSE(scene.skyDome.indices.empty());
    EXPECT_EQ(scene.textureNames.at(scene.skyLayer.textures[0]), u"Sky\\cloud0.bmp");
    EXPECT_EQ(scene.textureNames.at(scene.skyLayer.textures[3]), u"Sky\\sky_001.bmp");
    EXPECT_FALSE(scene.textures.at(scene.skyLayer.textures[3]).mips.empty()); // a full mip chain
    EXPECT_FALSE(Build(world, false).scene.hasSky);
    // Every world scene asks for the shadow picture; this one lacks it.
    EXPECT_FALSE(scene.shadowTexture.has_value());
    EXPECT_TRUE(SceneBuilderContains(scene.diagnostics, "Load False shadow.tga: no such test asset"));
    const WorldScene shaded =
        Build(world, true, {1, 0, 1}, u"world\\7.wld",
              {{u"shadow.tga", fixtures::WriteTga(fixtures::CheckerPicture(8, 8, {0, 0, 0, 128}, {0, 0, 0, 0}, 4), {})}})
            .scene;
    ASSERT_TRUE(shaded.shadowTexture.has_value());
    EXPECT_EQ(shaded.textureNames.at(*shaded.shadowTexture), u"shadow.tga");

    auto files = fixtures::SampleSceneAssets(world, u"world\\7.wld");
    files.erase(u"Sky\\cloud1.bmp");
    const WorldScene missing = Build(world, true, {1, 0, 1}, u"world\\7.wld", std::move(files), false).scene;
    EXPECT_TRUE(SceneBuilderContains(missing.diagnostics, "Original sky texture missing: cloud1.bmp"));
    const TextureImage& white = missing.textures.at(missing.skyLayer.textures[1]);
    EXPECT_EQ(white.width, 1u);

    files = fixtures::SampleSceneAssets(world, u"world\\7.wld");
    files.erase(u"Sky\\sky.3DO");
    EXPECT_EQ(ErrorText([&] { Build(world, true, {1, 0, 1}, u"world\\7.wld", files, false); }),
              "no such test asset");
}

} // namespace
} // namespace native
