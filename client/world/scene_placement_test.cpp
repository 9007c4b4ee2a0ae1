/*
 * Places models from in-memory asset files through PlaceSceneObject and checks what each call
 * leaves behind, then does the same for BuildStandaloneModel. An Assembly stands in for the scene
 * builder: its context holds references to the scene and the part list beside it, so a test reads
 * results from those members after the call. World mode and login mode run on the same sample
 * model, which makes the extra records of world mode visible. The refusal cases also pin how far
 * the counters, parts and cached sources had got when the error came.
 */
#include "client/world/scene_placement.h"

#include "client/world/memory_game_data_test_support.h"
#include "tools/fixtures/world_writers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace native
{
namespace
{

// The order of the members matters. They are initialised as declared, and the context binds
// references to the data, the scene and the parts, so these must come before it. As the context
// keeps those references, an Assembly is used where it was built.
struct Assembly
{
    std::unique_ptr<GameData> data;
    WorldScene scene;
    std::vector<ScenePart> parts;
    SceneAssemblyContext context;

    // The sizes map lets a test give a file a size that differs from its bytes; without an entry
    // there is nothing to override.
    explicit Assembly(bool worldMode, std::map<std::u16string, std::vector<std::uint8_t>> files,
                      std::map<std::u16string, std::uint64_t> sizes = {})
        : data(test::MakeGameData(std::move(files), std::move(sizes))),
          context(*data, scene, parts, worldMode)
    {
    }
};

const std::u16string kModel = u"Entity\\Building\\house.qmod";

WorldObjectPlacement At(float x, float y, float z)
{
    // A position followed by two perpendicular unit axes that turn nothing, so only the position
    // can move a vertex.
    return {{x, y, z}, {0, 0, 1}, {0, 1, 0}};
}

TEST(ScenePlacement, PlacesOneSourceTwiceAndRecordsWorldPlacements)
{
    Assembly assembly(true, {{kModel, fixtures::WriteQmodModelFile(fixtures::SampleQmodModel())}});
    PlaceSceneObject(assembly.context, kModel, At(10, 0, 20), true, SceneObjectKind::Building);
    // The part count of one placement is measured here rather than written down, so the checks
    // below hold for whatever number of parts the sample model has.
    const std::size_t perPlacement = assembly.parts.size();
    ASSERT_GT(perPlacement, 0u);
    PlaceSceneObject(assembly.context, kModel, At(30, 0, 40), true, SceneObjectKind::Building);

    // One source entry and the bytes of one file after two placements show that the second was
    // copied from the converted parts, without charging the source budget again.
    EXPECT_EQ(assembly.context.sources.size(), 1u);
    EXPECT_EQ(assembly.context.sourceBytesUsed, fixtures::WriteQmodModelFile(fixtures::SampleQmodModel()).size());
    ASSERT_EQ(assembly.parts.size(), 2 * perPlacement);
    ASSERT_EQ(assembly.scene.placements.size(), 2u);
    const ScenePlacement& second = assembly.scene.placements[1];
    // A placement record names a run of parts. The second run starts where the first ended, so
    // with n parts per placement it covers n to 2n - 1.
    EXPECT_EQ(second.firstPart, perPlacement);
    EXPECT_EQ(second.partCount, perPlacement);
    EXPECT_EQ(second.position, (std::array<float, 3>{30, 0, 40}));
    // The identity axes leave model coordinates as they are apart from the position.
    const SceneVertex& source = assembly.context.sources.at(kModel)[0].vertices[0];
    const SceneVertex& placed = assembly.parts[perPlacement].vertices[0];
    EXPECT_FLOAT_EQ(placed.x, source.x + 30);
    EXPECT_FLOAT_EQ(placed.z, source.z + 40);
    EXPECT_TRUE(assembly.parts[0].normals.empty());
    EXPECT_FALSE(assembly.scene.objectCollision.empty());
    // Shade lists are kept per placed part, not per source, since each placement adds its own set.
    EXPECT_EQ(assembly.context.partShades.size(), 2 * perPlacement);
}

// The model and the collide flag are those of the world case, so the mode alone suppresses the
// collision triangles, shades and records, even where the caller asks for collision.
TEST(ScenePlacement, LoginScenesGetNoCollisionShadesOrPlacements)
{
    Assembly assembly(false, {{kModel, fixtures::WriteQmodModelFile(fixtures::SampleQmodModel())}});
    PlaceSceneObject(assembly.context, kModel, At(1, 2, 3), true, SceneObjectKind::Building);
    EXPECT_FALSE(assembly.parts.empty());
    EXPECT_TRUE(assembly.scene.placements.empty());
    EXPECT_TRUE(assembly.scene.objectCollision.empty());
    EXPECT_TRUE(assembly.context.partShades.empty());
}

TEST(ScenePlacement, DegeneratePlacementsDrawNothing)
{
    Assembly assembly(true, {{kModel, fixtures::WriteQmodModelFile(fixtures::SampleQmodModel())}});
    // The first placement has a zero axis and the second has two parallel ones, (0, 2, 0) and (0,
    // 1, 0). The cross product is zero in both, so no third axis can complete the basis.
    for (const WorldObjectPlacement& placement :
         {WorldObjectPlacement{{0, 0, 0}, {0, 0, 0}, {0, 1, 0}}, WorldObjectPlacement{{0, 0, 0}, {0, 2, 0}, {0, 1, 0}}})
    {
        PlaceSceneObject(assembly.context, kModel, placement, true, SceneObjectKind::Shape);
    }
    EXPECT_TRUE(assembly.parts.empty());
    // Such a placement is reported and skipped, not thrown. The same path gives one line for each
    // placement, so the two calls leave two equal lines.
    EXPECT_EQ(assembly.scene.diagnostics,
              std::vector<std::string>(2, "Degenerate original placement draws nothing: Entity\\Building\\house.qmod"));
}

TEST(ScenePlacement, RefusesUnknownFormatsAndOversizedSources)
{
    {
        Assembly assembly(false, {{u"Entity\\Shape\\a.obj", {1, 2, 3}}});
        try
        {
            PlaceSceneObject(assembly.context, u"Entity\\Shape\\a.obj", At(0, 0, 0), true, SceneObjectKind::Shape);
            FAIL();
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "Login object format not implemented: Entity\\Shape\\a.obj");
        }
        // The three bytes are already charged when the format is refused, so a refused file still
        // counts towards the source budget.
        EXPECT_EQ(assembly.context.sourceBytesUsed, 3u);
    }
    {
        // The file has no bytes, but its stated size is one byte over the 64 MiB file limit, which
        // tests the refusal without a buffer of that size.
        Assembly assembly(false, {{kModel, {}}}, {{kModel, kSceneSourceFileLimit + 1}});
        EXPECT_THROW(
            {
                try
                {
                    PlaceSceneObject(assembly.context, kModel, At(0, 0, 0), true, SceneObjectKind::Shape);
                }
                catch (const std::runtime_error& error)
                {
                    EXPECT_STREQ(error.what(), "Login geometry source budget exceeded");
                    // Rethrown so that EXPECT_THROW still sees the exception after its message has
                    // been checked.
                    throw;
                }
            },
            std::runtime_error);
    }
    {
        Assembly assembly(false, {{kModel, {0, 1, 2, 3}}});
        try
        {
            PlaceSceneObject(assembly.context, kModel, At(0, 0, 0), true, SceneObjectKind::Shape);
            FAIL();
        }
        catch (const std::runtime_error& error)
        {
            // Finding the prefix at position 0 is a starts-with test. The reader's own reason
            // follows the path and is left open here.
            EXPECT_EQ(std::string(error.what()).rfind("Entity\\Building\\house.qmod: ", 0), 0u) << error.what();
        }
        // A model that fails to convert leaves no entry, so a later placement cannot pick up a
        // half-made source.
        EXPECT_TRUE(assembly.context.sources.empty());
    }
}

TEST(ScenePlacement, GeometryBudgetIsCheckedBeforeEachPart)
{
    Assembly assembly(false, {{kModel, fixtures::WriteQmodModelFile(fixtures::SampleQmodModel())}});
    // A limit of one vertex is too small for the sample's first part. That no part was added shows
    // the check runs before the append.
    assembly.context.vertexLimit = 1;
    EXPECT_THROW(PlaceSceneObject(assembly.context, kModel, At(0, 0, 0), true, SceneObjectKind::Shape),
                 std::runtime_error);
    EXPECT_TRUE(assembly.parts.empty());
}

TEST(ScenePlacement, DungeonGeometryHasNoPlacementAndRequestsLightmaps)
{
    const std::u16string path = u"World\\Dungeon\\castle.DG";
    Assembly assembly(true, {{path, fixtures::WriteDungeonGeometryFile(fixtures::SampleDungeonGeometry())}});
    // Collision is requested, yet without a placement there is no record and no shade list, even
    // in world mode.
    PlaceSceneObject(assembly.context, path, std::nullopt, true, std::nullopt);
    EXPECT_FALSE(assembly.parts.empty());
    EXPECT_TRUE(assembly.scene.placements.empty());
    EXPECT_TRUE(assembly.context.partShades.empty());
    for (const auto& [part, lightmap] : assembly.context.lightmapRequests)
    {
        // The key is an index into the assembled parts, so it has to stay below their count.
        EXPECT_LT(part, assembly.parts.size());
        EXPECT_FALSE(lightmap.empty());
    }
}

} // namespace
} // namespace native

