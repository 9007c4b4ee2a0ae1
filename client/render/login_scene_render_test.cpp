#include "client/render/login_pipelines.h"
#include "client/render/static_scene_geometry.h"
#include "platform/gpu/test_gpu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

namespace native
{
namespace
{

using namespace platform::gpu;

// Draws static scene geometry through the main scene shader into an 8 x 8 picture. The
// palette parameter is a constant-buffer view here: the non-skinned entry points never read it.
class LoginSceneRenderTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        shaders = LoginShaders::CompileAll();
        RootSignatureDesc desc = LoginRootSignatureDesc();
        desc.parameters[4].type = RootParameterType::Cbv;
        desc.parameters[4].shaderRegister = 2;
        Blob bytes;
        ASSERT_EQ(kOk, SerializeRootSignature(desc, bytes));
        ASSERT_EQ(kOk, gpu.device->createRootSignature(0, bytes.bytes.data(), bytes.bytes.size(), root));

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

        ASSERT_EQ(kOk,
                  gpu.device->createCommittedResource(
                      HeapType::Default,
                      ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, 8, 8, 1, kResourceFlagAllowRenderTarget),
                      kStateRenderTarget, nullptr, target));
        ASSERT_EQ(kOk, gpu.device->createCommittedResource(
                           HeapType::Default,
                           ResourceDesc::Texture2D(Format::D32Float, 8, 8, 1, kResourceFlagAllowDepthStencil),
                           kStateDepthWrite, nullptr, depth));
        ASSERT_EQ(kOk, gpu.device->createDescriptorHeap({DescriptorHeapType::Rtv, 1, false}, rtvs));
        ASSERT_EQ(kOk, gpu.device->createDescriptorHeap({DescriptorHeapType::Dsv, 1, false}, dsvs));
        gpu.device->createRenderTargetView(target.get(), rtvs->cpuStart());
        gpu.device->createDepthStencilView(depth.get(), dsvs->cpuStart());
    }

    void TearDown() override
    {
        gpu.waitIdle();
        EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
    }

    // Draws every part of the geometry with the diffuse pipeline and the given fog constants.
    std::vector<std::uint8_t> render(const StaticSceneGeometry& g, const std::array<float, 8>& fog)
    {
        const CpuDescriptorHandle rtv = rtvs->cpuStart();
        const CpuDescriptorHandle dsv = dsvs->cpuStart();
        gpu.list->clearRenderTargetView(rtv, {0, 0, 0, 1});
        gpu.list->clearDepthStencilView(dsv, 1.0f);
        gpu.list->omSetRenderTargets(1, &rtv, &dsv);
        const Viewport viewport{0, 0, 8, 8, 0, 1};
        const Rect scissor{0, 0, 8, 8};
        gpu.list->rsSetViewports(1, &viewport);
        gpu.list->rsSetScissorRects(1, &scissor);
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
        return gpu.readTexture(*target, kStateRenderTarget);
    }

    static std::uint32_t PixelAt(const std::vector<std::uint8_t>& pixels, int x, int y)
    {
        std::uint32_t p;
        std::memcpy(&p, pixels.data() + (y * 8 + x) * 4, 4);
        return p; // 0xAABBGGRR
    }

    TestGpu gpu;
    LoginShaders shaders;
    std::unique_ptr<RootSignature> root;
    std::unique_ptr<PipelineState> diffuse;
    std::unique_ptr<Resource> target, depth;
    std::unique_ptr<DescriptorHeap> rtvs, dsvs;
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
    EXPECT_EQ(0xFF0000FFu, PixelAt(plain, 4, 4));

    // Hard-cut fog (end equal to start, behind the camera-space depth of 1) paints the fog colour.
    const auto fogged = render(g, {0.5f, 0.5f, 1, 0, 0, 0, 1, 1});
    EXPECT_EQ(0xFFFF0000u, PixelAt(fogged, 4, 4)); // blue fog
    // The same fog with its end beyond the depth leaves the colour.
    const auto clear = render(g, {2, 2, 1, 0, 0, 0, 1, 1});
    EXPECT_EQ(0xFF0000FFu, PixelAt(clear, 4, 4));
}

} // namespace
} // namespace native
