#include "client/render/blob_shadows.h"
#include "client/render/login_shader.h"
#include "client/render/scene_pass_helpers.h"
#include "client/render/scene_passes.h"
#include "client/render/scene_textures.h"
#include "client/render/static_scene_passes.h"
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

// Ground rising half a unit per unit along x.
class SlopedGround : public GroundHeightSource
{
  public:
    bool ready() const override { return true; }
    float heightAt(float x, float) const override { return 0.5f * x; }
};

std::array<float, 3> BlobCorner(const Matrix4& m, float x, float z)
{
    const std::array<float, 4> v{x, 0, z, 1};
    std::array<float, 3> out{};
    for (int c = 0; c < 3; ++c)
        out[c] = v[0] * m[0][c] + v[1] * m[1][c] + v[2] * m[2][c] + v[3] * m[3][c];
    return out;
}

// On flat ground the quad lies 0.05 above the foot point; on a slope it tilts with the ground,
// its corners staying above it (the tilt uses the unit normal, so the uphill edge comes
// somewhat closer); without ground heights it stays at the foot point.
TEST(BlobShadowPlacing, FollowsTheGroundAndItsSlope)
{
    const Matrix4 flat = BlobShadowTransform({10, 2, -4}, {0, 1, 0}, 0.3f);
    EXPECT_EQ(BlobCorner(flat, 1, -1), (std::array<float, 3>{10.3f, 2.05f, -4.3f}));

    SlopedGround slope;
    const BlobShadowPlacement placed = PlaceBlobShadow({2, 99, 5}, &slope);
    EXPECT_FLOAT_EQ(placed.position[1], 1);
    EXPECT_NEAR(placed.normal[0], -1 / std::sqrt(5.0f), 1e-6);
    EXPECT_NEAR(placed.normal[1], 2 / std::sqrt(5.0f), 1e-6);
    const Matrix4 tilted = BlobShadowTransform(placed.position, placed.normal, 0.3f);
    for (const float u : {-1.0f, 1.0f})
    {
        const std::array<float, 3> corner = BlobCorner(tilted, u, 1);
        const float above = corner[1] - slope.heightAt(corner[0], corner[2]);
        EXPECT_GT(above, 0.0f) << u;
        EXPECT_LT(above, 0.1f) << u;
    }

    GroundHeightSource notReady;
    const BlobShadowPlacement unplaced = PlaceBlobShadow({2, 7, 5}, &notReady);
    EXPECT_EQ(unplaced.position, (std::array<float, 3>{2, 7, 5}));
    EXPECT_EQ(unplaced.normal, (std::array<float, 3>{0, 1, 0}));
}

