#include "client/render/projected_shadows.h"

#include "client/render/login_pipelines.h"
#include "client/render/projected_shadow_fixture.h"
#include "client/render/scene_pass_helpers.h"
#include "client/render/scene_textures.h"
#include "client/render/test_picture.h"
#include "client/render/thrown_text_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace native
{
namespace
{

using namespace platform::gpu;

// A flat height field at height 0 (samples of 10000), 64 samples a side: 128 world units.
const std::vector<std::uint16_t> kShadowTestGround(64 * 64, 10000);

// An upright quad 2 wide and 6 high on bone 0, a red opaque texture, and a camera looking
// straight down on the square from 36 to 44 in x and z, drawn into a white 32 x 32 picture.
class ProjectedShadowsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        test::CreateScenePipelines(*gpu.device, shaders, root, pipelines);
        picture.create(*gpu.device, 32, 32);

        ASSERT_EQ(kOk, gpu.device->createDescriptorHeap(
                           {DescriptorHeapType::CbvSrvUav, 1 + kShadowSilhouetteCount, true}, heap));
        const std::uint32_t increment =
            gpu.device->descriptorHandleIncrementSize(DescriptorHeapType::CbvSrvUav);
        texture =
            CreateSceneTexture(*gpu.device, test::SolidTexture(1, 1, {255, 0, 0, 255}), heap->cpuStart());
        RecordTextureCopies(*gpu.list, texture);
        gpu.runAndWait();
        CreateShadowTargets(*gpu.device, targets, {heap->cpuStart().ptr + increment}, increment, 1);

        descriptors.sceneHeap = heap.get();
        descriptors.descriptorIncrement = increment;
        drawing.descriptors = &descriptors;
        drawing.pipelines = &pipelines;
        drawing.fog = &fog;

        caster = test::CreateShadowCasterQuad(*gpu.device, *heap, 6);
        model = caster.model;
    }

    void TearDown() override
    {
        gpu.waitIdle();
        EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
    }

    ProjectedShadow casterAt(float x, float z) const { return caster.at(x, z); }

    ProjectedShadowFrame frame()
    {
        ProjectedShadowFrame out;
        // Straight down: x to the right, z up the picture, depth from y = 10 to y = -10.
        out.viewProjection = {{{0.25f, 0, 0, 0}, {0, 0, -0.05f, 0}, {0, 0.25f, 0, 0}, {-10, -10, 0.5f, 1}}};
        out.viewDistance = 200;
        out.ground = {kShadowTestGround.data(), 64, static_cast<std::uint32_t>(kShadowTestGround.size())};
        out.sceneRebind = [this](CommandList& list)
        {
            const CpuDescriptorHandle rtv = picture.rtvs->cpuStart();
            const CpuDescriptorHandle dsv = picture.dsvs->cpuStart();
            list.omSetRenderTargets(1, &rtv, &dsv);
            const Viewport viewport{0, 0, 32, 32, 0, 1};
            const Rect scissor{0, 0, 32, 32};
            list.rsSetViewports(1, &viewport);
            list.rsSetScissorRects(1, &scissor);
        };
        return out;
    }

    std::size_t draw(const std::vector<ProjectedShadow>& casters, const ProjectedShadowFrame& shadowFrame)
    {
        picture.begin(*gpu.list, {1, 1, 1, 1});
        gpu.list->setGraphicsRootSignature(*root);
        gpu.list->iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
        BindSceneDescriptors(descriptors, *gpu.list, *heap);
        const std::array<float, 48> zeros{};
        gpu.list->setGraphicsRoot32BitConstants(0, 48, zeros.data(), 0);
        const std::size_t drawn =
            DrawProjectedShadows(drawing, *gpu.device, retire, targets, *gpu.list, casters, shadowFrame);
        gpu.runAndWait();
        return drawn;
    }

    TestGpu gpu;
    LoginShaders shaders;
    std::unique_ptr<RootSignature> root;
    LoginPipelineTable pipelines;
    test::TestPicture picture;
    std::unique_ptr<DescriptorHeap> heap;
    PendingTextureUpload texture;
    SceneDescriptorState descriptors;
    RendererFog fog;
    CharacterDrawRenderer drawing;
    RetireList retire;
    ShadowSilhouetteTargets targets;
    test::ShadowCasterQuad caster;
    std::shared_ptr<UploadedCharacterModel> model;
};

