#include "client/render/front_end_reference_picture.h"
#include "client/render/interface_canvas.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_passes.h"
#include "client/render/scene_renderer.h"
#include "client/render/test_picture.h"
#include "client/render/textured_quad.h"
#include "client/ui/modern/amount_input_drawing.h"
#include "client/ui/modern/cooldown_sweep.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"
#include "client/ui/modern/settings_window.h"
#include "client/world/world_scene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace native
{
namespace
{

using namespace platform::gpu;

// A login scene as small as the renderer takes: a logo, the panels at their sizes and one
// part far behind the camera.
WorldScene ToolkitTestScene()
{
    WorldScene scene;
    scene.textures.push_back(test::SolidTexture(4, 4, {0, 0, 255, 255}));
    scene.textures.push_back(test::SolidTexture(512, 512, {128, 128, 128, 255}));
    scene.textures.push_back(test::SolidTexture(130, 50, {128, 128, 128, 255}));
    scene.textures.push_back(test::SolidTexture(260, 100, {128, 128, 128, 255}));
    scene.loginArtwork = {0, 1, 0, 2, 3, 0};
    StaticScenePart part;
    part.vertices = {{0, -9000, 0, 0xFFFFFFFF, 0, 0}, {1, -9000, 0, 0xFFFFFFFF, 1, 0}, {0, -9001, 0, 0xFFFFFFFF, 0, 1}};
    part.indices = {0, 1, 2};
    scene.parts.push_back(part);
    scene.partTextures = {0};
    return scene;
}

// A real scene renderer on the software device with the toolkit installed as its modern
// interface, its clock fixed (the shader's pulse and sweep stand still), drawing into a small
// picture that is read back.
class ModernToolkitRenderTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        toolkit = std::make_unique<ModernToolkit>(*gpu.device);
        toolkit->setClock([this] { return clock; });
        SceneRendererServices services;
        services.modernInterface = toolkit.get();
        renderer = SceneRenderer::create(*gpu.device, ToolkitTestScene(), nullptr, services);
    }

    void TearDown() override
    {
        gpu.waitIdle();
        EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
        renderer->destroy();
    }

    void begin(std::uint32_t width, std::uint32_t height, std::array<float, 4> clear = {0.02f, 0.02f, 0.03f, 1})
    {
        picture.create(*gpu.device, width, height);
        width_ = width;
        height_ = height;
        picture.begin(*gpu.list, clear);
        renderer->bindSceneRoot(*gpu.list);
    }

    // The picture, kept as a PPM file in KORVAN_MODERN_PICTURES when set (to look at).
    std::vector<std::uint8_t> finish(const std::string& name)
    {
        std::vector<std::uint8_t> rgba = picture.read(gpu);
        if (const char* folder = std::getenv("KORVAN_MODERN_PICTURES"))
        {
            std::ofstream out(std::string(folder) + "/" + name + ".ppm", std::ios::binary);
            out << "P6\n" << width_ << " " << height_ << "\n255\n";
            for (std::size_t i = 0; i < rgba.size(); i += 4)
                out.write(reinterpret_cast<const char*>(&rgba[i]), 3);
        }
        return rgba;
    }

    void expectReference(const std::string& name, const std::vector<std::uint8_t>& rgba)
    {
        test::ExpectMatchesReference(name, rgba, width_, height_, KORVAN_MODERN_REFERENCES);
    }

    // The ink columns of the rows from top to bottom: the first and last column brighter than
    // the threshold in any channel, (-1, -1) when none is.
    std::pair<int, int> inkColumns(const std::vector<std::uint8_t>& rgba, std::uint32_t top, std::uint32_t bottom,
                                   int threshold = 100) const
    {
        int first = -1, last = -1;
        for (std::uint32_t y = top; y < bottom; ++y)
            for (std::uint32_t x = 0; x < width_; ++x)
            {
                const std::uint8_t* p = &rgba[(std::size_t(y) * width_ + x) * 4];
                if (std::max({p[0], p[1], p[2]}) > threshold)
                {
                    first = first < 0 ? int(x) : std::min(first, int(x));
                    last = std::max(last, int(x));
                }
            }
        return {first, last};
    }

    ModernCanvas canvas(std::int32_t x, std::int32_t y, std::int32_t mouseX, std::int32_t mouseY, std::uint32_t window)
    {
        return ModernCanvas(*toolkit, *gpu.list, x, y, mouseX, mouseY, width_, height_, window);
    }

    TestGpu gpu;
    ModernToolkit::Clock::time_point clock = ModernToolkit::Clock::time_point(std::chrono::seconds(1000));
    std::unique_ptr<ModernToolkit> toolkit;
    std::unique_ptr<SceneRenderer> renderer;
    test::TestPicture picture;
    std::uint32_t width_ = 0, height_ = 0;
};

TEST_F(ModernToolkitRenderTest, BuildsTheInterfacePipelineAndOpensCanvasesForTheRendererPasses)
{
    EXPECT_NE(nullptr, toolkit->pipeline());
    EXPECT_EQ(renderer.get(), toolkit->renderer());
    EXPECT_TRUE(NoScenePassHooks().hasModernInterfacePipeline(*renderer));
    EXPECT_NE(nullptr, NoScenePassHooks().openModernCanvas(*renderer, *gpu.list, 64, 64, 9));
}

// Half a cooldown darkens the left half of its icon from 12 o'clock counter-clockwise, a whole
// one all of it, and a finished one nothing.
TEST_F(ModernToolkitRenderTest, TheCooldownSweepCoversTheShareStillToRun)
{
    begin(144, 48, {1, 1, 1, 1});
    DrawCooldownSweep(*renderer, *gpu.list, 8, 8, 2000, 1000, 144, 48);
    DrawCooldownSweep(*renderer, *gpu.list, 56, 8, 2000, 2000, 144, 48);
    DrawCooldownSweep(*renderer, *gpu.list, 104, 8, 2000, 0, 144, 48);
    const std::vector<std::uint8_t> rgba = finish("cooldown_sweep");
    const auto red = [&](int x, int y) { return int(rgba[(std::size_t(y) * 144 + std::size_t(x)) * 4]); };
    for (const auto& [x, y] : std::initializer_list<std::pair<int, int>>{{10, 10}, {12, 24}, {10, 38}, {22, 30}})
        EXPECT_LT(red(x, y), 40) << x << " " << y;
    for (const auto& [x, y] : std::initializer_list<std::pair<int, int>>{{37, 10}, {36, 24}, {37, 38}, {28, 14}})
        EXPECT_GT(red(x, y), 200) << x << " " << y;
    for (const auto& [x, y] : std::initializer_list<std::pair<int, int>>{{58, 10}, {85, 10}, {85, 38}, {72, 24}})
        EXPECT_LT(red(x, y), 40) << x << " " << y;
    EXPECT_GT(red(120, 24), 200);
}

