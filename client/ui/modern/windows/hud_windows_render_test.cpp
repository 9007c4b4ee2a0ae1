#include "client/render/front_end_reference_picture.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_renderer.h"
#include "client/render/test_picture.h"
#include "client/ui/modern/item_icon_drawing.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"
#include "client/ui/modern/windows/chat_box_drawing.h"
#include "client/ui/modern/windows/companion_panel.h"
#include "client/ui/modern/windows/gm_live_panel.h"
#include "client/ui/modern/windows/hud_search_drawing.h"
#include "client/ui/modern/windows/main_menu_bar.h"
#include "client/ui/modern/windows/online_reward_panel.h"
#include "client/ui/modern/windows/quest_tracker_drawing.h"
#include "client/ui/modern/windows/quick_slot_frames.h"
#include "client/ui/ui_overlay_renderer.h"
#include "client/world/world_scene.h"
#include "platform/gpu/test_gpu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tuple>

namespace native
{
namespace
{

// The smallest scene the renderer takes, with a skill icon page of sixteen by sixteen cells in
// four colours (each 8 x 8 pixels, drawn at 32).
WorldScene HudTestScene()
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

class HudWindowsRenderTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        toolkit = std::make_unique<ModernToolkit>(*gpu.device);
        toolkit->setClock([] { return ModernToolkit::Clock::time_point(std::chrono::seconds(1000)); });
        SceneRendererServices services;
        services.modernInterface = toolkit.get();
        renderer = SceneRenderer::create(*gpu.device, HudTestScene(), nullptr, services);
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
        toolkit->setIconTextures(icons);
    }
    void expectPicture(const char* name, std::uint32_t width, std::uint32_t height)
    {
        const std::vector<std::uint8_t> rgba = picture.read(gpu);
        test::ExpectMatchesReference(name, rgba, width, height, KORVAN_WINDOWS_REFERENCES);
    }

    platform::gpu::TestGpu gpu;
    std::unique_ptr<ModernToolkit> toolkit;
    std::unique_ptr<SceneRenderer> renderer;
    test::TestPicture picture;
};

// The menu bar of a player halfway through the level with the bag and the skill window open,
// the pointer on the Skills button while it is pressed (its tooltip over it), and a full
// blessing running on the right; below it the same bar moved up and left with the pointer on
// the strip's experience half.
TEST_F(HudWindowsRenderTest, MainMenuBar)
{
    constexpr std::uint32_t kWidth = 900, kHeight = 420;
    begin(kWidth, kHeight);
    MainMenuBarView view;
    view.shown = true;
    view.experience = 1500;
    view.levelStart = 1000;
    view.levelEnd = 2000;
    view.blessingFraction = 0.7f;
    view.blessingGlow = 0.5f;
    view.blessingPoints = 70;
    view.blessingMaximum = 100;
    view.blessingTimeLeftMs = 95000;
    view.openFlags[2] = 1;
    view.openFlags[3] = 1;
    view.hoveredButton = 3;
    view.pressedButton = 3;
    MainMenuBarTrails trails;
    const UiRect row = MenuRowRect(kWidth, kHeight, 0, 0);
    DrawMainMenuBar(*toolkit, renderer.get(), *gpu.list, view, row.x + 12 + 48 * 3 + 20, row.y + 20, kWidth, kHeight,
                    trails);

    MainMenuBarView moved = view;
    moved.offset = {-60, -200};
    moved.hoveredButton = -1;
    moved.pressedButton = -1;
    moved.blessingTimeLeftMs = 0;
    moved.openFlags = {};
    MainMenuBarTrails movedTrails;
    const UiRect strip = MenuStripRect(kWidth, kHeight, -60, -200);
    DrawMainMenuBar(*toolkit, renderer.get(), *gpu.list, moved, strip.x + 100, strip.y + 12, kWidth, kHeight,
                    movedTrails);
    expectPicture("hud_main_menu_bar", kWidth, kHeight);
}

