#include "client/render/reflective_water.h"

#include "client/render/login_pipelines.h"
#include "client/render/scene_pass_helpers.h"
#include "client/render/scene_passes.h"
#include "client/render/static_scene_passes.h"
#include "client/render/world_rendering_hooks.h"
#include "client/render/test_picture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace native
{
namespace
{

using namespace platform::gpu;

std::array<float, 4> WaterTimes(const std::array<float, 4>& p, const Matrix4& m)
{
    std::array<float, 4> out{};
    for (int c = 0; c < 4; ++c)
        out[c] = p[0] * m[0][c] + p[1] * m[1][c] + p[2] * m[2][c] + p[3] * m[3][c];
    return out;
}

// The quad's ripple coordinates scroll with the phase; the reflection is halved below the full
// texture setting; the mirrored camera sees a point above the water where the real one sees its
// mirror image; the clip plane keeps what lies above the water and cuts what lies below.
TEST(ReflectiveWaterGeometry, QuadSizesMirrorAndClipPlane)
{
    const auto quad = BuildWaterQuad(3);
    EXPECT_EQ(quad[0].x, -2048);
    EXPECT_EQ(quad[3].z, 2048);
    EXPECT_FLOAT_EQ(quad[0].v, 401.5f);
    EXPECT_FLOAT_EQ(quad[1].v, 1.5f);
    EXPECT_FLOAT_EQ(quad[2].u, 400.5f);
    for (const auto& v : quad)
        EXPECT_EQ(v.colour, 0x723F9E66u);
    EXPECT_FLOAT_EQ(AdvanceWaterPhase(1, 0.5f), 1.35f);

    // The unit quad whose indices the water draws with: flat at y = 0, white, two triangles.
    const SceneMesh unit = BuildWaterQuadMesh();
    ASSERT_EQ(unit.vertices.size(), 4u);
    EXPECT_EQ(unit.indices, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(unit.vertices[0].x, -1);
    EXPECT_EQ(unit.vertices[0].z, 1);
    EXPECT_EQ(unit.vertices[3].x, 1);
    EXPECT_EQ(unit.vertices[3].z, -1);
    EXPECT_EQ(unit.vertices[3].u, 1);
    EXPECT_EQ(unit.vertices[2].v, 1);
    for (const auto& v : unit.vertices)
    {
        EXPECT_EQ(v.y, 0);
        EXPECT_EQ(v.colour, 0xFFFFFFFFu);
    }

    struct SizeCase
    {
        std::uint32_t width, height;
        int setting;
        std::array<std::uint32_t, 2> expected;
    };
    for (const SizeCase& c : {SizeCase{640, 360, 2, {640, 360}}, SizeCase{641, 361, 1, {320, 180}},
                              SizeCase{641, 361, 0, {320, 180}}, SizeCase{1, 1, 0, {0, 0}}})
        EXPECT_EQ(WaterReflectionSize(c.width, c.height, c.setting), c.expected) << c.setting;

    // The real camera sees the mirror image of a point through a water point; the mirrored
    // camera sees the point itself exactly there, so the water shows it.
    const std::array<float, 3> eye{1, 4, -6}, target{0, 1, 0};
    const Matrix4 projection = ScenePerspective(0.9f, 1.5f, 0.5f, 100);
    const Matrix4 mirrored = MultiplyMatrices(MirroredWaterView(eye, target), projection);
    const std::array<float, 4> above{0.5f, 2, 1, 1}, below{0.5f, -2, 1, 1};
    const float t = eye[1] / (eye[1] - below[1]);
    const std::array<float, 4> water{eye[0] + (below[0] - eye[0]) * t, 0, eye[2] + (below[2] - eye[2]) * t, 1};
    const auto seen = WaterTimes(above, mirrored), through = WaterTimes(water, mirrored);
    EXPECT_NEAR(seen[0] / seen[3], through[0] / through[3], 1e-4);
    EXPECT_NEAR(seen[1] / seen[3], through[1] / through[3], 1e-4);
    EXPECT_GT(seen[3], 0.0f); // in front of the mirrored camera

    const auto plane = ClipSpacePlane({0, 1, 0, 0}, mirrored);
    const auto distance = [&](const std::array<float, 4>& p)
    {
        const auto c = WaterTimes(p, mirrored);
        return plane[0] * c[0] + plane[1] * c[1] + plane[2] * c[2] + plane[3] * c[3];
    };
    EXPECT_NEAR(distance(above), 2, 1e-3);
    EXPECT_NEAR(distance(below), -2, 1e-3);
    EXPECT_EQ(ClipSpacePlane({0, 1, 0, 0}, Matrix4{}), (std::array<float, 4>{0, 0, 0, 0}));
}

struct PillarVertex
{
    float x, y, z;
    std::uint32_t colour;
    float u, v;
};

// A red pillar 3 units tall from the water up (four faces, no caps).
StaticMeshBuffers CreatePillar(Device& device)
{
    std::vector<PillarVertex> vertices;
    std::vector<std::uint32_t> indices;
    const float h = 0.5f;
    const std::array<std::array<float, 2>, 4> ring{{{-h, -h}, {h, -h}, {h, h}, {-h, h}}};
    for (std::uint32_t side = 0; side < 4; ++side)
    {
        const auto a = ring[side], b = ring[(side + 1) % 4];
        const auto base = static_cast<std::uint32_t>(vertices.size());
        vertices.push_back({a[0], 0, a[1], 0xFFFF0000u, 0, 0});
        vertices.push_back({b[0], 0, b[1], 0xFFFF0000u, 0, 0});
        vertices.push_back({a[0], 3, a[1], 0xFFFF0000u, 0, 0});
        vertices.push_back({b[0], 3, b[1], 0xFFFF0000u, 0, 0});
        // Both windings: the pipelines cull, and the mirrored camera sees the faces from below.
        indices.insert(indices.end(), {base, base + 1, base + 2, base + 2, base + 1, base + 3, base, base + 2,
                                       base + 1, base + 2, base + 3, base + 1});
    }
    std::vector<std::uint8_t> vertexBytes(vertices.size() * sizeof(PillarVertex)), indexBytes(indices.size() * 4);
    std::memcpy(vertexBytes.data(), vertices.data(), vertexBytes.size());
    std::memcpy(indexBytes.data(), indices.data(), indexBytes.size());
    return CreateStaticMeshBuffers(device, vertexBytes, indexBytes);
}

class ReflectiveWaterPicture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        test::CreateScenePipelines(*gpu.device, shaders, root, pipelines, &clipPipelines);

        ASSERT_EQ(kOk, gpu.device->createDescriptorHeap({DescriptorHeapType::CbvSrvUav, 8, true}, heap));
        descriptors.sceneHeap = heap.get();
        descriptors.descriptorIncrement = gpu.device->descriptorHandleIncrementSize(DescriptorHeapType::CbvSrvUav);
        white = CreateSceneTexture(*gpu.device, test::SolidTexture(1, 1, {255, 255, 255, 255}), heap->cpuStart());
        RecordTextureUpload(*gpu.list, white);
        pool.fill(4, 4, 1);
        pillar = CreatePillar(*gpu.device);
        picture.create(*gpu.device, kSize, kSize);
    }

    // The pillar with the pipeline set's world object pipeline (it writes depth) and the white texture.
    void drawPillar(CommandList& list, LoginPipelineTable& table, const Matrix4& viewProjection)
    {
        SetTransform(list, viewProjection);
        const MeshDraw draw{pillar.vertexView, pillar.indexView, pillar.indexCount};
        DrawTexturedMesh(descriptors, list, draw, {0, true}, *table[kAlphaTestedWorldObjectPipeline], 0, 1);
    }

    static constexpr std::uint32_t kSize = 64;
    TestGpu gpu;
    LoginShaders shaders;
    std::unique_ptr<RootSignature> root;
    LoginPipelineTable pipelines, clipPipelines;
    std::unique_ptr<DescriptorHeap> heap;
    SceneDescriptorState descriptors;
    PendingTextureUpload white;
    DescriptorPool pool;
    StaticMeshBuffers pillar;
    test::TestPicture picture;
};

// Seen from above the water in front of it, the red pillar shows in the water under its foot,
// while the water beside it mirrors only the empty (white) reflection.
TEST_F(ReflectiveWaterPicture, MirrorsAPillarInTheWater)
{
    const std::array<float, 3> eye{0, 3, -8}, target{0, 0, 0};
    WaterFrame frame;
    frame.eye = eye;
    frame.target = target;
    frame.view = LookToMatrix({eye[0], eye[1], eye[2]}, {0, -3, 8});
    frame.projection = ScenePerspective(0.9f, 1, 0.5f, 100);
    frame.renderWidth = frame.renderHeight = kSize;
    frame.waterPipeline = pipelines[kReflectiveWaterPipeline].get();
    frame.occlusionPipeline = pipelines[kWaterOcclusionPipeline].get();
    const Matrix4 viewProjection = MultiplyMatrices(frame.view, frame.projection);

    CommandList& list = *gpu.list;
    picture.begin(list, {0.1f, 0.1f, 0.1f, 1});
    list.setGraphicsRootSignature(*root);
    list.iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
    BindSceneDescriptors(descriptors, list, *heap);
    drawPillar(list, pipelines, viewProjection);

    ReflectiveWater water(*gpu.device, descriptors, 3, pool);
    bool usedClipPipelines = false;
    WaterReflectionHooks hooks;
    hooks.switchPipelines = [&](CommandList&, bool reflection) { usedClipPipelines |= reflection; };
    hooks.drawScene = [&](CommandList& target, const Matrix4&, const Matrix4& reflected)
    { drawPillar(target, clipPipelines, reflected); };
    hooks.restoreScene = [&](CommandList& target)
    {
        const CpuDescriptorHandle rtv = picture.rtvs->cpuStart(), dsv = picture.dsvs->cpuStart();
        target.omSetRenderTargets(1, &rtv, &dsv);
        const Viewport viewport{0, 0, float(kSize), float(kSize), 0, 1};
        const Rect scissor{0, 0, std::int32_t(kSize), std::int32_t(kSize)};
        target.rsSetViewports(1, &viewport);
        target.rsSetScissorRects(1, &scissor);
    };
    ASSERT_TRUE(water.draw(list, frame, hooks));
    EXPECT_TRUE(usedClipPipelines);
    EXPECT_EQ(water.reflectionSize(), (std::array<std::uint32_t, 2>{kSize, kSize}));
    const std::vector<std::uint8_t> pixels = picture.read(gpu);

    const auto project = [&](float x, float y, float z)
    {
        const auto clip = WaterTimes({x, y, z, 1}, viewProjection);
        return std::array<std::uint32_t, 2>{std::uint32_t((clip[0] / clip[3] * 0.5f + 0.5f) * kSize),
                                            std::uint32_t((0.5f - clip[1] / clip[3] * 0.5f) * kSize)};
    };
    const auto rgb = [&](std::array<std::uint32_t, 2> at)
    {
        const std::uint8_t* p = pixels.data() + (std::size_t(at[1]) * kSize + at[0]) * 4;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // The pillar itself, above the water.
    const auto standing = rgb(project(0, 1.5f, -0.5f));
    EXPECT_GT(standing[0], 200) << standing[1];
    EXPECT_LT(standing[1], 40) << standing[0];
    // Its image under its foot: where the water shows the mirror of (0, 1.5, -0.5).
    const auto mirrored = rgb(project(0, -1.5f, -0.5f));
    EXPECT_GT(mirrored[0], mirrored[1] + 60) << mirrored[0] << " " << mirrored[1];
    // The water to the side mirrors the cleared, white reflection: no red cast.
    const auto beside = rgb(project(3, -1.5f, -0.5f));
    EXPECT_LT(std::abs(beside[0] - beside[1]), 40) << beside[0] << " " << beside[1];
    EXPECT_GT(beside[1], 80);

    // The same size keeps the reflection; turning the water off and on makes it again (a new
    // slot: the old one may still be read by a frame in flight); a lower texture setting halves it.
    const std::uint32_t firstSlot = water.reflectionSlot();
    picture.begin(list, {0.1f, 0.1f, 0.1f, 1});
    list.setGraphicsRootSignature(*root);
    list.iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
    BindSceneDescriptors(descriptors, list, *heap);
    ASSERT_TRUE(water.draw(list, frame, hooks));
    EXPECT_EQ(water.reflectionSlot(), firstSlot);
    water.invalidate();
    frame.textureSetting = 1;
    ASSERT_TRUE(water.draw(list, frame, hooks));
    EXPECT_NE(water.reflectionSlot(), firstSlot);
    EXPECT_EQ(water.reflectionSize(), (std::array<std::uint32_t, 2>{kSize / 2, kSize / 2}));
    gpu.runAndWait();
    gpu.waitIdle();
    EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
}

// Without the scene's rebinding the reflection cannot be drawn and says so; without the
// pipelines nothing is drawn at all.
TEST_F(ReflectiveWaterPicture, RefusesAFrameWithoutTheSceneRebind)
{
    ReflectiveWater water(*gpu.device, descriptors, 3, pool);
    WaterFrame frame;
    frame.renderWidth = frame.renderHeight = kSize;
    frame.target = {0, 0, 1};
    frame.waterPipeline = pipelines[kReflectiveWaterPipeline].get();
    EXPECT_THROW(
        {
            try
            {
                water.draw(*gpu.list, frame, {});
            }
            catch (const std::exception& failure)
            {
                EXPECT_STREQ(failure.what(), "The water reflection requires SceneEffects::sceneRebind");
                throw;
            }
        },
        std::exception);
    frame.waterPipeline = nullptr;
    EXPECT_FALSE(water.draw(*gpu.list, frame, {}));
}

} // namespace
} // namespace native
