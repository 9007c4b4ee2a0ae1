#include "client/render/scene_device_resources.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_passes.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/render/test_picture.h"
#include "client/render/world_loading_image.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/texture_operations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace native
{
namespace
{

using namespace platform::gpu;

// A login scene whose first texture is a blue logo, whose fifth is a red 4 x 2 picture, whose
// sixth a 3 x 2 picture of six colours and whose seventh a transparent texel.
WorldScene SceneEntryRenderLoginScene()
{
    WorldScene scene;
    scene.textures.push_back(test::SolidTexture(4, 4, {0, 0, 255, 255}));
    scene.textures.push_back(test::SolidTexture(512, 512, {128, 128, 128, 255}));
    scene.textures.push_back(test::SolidTexture(130, 50, {128, 128, 128, 255}));
    scene.textures.push_back(test::SolidTexture(260, 100, {128, 128, 128, 255}));
    scene.textures.push_back(test::SolidTexture(4, 2, {255, 0, 0, 255}));
    scene.textures.push_back(RgbaTextureImage(3, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                                                     20, 40, 60, 255, 200, 100, 0, 128, 255, 255, 255, 0}));
    scene.textures.push_back(test::SolidTexture(1, 1, {0, 0, 0, 0}));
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
        renderer = SceneRenderer::create(*gpu.device, SceneEntryRenderLoginScene(), nullptr);
        renderer->editResources().startupLogoTexture = 0;
        renderer->frameState().selectedBackgroundTexture = 4;
        picture.create(*gpu.device, kWidth, kHeight);
    }

    void TearDown() override
    {
        gpu.waitIdle();
        EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
        renderer->destroy();
    }

    std::vector<std::uint8_t> draw()
    {
        picture.begin(*gpu.list, {0, 1, 0, 1}); // green: shows anything left undrawn
        gpu.list->iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
        SceneFrameTargets targets;
        DrawScene(*renderer, *gpu.list, kWidth, kHeight, false, snapshot, 0, targets);
        return picture.read(gpu);
    }

    // A frame as the frame loop records it: the target cleared to the loop's colour, handed over
    // as cleared when handOver is set.
    std::vector<std::uint8_t> drawClearedFrame(bool handOver)
    {
        picture.begin(*gpu.list, kClearedTargetColour);
        gpu.list->iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
        SceneFrameTargets targets;
        if (handOver)
        {
            targets.clearedOutput = picture.target.get();
            targets.restoreMainTarget =
                MakeRestoreMainTarget(picture.rtvs->cpuStart(), picture.dsvs->cpuStart(), kWidth, kHeight);
        }
        DrawScene(*renderer, *gpu.list, kWidth, kHeight, false, snapshot, 0, targets);
        return picture.read(gpu);
    }

    TestGpu gpu;
    std::unique_ptr<SceneRenderer> renderer;
    test::TestPicture picture;
    UiFrameSnapshot snapshot;
};

TEST_F(SceneEntryRenderTest, SplashLoadingAndLoginFramesThroughTheRenderer)
{
    // The older splash on 64 x 36: the logo at a tenth of its size, centred, fully shown.
    snapshot.splashShown = true;
    snapshot.splashFade = 1.0f;
    auto pixels = draw();
    EXPECT_TRUE(renderer->frameState().texturesUploaded);
    picture.expectRgb(pixels, 0, 0, {0, 0, 0});
    picture.expectRgb(pixels, 32, 18, {0, 0, 255});
    picture.expectRgb(pixels, 5, 18, {0, 0, 0});

    // The loading screen: the 4 x 2 picture contained (64 x 32 at y 2) under the text box.
    snapshot.splashShown = false;
    snapshot.loadingScreenShown = true;
    snapshot.loadingTotal = 2;
    snapshot.loadingDone = 1;
    pixels = draw();
    picture.expectRgb(pixels, 32, 0, {0, 0, 0});
    picture.expectRgb(pixels, 32, 30, {255, 0, 0});
    picture.expectRgb(pixels, 32, 15, {51, 0, 0});
    picture.expectRgb(pixels, 31, 5, {217, 217, 217});

    // The login screen itself: background, the swaying scene and the login form, all through
    // the default passes, without a validation message.
    snapshot.loadingScreenShown = false;
    snapshot.screenReveal = 1.0f;
    pixels = draw();
    EXPECT_EQ(3u, renderer->gpu().frameNumber);
}

