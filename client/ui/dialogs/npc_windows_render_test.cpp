#include "client/render/front_end_reference_picture.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/render/test_picture.h"
#include "client/ui/dialogs/npc_windows.h"
#include "client/ui/modern/item_icon_drawing.h"
#include "client/ui/modern/modern_toolkit.h"
#include "client/world/world_scene.h"
#include "platform/gpu/test_gpu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace native
{
namespace
{

// The smallest scene the renderer takes, with a plain icon sheet of four coloured cells.
WorldScene NpcWindowTestScene()
{
    WorldScene scene;
    scene.textures.push_back(test::SolidTexture(4, 4, {0, 0, 255, 255}));
    scene.textures.push_back(test::SolidTexture(512, 512, {128, 128, 128, 255}));
    std::vector<std::uint8_t> sheet(64 * 64 * 4);
    for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = 0; x < 64; ++x)
        {
            std::uint8_t* p = &sheet[(y * 64 + x) * 4];
            const std::uint32_t cell = (y / 32) * 2 + x / 32;
            p[0] = static_cast<std::uint8_t>(80 + 50 * cell);
            p[1] = static_cast<std::uint8_t>(200 - 40 * cell);
            p[2] = static_cast<std::uint8_t>(60 + 30 * cell);
            p[3] = 255;
        }
    scene.textures.push_back(RgbaTextureImage(64, 64, std::move(sheet)));
    scene.loginArtwork = {0, 1, 0, 1, 1, 0};
    StaticScenePart part;
    part.vertices = {{0, -9000, 0, 0xFFFFFFFF, 0, 0}, {1, -9000, 0, 0xFFFFFFFF, 1, 0}, {0, -9001, 0, 0xFFFFFFFF, 0, 1}};
    part.indices = {0, 1, 2};
    scene.parts.push_back(part);
    scene.partTextures = {0};
    return scene;
}

InventoryItem NpcTestItem(std::uint8_t type, std::uint8_t count)
{
    InventoryItem item;
    item.type = type;
    item.typeId = 1;
    item.count = count;
    item.occupied = true;
    return item;
}

class NpcWindowsRenderTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        toolkit = std::make_unique<ModernToolkit>(*gpu.device);
        toolkit->setClock([] { return ModernToolkit::Clock::time_point(std::chrono::seconds(1000)); });
        SceneRendererServices services;
        services.modernInterface = toolkit.get();
        renderer = SceneRenderer::create(*gpu.device, NpcWindowTestScene(), nullptr, services);
    }
    void TearDown() override
    {
        gpu.waitIdle();
        EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
        renderer->destroy();
    }
    void begin(std::uint32_t width, std::uint32_t height)
    {
        picture.create(*gpu.device, width, height);
        picture.begin(*gpu.list, {0.08f, 0.1f, 0.12f, 1});
        renderer->bindSceneRoot(*gpu.list);
        for (LoginTexture& texture : renderer->gpu().textures)
        {
            if (!texture.resource)
                continue;
            PendingTextureUpload upload;
            upload.texture = std::move(texture.resource);
            upload.staging = std::move(texture.staging);
            upload.footprints = texture.footprints;
            RecordTextureUpload(*gpu.list, upload);
            texture.resource = std::move(upload.texture);
            texture.staging = std::move(upload.staging);
        }
        InterfaceIconTextures icons;
        icons.loaded = true;
        icons.white = renderer->gpu().layout.white;
        icons.textures = {{u"01.dds", 2}};
        icons.itemIcons[1 << 8 | 1] = {1, 0, 0, 0};
        icons.itemIcons[25 << 8 | 1] = {1, 1, 0, 0};
        icons.itemIcons[37 << 8 | 1] = {1, 0, 1, 0};
        toolkit->setIconTextures(icons);
    }

    platform::gpu::TestGpu gpu;
    std::unique_ptr<ModernToolkit> toolkit;
    std::unique_ptr<SceneRenderer> renderer;
    test::TestPicture picture;
};