// The projector stands above and behind (+z) the caster, so the upright quad's silhouette falls
// on the ground in front of it (toward -z); the rest of the ground stays as it was.
TEST_F(ProjectedShadowsTest, TheSilhouetteFallsOnTheGroundUnderTheCaster)
{
    const std::array<float, 2> extent =
        MeasureProjectedExtent(model->model, {test::ShadowFixtureTranslation(0, 0, 0)},
                               test::ShadowFixtureTranslation(40, 0, 40), ProjectorFrame({40, 0, 40}, 20));
    EXPECT_GT(extent[0], 0);
    EXPECT_GT(extent[1], 0);
    // Behind the projector nothing is measured.
    EXPECT_EQ(MeasureProjectedExtent(model->model, {test::ShadowFixtureTranslation(0, 0, 0)},
                                     test::ShadowFixtureTranslation(40, 80, 80),
                                     ProjectorFrame({40, 0, 40}, 20)),
              (std::array<float, 2>{0, 0}));

    ASSERT_EQ(draw({casterAt(40, 40)}, frame()), 1u);
    const std::vector<std::uint8_t> pixels = picture.read(gpu);
    // Ground at x = 40, z = 39 (column 16, row 20): shadowed with alpha 90/255.
    const std::uint32_t shadowed = picture.pixelAt(pixels, 16, 20);
    EXPECT_NEAR(static_cast<int>(shadowed & 0xFF), 165, 3);
    EXPECT_EQ(shadowed & 0xFF, (shadowed >> 8) & 0xFF);
    // Far from the caster and behind it (+z) the ground keeps its white.
    EXPECT_EQ(picture.pixelAt(pixels, 3, 3), 0xFFFFFFFFu);
    EXPECT_EQ(picture.pixelAt(pixels, 16, 10), 0xFFFFFFFFu);
}

// 33 casters take two batches (the 33rd reuses silhouette 0); the rings grow to at least 64
// patches and only grow; a caster off the height field or with its patch out of view draws
// nothing; blob casters are skipped; without the scene rebind the pass refuses.
TEST_F(ProjectedShadowsTest, BatchesRingsAndRefusals)
{
    std::vector<ProjectedShadow> casters;
    for (int i = 0; i < 33; ++i)
        casters.push_back(casterAt(24.0f + 0.75f * static_cast<float>(i), 40)); // patches in view
    EXPECT_EQ(draw(casters, frame()), 33u);
    EXPECT_EQ(targets.patchCapacity, 64u);

    casters.resize(65, casterAt(40, 40));
    EXPECT_EQ(draw(casters, frame()), 65u);
    EXPECT_EQ(targets.patchCapacity, 65u);
    casters.resize(10);
    casters.push_back(casterAt(500, 500)); // off the field
    casters.push_back(casterAt(100, 100)); // on the field, its patch out of view
    ProjectedShadow blob = casterAt(40, 40);
    blob.large = false;
    casters.push_back(blob);
    EXPECT_EQ(draw(casters, frame()), 10u);
    EXPECT_EQ(targets.patchCapacity, 65u);

    ProjectedShadowFrame noRebind = frame();
    noRebind.sceneRebind = nullptr;
    EXPECT_EQ(
        test::ThrownText(
            [&]
            { DrawProjectedShadows(drawing, *gpu.device, retire, targets, *gpu.list, casters, noRebind); }),
        "Projected shadows require SceneEffects::sceneRebind");
}

} // namespace
} // namespace native