// The login background copied from the picture drawn on an earlier frame gives the frame drawn
// directly, to the byte, on the frame that draws the picture and on the frames that copy it; the
// login form drawn after it finds the state the drawn background left.
TEST_F(SceneEntryRenderTest, LoginBackgroundCopiedFromItsPictureMatchesTheDrawnOne)
{
    renderer->editResources().loginBackgroundTexture = 5;
    snapshot.screenReveal = 1.0f;
    const auto drawn = drawClearedFrame(false);
    EXPECT_FALSE(renderer->frameState().backgroundCache.holdsPicture());
    const auto first = drawClearedFrame(true);
    EXPECT_TRUE(renderer->frameState().backgroundCache.holdsPicture());
    const auto later = drawClearedFrame(true);
    EXPECT_TRUE(drawn == first);
    EXPECT_TRUE(drawn == later);
    picture.expectRgb(later, 0, 0, {255, 0, 0});
}

// The map's own loading picture in the newer look takes the loading-image slot, and the loading
// screen then shows it in place of the login scene's picture; a refused picture, or a renderer
// of the older look, leaves the slot as it was.
TEST_F(SceneEntryRenderTest, TheMapsLoadingPictureTakesTheLoadingImageSlot)
{
    const auto refusal = [&](const TextureImage& image) -> std::string
    {
        try
        {
            LoadWorldLoadingImage(*renderer, image);
        }
        catch (const std::exception& e)
        {
            return e.what();
        }
        return "accepted";
    };
    const TextureImage green = test::SolidTexture(8, 4, {0, 255, 0, 255});
    EXPECT_EQ("Map-specific loading artwork requires the Ostrel profile", refusal(green));

    SceneResources& resources = renderer->editResources();
    resources.ostrelLayout = true;
    // The loading bar's artwork out of the way (the transparent texel) so the picture shows.
    resources.loadingBarFrameTexture = resources.loadingBarFillTexture = resources.loadingBarMarkerTexture = 6;
    snapshot.loadingScreenShown = true;
    snapshot.loadingMapArt = true;
    const auto at = [&](const std::vector<std::uint8_t>& pixels) {
        const std::uint8_t* p = pixels.data() + (std::size_t{2} * kWidth + 2) * 4;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const auto before = at(draw());
    EXPECT_GT(before[0], 120);
    EXPECT_LT(before[1], 20);

    TextureImage bgra = green;
    bgra.format = Format::B8G8R8A8Unorm;
    TextureImage padded = green;
    padded.base.rowBytes += 4;
    padded.base.bytes.resize(std::size_t{padded.base.rowBytes} * padded.base.rowCount);
    TextureImage shortRows = green;
    shortRows.base.bytes.pop_back();
    TextureImage empty = green;
    empty.height = 0;
    const TextureImage* refused[] = {&bgra, &padded, &shortRows, &empty};
    for (const TextureImage* image : refused)
    {
        EXPECT_EQ("Invalid world loading image", refusal(*image));
    }
    TextureImage wide;
    wide.width = 8193;
    wide.height = 1;
    wide.format = Format::R8G8B8A8Unorm;
    wide.base.rowBytes = 8193 * 4;
    wide.base.rowCount = 1;
    wide.base.bytes.resize(8193 * 4);
    EXPECT_EQ("Invalid world loading image", refusal(wide));
    EXPECT_EQ(4u, StartupArtOf(*renderer, 0).backgroundWidth);
    EXPECT_FALSE(renderer->frameState().backgroundReplaced);

    ASSERT_EQ("accepted", refusal(green));
    EXPECT_TRUE(renderer->frameState().backgroundReplaced);
    EXPECT_EQ(8u, StartupArtOf(*renderer, 0).backgroundWidth);
    const auto after = at(draw());
    EXPECT_FALSE(renderer->frameState().backgroundReplaced);
    EXPECT_LT(after[0], 20);
    EXPECT_GT(after[1], 120);
}

// The pictures the login scene left for their screens go up with the first frame that shows
// their screen, each read once; one that cannot be had stays transparent and its refusal is told;
// a map's own loading picture takes the place of a login picture still left.
TEST_F(SceneEntryRenderTest, PicturesLeftForTheirScreensAreReadByTheFirstFrameThatShowsThem)
{
    using Screen = LaterLoginPicture::Screen;
    const auto build = [&](WorldScene scene)
    {
        gpu.waitIdle();
        renderer->destroy();
        renderer = SceneRenderer::create(*gpu.device, scene, nullptr);
        renderer->editResources().startupLogoTexture = 0;
        renderer->frameState().selectedBackgroundTexture = 4;
    };
    WorldScene scene = SceneEntryRenderLoginScene();
    scene.textures[4] = ClearInterfaceSprite(1, 1);
    scene.textures[5] = ClearInterfaceSprite(256, 256);
    scene.laterLoginPictures = {{4, u"interface\\loading.jpg", 0, 0, Screen::Loading},
                                {1, u"interface\\TA_2D_server.tga", 512, 512, Screen::ServerList},
                                {5, u"interface\\message.tga", 256, 256, Screen::MessageBox}};
    build(scene);
    std::vector<std::u16string> reads;
    std::vector<std::string> told;
    renderer->frameState().loadLaterPicture = [&](const LaterLoginPicture& picture)
    {
        reads.push_back(picture.path);
        if (picture.screen == Screen::MessageBox)
            throw std::runtime_error("Character/scene texture upload budget exceeded");
        return picture.screen == Screen::Loading ? test::SolidTexture(4, 2, {255, 0, 0, 255})
                                                 : test::SolidTexture(512, 512, {0, 200, 0, 255});
    };
    renderer->frameState().laterPictureDiagnostic = [&](const std::string& line) { told.push_back(line); };

    snapshot.splashShown = true;
    snapshot.splashFade = 1.0f;
    draw();
    EXPECT_TRUE(reads.empty());
    EXPECT_EQ(1u, StartupArtOf(*renderer, 0).backgroundWidth);

    // The loading screen reads its picture and draws it on that frame, as the first test's
    // loading screen does; later frames read nothing again.
    snapshot.splashShown = false;
    snapshot.loadingScreenShown = true;
    snapshot.loadingTotal = 2;
    snapshot.loadingDone = 1;
    picture.expectRgb(draw(), 32, 30, {255, 0, 0});
    draw();
    EXPECT_THAT(reads, ::testing::ElementsAre(u"interface\\loading.jpg"));
    EXPECT_EQ(4u, StartupArtOf(*renderer, 0).backgroundWidth);

    snapshot.loadingScreenShown = false;
    snapshot.screenReveal = 1.0f;
    snapshot.serverSelectionShown = true;
    draw();
    EXPECT_EQ(reads.size(), 2u);
    EXPECT_TRUE(renderer->frameState().replacedTextures.empty()); // uploaded with that frame
    EXPECT_FALSE(renderer->gpu().textures[1].staging);

    snapshot.serverSelectionShown = false;
    snapshot.characterDialogKind = 1;
    draw();
    draw();
    EXPECT_EQ(reads.size(), 3u);
    EXPECT_THAT(told, ::testing::ElementsAre("Character/scene texture upload budget exceeded"));
    EXPECT_EQ(256u, renderer->gpu().textures[5].width); // the stand-in stays
    EXPECT_TRUE(renderer->frameState().laterPictures.empty());

    // A map's own picture before the loading screen shows: the login scene's is never read.
    build(scene);
    reads.clear();
    renderer->frameState().loadLaterPicture = [&](const LaterLoginPicture& picture)
    {
        reads.push_back(picture.path);
        return test::SolidTexture(4, 2, {255, 0, 0, 255});
    };
    renderer->editResources().ostrelLayout = true;
    LoadWorldLoadingImage(*renderer, test::SolidTexture(8, 4, {0, 255, 0, 255}));
    snapshot = {};
    snapshot.loadingScreenShown = true;
    draw();
    EXPECT_TRUE(reads.empty());
    EXPECT_EQ(8u, StartupArtOf(*renderer, 0).backgroundWidth);
}

} // namespace
} // namespace native