// A pressed Cancel changes the amount box only around Cancel; OK and the close button stay as
// they were.
TEST_F(ModernToolkitRenderTest, TheAmountInputDrawsOnlyThePressedButtonPressed)
{
    const auto draw = [&](std::int32_t cancelState)
    {
        begin(200, 110);
        DrawAmountInput(*toolkit, *gpu.list, 2, 2, false, "1234567", 0, cancelState, 0, -1, -1, 200, 110);
        return finish(cancelState == 2 ? "amount_input_cancel_pressed" : "amount_input");
    };
    const std::vector<std::uint8_t> normal = draw(0);
    const std::vector<std::uint8_t> pressed = draw(2);
    ASSERT_EQ(normal.size(), pressed.size());
    int changed = 0;
    for (std::size_t i = 0; i < normal.size(); i += 4)
    {
        const int x = int(i / 4 % 200), y = int(i / 4 / 200);
        if (std::abs(int(normal[i]) - int(pressed[i])) + std::abs(int(normal[i + 1]) - int(pressed[i + 1])) > 24)
        {
            ++changed;
            EXPECT_TRUE(x >= 106 && x <= 180 && y >= 62 && y <= 96) << x << " " << y;
        }
    }
    EXPECT_GT(changed, 0);
}

TEST(AmountInput, ShownTextsOfTheFields)
{
    EXPECT_EQ(AmountInputShownText(false, "1234567"), u"1,234,567");
    EXPECT_EQ(AmountInputShownText(true, "1234567"), u"1234567");
    EXPECT_EQ(AmountInputShownText(false, ""), u"0");
    EXPECT_EQ(AmountInputShownText(false, "12ab3"), u"12");
    EXPECT_EQ(AmountInputShownText(false, "4294967296"), u"0"); // kept to its low 32 bits
    QuantityPopupDrawing popup;
    popup.number = -5;
    EXPECT_EQ(QuantityPopupShownText(popup), u"-5");
    popup.textMode = true;
    popup.text = "07";
    EXPECT_EQ(QuantityPopupShownText(popup), u"07");
}

TEST(CooldownSweep, PiecesFollowTheShareOfTheOutline)
{
    EXPECT_TRUE(CooldownSweepTriangles(0, 0, 0, 5).empty());
    EXPECT_TRUE(CooldownSweepTriangles(0, 0, 5, 0).empty());
    EXPECT_EQ(CooldownSweepTriangles(0, 0, 100, 100).size(), 8u);
    EXPECT_EQ(CooldownSweepTriangles(0, 0, 100, 500).size(), 8u); // more left than the total: all eight
    const std::vector<SweepTriangle> half = CooldownSweepTriangles(10, 20, 100, 50);
    ASSERT_EQ(half.size(), 4u);
    // The last piece ends one pixel past the bottom middle, so that no gap shows.
    EXPECT_FLOAT_EQ(half.back().p1X, 10.0f);
    EXPECT_FLOAT_EQ(half.back().p2X, 27.0f);
    EXPECT_FLOAT_EQ(half.back().p2Y, 52.0f);
    // The transform puts the unit quad's corners on the centre, p1 and p2 in clip space.
    const std::array<float, 16> m = SweepSegmentTransform({50, 50, 34, 34, 34, 50}, 100, 100);
    EXPECT_FLOAT_EQ(m[12], 0.0f);
    EXPECT_FLOAT_EQ(m[0] + m[12], -0.32f);
    EXPECT_FLOAT_EQ(m[1] + m[13], 0.32f);
    EXPECT_FLOAT_EQ(m[5] + m[13], 0.0f);
}

TEST_F(ModernToolkitRenderTest, EveryQuadKindAndTheWindowFrame)
{
    begin(320, 200);
    {
        ModernCanvas c = canvas(0, 0, -1, -1, 50);
        c.drawWindowFrame(320, 200, 260);
        UiQuad box;
        box.x = 16, box.y = 40, box.width = 60, box.height = 40;
        box.cuts = {8, 0, 8, 0};
        box.fillTop = palette::InkRaised;
        box.fillBottom = palette::InkDeep;
        box.strokeColor = palette::Ember;
        box.hairlineAlpha = 0.6f;
        c.addQuad(box);
        UiQuad ellipse;
        ellipse.kind = UiQuadKind::Ellipse;
        ellipse.x = 96, ellipse.y = 40, ellipse.width = 40, ellipse.height = 40;
        ellipse.fillTop = ellipse.fillBottom = palette::Jade;
        ellipse.glowColor = palette::Jade;
        ellipse.glowRadius = 3;
        c.addQuad(ellipse);
        UiQuad ring;
        ring.kind = UiQuadKind::Ellipse;
        ring.x = 156, ring.y = 40, ring.width = 40, ring.height = 40;
        ring.strokeColor = palette::Gold;
        ring.strokeWidth = 2;
        c.addQuad(ring);
        c.fillDiamond(236, 60, 20, palette::Garnet, palette::Ember);
        UiQuad rule;
        rule.kind = UiQuadKind::Rule;
        rule.x = 16, rule.y = 100, rule.width = 288, rule.height = 2;
        rule.fillTop = rule.fillBottom = palette::Rose;
        rule.ruleFade = 0.3f;
        c.addQuad(rule);
        c.drawProgressBar(16, 116, 180, 12, 0.6f, palette::Ember, palette::Wine);
        c.fillHorizontalGradient(210, 116, 94, 12, palette::Gold, palette::Bronze);
        UiQuad bloom;
        bloom.kind = UiQuadKind::Bloom;
        bloom.x = 16, bloom.y = 140, bloom.width = 140, bloom.height = 50;
        bloom.fillTop = bloom.fillBottom = palette::Crimson;
        c.addQuad(bloom);
        c.drawStatusDot(180, 160, palette::Jade, false);
        c.drawStatusDot(200, 160, palette::Amber, true);
        c.drawHudPanel(0, 0, false, 0); // empty: nothing
    }
    const std::vector<std::uint8_t> rgba = finish("modern_quads");
    // The diamond's centre is filled garnet; its bounding box's corner stays the window's ink.
    picture.expectRgb(rgba, 236, 60, {0x7A, 0x08, 0x16});
    const std::uint8_t* corner = &rgba[(std::size_t(42) * 320 + 218) * 4];
    EXPECT_LT(corner[0], 60);
    // The ring is hollow: its centre shows the body, its edge the gold.
    const std::uint8_t* ringCentre = &rgba[(std::size_t(60) * 320 + 176) * 4];
    EXPECT_LT(ringCentre[0], 60);
    const std::uint8_t* ringEdge = &rgba[(std::size_t(60) * 320 + 156) * 4];
    EXPECT_GT(ringEdge[0], 150);
    // The progress bar is filled to 60 % of its inner width (17 .. 195): bright before, trough after.
    EXPECT_GT(rgba[(std::size_t(122) * 320 + 100) * 4], 150);
    EXPECT_LT(rgba[(std::size_t(122) * 320 + 150) * 4], 40);
    expectReference("modern_quads", rgba);
}

