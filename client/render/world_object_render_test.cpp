#include "client/render/login_pipelines.h"
#include "client/render/scene_textures.h"
#include "client/render/test_picture.h"
#include "client/render/world_object_set.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace native
{
namespace
{

using namespace platform::gpu;

// A unit quad in model space around (x, y) at z 0, wound one way or the other.
std::pair<std::vector<SceneVertex>, std::vector<std::uint32_t>> WorldObjectQuad(float x, float y, bool reversed)
{
    std::vector<SceneVertex> vertices = {{x - 0.8f, y - 0.8f, 0, 0xFFFFFFFFu, 0, 0},
                                         {x + 0.8f, y - 0.8f, 0, 0xFFFFFFFFu, 1, 0},
                                         {x - 0.8f, y + 0.8f, 0, 0xFFFFFFFFu, 0, 1},
                                         {x + 0.8f, y + 0.8f, 0, 0xFFFFFFFFu, 1, 1}};
    std::vector<std::uint32_t> indices = reversed ? std::vector<std::uint32_t>{0, 2, 1, 1, 2, 3}
                                                  : std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3};
    return {vertices, indices};
}

// Two buildings (top) and two props (bottom) five units ahead of the camera, the left one of
// each pair wound one way and the right one the other, drawn through the real pipelines on the
// software device with a white texture.
class WorldObjectRenderTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        test::CreateScenePipelines(*gpu.device, shaders, root, pipelines);
        target.create(*gpu.device, 16, 16);

        ASSERT_EQ(kOk, gpu.device->createDescriptorHeap({DescriptorHeapType::CbvSrvUav, 4, true}, heap));
        texture = CreateSceneTexture(*gpu.device, test::SolidTexture(1, 1, {255, 255, 255, 255}), heap->cpuStart());
        RecordTextureCopies(*gpu.list, texture);
        gpu.runAndWait();
        descriptors.sceneHeap = heap.get();
        descriptors.descriptorIncrement = gpu.device->descriptorHandleIncrementSize(DescriptorHeapType::CbvSrvUav);

        auto models = std::make_shared<AnimatedWorldModels>();
        for (const bool reversed : {false, true})
        {
            StandaloneModel building;
            ScenePart part;
            std::tie(part.vertices, part.indices) = WorldObjectQuad(reversed ? 1 : -1, 1, reversed);
            building.parts = {part};
            building.partTextures = {std::nullopt};
            building.sphereRadius = 2;
            models->buildingModels.push_back(building);

            VaniModel prop;
            prop.frameCount = 1;
            VaniMesh mesh;
            mesh.vertexCount = 4;
            const auto [vertices, indices] = WorldObjectQuad(reversed ? 1 : -1, -1, reversed);
            for (const SceneVertex& v : vertices)
                mesh.frameVertices.push_back({{v.x, v.y, v.z}, v.colour, v.u, v.v});
            mesh.indices = indices;
            prop.meshes = {mesh};
            models->vaniModels.push_back(prop);
            const auto index = static_cast<std::uint32_t>(reversed);
            models->vaniInstances[0].push_back({index, {0, 0, 5}, {0, 0, 1}, {0, 1, 0}});
            models->animatedBuildings.push_back({index, 0, {}});
            AnimatedObjectInstance placed;
            placed.valid = true;
            placed.transform = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 5, 1}}};
            placed.centre = {0, 0, 5};
            buildings.push_back(placed);
        }
        models->maniAnimations.resize(1);
        set = BuildWorldObjectSet(gpu.device.get(), models, 0);
        ASSERT_NE(set, nullptr);
        frame.buildings = &buildings;
    }

    void TearDown() override
    {
        gpu.waitIdle();
        EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
    }

    // 'W' for a lit pixel (the props' normals are zero, so only the mid-grey ambient lights them)
    // and '.' for the black clear colour at the middle of each quad: building left, building
    // right, prop left, prop right.
    std::string draw(double seconds, bool animate)
    {
        target.begin(*gpu.list, {0, 0, 0, 1});
        gpu.list->setGraphicsRootSignature(*root);
        gpu.list->iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
        BindSceneDescriptors(descriptors, *gpu.list, *heap);
        const std::array<float, 40> constants{};
        gpu.list->setGraphicsRoot32BitConstants(0, 40, constants.data(), 0);
        frame.clock = static_cast<std::uint64_t>(seconds * 1e9);
        DrawWorldObjects(*set, descriptors, *gpu.list, pipelines, 0, frame, kIdentityMatrix4, 1.0f, 0.5f, animate);
        const std::vector<std::uint8_t> pixels = target.read(gpu);
        std::string out;
        for (const auto& [x, y] : {std::pair{4u, 4u}, std::pair{11u, 4u}, std::pair{4u, 11u}, std::pair{11u, 11u}})
            out += (target.pixelAt(pixels, x, y) & 0xFFFFFFu) > 0x404040u ? 'W' : '.';
        return out;
    }

    TestGpu gpu;
    LoginShaders shaders;
    std::unique_ptr<RootSignature> root;
    LoginPipelineTable pipelines;
    test::TestPicture target;
    std::unique_ptr<DescriptorHeap> heap;
    PendingTextureUpload texture;
    SceneDescriptorState descriptors;
    std::vector<AnimatedObjectInstance> buildings;
    std::unique_ptr<WorldObjectSet> set;
    WorldObjectFrame frame;
};

TEST_F(WorldObjectRenderTest, BackfaceCullingHidesTheBackOfABuildingButNeverOfAProp)
{
    // Faded in over the first second, every face is drawn without the setting.
    EXPECT_EQ(draw(1, true), "WWWW");
    frame.backfaceCulling = true;
    const std::string culled = draw(1.01, true);
    EXPECT_EQ(culled.substr(2), "WW");
    EXPECT_TRUE(culled.substr(0, 2) == "W." || culled.substr(0, 2) == ".W") << culled;
    // The mirrored view draws both faces whatever the setting.
    EXPECT_EQ(draw(1.02, false), "WWWW");
}

} // namespace
} // namespace native
