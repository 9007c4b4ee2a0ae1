// The login and world interface pictures as a built scene carries them, drawn as the windows
// draw them (textured quads through the overlay pipeline) and compared with references this
// build made (KORVAN_UPDATE_REFERENCES=1 rewrites them; check new ones by eye).

#include "client/render/front_end_reference_picture.h"
#include "client/render/gpu_utilities.h"
#include "client/render/login_pipelines.h"
#include "client/render/scene_textures.h"
#include "client/render/test_picture.h"
#include "client/render/textured_quad.h"
#include "client/world/login_scene_artwork.h"
#include "client/world/memory_game_data_test_support.h"
#include "client/world/scene_builder.h"
#include "client/world/scene_loader_support.h"
#include "tools/fixtures/scene_assets_writer.h"
#include "tools/fixtures/world_writers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

namespace native
{
namespace
{

using namespace platform::gpu;

// One picture to draw: which scene texture, and its place and size in the same units as the width
// and height given to draw.
struct Sprite
{
    std::uint32_t texture; // index into the scene's textures
    float x, y, width, height;
};

// Fixture for both picture tests. SetUp builds the overlay pipeline, a unit quad and a shader
// visible descriptor heap; draw fills the heap, renders the sprites and reads the picture back;
// TearDown fails the test if the GPU layer reported anything.
class InterfaceArtworkPictureTest : public ::testing::Test
{
  protected:
    // Limit on the sprites of one draw, since a sprite takes a descriptor of its own; the tests
    // use eight and seven.
    static constexpr std::uint32_t kSlots = 32;

    void SetUp() override
    {
        shaders = LoginShaders::CompileAll();
        root = test::CreateUnskinnedRootSignature(*gpu.device);
        GraphicsPipelineStateDesc d;
        d.rootSignature = root.get();
        d.vs = &shaders.vertex("VSMain", false);
        d.ps = &shaders.pixel("PSOverlay");
        d.inputLayout = BaseInputLayout();
        // The sprites are flat layers: without culling the winding of the quad does not matter,
        // and without depth a later sprite covers an earlier one.
        d.rasterizer.cullMode = CullMode::None;
        d.depthStencil.depthEnable = false;
        d.depthStencil.depthWrite = false;
        d.blend[0].blendEnable = true;
        d.blend[0].srcBlend = Blend::SrcAlpha;
        d.blend[0].destBlend = Blend::InvSrcAlpha;
        // The alpha channel takes the source whole, so coverage adds up: 0.5 over 0.5 gives 0.5 +
        // 0.5 * 0.5 = 0.75.
        d.blend[0].srcBlendAlpha = Blend::One;
        d.blend[0].destBlendAlpha = Blend::InvSrcAlpha;
        d.rtvFormats[0] = Format::R8G8B8A8Unorm;
        ASSERT_EQ(kOk, gpu.device->createGraphicsPipelineState(d, overlay));

        // Position and texture coordinate run together from 0 to 1, so a quad stretched to a
        // sprite's size shows its picture once.
        const StaticSceneVertex corners[] = {
            {0, 0, 0, ~0u, 0, 0}, {1, 0, 0, ~0u, 1, 0}, {1, 1, 0, ~0u, 1, 1}, {0, 1, 0, ~0u, 0, 1}};
        // Two triangles that share the diagonal from corner 0 to corner 2.
        const std::uint32_t indices[] = {0, 1, 2, 0, 2, 3};
        std::vector<std::uint8_t> v(sizeof corners), i(sizeof indices);
        std::memcpy(v.data(), corners, sizeof corners);
        std::memcpy(i.data(), indices, sizeof indices);
        mesh = CreateStaticMeshBuffers(*gpu.device, v, i);
        ASSERT_EQ(kOk, gpu.device->createDescriptorHeap({DescriptorHeapType::CbvSrvUav, kSlots, true}, heap));
        increment = gpu.device->descriptorHandleIncrementSize(DescriptorHeapType::CbvSrvUav);
        // quad borrows the heap and the pipeline as plain pointers, so both members have to live
        // as long as it draws.
        quad.descriptors.sceneHeap = heap.get();
        quad.descriptors.descriptorIncrement = increment;
        quad.overlayPipeline = overlay.get();
        quad.unitQuadVertices = mesh.vertexView;
        quad.unitQuadIndices = mesh.indexView;
    }

    void TearDown() override
    {
        // Waits before the fixture's members are destroyed, as the GPU may still use them until
        // then.
        gpu.waitIdle();
        EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
    }

