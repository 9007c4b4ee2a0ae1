#include "client/render/front_end_reference_picture.h"
#include "client/render/scene_pass_helpers.h"
#include "client/render/scene_passes.h"
#include "client/render/test_picture.h"
#include "client/render/world_motion_pass.h"
#include "client/world/memory_game_data_test_support.h"
#include "client/world/scene_builder.h"
#include "tools/fixtures/world_motion_scene_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <numbers>

namespace native
{
namespace
{

using namespace platform::gpu;

// A world scene with water and a day timeline, built from written files and drawn on the
// software device by the world motion pass (its props and buildings are the world objects'). The pictures are compared with
// references made by this build (KORVAN_UPDATE_REFERENCES=1 rewrites them).
class WorldMotionRenderTest : public ::testing::Test
{
  protected:
    static constexpr std::uint32_t kWidth = 48, kHeight = 32;
    static constexpr std::array<float, 3> kDefaultColourB{128, 128, 128};

    void SetUp() override
    {
        const WorldFile world = fixtures::SampleMotionWorld();
        const auto data = test::MakeGameData(fixtures::SampleMotionSceneAssets(world, u"world\\7.wld"));
        WorldDescription description;
        description.world = world;
        scene = BuildWorldScene(*data, u"world\\7.wld", description, true, {512, 0, 512}, {});

        shaders = LoginShaders::CompileAll();
        root = test::CreateUnskinnedRootSignature(*gpu.device);
        GraphicsPipelineStateDesc d;
        d.rootSignature = root.get();
        d.vs = &shaders.vertex("VSMain", false);
        d.ps = &shaders.pixel("PSBlend");
        d.inputLayout = BaseInputLayout();
        d.rasterizer.cullMode = CullMode::None;
        d.depthStencil = {true, true, ComparisonFunc::Less};
        d.rtvFormats[0] = Format::R8G8B8A8Unorm;
        d.dsvFormat = Format::D32Float;
        d.blend[0].blendEnable = true;
        d.blend[0].srcBlend = Blend::SrcAlpha;
        d.blend[0].destBlend = Blend::InvSrcAlpha;
        d.depthStencil = {true, false, ComparisonFunc::Less};
        ASSERT_EQ(kOk, gpu.device->createGraphicsPipelineState(d, water));

        // The scene's textures at their own numbers, then a white one.
        const auto count = static_cast<std::uint32_t>(scene.textures.size());
        ASSERT_EQ(kOk, gpu.device->createDescriptorHeap({DescriptorHeapType::CbvSrvUav, count + 1, true}, heap));
        descriptors.sceneHeap = heap.get();
        descriptors.descriptorIncrement = gpu.device->descriptorHandleIncrementSize(DescriptorHeapType::CbvSrvUav);
        for (std::uint32_t i = 0; i <= count; ++i)
        {
            textures.push_back(CreateSceneTexture(
                *gpu.device, i < count ? scene.textures[i] : test::SolidTexture(1, 1, {255, 255, 255, 255}),
                {heap->cpuStart().ptr + i * std::uintptr_t(descriptors.descriptorIncrement)}));
            RecordTextureUpload(*gpu.list, textures.back());
        }
        picture.create(*gpu.device, kWidth, kHeight);
    }

    void TearDown() override
    {
        gpu.waitIdle();
        EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
    }

    // The sky colour behind everything, then the water under a camera that looks down over it.
    std::vector<std::uint8_t> draw()
    {
        gpu.waitIdle();
        const EnvironmentLook look = CurrentEnvironmentLook(state, kDefaultColourB);
        frameMeshes.push_back(BuildWorldMotionMeshes(*gpu.device, scene, state, 0,
                                                     static_cast<std::uint32_t>(scene.textures.size())));
        picture.begin(*gpu.list, {look.skyColour[0], look.skyColour[1], look.skyColour[2], 1});
        gpu.list->setGraphicsRootSignature(*root);
        gpu.list->iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
        descriptors.lastBoundHeap = nullptr;
        const Matrix4 view = LookToMatrix({512, 60, 420}, {0, -0.25f, 1});
        SetTransform(*gpu.list, MultiplyMatrices(view, ScenePerspective(0.9f, 1.5f, 1, 5000)));
        DrawWorldMotion(descriptors, *gpu.list, frameMeshes.back(), look, *water);
        return picture.read(gpu);
    }