// A trade with both sides' offers, the partner ready, and the money entry open over it; then
// the duel's form of the window beside it (no ready button, OK at x 66).
TEST_F(NpcWindowsRenderTest, TradeAndDuelWindows)
{
    constexpr std::uint32_t kWidth = 440, kHeight = 500;
    begin(kWidth, kHeight);
    TradeWindowView view;
    view.open = true;
    view.x = 6;
    view.y = 5;
    view.partnerName = u"Brin";
    view.ownName = u"Aria";
    view.partnerOffers[0] = NpcTestItem(1, 1);
    view.partnerOffers[5] = NpcTestItem(25, 3);
    view.ownOffers[2] = NpcTestItem(37, 1);
    view.partnerMoney = 1500;
    view.ownMoney = 300;
    view.partnerReady = true;
    view.ownReady = true;
    view.readyState = 1;
    view.mouseX = -1;
    view.mouseY = -1;
    ASSERT_TRUE(DrawModernDuelTradeWindow(*toolkit, renderer.get(), *gpu.list, view, kWidth, kHeight));
    TradeWindowView duel = view;
    duel.x = 226;
    duel.extended = true;
    duel.partnerAccepted = true;
    duel.moneyPopupOpen = true;
    duel.moneyPopupX = 230;
    duel.moneyPopupY = 340;
    duel.moneyFocus = true;
    duel.moneyText = "4000";
    ASSERT_TRUE(DrawModernDuelTradeWindow(*toolkit, renderer.get(), *gpu.list, duel, kWidth, kHeight));
    duel.open = false;
    EXPECT_FALSE(DrawModernDuelTradeWindow(*toolkit, renderer.get(), *gpu.list, duel, kWidth, kHeight));

    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    test::ExpectMatchesReference("npc_trade_duel", rgba, kWidth, kHeight, KORVAN_DIALOG_REFERENCES);
}

// The remake look with three inputs, the result and its glow, a described NPC and a scrolled
// description; the creation look with its red vial placeholder below it.
TEST_F(NpcWindowsRenderTest, RemakeAndCreationWindows)
{
    constexpr std::uint32_t kWidth = 520, kHeight = 880;
    begin(kWidth, kHeight);
    CombinationWindowView remake;
    remake.open = true;
    remake.remake = true;
    remake.x = 6;
    remake.y = 4;
    remake.randomState = 1;
    remake.scrollBar = {6 + 228, 4 + 82, 167, 0, 0, 20, 90};
    remake.texts = {{u"Lake Keeper", 6 + 65 + 44, 4 + 58, 0xFFFFCF73}};
    for (std::int32_t i = 0; i < 10; ++i)
        remake.texts.push_back({u"Three alike make one anew.", 6 + 26, 4 + 92 + 16 * i, 0xFFFFFFFF});
    remake.outlinedTexts = {{u"Smithing", 6 + 65 + 50, 4 + 19, 0xFFFFFFFF}};
    for (const auto& [x, y] : std::vector<std::pair<std::int32_t, std::int32_t>>{{290, 124}, {360, 124}, {429, 124}, {360, 284}})
        remake.placedItems.push_back({NpcTestItem(1, 1), 6 + x, 4 + y, 0xFFFFFFFF});
    remake.flareShown = true;
    remake.flareX = 6 + 325;
    remake.flareY = 4 + 249;
    remake.flareAlpha = 150;
    remake.mouseX = -1;
    remake.mouseY = -1;
    ASSERT_TRUE(DrawModernCreationItemWindow(*toolkit, renderer.get(), nullptr, *gpu.list, remake, kWidth, kHeight));

    CombinationWindowView creation;
    creation.open = true;
    creation.x = 6;
    creation.y = 440;
    creation.randomState = 3;
    creation.scrollBar = {6 + 228, 440 + 82, 167, 0, 0, 0, 129};
    creation.texts = {{u"Lake Keeper", 6 + 65 + 44, 440 + 58, 0xFFFFCF73}};
    InventoryItem vial;
    vial.type = 0x65;
    vial.typeId = 0x08;
    vial.occupied = true;
    creation.placedItems = {{NpcTestItem(25, 2), 6 + 360, 440 + 74, 0xFFFFFFFF}, {vial, 6 + 360, 440 + 165, 0xFFFF0000}};
    creation.mouseX = -1;
    creation.mouseY = -1;
    ASSERT_TRUE(DrawModernCreationItemWindow(*toolkit, renderer.get(), nullptr, *gpu.list, creation, kWidth, kHeight));
    creation.open = false;
    EXPECT_FALSE(DrawModernCreationItemWindow(*toolkit, renderer.get(), nullptr, *gpu.list, creation, kWidth, kHeight));

    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    test::ExpectMatchesReference("npc_remake_creation", rgba, kWidth, kHeight, KORVAN_DIALOG_REFERENCES);
}

} // namespace
} // namespace native