TEST_F(ModernToolkitRenderTest, EveryButtonStyleAtRestHoveredSelectedAndDisabled)
{
    constexpr std::uint32_t kColumn = 118, kRow = 34;
    begin(4 * kColumn + 8, 10 * kRow + 8);
    // Each state has its own window: the hovered column's canvas has the mouse inside every
    // rectangle's top-left area, the others none; ten frames of 0.1 s settle the animations.
    for (int frame = 0; frame < 10; ++frame)
    {
        clock += std::chrono::milliseconds(100);
        picture.begin(*gpu.list, {0.02f, 0.02f, 0.03f, 1});
        renderer->bindSceneRoot(*gpu.list);
        for (std::uint32_t state = 0; state < 4; ++state)
            for (std::uint8_t style = 0; style < 10; ++style)
            {
                const std::int32_t x = 4 + std::int32_t(state * kColumn);
                const std::int32_t y = 4 + style * std::int32_t(kRow);
                const UiRect rect{0, 0, style == 7 ? 22 : 108, style == 6 ? 24 : 26};
                const bool hovered = state == 1;
                ModernCanvas c = canvas(x, y, hovered ? x + 4 : -1, hovered ? y + 4 : -1, 60 + state * 16 + style);
                c.drawButton(rect, style == 9 ? u"Name" : u"Accept", style, state != 3, state == 2,
                             style == 3 || style == 4 ? 3 : -1, false, 1, style == 9 && state == 2 ? u"Kiera" : u"");
            }
    }
    const std::vector<std::uint8_t> rgba = finish("modern_buttons");
    expectReference("modern_buttons", rgba);
    // The disabled button is drawn at 0.35 opacity and gives the opacity back.
    EXPECT_FLOAT_EQ(1.0f, renderer->frameState().interfaceOpacity);
}

// A settings page with each kind of control: a section heading, a slider under the pointer and a
// disabled one (dimmed, the opacity given back), toggles on and off, the open resolution list
// over a lit drop-down and a disabled one, a key box waiting for a key beside a disabled row, and
// the page's rules and buttons. A slider too narrow for its track is refused.
TEST_F(ModernToolkitRenderTest, SettingsPageControls)
{
    begin(460, 420);
    OptionsWindowView view;
    view.shown = true;
    view.x = 10;
    view.y = 10;
    view.width = 440;
    view.height = 400;
    view.title = u"Settings // Graphics";
    const auto item = [&view](OptionsDrawItem::Kind kind, std::int32_t x, std::int32_t y, std::int32_t w,
                              std::int32_t h, std::u16string label = {}) -> OptionsDrawItem&
    {
        OptionsDrawItem entry;
        entry.kind = kind;
        entry.x = x;
        entry.y = y;
        entry.width = w;
        entry.height = h;
        entry.label = std::move(label);
        entry.id = static_cast<std::uint32_t>(view.items.size() + 1);
        view.items.push_back(std::move(entry));
        return view.items.back();
    };
    using Kind = OptionsDrawItem::Kind;
    item(Kind::Close, 406, 11, 22, 22);
    item(Kind::Line, 1, 344, 438, 1);
    item(Kind::Section, 0, 52, 0, 0, u"Display");
    item(Kind::Text, 24, 78, 0, 0, u"Resolution").muted = true;
    item(Kind::Dropdown, 120, 70, 130, 24).value = u"1024x768";
    view.items.back().hovered = true;
    view.items.back().selected = true;
    OptionsDrawItem& depth = item(Kind::Dropdown, 344, 70, 80, 24);
    depth.value = u"32-bit";
    depth.enabled = false;
    item(Kind::Section, 0, 106, 0, 0, u"World");
    item(Kind::Text, 24, 130, 0, 0, u"Brightness").font = 5;
    OptionsDrawItem& lit = item(Kind::Slider, 20, 142, 400, 28);
    lit.value = u"3 / 4";
    lit.position = 3;
    lit.maximum = 4;
    lit.hovered = true;
    OptionsDrawItem& dim = item(Kind::Slider, 20, 188, 400, 28);
    dim.value = u"9 / 6";
    dim.position = 9; // held at the right end
    dim.maximum = 6;
    dim.enabled = false;
    item(Kind::Checkbox, 24, 230, 184, 18, u"Capes").on = true;
    item(Kind::Checkbox, 224, 230, 184, 18, u"Helmets");
    OptionsDrawItem& waiting = item(Kind::KeyBox, 176, 264, 80, 24);
    waiting.value = u"_";
    waiting.selected = true;
    OptionsDrawItem& off = item(Kind::KeyBox, 176, 294, 80, 24);
    off.value = u"F";
    off.enabled = false;
    item(Kind::Button, 112, 356, 96, 28, u"Reset");
    item(Kind::Button, 328, 356, 96, 28, u"OK").primary = true;
    item(Kind::ListPanel, 120, 94, 130, 70);
    item(Kind::ListRow, 120, 96, 130, 23, u"800x600").hovered = true;
    item(Kind::ListRow, 120, 118, 130, 23, u"1024x768").selected = true;
    item(Kind::ListRow, 120, 140, 130, 23, u"1280x1024");
    // Ten frames of 0.1 s settle the toggles' and highlights' animations.
    for (int frame = 0; frame < 10; ++frame)
    {
        clock += std::chrono::milliseconds(100);
        picture.begin(*gpu.list, {0.02f, 0.02f, 0.03f, 1});
        renderer->bindSceneRoot(*gpu.list);
        ASSERT_TRUE(DrawSettingsWindow(*toolkit, *gpu.list, view, -1, -1, 460, 420));
    }
    EXPECT_FLOAT_EQ(1.0f, toolkit->interfaceOpacity());
    expectReference("settings_page_controls", finish("settings_page_controls"));

    view.items = {};
    item(Kind::Slider, 20, 142, 46, 28).maximum = 4;
    EXPECT_THROW(DrawSettingsWindow(*toolkit, *gpu.list, view, -1, -1, 460, 420), std::runtime_error);
    EXPECT_FLOAT_EQ(1.0f, toolkit->interfaceOpacity());
}

