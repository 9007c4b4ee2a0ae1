#include "client/render/front_end_reference_picture.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/render/test_picture.h"
#include "client/ui/dialogs/basic_actions_drawing.h"
#include "client/ui/dialogs/skill_windows.h"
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

// The smallest scene the renderer takes, with a skill icon page of sixteen by sixteen cells in
// four colours (each 8 x 8 pixels, drawn at 32).
WorldScene SkillWindowTestScene()
{
    WorldScene scene;
    scene.textures.push_back(test::SolidTexture(4, 4, {0, 0, 255, 255}));
    scene.textures.push_back(test::SolidTexture(512, 512, {128, 128, 128, 255}));
    std::vector<std::uint8_t> page(128 * 128 * 4);
    for (std::uint32_t y = 0; y < 128; ++y)
        for (std::uint32_t x = 0; x < 128; ++x)
        {
            std::uint8_t* p = &page[(y * 128 + x) * 4];
            const std::uint32_t cell = ((y / 8) * 16 + x / 8) % 4;
            const bool edge = x % 8 == 0 || y % 8 == 0;
            p[0] = static_cast<std::uint8_t>(edge ? 20 : 70 + 55 * cell);
            p[1] = static_cast<std::uint8_t>(edge ? 20 : 210 - 45 * cell);
            p[2] = static_cast<std::uint8_t>(edge ? 20 : 90 + 40 * cell);
            p[3] = 255;
        }
    scene.textures.push_back(RgbaTextureImage(128, 128, std::move(page)));
    scene.loginArtwork = {0, 1, 0, 1, 1, 0};
    StaticScenePart part;
    part.vertices = {{0, -9000, 0, 0xFFFFFFFF, 0, 0}, {1, -9000, 0, 0xFFFFFFFF, 1, 0}, {0, -9001, 0, 0xFFFFFFFF, 0, 1}};
    part.indices = {0, 1, 2};
    scene.parts.push_back(part);
    scene.partTextures = {0};
    return scene;
}

class SkillWindowsRenderTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        toolkit = std::make_unique<ModernToolkit>(*gpu.device);
        toolkit->setClock([] { return ModernToolkit::Clock::time_point(std::chrono::seconds(1000)); });
        SceneRendererServices services;
        services.modernInterface = toolkit.get();
        renderer = SceneRenderer::create(*gpu.device, SkillWindowTestScene(), nullptr, services);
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
        icons.skillArtworkLoaded = true;
        icons.skillPages = {2, 2, 2};
        icons.tipBox = 1;
        // The skill page stands in for the basic actions' sheet too.
        icons.textures[u"icon\\icon_sub.tga"] = 2;
        toolkit->setIconTextures(icons);
    }

    platform::gpu::TestGpu gpu;
    std::unique_ptr<ModernToolkit> toolkit;
    std::unique_ptr<SceneRenderer> renderer;
    test::TestPicture picture;
};

SkillRowView SkillPictureRow(std::uint16_t id, std::u16string name, std::uint8_t level, bool active,
                             std::u16string cooldown)
{
    SkillRowView row;
    row.skillId = id;
    row.icon = id;
    row.shownLevel = level;
    row.name = std::move(name);
    row.learned = true;
    row.active = active;
    row.cooldownText = std::move(cooldown);
    row.remainingMs = row.cooldownText.empty() ? 0 : 5000;
    row.nextLevel = level < 15 ? static_cast<std::uint8_t>(level + 1) : 0;
    row.pointCost = 2;
    row.canLearn = level < 5;
    return row;
}

