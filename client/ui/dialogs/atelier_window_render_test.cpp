#include "client/features/items/dye_window.h"
#include "client/render/front_end_reference_picture.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/render/test_picture.h"
#include "client/ui/dialogs/atelier_window.h"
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

// The smallest scene the renderer takes, with one icon cell for the worn items.
WorldScene AtelierTestScene()
{
    WorldScene scene;
    scene.textures.push_back(test::SolidTexture(4, 4, {0, 0, 255, 255}));
    scene.textures.push_back(test::SolidTexture(512, 512, {128, 128, 128, 255}));
    scene.textures.push_back(test::SolidTexture(64, 64, {170, 150, 90, 255}));
    scene.loginArtwork = {0, 1, 0, 1, 1, 0};
    StaticScenePart part;
    part.vertices = {{0, -9000, 0, 0xFFFFFFFF, 0, 0}, {1, -9000, 0, 0xFFFFFFFF, 1, 0}, {0, -9001, 0, 0xFFFFFFFF, 0, 1}};
    part.indices = {0, 1, 2};
    scene.parts.push_back(part);
    scene.partTextures = {0};
    return scene;
}

class AtelierRenderTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        toolkit = std::make_unique<ModernToolkit>(*gpu.device);
        toolkit->setClock([] { return ModernToolkit::Clock::time_point(std::chrono::seconds(1000)); });
        SceneRendererServices services;
        services.modernInterface = toolkit.get();
        renderer = SceneRenderer::create(*gpu.device, AtelierTestScene(), nullptr, services);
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
        for (const std::uint16_t key : {17 << 8 | 1, 1 << 8 | 1, 60 << 8 | 4})
            icons.itemIcons[key] = {1, 0, 0, 0};
        toolkit->setIconTextures(icons);
    }

    platform::gpu::TestGpu gpu;
    std::unique_ptr<ModernToolkit> toolkit;
    std::unique_ptr<SceneRenderer> renderer;
    test::TestPicture picture;
};

// The view the dye window's logic builds for an upper body with three regions and a sword
// with one, a dye item of three in the bags.
struct AtelierWorld
{
    AuthoritativeInventory inventory;
    DyeWorldFacts facts;
    DyeWindowState state;
    AtelierWorld()
    {
        inventory.initialized = true;
        for (const auto& [slot, type] : {std::pair{1, 17}, std::pair{5, 1}})
        {
            InventoryItem& item = inventory.at(0, slot);
            item.type = static_cast<std::uint8_t>(type);
            item.typeId = 1;
            item.count = 1;
            item.occupied = true;
        }
        InventoryItem& dye = inventory.at(1, 0);
        dye.type = 60;
        dye.typeId = 4;
        dye.count = 3;
        dye.occupied = true;
        facts.inventory = &inventory;
        facts.features = kDyeFeature | kDyeItemFeature;
        facts.nowMs = 50'000;
        facts.width = 800;
        facts.height = 1140;
        facts.ownColours[1] = {0x01802020u, 0, 0};
        facts.regionMask = [](std::uint8_t slot) -> std::uint8_t { return slot == 1 ? 7 : slot == 5 ? 1 : 0; };
        facts.itemName = [](std::uint16_t key)
        { return key == (60 << 8 | 4) ? std::u16string(u"Rose Dye") : std::u16string(u"Demo Tunic"); };
        state.part = 1;
    }
};

// The atelier in free-colour mode (a part being edited, recent colours) above the same window
// in dye-item mode with its rolled colours, one chosen.
TEST_F(AtelierRenderTest, FreeColourAndDyeItemModes)
{
    constexpr std::uint32_t kWidth = 800, kHeight = 1140;
    begin(kWidth, kHeight);
    AtelierWorld free;
    ToggleDyeWindow(free.state, free.facts);
    free.state.region = 1;
    free.state.hue = 210;
    free.state.saturation = 0.8f;
    free.state.value = 0.9f;
    free.state.chosen[1] = DyeColourWord(HsvToRgbBytes(210, 0.8f, 0.9f));
    free.state.recent = {{168, 18, 40}, {28, 110, 220}, {212, 175, 106}};
    free.state.offsetY = -(static_cast<std::int32_t>(kHeight) - kAtelierHeight) / 2 + 8;
    DyeWindowView view = BuildDyeWindowView(free.state, free.facts, 14 + 340, 8 + 300);
    EXPECT_EQ(view.originY, 8);
    EXPECT_TRUE(view.applyEnabled);
    ASSERT_TRUE(DrawAtelierWindow(*toolkit, renderer.get(), *gpu.list, view, kWidth, kHeight));

    AtelierWorld item;
    (void)UseDyeItem(item.state, item.facts, MakeInventoryAddress(1, 0));
    DyeItemReply choices;
    choices.opcode = kOpcodeDyeItemChoices;
    for (std::size_t j = 0; j < kDyeChoiceCount; ++j)
        choices.choices[j] = DyeChoice{static_cast<std::uint8_t>(j < 7), 220,
                                       {static_cast<std::uint8_t>(25 * j), 90, static_cast<std::uint8_t>(250 - 20 * j)}};
    DyeItemReply fits;
    fits.opcode = kOpcodeDyeItemFits;
    fits.success = true;
    UpdateDyeWindow(item.state, item.facts, {}, {}, 0, nullptr);
    UpdateDyeWindow(item.state, item.facts, {}, {choices, fits}, 0, nullptr);
    item.state.choice = 2;
    item.state.offsetY = (static_cast<std::int32_t>(kHeight) - kAtelierHeight) / 2 - 8;
    view = BuildDyeWindowView(item.state, item.facts, -1, -1);
    EXPECT_EQ(view.originY, static_cast<std::int32_t>(kHeight) - kAtelierHeight - 8);
    EXPECT_TRUE(view.dyeItemMode && view.applyEnabled);
    ASSERT_TRUE(DrawAtelierWindow(*toolkit, renderer.get(), *gpu.list, view, kWidth, kHeight));
    test::ExpectMatchesReference("atelier_free_colour_dye_item", picture.read(gpu), kWidth, kHeight,
                                 KORVAN_DIALOG_REFERENCES);
}