// A blob on the slope drawn over the sloped ground, on the software device: both the uphill and
// the downhill half show dark; a flat quad would sink into the uphill side.
TEST(BlobShadowPicture, ShowsWholeOnASlope)
{
    TestGpu gpu;
    const LoginShaders shaders = LoginShaders::CompileAll();
    const std::unique_ptr<RootSignature> root = test::CreateUnskinnedRootSignature(*gpu.device);
    GraphicsPipelineStateDesc d;
    d.rootSignature = root.get();
    d.vs = &shaders.vertex("VSMain", false);
    d.ps = &shaders.pixel("PSBlend");
    d.inputLayout = BaseInputLayout();
    d.rasterizer.cullMode = CullMode::None;
    d.depthStencil = {true, true, ComparisonFunc::Less};
    d.rtvFormats[0] = Format::R8G8B8A8Unorm;
    d.dsvFormat = Format::D32Float;
    std::unique_ptr<PipelineState> ground;
    ASSERT_EQ(kOk, gpu.device->createGraphicsPipelineState(d, ground));
    d.depthStencil = {true, false, ComparisonFunc::Less};
    d.blend[0].blendEnable = true;
    d.blend[0].srcBlend = Blend::SrcAlpha;
    d.blend[0].destBlend = Blend::InvSrcAlpha;
    std::unique_ptr<PipelineState> blend;
    ASSERT_EQ(kOk, gpu.device->createGraphicsPipelineState(d, blend));

    std::unique_ptr<DescriptorHeap> heap;
    ASSERT_EQ(kOk, gpu.device->createDescriptorHeap({DescriptorHeapType::CbvSrvUav, 2, true}, heap));
    SceneDescriptorState descriptors;
    descriptors.sceneHeap = heap.get();
    descriptors.descriptorIncrement = gpu.device->descriptorHandleIncrementSize(DescriptorHeapType::CbvSrvUav);
    std::vector<PendingTextureUpload> textures;
    const std::array<std::array<std::uint8_t, 4>, 2> texels{{{255, 255, 255, 255}, {0, 0, 0, 255}}};
    for (std::uint32_t i = 0; i < 2; ++i)
    {
        textures.push_back(CreateSceneTexture(*gpu.device, test::SolidTexture(1, 1, texels[i]),
                                              {heap->cpuStart().ptr + i * std::uintptr_t(descriptors.descriptorIncrement)}));
        RecordTextureUpload(*gpu.list, textures.back());
    }

    // The sloped ground from -4 to 4, white.
    struct Vertex
    {
        float x, y, z;
        std::uint32_t colour;
        float u, v;
    };
    std::vector<Vertex> corners;
    for (const float x : {-4.0f, 4.0f})
        for (const float z : {-4.0f, 4.0f})
            corners.push_back({x, 0.5f * x, z, 0xFFFFFFFFu, 0, 0});
    const std::vector<std::uint32_t> indices = {0, 1, 2, 2, 1, 3};
    std::vector<std::uint8_t> vertexBytes(corners.size() * sizeof(Vertex)), indexBytes(indices.size() * 4);
    std::memcpy(vertexBytes.data(), corners.data(), vertexBytes.size());
    std::memcpy(indexBytes.data(), indices.data(), indexBytes.size());
    const StaticMeshBuffers slopeMesh = CreateStaticMeshBuffers(*gpu.device, vertexBytes, indexBytes);
    const StaticMeshBuffers quad = CreateBlobShadowQuad(*gpu.device);

    constexpr std::uint32_t kSize = 64;
    test::TestPicture picture;
    picture.create(*gpu.device, kSize, kSize);
    picture.begin(*gpu.list, {0.2f, 0.2f, 0.6f, 1});
    gpu.list->setGraphicsRootSignature(*root);
    gpu.list->iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
    // Seen from above and in front, looking down at the foot point.
    const Matrix4 view = LookToMatrix({0, 6, -5}, {0, -6, 5});
    const Matrix4 viewProjection = MultiplyMatrices(view, ScenePerspective(0.8f, 1, 0.5f, 50));
    SetTransform(*gpu.list, viewProjection);
    const MeshDraw slopeDraw{slopeMesh.vertexView, slopeMesh.indexView, slopeMesh.indexCount};
    DrawTexturedMesh(descriptors, *gpu.list, slopeDraw, {0, true}, *ground, 0, 1);

    ProjectedShadow caster;
    caster.centre = {0, 0, 0};
    caster.radius = 0.6f;
    SlopedGround slope;
    DrawBlobShadows(descriptors, *gpu.list, {caster}, {1, true}, quad, *blend, viewProjection, &slope);
    const std::vector<std::uint8_t> pixels = picture.read(gpu);

    // The foot point projects to the centre; half the blob's width to either side along x.
    const auto project = [&](float x) {
        const std::array<float, 4> p{x, 0.5f * x + 0.05f, 0, 1};
        std::array<float, 4> clip{};
        for (int c = 0; c < 4; ++c)
            clip[c] = p[0] * viewProjection[0][c] + p[1] * viewProjection[1][c] + p[2] * viewProjection[2][c] +
                      viewProjection[3][c];
        return std::array<std::uint32_t, 2>{std::uint32_t((clip[0] / clip[3] * 0.5f + 0.5f) * kSize),
                                            std::uint32_t((0.5f - clip[1] / clip[3] * 0.5f) * kSize)};
    };
    for (const float x : {-0.4f, 0.4f})
    {
        const auto [px, py] = project(x);
        picture.expectRgb(pixels, px, py, {0, 0, 0});
    }
    const auto [outX, outY] = project(2.5f);
    picture.expectRgb(pixels, outX, outY, {255, 255, 255});
    gpu.waitIdle();
    EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
}

} // namespace
} // namespace native
