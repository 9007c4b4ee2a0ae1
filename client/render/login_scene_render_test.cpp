#include "client/render/login_pipelines.h"
#include "client/render/static_scene_geometry.h"
#include "client/render/test_picture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace native
{
namespace
{

using namespace platform::gpu;

// Draws static scene geometry through the main scene shader into an 8 x 8 picture.
class LoginSceneRenderTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        shaders = LoginShaders::CompileAll();
        root = test::CreateUnskinnedRootSignature(*gpu.device);

        GraphicsPipelineStateDesc d;
        d.rootSignature = root.get();
        d.vs = &shaders.vertex("VSMain", false);
        d.ps = &shaders.pixel("PSDiffuse");
        d.inputLayout = BaseInputLayout();
        d.rasterizer.cullMode = CullMode::None;
        d.depthStencil = {true, true, ComparisonFunc::Less};
        d.rtvFormats[0] = Format::R8G8B8A8Unorm;
        d.dsvFormat = Format::D32Float;
        ASSERT_EQ(kOk, gpu.device->createGraphicsPipelineState(d, diffuse));

        picture.create(*gpu.device, 8, 8);
    }

    void TearDown() override
    {
        gpu.waitIdle();
        EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
    }

    // Draws every part of the geometry with the diffuse pipeline and the given fog constants.
    std::vector<std::uint8_t> render(const StaticSceneGeometry& g, const std::array<float, 8>& fog)
    {
        picture.begin(*gpu.list, {0, 0, 0, 1});
        gpu.list->setGraphicsRootSignature(*root);
        gpu.list->setPipelineState(*diffuse);
        gpu.list->iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
        // Identity transform, whole texture, no material, plain sampling.
        std::array<float, 28> camera{};
        camera[0] = camera[5] = camera[10] = camera[15] = 1;
        camera[16] = camera[17] = 1;
        gpu.list->setGraphicsRoot32BitConstants(0, 28, camera.data(), 0);
        gpu.list->setGraphicsRoot32BitConstants(0, 8, fog.data(), 28);
        gpu.list->iaSetVertexBuffers(0, 1, &g.vertexView);
        gpu.list->iaSetIndexBuffer(&g.indexView);
        for (const auto& draw : g.draws)
            gpu.list->drawIndexedInstanced(draw.indexCount, 1, draw.firstIndex, draw.baseVertex, 0);
        return picture.read(gpu);
    }

    TestGpu gpu;
    LoginShaders shaders;
    std::unique_ptr<RootSignature> root;
    std::unique_ptr<PipelineState> diffuse;
    test::TestPicture picture;
};

StaticScenePart FullScreen(float z, std::uint32_t colour)
{
    StaticScenePart part;
    part.vertices = {{-1, -1, z, colour, 0, 0}, {3, -1, z, colour, 0, 0}, {-1, 3, z, colour, 0, 0}};
    part.indices = {0, 1, 2};
    return part;
}

TEST_F(LoginSceneRenderTest, StaticPartsDrawWithVertexColourDepthAndFog)
{
    StaticSceneInput scene;
    // The nearer red part hides the farther green part although it is drawn first.
    scene.parts = {FullScreen(0.25f, 0xFFFF0000), FullScreen(0.75f, 0xFF00FF00)};
    scene.partTextures = {0, 0};
    const StaticSceneGeometry g = BuildStaticSceneGeometry(scene, DeviceStaticSceneBuffers(*gpu.device));
    EXPECT_TRUE(g.draws[0].diffuseOnly);

    const auto plain = render(g, {0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(0xFF0000FFu, picture.pixelAt(plain, 4, 4));

    // Hard-cut fog (end equal to start, behind the camera-space depth of 1) paints the fog colour.
    const auto fogged = render(g, {0.5f, 0.5f, 1, 0, 0, 0, 1, 1});
    EXPECT_EQ(0xFFFF0000u, picture.pixelAt(fogged, 4, 4)); // blue fog
    // The same fog with its end beyond the depth leaves the colour.
    const auto clear = render(g, {2, 2, 1, 0, 0, 0, 1, 1});
    EXPECT_EQ(0xFF0000FFu, picture.pixelAt(clear, 4, 4));
}

} // namespace
} // namespace native