TEST_F(ModernToolkitRenderTest, TheTwentyTwoIconsAndIconButtons)
{
    begin(11 * 40 + 8, 2 * 40 + 48);
    for (int frame = 0; frame < 10; ++frame)
    {
        clock += std::chrono::milliseconds(100);
        picture.begin(*gpu.list, {0.02f, 0.02f, 0.03f, 1});
        renderer->bindSceneRoot(*gpu.list);
        ModernCanvas c = canvas(4, 4, -1, -1, 80);
        for (std::uint8_t icon = 0; icon < kModernIconCount; ++icon)
        {
            const float cx = 20.0f + 40.0f * float(icon % 11);
            const float cy = 20.0f + 40.0f * float(icon / 11);
            c.fillRect(cx - 18, cy - 18, 36, 36, palette::Ink);
            DrawModernIcon(c, icon, cx, cy, 30, palette::Ivory, palette::Ink);
        }
        DrawModernIcon(c, 22, 20, 20, 30, palette::Crimson, palette::Crimson); // nothing
        ModernCanvas buttons = canvas(4, 88, 4 + 60, 88 + 10, 81);
        buttons.drawIconButton({0, 0, 40, 40}, 2, true, false, false, 1);
        buttons.drawIconButton({50, 0, 40, 40}, 2, true, false, true, 2);
        buttons.drawIconButton({100, 0, 40, 40}, 15, true, true, false, 3);
        buttons.drawIconButton({150, 0, 40, 40}, 21, false, false, false, 4);
    }
    const std::vector<std::uint8_t> rgba = finish("modern_icons");
    expectReference("modern_icons", rgba);
}

TEST_F(ModernToolkitRenderTest, TextAlignmentFollowsTheMeasuredWidth)
{
    begin(300, 90, {0, 0, 0, 1});
    std::int32_t advance = 0;
    {
        ModernCanvas c = canvas(0, 0, -1, -1, 70);
        advance = c.drawText(5, u"HHHH", 20, 10, palette::Ivory, 'l');
        c.drawText(5, u"HHHH", 150, 40, palette::Ivory, 'c');
        c.drawText(5, u"HHHH", 280, 70, palette::Ivory, 'r');
        EXPECT_EQ(0, c.drawText(5, u"", 10, 10, palette::Ivory, 'l'));
    }
    EXPECT_EQ(advance, toolkit->measureUiText(5, u"HHHH"));
    ASSERT_GT(advance, 10);
    const std::vector<std::uint8_t> rgba = finish("modern_text_alignment");
    const auto [left, leftEnd] = inkColumns(rgba, 5, 30);
    const auto [centre, centreEnd] = inkColumns(rgba, 35, 60);
    const auto [right, rightEnd] = inkColumns(rgba, 65, 90);
    EXPECT_NEAR(20, left, 2);
    EXPECT_NEAR(20 + advance, leftEnd, 3);
    EXPECT_NEAR(150, (centre + centreEnd) / 2.0, 2);
    EXPECT_NEAR(280, rightEnd, 3);
    EXPECT_NEAR(280 - advance, right, 2);
    // The top of the capitals lies at the y asked for.
    int top = -1;
    for (std::uint32_t y = 0; y < 30 && top < 0; ++y)
        for (std::uint32_t x = 0; x < 100; ++x)
            if (rgba[(std::size_t(y) * 300 + x) * 4] > 100)
            {
                top = int(y);
                break;
            }
    EXPECT_NEAR(10, top, 1);
}

TEST_F(ModernToolkitRenderTest, TooltipStaysInsideTheViewport)
{
    begin(260, 120);
    toolkit->drawTooltipBox(*gpu.list, 250, 2, u"Crimson Blade", {u"Attack 120", u"Weight 4"}, 260, 120);
    const std::vector<std::uint8_t> rgba = finish("modern_tooltip");
    expectReference("modern_tooltip", rgba);
    const std::int32_t width = std::max({toolkit->measureUiText(4, u"Crimson Blade"),
                                         toolkit->measureUiText(5, u"Attack 120"),
                                         toolkit->measureUiText(5, u"Weight 4")}) +
                               24;
    const auto [first, last] = inkColumns(rgba, 20, 40, 8);
    EXPECT_NEAR(260 - 4 - width, first, 1);
    EXPECT_NEAR(260 - 4 - 1, last, 1);
}

// A text that changes each second (a countdown) makes a texture a second; the entries nobody
// draws any more go after 120 frames, so the descriptor pool never runs dry.
TEST_F(ModernToolkitRenderTest, IdleTextTexturesAreRetired)
{
    SceneDeviceResources& g = renderer->gpu();
    const std::size_t freeAtStart = g.singleSlotPool.freeList->size();
    // Sixty frames a second; nothing is recorded, so the retired textures may go at once.
    for (std::uint32_t second = 0; second < 40; ++second)
    {
        g.frameNumber += 60;
        g.retireList.releaseCompleted(g.frameNumber);
        ASSERT_NE(nullptr, toolkit->interfaceTextTexture(5, FormatRemainingMs(600000 - second * 1000)));
    }
    // The last three seconds' texts at most.
    EXPECT_LE(toolkit->textCacheSize(), 3u);
    g.frameNumber += 10;
    g.retireList.releaseCompleted(g.frameNumber);
    EXPECT_GE(g.singleSlotPool.freeList->size() + 4, freeAtStart);
    // A text drawn every frame stays.
    InterfaceTextEntry* kept = toolkit->interfaceTextTexture(5, u"Kept");
    ASSERT_NE(nullptr, kept);
    for (int frame = 0; frame < 300; ++frame)
    {
        ++g.frameNumber;
        ASSERT_EQ(kept, toolkit->interfaceTextTexture(5, u"Kept"));
    }
    // Beside it, a text drawn once lasts its 120 idle frames and goes on the 121st, though the
    // cache is then mostly in use.
    ASSERT_NE(nullptr, toolkit->interfaceTextTexture(5, u"Once"));
    const std::size_t withOnce = toolkit->textCacheSize();
    for (int frame = 1; frame <= 121; ++frame)
    {
        ++g.frameNumber;
        ASSERT_EQ(kept, toolkit->interfaceTextTexture(5, u"Kept"));
        ASSERT_EQ(frame <= 120 ? withOnce : withOnce - 1, toolkit->textCacheSize()) << "frame " << frame;
    }
}