namespace native
{
namespace
{

// The greeting form with its two default buttons (the second disabled) and a long text with its
// scroll bar, and the option form of an item-service merchant with one disabled option.
TEST_F(NpcWindowsRenderTest, TalkDialogGreetingAndOptions)
{
    constexpr std::uint32_t kWidth = 530, kHeight = 400;
    begin(kWidth, kHeight);
    NpcTalkView greeting;
    greeting.open = true;
    greeting.x = 6;
    greeting.y = 6;
    greeting.firstButtonState = 1;
    greeting.secondButtonState = 3;
    greeting.scrollThumbOffset = 0;
    greeting.scrollThumbLength = 120;
    greeting.outlinedTexts = {{u"Merchant", 6 + 65 + 53, 6 + 19, 0xFFFFFFFF}};
    greeting.texts = {{u"Lake Keeper", 6 + 65 + 44, 6 + 58, 0xFFFFCF73}};
    for (std::int32_t i = 0; i < 12; ++i)
        greeting.texts.push_back({u"Welcome to the lake, traveller.", 6 + 23, 6 + 94 + 18 * i, 0xFFFFFFFF});
    greeting.texts.push_back({u"Trade", 6 + 53 + 17, 6 + 336 + 6, 0xFFFFFFFF});
    greeting.texts.push_back({u"Quest", 6 + 145 + 17, 6 + 336 + 6, 0xFF93918C});
    ASSERT_TRUE(DrawModernNpcTalkDialog(*toolkit, renderer.get(), nullptr, *gpu.list, greeting, -1, -1, kWidth, kHeight));

    NpcTalkView options = greeting;
    options.x = 270;
    options.texts = {{u"Smith", 270 + 65 + 62, 6 + 58, 0xFFFFCF73},
                     {u"Bring me three alike.", 270 + 23, 6 + 94, 0xFFFFFFFF},
                     {u"Refine", 270 + 23 + 27, 6 + 316 + 6, 0xFFFFFFFF},
                     {u"Remake", 270 + 136 + 24, 6 + 316 + 6, 0xFFFFFFFF},
                     {u"Create", 270 + 23 + 27, 6 + 348 + 6, 0xFF93918C}};
    options.options = {{270 + 23, 6 + 316, false, 0}, {270 + 136, 6 + 316, false, 1}, {270 + 23, 6 + 348, false, 3}};
    options.scrollThumbLength = 0;
    ASSERT_TRUE(DrawModernNpcTalkDialog(*toolkit, renderer.get(), nullptr, *gpu.list, options, -1, -1, kWidth, kHeight));
    options.open = false;
    EXPECT_FALSE(DrawModernNpcTalkDialog(*toolkit, renderer.get(), nullptr, *gpu.list, options, -1, -1, kWidth, kHeight));

    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    test::ExpectMatchesReference("npc_talk_dialog", rgba, kWidth, kHeight, KORVAN_DIALOG_REFERENCES);
}

} // namespace
} // namespace native
