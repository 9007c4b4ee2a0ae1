#include "client/render/login_renderer.h"
#include "client/render/scene_passes.h"
#include "client/ui/ui_frame_snapshot.h"
#include "platform/gpu/test_gpu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

namespace native
{
namespace
{

using namespace platform::gpu;

TextureImage Solid(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> texel)
{
    TextureImage image;
    image.width = width;
    image.height = height;
    image.format = Format::R8G8B8A8Unorm;
    image.base.rowBytes = width * 4;
    image.base.rowCount = height;
    image.base.bytes.resize(std::size_t(width) * height * 4);
    for (std::size_t n = 0; n < image.base.bytes.size(); ++n)
        image.base.bytes[n] = texel[n % 4];
    return image;
}

// A login scene whose first texture is a blue logo and whose fifth is a red 4 x 2 picture.
WorldScene LoginScene()
{
    WorldScene scene;
    scene.textures.push_back(Solid(4, 4, {0, 0, 255, 255}));
    scene.textures.push_back(Solid(512, 512, {128, 128, 128, 255}));
    scene.textures.push_back(Solid(130, 50, {128, 128, 128, 255}));
    scene.textures.push_back(Solid(260, 100, {128, 128, 128, 255}));
    scene.textures.push_back(Solid(4, 2, {255, 0, 0, 255}));
    scene.loginArtwork = {0, 1, 0, 2, 3, 0};
    StaticScenePart part;
    part.vertices = {{0, 0, 0, 0xFFFFFFFF, 0, 0}, {1, 0, 0, 0xFFFFFFFF, 1, 0}, {0, 1, 0, 0xFFFFFFFF, 0, 1}};
    part.indices = {0, 1, 2};
    part.hasTexture = true;
    scene.parts.push_back(part);
    scene.partTextures = {0};
    return scene;
}

// The scene entry of a real login renderer on the software device: the first frame uploads the
// scene's textures and the start-up screens draw through the renderer's own overlay pipeline.
class SceneEntryRenderTest : public ::testing::Test
{
  protected:
    static constexpr std::uint32_t kWidth = 64, kHeight = 36;

    void SetUp() override
    {
        renderer = LoginRenderer::create(*gpu.device, LoginScene(), nullptr);
        renderer->startupLogoTexture = 0;
        renderer->selectedBackgroundTexture = 4;
        ASSERT_EQ(kOk, gpu.device->createCommittedResource(
                           HeapType::Default,
                           ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, kWidth, kHeight, 1,
                                                   kResourceFlagAllowRenderTarget),
                           kStateRenderTarget, nullptr, target));
        ASSERT_EQ(kOk, gpu.device->createCommittedResource(
                           HeapType::Default,
                           ResourceDesc::Texture2D(Format::D32Float, kWidth, kHeight, 1,
                                                   kResourceFlagAllowDepthStencil),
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
        renderer->destroy();
    }

    std::vector<std::uint8_t> draw()
    {
        const CpuDescriptorHandle rtv = rtvs->cpuStart();
        const CpuDescriptorHandle dsv = dsvs->cpuStart();
        gpu.list->clearRenderTargetView(rtv, {0, 1, 0, 1}); // green: shows anything left undrawn
        gpu.list->clearDepthStencilView(dsv, 1.0f);
        gpu.list->omSetRenderTargets(1, &rtv, &dsv);
        const Viewport viewport{0, 0, float(kWidth), float(kHeight), 0, 1};
        const Rect scissor{0, 0, std::int32_t(kWidth), std::int32_t(kHeight)};
        gpu.list->rsSetViewports(1, &viewport);
        gpu.list->rsSetScissorRects(1, &scissor);
        gpu.list->iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
        SceneFrameTargets targets;
        DrawScene(*renderer, *gpu.list, kWidth, kHeight, false, snapshot, 0, targets);
        return gpu.readTexture(*target, kStateRenderTarget);
    }

    void expectRgb(const std::vector<std::uint8_t>& pixels, std::uint32_t x, std::uint32_t y,
                   std::array<int, 3> expected) const
    {
        const std::uint8_t* p = pixels.data() + (std::size_t(y) * kWidth + x) * 4;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(expected[c], p[c], 1) << "pixel " << x << "," << y << " channel " << c;
    }

    TestGpu gpu;
    std::unique_ptr<LoginRenderer> renderer;
    std::unique_ptr<Resource> target, depth;
    std::unique_ptr<DescriptorHeap> rtvs, dsvs;
    UiFrameSnapshot snapshot;
};

TEST_F(SceneEntryRenderTest, SplashLoadingAndLoginFramesThroughTheRenderer)
{
    // The older splash on 64 x 36: the logo at a tenth of its size, centred, fully shown.
    snapshot.splashShown = true;
    snapshot.splashFade = 1.0f;
    auto pixels = draw();
    EXPECT_TRUE(renderer->texturesUploaded);
    expectRgb(pixels, 0, 0, {0, 0, 0});
    expectRgb(pixels, 32, 18, {0, 0, 255});
    expectRgb(pixels, 5, 18, {0, 0, 0});

    // The loading screen: the 4 x 2 picture contained (64 x 32 at y 2) under the text box.
    snapshot.splashShown = false;
    snapshot.loadingScreenShown = true;
    snapshot.loadingTotal = 2;
    snapshot.loadingDone = 1;
    pixels = draw();
    expectRgb(pixels, 32, 0, {0, 0, 0});
    expectRgb(pixels, 32, 30, {255, 0, 0});
    expectRgb(pixels, 32, 15, {51, 0, 0});
    expectRgb(pixels, 31, 5, {217, 217, 217});

    // The login screen itself: background, the swaying scene and the login form, all through
    // the default passes, without a validation message.
    snapshot.loadingScreenShown = false;
    snapshot.screenReveal = 1.0f;
    pixels = draw();
    EXPECT_EQ(3u, renderer->frameNumber);
}

} // namespace
} // namespace native