    WorldScene scene;
    TestGpu gpu;
    LoginShaders shaders;
    std::unique_ptr<RootSignature> root;
    std::unique_ptr<PipelineState> water;
    std::unique_ptr<DescriptorHeap> heap;
    SceneDescriptorState descriptors;
    std::vector<PendingTextureUpload> textures;
    std::vector<WorldMotionMeshes> frameMeshes;
    test::TestPicture picture;
    WorldMotionState state;
};

int Distance(std::uint32_t a, std::uint32_t b)
{
    int worst = 0;
    for (int shift = 0; shift < 24; shift += 8)
        worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return worst;
}

TEST_F(WorldMotionRenderTest, TimelineAndWaterChangeThePicture)
{
    // Noon: the day's colour B as sky and fog, its bright world light.
    AdvanceWorldMotion(state, scene, 12 * 60, 0.0f, kDefaultColourB);
    const EnvironmentLook day = CurrentEnvironmentLook(state, kDefaultColourB);
    EXPECT_EQ(day.worldLight, PackRgb24(ApplyLightIntensity({255, 240, 220}, 1.5f)));
    const std::vector<SkyTimelineEntry> entries = TimelineSkyEntries(scene, 0);
    const auto skyInputs = [&] { return TimelineSkyInputs(state, entries, OriginalSkyDraw{}, 0); };
    const auto dome = [](const SkyTimelineEntry* entry) { return entry->textures[0].slot; };
    ASSERT_NE(skyInputs().to, nullptr);
    EXPECT_EQ(dome(skyInputs().to), scene.timelineSkyTextures[0][0]);
    const auto noon = draw();
    test::ExpectMatchesReference("world_motion_noon", noon, kWidth, kHeight);
    picture.expectRgb(noon, 24, 0, {120, 170, 230});

    // Night (a period without a transition switches at once): its colour B, its dimmer light.
    AdvanceWorldMotion(state, scene, 23 * 60, 0.0f, kDefaultColourB);
    ASSERT_NE(skyInputs().from, nullptr);
    EXPECT_EQ(dome(skyInputs().to), scene.timelineSkyTextures[1][0]);
    EXPECT_EQ(dome(skyInputs().from), scene.timelineSkyTextures[0][0]);
    const auto midnight = draw();
    test::ExpectMatchesReference("world_motion_night", midnight, kWidth, kHeight);
    picture.expectRgb(midnight, 24, 0, {10, 15, 40});
    // The fogged far water and the lit near water both follow the period.
    EXPECT_GT(Distance(picture.pixelAt(noon, 24, 14), picture.pixelAt(midnight, 24, 14)), 40);
    EXPECT_GT(Distance(picture.pixelAt(noon, 4, 31), picture.pixelAt(midnight, 4, 31)), 40);

    // Back at noon and 50 ms later: the water shows its second frame.
    AdvanceWorldMotion(state, scene, 12 * 60, 0.05f, kDefaultColourB);
    EXPECT_EQ(state.water.frame, 1u);
    const auto later = draw();
    test::ExpectMatchesReference("world_motion_noon_later", later, kWidth, kHeight);
    EXPECT_GT(Distance(picture.pixelAt(noon, 4, 31), picture.pixelAt(later, 4, 31)), 40);
}

// A frame slot keeps the water sheet's buffers while the sheet is the same, and only the
// texture follows the water's frame; a changed sheet gets new buffers, and no sheet none.
TEST_F(WorldMotionRenderTest, AFrameSlotKeepsTheWaterSheetsBuffersWhileTheSheetIsTheSame)
{
    AdvanceWorldMotion(state, scene, 12 * 60, 0.0f, kDefaultColourB);
    WorldMotionMeshes slot;
    UpdateWorldMotionMeshes(slot, *gpu.device, scene, state, 0, 99);
    ASSERT_TRUE(slot.water);
    const Resource* first = slot.water->buffers.vertexBuffer.get();
    const std::uint32_t firstTexture = slot.water->texture.descriptor;
    AdvanceWorldMotion(state, scene, 12 * 60, 0.05f, kDefaultColourB);
    UpdateWorldMotionMeshes(slot, *gpu.device, scene, state, 0, 99);
    EXPECT_EQ(first, slot.water->buffers.vertexBuffer.get());
    EXPECT_NE(firstTexture, slot.water->texture.descriptor);
    scene.waterMesh->vertices[0].y += 1.0f;
    UpdateWorldMotionMeshes(slot, *gpu.device, scene, state, 0, 99);
    ASSERT_TRUE(slot.water);
    EXPECT_NE(first, slot.water->buffers.vertexBuffer.get());
    scene.waterMesh.reset();
    UpdateWorldMotionMeshes(slot, *gpu.device, scene, state, 0, 99);
    EXPECT_FALSE(slot.water);
}

// The timeline's sky over the whole picture: half way through a transition the dome shows the
// previous period's sky and the current one's in equal parts; a layer a period does not name
// keeps the scene's own texture.
TEST_F(WorldMotionRenderTest, TheTimelineSkyCrossFadesThePeriods)
{
    GraphicsPipelineStateDesc d;
    d.rootSignature = root.get();
    d.vs = &shaders.vertex("VSMain", false);
    d.ps = &shaders.pixel("PSSky");
    d.inputLayout = BaseInputLayout();
    d.rasterizer.cullMode = CullMode::None;
    d.depthStencil = {false, false, ComparisonFunc::Less};
    d.rtvFormats[0] = Format::R8G8B8A8Unorm;
    d.dsvFormat = Format::D32Float;
    std::unique_ptr<PipelineState> dome;
    ASSERT_EQ(kOk, gpu.device->createGraphicsPipelineState(d, dome));
    d.blend[0].blendEnable = true;
    d.blend[0].srcBlend = Blend::SrcAlpha;
    d.blend[0].destBlend = Blend::InvSrcAlpha;
    std::unique_ptr<PipelineState> blended;
    ASSERT_EQ(kOk, gpu.device->createGraphicsPipelineState(d, blended));

    // A square over the whole target, drawn with the identity transform.
    const std::vector<SceneVertex> corners = {{-1, -1, 0.5f, 0xFFFFFFFFu, 0, 1}, {-1, 1, 0.5f, 0xFFFFFFFFu, 0, 0},
                                              {1, -1, 0.5f, 0xFFFFFFFFu, 1, 1}, {1, 1, 0.5f, 0xFFFFFFFFu, 1, 0}};
    const std::vector<std::uint32_t> indices = {0, 1, 2, 2, 1, 3};
    const StaticMeshBuffers square = CreateStaticMeshBuffers(
        *gpu.device, {reinterpret_cast<const std::uint8_t*>(corners.data()),
                      reinterpret_cast<const std::uint8_t*>(corners.data() + corners.size())},
        {reinterpret_cast<const std::uint8_t*>(indices.data()),
         reinterpret_cast<const std::uint8_t*>(indices.data() + indices.size())});
    OriginalSkyDraw sky;
    sky.loaded = true;
    sky.dome = {square.vertexView, square.indexView, square.indexCount};
    const auto white = static_cast<std::uint32_t>(scene.textures.size());
    sky.textures = {TextureBinding{white, true}, TextureBinding{white, true}, TextureBinding{white, true},
                    TextureBinding{white, true}};
    const std::uint32_t day = *scene.timelineSkyTextures[0][0];
    const std::uint32_t night = *scene.timelineSkyTextures[1][0];

    const auto drawSky = [&](const SkyLayerInputs& inputs) {
        gpu.waitIdle();
        picture.begin(*gpu.list, {0, 0, 0, 1});
        gpu.list->setGraphicsRootSignature(*root);
        gpu.list->iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
        descriptors.lastBoundHeap = nullptr;
        SetTransform(*gpu.list, {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}});
        DrawSkyLayers(descriptors, *gpu.list, sky, PlanSkyLayers(inputs), *dome, *blended);
        return picture.read(gpu);
    };
    SkyLayerInputs inputs;
    for (std::size_t layer = 0; layer < kSkyLayerCount; ++layer)
        inputs.defaults[layer] = {white, true};
    SkyTimelineEntry nightEntry, dayEntry;
    nightEntry.hasTable = dayEntry.hasTable = true;
    nightEntry.textures[0] = {night, true};
    dayEntry.textures[0] = {day, true};
    inputs.from = &nightEntry;
    inputs.to = &dayEntry;
    const struct
    {
        float blend;
        std::array<std::uint8_t, 3> rgb;
    } cases[] = {{0, {10, 15, 40}}, {1, {120, 170, 230}}, {0.5f, {65, 92, 135}}};
    for (const auto& c : cases)
    {
        inputs.blend = c.blend;
        const auto pixels = drawSky(inputs);
        const std::uint32_t pixel = picture.pixelAt(pixels, 24, 16);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(int((pixel >> (8 * channel)) & 0xFF), c.rgb[channel], 3) << c.blend << " " << channel;
    }
    // Without periods the dome keeps the scene's own (white).
    inputs.from = inputs.to = nullptr;
    picture.expectRgb(drawSky(inputs), 24, 16, {255, 255, 255});
}

} // namespace
} // namespace native