// The skill window with four learned skills, one cooling down and one passive, learn buttons
// (the third one's disabled, the last level without one), the second row under the pointer and more entries than rows (the scroll mark); beside it the effect bar
// (three beneficial icons, one blinking, and a harmful one that has just started) and the cast
// bar half done.
TEST_F(SkillWindowsRenderTest, SkillWindowEffectBarAndCastBar)
{
    constexpr std::uint32_t kWidth = 860, kHeight = 620;
    begin(kWidth, kHeight);
    SkillWindowView window;
    window.open = true;
    window.x = 10;
    window.y = 10;
    window.entryCount = 12;
    window.firstEntry = 3;
    window.skillPoints = 7;
    window.pointsText = u"  7 Skill points";
    window.pointsWord = u"Skill points";
    window.hoverRow = 1;
    window.rows = {SkillPictureRow(1, u"Cleave", 3, true, u""), SkillPictureRow(6, u"Fire Arrow", 1, true, u"01:02"),
                   SkillPictureRow(18, u"Thick Hide", 5, false, u""), SkillPictureRow(35, u"War Cry", 15, true, u"")};
    ASSERT_TRUE(DrawSkillWindow(*toolkit, renderer.get(), *gpu.list, window, 60, 160, kWidth, kHeight));

    EffectBarView bar;
    bar.x = 800;
    bar.y = 40;
    bar.pulse = 0.45f;
    const auto icon = [](std::uint16_t id, std::int32_t x, std::int32_t y, std::uint32_t remaining, bool harmful,
                         bool blink, std::int32_t flash)
    {
        EffectBarIcon i;
        i.skillId = id;
        i.icon = id;
        i.level = 1;
        i.x = x;
        i.y = y;
        i.duration = 60000;
        i.remaining = remaining;
        i.harmful = harmful;
        i.blink = blink;
        i.flash = flash;
        return i;
    };
    bar.icons = {icon(2, 800, 40, 45000, false, false, 1200), icon(3, 763, 40, 25000, false, true, 1200),
                 icon(4, 726, 40, 7200000, false, false, 1200), icon(9, 800, 140, 8000, true, false, 300)};
    bar.icons.back().condition = 4; // damage over time: framed and barred in its colour
    ASSERT_TRUE(DrawEffectBar(*toolkit, renderer.get(), *gpu.list, bar, std::nullopt, -1, -1, kWidth, kHeight));
    bar.castShown = true;
    bar.castDuration = 2000;
    bar.castRemaining = 1200;
    bar.castName = u"Fire Arrow";
    ASSERT_TRUE(DrawCastBar(*toolkit, renderer.get(), *gpu.list, bar, {}, kWidth, kHeight));

    window.open = false;
    EXPECT_FALSE(DrawSkillWindow(*toolkit, renderer.get(), *gpu.list, window, 0, 0, kWidth, kHeight));
    EXPECT_FALSE(
        DrawEffectBar(*toolkit, renderer.get(), *gpu.list, EffectBarView{}, std::nullopt, -1, -1, kWidth, kHeight));
    EXPECT_FALSE(DrawCastBar(*toolkit, renderer.get(), *gpu.list, EffectBarView{}, {}, kWidth, kHeight));

    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    test::ExpectMatchesReference("skill_window_effect_bar", rgba, kWidth, kHeight, KORVAN_DIALOG_REFERENCES);
}

// With the condition badges (the skill page stands in for their atlas): a settled harmful
// effect wears its badge at its top-right corner, one that began 500 ms ago flies its badge,
// large, in the middle of the screen with the condition's name under it, and a fixed effect is
// framed in coral and lit by the flash colour.
TEST_F(SkillWindowsRenderTest, ConditionBadgesFlyInAndFixedEffectsFlash)
{
    constexpr std::uint32_t kWidth = 640, kHeight = 480;
    begin(kWidth, kHeight);
    EffectBarView bar;
    bar.flashColour = 0x7FFFFFFF;
    const auto icon = [](std::int32_t x, std::int32_t condition, std::int32_t flash, bool fixed)
    {
        EffectBarIcon i;
        i.icon = 5;
        i.level = 1;
        i.x = x;
        i.y = 60;
        i.duration = 10000;
        i.remaining = 3400;
        i.harmful = true;
        i.condition = condition;
        i.flash = flash;
        i.fixed = fixed;
        return i;
    };
    bar.icons = {icon(560, 4, 1200, false), icon(500, 9, 500, false), icon(440, -1, 1200, true)};
    ASSERT_TRUE(DrawEffectBar(*toolkit, renderer.get(), *gpu.list, bar, 2u, -1, -1, kWidth, kHeight));

    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    test::ExpectMatchesReference("effect_bar_condition_badges", rgba, kWidth, kHeight, KORVAN_DIALOG_REFERENCES);
}