TEST_F(ModernToolkitRenderTest, SameTextInTwoFontsMakesTwoEntriesAndAScaleChangeRetiresThem)
{
    const std::uint64_t rasters = toolkit->textRasterCount();
    ASSERT_NE(nullptr, toolkit->interfaceTextTexture(4, u"Party"));
    ASSERT_NE(nullptr, toolkit->interfaceTextTexture(5, u"Party"));
    ASSERT_NE(nullptr, toolkit->interfaceTextTexture(5, u"Party"));
    EXPECT_EQ(2u, toolkit->textCacheSize());
    EXPECT_EQ(rasters + 2, toolkit->textRasterCount());
    const InterfaceTextEntry unscaled = *toolkit->interfaceTextTexture(5, u"Party");
    renderer->frameState().interfaceScale = 1.5f;
    const InterfaceTextEntry* scaled = toolkit->interfaceTextTexture(5, u"Party");
    ASSERT_NE(nullptr, scaled);
    EXPECT_EQ(1u, toolkit->textCacheSize());
    // Rasterised half as large again and shown at its bitmap size divided by 1.5.
    EXPECT_NEAR(unscaled.width, scaled->width, 2);
    EXPECT_NEAR(unscaled.advance, scaled->advance, 1);
}

TEST_F(ModernToolkitRenderTest, AHoldAnswersAsTheCacheDoesWhateverLeftTheCacheSince)
{
    SceneDeviceResources& g = renderer->gpu();
    ModernToolkit::TextHold hold;
    // What the hold answers is the cache's own entry for the text asked, never the one held.
    const auto expectLive = [&](std::uint8_t font, std::u16string_view text)
    {
        InterfaceTextEntry* held = toolkit->interfaceTextTexture(font, text, hold);
        ASSERT_NE(nullptr, held);
        EXPECT_EQ(toolkit->interfaceTextTexture(font, text), held);
        EXPECT_EQ(held, toolkit->interfaceTextTexture(font, text, hold)) << "held again";
    };
    struct Step
    {
        const char* what;
        std::function<void()> before;
        std::uint8_t font;
        std::u16string_view text;
    };
    const std::vector<Step> steps{
        {"first use", [] {}, 5, u"Party"},
        {"another font", [] {}, 4, u"Party"},
        {"another text", [] {}, 4, u"Guild"},
        {"a longer text beginning with the held one", [] {}, 4, u"Guild hall"},
        {"a shorter text the held one begins with", [] {}, 4, u"Gui"},
        {"another text again", [] {}, 4, u"Guild"},
        {"other texts left and came",
         [&]
         {
             toolkit->interfaceTextTexture(4, u"Gone");
             for (int frame = 0; frame < 130; ++frame)
             {
                 ++g.frameNumber;
                 toolkit->interfaceTextTexture(4, u"Guild", hold);
             }
             toolkit->interfaceTextTexture(4, u"New");
         },
         4, u"Guild"},
        {"the held text went idle",
         [&]
         {
             for (int frame = 0; frame < 130; ++frame)
             {
                 ++g.frameNumber;
                 toolkit->interfaceTextTexture(4, u"Other");
             }
         },
         4, u"Guild"},
        {"a smaller atlas", [&] { toolkit->setTextAtlasPageSize(128, 32, 1); }, 4, u"Guild"},
        {"another scale", [&] { renderer->frameState().interfaceScale = 1.5f; }, 4, u"Guild"},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.before();
        expectLive(step.font, step.text);
    }
    // Images are held as texts are.
    const auto image = []
    {
        InterfaceImage made;
        made.width = made.height = 4;
        made.pixels.assign(4 * 4 * 4, 255);
        return made;
    };
    ModernToolkit::TextHold imageHold;
    InterfaceTextEntry* held = toolkit->interfaceImage(kInterfaceImageGroups, u"sign", image, imageHold);
    ASSERT_NE(nullptr, held);
    EXPECT_EQ(held, toolkit->interfaceImage(kInterfaceImageGroups, u"sign", image, imageHold));
    EXPECT_EQ(toolkit->interfaceImage(kInterfaceImageGroups + 1, u"sign", image),
              toolkit->interfaceImage(kInterfaceImageGroups + 1, u"sign", image, imageHold));
}

TEST_F(ModernToolkitRenderTest, EachTextGetsItsOwnEntryWhateverTheFrameBeforeAskedInItsPlace)
{
    SceneDeviceResources& g = renderer->gpu();
    struct Request
    {
        std::uint8_t font;
        std::u16string_view text;
    };
    struct Frame
    {
        const char* what;
        std::function<void()> before;
        std::vector<Request> requests;
        std::uint64_t rasters; // made by the frame
    };
    const std::vector<Frame> frames{
        {"first", [] {}, {{5, u"A"}, {5, u"Guild"}, {4, u"Guild"}}, 3},
        {"swapped", [] {}, {{4, u"Guild"}, {5, u"A"}, {5, u"Guild"}}, 0},
        {"fewer", [] {}, {{5, u"Guild"}}, 0},
        {"more", [] {}, {{5, u"A"}, {5, u"Guild"}, {4, u"Guild"}, {5, u"Party line"}}, 1},
        {"after all went idle",
         [&] { g.frameNumber += kInterfaceTextIdleFrames + 1; },
         {{5, u"A"}, {5, u"Guild"}},
         2},
        {"after the atlas changed",
         [&] { toolkit->setTextAtlasPageSize(256, 64, 2); },
         {{5, u"Guild"}, {5, u"A"}},
         2},
    };
    for (const Frame& f : frames)
    {
        SCOPED_TRACE(f.what);
        ++g.frameNumber;
        f.before();
        const std::uint64_t rasters = toolkit->textRasterCount();
        for (const Request& r : f.requests)
        {
            const InterfaceTextEntry* entry = toolkit->interfaceTextTexture(r.font, r.text);
            ASSERT_NE(nullptr, entry);
            EXPECT_EQ(toolkit->measureUiText(r.font, r.text), entry->advance);
        }
        EXPECT_EQ(f.rasters, toolkit->textRasterCount() - rasters);
    }
}

TEST_F(ModernToolkitRenderTest, AQuadWithoutSizeOrPipelineRecordsNothing)
{
    begin(32, 32, {0, 0, 0, 1});
    UiQuad quad;
    quad.width = 0;
    quad.height = 10;
    quad.fillTop = quad.fillBottom = palette::Ivory;
    toolkit->addUiQuad(*gpu.list, quad, 32, 32);
    quad.width = 10;
    quad.height = -1;
    toolkit->addUiQuad(*gpu.list, quad, 32, 32);
    const std::vector<std::uint8_t> rgba = finish("modern_empty");
    EXPECT_EQ(-1, inkColumns(rgba, 0, 32, 10).first);
}