    // Uploads each sprite's texture into its own slot and draws the sprites over a dark ground.
    std::vector<std::uint8_t> draw(const WorldScene& scene, const std::vector<Sprite>& sprites, std::uint32_t width,
                                   std::uint32_t height)
    {
        for (std::uint32_t slot = 0; slot < sprites.size(); ++slot)
        {
            // Descriptor n lies n * increment bytes behind the heap's start, so a sprite and its
            // descriptor share one index. A texture index the scene lacks makes at() throw.
            textures.push_back(CreateSceneTexture(*gpu.device, scene.textures.at(sprites[slot].texture),
                                                  {heap->cpuStart().ptr + slot * std::uintptr_t(increment)}));
            // Recorded before the picture begins, so the copies come ahead of the draws that
            // sample the textures.
            RecordTextureUpload(*gpu.list, textures.back());
        }
        picture.create(*gpu.device, width, height, false);
        picture.begin(*gpu.list, {0.1f, 0.12f, 0.16f, 1});
        gpu.list->setGraphicsRootSignature(*root);
        gpu.list->iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
        // Nothing has been bound for these quads yet, so the record of the last heap starts empty.
        quad.descriptors.lastBoundHeap = nullptr;
        for (std::uint32_t slot = 0; slot < sprites.size(); ++slot)
        {
            const Sprite& s = sprites[slot];
            DrawTexturedQuad(quad, *gpu.list, slot, s.x, s.y, s.width, s.height, width, height, {1, 1, 0, 0},
                             {1, 1, 1, 1}, nullptr, nullptr, 0.0f, false);
        }
        // The pixels can be read only once the GPU has finished the recorded list.
        gpu.runAndWait();
        return picture.read(gpu);
    }

    TestGpu gpu;
    LoginShaders shaders;
    std::unique_ptr<RootSignature> root;
    std::unique_ptr<PipelineState> overlay;
    StaticMeshBuffers mesh;
    std::unique_ptr<DescriptorHeap> heap;
    std::uint32_t increment = 0;
    QuadRenderer quad;
    // Kept as a member because the recorded copies and draws need the textures until the GPU has
    // run them.
    std::vector<PendingTextureUpload> textures;
    test::TestPicture picture;
};

TEST_F(InterfaceArtworkPictureTest, LoginSceneArtworkWithAMissingLoadingPicture)
{
    WorldFile world = fixtures::SampleDungeonWorld();
    auto files = fixtures::SampleSceneAssets(world, u"world\\login3.wld");
    files.erase(u"interface\\loading.jpg");
    files.erase(u"interface\\cancel_button.tga");
    const auto data = test::MakeGameData(std::move(files));
    WorldScene scene =
        BuildWorldScene(*data, u"world\\login3.wld", WorldDescription{world}, false, {0, 0, 0}, {});
    // Changes the scene in place, which is why it is not const here, and has to run before the
    // artwork indices are read into the sprite list.
    LoadLaterLoginPictures(*data, scene); // as the screens that show them read them
    // Panel, title logo, OK button, the cancel button's transparent stand-in, the check box, the
    // message box, the bottom logo and the 1 x 1 transparent loading picture.
    const std::vector<Sprite> sprites = {
        {scene.loginArtwork[0], 8, 8, 96, 96},         {scene.loginArtwork[2], 112, 8, 128, 64},
        {scene.loginArtwork[3], 112, 80, 48, 48},      {scene.loginArtwork[4], 168, 80, 48, 48},
        {scene.loginArtwork[5], 224, 80, 16, 16},      {scene.messageInterface[0], 8, 112, 64, 64},
        {scene.furtherArtwork[0], 80, 136, 128, 48},   {scene.furtherArtwork[1], 216, 136, 32, 48},
    };
    test::ExpectMatchesReference("interface_artwork_login", draw(scene, sprites, 256, 192), 256, 192);
}

TEST_F(InterfaceArtworkPictureTest, WorldInterfaceArtworkWithStandInsForMissingPictures)
{
    WorldFile world = fixtures::SampleDungeonWorld();
    // Cleared before the sample assets are made from the world, so the assets and the description
    // agree on the sky names.
    world.contents->skyNames = {};
    auto files = fixtures::SampleSceneAssets(world, u"world\\7.wld");
    // merge keeps an entry already in files when both sets hold the same name.
    files.merge(fixtures::SampleWorldInterfaceArtwork(u"7"));
    const WorldScene scene = BuildWorldScene(*test::MakeGameData(std::move(files)), u"world\\7.wld",
                                             WorldDescription{world}, true, {1, 0, 1}, {});
    // Stops the test here, since the next line dereferences the artwork.
    ASSERT_TRUE(scene.interfaceArtwork);
    const WorldInterfaceArtwork& art = *scene.interfaceArtwork;
    // at() throws on a name the artwork lacks, so a misspelt name fails the test instead of
    // drawing another picture.
    const auto named = [&](const char16_t* name) { return art.pictures.at(name); };
    // The status bar as stored, the chat window brought to its sprite size, the missing
    // inventory as a transparent stand-in, the invasion icon from the alert folder, the
    // portrait mask, the minimap and the reward bar.
    ASSERT_TRUE(art.minimap);
    const std::vector<Sprite> sprites = {
        {named(u"main_stats_bar_bg.tga"), 8, 8, 128, 64},   {named(u"chat.tga"), 144, 8, 104, 52},
        {named(u"inven.tga"), 8, 80, 48, 96},              {named(u"invasionUI_Icon.tga"), 64, 80, 64, 16},
        {art.portraitMask, 64, 104, 64, 64},               {*art.minimap, 136, 72, 112, 112},
        {named(u"reward_item_bar.tga"), 8, 176, 128, 12},
    };
    test::ExpectMatchesReference("interface_artwork_world", draw(scene, sprites, 256, 192), 256, 192);
}

} // namespace
} // namespace native