// The strip's percentage and points are kept from frame to frame and follow their values.
TEST_F(HudWindowsRenderTest, MainMenuBarTextsFollowTheirValues)
{
    constexpr std::uint32_t kWidth = 900, kHeight = 420;
    begin(kWidth, kHeight);
    MainMenuBarView view;
    view.shown = true;
    view.levelStart = 1000;
    view.levelEnd = 2000;
    MainMenuBarTrails trails;
    for (const auto& [experience, points, percent, pointsText] :
         {std::tuple{1500u, 70u, u"50.0%", u"70"}, std::tuple{1500u, 71u, u"50.0%", u"71"},
          std::tuple{1625u, 71u, u"62.5%", u"71"}, std::tuple{2000u, 0u, u"100.0%", u"0"}})
    {
        view.experience = experience;
        view.blessingPoints = points;
        DrawMainMenuBar(*toolkit, renderer.get(), *gpu.list, view, 0, 0, kWidth, kHeight, trails);
        EXPECT_EQ(trails.percentText, std::u16string(percent)) << experience;
        EXPECT_EQ(trails.pointsText, std::u16string(pointsText)) << points;
    }
}

// The full-blessing banner at its full opacity, ten minutes of blessing to run, above the menu bar.
TEST_F(HudWindowsRenderTest, BlessingBanner)
{
    constexpr std::uint32_t kWidth = 800, kHeight = 300;
    begin(kWidth, kHeight);
    MainMenuBarView view;
    view.shown = true;
    view.blessingFraction = 1.0f;
    view.blessingGlow = 1.0f;
    view.blessingTimeLeftMs = 600000;
    DrawBlessingBanner(*toolkit, renderer.get(), *gpu.list, BlessingBannerView{0.0f}, 0, kWidth, kHeight);
    DrawBlessingBanner(*toolkit, renderer.get(), *gpu.list, BlessingBannerView{1.0f}, view.blessingTimeLeftMs, kWidth,
                       kHeight);
    MainMenuBarTrails trails;
    DrawMainMenuBar(*toolkit, renderer.get(), *gpu.list, view, 0, 0, kWidth, kHeight, trails);
    expectPicture("hud_blessing_banner", kWidth, kHeight);
}

// The first bar across the top with two skills (one cooling down), an item and an action, the
// pointer on its fourth cell and the lock button locked; a vertical second bar on the right
// without key labels; the potion cells with their keys.
TEST_F(HudWindowsRenderTest, QuickSlotFrames)
{
    constexpr std::uint32_t kWidth = 640, kHeight = 520;
    begin(kWidth, kHeight);
    QuickSlotFramesView view;
    QuickBarView& first = view.bars[0];
    first.shown = true;
    first.x = 20;
    first.y = 10;
    first.page = 2;
    first.lockButton = true;
    first.locked = true;
    for (std::size_t i = 0; i < kQuickBarCells; ++i)
        first.keyLabels[i] = std::u16string(1, static_cast<char16_t>(i == 9 ? u'0' : u'1' + i));
    first.cells[0].content = QuickSlotContent::Skill;
    first.cells[0].icon = 5;
    first.cells[0].level = 3;
    first.cells[1].content = QuickSlotContent::Skill;
    first.cells[1].icon = 18;
    first.cells[1].level = 1;
    first.cells[1].cooldownTotal = 10000;
    first.cells[1].cooldownRemaining = 6500;
    first.cells[2].content = QuickSlotContent::Action;
    first.cells[2].icon = 1;
    QuickBarView& second = view.bars[1];
    second.shown = true;
    second.vertical = true;
    second.x = 560;
    second.y = 70;
    view.potions.shown = true;
    view.potions.x = 20;
    view.potions.y = 100;
    view.potions.keyLabels = {u"F1", u"F2"};
    // The revolver expanded with a page of four cells on its own panel under it, the third
    // chosen.
    RevolverView& revolver = view.revolver;
    revolver.shown = true;
    revolver.x = 200;
    revolver.y = 170;
    revolver.expanded = true;
    revolver.page = 1;
    revolver.current = 2;
    revolver.pageCellCount = 4;
    revolver.width = 40 * 4 + 36;
    revolver.height = 106;
    const UiRect cell = QuickBarCellRect(3, false);
    DrawQuickSlotHud(*toolkit, renderer.get(), *gpu.list, view, first.x + cell.x + 5, first.y + cell.y + 5, kWidth,
                     kHeight);
    expectPicture("hud_quick_slot_frames", kWidth, kHeight);
}

