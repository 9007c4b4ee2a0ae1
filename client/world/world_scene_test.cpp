/*
 * Checks scene loading against real files in a temporary folder, and the plane mesh on its own.
 * The loading tests write a sample world with its assets, then change or add single files, open
 * the folder as game data and compare the loaded scene with the fixture. The order of writes
 * matters, because a later write to the same path replaces the earlier one.
 */
#include "client/world/world_scene.h"

#include "client/data/game_data.h"
#include "client/world/world_test_support.h"
#include "platform/test_temp_folder.h"
#include "tools/fixtures/scene_assets_writer.h"
#include "tools/fixtures/world_writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace native
{
namespace
{

using world_test::ErrorText;

// Creates missing parent folders first, since opening an output stream does not create them.
// Existing content at the path is replaced.
void WorldSceneWriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The world and every model and texture it names, under the folder.
void WriteScene(const std::filesystem::path& root, const WorldFile& world, const std::u16string& path)
{
    // Asset names use backslashes as the game data does; they become forward slashes so that the
    // names split into folders on other platforms too.
    for (const auto& [name, bytes] : fixtures::SampleSceneAssets(world, path))
    {
        std::string relative(name.begin(), name.end());
        std::replace(relative.begin(), relative.end(), '\\', '/');
        WorldSceneWriteFile(root / relative, bytes);
    }
}

TEST(WorldSceneTest, LoadsTheWorldFileOfTheGameData)
{
    const platform::TestTempFolder dir;
    const WorldFile field = fixtures::SampleFieldWorld();
    WriteScene(dir.path(), field, u"world\\login3.wld");
    // After the four tag bytes comes the little-endian number 3. It is odd, so the load below must
    // fail with the terrain extent message.
    WorldSceneWriteFile(dir / "world" / "broken.wld", {'F', 'L', 'D', 0, 3, 0, 0, 0});
    const GameData data(dir.path().u16string(), 1 << 26);

    std::vector<SceneLoadProgress> progress;
    const WorldScene scene = LoadWorldScene(data, u"world\\login3.wld", true,
                                            [&](const SceneLoadProgress& p) { progress.push_back(p); });
    // Checked with ASSERT because the lines below index the list, which would be invalid if the
    // observer had been called too rarely.
    ASSERT_GE(progress.size(), 4u);
    EXPECT_EQ(progress.front(), (SceneLoadProgress{1, 0, 0}));
    EXPECT_EQ(progress[1], (SceneLoadProgress{2, 0, 1}));
    EXPECT_EQ(progress.back(), (SceneLoadProgress{3, 0, static_cast<std::uint32_t>(scene.parts.size())}));
    EXPECT_EQ(scene.terrainBlocks.size(), 1u);
    EXPECT_EQ(scene.sourceParts, scene.parts.size());
    EXPECT_GT(scene.sourceTextures, 0u);
    EXPECT_EQ(scene.sourcePath, "world\\login3.wld");
    EXPECT_TRUE(scene.isField);
    EXPECT_TRUE(scene.worldMode);
    EXPECT_EQ(scene.unparsedWorldBytes, 0u);
    EXPECT_EQ(scene.worldEnvironment->skyNames, field.contents->skyNames);

    EXPECT_EQ(ErrorText([&] { LoadWorldScene(data, u"world\\broken.wld"); }),
              "Unsupported field terrain extent (even, 2..2048 required)");
    // Only some error text is required here; its wording is left open.
    EXPECT_NE(ErrorText([&] { LoadWorldScene(data, u"world\\missing.wld"); }), "");
}

TEST(WorldSceneTest, PrefersTheCookedTwin)
{
    const platform::TestTempFolder dir;
    WorldFile dungeon = fixtures::SampleDungeonWorld();
    WriteScene(dir.path(), dungeon, u"world\\select_A.wld");
    // Replaces the full world just written with a four-byte stub. The scene contents expected
    // below can then come only from the cooked twin beside it.
    WorldSceneWriteFile(dir / "world" / "select_A.wld", {'D', 'U', 'N', 0});
    WorldSceneWriteFile(dir / "world" / "select_A.nworld", world_test::CookedWorldTwin(dungeon));
    const GameData data(dir.path().u16string(), 1 << 26);
    const WorldScene scene = LoadWorldScene(data, u"world\\select_A.wld");
    EXPECT_FALSE(scene.isField);
    EXPECT_FALSE(scene.worldMode);
    // The environment as written, but for the object the scene found a model for: it carries
    // that model's box.
    WorldEnvironment expected = *dungeon.contents;
    // The loader changes the first object, so the expected copy gets the same flag and box before
    // the whole environments are compared.
    expected.objects[0].flag = 1;
    const QmodModel model = fixtures::SampleQmodModel();
    expected.objects[0].box = {model.vector3.x, model.vector3.y, model.vector3.z,
                               model.vector4.x, model.vector4.y, model.vector4.z};
    EXPECT_EQ(scene.worldEnvironment, expected);
    EXPECT_FALSE(scene.parts.empty());
}

TEST(WorldSceneTest, ScenePlaneIsATranslucentSquareWithItsTextureRepeatedFourTimes)
{
    const SceneMesh plane = MakeScenePlaneModel(1100);
    ASSERT_EQ(plane.vertices.size(), 4u);
    // Each row is x, z, u, v in vertex order. At z -10000 v is 4, at z 10000 it is 0.
    const std::array<std::array<float, 4>, 4> expected{
        {{-10000, -10000, 0, 4}, {10000, -10000, 4, 4}, {-10000, 10000, 0, 0}, {10000, 10000, 4, 0}}};
    for (std::size_t i = 0; i < 4; ++i)
    {
        const StaticSceneVertex& v = plane.vertices[i];
        EXPECT_EQ((std::array<float, 4>{v.x, v.z, v.u, v.v}), expected[i]) << i;
        EXPECT_EQ(v.y, 1100.0f);
        EXPECT_EQ(v.colour, 0x50FFFFFFu);
    }
    EXPECT_EQ(plane.indices, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3}));
}

} // namespace
} // namespace native
