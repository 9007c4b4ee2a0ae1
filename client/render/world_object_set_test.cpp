#include "client/render/pass_test_fakes.h"
#include "client/render/world_object_set.h"

#include <gtest/gtest.h>

#include <cstring>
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

// A static model's placement: its parts, its position and a sphere of radius 2 around it.
ScenePlacement Placed(SceneObjectKind kind, std::uint32_t firstPart, std::uint32_t partCount, float z,
                      bool hidden = false)
{
    ScenePlacement placement;
    placement.kind = kind;
    placement.position = {0, 0, z};
    placement.sphere = {0, 0, z, 2};
    placement.firstPart = firstPart;
    placement.partCount = partCount;
    placement.hidden = hidden;
    return placement;
}

// Static parts whose draws name their part: part p draws p + 1 indices from index 10 p.
std::vector<StaticPartDraw> NumberedParts(std::size_t count)
{
    std::vector<StaticPartDraw> parts(count);
    for (std::size_t p = 0; p < count; ++p)
    {
        parts[p].indexCount = static_cast<std::uint32_t>(p + 1);
        parts[p].firstIndex = static_cast<std::uint32_t>(10 * p);
        parts[p].texture = static_cast<std::uint32_t>(p);
    }
    return parts;
}

TEST(WorldObjectSet, StaticModelsAreListedByKindAndTheirPartsLeftToThem)
{
    std::vector<StaticPartDraw> parts = NumberedParts(6);
    const std::vector<ScenePlacement> placements = {Placed(SceneObjectKind::Tree, 1, 2, 10),
                                                    Placed(SceneObjectKind::Building, 3, 1, 20),
                                                    Placed(SceneObjectKind::Tree, 5, 1, 30, true)};
    // No animated world: the set keeps an empty one and no buffers.
    const auto set = BuildWorldObjectSet(nullptr, nullptr, 7, {placements, &parts});
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set->animated, nullptr);
    EXPECT_EQ(set->vertexView.sizeInBytes, 0u);
    ASSERT_EQ(set->staticObjects[2].size(), 2u);
    EXPECT_EQ(set->staticObjects[2][1].firstPart, 5u);
    EXPECT_TRUE(set->staticObjects[2][1].modernReplaced);
    EXPECT_EQ(set->staticObjects[0].size(), 1u);
    EXPECT_EQ(set->staticObjects[2][0].centre[2], 10.0f);
    EXPECT_EQ(set->staticObjects[2][0].fade, 0.0f);
    std::vector<bool> marked;
    for (const StaticPartDraw& part : parts)
        marked.push_back(part.drawnAsObject);
    EXPECT_EQ(marked, (std::vector<bool>{false, true, true, true, false, true}));

    // A run without parts or past the parts, or an unknown kind, is refused; the parts marked
    // before it keep their mark.
    const ScenePlacement unknown = [] {
        ScenePlacement p = Placed(SceneObjectKind::Grass, 0, 1, 0);
        p.kind = static_cast<SceneObjectKind>(5);
        return p;
    }();
    for (const ScenePlacement& bad : {Placed(SceneObjectKind::Shape, 2, 0, 0), Placed(SceneObjectKind::Shape, 5, 2, 0),
                                      Placed(SceneObjectKind::Shape, 7, 1, 0), unknown})
    {
        std::vector<StaticPartDraw> fresh = NumberedParts(6);
        const std::vector<ScenePlacement> list = {Placed(SceneObjectKind::Object, 0, 1, 0), bad};
        try
        {
            BuildWorldObjectSet(nullptr, nullptr, 0, {list, &fresh});
            ADD_FAILURE() << bad.firstPart << " " << bad.partCount;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "World static object outside the scene parts");
        }
        EXPECT_TRUE(fresh[0].drawnAsObject);
    }
    // Exactly up to the last part is accepted.
    std::vector<StaticPartDraw> fresh = NumberedParts(6);
    const std::vector<ScenePlacement> last = {Placed(SceneObjectKind::Shape, 5, 1, 0)};
    EXPECT_NE(BuildWorldObjectSet(nullptr, nullptr, 0, {last, &fresh}), nullptr);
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

