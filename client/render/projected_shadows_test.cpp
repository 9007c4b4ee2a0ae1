#include "client/render/projected_shadows.h"

#include "client/render/login_pipelines.h"
#include "client/render/projected_shadow_fixture.h"
#include "client/render/scene_pass_helpers.h"
#include "client/render/scene_textures.h"
#include "client/render/test_picture.h"
#include "client/render/thrown_text_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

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

// The extent, to the bit, is the largest |x / z| and |y / z| over the shown parts' points of the
// weighted sum of each point through its bones' palette entries (each divided by its w), seen
// through world x projector view. Entries with w 0, zero weights, bones past the palette and
// points behind the projector add nothing; hidden parts and cloaks are not measured.
TEST(ProjectedShadowExtent, IsTheWeightedProjectionOfTheShownPointsToTheBit)
{
    std::uint32_t seed = 12345;
    const auto next = [&]
    {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
    };
    const auto matrix = [&](float w)
    {
        Matrix4 m{};
        for (auto& row : m)
            for (float& value : row)
                value = next();
        for (int row = 0; row < 3; ++row)
            m[row][3] *= w;
        m[3][3] = 1.0f + 0.5f * next();
        return m;
    };
    // Rigid matrices (last column 0, 0, 0, 1) project points with w exactly 1.
    const auto rigid = [](Matrix4 m)
    {
        for (int row = 0; row < 3; ++row)
            m[row][3] = 0.0f;
        m[3][3] = 1.0f;
        return m;
    };
    CharacterModel model;
    Pose pose;
    for (int bone = 0; bone < 5; ++bone)
        pose.push_back(bone < 2 ? rigid(matrix(0.1f)) : matrix(0.1f));
    for (int m = 0; m < 4; ++m)
    {
        CharacterMesh mesh;
        for (int bone = 0; bone < 5; ++bone)
            mesh.bones.bindMatrices.push_back(m == 2 ? rigid(matrix(0.2f)) : matrix(0.2f));
        auto points = std::make_shared<std::vector<ShadowSkinPoint>>();
        for (int i = 0; i < 200; ++i)
        {
            ShadowSkinPoint point;
            point.position = {next() * 2, next() * 2, next() * 2};
            for (int k = 0; k < 3; ++k)
            {
                point.bones[k] = static_cast<std::uint8_t>((seed >> 4) % 7); // 5 and 6 lie past the palette
                point.weights[k] = i % 5 == k ? 0.0f : next() * 0.5f + 0.5f;
                next();
            }
            points->push_back(point);
        }
        mesh.shadowPoints = points;
        mesh.cloak = m == 3;
        model.meshes.push_back(std::move(mesh));
    }
    // A bone whose entry has w 0 in one part.
    model.meshes[0].bones.bindMatrices[4] = Matrix4{};
    model.visibleWithoutHelmet = {true, false, true, true};
    model.visibleWithHelmet = model.visibleWithoutHelmet;

    const auto expected = [&](const Matrix4& world, const Matrix4& projectorView)
    {
        const auto row = [](const std::array<float, 4>& p, const Matrix4& m)
        {
            std::array<float, 4> out{};
            for (int c = 0; c < 4; ++c)
                out[c] = p[0] * m[0][c] + p[1] * m[1][c] + p[2] * m[2][c] + p[3] * m[3][c];
            return out;
        };
        const Matrix4 toProjector = MultiplyMatrices(world, projectorView);
        std::array<float, 2> extent{};
        for (std::size_t m : {0u, 2u})
        {
            const CharacterMesh& mesh = model.meshes[m];
            std::vector<Matrix4> palette;
            for (std::size_t bone = 0; bone < mesh.bones.bindMatrices.size(); ++bone)
                palette.push_back(MultiplyMatrices(mesh.bones.bindMatrices[bone], pose[bone]));
            for (const ShadowSkinPoint& point : *mesh.shadowPoints)
            {
                std::array<float, 4> sum{0, 0, 0, 1};
                for (int i = 0; i < 3; ++i)
                {
                    if (point.weights[i] == 0 || point.bones[i] >= palette.size())
                        continue;
                    const auto q = row({point.position[0], point.position[1], point.position[2], 1},
                                       palette[point.bones[i]]);
                    if (q[3] == 0)
                        continue;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += q[c] / q[3] * point.weights[i];
                }
                const auto v = row(sum, toProjector);
                if (v[3] == 0 || !(v[2] / v[3] > 0))
                    continue;
                extent[0] = std::max(extent[0], std::fabs(v[0] / v[3] / (v[2] / v[3])));
                extent[1] = std::max(extent[1], std::fabs(v[1] / v[3] / (v[2] / v[3])));
            }
        }
        return extent;
    };

    for (int i = 0; i < 6; ++i)
    {
        const Matrix4 world = matrix(0.0f);
        const Matrix4 projectorView = ProjectorFrame({next() * 3, next() * 3, next() * 3}, 20);
        const std::array<float, 2> want = expected(world, projectorView);
        const std::array<float, 2> got = MeasureProjectedExtent(model, pose, world, projectorView);
        ASSERT_GT(want[0], 0.0f) << i;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(want[0]), std::bit_cast<std::uint32_t>(got[0])) << i;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(want[1]), std::bit_cast<std::uint32_t>(got[1])) << i;
    }
}

} // namespace
} // namespace native