// A GM's live panel with its eight rows, one value too long for its column.
TEST_F(HudWindowsRenderTest, GmLivePanel)
{
    constexpr std::uint32_t kWidth = 300, kHeight = 200;
    begin(kWidth, kHeight);
    GmLivePanelView view;
    view.livePanelX = 10;
    view.livePanelY = 10;
    view.liveRows = {
        {u"FPS", u"61", 0xFF5FF2A6},
        {u"Ping", u"n/a", 0xFF6E5F60},
        {u"Map", u"Ostrel Fields  #7", 0xFFF4EEEC},
        {u"Position", u"1024.5, 12.0, 998.25", 0xFFF4EEEC},
        {u"Target", u"Monster 40001  \u00B7  12.5 m", 0xFFF4EEEC},
        {u"Nearby", u"6 mobs  \u00B7  2 NPCs  \u00B7  1 players and a long tail beyond the column", 0xFFF4EEEC},
        {u"Packets", u"42 / s in", 0xFFF4EEEC},
        {u"Character", u"ID 1001  \u00B7  authority 2", 0xFFF4EEEC},
    };
    DrawGmLivePanel(*toolkit, renderer.get(), *gpu.list, view, kWidth, kHeight);
    DrawGmLivePanel(*toolkit, renderer.get(), *gpu.list, GmLivePanelView{}, kWidth, kHeight); // no rows: nothing
    expectPicture("hud_gm_live_panel", kWidth, kHeight);
}

// Three quest trackers: two quests (one done, one objective over its goal and one with a name
// too long for the line) and two more not listed, the pointer on the fold button; the same
// folded; and one with no quest listed.
TEST_F(HudWindowsRenderTest, QuestTracker)
{
    constexpr std::uint32_t kWidth = 780, kHeight = 240;
    begin(kWidth, kHeight);
    QuestTrackerView view;
    view.shown = true;
    view.x = 10;
    view.y = 10;
    view.entries.push_back({u"Wolves at the Gate", 3,
                            {{u"Grey Wolf", 1, 3}, {u"Wolf Pelt", 7, 5}, {u"A name far too long for the line", 0, 2}}});
    view.entries.push_back({u"The Miller's Letter", 1, {{u"Player kills", 4, 4}}});
    view.hidden = 2;
    view.mouseX = view.x + 220;
    view.mouseY = view.y + 12;
    DrawQuestTracker(*toolkit, renderer.get(), *gpu.list, view, kWidth, kHeight);

    QuestTrackerView folded = view;
    folded.folded = true;
    folded.x = 270;
    folded.mouseX = folded.mouseY = -1;
    DrawQuestTracker(*toolkit, renderer.get(), *gpu.list, folded, kWidth, kHeight);

    QuestTrackerView none;
    none.shown = true;
    none.x = 530;
    none.y = 10;
    DrawQuestTracker(*toolkit, renderer.get(), *gpu.list, none, kWidth, kHeight);
    expectPicture("hud_quest_tracker", kWidth, kHeight);
}

// The search box with four matches, the second selected.
TEST_F(HudWindowsRenderTest, SearchBox)
{
    constexpr std::uint32_t kWidth = 600, kHeight = 260;
    begin(kWidth, kHeight);
    HudSearchView view;
    view.shown = true;
    view.query = u"sto";
    view.hint = u"Not searched: quests, skills, players, spawn places, market listings.";
    view.selected = 1;
    view.rows = {{u"Item", u"Stone of Binding", u"Enter: show in bag"},
                 {u"Item", u"Storm Blade", u"no action"},
                 {u"NPC", u"Stonemason", u"no action"},
                 {u"Map", u"Stone Hills", u"Enter: Quick Travel"}};
    DrawHudSearchBox(*toolkit, renderer.get(), *gpu.list, view, kWidth, kHeight);
    expectPicture("hud_search_box", kWidth, kHeight);
}

