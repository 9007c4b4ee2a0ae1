#include "client/render/pass_test_fakes.h"
#include "client/render/world_object_set.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace native
{
namespace
{

// A prop of two frames of three vertices (one triangle) around its origin.
VaniModel TwoFrameProp(std::optional<std::uint32_t> texture = 7)
{
    VaniModel model;
    model.frameCount = 2;
    VaniMesh mesh;
    mesh.vertexCount = 3;
    mesh.indices = {0, 1, 2};
    mesh.textureIndex = texture;
    for (int frame = 0; frame < 2; ++frame)
        for (int v = 0; v < 3; ++v)
            mesh.frameVertices.push_back({{float(v), float(frame), 0}, 0xFFFFFFFFu, 0, 0});
    mesh.normals = {{0, 0, 1}, {0, 0, 1}}; // fewer than the six frame vertices
    model.meshes = {mesh};
    return model;
}

StandaloneModel Hall()
{
    StandaloneModel hall;
    ScenePart part;
    part.vertices = {{0, 0, 0, 0xFFFFFFFFu, 0, 0}, {1, 0, 0, 0xFFFFFFFFu, 1, 0}, {0, 1, 0, 0xFFFFFFFFu, 0, 1},
                     {1, 1, 0, 0xFFFFFFFFu, 1, 1}};
    part.indices = {0, 1, 2, 2, 1, 3};
    hall.parts = {part};
    hall.partTextures = {std::nullopt};
    hall.sphereRadius = 2;
    return hall;
}

// Looking along +z from the origin.
const Matrix4 kAlongZ = kIdentityMatrix4;

AnimatedModelInstance PropAt(float z)
{
    return {0, {0, 0, z}, {0, 0, 1}, {0, 1, 0}};
}

TEST(WorldObjectSet, OneBufferSetHoldsEveryMeshWithItsRanges)
{
    AnimatedWorldModels models;
    models.vaniModels = {TwoFrameProp(), TwoFrameProp(std::nullopt)};
    models.buildingModels = {Hall()};
    const WorldObjectMeshes meshes = GatherWorldObjectMeshes(models);
    ASSERT_EQ(meshes.vertices.size(), 16u);
    ASSERT_EQ(meshes.normals.size(), meshes.vertices.size());
    // Missing normals are zero; the indices stay relative to each range's base vertex.
    EXPECT_EQ(meshes.normals[1], (std::array<float, 3>{0, 0, 1}));
    EXPECT_EQ(meshes.normals[2], (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(meshes.indices[3], 0u);
    const ObjectDrawRange& second = meshes.vaniDraws.at(1).at(0);
    EXPECT_EQ(second.firstIndex, 3u);
    EXPECT_EQ(second.baseVertex, 6);
    EXPECT_EQ(second.frameVertexCount, 3u);
    EXPECT_FALSE(second.hasTexture);
    EXPECT_TRUE(meshes.vaniDraws[0][0].hasTexture);
    EXPECT_EQ(meshes.vaniDraws[0][0].texture, 7u);
    const ObjectDrawRange& hall = meshes.maniDraws.at(0).at(0);
    EXPECT_EQ(hall.baseVertex, 12);
    EXPECT_EQ(hall.firstIndex, 6u);
    EXPECT_EQ(hall.indexCount, 6u);
    EXPECT_EQ(hall.frameVertexCount, 0u);

    // The budgets are inclusive: exactly 16 vertices and 12 indices fit, one less of either not.
    EXPECT_NO_THROW(GatherWorldObjectMeshes(models, 16, 12));
    for (const auto& [vertices, indices] : {std::pair{15u, 12u}, std::pair{16u, 11u}})
    {
        try
        {
            GatherWorldObjectMeshes(models, vertices, indices);
            ADD_FAILURE() << vertices << " " << indices;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "Animated world GPU buffer budget exceeded");
        }
    }
}

TEST(WorldObjectSet, PlacementsWithoutADirectionOrMeshesMakeNothing)
{
    auto models = std::make_shared<AnimatedWorldModels>();
    EXPECT_EQ(BuildWorldObjectSet(nullptr, models, 0), nullptr);
    EXPECT_EQ(BuildWorldObjectSet(nullptr, nullptr, 0), nullptr);
    models->vaniModels = {TwoFrameProp()};
    models->vaniInstances[0] = {PropAt(10), {0, {0, 0, 0}, {0, 1, 0}, {0, 2, 0}}, {0, {}, {}, {0, 1, 0}},
                                {5, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}}};
    const auto set = BuildWorldObjectSet(nullptr, models, 42);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->lastClock, 42u);
    ASSERT_EQ(set->vani[0].size(), 1u); // parallel, zero and unknown-model placements are left out
    EXPECT_NEAR(set->vani[0][0].worldCentre[2], 10, 1e-5);
    EXPECT_NEAR(set->vani[0][0].worldCentre[0], 1, 1e-5);
}

class WorldObjectDrawTest : public ::testing::Test, protected test::MainHeapFixture
{
  protected:
    void SetUp() override
    {
        models = std::make_shared<AnimatedWorldModels>();
        models->vaniModels = {TwoFrameProp()};
        models->buildingModels = {Hall()};
        models->maniAnimations.resize(1);
        models->animatedBuildings = {{0, 0, {{{0, 0, 20}, {0, 0, 1}, {0, 1, 0}}}}};
        buildings.resize(1);
        buildings[0].valid = true;
        buildings[0].centre = {0, 0, 20};
        buildings[0].transform = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 20, 1}}};
        frame.buildings = &buildings;
        frame.defaultTexture = 99;
    }

    void build()
    {
        set = BuildWorldObjectSet(nullptr, models, 0);
        ASSERT_NE(set, nullptr);
    }

    // One pass at the clock (seconds); returns the pipelines it chose and its draws.
    std::vector<std::string> draw(int pass, double seconds, bool animate = true)
    {
        list.calls.clear();
        frame.clock = static_cast<std::uint64_t>(seconds * 1e9);
        DrawWorldObjects(*set, descriptors, list, pipelines, pass, frame, kAlongZ, 1.0f, 0.5f, animate);
        std::vector<std::string> out;
        for (const std::string& call : list.calls)
            if (call.rfind("pipeline", 0) == 0 || call.rfind("drawIndexed", 0) == 0)
                out.push_back(call);
        return out;
    }

    std::shared_ptr<AnimatedWorldModels> models;
    std::vector<AnimatedObjectInstance> buildings;
    std::unique_ptr<WorldObjectSet> set;
    WorldObjectFrame frame;
};

