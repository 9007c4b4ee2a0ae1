#include "client/render/blob_shadows.h"
#include "client/render/login_pipelines.h"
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

// Rolling ground that counts its samples.
class CountingGround : public GroundHeightSource
{
  public:
    bool ready() const override { return true; }
    float heightAt(float x, float z) const override
    {
        ++samples;
        return std::sin(x * 0.7f) + 0.3f * z;
    }
    mutable std::size_t samples = 0;
};

bool SamePlacement(const BlobShadowPlacement& a, const BlobShadowPlacement& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The memory hands back the placement PlaceBlobShadow makes, to the bit, sampling the ground
// again only for a foot point it has not placed on that ground: a caster that moves (in any of
// its coordinates), a point that lost its slot to another, or another ground.
TEST(BlobShadowPlacing, MemoryPlacesAStandingCasterOnce)
{
    CountingGround ground, other;
    BlobShadowMemory memory;
    memory.reserve(4);
    const std::vector<UiVector3> feet{{2, 1, 5}, {-3.5f, 0, 7.25f}, {2, 1.5f, 5}, {2, 1, 5.0001f}};
    for (int frame = 0; frame < 3; ++frame)
        for (const UiVector3& foot : feet)
        {
            CountingGround fresh;
            EXPECT_TRUE(SamePlacement(memory.place(foot, &ground), PlaceBlobShadow(foot, &fresh)));
        }
    EXPECT_EQ(memory.sampled(), feet.size());
    EXPECT_EQ(ground.samples, 5 * feet.size());

    memory.place(feet[0], &other);
    EXPECT_EQ(memory.sampled(), feet.size() + 1);
    EXPECT_EQ(other.samples, 5u);

    // A ground that is not ready places at the foot point, with nothing kept.
    GroundHeightSource notReady;
    EXPECT_EQ(memory.place({2, 7, 5}, &notReady).position, (std::array<float, 3>{2, 7, 5}));
    EXPECT_EQ(memory.place({2, 7, 5}, nullptr).position, (std::array<float, 3>{2, 7, 5}));
    EXPECT_EQ(memory.sampled(), feet.size() + 1);

    // Many more points than slots: whatever slot a point meets, its placement stays right.
    BlobShadowMemory small;
    for (int frame = 0; frame < 2; ++frame)
        for (int i = 0; i < 500; ++i)
        {
            const UiVector3 foot{0.37f * static_cast<float>(i), 0, -0.11f * static_cast<float>(i)};
            CountingGround fresh;
            ASSERT_TRUE(SamePlacement(small.place(foot, &ground), PlaceBlobShadow(foot, &fresh))) << i;
        }
}

// The sloped ground from -4 to 4 in white with round shadows drawn over it on the software
// device, through the scene's root signature and the instanced blend pipeline.
class BlobShadowScene
{
  public:
    static constexpr std::uint32_t kSize = 64;

    BlobShadowScene()
    {
        shaders_ = LoginShaders::CompileAll();
        root_ = CreateLoginRootSignature(*gpu.device);
        GraphicsPipelineStateDesc d;
        d.rootSignature = root_.get();
        d.vs = &shaders_.vertex("VSMain", false);
        d.ps = &shaders_.pixel("PSBlend");
        d.inputLayout = BaseInputLayout();
        d.rasterizer.cullMode = CullMode::None;
        d.depthStencil = {true, true, ComparisonFunc::Less};
        d.rtvFormats[0] = Format::R8G8B8A8Unorm;
        d.dsvFormat = Format::D32Float;
        if (gpu.device->createGraphicsPipelineState(d, ground_) != kOk)
            throw std::runtime_error("ground pipeline");
        d.vs = &shaders_.vertex("VSMainInstanced", false);
        d.depthStencil = {true, false, ComparisonFunc::Less};
        d.blend[0].blendEnable = true;
        d.blend[0].srcBlend = Blend::SrcAlpha;
        d.blend[0].destBlend = Blend::InvSrcAlpha;
        if (gpu.device->createGraphicsPipelineState(d, blend_) != kOk)
            throw std::runtime_error("blend pipeline");

        if (gpu.device->createDescriptorHeap({DescriptorHeapType::CbvSrvUav, 2, true}, heap_) != kOk)
            throw std::runtime_error("heap");
        descriptors_.sceneHeap = heap_.get();
        descriptors_.descriptorIncrement = gpu.device->descriptorHandleIncrementSize(DescriptorHeapType::CbvSrvUav);
        // A white ground texture and a shadow picture half-transparent black.
        const std::array<std::array<std::uint8_t, 4>, 2> texels{{{255, 255, 255, 255}, {0, 0, 0, 128}}};
        for (std::uint32_t i = 0; i < 2; ++i)
        {
            textures_.push_back(CreateSceneTexture(
                *gpu.device, test::SolidTexture(1, 1, texels[i]),
                {heap_->cpuStart().ptr + i * std::uintptr_t(descriptors_.descriptorIncrement)}));
            RecordTextureUpload(*gpu.list, textures_.back());
        }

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
        slope_ = CreateStaticMeshBuffers(*gpu.device, vertexBytes, indexBytes);
        quad_ = CreateBlobShadowQuad(*gpu.device);
        picture_.create(*gpu.device, kSize, kSize);
        // Seen from above and in front, looking down at the foot point.
        viewProjection = MultiplyMatrices(LookToMatrix({0, 6, -5}, {0, -6, 5}), ScenePerspective(0.8f, 1, 0.5f, 50));
    }

    // The picture with each group of casters drawn by one call, and the draws it took.
    std::pair<std::vector<std::uint8_t>, std::uint64_t> draw(const std::vector<std::vector<ProjectedShadow>>& groups,
                                                             BlobShadowMemory* memory = nullptr)
    {
        const std::uint64_t drawsBefore = gpu.queue->executedWork().drawCalls;
        picture_.begin(*gpu.list, {0.2f, 0.2f, 0.6f, 1});
        descriptors_.lastBoundHeap = nullptr;
        gpu.list->setGraphicsRootSignature(*root_);
        gpu.list->iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
        SetTransform(*gpu.list, viewProjection);
        const MeshDraw slopeDraw{slope_.vertexView, slope_.indexView, slope_.indexCount};
        DrawTexturedMesh(descriptors_, *gpu.list, slopeDraw, {0, true}, *ground_, 0, 1);
        ++frameNumber_;
        const InstanceDataTarget instances{gpu.device.get(), &ring, &retired_, 0, frameNumber_};
        for (const std::vector<ProjectedShadow>& casters : groups)
            EXPECT_TRUE(DrawBlobShadows(descriptors_, *gpu.list, casters, {1, true}, quad_, *blend_, instances,
                                        viewProjection, &sloped_, memory));
        std::vector<std::uint8_t> pixels = picture_.read(gpu);
        return {std::move(pixels), gpu.queue->executedWork().drawCalls - drawsBefore};
    }

    // Where a point of the ground at x (z 0) lands in the picture.
    std::array<std::uint32_t, 2> project(float x) const
    {
        const std::array<float, 4> p{x, 0.5f * x + 0.05f, 0, 1};
        std::array<float, 4> clip{};
        for (int c = 0; c < 4; ++c)
            clip[c] = p[0] * viewProjection[0][c] + p[1] * viewProjection[1][c] + p[2] * viewProjection[2][c] +
                      viewProjection[3][c];
        return {std::uint32_t((clip[0] / clip[3] * 0.5f + 0.5f) * kSize),
                std::uint32_t((0.5f - clip[1] / clip[3] * 0.5f) * kSize)};
    }

    TestGpu gpu;
    InstanceDataRing ring;
    Matrix4 viewProjection{};
    test::TestPicture picture_;

  private:
    LoginShaders shaders_;
    std::unique_ptr<RootSignature> root_;
    std::unique_ptr<PipelineState> ground_, blend_;
    std::unique_ptr<DescriptorHeap> heap_;
    SceneDescriptorState descriptors_;
    std::vector<PendingTextureUpload> textures_;
    StaticMeshBuffers slope_, quad_;
    SlopedGround sloped_;
    RetireList retired_;
    std::uint64_t frameNumber_ = 0;
};

ProjectedShadow Caster(float x, float z, float radius)
{
    ProjectedShadow caster;
    caster.centre = {x, 0, z};
    caster.radius = radius;
    return caster;
}

// A blob on the slope drawn over the sloped ground: both the uphill and the downhill half show
// dark; a flat quad would sink into the uphill side.
TEST(BlobShadowPicture, ShowsWholeOnASlope)
{
    BlobShadowScene scene;
    const auto [pixels, draws] = scene.draw({{Caster(0, 0, 0.6f)}});
    for (const float x : {-0.4f, 0.4f})
    {
        const auto [px, py] = scene.project(x);
        scene.picture_.expectRgb(pixels, px, py, {127, 127, 127});
    }
    const auto [outX, outY] = scene.project(2.5f);
    scene.picture_.expectRgb(pixels, outX, outY, {255, 255, 255});
    scene.gpu.waitIdle();
    EXPECT_THAT(scene.gpu.validationMessages(), ::testing::IsEmpty());
}

// Many casters take one draw, however many there are (the projected ones none), and give the
// picture of drawing them one by one in their order, overlapping blobs blended twice.
TEST(BlobShadowPicture, ManyCastersTakeOneDrawAndMatchSeparateDraws)
{
    BlobShadowScene scene;
    std::vector<ProjectedShadow> casters;
    for (int i = 0; i < 12; ++i)
        casters.push_back(Caster(-2.2f + 0.4f * static_cast<float>(i), 0.3f * static_cast<float>(i % 3) - 0.3f,
                                 0.3f + 0.05f * static_cast<float>(i % 4)));
    casters[5].large = true; // drawn as its silhouette elsewhere

    const auto [one, oneDraws] = scene.draw({{casters.front()}});
    const auto [grouped, groupedDraws] = scene.draw({casters});
    EXPECT_EQ(groupedDraws, oneDraws); // the ground and one draw of the blobs
    EXPECT_EQ(groupedDraws, 2u);

    std::vector<std::vector<ProjectedShadow>> separate;
    for (const ProjectedShadow& caster : casters)
        separate.push_back({caster});
    const auto [apart, apartDraws] = scene.draw(separate);
    EXPECT_EQ(apartDraws, 1u + casters.size() - 1);
    EXPECT_EQ(grouped, apart);
    EXPECT_NE(grouped, one);
    // Placed through a memory, the first frame and the next (taken from it) look the same.
    BlobShadowMemory memory;
    for (int frame = 0; frame < 2; ++frame)
        EXPECT_EQ(scene.draw({casters}, &memory).first, grouped) << frame;
    EXPECT_EQ(memory.sampled(), casters.size() - 1);
    // The ring's space starts over each frame: twelve transforms fit its first buffer.
    EXPECT_EQ(scene.ring.capacity(0), 64u * 1024);
    scene.gpu.waitIdle();
    EXPECT_THAT(scene.gpu.validationMessages(), ::testing::IsEmpty());
}

} // namespace
} // namespace native