// The online reward panel counting down with its step list open below it (no room above), and
// a second one ready to claim with its list closed.
TEST_F(HudWindowsRenderTest, OnlineReward)
{
    constexpr std::uint32_t kWidth = 560, kHeight = 260;
    begin(kWidth, kHeight);
    OnlineRewardView view;
    view.shown = true;
    view.x = 10;
    view.y = 20;
    view.remainingMs = 61001;
    view.progress = 0.4f;
    view.itemName = u"Small Healing Draught";
    view.stepsExpanded = true;
    view.steps = {{{}, u"10 min", u"Healing Draught", 1},
                  {{}, u"30 min", u"Small Healing Draught", 2},
                  {{}, u"60 min", u"Traveller's Cloak of the Far North", 0}};
    // The list unfolds over frames: draw it until it has settled, cover those frames and draw
    // the settled one.
    for (int frame = 0; frame <= 30; ++frame)
    {
        toolkit->setClock([frame]
                          { return ModernToolkit::Clock::time_point(std::chrono::milliseconds(1'000'000 + 100 * frame)); });
        if (frame == 30)
        {
            ModernCanvas cover(*toolkit, *gpu.list, 0, 0, -1, -1, kWidth, kHeight, 1);
            cover.fillRect(0, 0, kWidth, kHeight, ArgbColour(0xFF141A1F));
        }
        DrawModernOnlineReward(*toolkit, *renderer, *gpu.list, view, -1, -1, kWidth, kHeight);
    }
    OnlineRewardView ready;
    ready.shown = true;
    ready.x = 310;
    ready.y = 20;
    ready.claimable = true;
    ready.itemName = u"Healing Draught";
    DrawModernOnlineReward(*toolkit, *renderer, *gpu.list, ready, -1, -1, kWidth, kHeight);
    expectPicture("hud_online_reward", kWidth, kHeight);
}

// The owl's panel while it rests, a third of its rest gone, with the pointer on it: the dim badge,
// the amber status, the filling bar and, once the hover has grown, its name and description above.
TEST_F(HudWindowsRenderTest, CompanionPanel)
{
    constexpr std::uint32_t kWidth = 260, kHeight = 160;
    begin(kWidth, kHeight);
    CompanionPanelView view;
    view.visible = true;
    view.code = u"NO";
    view.name = u"Night Owl";
    view.ability = u"Spots the bosses nearby";
    view.description = u"Circles above you and marks the strongest monsters around.";
    view.status = u"Resting 3:20";
    view.restRemaining = 200000;
    view.restTotal = 300000;
    const UiRect place = CompanionPanelRect(kHeight);
    EXPECT_EQ(place, (UiRect{12, 92, 236, 52}));
    for (int frame = 0; frame <= 10; ++frame)
    {
        toolkit->setClock([frame]
                          { return ModernToolkit::Clock::time_point(std::chrono::milliseconds(1'000'000 + 100 * frame)); });
        if (frame == 10)
        {
            ModernCanvas cover(*toolkit, *gpu.list, 0, 0, -1, -1, kWidth, kHeight, 1);
            cover.fillRect(0, 0, kWidth, kHeight, ArgbColour(0xFF141A1F));
        }
        DrawCompanionPanel(*toolkit, *renderer, *gpu.list, view, 40, 110, kWidth, kHeight);
    }
    expectPicture("hud_companion_panel", kWidth, kHeight);
}

// Chat rows drawn from the toolkit's atlas (one draw for the rows, as the box's shapes gather)
// look as the same rows drawn from each text's own texture: coloured pieces side by side, a
// piece in the GM form drawn twice a pixel apart, a row overlapping the one above it.
TEST_F(HudWindowsRenderTest, ChatRowsFromTheAtlasMatchTheirOwnTextures)
{
    constexpr std::uint32_t kWidth = 320, kHeight = 120;
    begin(kWidth, kHeight);
    UiOverlayRenderer texts(UiDrawDeviceOf(*renderer));
    texts.beginFrame(kWidth, kHeight, 1.0f, NameplateSettings{});
    std::vector<ChatRow> rows(3);
    rows[0].y = 4;
    rows[0].pieces = {{u"[Lakeside] Aria: ", 0xFFE6C88A, false}, {u"well met, traveller", 0xFFFFFFFF, false}};
    rows[1].y = 18;
    rows[1].pieces = {{u"[GM] ", 0xFFFF5A6E, true}, {u"the gates close at dusk", 0xC05FF2A6, false}};
    rows[2].y = 26;
    rows[2].pieces = {{u"overlapping line", 0x80FFC35A, false}};
    RebindSceneDescriptors(renderer.get(), *gpu.list);
    for (const ChatRow& row : rows)
        DrawChatRow(ChatBoxDrawing{nullptr, &texts, renderer.get()}, *gpu.list, row, 10, 0, kWidth, kHeight);
    const std::uint64_t draws = toolkit->uiQuadDraws();
    {
        UiQuadBatchList batch(*toolkit, *gpu.list);
        for (const ChatRow& row : rows)
            DrawChatRow(ChatBoxDrawing{toolkit.get(), &texts, renderer.get()}, batch, row, 10, 60, kWidth,
                        kHeight);
    }
    EXPECT_EQ(draws + 1, toolkit->uiQuadDraws());
    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    std::size_t inked = 0;
    for (std::uint32_t y = 0; y < 60; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x)
            for (std::uint32_t c = 0; c < 4; ++c)
            {
                const std::uint8_t own = rgba[(y * kWidth + x) * 4 + c];
                const std::uint8_t atlas = rgba[((y + 60) * kWidth + x) * 4 + c];
                ASSERT_EQ(own, atlas) << "pixel " << x << ", " << y << " channel " << c;
                inked += c == 0 && own > 60 ? 1 : 0;
            }
    EXPECT_GT(inked, 200u);
}

