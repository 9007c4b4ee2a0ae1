/*
 * Draws the splash and the older loading screen on a real GPU device and checks single pixels of
 * the result, so blending and rounding are tested along with the layout. The fixture builds one
 * alpha-blended pipeline, a unit quad and four small solid textures, then points the quad renderer
 * at them. Each test sets the snapshot, calls beginFrame, draws one screen and reads the picture
 * back. The texture uploads are recorded on the same command list as the draws, ahead of them, so
 * the textures are filled by the time they are sampled.
 */
#include "client/render/login_pipelines.h"
#include "client/render/startup_screens.h"
#include "client/render/test_picture.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

namespace native
{
namespace
{

using namespace platform::gpu;

// Answers the loading screen's calls with nothing. The null canvas is enough because
// art.modernInterface stays false in this fixture, so no modern tip box is opened.
class NoLoadingCalls : public LoadingScreenCalls
{
  public:
    void drawModernLoadingCaption(CommandList&, const UiFrameSnapshot&, std::uint32_t, std::uint32_t,
                                  float) override
    {
    }
    std::unique_ptr<InterfaceCanvas> openModernCanvas(CommandList&, std::uint32_t, std::uint32_t,
                                                   std::uint32_t) override
    {
        return nullptr;
    }
    void drawTextItems(CommandList&, const std::vector<UiTextItem>&, std::uint32_t, std::uint32_t) override {}
};

// The start-up screens drawn through the main scene shader's overlay pixel shader with alpha
// blending, as the renderer's overlay pipeline draws them, into a picture that is read back.
// Slots: 0 white, 1 blue logo, 2 transparent text, 3 red 4 x 2 picture.
class StartupScreensRenderTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        shaders = LoginShaders::CompileAll();
        root = test::CreateUnskinnedRootSignature(*gpu.device);

        // Culling and depth are off, so quads show whatever their winding and cover each other
        // purely in draw order. Colour blends as source x alpha + target x (1 - alpha), which the
        // expected pixel values below rely on.
        GraphicsPipelineStateDesc d;
        d.rootSignature = root.get();
        d.vs = &shaders.vertex("VSMain", false);
        d.ps = &shaders.pixel("PSOverlay");
        d.inputLayout = BaseInputLayout();
        d.rasterizer.cullMode = CullMode::None;
        d.depthStencil.depthEnable = false;
        d.depthStencil.depthWrite = false;
        d.blend[0].blendEnable = true;
        d.blend[0].srcBlend = Blend::SrcAlpha;
        d.blend[0].destBlend = Blend::InvSrcAlpha;
        d.blend[0].srcBlendAlpha = Blend::One;
        d.blend[0].destBlendAlpha = Blend::InvSrcAlpha;
        d.rtvFormats[0] = Format::R8G8B8A8Unorm;
        ASSERT_EQ(kOk, gpu.device->createGraphicsPipelineState(d, overlay));

        // The field order has to match BaseInputLayout: position, packed colour, then texture
        // coordinates. The colour ~0u is opaque white, so the vertices don't tint what is drawn.
        struct Vertex
        {
            float x, y, z;
            std::uint32_t colour;
            float u, v;
        };
        const Vertex quad[] = {
            {0, 0, 0, ~0u, 0, 0}, {1, 0, 0, ~0u, 1, 0}, {1, 1, 0, ~0u, 1, 1}, {0, 1, 0, ~0u, 0, 1}};
        const std::uint32_t indices[] = {0, 1, 2, 0, 2, 3};
        std::vector<std::uint8_t> v(sizeof quad), i(sizeof indices);
        std::memcpy(v.data(), quad, sizeof quad);
        std::memcpy(i.data(), indices, sizeof indices);
        mesh = CreateStaticMeshBuffers(*gpu.device, v, i);

        ASSERT_EQ(kOk, gpu.device->createDescriptorHeap({DescriptorHeapType::CbvSrvUav, 8, true}, heap));
        const std::uint32_t increment =
            gpu.device->descriptorHandleIncrementSize(DescriptorHeapType::CbvSrvUav);
        // The slot is textures.size() before the push, so the order of the four calls below fixes
        // the slot numbers that art uses. Each upload stays in the vector because the GPU still
        // needs it when the list runs.
        auto add = [&](std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> texel)
        {
            textures.push_back(
                CreateSceneTexture(*gpu.device, test::SolidTexture(width, height, texel),
                                   {heap->cpuStart().ptr + textures.size() * std::uintptr_t(increment)}));
            RecordTextureUpload(*gpu.list, textures.back());
        };
        add(1, 1, {255, 255, 255, 255});
        add(4, 4, {0, 0, 255, 255});
        add(4, 4, {0, 0, 0, 0});
        add(4, 2, {255, 0, 0, 255});