TEST_F(WorldObjectDrawTest, LitObjectsAreShadedAsTheSceneBuilderShadesAVertex)
{
    // A building scaled by 2 (opaque, lit by the direction) and a blended prop (ambient only).
    buildings[0].transform = {{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 20, 1}}};
    models->vaniInstances[1] = {PropAt(10)};
    frame.lighting = {0.2f, 0.4f, 0.6f, 0.1f, 0.3f, 0.5f};
    build();
    const auto lighting = [&]
    {
        std::array<float, 12> columns{};
        std::memcpy(columns.data(), list.camera.data() + 36, sizeof columns);
        return columns;
    };
    const auto expectColumns = [](const std::array<float, 12>& got, const std::array<float, 12>& want)
    {
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_NEAR(got[i], want[i], 1e-5f) << "constant " << i;
    };
    draw(0, 1.0);
    // The light (1, 1, 1) / sqrt(3) through the inverse of the building's 3 x 3 is half as long;
    // its ambient term is the vertex colour at mid-grey, not the world's ambient colour.
    const float half = 0.57735026f / 2.0f;
    const float grey = 128.0f / 255.0f;
    expectColumns(lighting(), {half, half, half, 1, 0.2f, 0.4f, 0.6f, 0, grey, grey, grey, 0});
    draw(1, 1.0);
    expectColumns(lighting(), {0, 0, 0, 0, 0.2f, 0.4f, 0.6f, 0, 0.1f, 0.3f, 0.5f, 0});
}

TEST_F(WorldObjectDrawTest, TheMainViewsBlendedPropsTakeTheModernSurfaceLightOnceItIsWritten)
{
    models->animatedBuildings.clear();
    models->vaniInstances[1] = {PropAt(10)};
    build();
    // Logs the alpha factor's neighbour, the surface-light switch of each material, besides the tables.
    struct MaterialList : test::NamingCommandList
    {
        void setGraphicsRoot32BitConstants(std::uint32_t parameter, std::uint32_t count, const void* values,
                                           std::uint32_t offset) override
        {
            NamingCommandList::setGraphicsRoot32BitConstants(parameter, count, values, offset);
            if (parameter == 0 && offset == 20 && count == 4)
                log("material z " + std::to_string(static_cast<const float*>(values)[2]));
        }
    };
    const auto blended = [&](double seconds, bool animate, std::optional<std::uint32_t> slot)
    {
        MaterialList recorded;
        recorded.heapNames = list.heapNames;
        frame.surfaceLightSlot = slot;
        frame.clock = static_cast<std::uint64_t>(seconds * 1e9);
        DrawWorldObjects(*set, descriptors, list, pipelines, 0, frame, kAlongZ, 1.0f, 0.5f, animate);
        DrawWorldObjects(*set, descriptors, recorded, pipelines, 1, frame, kAlongZ, 1.0f, 0.5f, animate);
        std::vector<std::string> out;
        for (const std::string& call : recorded.calls)
            if (call.rfind("table 2", 0) == 0 || call.rfind("table 3", 0) == 0 ||
                call.rfind("material", 0) == 0)
                out.push_back(call);
            else if (call.rfind("drawIndexed", 0) == 0)
                out.push_back("draw");
        return out;
    };
    blended(1.0, true, std::nullopt); // faded in
    const std::vector<std::string> lit = {
        "table 3 main+40",     "table 2 main+41", "material z 1.000000", "draw",
        "material z 0.000000", "table 3 main+0",  "table 2 main+0"};
    EXPECT_EQ(blended(1.01, true, 40), lit);
    // Without the light written, or in the mirrored view, the props keep the scene's tables.
    const std::vector<std::string> plain = {"material z 0.000000", "draw"};
    EXPECT_EQ(blended(1.02, true, std::nullopt), plain);
    EXPECT_EQ(blended(1.03, false, 40), plain);
}