// Nameplate lines drawn from the toolkit's atlas (their run with one draw) look as the lines
// drawn from each line's own texture: two names and a guild line, over health bars.
TEST_F(HudWindowsRenderTest, NameplateLinesFromTheAtlasMatchTheirOwnTextures)
{
    constexpr std::uint32_t kWidth = 200, kHeight = 120;
    // A camera at (0, 0, -10) looking along +z with a 90-degree vertical field of view.
    renderer->frameState().viewMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1};
    const float n = 0.1f, f = 200.0f, aspect = static_cast<float>(kWidth) / kHeight;
    renderer->frameState().projectionMatrix = {
        1.0f / aspect, 0, 0, 0, 0, 1, 0, 0, 0, 0, f / (f - n), 1, 0, 0, -n * f / (f - n), 0};
    UiFrameSnapshot snapshot;
    snapshot.cameraEye = {0, 0, -10};
    snapshot.inWorld = true;
    snapshot.ownName = u"Aldric";
    snapshot.ownNameColour = 0xFF00FF00;
    snapshot.playerPosition = {-2.5f, -1.5f, 0};
    snapshot.entityTextRowsB.push_back({0, 1, u"Guild", 0xFFFFFF00});
    UiNearbyPlayer other;
    other.state.position = {4.0f, 1.0f, 2.0f};
    other.name = u"Maren";
    other.nameColour = 0xFFFF0000;
    other.hostile = true;
    other.hp = 30;
    other.maxHp = 120;
    snapshot.nearbyPlayers[7] = other;
    snapshot.overheadHpBars = 0x9;
    snapshot.ownHpKnown = true;
    snapshot.ownHp = 80;
    snapshot.ownMaxHp = 100;
    std::vector<std::vector<std::uint8_t>> pictures;
    begin(kWidth, kHeight);
    for (const bool atlas : {false, true})
    {
        if (atlas)
        {
            picture.begin(*gpu.list, {0.08f, 0.1f, 0.12f, 1});
            renderer->bindSceneRoot(*gpu.list);
        }
        UiDrawDevice device = UiDrawDeviceOf(*renderer);
        if (!atlas)
            device.toolkit = nullptr;
        UiOverlayRenderer ui(device);
        ui.beginFrame(kWidth, kHeight, 1.0f, {1, 150});
        RebindSceneDescriptors(renderer.get(), *gpu.list);
        const std::uint64_t draws = toolkit->uiQuadDraws();
        ui.deferQuads = true;
        ui.drawActorNameplates(*gpu.list, snapshot);
        EXPECT_EQ(3u, ui.deferredQuads().size());
        ui.flushDeferredQuads(*gpu.list);
        EXPECT_EQ(atlas, toolkit->uiQuadDraws() > draws);
        pictures.push_back(picture.read(gpu));
        gpu.waitIdle();
        ui.evictAll();
    }
    ASSERT_EQ(pictures[0].size(), pictures[1].size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < pictures[0].size(); ++i)
        differing += pictures[0][i] != pictures[1][i] ? 1 : 0;
    EXPECT_EQ(0u, differing);
    std::size_t inked = 0;
    for (std::size_t i = 0; i < pictures[0].size(); i += 4)
        inked += pictures[0][i + 1] > 150 ? 1 : 0; // the green own name and the bars
    EXPECT_GT(inked, 30u);
}

} // namespace
} // namespace native