        // The renderer only borrows these objects; the fixture's members own them and have to stay
        // alive while it draws.
        renderer.descriptors.sceneHeap = heap.get();
        renderer.descriptors.descriptorIncrement = increment;
        renderer.overlayPipeline = overlay.get();
        renderer.unitQuadVertices = mesh.vertexView;
        renderer.unitQuadIndices = mesh.indexView;

        art.whiteSlot = 0;
        art.logoSlot = 1;
        art.textSlot = 2;
        art.backgroundSlot = 3;
        art.backgroundWidth = 4;
        art.backgroundHeight = 2;
    }

    // The GPU must be finished before the members are destroyed, since the recorded list refers to
    // them. Waiting first also lets the check cover messages raised while the list ran.
    void TearDown() override
    {
        gpu.waitIdle();
        EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
    }

    // Has to run before each draw: it makes a target of the given size and sets the root signature
    // and topology the quads rely on. Clearing lastBoundHeap stops the renderer from taking the
    // descriptor heap as already bound.
    void beginFrame(std::uint32_t w, std::uint32_t h)
    {
        picture.create(*gpu.device, w, h, false);
        picture.begin(*gpu.list, {0, 1, 0, 1}); // green: shows anything left undrawn
        gpu.list->setGraphicsRootSignature(*root);
        gpu.list->iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
        renderer.descriptors.lastBoundHeap = nullptr;
    }

    // Declared first so that it is destroyed last, after the resources made from its device.
    TestGpu gpu;
    LoginShaders shaders;
    std::unique_ptr<RootSignature> root;
    std::unique_ptr<PipelineState> overlay;
    StaticMeshBuffers mesh;
    std::unique_ptr<DescriptorHeap> heap;
    std::vector<PendingTextureUpload> textures;
    test::TestPicture picture;
    QuadRenderer renderer;
    StartupScreenArt art;
    UiFrameSnapshot snapshot;
};

TEST_F(StartupScreensRenderTest, OstrelSplashShowsTheLogoOnWhiteUnderTheFade)
{
    art.ostrelLayout = true;
    snapshot.splashShown = true;
    snapshot.splashFade = 0.6f; // the black cover has alpha 0.4 rounded down to 102/255
    beginFrame(640, 360);
    DrawSplashScreen(renderer, *gpu.list, art, snapshot, 640, 360);
    const auto pixels = picture.read(gpu);
    // White under black at 102/255 leaves 255 x (1 - 0.4) = 153; the blue logo's channel fades to
    // the same value.
    const int shown = 255 - 102;
    picture.expectRgb(pixels, 10, 10, {shown, shown, shown});
    // The logo: 512 x 256 from (64, 52).
    picture.expectRgb(pixels, 320, 180, {0, 0, shown});
    // First pixel of the logo: (640 - 512) / 2 = 64 and (360 - 256) / 2 = 52. The next two checks
    // sit just outside it, at x 63 and at y 52 + 256 = 308.
    picture.expectRgb(pixels, 64, 52, {0, 0, shown});
    picture.expectRgb(pixels, 63, 180, {shown, shown, shown});
    picture.expectRgb(pixels, 320, 308, {shown, shown, shown});
}

TEST_F(StartupScreensRenderTest, OlderLoadingScreenContainsThePictureUnderItsTextBox)
{
    snapshot.loadingScreenShown = true;
    snapshot.loadingTotal = 2;
    snapshot.loadingDone = 1;
    NoLoadingCalls calls;
    beginFrame(64, 36);
    DrawLoadingScreen(renderer, *gpu.list, art, snapshot, 64, 36, calls);
    const auto pixels = picture.read(gpu);
    // A 4 x 2 picture on 64 x 36: scaled by 16 to 64 x 32 at y 2; black above and below.
    picture.expectRgb(pixels, 32, 0, {0, 0, 0});
    picture.expectRgb(pixels, 32, 35, {0, 0, 0});
    picture.expectRgb(pixels, 32, 30, {255, 0, 0});
    // The text box (up to y 20) darkens the picture to a fifth; the bar track (y 4..7) is dark
    // grey and the bar itself, half of 480 pixels from x -208, light grey up to x 32.
    picture.expectRgb(pixels, 32, 15, {51, 0, 0});
    // Pixels 31 and 33 lie on either side of the bar's end at -208 + 240 = 32, so a wrong fill
    // width or start shows up in one of them.
    picture.expectRgb(pixels, 31, 5, {217, 217, 217});
    picture.expectRgb(pixels, 33, 5, {51, 51, 51});
}

} // namespace
} // namespace native