TEST_F(WorldObjectDrawTest, StaticKindsDrawInTheirOrderWithTheirPipelines)
{
    models->animatedBuildings.clear();
    std::vector<StaticPartDraw> parts = NumberedParts(6);
    parts[3].diffuseOnly = true; // drawn with the default texture
    StaticSceneGeometry geometry;
    geometry.draws = parts;
    frame.geometry = &geometry;
    const std::vector<ScenePlacement> placements = {
        Placed(SceneObjectKind::Tree, 0, 1, 10), Placed(SceneObjectKind::Object, 1, 1, 10),
        Placed(SceneObjectKind::Shape, 2, 1, 10), Placed(SceneObjectKind::Building, 3, 1, 10),
        Placed(SceneObjectKind::Building, 4, 1, 10, true)};
    set = BuildWorldObjectSet(nullptr, nullptr, 0, {placements, &geometry.draws});
    ASSERT_NE(set, nullptr);
    frame.backfaceCulling = true;
    frame.modernObjectsDrawn = true; // the replaced building is left to the modern objects
    // The first step fades in from nothing over half a second; objects stand at full strength.
    const std::vector<std::string> first = draw(0, 0.25);
    const std::vector<std::string> expected = {"pipeline culledWorldObject", "drawIndexedInstanced 4 30 0",
                                               "drawIndexedInstanced 3 20 0", "drawIndexedInstanced 2 10 0",
                                               "pipeline alphaTested", "drawIndexedInstanced 1 0 0"};
    EXPECT_EQ(first, expected);
    EXPECT_EQ(list.count("table 1 main+99"), 1u);
    EXPECT_NEAR(set->staticObjects[0][0].fade, 0.5f, 1e-5);
    EXPECT_EQ(set->staticObjects[4][0].fade, 0.0f); // objects never fade
    // The mirrored view never culls back faces.
    EXPECT_EQ(draw(0, 0.5, false).front(), "pipeline alphaTested");
    // Past their distance buildings, shapes and trees fade out; objects stay while in view.
    frame.eye = {0, 0, -190};
    draw(0, 0.75);
    const std::vector<std::string> far = draw(0, 1.0);
    EXPECT_EQ(far, (std::vector<std::string>{"pipeline culledWorldObject", "drawIndexedInstanced 2 10 0"}));
}

TEST_F(WorldObjectDrawTest, GrassBlendsFarToNearAfterPropsAtTheSameDepth)
{
    models->animatedBuildings.clear();
    models->vaniInstances[1] = {{0, {0, 0, 30}, {0, 0, 1}, {0, 1, 0}}};
    StaticSceneGeometry geometry;
    geometry.draws = NumberedParts(3);
    frame.geometry = &geometry;
    // The prop's centre (its frames' box) lies at x 1, y 0.5, z 30: a tuft at depth 30 follows it.
    const std::vector<ScenePlacement> placements = {Placed(SceneObjectKind::Grass, 0, 1, 10),
                                                    Placed(SceneObjectKind::Grass, 1, 1, 30),
                                                    Placed(SceneObjectKind::Grass, 2, 1, 70)};
    set = BuildWorldObjectSet(nullptr, models, 0, {placements, &geometry.draws});
    ASSERT_NE(set, nullptr);
    EXPECT_GE(set->blendedDraws.capacity(), 4u);
    frame.viewDistanceLevel = 2; // grass is culled at 150 and fades from 102 on at level 2
    draw(0, 0.1);
    draw(1, 0.1); // fades in a step and shows the prop's second frame
    const std::vector<std::string> calls = draw(1, 0.1, false);
    const std::vector<std::string> expected = {"pipeline animatedBlend",    "drawIndexedInstanced 3 20 0",
                                               "pipeline litAnimatedBlend", "drawIndexedInstanced 3 0 3",
                                               "pipeline animatedBlend",    "drawIndexedInstanced 2 10 0",
                                               "drawIndexedInstanced 1 0 0"};
    EXPECT_EQ(calls, expected);
}

} // namespace
} // namespace native