namespace native
{
namespace
{

// An animated building moves by its MANI record: here a turn about its up axis stepped every
// 50 ms, placed where its row puts it; the frame's milliseconds gather until an update is due.
TEST(WorldMotionPose, AnimatedBuildingsMoveByTheirRecordAndFollowTheRow)
{
    WorldScene scene;
    auto models = std::make_shared<AnimatedWorldModels>();
    StandaloneModel hall;
    ScenePart part;
    part.vertices = {{1, 2, 0, 0xFF102030u, 0.5f, 0.25f}};
    hall.parts = {part};
    hall.sphereCentre = {0, 1, 0};
    hall.sphereRadius = 3;
    models->buildingModels = {hall};
    ManiAnimation turn;
    turn.value01 = 50;
    turn.value12 = 1;
    turn.value13 = {0, 1, 0};
    turn.value14 = std::numbers::pi_v<float> / 2; // a quarter turn an update
    models->maniAnimations = {turn};
    models->animatedBuildings = {{0, 0, {{{100, 5, 200}, {0, 0, 1}, {0, 1, 0}}}}};
    scene.animatedModels = models;

    WorldMotionState state;
    const struct
    {
        float step;
        float x, z;
    } cases[] = {{0, 101, 200}, {0.03f, 101, 200}, {0.03f, 100, 199}, {0.05f, 99, 200}};
    for (const auto& c : cases)
    {
        AdvanceWorldMotion(state, scene, 12 * 60, c.step, {128, 128, 128});
        ASSERT_TRUE(state.buildingInstances.at(0).valid);
        const std::array<float, 3> v = TransformPosition(state.buildingInstances[0].transform, {1, 2, 0});
        EXPECT_NEAR(v[0], c.x, 1e-4) << c.step;
        EXPECT_NEAR(v[1], 7, 1e-4) << c.step;
        EXPECT_NEAR(v[2], c.z, 1e-4) << c.step;
    }
    EXPECT_NEAR(state.buildingInstances[0].centre[1], 6, 1e-5);

    // A facing along up places nothing.
    models->animatedBuildings[0].vectors[1] = {0, 3, 0};
    WorldMotionState unplaced;
    AdvanceWorldMotion(unplaced, scene, 12 * 60, 0.1f, {128, 128, 128});
    EXPECT_FALSE(unplaced.buildingInstances.at(0).valid);
}

} // namespace
} // namespace native