// The basic actions window: sixteen slots with their labels (two of them on two lines), the
// "Pick up" icon brightened under a held button, the close button pressed and the market icon
// dragged half transparent beside the window.
TEST_F(SkillWindowsRenderTest, BasicActionsWindowWithAHeldAndADraggedAction)
{
    constexpr std::uint32_t kWidth = 520, kHeight = 500;
    begin(kWidth, kHeight);
    BasicActionsView view;
    view.open = true;
    view.x = 12;
    view.y = 16;
    view.highlighted = 3;
    view.dragged = 15;
    view.dragX = 380;
    view.dragY = 240;
    view.closeState = 2;
    ASSERT_TRUE(DrawBasicActionsWindow(*toolkit, renderer.get(), *gpu.list, view, 400, 250, kWidth, kHeight));
    EXPECT_FALSE(DrawBasicActionsWindow(*toolkit, renderer.get(), *gpu.list, BasicActionsView{}, 0, 0, kWidth, kHeight));
    EXPECT_EQ(BasicActionLabel(15), u"Setup\nMarket");
    EXPECT_TRUE(BasicActionLabel(16).empty());

    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    test::ExpectMatchesReference("basic_actions_window", rgba, kWidth, kHeight, KORVAN_DIALOG_REFERENCES);
}

TEST(CastBarAndEffectFigures, PlaceFillTimeAndDurationSteps)
{
    EXPECT_EQ(CastBarPosition(800, 600), (std::array<std::int32_t, 2>{300, 450}));
    EXPECT_EQ(CastBarFill(1500, 1200), 32);
    EXPECT_EQ(CastBarFill(1500, 1800), 0); // more left than the whole cast
    EXPECT_EQ(CastBarFill(1500, 0), 162);
    EXPECT_EQ(CastBarFill(0, 100), 0);
    EXPECT_EQ(CastTimeText(1200), u"1.2");
    EXPECT_EQ(CastTimeText(1299), u"1.2"); // cut, not rounded
    EXPECT_EQ(CastTimeText(50), u"0.0");
    EXPECT_EQ(CastTimeText(0), u"");
    EXPECT_EQ(EffectDurationSteps(10000, 3400), 10);
    EXPECT_EQ(EffectDurationSteps(10000, 0), 0);
    EXPECT_EQ(EffectDurationSteps(0, 3400), 0);
    // The glint over the fill: cut at the fill's start, at its end and at its own 128 pixels.
    struct GlintCase
    {
        float sweep, fill, left, width;
    };
    for (const GlintCase c :
         {GlintCase{-128, 162, 0, 0}, GlintCase{-28, 162, 0, 100}, GlintCase{10, 162, 10, 128},
          GlintCase{100, 162, 100, 62}, GlintCase{50, 40, 0, 0}, GlintCase{0, 0, 0, 0}})
    {
        const CastGlintSpan span = CastGlintOver(c.sweep, c.fill);
        EXPECT_EQ(span.left, c.left) << c.sweep << " over " << c.fill;
        EXPECT_EQ(span.width, c.width) << c.sweep << " over " << c.fill;
    }
}

TEST(CastBarAndEffectFigures, BadgeFliesFromTheMiddleOntoItsPlace)
{
    struct Case
    {
        std::uint32_t ms;
        float size, x, y, alpha;
    };
    // On 800 x 600 toward a badge at (600, 84): its centre (616, 100).
    const Case cases[] = {
        {0, 40.0f, 380.0f, 280.0f, 0.4f},        {500, 78.8f, 360.6f, 260.6f, 0.4f},
        {800, 32.0f, 384.0f, 284.0f, 0.4f},      {1000, 32.0f, 492.0f, 184.0f, 0.3f},
        {1200, 32.0f, 600.0f, 84.0f, 0.2f},      {5000, 32.0f, 600.0f, 84.0f, 0.2f},
    };
    for (const Case& c : cases)
    {
        const BadgeFlight flight = EffectBadgeFlyIn(c.ms, 800, 600, {600.0f, 84.0f});
        EXPECT_NEAR(flight.size, c.size, 0.01f) << c.ms;
        EXPECT_NEAR(flight.x, c.x, 0.01f) << c.ms;
        EXPECT_NEAR(flight.y, c.y, 0.01f) << c.ms;
        EXPECT_NEAR(flight.alpha, c.alpha, 0.001f) << c.ms;
    }
    EXPECT_EQ(EffectConditionName(0), u"Immobilized - cannot move");
    EXPECT_EQ(EffectConditionName(10), u"Silenced - cannot use skills");
    EXPECT_TRUE(EffectConditionName(11).empty());
    EXPECT_TRUE(EffectConditionName(-1).empty());
}

} // namespace
} // namespace native