// Only a pulse and a progress bar's sweep move with the clock: a shape without either is drawn
// alike at any time, and the others follow the time they are drawn at.
TEST_F(ModernToolkitRenderTest, OnlyPulsesAndSweepsFollowTheClock)
{
    constexpr std::uint32_t kWidth = 240, kHeight = 40;
    UiQuad still;
    still.x = 4, still.y = 4, still.width = 64, still.height = 32;
    still.fillTop = palette::InkRaised;
    still.fillBottom = palette::InkDeep;
    still.glowColor = palette::Jade;
    still.glowRadius = 2;
    UiQuad pulse = still;
    pulse.x = 84;
    pulse.pulseDepth = 0.8f;
    UiQuad sweep;
    sweep.kind = UiQuadKind::Progress;
    sweep.x = 164, sweep.y = 4, sweep.width = 72, sweep.height = 32;
    sweep.fillTop = sweep.fillBottom = palette::Ember;
    sweep.progress = 1.0f;
    const auto draw = [&](ModernToolkit::Clock::time_point at)
    {
        clock = at;
        begin(kWidth, kHeight, {0, 0, 0, 1});
        for (const UiQuad& quad : {still, pulse, sweep})
            toolkit->addUiQuad(*gpu.list, quad, kWidth, kHeight);
        return finish("modern_clocked");
    };
    const std::vector<std::uint8_t> early = draw(ModernToolkit::Clock::time_point(std::chrono::seconds(1000)));
    const std::vector<std::uint8_t> late =
        draw(ModernToolkit::Clock::time_point(std::chrono::milliseconds(1'000'000 + 1'700)));
    ASSERT_EQ(early.size(), late.size());
    const auto differs = [&](std::uint32_t from, std::uint32_t to)
    {
        int changed = 0;
        for (std::uint32_t y = 0; y < kHeight; ++y)
            for (std::uint32_t x = from; x < to; ++x)
                for (int c = 0; c < 3; ++c)
                {
                    const std::size_t i = (std::size_t(y) * kWidth + x) * 4 + std::size_t(c);
                    changed += early[i] != late[i] ? 1 : 0;
                }
        return changed;
    };
    EXPECT_EQ(0, differs(0, 76)); // the pulsing glow reaches 7 pixels left of its box
    EXPECT_GT(differs(80, 160), 0);
    EXPECT_GT(differs(160, kWidth), 0);
}

} // namespace
} // namespace native

namespace native
{
namespace
{

TEST_F(ModernToolkitRenderTest, HoverValuesFollowTheWindowClock)
{
    begin(16, 16);
    const UiRect rect{0, 0, 10, 10};
    {
        ModernCanvas first = canvas(0, 0, 5, 5, 3);
        EXPECT_EQ(0, first.timeStep());
        EXPECT_EQ(0, first.hoverAmount(7, first.isMouseOver(rect))); // a first frame moves nothing
    }
    clock += std::chrono::seconds(10); // hidden for ten seconds: the step is capped at 0.1 s
    {
        ModernCanvas again = canvas(0, 0, 5, 5, 3);
        EXPECT_FLOAT_EQ(0.1f, again.timeStep());
        EXPECT_NEAR(0.811, again.hoverAmount(7, true), 0.001);
        // The same widget id in another window has its own value; the origin moves the mouse.
        ModernCanvas other = canvas(10, 10, 5, 5, 4);
        EXPECT_EQ(0, other.hoverAmount(7, true));
        EXPECT_EQ(-5, other.mouseX());
        EXPECT_FALSE(other.isMouseOver({-5, -5, 0, 0}));
        EXPECT_TRUE(other.isMouseOver({-5, -5, 1, 1}));
    }
    UiQuad quad;
    quad.x = 2;
    quad.width = quad.height = 1;
    canvas(10, 20, -1, -1, 5).addQuad(quad);
    EXPECT_EQ(12, quad.x); // the caller's quad is moved by the origin
    EXPECT_EQ(20, quad.y);
}

TEST_F(ModernToolkitRenderTest, ElisionAndWrappingAgreeWithMeasuredWidths)
{
    begin(16, 16);
    ModernCanvas c = canvas(0, 0, -1, -1, 6);
    const std::int32_t hell = c.measureText(5, u"Hell...");
    const std::int32_t hello = c.measureText(5, u"Hello...");
    ASSERT_LT(hell, hello);
    EXPECT_EQ(u"Hell...", c.elideText(5, u"Hello world", static_cast<float>(hell)));
    EXPECT_EQ(u"Hello world", c.elideText(5, u"Hello world", 1000));
    EXPECT_EQ(u"", c.elideText(5, u"", 10));
    EXPECT_EQ(u"...", c.elideText(5, u"Hello world", 1));

    const float width = static_cast<float>(c.measureText(5, u"the quick"));
    ASSERT_LT(width, static_cast<float>(c.measureText(5, u"the quick brown")));
    const std::vector<std::u16string> expected{u"the quick", u"brown fox", u"jumps"};
    if (static_cast<float>(c.measureText(5, u"brown fox")) <= width)
    {
        EXPECT_EQ(expected, c.wrapText(5, u"the quick brown fox jumps", width));
        EXPECT_EQ(expected, c.wrapText(5, u"  the  quick brown   fox jumps  ", width));
    }
    for (const std::u16string& line : c.wrapText(5, u"a longer line of words to wrap at a narrow width", 60))
        EXPECT_TRUE(c.measureText(5, line) <= 60 || line.find(u' ') == std::u16string::npos) << "line too wide";
    EXPECT_TRUE(c.wrapText(5, u"   ", 50).empty());
    EXPECT_EQ(std::vector<std::u16string>{u"unbreakable"}, c.wrapText(5, u"unbreakable", 5));
}

} // namespace
} // namespace native

#include "client/ui/modern/modern_widgets.h"

namespace native
{
namespace
{

TEST_F(ModernToolkitRenderTest, SharedHeadsUpWidgets)
{
    begin(360, 200);
    for (int frame = 0; frame < 10; ++frame)
    {
        clock += std::chrono::milliseconds(100);
        picture.begin(*gpu.list, {0.02f, 0.02f, 0.03f, 1});
        renderer->bindSceneRoot(*gpu.list);
        ModernCanvas c = canvas(0, 0, 140, 30, 90);
        c.drawHudPanel(360, 200, true, 40);
        // A narrow text keeps the nominal box; a wide one grows it on both sides.
        EXPECT_EQ(c.measureText(7, u"7"), DrawMenuValuePill(c, 20, 20, 60, 16, u"7", palette::Gold));
        DrawMenuValuePill(c, 100, 20, 30, 16, u"1,234,560", palette::Ivory);
        DrawMenuMeter(c, 20, 44, 140, 10, 0.4f, 0.7f, palette::Ember, palette::Wine, palette::Crimson, 0.5f, false,
                      0.0f);
        DrawMenuMeter(c, 180, 44, 140, 10, 0.6f, 0.6f, palette::Jade, palette::Bronze, palette::Jade, 0, true, 0.8f);
        DrawIdentityRowBand(c, 20, 64, 140, 22, u"Guild");
        // The mouse lies on the bottom-right corner of minimap button 0 at (118, 9): inside.
        ModernCanvas minimap = canvas(200, 70, 200 + 140, 70 + 31, 91);
        DrawMinimapButton(minimap, minimap.mouseX(), minimap.mouseY(), false, 0, u"+");
        DrawMinimapButton(minimap, minimap.mouseX(), minimap.mouseY(), false, 3, u"-");
        EXPECT_EQ(12, DrawKeyHint(c, 190, 70, u"Q"));
        DrawKeyHint(c, 220, 70, u"Shift");
        DrawQuickSlotFrame(c, {250, 110, 32, 32}, 0, 0, 5, palette::RoseLine, true);
        DrawQuickBarGlyphButton(c, {300, 110, 20, 20}, 0, 0, 8, 6, true);
        c.drawTagChip(u"Online", 340, 150, palette::Jade);
        c.drawLabelButton(190, 150, u"Invite");
        c.drawEmblem(6, 60, 150, 20, true);
        c.drawPortraitRing(120, 140, 0);
        c.drawGlyph(6, 170, 160, 16, palette::Ivory, palette::Ink);
    }
    EXPECT_GT(toolkit->widgetValue(WidgetAnimationKey(91, 0)), 0.9f);
    EXPECT_EQ(0, toolkit->widgetValue(WidgetAnimationKey(91, 3)));
    const std::vector<std::uint8_t> rgba = finish("modern_widgets");
    expectReference("modern_widgets", rgba);
}

// A glyph button takes the pointer on its right and bottom edges only where the bar frame's own
// buttons ask for all four edges.
TEST_F(ModernToolkitRenderTest, GlyphButtonEdgesAreInsideOnlyWhenAsked)
{
    begin(80, 40);
    for (int frame = 0; frame < 2; ++frame) // the window's first frame has no time step
    {
        clock += std::chrono::milliseconds(100);
        ModernCanvas c = canvas(0, 0, 30, 30, 92); // the bottom-right corner of (10, 10, 20, 20)
        DrawQuickBarGlyphButton(c, {10, 10, 20, 20}, 0, 0, 8, 1, false);
        DrawQuickBarGlyphButton(c, {10, 10, 20, 20}, 0, 0, 8, 2, false, true);
    }
    EXPECT_EQ(0, toolkit->widgetValue(WidgetAnimationKey(92, 1 + 256)));
    EXPECT_GT(toolkit->widgetValue(WidgetAnimationKey(92, 2 + 256)), 0);
    finish("glyph_button_edges");
}

} // namespace
} // namespace native

namespace native
{
namespace
{

// The renderer's own passes (the loading tip) draw on the toolkit through the render-level
// canvas the hooks open: its texts measure as the toolkit measures and its shapes show, all of
// them in one draw when the canvas ends.
TEST_F(ModernToolkitRenderTest, TheRendererPassesCanvasDrawsThroughTheToolkit)
{
    begin(200, 60, {0, 0, 0, 1});
    const std::uint64_t draws = toolkit->uiQuadDraws();
    {
        std::unique_ptr<InterfaceCanvas> tip = NoScenePassHooks().openModernCanvas(*renderer, *gpu.list, 200, 60, 77);
        ASSERT_NE(nullptr, tip);
        EXPECT_EQ(float(toolkit->measureUiText(5, u"Tip text")), tip->measureText(u"Tip text", 5));
        tip->fillGradientRect(10, 10, 180, 32, {0.3f, 0.1f, 0.1f, 1}, {0.1f, 0.0f, 0.0f, 1}, false, 6, 6);
        tip->outlineRect(10, 10, 180, 32, {0.9f, 0.55f, 0.6f, 0.5f}, 6, 6);
        tip->fillCircle(24, 52, 2.5f, {1, 0.23f, 0.32f, 1}, {0.9f, 0.55f, 0.6f, 0.13f});
        tip->drawText(u"Tip text", 5, 40, 20, {1, 1, 1, 1});
        EXPECT_EQ(draws, toolkit->uiQuadDraws());
    }
    EXPECT_EQ(draws + 1, toolkit->uiQuadDraws());
    const std::vector<std::uint8_t> rgba = finish("modern_pass_canvas");
    EXPECT_GT(rgba[(std::size_t(14) * 200 + 100) * 4], 40);  // the box
    EXPECT_GT(rgba[(std::size_t(52) * 200 + 24) * 4], 200);  // the dot
    const auto [left, right] = inkColumns(rgba, 18, 34, 180); // the text
    EXPECT_NEAR(40, left, 2);
    EXPECT_NEAR(40 + toolkit->measureUiText(5, u"Tip text"), right, 3);
}

// Shapes and texts that follow each other through a batch list are one draw with the picture of
// drawing them one by one; a sprite of another texture between them is drawn between them, the
// shapes and texts before it in one draw and those after it in the next. The shapes, the text and the
// sprite overlap, so drawing anything out of order changes the picture.
TEST_F(ModernToolkitRenderTest, ShapesAndTextsThroughABatchListShareADrawUntilSomethingElseIsRecorded)
{
    constexpr std::uint32_t kWidth = 160, kHeight = 90;
    const std::array<UiColour, 3> colours{palette::Crimson, palette::Jade, palette::Gold};
    // 'q' a shape, 't' a text, 's' a sprite of the sweep mask's texture, each a little further
    // right and down than the one before. Shapes and texts share the interface draw; the sprite
    // is a draw of its own between them.
    const auto record = [&](platform::gpu::CommandList& list, std::string_view steps)
    {
        int at = 0;
        for (const char step : steps)
        {
            const float x = 8.0f + 11.0f * static_cast<float>(at), y = 6.0f + 5.0f * static_cast<float>(at);
            if (step == 'q')
            {
                UiQuad quad;
                quad.x = x;
                quad.y = y;
                quad.width = 46;
                quad.height = 34;
                quad.cuts = {6, 0, 6, 0};
                quad.fillTop = colours[std::size_t(at) % 3];
                quad.fillBottom = MixColour(colours[std::size_t(at) % 3], palette::Abyss, 0.5f);
                quad.strokeColor = palette::Rose;
                toolkit->addUiQuad(list, quad, kWidth, kHeight);
            }
            else if (step == 't')
                DrawUiText(*toolkit, list, 4, u"HHHHH", x, y + 8, palette::Ivory, kWidth, kHeight, 'l');
            else
            {
                InterfaceSprite* mask = toolkit->sweepMask(list);
                ASSERT_NE(nullptr, mask);
                SceneDeviceResources& g = renderer->gpu();
                DrawTexturedQuad(g.quad, list, mask->slot, x, y, 40, 40, kWidth, kHeight, {1, 1, 0, 0},
                                 {0.2f, 0.4f, 1.0f, 1.0f}, g.quad.overlayPipeline, g.heap.get(), 0.0f, false);
            }
            ++at;
        }
    };
    struct Case
    {
        std::string_view steps;
        std::uint64_t gatheredShapeDraws;
        std::uint64_t gatheredDraws;
    };
    for (const Case& c : {Case{"qqqqqqqq", 1, 1}, Case{"qqqtqqq", 1, 1}, Case{"tqtqtqt", 1, 1}, Case{"qqsqqq", 2, 3},
                          Case{"qtqsq", 2, 3}})
    {
        SCOPED_TRACE(std::string(c.steps));
        // The sweep mask and the text are made and uploaded before either picture.
        begin(kWidth, kHeight);
        record(*gpu.list, "ts");
        finish("batch_warm_up");

        const std::uint64_t shapeDraws0 = toolkit->uiQuadDraws();
        const std::uint64_t draws0 = gpu.queue->executedWork().drawCalls;
        begin(kWidth, kHeight);
        record(*gpu.list, c.steps);
        const std::vector<std::uint8_t> oneByOne = finish("batch_one_by_one");
        const std::uint64_t shapeDraws1 = toolkit->uiQuadDraws();
        const std::uint64_t draws1 = gpu.queue->executedWork().drawCalls;
        const auto interfaceSteps = static_cast<std::uint64_t>(
            std::count_if(c.steps.begin(), c.steps.end(), [](char step) { return step != 's'; }));
        EXPECT_EQ(interfaceSteps, shapeDraws1 - shapeDraws0);
        EXPECT_EQ(c.steps.size(), draws1 - draws0);

        begin(kWidth, kHeight);
        {
            UiQuadBatchList batch(*toolkit, *gpu.list);
            record(batch, c.steps);
        }
        const std::vector<std::uint8_t> gathered = finish("batch_gathered");
        EXPECT_EQ(c.gatheredShapeDraws, toolkit->uiQuadDraws() - shapeDraws1);
        EXPECT_EQ(c.gatheredDraws, gpu.queue->executedWork().drawCalls - draws1);
        ASSERT_EQ(oneByOne.size(), gathered.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < oneByOne.size(); ++i)
            differing += oneByOne[i] != gathered[i] ? 1 : 0;
        EXPECT_EQ(0u, differing);
    }
}

// Shapes still gathered in a batch list are drawn before a shape given through the list under
// it, and an inner batch list draws the outer one's shapes before its own.
TEST_F(ModernToolkitRenderTest, GatheredShapesComeBeforeWhatIsRecordedAroundTheBatchList)
{
    constexpr std::uint32_t kSize = 64;
    const auto shape = [](float x, const UiColour& colour)
    {
        UiQuad quad;
        quad.x = x;
        quad.y = 8;
        quad.width = 30;
        quad.height = 30;
        quad.fillTop = quad.fillBottom = colour;
        return quad;
    };
    for (const bool nested : {false, true})
    {
        begin(kSize, kSize);
        if (nested)
        {
            UiQuadBatchList outer(*toolkit, *gpu.list);
            toolkit->addUiQuad(outer, shape(8, palette::Crimson), kSize, kSize);
            UiQuadBatchList inner(*toolkit, outer);
            toolkit->addUiQuad(inner, shape(20, palette::Jade), kSize, kSize);
        }
        else
        {
            UiQuadBatchList batch(*toolkit, *gpu.list);
            toolkit->addUiQuad(batch, shape(8, palette::Crimson), kSize, kSize);
            toolkit->addUiQuad(*gpu.list, shape(20, palette::Jade), kSize, kSize);
        }
        const std::vector<std::uint8_t> rgba = finish("batch_around");
        // Where the two overlap the second (green) lies on top.
        const std::uint8_t* p = &rgba[(std::size_t(20) * kSize + 30) * 4];
        EXPECT_GT(p[1], 200) << nested;
        EXPECT_LT(p[0], 150) << nested;
    }
}

// Texts in small atlas pages: texts on two pages overlapping in one batch (a draw reads one
// page), and texts and a text wider than a page filling a single page over and over within one
// batch (room is made by giving up texts still waiting to be drawn). Each picture has exactly the
// pixels of the same texts and shapes drawn one by one from a roomy atlas.
TEST_F(ModernToolkitRenderTest, TextsFromFullOrSeveralAtlasPagesDrawAsFromARoomyAtlas)
{
    constexpr std::uint32_t kWidth = 220, kHeight = 120;
    const std::array<std::u16string_view, 9> words{u"Accept", u"Cancel", u"Party", u"Guild", u"Quest",
                                                   u"A line wider than one atlas page", u"Chat", u"Map",
                                                   u"Trade"};
    const auto record = [&](platform::gpu::CommandList& list)
    {
        for (std::size_t i = 0; i < words.size() * 2; ++i)
        {
            const float x = 6.0f + 13.0f * static_cast<float>(i % 9), y = 8.0f + 11.0f * static_cast<float>(i % 7);
            if (i % 3 == 1)
            {
                UiQuad quad;
                quad.x = x + 4;
                quad.y = y + 2;
                quad.width = 30;
                quad.height = 14;
                quad.fillTop = quad.fillBottom = WithAlphaOf(palette::Garnet, 0.7f);
                toolkit->addUiQuad(list, quad, kWidth, kHeight);
            }
            DrawUiText(*toolkit, list, static_cast<std::uint8_t>(4 + i % 2), words[i % words.size()], x, y + 6,
                       i % 2 ? palette::Ivory : palette::Jade, kWidth, kHeight, 'l');
        }
    };
    begin(kWidth, kHeight);
    record(*gpu.list);
    const std::vector<std::uint8_t> oneByOne = finish("atlas_roomy");

    struct Case
    {
        std::uint32_t pageWidth, pageHeight, pages;
        bool evicts;
    };
    for (const Case& c : {Case{128, 64, 8, false}, Case{128, 32, 1, true}})
    {
        SCOPED_TRACE(c.pages);
        toolkit->setTextAtlasPageSize(c.pageWidth, c.pageHeight, c.pages);
        const std::uint64_t evictions = toolkit->textEvictions();
        begin(kWidth, kHeight);
        {
            UiQuadBatchList batch(*toolkit, *gpu.list);
            record(batch);
        }
        const std::vector<std::uint8_t> gathered = finish("atlas_small");
        EXPECT_EQ(c.evicts, toolkit->textEvictions() > evictions) << toolkit->textAtlasPages();
        EXPECT_GE(toolkit->textAtlasPages(), 2u) << "a page of its own for the wide line";
        ASSERT_EQ(oneByOne.size(), gathered.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < oneByOne.size(); ++i)
            differing += oneByOne[i] != gathered[i] ? 1 : 0;
        EXPECT_EQ(0u, differing);
    }
}

} // namespace
} // namespace native