namespace native
{
namespace
{

TEST(StandaloneModel, KeepsModelSpaceBoundsAndPicksItsCollision)
{
    QmodModel model = fixtures::SampleQmodModel();
    model.vector3 = {-1, 0, -2};
    model.vector4 = {3, 4, 2};
    const StandaloneModel built = BuildStandaloneModel("mill.QMOD", fixtures::WriteQmodModelFile(model));
    EXPECT_EQ(built.name, "mill.QMOD");
    EXPECT_EQ(built.box, (std::array<float, 6>{-1, 0, -2, 3, 4, 2}));
    // The centre is the middle of the box: (-1 + 3) / 2 = 1, (0 + 4) / 2 = 2 and (-2 + 2) / 2 = 0.
    // The radius reaches a corner, the root of 4 + 4 + 4.
    EXPECT_EQ(built.sphereCentre, (std::array<float, 3>{1, 2, 0}));
    EXPECT_FLOAT_EQ(built.sphereRadius, std::sqrt(12.0f)); // half extents 2, 2, 2
    ASSERT_EQ(built.parts.size(), 2u);
    EXPECT_TRUE(built.partTextures.empty());
    // The model has collision positions: its collision mesh (two triangles, unmoved) stands.
    ASSERT_EQ(built.collision.size(), 2u);
    // Indexed by triangle, then corner: the third corner of the second triangle.
    EXPECT_EQ(built.collision[1][2], (std::array<float, 3>{3, 3.25f, 3.5f}));

    // Without collision positions the two draw triangles collide.
    model.collisions.clear();
    const StandaloneModel drawn = BuildStandaloneModel("mill.QMOD", fixtures::WriteQmodModelFile(model));
    ASSERT_EQ(drawn.collision.size(), 2u);
    EXPECT_EQ(drawn.collision[0][1], (std::array<float, 3>{1, 1.25f, 1.5f}));

    EXPECT_THROW(BuildStandaloneModel("bad.QMOD", std::vector<std::uint8_t>{1, 2, 3}), std::runtime_error);
}

} // namespace
} // namespace native