TEST_F(WorldObjectDrawTest, BackfaceCullingCullsBuildingsOnlyAndNeverTheMirroredView)
{
    models->vaniInstances[0] = {PropAt(10)};
    build();
    const struct
    {
        bool setting, animate;
        const char* building;
    } cases[] = {{true, true, "pipeline culledLit"}, {false, true, "pipeline lit"}, {true, false, "pipeline lit"}};
    double clock = 0;
    for (const auto& c : cases)
    {
        frame.backfaceCulling = c.setting;
        draw(0, clock += 1); // fades in fully over the second
        const std::vector<std::string> calls = draw(0, clock += 0.01, c.animate);
        // The building (6 indices at 6, base vertex 6), then the prop always on the plain lit one.
        ASSERT_GE(calls.size(), 3u) << c.setting << c.animate;
        EXPECT_EQ(calls[0], c.building) << c.setting << c.animate;
        EXPECT_EQ(calls[1], "drawIndexedInstanced 6 3 6");
        EXPECT_EQ(calls.back().rfind("drawIndexedInstanced 3 0 ", 0), 0u);
        if (c.building != std::string("pipeline lit"))
        {
            EXPECT_EQ(calls[2], "pipeline lit");
        }
    }
}

TEST_F(WorldObjectDrawTest, ObjectsFadeAtTheirDrawDistanceAndPropsStepOneFrameAtMost)
{
    models->vaniInstances[0] = {PropAt(10)};
    build();
    // Within reach the building and the prop fade in over half a second: drawn from the first
    // step on, at full strength (opaque material) after 0.5 s.
    EXPECT_EQ(draw(0, 0.25).size(), 3u);
    EXPECT_NEAR(set->mani[0].fade, 0.5f, 1e-5);
    draw(0, 0.5);
    EXPECT_EQ(set->mani[0].fade, 1.0f);
    // A 3 s frame steps the prop by one frame only: its base vertex moves by one frame.
    std::vector<std::string> calls = draw(0, 3.5);
    EXPECT_EQ(calls.back(), "drawIndexedInstanced 3 0 3");
    EXPECT_EQ(set->vani[0][0].frame, 1u);
    // The mirrored view neither steps frames nor fades.
    frame.eye = {0, 0, -500};
    calls = draw(0, 3.5, false);
    EXPECT_EQ(set->vani[0][0].frame, 1u);
    EXPECT_EQ(set->vani[0][0].fade, 1.0f);
    EXPECT_EQ(calls.back(), "drawIndexedInstanced 3 0 3");

    // Past the level 0 distance (200 - 50 + radius) they fade out over half a second; then they
    // are no longer drawn.
    draw(0, 3.75);
    EXPECT_NEAR(set->mani[0].fade, 0.5f, 1e-5);
    EXPECT_TRUE(draw(0, 4).empty());
    EXPECT_EQ(set->vani[0][0].fade, 0.0f);
    // Level 2 reaches 350 - 50 + radius: at 270 away they come back.
    frame.eye = {0, 0, -250};
    frame.viewDistanceLevel = 2;
    EXPECT_EQ(draw(0, 4.1).size(), 3u);
}

TEST_F(WorldObjectDrawTest, BlendedPropsDrawFarToNearAndEqualDepthsKeepTheirOrder)
{
    models->animatedBuildings.clear();
    models->vaniModels.push_back(TwoFrameProp());
    models->vaniModels.push_back(TwoFrameProp());
    // Model 1 near, model 0 far, model 2 as far as model 0 but later in the list; one behind the
    // camera is culled.
    models->vaniInstances[1] = {{1, {0, 0, 10}, {0, 0, 1}, {0, 1, 0}},
                                {0, {0, 0, 60}, {0, 0, 1}, {0, 1, 0}},
                                {2, {0, 0, 60}, {0, 0, 1}, {0, 1, 0}},
                                {0, {0, 0, -40}, {0, 0, 1}, {0, 1, 0}}};
    frame.viewDistanceLevel = 2;
    build();
    // The opaque pass of each frame steps the clock the blended one fades by.
    const auto blended = [&](double seconds) {
        draw(0, seconds);
        return draw(1, seconds);
    };
    blended(0.05);
    const std::vector<std::string> calls = blended(0.06);
    const std::vector<std::string> expected = {"pipeline litAnimatedBlend", "drawIndexedInstanced 3 0 0",
                                               "drawIndexedInstanced 3 6 12", "drawIndexedInstanced 3 3 6"};
    EXPECT_EQ(calls, expected);
    // In a dungeon without a sky blended objects are culled at 50 whatever the level.
    frame.dungeon = true;
    EXPECT_EQ(blended(0.07).size(), 2u); // the near one alone
}

} // namespace
} // namespace native