// The floor shadow stands where the preview frames the model: a kind-3 model's smaller base
// lifts it with the zoom as it lifts the model.
TEST_F(AtelierRenderTest, FloorShadowFollowsTheModelKind)
{
    constexpr std::uint32_t kWidth = 800, kHeight = 1140;
    begin(kWidth, kHeight);
    AtelierWorld world;
    ToggleDyeWindow(world.state, world.facts);
    DyeWindowView view = BuildDyeWindowView(world.state, world.facts, -1, -1);
    view.zoom = 1.2f;
    view.framingFactor = 1;
    view.originX = 14;
    std::array<std::int32_t, 2> tops{8, 580};
    for (const std::uint8_t kind : {0, 3})
    {
        view.originY = tops[kind == 0 ? 0 : 1];
        ASSERT_TRUE(DrawAtelierWindow(*toolkit, renderer.get(), *gpu.list, view, kWidth, kHeight,
                                      std::nullopt, kind));
    }
    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    // Kind 0: the shadow's top edge at 459.2 - 15.6 = 443.6; kind 3 at 454 - 15.6 = 438.4.
    const auto pixel = [&](std::int32_t top)
    {
        const std::size_t at = (static_cast<std::size_t>(top + 440) * kWidth + 14 + 166) * 4;
        return std::array<std::uint8_t, 3>{rgba[at], rgba[at + 1], rgba[at + 2]};
    };
    EXPECT_NE(pixel(tops[0]), pixel(tops[1]));
}

// Hover is tested in window coordinates: away from the viewport's corner, the pointer over the
// first equipment cell and the preview panel lights those two and no other cell.
TEST_F(AtelierRenderTest, HoverFollowsThePointerWhereverTheWindowStands)
{
    constexpr std::uint32_t kWidth = 1000, kHeight = 700;
    begin(kWidth, kHeight);
    auto now = ModernToolkit::Clock::time_point(std::chrono::seconds(2000));
    toolkit->setClock([&now] { return now; });
    AtelierWorld world;
    ToggleDyeWindow(world.state, world.facts);
    DyeWindowView view = BuildDyeWindowView(world.state, world.facts, -1, -1);
    view.originX = 120;
    view.originY = 80;
    for (DyePlaceView& place : view.slots)
        place.worn = true;
    view.mouseX = view.originX + 332 + 25; // the middle of cell 0
    view.mouseY = view.originY + 78 + 25;
    for (int frame = 0; frame < 2; ++frame) // the window's first frame has no time step
    {
        now += std::chrono::milliseconds(100);
        ASSERT_TRUE(DrawAtelierWindow(*toolkit, renderer.get(), *gpu.list, view, kWidth, kHeight));
    }
    (void)picture.read(gpu);
    EXPECT_GT(toolkit->widgetValue(WidgetAnimationKey(kAtelierWindowId, 16)), 0.5f);
    for (std::uint32_t cell = 1; cell < kDyePlaceCount; ++cell)
        EXPECT_EQ(toolkit->widgetValue(WidgetAnimationKey(kAtelierWindowId, 16 + cell)), 0.0f) << cell;
    EXPECT_EQ(toolkit->widgetValue(WidgetAnimationKey(kAtelierWindowId, 96)), 0.0f); // the preview panel
}

TEST(AtelierPreview, FramingFollowsZoomAndPlace)
{
    DyeWindowView view;
    view.slots[8].slot = 14;
    view.selectedSlot = 8; // the pet
    view.zoom = 1;
    PreviewFraming framing = FramePreview(view, 0);
    EXPECT_FLOAT_EQ(framing.originX, 166);
    EXPECT_FLOAT_EQ(framing.petX, 266);
    view.zoom = 2.4f;
    framing = FramePreview(view, 0);
    EXPECT_FLOAT_EQ(framing.originX, -74);
    EXPECT_FLOAT_EQ(framing.petX, 166);
    view.slots[4].slot = 4;
    view.selectedSlot = 4; // the boots
    view.framingFactor = 0.2f;
    view.zoom = 9; // kept at 2.4
    framing = FramePreview(view, 0);
    EXPECT_NEAR(framing.originY - 428, 43.68f, 1e-3f);
    EXPECT_FLOAT_EQ(FramePreview(view, 3).base, 130);
    // The shadow fades out as the character grows toward the panel's edges.
    view.zoom = 1;
    view.framingFactor = 1;
    EXPECT_FLOAT_EQ(AtelierShadowFactor(FramePreview(view, 0)), 1.0f);
    view.selectedSlot = 8;
    view.zoom = 2.4f;
    EXPECT_FLOAT_EQ(AtelierShadowFactor(FramePreview(view, 0)), 0.0f);
    // The model's origin lands on its framed place in the target: (originX + 90, 532 - originY)
    // target pixels from the bottom left, whatever the turn.
    view.selectedSlot = -1;
    view.zoom = 1;
    const auto m = AtelierPreviewProjection(FramePreview(view, 0), 90);
    EXPECT_NEAR((m[3][0] + 1) * 256, 166 + 90, 1e-3);
    EXPECT_NEAR((m[3][1] + 1) * 256, 532 - 428, 1e-3);
    EXPECT_NEAR(m[0][0], 0, 1e-6); // a quarter turn puts x into depth
}

} // namespace
} // namespace native
