/*
 * Draws the client's windows, HUD parts, markers and model previews on a test GPU, reads the
 * picture back and judges it by a stored reference picture, by single pixels or by the state the
 * draw calls leave behind. The fixture tests share one set-up of device, toolkit and renderer,
 * while the preview tests build their own because they also pass hooks that bring extra render
 * targets. A drawing test begins the picture, binds the scene root, uploads the textures if
 * artwork is sampled, draws and then reads. Textures are named by their position in the small
 * scene built here, so that order is shared by the tests. Before a renderer is destroyed the GPU
 * is made idle and its validation messages must be empty. Two further tests check placement and
 * projection arithmetic with no GPU at all.
 */
#include "client/render/actor_passes.h"
#include "client/render/entity_models.h"
#include "client/render/front_end_reference_picture.h"
#include "client/render/front_end_roster_models.h"
#include "client/render/preview_targets.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_frame_targets.h"
#include "client/render/scene_passes.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/render/shop_previews.h"
#include "client/render/test_picture.h"
#include "client/render/textured_quad.h"
#include "client/ui/dialogs/character_dialog.h"
#include "client/ui/dialogs/character_windows.h"
#include "client/ui/dialogs/dialog_frame.h"
#include "client/ui/dialogs/dialog_windows.h"
#include "client/ui/dialogs/inventory_window.h"
#include "client/ui/dialogs/item_detail_window.h"
#include "client/ui/dialogs/map_board_window.h"
#include "client/ui/dialogs/minimap_drawing.h"
#include "client/ui/dialogs/player_card_window.h"
#include "client/ui/dialogs/popup_menu_drawing.h"
#include "client/ui/dialogs/radar_drawing.h"
#include "client/ui/dialogs/status_hud.h"
#include "client/ui/dialogs/target_bar.h"
#include "client/ui/dialogs/tooltip_panels.h"
#include "client/ui/dialogs/union_windows.h"
#include "client/ui/modern/modern_toolkit.h"
#include "client/world/character_select_scene.h"
#include "client/world/entity_model.h"
#include "client/world/world_scene.h"
#include "platform/gpu/test_gpu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace native
{
namespace
{

// An icon sheet of four columns of 32 x 32 cells, each cell its own colour with a light border.
TextureImage IconSheetTexture()
{
    // 128 x 512 pixels hold 4 columns and 16 rows of cells, 64 in all.
    constexpr std::uint32_t kSide = 128, kTall = 512;
    std::vector<std::uint8_t> rgba(std::size_t(kSide) * kTall * 4);
    for (std::uint32_t y = 0; y < kTall; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x)
        {
            // Cells are numbered along the rows: pixel (40, 70) lies in column 1 of row 2, so its
            // cell is 2 * 4 + 1 = 9.
            const std::uint32_t cell = (y / 32) * 4 + x / 32;
            // The border takes three pixels on each side of a cell, offsets 0 to 2 and 29 to 31,
            // so a cell drawn one row or column off, or cropped, shows in a picture.
            const bool edge = x % 32 < 3 || x % 32 > 28 || y % 32 < 3 || y % 32 > 28;
            std::uint8_t* p = &rgba[(std::size_t(y) * kSide + x) * 4];
            // The remainders by 4, 3 and 5 repeat together only after 60 cells, so cells 0 to 59
            // all differ and 60 to 63 repeat 0 to 3. Cell 9 becomes (110, 200, 210). The largest
            // value is 210 and the smallest 60, so the casts to a byte lose nothing.
            p[0] = edge ? 240 : static_cast<std::uint8_t>(60 + 50 * (cell % 4));
            p[1] = edge ? 230 : static_cast<std::uint8_t>(200 - 40 * (cell % 3));
            p[2] = edge ? 200 : static_cast<std::uint8_t>(90 + 30 * (cell % 5));
            p[3] = 255;
        }
    return RgbaTextureImage(kSide, kTall, std::move(rgba));
}

// An element badge: a small red square in the top-left corner of a clear 32 x 32 picture.
TextureImage BadgeTexture()
{
    // The zero fill matters: pixels the loop does not touch keep alpha 0, which is what makes the
    // rest of the badge clear.
    std::vector<std::uint8_t> rgba(32 * 32 * 4, 0);
    // The square covers pixels 2 to 11 both ways, 10 x 10, and leaves a two-pixel gap to the
    // corner.
    for (std::uint32_t y = 2; y < 12; ++y)
        for (std::uint32_t x = 2; x < 12; ++x)
        {
            std::uint8_t* p = &rgba[(y * 32 + x) * 4];
            p[0] = 230;
            p[1] = 60;
            p[2] = 20;
            p[3] = 255;
        }
    return RgbaTextureImage(32, 32, std::move(rgba));
}

// The smallest login scene the renderer takes (the toolkit draws for it).
WorldScene DialogTestScene()
{
    WorldScene scene;
    // The order of these pushes is a contract with the tests, which name textures by number: 0 is
    // blue, 1 the grey 512 x 512 square, 2 the 130 x 50 and 3 the 260 x 100 grey picture, 4 the
    // icon sheet and 5 the badge. Add new textures at the end, or the numbers in the tests and
    // their reference pictures go wrong.
    scene.textures.push_back(test::SolidTexture(4, 4, {0, 0, 255, 255}));
    scene.textures.push_back(test::SolidTexture(512, 512, {128, 128, 128, 255}));
    scene.textures.push_back(test::SolidTexture(130, 50, {128, 128, 128, 255}));
    scene.textures.push_back(test::SolidTexture(260, 100, {128, 128, 128, 255}));
    scene.textures.push_back(IconSheetTexture());
    scene.textures.push_back(BadgeTexture());
    scene.loginArtwork = {0, 1, 0, 2, 3, 0};
    // The scene's one part is a single triangle 9000 units below the origin, far from the test
    // figures, which stand at the origin and reach up to 1.8 units.
    StaticScenePart part;
    part.vertices = {{0, -9000, 0, 0xFFFFFFFF, 0, 0}, {1, -9000, 0, 0xFFFFFFFF, 1, 0}, {0, -9001, 0, 0xFFFFFFFF, 0, 1}};
    part.indices = {0, 1, 2};
    scene.parts.push_back(part);
    scene.partTextures = {0};
    return scene;
}

// Makes a tooltip element of kind 0, the frame that texts and markers are placed over. Position
// and size are in picture pixels, not relative to a panel; the colour and text keep their
// defaults.
TooltipElement TooltipBox(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)
{
    TooltipElement e;
    e.kind = 0;
    e.x = x;
    e.y = y;
    e.width = w;
    e.height = h;
    return e;
}

// Makes a tooltip element of kind 3, a line of text. It sets no width: how much of the text fits
// follows from the frame box around its position, so a text has to start inside a box to be
// shortened to it. The colour is written as alpha, red, green, blue.
TooltipElement TooltipText(std::int32_t x, std::int32_t y, std::string text, std::uint32_t colour)
{
    TooltipElement e;
    e.kind = 3;
    e.x = x;
    e.y = y;
    e.colour = colour;
    e.text = std::move(text);
    return e;
}

// Gives each test a fresh device, toolkit and renderer over the small scene. A test creates the
// picture itself because the sizes differ, and it has to begin the picture and bind the scene root
// before the first draw.
class DialogsRenderTest : public ::testing::Test
{
  protected:
    // The toolkit has to exist before the renderer, which is handed a plain pointer to it through
    // the services and does not share its ownership.
    void SetUp() override
    {
        toolkit = std::make_unique<ModernToolkit>(*gpu.device);
        // The toolkit's clock stands still at 1000 seconds, so whatever it draws by time comes out
        // the same on each run and can be compared with a stored picture.
        toolkit->setClock([] { return ModernToolkit::Clock::time_point(std::chrono::seconds(1000)); });
        SceneRendererServices services;
        services.modernInterface = toolkit.get();
        renderer = SceneRenderer::create(*gpu.device, DialogTestScene(), nullptr, services);
    }
    // Runs after a failed assertion too. Waiting comes first: resources must not be released while
    // the GPU may still use them, and the messages then cover the work that was submitted.
    void TearDown() override
    {
        gpu.waitIdle();
        EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
        renderer->destroy();
    }

    // The picture begun on the dark ground with the scene root bound and the renderer's
    // textures uploaded, for the dialogs that draw interface artwork.
    void beginWithTextures(std::uint32_t width, std::uint32_t height)
    {
        // The size is chosen by the test, and the picture has to exist before it can be begun on
        // the command list.
        picture.create(*gpu.device, width, height);
        picture.begin(*gpu.list, {0.08f, 0.1f, 0.12f, 1});
        renderer->bindSceneRoot(*gpu.list);
        for (LoginTexture& texture : renderer->gpu().textures)
        {
            // A texture entry without a resource has nothing to copy and is passed over.
            if (!texture.resource)
                continue;
            // The upload record takes the texture and its staging buffer only while the copy is
            // being recorded. Both are moved back afterwards, because the list runs later: the
            // staging memory must live until then, and the renderer goes on sampling the texture.
            // Dropping either with the local record would leave the list pointing at freed memory.
            PendingTextureUpload upload;
            upload.texture = std::move(texture.resource);
            upload.staging = std::move(texture.staging);
            // The footprints are copied rather than moved, so the renderer's entry stays complete.
            upload.footprints = texture.footprints;
            RecordTextureUpload(*gpu.list, upload);
            texture.resource = std::move(upload.texture);
            texture.staging = std::move(upload.staging);
        }
    }

    // Members are destroyed in reverse order: the picture, the renderer, the toolkit and last the
    // device they were all made from. Keep the device first and the toolkit ahead of the renderer
    // that points to it.
    platform::gpu::TestGpu gpu;
    std::unique_ptr<ModernToolkit> toolkit;
    std::unique_ptr<SceneRenderer> renderer;
    test::TestPicture picture;
};

// A monster at 60 % with its trail still above, and an item tooltip with a compared panel: the
// frame boxes, a marker, texts elided to their frame and one outside every frame.
TEST_F(DialogsRenderTest, TargetBarAndItemTooltip)
{
    constexpr std::uint32_t kWidth = 400, kHeight = 240;
    picture.create(*gpu.device, kWidth, kHeight);
    picture.begin(*gpu.list, {0.08f, 0.1f, 0.12f, 1});
    renderer->bindSceneRoot(*gpu.list);

    // Kind 1 marks the target as a monster, whose name and health stand in the snapshot itself.
    // The two known flags are set with the values, so the bar has a health fraction to show.
    UiFrameSnapshot snapshot;
    snapshot.targetBarPosition = {40, 8};
    snapshot.targetSelected = true;
    snapshot.targetKind = 1;
    snapshot.targetId = 3;
    snapshot.targetName = u"Forest Wolf";
    snapshot.targetHp = 100;
    snapshot.targetMaxHp = 100;
    snapshot.targetHpKnown = snapshot.targetMaxHpKnown = true;
    snapshot.skillRangeText = u"12 m";
    TargetBarState state;
    // This first call, at 100 of 100, is there for what it leaves in the state: the trail starts
    // at full health. Without it there would be no earlier value for the trail to fall from.
    ASSERT_TRUE(ResolveTargetBar(snapshot, state, 0.1f));
    // Health drops to 60 between two calls with the same state. After the second 0.1-second step
    // the front of the bar is at the new value while the trail behind is still on its way down,
    // hence back greater than front.
    snapshot.targetHp = 60;
    const std::optional<TargetBarDraw> draw = ResolveTargetBar(snapshot, state, 0.1f);
    ASSERT_TRUE(draw);
    EXPECT_GT(draw->bar.back, draw->bar.front);
    DrawTargetWindow(*toolkit, renderer.get(), *gpu.list, snapshot, *draw, kWidth, kHeight);

    ItemTooltipView view;
    view.item.visible = 1;
    // The outer frame spans x 20 to 190 and y 90 to 200, and a second frame from (28, 140) to
    // (182, 190) lies inside it. The long name has to be cut at the outer frame, while the level
    // line at (52, 150) starts inside the inner one, so both the simple and the nested case are in
    // the picture.
    view.item.elements = {TooltipBox(20, 90, 170, 110),
                          TooltipText(30, 100, "Iron Longsword of the Northern Watch", 0xFFFFCF73),
                          TooltipText(30, 120, "Attack 12 - 18", 0xFFFFFFFF),
                          TooltipBox(28, 140, 154, 50),
                          TooltipText(52, 150, "Requires level 5", 0xFF93918C)};
    // Kind 2 is the small marker. It spans x 36 to 46 inside the inner frame, six pixels before
    // the text that starts at x 52.
    TooltipElement marker;
    marker.kind = 2;
    marker.x = 36;
    marker.y = 152;
    marker.width = 10;
    view.item.elements.push_back(marker);
    view.compared.visible = 1;
    // The compared panel's frame ends at y 150, so the text at y 200 lies 50 pixels under it and
    // belongs to no frame. It covers the case in which there is no box to shorten a text to.
    view.compared.elements = {TooltipBox(200, 90, 180, 60), TooltipText(210, 100, "Equipped: Short Sword", 0xFFFFFFFF),
                              TooltipText(210, 200, "Outside any frame", 0xFFFF8080)};
    DrawTooltipPanels(*toolkit, renderer.get(), *gpu.list, view, {}, kWidth, kHeight);

    // Reading back comes after the last draw, since the picture shows only what was recorded
    // before it.
    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    test::ExpectMatchesReference("dialogs_target_bar_tooltip", rgba, kWidth, kHeight, KORVAN_DIALOG_REFERENCES);
}

// The status window in a fight, with health on its way past the fill and its amount, and a GM
// chosen as the target: its tag under the name, which moves up, and a hovered effect's glow.
TEST_F(DialogsRenderTest, StatusWindowInCombatAndATaggedPlayerTarget)
{
    constexpr std::uint32_t kWidth = 360, kHeight = 180;
    picture.create(*gpu.device, kWidth, kHeight);
    picture.begin(*gpu.list, {0.08f, 0.1f, 0.12f, 1});
    renderer->bindSceneRoot(*gpu.list);

    UiFrameSnapshot snapshot;
    snapshot.playerStatusPanelPosition = {10, 6};
    snapshot.ownName = u"Aria";
    snapshot.statusLevel = 12;
    snapshot.statusLevelKnown = snapshot.statusValuesKnown = true;
    // The fills are 60 of 100, 30 of 50 and 80 of 80, that is 0.6, 0.6 and 1.
    snapshot.statusValues = {60, 30, 80};
    snapshot.statusMaxima = {100, 50, 80};
    // With 25 still to come, health would reach 85 of 100, so the pending part is drawn from 0.6
    // to 0.85 of the bar and stays within its end.
    snapshot.ownPendingHp = 25;
    StatusHudState status;
    // The trails are lengths in pixels on a bar of 128: 0.6 * 128 = 76.8, and a full bar is 128.
    // They start level with the fills, so no trail shows and the picture does not depend on how
    // fast one falls.
    status.barTrails = {76.8f, 76.8f, 128};
    status.pulsePhase = 0.9f;
    DrawStatusWindow(*toolkit, renderer.get(), *gpu.list, snapshot, std::nullopt, status, kWidth, kHeight,
                     0.05f, true);
    // The draw call also moves the pulse on: a frame of 0.05 seconds in combat takes the phase
    // from 0.9 to 1. The state therefore has to be kept from frame to frame and not rebuilt.
    EXPECT_FLOAT_EQ(1.0f, status.pulsePhase);

    snapshot.targetBarPosition = {20, 100};
    snapshot.targetSelected = true;
    // Kind 0 is a player. The id 42 ties three records together: the target, the entry in
    // nearbyPlayers that holds the name and health, and the text row with the tag. If one of them
    // changes, the others must follow or the name or tag is lost.
    snapshot.targetKind = 0;
    snapshot.targetId = 42;
    UiNearbyPlayer gm;
    gm.name = u"Keeper";
    gm.hp = gm.maxHp = 90;
    snapshot.nearbyPlayers[42] = gm;
    snapshot.entityTextRowsB = {{42, 0, u"[GM]", 0xFFFFCC00}};
    // One effect is hovered and the other keeps its defaults, so the picture shows an icon with
    // the glow beside one without it.
    TargetEffectIcon effect;
    effect.hovered = true;
    snapshot.targetEffects = {effect, TargetEffectIcon{}};
    // The player target gets a state of its own, with no trail left over from anything else.
    TargetBarState target;
    const std::optional<TargetBarDraw> draw = ResolveTargetBar(snapshot, target, 0.05f);
    // The result is empty when there is no target to show, so it is checked before it is
    // dereferenced.
    ASSERT_TRUE(draw);
    DrawTargetWindow(*toolkit, renderer.get(), *gpu.list, snapshot, *draw, kWidth, kHeight);

    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    test::ExpectMatchesReference("dialogs_status_in_combat_gm_target", rgba, kWidth, kHeight,
                                 KORVAN_DIALOG_REFERENCES);
}

// The front end's two-button question with its text field (OK shown pressed), and its message
// box with the buttons disabled while a step runs.
TEST_F(DialogsRenderTest, CharacterDialogAndMessageBox)
{
    CharacterDialogView question;
    // The kind selects the layout: 20 gives the question with a text field and two buttons, 12
    // below gives the message box.
    question.kind = 20;
    // The line break inside the message makes the dialog lay out two lines above the field.
    question.message = u"Enter the new name.\nAt most twenty letters.";
    question.input = u"Brand";
    // Control 17 is OK, shown held down here.
    question.pressedControl = 17;
    CharacterDialogView box;
    box.kind = 12;
    box.message = u"The server did not answer.";
    box.frontEndBusy = true;
    // Both tuples need exactly the same type, or the braced list cannot be deduced; that is why
    // the heights carry the u suffix. Each case has its own reference name and picture height.
    for (const auto& [view, name, height] :
         {std::tuple{question, "dialogs_character_dialog", 280u}, std::tuple{box, "dialogs_message_box", 260u}})
    {
        constexpr std::uint32_t kWidth = 300;
        // The picture is made anew in each round because the heights differ, and it is read before
        // the next round replaces it.
        picture.create(*gpu.device, kWidth, height);
        picture.begin(*gpu.list, {0.08f, 0.1f, 0.12f, 1});
        renderer->bindSceneRoot(*gpu.list);
        DrawModernCharacterDialog(*toolkit, *gpu.list, view, kWidth, static_cast<std::int32_t>(height));
        const std::vector<std::uint8_t> rgba = picture.read(gpu);
        test::ExpectMatchesReference(name, rgba, kWidth, height, KORVAN_DIALOG_REFERENCES);
    }
}

// The battlefield window with two brackets, the player's own the second, and the last move
// reply under the rows; Join Battlefield is drawn disabled (the player is already there).
TEST_F(DialogsRenderTest, BattlefieldWindowWithItsBracketsAndReply)
{
    BattlefieldWindowView view;
    view.open = true;
    view.x = 10;
    view.y = 6;
    view.status = u"You are here";
    // The flag at the end of a row marks the player's own bracket, here the second row.
    view.rows = {{u"Level 1-29", u"Map 41", false}, {u"Level 30-59", u"Crimson Field", true}};
    // The height has to agree with the rows: 136 for the fixed parts and 26 for each of the two
    // rows is 188. From y 6 the window ends at 194, inside the picture's 200.
    view.height = 136 + 26 * 2;
    view.message = u"The battlefield is full.";
    // A pointer at (-1, -1) lies outside the picture, so no row or button is drawn as hovered.
    view.pointerX = view.pointerY = -1;
    constexpr std::uint32_t kWidth = 400, kHeight = 200;
    picture.create(*gpu.device, kWidth, kHeight);
    picture.begin(*gpu.list, {0.08f, 0.1f, 0.12f, 1});
    renderer->bindSceneRoot(*gpu.list);
    ASSERT_TRUE(DrawBattlefieldWindow(*toolkit, *gpu.list, view, kWidth, kHeight));
    test::ExpectMatchesReference("dialogs_battlefield_window", picture.read(gpu), kWidth, kHeight,
                                 KORVAN_DIALOG_REFERENCES);
}

// The union party's setup window ("Raid Group") with two loot boxes set, the knob under the
// pointer and OK pressed, over its 30 slots; beside it the information panel of a leader.
TEST_F(DialogsRenderTest, UnionSetupWindowAndInformationPanel)
{
    RaidGroupView setup;
    setup.open = true;
    setup.x = 10;
    setup.y = 10;
    setup.options = {false, true, false, true, true, false};
    // Button 2 is OK, held down.
    setup.pressedButton = 2;
    // The knob stands 190 pixels along its track; the pointer given to the draw call further down
    // is worked out from the same number.
    setup.knobOffset = 190;
    setup.knobActive = true;
    for (std::int32_t i = 0; i < 30; ++i)
    {
        MemberCardView card;
        // Slots run down the columns, six to a column and five columns. Slot 8 is in column 1, row
        // 2, so x = 10 + 111 + 20 = 141 and y = 10 + 74 + 68 = 152.
        card.x = setup.x + (i / 6) * 111 + 20;
        card.y = setup.y + (i % 6) * 37 + 68;
        // Four slots are taken: the first three of the first column and the top of the second. The
        // others are pushed as empty cards, so the window still has its 30 slots.
        if (i < 3 || i == 6)
        {
            card.hasBar = true;
            card.name = i == 0 ? u"Aria" : i == 1 ? u"Brin" : i == 2 ? u"Cael" : u"Dara";
            card.secondText = i == 0 ? u" 41" : u" 52";
            // Slots 0 and 6 get a bar of 30 and slot 1 one of 60. Slot 2 has a bar of no width and
            // a greyer name, which covers a member without health.
            card.barWidth = i == 2 ? 0 : 30 * (i % 3 + 1);
            card.nameColour = i == 2 ? 0xFFA49D9D : 0xFFEDEDE3;
            // Two strengths of highlight, 0.25 on slot 1 and 0.5 on slot 6, beside cards with
            // none.
            card.highlight = i == 1 ? 0.25f : i == 6 ? 0.5f : 0.0f;
        }
        setup.members.push_back(card);
    }
    PartyInfoView info;
    info.visible = true;
    info.x = 600;
    info.y = 10;
    // The count of four agrees with the class counts, 1 + 0 + 2 + 1, and with the four cards
    // filled above.
    info.memberCount = 4;
    info.classCounts = {1, 0, 2, 1, 0, 0};
    info.showClasses = true;
    info.lootMode = 2;
    info.autoInvite = true;
    // The result is an offset from the window's top. A window at y 10 has its page buttons at 212,
    // two pixels under its six rows of 35; one at y 300 has them above itself, at -25.
    EXPECT_EQ(-25, UnionPageButtonsY(300));
    EXPECT_EQ(212, UnionPageButtonsY(10));
    constexpr std::uint32_t kWidth = 880, kHeight = 460;
    picture.create(*gpu.device, kWidth, kHeight);
    picture.begin(*gpu.list, {0.08f, 0.1f, 0.12f, 1});
    renderer->bindSceneRoot(*gpu.list);
    // The pointer is built from the knob's place: the track starts 286 pixels into the window, the
    // knob stands 190 along it, and 8 more puts the pointer on the knob, at x 494. Moving the knob
    // means moving this too.
    EXPECT_TRUE(DrawModernRaidGroupWindow(*toolkit, *gpu.list, setup, setup.x + 286 + 190 + 8, setup.y + 365, kWidth,
                                          kHeight));
    EXPECT_TRUE(DrawPartyInfoPanel(*toolkit, *gpu.list, info, kWidth, kHeight));
    // A default view is not visible, so the call returns false. It comes before the read, so
    // anything it drew would also spoil the comparison.
    EXPECT_FALSE(DrawPartyInfoPanel(*toolkit, *gpu.list, PartyInfoView{}, kWidth, kHeight));
    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    test::ExpectMatchesReference("dialogs_union_setup_and_information", rgba, kWidth, kHeight,
                                 KORVAN_DIALOG_REFERENCES);
}

// The union party window at half opacity on its first page, with its page buttons below it
// (anchored near the top) and the panel's group tabs.
TEST_F(DialogsRenderTest, UnionPartyWindowWithPagesAndPanelTabs)
{
    UnionPartyPagesView window;
    window.visible = true;
    // The alpha byte 0x80 is 128 of 255, about half; the colour itself is white and changes
    // nothing.
    window.fadeColor = 0x80FFFFFF;
    window.x = 180;
    window.y = 10;
    for (std::int32_t i = 0; i < 30; ++i)
    {
        MemberCardView card;
        // The same order down the columns as in the set-up window, but with a pitch of 98 x 35 and
        // no inner margin: slot 8 starts at (278, 80).
        card.x = window.x + (i / 6) * 98;
        card.y = window.y + (i % 6) * 35;
        // Slots 0, 7, 14, 21 and 28 are filled. With six slots to a column they fall on the
        // diagonal, one in each column and each a row lower, so a mix-up of rows and columns would
        // show.
        if (i % 7 == 0)
        {
            card.hasBar = true;
            card.name = u"Member";
            card.barWidth = 45;
            // The five members get the class icons 0, 7, 6, 5 and 4.
            card.classIcon = i % 8;
            // Slot 0 has leader mark 1 and slot 7 mark 2; the other members have none.
            card.leaderMark = i == 0 ? 1 : i == 7 ? 2 : 0;
            // The name colour carries the same half alpha as the window's fade, 0x80.
            card.nameColour = 0x80EDEDE3;
        }
        window.members.push_back(card);
    }
    UnionPanelView panel;
    panel.visible = true;
    panel.x = 4;
    panel.y = 10;
    // The five tabs between them show each of the states 0 to 3, with 0 twice.
    panel.tabStates = {0, 3, 1, 0, 2};
    constexpr std::uint32_t kWidth = 680, kHeight = 260;
    picture.create(*gpu.device, kWidth, kHeight);
    picture.begin(*gpu.list, {0.08f, 0.1f, 0.12f, 1});
    renderer->bindSceneRoot(*gpu.list);
    EXPECT_TRUE(DrawUnionPartyWindow(*toolkit, *gpu.list, window, -1, -1, kWidth, kHeight));
    EXPECT_TRUE(DrawUnionPanelTabs(*toolkit, *gpu.list, panel, kWidth, kHeight));
    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    test::ExpectMatchesReference("dialogs_union_window_pages", rgba, kWidth, kHeight, KORVAN_DIALOG_REFERENCES);
}

// A head-high box as the local character's model, in the renderer's white texture.
std::shared_ptr<UploadedCharacterModel> PortraitTestModel(SceneRenderer& renderer)
{
    // Each call uploads a new record with the same content. The tests rely on that to change which
    // record a character has without changing how it looks.
    CharacterModelData data;
    StaticScenePart head;
    // The box is 0.3 wide and deep and 0.4 high, from 1.4 to 1.8 units above the origin, with
    // nothing beneath it. The pixel positions checked in the preview tests are worked out from
    // these numbers.
    const float x0 = -0.15f, x1 = 0.15f, y0 = 1.4f, y1 = 1.8f, z0 = -0.15f, z1 = 0.15f;
    // The first four corners are the face at z0 and the next four the face at z1 in the same
    // order, so corner i + 4 lies straight behind corner i.
    head.vertices = {{x0, y0, z0, 0xFFFFFFFF, 0, 0}, {x1, y0, z0, 0xFFFFFFFF, 1, 0}, {x1, y1, z0, 0xFFFFFFFF, 1, 1},
                     {x0, y1, z0, 0xFFFFFFFF, 0, 1}, {x0, y0, z1, 0xFFFFFFFF, 0, 0}, {x1, y0, z1, 0xFFFFFFFF, 1, 0},
                     {x1, y1, z1, 0xFFFFFFFF, 1, 1}, {x0, y1, z1, 0xFFFFFFFF, 0, 1}};
    // Twelve triangles, two to a face. The z1 face is wound the opposite way from the z0 face, so
    // that both turn the same side outwards; keep this when changing the indices, or culling may
    // drop a face.
    head.indices = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 4, 5, 0, 5, 1, 3, 2, 6, 3, 6, 7, 0, 3, 7, 0, 7, 4, 1, 5, 6, 1, 6, 2};
    data.parts = {head};
    data.partTextures = {0};
    RosterStandInModels upload(0.0f);
    return upload.uploadCharacterModel(renderer, data, renderer.gpu().layout.white, 1);
}

// The portrait is rendered once in each frame slot after the local model record changes (also
// for a record with the same content), and not again while it stays; it shows the face.
TEST(StatusPortraitRender, OneRenderPerSlotAfterEachModelChange)
{
    platform::gpu::TestGpu gpu;
    auto toolkit = std::make_unique<ModernToolkit>(*gpu.device);
    toolkit->setClock([] { return ModernToolkit::Clock::time_point(std::chrono::seconds(1000)); });
    // The hooks are handed over as a plain pointer, so they are declared before the renderer and
    // outlive it.
    StatusPortraitTargetHooks portraitTargets;
    SceneRendererServices services;
    services.modernInterface = toolkit.get();
    services.dialogs = &portraitTargets;
    WorldScene scene = DialogTestScene();
    // The scene needs its status HUD entry, and the services their hooks, before create is called,
    // because the portrait targets are made in there. The check that follows looks at the last of
    // the three frame slots.
    scene.statusHud.emplace();
    std::unique_ptr<SceneRenderer> renderer = SceneRenderer::create(*gpu.device, scene, nullptr, services);
    ASSERT_TRUE(renderer->resources().statusPortraits.targets[2]);

    constexpr std::uint32_t kWidth = 320, kHeight = 96;
    test::TestPicture picture;
    picture.create(*gpu.device, kWidth, kHeight);
    // One frame of the scene first: it uploads the renderer's textures, as the world's frame has
    // before its interface pass.
    picture.begin(*gpu.list, {0, 0, 0, 1});
    // The topology is set by hand because the frame of the scene is drawn here directly, and a
    // draw needs one on the list.
    gpu.list->iaSetPrimitiveTopology(platform::gpu::PrimitiveTopology::TriangleList);
    {
        SceneFrameTargets targets;
        DrawScene(*renderer, *gpu.list, kWidth, kHeight, false, UiFrameSnapshot{}, 0, targets);
    }
    // Beginning again puts the dark ground over what the scene drew. The uploaded textures stay,
    // and the scene root is bound again for the HUD.
    picture.begin(*gpu.list, {0.08f, 0.1f, 0.12f, 1});
    renderer->bindSceneRoot(*gpu.list);
    OriginalInterfaceTextures textures;
    textures.loaded = true;
    UiFrameSnapshot snapshot;
    snapshot.playerStatusPanelPosition = {10, 6};
    // The state is kept over all the calls below: it remembers what has been rendered and counts
    // the renders.
    StatusHudState state;
    StatusHudFrame frame;
    frame.localModel = PortraitTestModel(*renderer);
    // The portrait is drawn into a target of its own, so the HUD needs the picture's view to
    // return to for the rest of its drawing.
    frame.backBuffer = picture.rtvs->cpuStart();
    // Interface artwork that is not marked as loaded is refused with an exception rather than
    // drawn without its pictures.
    EXPECT_THROW(DrawStatusHud(*toolkit, *renderer, *gpu.list, OriginalInterfaceTextures{}, snapshot, frame, state,
                               kWidth, kHeight),
                 std::runtime_error);
    // Six draws, two for each slot, but only three renders: the second round finds each slot's
    // portrait already made from the same record.
    for (std::uint32_t round = 0; round < 2; ++round)
        for (std::uint32_t slot = 0; slot < 3; ++slot)
        {
            frame.frameSlot = slot;
            DrawStatusHud(*toolkit, *renderer, *gpu.list, textures, snapshot, frame, state, kWidth, kHeight);
        }
    EXPECT_EQ(3u, state.renders);
    frame.localModel = PortraitTestModel(*renderer); // the same content, another record
    // The portraits are tied to the identity of the record and not to its content, so each of the
    // three slots renders once more and the count goes from 3 to 6.
    for (std::uint32_t slot = 0; slot < 3; ++slot)
    {
        frame.frameSlot = slot;
        DrawStatusHud(*toolkit, *renderer, *gpu.list, textures, snapshot, frame, state, kWidth, kHeight);
    }
    EXPECT_EQ(6u, state.renders);
    // Slots run from 0 to 2; 3 is the first one out of range and has to throw.
    frame.frameSlot = 3;
    EXPECT_THROW(DrawStatusHud(*toolkit, *renderer, *gpu.list, textures, snapshot, frame, state, kWidth, kHeight),
                 std::runtime_error);
    // The face fills the middle of the ring (at the window's (44, 42)).
    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    // The window stands at (10, 6), so the middle of the ring is at picture pixel (54, 48). Each
    // pixel takes four bytes.
    const std::uint8_t* face = &rgba[(std::size_t(6 + 42) * kWidth + 10 + 44) * 4];
    // The ground's brightest channel is about 31 (0.12 * 255), so a value over 120 cannot come
    // from an empty ring.
    EXPECT_GT(std::max({face[0], face[1], face[2]}), 120) << int(face[0]) << " " << int(face[1]) << " " << int(face[2]);
    // Without the fixture the closing steps are done here, in the same order: wait, look at the
    // messages, then destroy.
    gpu.waitIdle();
    EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
    renderer->destroy();
}

// The bag window's preview: the model's origin stands at the window's (206, 262), 96 pixels a
// unit, so the test figure's head box (1.4 to 1.8 units up, 0.3 wide) lies in the panel at
// about (192..220, 89..128); each frame slot renders again (the figure moves with the clock).
TEST(InventoryPreviewRender, TheCharacterStandsOnThePanelFloor)
{
    platform::gpu::TestGpu gpu;
    auto toolkit = std::make_unique<ModernToolkit>(*gpu.device);
    toolkit->setClock([] { return ModernToolkit::Clock::time_point(std::chrono::seconds(1000)); });
    StatusPortraitTargetHooks previewTargets;
    SceneRendererServices services;
    services.modernInterface = toolkit.get();
    services.dialogs = &previewTargets;
    WorldScene scene = DialogTestScene();
    scene.statusHud.emplace();
    std::unique_ptr<SceneRenderer> renderer = SceneRenderer::create(*gpu.device, scene, nullptr, services);
    // The preview's targets come from the same hooks and the same scene entry as the portrait's;
    // the last slot stands for all three.
    ASSERT_TRUE(renderer->resources().modelPreviews.targets[2]);

    constexpr std::uint32_t kWidth = 480, kHeight = 680;
    test::TestPicture picture;
    picture.create(*gpu.device, kWidth, kHeight);
    picture.begin(*gpu.list, {0, 0, 0, 1});
    gpu.list->iaSetPrimitiveTopology(platform::gpu::PrimitiveTopology::TriangleList);
    {
        SceneFrameTargets targets;
        DrawScene(*renderer, *gpu.list, kWidth, kHeight, false, UiFrameSnapshot{}, 0, targets);
    }
    picture.begin(*gpu.list, {0.08f, 0.1f, 0.12f, 1});
    renderer->bindSceneRoot(*gpu.list);
    UiFrameSnapshot snapshot;
    snapshot.inventory.open = true;
    // The window is off the corner of the picture, so a preview placed without the window's
    // position would miss the pixels checked below.
    snapshot.inventory.x = 14;
    snapshot.inventory.y = 9;
    InventoryPreviewState state;
    StatusHudFrame frame;
    frame.backBuffer = picture.rtvs->cpuStart();
    frame.frameTime = 0.016f;
    // There is no local model yet, so nothing is rendered and the result is empty.
    EXPECT_FALSE(RenderInventoryPreview(*renderer, *gpu.list, snapshot, frame, state, kWidth, kHeight));
    frame.localModel = PortraitTestModel(*renderer);
    // With a model but a slot out of range the answer is again an empty result; unlike the status
    // HUD, this call does not throw.
    frame.frameSlot = 3;
    EXPECT_FALSE(RenderInventoryPreview(*renderer, *gpu.list, snapshot, frame, state, kWidth, kHeight));
    std::optional<std::uint32_t> slot;
    for (std::uint32_t s = 0; s < 3; ++s)
    {
        frame.frameSlot = s;
        // The result is the number of the descriptor for the slot's target, which the window later
        // samples. It moves with the frame slot, so a frame does not write a target that an
        // earlier one may still be reading.
        slot = RenderInventoryPreview(*renderer, *gpu.list, snapshot, frame, state, kWidth, kHeight);
        ASSERT_TRUE(slot);
        EXPECT_EQ(*slot, renderer->resources().modelPreviews.firstSlot + s);
    }
    // Three renders from five calls: the two that were turned away are not counted.
    EXPECT_EQ(3u, state.renders);
    // The window is drawn with the result of the last round, so the figure comes from slot 2's
    // target.
    DrawModernInventory(*toolkit, renderer.get(), *gpu.list, snapshot, kWidth, kHeight, slot);

    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    // Turns window positions into picture pixels by adding the window's corner (14, 9).
    const auto at = [&](std::int32_t x, std::int32_t y) { return &rgba[(std::size_t(9 + y) * kWidth + 14 + x) * 4]; };
    // The middle of the head is 1.6 units up: 262 - 1.6 * 96 is about 108, and it is centred on x
    // 206.
    const std::uint8_t* head = at(206, 108);
    EXPECT_GT(std::min({head[0], head[1], head[2]}), 200) << int(head[0]) << " " << int(head[1]) << " " << int(head[2]);
    // Beside the figure the panel shows through: the target is clear where nothing was drawn.
    const std::uint8_t* beside = at(150, 108);
    EXPECT_LT(std::max({beside[0], beside[1], beside[2]}), 120);
    // y 200 is (262 - 200) / 96, about 0.65 units up, well under the box that starts at 1.4. The
    // figure has no body there, so the dark panel must show.
    const std::uint8_t* below = at(206, 200);
    EXPECT_LT(std::max({below[0], below[1], below[2]}), 120);
    gpu.waitIdle();
    EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
    renderer->destroy();
}

// What hangs on the character is copied for the preview with palettes of its own (the world's
// draw of the same frame slot keeps its poses) and drawn with it: a model with neither wings nor
// creature gets no copies; one with both gets both, on the same bone and offset.
TEST(InventoryPreviewRender, WingsAndCreatureGetCopiesOfTheirOwn)
{
    platform::gpu::TestGpu gpu;
    auto toolkit = std::make_unique<ModernToolkit>(*gpu.device);
    toolkit->setClock([] { return ModernToolkit::Clock::time_point(std::chrono::seconds(1000)); });
    StatusPortraitTargetHooks previewTargets;
    SceneRendererServices services;
    services.modernInterface = toolkit.get();
    services.dialogs = &previewTargets;
    WorldScene scene = DialogTestScene();
    scene.statusHud.emplace();
    std::unique_ptr<SceneRenderer> renderer = SceneRenderer::create(*gpu.device, scene, nullptr, services);

    std::shared_ptr<UploadedCharacterModel> model = PortraitTestModel(*renderer);
    // With nothing hung on the model there is nothing to copy, and the result is null rather than
    // an empty record.
    EXPECT_EQ(nullptr, CopyPreviewAttachments(*gpu.device, *model));
    // An idle clip of one still bone for the hung models.
    auto clip = std::make_shared<CharacterAnimation>();
    // The clip has ten frames, so its time can run on although the pose stays the same.
    clip->lastFrame = 10;
    clip->keyLead = 1;
    AnimationBone bone;
    // The bind matrices are the identity, so the bone by itself moves nothing.
    bone.bindMatrix = bone.localBindMatrix = CookedMat4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    // One key at frame 0, a rotation of none (the quaternion 0, 0, 0, 1) and below it a position
    // of zero, gives the same pose at any time.
    bone.rotationKeys = {{0, 0, 0, 0, 1}};
    bone.positionKeys = {{0, {0, 0, 0}}};
    clip->bones = {bone};
    auto idle = std::make_shared<CharacterActionTable>();
    // Only the idle row is filled, which is the action the hung models play. Both models share
    // this one table.
    idle->rows[static_cast<std::int32_t>(kEntityIdleClip)].clip = clip;
    std::vector<std::shared_ptr<UploadedCharacterModel>> owners; // they keep the meshes' buffers
    // Builds a model to hang on the character. The meshes are moved out of an uploaded record, but
    // the record itself goes on living in owners, because it holds the buffers the meshes use. The
    // hung model must not outlive that list.
    auto hung = [&]
    {
        std::shared_ptr<UploadedCharacterModel> part = owners.emplace_back(PortraitTestModel(*renderer));
        auto owned = std::make_unique<UploadedCharacterModel>();
        owned->model = std::move(part->model);
        owned->actions = idle;
        return owned;
    };
    model->attachment = hung();
    model->attachmentBone = 0;
    // Row 3 of the offset holds the translation, so this raises the wings by half a unit. Any
    // value other than the default would do for the comparison below.
    model->attachmentOffset[3][1] = 0.5f;
    model->creature = hung();

    const std::shared_ptr<UploadedCharacterModel> copies = CopyPreviewAttachments(*gpu.device, *model);
    ASSERT_NE(nullptr, copies);
    ASSERT_TRUE(copies->attachment && copies->creature);
    // The action table is shared and not copied: the same pointer is expected. Only what changes
    // from frame to frame needs a copy.
    EXPECT_EQ(copies->attachment->actions, idle);
    EXPECT_EQ(copies->attachmentOffset, model->attachmentOffset);
    ASSERT_EQ(copies->creature->model.meshes.size(), model->creature->model.meshes.size());
    // Each of the three frame slots must have its own palette buffer in the copy. If one were
    // shared, the preview's pose would overwrite the one the world draws with in the same frame.
    for (std::size_t slot = 0; slot < 3; ++slot)
    {
        EXPECT_NE(copies->attachment->model.meshes[0].paletteBuffers[slot].get(),
                  model->attachment->model.meshes[0].paletteBuffers[slot].get());
        EXPECT_NE(copies->creature->model.meshes[0].paletteBuffers[slot].get(),
                  model->creature->model.meshes[0].paletteBuffers[slot].get());
    }

    // The preview draws them with the character, in every frame slot, without complaint.
    constexpr std::uint32_t kWidth = 480, kHeight = 680;
    test::TestPicture picture;
    picture.create(*gpu.device, kWidth, kHeight);
    picture.begin(*gpu.list, {0, 0, 0, 1});
    gpu.list->iaSetPrimitiveTopology(platform::gpu::PrimitiveTopology::TriangleList);
    {
        SceneFrameTargets targets;
        DrawScene(*renderer, *gpu.list, kWidth, kHeight, false, UiFrameSnapshot{}, 0, targets);
    }
    renderer->bindSceneRoot(*gpu.list);
    UiFrameSnapshot snapshot;
    snapshot.inventory.open = true;
    // The state holds the copies and their clip times between frames, so it has to live as long as
    // the GPU may use them.
    InventoryPreviewState state;
    StatusHudFrame frame;
    frame.backBuffer = picture.rtvs->cpuStart();
    frame.frameTime = 0.016f;
    frame.localModel = model;
    for (std::uint32_t s = 0; s < 3; ++s)
    {
        frame.frameSlot = s;
        ASSERT_TRUE(RenderInventoryPreview(*renderer, *gpu.list, snapshot, frame, state, kWidth, kHeight));
    }
    ASSERT_TRUE(state.hung);
    // Three frames of 0.016 seconds have passed, so the creature's clip time has moved off zero,
    // though its pose has not changed.
    EXPECT_GT(state.hung->creatureTime, 0.0f) << "the creature's idle clip runs";
    // The pixels are not looked at here. Reading them back makes the GPU carry out the recorded
    // draws, so that the validation messages speak for the previews too.
    picture.read(gpu);
    gpu.waitIdle();
    EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
    // The preview's copies are let go after the GPU is idle and before the renderer is destroyed.
    state = {};
    renderer->destroy();
}

// The item mall's character wears its wings on the preview: they hang on the host bone beside
// the body, drawn between the body's two passes and standing still at their clip time.
TEST(PointShopPreviewRender, TheCharacterIsShownWithItsWings)
{
    platform::gpu::TestGpu gpu;
    auto toolkit = std::make_unique<ModernToolkit>(*gpu.device);
    StatusPortraitTargetHooks previewTargets;
    SceneRendererServices services;
    services.modernInterface = toolkit.get();
    services.dialogs = &previewTargets;
    WorldScene scene = DialogTestScene();
    scene.statusHud.emplace();
    std::unique_ptr<SceneRenderer> renderer = SceneRenderer::create(*gpu.device, scene, nullptr, services);
    ASSERT_TRUE(renderer->resources().modelPreviews.targetViews);

    // Makes an action table with one row filled by a clip of a single unmoving bone. The row is a
    // parameter because the body's clip stands in row 0 and the wings' in the idle row.
    auto still = [](std::int32_t action)
    {
        auto clip = std::make_shared<CharacterAnimation>();
        clip->lastFrame = 10;
        clip->keyLead = 1;
        AnimationBone bone;
        bone.bindMatrix = bone.localBindMatrix = CookedMat4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
        bone.rotationKeys = {{0, 0, 0, 0, 1}};
        bone.positionKeys = {{0, {0, 0, 0}}};
        clip->bones = {bone};
        auto table = std::make_shared<CharacterActionTable>();
        table->rows[action].clip = clip;
        return table;
    };
    // The body is the test head box at the model's origin; its wings are the same box one unit
    // to its right, on bone 0.
    std::shared_ptr<UploadedCharacterModel> body = PortraitTestModel(*renderer);
    // The meshes of both records are moved into the character below, but the two records stay
    // alive to the end of the test, since they hold the buffers.
    std::shared_ptr<UploadedCharacterModel> wingParts = PortraitTestModel(*renderer);
    auto character = std::make_shared<UploadedEntityModel>();
    character->model = std::move(body->model);
    character->actions = still(0);
    character->attachment = std::make_unique<UploadedCharacterModel>();
    character->attachment->model = std::move(wingParts->model);
    for (CharacterMesh& mesh : character->attachment->model.meshes)
    {
        // Skinned to the one bone of their clip, so the carrier's bone moves them.
        mesh.bones.bindMatrices = {{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}};
        mesh.bones.rigidBone = 0;
    }
    character->attachment->actions = still(static_cast<std::int32_t>(kEntityIdleClip));
    character->attachmentBone = 0;
    // The last row is the translation: one unit along x, which is 100 pixels at this preview's
    // scale.
    character->attachmentOffset = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 1}}};
    // The time starts at 4 and not at zero, so the check at the end can tell a clip that stands
    // still from one that was reset.
    character->attachmentTime = 4.0f;
    // The slot shares the character with the test, which keeps its own pointer to look at the
    // wings' time after the draw.
    PreviewModelSlot slot;
    slot.model = character;
    renderer->editResources().previewModels.character = std::move(slot);

    // The 512 x 512 target fills the picture: 100 pixels a unit from the model's origin at
    // (256, 64) above the bottom, so the body's box lies about x 241..271, y 268..308 from the
    // top, its wings 100 pixels to the right.
    constexpr std::uint32_t kSide = 512;
    test::TestPicture picture;
    picture.create(*gpu.device, kSide, kSide);
    picture.begin(*gpu.list, {0, 0, 0, 1});
    gpu.list->iaSetPrimitiveTopology(platform::gpu::PrimitiveTopology::TriangleList);
    {
        SceneFrameTargets targets;
        DrawScene(*renderer, *gpu.list, kSide, kSide, false, UiFrameSnapshot{}, 0, targets);
    }
    picture.begin(*gpu.list, {0, 0, 0, 1});
    renderer->bindSceneRoot(*gpu.list);
    PreviewRequest request;
    request.showCharacter = true;
    // The scale of 100 pixels a unit and the origin (256, 64) in this request are what the pixel
    // positions at the end are worked out from.
    request.viewport = {100, 256, 64, 100, 1, 500};
    PreviewFrame frame;
    frame.screenWidth = frame.screenHeight = kSide;
    frame.backBuffer = picture.rtvs->cpuStart();
    frame.frameTime = 0.016f;
    const std::optional<PreviewDrawn> drawn = DrawPointShopPreview(*renderer, *gpu.list, request, frame);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(0.0f, drawn->left);
    EXPECT_EQ(0.0f, drawn->bottom);
    // The 512 x 512 target is drawn one texel to a pixel from the corner, so a position in the
    // target is the same position in the picture.
    DrawTexturedQuad(renderer->gpu().quad, *gpu.list, drawn->heapSlot, 0, 0, kSide, kSide, kSide, kSide,
                     {1, 1, 0, 0}, {1, 1, 1, 1}, nullptr, nullptr, 0.0f, true);

    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    // The figure is white and the ground black. Taking the darkest channel means that a pixel
    // counts as bright only if all three are over 200.
    const auto bright = [&](std::uint32_t x, std::uint32_t y)
    {
        const std::uint8_t* p = &rgba[(std::size_t(y) * kSide + x) * 4];
        return std::min({p[0], p[1], p[2]}) > 200;
    };
    // The middle of the box is 1.6 units up, 160 pixels above an origin at y 448, hence y 288. The
    // body ends at x 271 and the wings begin at 341, so 306 lies in the gap; a bright pixel there
    // would mean a wrong size or offset.
    EXPECT_TRUE(bright(256, 288)) << "the body";
    EXPECT_TRUE(bright(356, 288)) << "its wings";
    EXPECT_FALSE(bright(306, 288)) << "between them";
    // One frame of 0.016 seconds was drawn and the time is still 4: this preview does not move the
    // wings' clip on.
    EXPECT_FLOAT_EQ(character->attachmentTime, 4.0f) << "the wings stand still";
    gpu.waitIdle();
    EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
    // The renderer's share of the character is dropped while the GPU is idle and before the
    // renderer goes.
    renderer->editResources().previewModels.character.reset();
    renderer->destroy();
}

// The inspect window: the inspected character's figure stands with its feet at the window's
// (125, 247), 120 pixels a unit, so the test figure's head box lies about (107..143, 31..79) of
// the window, over its frame; a character without a drawn model and slot 3 show no figure; the
// worn items sit in their places.
TEST(InspectPreviewRender, TheInspectedCharacterStandsInTheWindow)
{
    platform::gpu::TestGpu gpu;
    auto toolkit = std::make_unique<ModernToolkit>(*gpu.device);
    toolkit->setClock([] { return ModernToolkit::Clock::time_point(std::chrono::seconds(1000)); });
    StatusPortraitTargetHooks previewTargets;
    SceneRendererServices services;
    services.modernInterface = toolkit.get();
    services.dialogs = &previewTargets;
    WorldScene scene = DialogTestScene();
    scene.statusHud.emplace();
    std::unique_ptr<SceneRenderer> renderer = SceneRenderer::create(*gpu.device, scene, nullptr, services);
    CreateInspectPreviewTargets(*renderer); // the world renderer makes them; this one has no world
    ASSERT_TRUE(renderer->resources().inspectPreviews.targets[2]);

    constexpr std::uint32_t kWidth = 480, kHeight = 560;
    test::TestPicture picture;
    picture.create(*gpu.device, kWidth, kHeight);
    picture.begin(*gpu.list, {0, 0, 0, 1});
    gpu.list->iaSetPrimitiveTopology(platform::gpu::PrimitiveTopology::TriangleList);
    {
        SceneFrameTargets targets;
        DrawScene(*renderer, *gpu.list, kWidth, kHeight, false, UiFrameSnapshot{}, 0, targets);
    }
    picture.begin(*gpu.list, {0.08f, 0.1f, 0.12f, 1});
    renderer->bindSceneRoot(*gpu.list);
    InterfaceIconTextures icons;
    icons.loaded = true;
    icons.white = renderer->gpu().layout.white;
    icons.textures = {{u"01.dds", 4}};
    // The key holds the item type in the high byte and the id in the low one: 1 << 8 | 2 is 258,
    // the type and id of the sword below. Without this entry the worn items would have no icon to
    // find.
    icons.itemIcons[1 << 8 | 2] = {2, 4, 0, 0};
    toolkit->setIconTextures(icons);
    InspectView view;
    view.open = true;
    view.x = 150;
    view.y = 230;
    // The id leads to the nearby entity whose model is shown; the entry added further down uses
    // the same 9001.
    view.characterId = 9001;
    view.previewShown = true;
    InventoryItem sword;
    sword.type = 1;
    sword.typeId = 2;
    sword.count = 1;
    sword.occupied = true;
    // Worn items carry picture positions with the window's corner already added, and their own
    // size: one icon of 32 pixels at (166, 291) and one of 16 at (350, 291).
    view.items.push_back({sword, view.x + 16, view.y + 61, 32});
    view.items.push_back({sword, view.x + 200, view.y + 61, 16});
    InspectPreviewState state;
    StatusHudFrame frame;
    frame.backBuffer = picture.rtvs->cpuStart();
    frame.frameTime = 0.016f;
    // No nearby entity has this id yet, so there is no figure and the result is empty.
    EXPECT_FALSE(RenderInspectPreview(*renderer, *gpu.list, view, frame, state, kWidth, kHeight));
    // From here the character has a model. The key joins the kind of entity with its id, and both
    // have to match.
    renderer->actorPass().nearbyEntities[{kRiderEntityKind, 9001}].model = PortraitTestModel(*renderer);
    frame.frameSlot = 3;
    EXPECT_FALSE(RenderInspectPreview(*renderer, *gpu.list, view, frame, state, kWidth, kHeight));
    std::optional<std::uint32_t> slot;
    for (std::uint32_t s = 0; s < 3; ++s)
    {
        frame.frameSlot = s;
        slot = RenderInspectPreview(*renderer, *gpu.list, view, frame, state, kWidth, kHeight);
        ASSERT_TRUE(slot);
        EXPECT_EQ(*slot, renderer->resources().inspectPreviews.firstSlot + s);
    }
    // Again only the three accepted calls count, not the one without a model or the one for slot
    // 3.
    EXPECT_EQ(3u, state.renders);
    // The last slot's target goes into the window together with the frame and the items, and the
    // reference picture covers all of them.
    EXPECT_TRUE(DrawInspectWindow(*toolkit, renderer.get(), *gpu.list, view, slot, 0, 0, kWidth, kHeight));
    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    test::ExpectMatchesReference("dialogs_player_card_window", rgba, kWidth, kHeight, KORVAN_DIALOG_REFERENCES);
    // The window's corner is (150, 230), so a window position is moved by that much in the
    // picture.
    const auto at = [&](std::int32_t x, std::int32_t y) { return &rgba[(std::size_t(230 + y) * kWidth + 150 + x) * 4]; };
    // The middle of the head is at 247 - 1.6 * 120 = 55. The box is 18 pixels wide to each side of
    // x 125, so x 60 below is clear of it.
    const std::uint8_t* head = at(125, 55);
    EXPECT_GT(std::min({head[0], head[1], head[2]}), 200) << int(head[0]) << " " << int(head[1]) << " " << int(head[2]);
    const std::uint8_t* beside = at(60, 55);
    EXPECT_LT(std::max({beside[0], beside[1], beside[2]}), 150);
    gpu.waitIdle();
    EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
    renderer->destroy();
}

// Checks the placing of the figure, its clock and the slot positions as plain arithmetic, so a
// failure here points to the numbers and not to the drawing.
TEST(InspectPreview, PlacementAndClock)
{
    InspectView view;
    view.x = 300;
    view.y = 250;
    EXPECT_EQ(InspectFigureSquareOf(view, 720).scale, 120.0f);
    // The figure's origin lies at (256, 448) of a 512 target, 64 above its bottom. Setting it on
    // the window's (125, 247) gives left = 300 + 125 - 256 = 169 and top = 250 + 247 - 448 = 49.
    EXPECT_EQ(InspectFigureSquareOf(view, 720).left, 169);
    EXPECT_EQ(InspectFigureSquareOf(view, 720).top, 49);
    // Kind 3 is drawn smaller, at 100 pixels a unit instead of 120.
    view.previewKind = 3;
    EXPECT_EQ(InspectFigureSquareOf(view, 720).scale, 100.0f);
    // The clock starts again exactly when it reaches the frame count.
    EXPECT_FLOAT_EQ(AdvanceInspectClock(9.0f, 0.5f / 30.0f, 10.0f), 9.5f);
    EXPECT_FLOAT_EQ(AdvanceInspectClock(9.5f, 0.5f / 30.0f, 10.0f), 0.0f);
    EXPECT_EQ(InspectSlotPlace(16), (std::array<std::int32_t, 2>{167, 229}));
    // Slot 9 is at (200, 61), the place where the render test above puts its second item.
    EXPECT_EQ(InspectSlotPlace(9), (std::array<std::int32_t, 2>{200, 61}));
}

// Checks the preview's projection point by point, without a GPU.
TEST(InventoryPreviewProjection, OriginAndScale)
{
    const auto m = InventoryPreviewProjection(96);
    // Points are row vectors, so the translation stands in row 3 and each axis is scaled by its
    // diagonal entry.
    const auto clip = [&](float x, float y, float z) {
        return std::array<float, 3>{x * m[0][0] + m[3][0], y * m[1][1] + m[3][1], z * m[2][2] + m[3][2]};
    };
    // The origin at target pixel (256, 64 above the bottom); a unit up is 96 pixels higher.
    EXPECT_FLOAT_EQ(clip(0, 0, 0)[0], 0.0f);
    // The target is 512 pixels high and clip space runs from -1 to 1, so a height p becomes p /
    // 256 - 1. 64 gives -0.75 and, one unit up, 160 gives -0.375.
    EXPECT_FLOAT_EQ(clip(0, 0, 0)[1], 64.0f / 256 - 1);
    EXPECT_FLOAT_EQ(clip(0, 1, 0)[1], 160.0f / 256 - 1);
    EXPECT_FLOAT_EQ(clip(1, 0, 0)[0], 96.0f / 256);
    EXPECT_FLOAT_EQ(clip(0, 0, 0)[2], 0.5025f);
    // The scale acts on depth as well: one unit of z adds 96 / 199, about 0.48. A figure much more
    // than a unit deep would leave the depth range of 0 to 1.
    EXPECT_FLOAT_EQ(clip(0, 0, 1)[2], 0.5025f + 96.0f / 199);
    // Kind 3 is reduced by the same share as in the inspect window: 80 to 96 is 100 to 120.
    EXPECT_EQ(InventoryPreviewScale(3), 80.0f);
    EXPECT_EQ(InventoryPreviewScale(0), 96.0f);
}

// A closed record draws nothing: no tooltip panel is visible and no target is selected.
TEST_F(DialogsRenderTest, ClosedRecordsDrawNothing)
{
    constexpr std::uint32_t kWidth = 64, kHeight = 64;
    picture.create(*gpu.device, kWidth, kHeight);
    picture.begin(*gpu.list, {0, 0, 0, 1});
    renderer->bindSceneRoot(*gpu.list);
    ItemTooltipView hidden;
    // The box would cover the whole picture, but the panel's visible flag is left unset. If the
    // flag were ignored, the check of the pixels could not miss it.
    hidden.item.elements = {TooltipBox(0, 0, 64, 64)};
    DrawTooltipPanels(*toolkit, renderer.get(), *gpu.list, hidden, {}, kWidth, kHeight);
    UiFrameSnapshot snapshot;
    TargetBarState state;
    OriginalInterfaceTextures textures;
    // The artwork counts as loaded, so the reason that nothing is drawn is the missing target and
    // not missing pictures.
    textures.loaded = true;
    DrawTargetBar(*toolkit, renderer.get(), *gpu.list, textures, snapshot, state, kWidth, kHeight, 0.016f);
    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    // The ground is black, so any colour drawn shows up in one of the three channels. Alpha is
    // left out, since the ground sets it to 1.
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        ASSERT_EQ(0, rgba[i] | rgba[i + 1] | rgba[i + 2]) << "pixel " << i / 4;
}

// The target's effect icons come from the skill window's icon pages that the world's interface
// artwork installs with the toolkit.
TEST_F(DialogsRenderTest, EffectIconsDrawFromTheInstalledSkillPages)
{
    constexpr std::uint32_t kWidth = 64, kHeight = 64;
    picture.create(*gpu.device, kWidth, kHeight);
    picture.begin(*gpu.list, {0, 0, 0, 1});
    renderer->bindSceneRoot(*gpu.list);
    // The same upload as in the fixture's helper, written out because this test needs a black
    // ground and the helper begins the picture on the dark blue one.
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
    icons.skillArtworkLoaded = true;
    icons.skillPages = {1, 1, 1}; // the grey 512 x 512 picture
    toolkit->setIconTextures(icons);
    // The toolkit is not passed here: the icon finds its pages through the renderer, so they have
    // to be installed before this call.
    DrawEffectIcon(*renderer, *gpu.list, EffectIconView{1, 1.0f, 1.0f, false}, 20, 20, 16, 1.0f, nullptr, kWidth,
                   kHeight);
    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    // The icon covers 20 to 36 both ways, so (28, 28) is its middle.
    const std::size_t centre = (std::size_t(28) * kWidth + 28) * 4;
    // The page's grey is 128, safely over 100.
    EXPECT_GT(rgba[centre], 100) << "the icon's grey";
    // Byte 4 is the red of the second pixel of the top row, far outside the icon; it has to be
    // exactly the ground's black.
    EXPECT_EQ(0, rgba[4]) << "nothing outside it";
}

// The map board over the current map (the icon sheet as its picture): the player's arrow, an
// obelisk and a member with the name label at the cursor; then the country overview with the
// player's region marked and the blocked-region banner, and the folded board at 40 %.
TEST_F(DialogsRenderTest, MapBoardLocalRegionAndFolded)
{
    constexpr std::uint32_t kWidth = 560, kHeight = 600;
    OriginalInterfaceTextures textures;
    textures.loaded = true;
    // The number 4 makes the icon sheet the map picture. Its coloured cells show in the reference
    // whether the map is shifted or scaled.
    textures.boardMap = 4;
    // Pictures are looked up by file name and give a texture number of the test scene.
    textures.pictures = {{u"arrow_view.tga", 5}, {u"obelisk_1.tga", 5}, {u"Radar_party.tga", 0},
                         {u"wm_map.tga", 1},     {u"wm_letter.tga", 5}, {u"wm_warning.tga", 0}};
    MapBoardView board;
    board.open = true;
    board.state.open = true;
    board.state.x = 8;
    board.state.y = 8;
    board.buttonShown = {true, true, false, true};
    board.buttonState = {0, 1, 0, 0};
    board.title = u"Demo Field";
    board.markersShown = true;
    board.ownValid = true;
    board.ownX = 280;
    board.ownY = 300;
    board.heading = 0.7f;
    board.relics = {{100, 120, 1}};
    // The member stands at (400, 200) and the cursor four pixels away each way, near enough for
    // the name label to open.
    board.members = {{400, 200, u"Brin", 4, true}};
    board.cursorX = 404;
    board.cursorY = 204;
    // The other two views are copies of the first, so a change to the local board above also
    // changes them and their reference pictures.
    MapBoardView regions = board;
    regions.state.regionMode = true;
    regions.state.notice = true;
    regions.buttonShown = {true, true, true, false};
    regions.title = u"World";
    regions.hereValid = true;
    regions.hereX = 200;
    regions.hereY = 260;
    MapBoardView folded = board;
    folded.state.folded = true;
    folded.buttonShown = {true, false, false, false};
    // The three pictures share one renderer, so the textures need their upload only in the first
    // round. The flag is set after the loop over the textures and not inside it, or only the first
    // of them would go up.
    bool uploaded = false;
    for (const auto& [view, name] : {std::pair{board, "dialogs_map_board"}, std::pair{regions, "dialogs_map_board_regions"},
                                     std::pair{folded, "dialogs_map_board_folded"}})
    {
        // A fresh picture for each view, so that nothing of the view before is left under it.
        picture.create(*gpu.device, kWidth, kHeight);
        picture.begin(*gpu.list, {0.08f, 0.1f, 0.12f, 1});
        renderer->bindSceneRoot(*gpu.list);
        for (LoginTexture& texture : renderer->gpu().textures)
        {
            if (!texture.resource || uploaded)
                continue;
            PendingTextureUpload upload;
            upload.texture = std::move(texture.resource);
            upload.staging = std::move(texture.staging);
            upload.footprints = texture.footprints;
            RecordTextureUpload(*gpu.list, upload);
            texture.resource = std::move(upload.texture);
            texture.staging = std::move(upload.staging);
        }
        uploaded = true;
        // The folded board is faded through the toolkit's opacity, which all windows share. If it
        // were not put back, whatever is drawn next would be faded as well.
        const float opacity = toolkit->interfaceOpacity();
        ASSERT_TRUE(DrawMapBoardWindow(*toolkit, renderer.get(), *gpu.list, view, textures, kWidth, kHeight));
        EXPECT_EQ(opacity, toolkit->interfaceOpacity()) << "the fold's fade is undone";
        const std::vector<std::uint8_t> rgba = picture.read(gpu);
        test::ExpectMatchesReference(name, rgba, kWidth, kHeight, KORVAN_DIALOG_REFERENCES);
    }
    // A closed board returns false, which tells the caller that nothing was drawn.
    MapBoardView closed = board;
    closed.open = false;
    EXPECT_FALSE(DrawMapBoardWindow(*toolkit, renderer.get(), *gpu.list, closed, textures, kWidth, kHeight));
}

// The radar's eleven marker icons in a row (a twelfth type draws nothing), a faded one, the
// tooltip of a marker near the right edge opening to the left, and the filter window open beside
// its button with two layers off on a map without spawn data.
TEST_F(DialogsRenderTest, RadarMarkersTooltipAndFilter)
{
    constexpr std::uint32_t kWidth = 560, kHeight = 460;
    OriginalInterfaceTextures textures;
    textures.loaded = true;
    textures.pictures = {{u"Radar_queststart.tga", 5}, {u"Radar_questend.tga", 1}};
    std::vector<RadarScreenMarker> markers;
    // Types 0 to 11 stand 22 pixels apart, from x 20 to x 262. Type 11 has no icon, so the last
    // place has to stay empty and must not cause a failed lookup.
    for (std::uint8_t type = 0; type < 12; ++type)
        markers.push_back({20 + 22 * type, 20, type, 1.0f, type});
    // A second marker of type 0, one row lower and at 0.3 instead of full strength, can be
    // compared with the one right above it. Its last value, 12, carries on the count of the row.
    markers.push_back({20, 44, 0, 0.3f, 12});
    // The tooltip is anchored at x 540 in a picture of 560, so there is no room on the right and
    // it has to turn to the left.
    RadarTooltip tooltip{true, 540, 60, u"Bram", u"Blacksmith"};
    RadarFilterView filter;
    filter.radarX = -460;
    filter.radarY = -520;
    filter.mouseX = 40;
    filter.mouseY = 60;
    filter.buttonShown = true;
    filter.windowOpen = true;
    // At 1 the window is fully open, so no opening movement is in the picture.
    filter.openAmount = 1.0f;
    filter.windowX = 100;
    filter.windowY = 90;
    // Nine layers, of which the second and the seventh are off.
    filter.filters = {true, false, true, true, true, true, false, true, true};

    beginWithTextures(kWidth, kHeight);
    const float opacity = toolkit->interfaceOpacity();
    DrawRadarMarkers(*toolkit, renderer.get(), *gpu.list, markers, textures, 1.0f, kRadarMarkersCanvasId, kWidth,
                     kHeight);
    DrawRadarFilter(*toolkit, renderer.get(), *gpu.list, filter, textures, 1.0f, kWidth, kHeight);
    DrawRadarMarkerTooltip(*toolkit, renderer.get(), *gpu.list, tooltip, kRadarTooltipCanvasId, kWidth, kHeight);
    // Markers, filter and tooltip may fade through the shared opacity, but it has to be back at
    // its old value afterwards.
    EXPECT_EQ(opacity, toolkit->interfaceOpacity());
    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    test::ExpectMatchesReference("dialogs_radar_markers_filter", rgba, kWidth, kHeight, KORVAN_DIALOG_REFERENCES);
    // The four values fit a wave that repeats each unit, rising from 0 to 1 at the half and
    // falling again. 0.25 is half way up, 1.75 is half way down, and 2.5 is at the top. A negative
    // time works the same way: -0.25 is half way down.
    EXPECT_FLOAT_EQ(TriangleWave(0.25f), 0.5f);
    EXPECT_FLOAT_EQ(TriangleWave(-0.25f), 0.5f);
    EXPECT_FLOAT_EQ(TriangleWave(1.75f), 0.5f);
    EXPECT_FLOAT_EQ(TriangleWave(2.5f), 1.0f);
}

// The minimap over the map picture with its rings, buttons and open clock box, an obelisk and a
// portal marker; the invasion alert under the cursor with its close box; the relic status window
// with a portal open for the player's side.
TEST_F(DialogsRenderTest, MinimapInvasionAlertAndRelicStatus)
{
    constexpr std::uint32_t kWidth = 560, kHeight = 460;
    OriginalInterfaceTextures textures;
    textures.loaded = true;
    textures.boardMap = 4;
    textures.pictures = {{u"arrow_view.tga", 5}, {u"obelisk_1.tga", 5}, {u"obelisk_2.tga", 1}, {u"portal.tga", 0}};
    MinimapView minimap;
    minimap.shown = true;
    minimap.x = 8;
    minimap.y = 8;
    // The player at (256, 256) is in the middle of a map of 512, so the view is not pushed against
    // an edge.
    minimap.mapSize = 512;
    minimap.playerX = 256;
    minimap.playerZ = 256;
    minimap.heading = 0.7f;
    // Mouse and marker positions are picture positions, so the minimap's corner of 8 is added to
    // each.
    minimap.mouseX = 8 + 140;
    minimap.mouseY = 8 + 118;
    minimap.clockOpen = true;
    minimap.clockText = u"12.15 18:40";
    minimap.markers = {{8 + 30, 8 + 40, 1, 0}, {8 + 80, 8 + 70, 3, 0}};
    InvasionAlertView alert;
    alert.shown = true;
    alert.x = 220;
    alert.y = 20;
    // State 3 shows the alert; state 0, tried at the end, shows nothing.
    alert.portalState = 3;
    alert.hover = true;
    alert.closeState = 1;
    alert.openForFaction = true;
    RelicStatusView status;
    status.visible = true;
    status.position = {240, 200};
    status.mouse = {0, 0};
    status.openedMs = 5000;
    status.rows = {std::pair{std::u16string(u"Ruruvivu za Revav relics"), std::u16string(u"2")},
                   {u"Rovov ez Ozur relics", u"1"},
                   {u"Neutral relics", u"0"},
                   {u"Portal", u"Open: both factions"}};
    status.detail = u"The invasion portal is open for both factions.";
    status.forPlayer = true;

    beginWithTextures(kWidth, kHeight);
    const float opacity = toolkit->interfaceOpacity();
    ASSERT_TRUE(DrawMinimap(*toolkit, renderer.get(), *gpu.list, minimap, textures, kWidth, kHeight));
    // The cursor is 112 pixels right and 8 down from the alert's corner, at (332, 28), to agree
    // with the hover and close box states set above.
    ASSERT_TRUE(DrawInvasionAlert(*toolkit, *gpu.list, alert, textures, 220 + 112, 20 + 8, kWidth, kHeight));
    ASSERT_TRUE(DrawInvasionStatus(*toolkit, renderer.get(), *gpu.list, status, kWidth, kHeight));
    EXPECT_EQ(opacity, toolkit->interfaceOpacity());
    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    test::ExpectMatchesReference("dialogs_minimap_relics", rgba, kWidth, kHeight, KORVAN_DIALOG_REFERENCES);

    // Nothing while hidden, closed or without an open portal.
    minimap.shown = false;
    // The picture has been read by now, so these three calls are judged by their return values
    // alone. Each view is changed in just the one field that should close it.
    EXPECT_FALSE(DrawMinimap(*toolkit, renderer.get(), *gpu.list, minimap, textures, kWidth, kHeight));
    alert.portalState = 0;
    EXPECT_FALSE(DrawInvasionAlert(*toolkit, *gpu.list, alert, textures, 0, 0, kWidth, kHeight));
    status.visible = false;
    EXPECT_FALSE(DrawInvasionStatus(*toolkit, renderer.get(), *gpu.list, status, kWidth, kHeight));
}

// Skill icons with their levels, the tip-box frame with a framed piece list and the player menu
// over its three pieces, the second entry highlighted.
TEST_F(DialogsRenderTest, SkillIconsFramedPiecesAndPlayerMenu)
{
    constexpr std::uint32_t kWidth = 320, kHeight = 200;
    beginWithTextures(kWidth, kHeight);
    InterfaceIconTextures icons;
    icons.loaded = true;
    icons.white = renderer->gpu().layout.white;
    icons.skillArtworkLoaded = true;
    // All three skill pages use the icon sheet, whose cells differ, so a wrong icon index changes
    // the picture. The tip box and the menu pieces use the grey pictures 2 and 3.
    icons.skillPages = {4, 4, 4};
    icons.tipBox = 2;
    icons.menuPieces = {3, 2, 3};
    // This has to come before the draws: they are given only the renderer and find the icon
    // textures through the toolkit behind it.
    toolkit->setIconTextures(icons);

    // The levels 7, 100 and 12 cover labels of one, three and two digits. The last icon is tinted
    // red by halving its green and blue.
    DrawSkillIcon(*renderer, *gpu.list, 1, 7, 10, 10, {1, 1, 1, 1}, kWidth, kHeight);
    DrawSkillIcon(*renderer, *gpu.list, 6, 100, 50, 10, {1, 1, 1, 1}, kWidth, kHeight);
    DrawSkillIcon(*renderer, *gpu.list, 9, 12, 90, 10, {1, 0.5f, 0.5f, 1}, kWidth, kHeight);
    FramedPieceList framed;
    framed.shown = true;
    framed.x = 10;
    framed.y = 60;
    framed.width = 120;
    framed.height = 50;
    // The pieces have picture positions, not positions within the frame: (18, 68) is 8 pixels in
    // from the corner (10, 60), and the next line is 18 lower.
    framed.pieces = {{u"Quest: Wolves", 18, 68, 0xFFFFFF00}, {u"3 / 10 slain", 18, 86, 0xFFFFFFFF}};
    DrawFramedPieceList(*renderer, *gpu.list, framed, kWidth, kHeight);
    // The same kind of piece without a frame, placed clear of the framed list so that the two do
    // not mix.
    DrawPieceList(*renderer, *gpu.list, {{u"Loose piece", 12, 150, 0xFF80FFFF}}, kWidth, kHeight);
    PlayerMenuView menu;
    menu.visible = true;
    menu.x = 170;
    menu.y = 40;
    // The height follows the entries: 15 for each of the three and 10 for the rest, 55 in all. It
    // has to change with the number of entries.
    menu.height = 3 * 15 + 10;
    menu.entries = {u"Invite", u"Trade", u"Whisper"};
    // Entries are counted from 0, so 1 is the second.
    menu.highlighted = 1;
    DrawPlayerMenuBox(*renderer, *gpu.list, menu, kWidth, kHeight);

    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    test::ExpectMatchesReference("dialogs_skill_pieces_menu", rgba, kWidth, kHeight, KORVAN_DIALOG_REFERENCES);
}

// The pointed effect icon's tooltip is the first framed list of the pass: drawn in the tip box
// only once the target bar is shown, and never by the pass's later framed lists.
TEST_F(DialogsRenderTest, TargetEffectTooltipOnlyWithTheBar)
{
    constexpr std::uint32_t kWidth = 400, kHeight = 300;
    picture.create(*gpu.device, kWidth, kHeight);
    // The ground is light here, because the test looks for the tip box by its dark fill. That is
    // also why the upload is written out below: the fixture's helper begins on a dark ground, on
    // which the box would hardly stand out.
    picture.begin(*gpu.list, {0.9f, 0.9f, 0.9f, 1});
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
    icons.skillPages = {4, 4, 4};
    icons.tipBox = 2;
    toolkit->setIconTextures(icons);
    OriginalInterfaceTextures artwork;
    artwork.loaded = true;
    // This object carries the target bar's state from one element to the next, so all the calls
    // have to go through the same one.
    OriginalDialogWindows windows(*renderer, artwork);

    UiFrameSnapshot snapshot;
    snapshot.targetBarPosition = {40, 200};
    snapshot.targetSelected = true;
    snapshot.targetKind = 1;
    snapshot.targetId = 3;
    snapshot.targetName = u"Forest Wolf";
    snapshot.targetHp = snapshot.targetMaxHp = 100;
    snapshot.targetHpKnown = snapshot.targetMaxHpKnown = true;
    // A reference into the snapshot: moving the tip between the calls changes what the next call
    // draws.
    FramedPieceList& tip = snapshot.targetEffectTooltip;
    tip.shown = true;
    tip.y = 20;
    tip.width = 100;
    tip.height = 40;
    tip.x = 20;
    tip.pieces = {{u"Demo Guard", 30, 30, 0xFFFFFFFF}};
    // Before any bar: nothing at the left place.
    windows.drawElement(InterfaceElement::FramedPieceList, 0, *gpu.list, snapshot, kWidth, kHeight);
    // Drawing the bar is what opens the way for the tooltip: it leaves shownLastFrame set, and the
    // tooltip's list is drawn only after that.
    windows.drawElement(InterfaceElement::TargetBar, 0, *gpu.list, snapshot, kWidth, kHeight);
    ASSERT_TRUE(windows.targetBar().shownLastFrame);
    // The tip is 100 wide and drawn at x 20, 220 and 140 in turn. The three places do not overlap,
    // so each call can be judged by itself in the one picture.
    tip.x = 220;
    // Index 1 is a later framed list of the pass. The bar is shown by now, so the index alone must
    // keep the target's tooltip out.
    windows.drawElement(InterfaceElement::FramedPieceList, 1, *gpu.list, snapshot, kWidth, kHeight);
    // Index 0 with the bar shown is the one case in which the tooltip appears.
    tip.x = 140;
    windows.drawElement(InterfaceElement::FramedPieceList, 0, *gpu.list, snapshot, kWidth, kHeight);

    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    const auto brightness = [&](std::int32_t x, std::int32_t y)
    {
        const std::uint8_t* p = &rgba[(std::size_t(y) * kWidth + x) * 4];
        return std::max({p[0], p[1], p[2]});
    };
    // Each point is the middle of one place across and lies at y 50, inside the box's 20 to 60 and
    // under the start of its text at 30. The bare ground is about 230 (0.9 * 255).
    EXPECT_GT(brightness(70, 50), 200) << "no list before the bar";
    EXPECT_GT(brightness(270, 50), 200) << "a later list is not the target's";
    EXPECT_LT(brightness(190, 50), 120) << "the tip box's dark fill";
}

// The item information window: the item in its slot, elided lines, a gem socket with its icon
// and an empty one, the scroll bar.
TEST_F(DialogsRenderTest, ItemInformationWindow)
{
    constexpr std::uint32_t kWidth = 280, kHeight = 420;
    beginWithTextures(kWidth, kHeight);
    InterfaceIconTextures icons;
    icons.loaded = true;
    icons.white = renderer->gpu().layout.white;
    icons.textures = {{u"01.dds", 4}, {u"icon_rapis.dds", 4}};
    // The key is the item type in the high byte and the id in the low one, and has to match
    // itemType 45 and itemId 1 of the view below.
    icons.itemIcons[45 << 8 | 1] = {2, 4, 0, 2};
    toolkit->setIconTextures(icons);

    ItemDetailView view;
    view.open = 1;
    view.x = 10;
    view.y = 8;
    view.itemType = 45;
    view.itemId = 1;
    // Lines are given by their position in the window. The third is too long for the space and has
    // to be shortened, and the last starts at x 209, close to the scroll bar.
    view.lines = {{24, 102, 0xFFFFFF00, "Flame Sword"},
                  {24, 122, 0xFFFFFFFF, "Attack 30 - 42"},
                  {24, 142, 0xFFC0C0C0, "A blade forged in the heart of a volcano, still warm to the touch"},
                  {209, 162, 0xFFFFFFFF, "cut"}};
    view.scrollBar = {220, 100, 260, 20, 80};
    // The two markers share a row: kind 1 is an item's icon, here the gem, and kind 2 the socket
    // with nothing in it.
    TooltipElement gem;
    gem.kind = 1;
    gem.x = 40;
    gem.y = 320;
    gem.itemType = 95;
    gem.itemId = 1;
    TooltipElement socket;
    socket.kind = 2;
    socket.x = 70;
    socket.y = 320;
    view.markers = {gem, socket};
    ASSERT_TRUE(DrawModernItemDetailView(*toolkit, renderer.get(), *gpu.list, view, -1, -1, kWidth, kHeight));
    // Both values fit 223 less the line's x: 24 at 199 and 25 at 198. The pair pins the place at
    // which shortening begins.
    EXPECT_EQ(24, DetailLineRoom(199)); // not shortened
    EXPECT_EQ(25, DetailLineRoom(198));
    // The closed window is tried before the read, so besides returning false it must leave the
    // open one's picture as it was.
    view.open = 0;
    EXPECT_FALSE(DrawModernItemDetailView(*toolkit, renderer.get(), *gpu.list, view, -1, -1, kWidth, kHeight));

    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    test::ExpectMatchesReference("dialogs_item_information", rgba, kWidth, kHeight, KORVAN_DIALOG_REFERENCES);
}

// The bag window with equipment, a bag of items (a counted stack, a fire sword, a busy and a
// dimmed cell), the player's marks, the gold and the tooltip of the pointed item with its icon.
TEST_F(DialogsRenderTest, InventoryWindowWithIconsMarksAndTooltip)
{
    constexpr std::uint32_t kWidth = 480, kHeight = 680;
    picture.create(*gpu.device, kWidth, kHeight);
    picture.begin(*gpu.list, {0.08f, 0.1f, 0.12f, 1});
    renderer->bindSceneRoot(*gpu.list);

    // The icon sheet, the badge and the white texture are sampled: every texture goes up first,
    // as a frame's set-up does.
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
    icons.textures = {{u"01.dds", 4}, {u"11.dds", 4}, {u"icon_somo.dds", 4}};
    // Badge texture 5 is clear outside its red square, so the item's icon has to show through
    // around it.
    icons.elementBadges[0] = 5;
    // Each key is type << 8 | id. The three entries cover the types put into the bag below, all
    // with id 1; a new type there needs an entry here.
    icons.itemIcons[45 << 8 | 1] = {2, 4, 1, 0};
    icons.itemIcons[25 << 8 | 1] = {3, 1, 0, 0};
    icons.itemIcons[59 << 8 | 1] = {5, 0, 0, 0};
    toolkit->setIconTextures(icons);

    UiFrameSnapshot snapshot;
    InventoryWindowView& view = snapshot.inventory;
    view.open = true;
    view.x = 14;
    view.y = 9;
    view.inventory.initialized = true;
    view.inventory.bagLevel = 1; // three bags usable
    // Fills one slot of the inventory in place. Group 0 is the equipment and group 1 the first
    // bag. A count of 0 is used for items that do not stack.
    const auto put = [&](std::uint8_t group, std::uint8_t slot, std::uint8_t type, std::uint8_t count) {
        InventoryItem& item = view.inventory.at(group, slot);
        item.type = type;
        item.typeId = 1;
        item.count = count;
        item.occupied = true;
    };
    put(0, 5, 45, 0);
    put(0, 0, 59, 0);
    put(1, 0, 25, 12);
    put(1, 1, 45, 0);
    put(1, 7, 59, 0);
    put(1, 8, 25, 3);
    // Busy, dimmed and the marks are tables of their own beside the items, indexed by the same
    // group and slot. They are not part of the item, so they do not move with it.
    view.busy[1][7] = 1;
    view.dimmed[1][8] = 1;
    view.marks.valid = true;
    view.marks.isNew[1][0] = 1;
    view.marks.locked[1][1] = 1;
    view.marks.favourite[1][1] = 1;
    view.marks.junk[1][7] = 1;
    // Slot 20 holds no item, so this checks that a reserved mark is drawn on an empty cell.
    view.marks.reserved[1][20] = 1;
    view.gold = 1234567;
    view.searchShown = true;
    view.searchFocused = true;
    view.searchText = u"sw";
    // The window's corner (14, 9), then 55 and 360 to the cells, one column of 58 and 20 pixels
    // into the cell: the mouse is at (147, 389), over the sword in slot 1, which is the item the
    // tooltip describes.
    snapshot.mousePosition = {14 + 55 + 58 + 20, 9 + 360 + 20};
    // Kind 1 makes the tooltip draw the icon of an item, found by the same type and id as in the
    // bag.
    TooltipElement icon;
    icon.kind = 1;
    icon.x = 160;
    icon.y = 400;
    icon.width = 32;
    icon.itemType = 45;
    icon.itemId = 1;
    view.tooltip.item.visible = 1;
    view.tooltip.item.elements = {TooltipBox(150, 390, 200, 80), icon,
                                  TooltipText(200, 402, "Flame Sword", 0xFFFFFF00),
                                  TooltipText(200, 422, "Attack 30 - 42", 0xFFFFFFFF)};
    // No preview is passed, so the window is drawn without a figure.
    DrawModernInventory(*toolkit, renderer.get(), *gpu.list, snapshot, kWidth, kHeight);

    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    test::ExpectMatchesReference("dialogs_inventory", rgba, kWidth, kHeight, KORVAN_DIALOG_REFERENCES);
}

// An item's action menu with two group headings and a refused action showing its reason: the
// picture, and nothing of the menu (a heading or a reason in too large a font) outside its body.
TEST_F(DialogsRenderTest, PopupMenuWithGroupHeadingsStaysInsideItsBody)
{
    constexpr std::uint32_t kWidth = 320, kHeight = 260;
    picture.create(*gpu.device, kWidth, kHeight);
    picture.begin(*gpu.list, {0.08f, 0.1f, 0.12f, 1});
    renderer->bindSceneRoot(*gpu.list);

    PopupMenuView menu;
    menu.open = true;
    menu.x = 40;
    menu.y = 30;
    // The title is longer than the menu's width allows, so it too is tested for staying inside.
    menu.title = u"Iron Longsword of the Northern Watch";
    // Builds an ordinary entry. The note gives the reason for a refused action and stays empty for
    // an allowed one.
    const auto row = [](std::u16string label, bool enabled, std::u16string note = {})
    {
        PopupMenuEntry entry;
        entry.label = std::move(label);
        entry.enabled = enabled;
        entry.note = std::move(note);
        return entry;
    };
    PopupMenuEntry quick;
    quick.header = true;
    quick.label = u"QUICK ACTIONS";
    // A copy of the first heading, so it keeps the header flag and needs only its own label.
    PopupMenuEntry management = quick;
    management.label = u"MANAGEMENT";
    menu.entries = {quick, row(u"Equip", true), row(u"Split Stack", false, u"Not stackable"), management,
                    row(u"Lock", true), row(u"Destroy", false, u"Locked items cannot be destroyed")};
    // The index counts headings too: entry 2 is Split Stack, a disabled row, so the highlight and
    // the reason are drawn together.
    menu.highlightedRow = 2;
    menu.mouseX = menu.x + 60;
    // The mouse is over that same row: 32 for the title, 18 for the first heading, 22 for Equip
    // and 5 pixels into the next row. The heights must agree with highlightedRow.
    menu.mouseY = menu.y + 32 + 18 + 22 + 5;
    ASSERT_TRUE(DrawPopupMenu(*toolkit, *gpu.list, menu, kWidth, kHeight));

    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    // Body: 236 wide, 38 high and 18 for each heading and 22 for each other row.
    const std::uint32_t right = menu.x + 236, bottom = menu.y + 38 + 2 * 18 + 4 * 22;
    std::uint32_t outside = 0;
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x)
        {
            // The body is passed over with one pixel to spare on each side, x 39 to 276 and y 29
            // to 192, so a soft edge does not count as spilling out.
            if (x >= std::uint32_t(menu.x) - 1 && x <= right && y >= std::uint32_t(menu.y) - 1 && y <= bottom)
                continue;
            const std::uint8_t* p = &rgba[(std::size_t(y) * kWidth + x) * 4];
            // The ground (0.08, 0.1, 0.12) is about (20, 26, 31) in bytes. A pixel counts once if
            // any channel is more than 12 away, which leaves room for rounding but not for text.
            outside += std::abs(p[0] - 20) > 12 || std::abs(p[1] - 26) > 12 || std::abs(p[2] - 31) > 12;
        }
    // This check does not depend on the reference: a heading that spills out fails here even if
    // the stored picture shows the same spill.
    EXPECT_EQ(outside, 0u);
    test::ExpectMatchesReference("dialogs_popup_menu_headings", rgba, kWidth, kHeight, KORVAN_DIALOG_REFERENCES);
}

} // namespace
} // namespace native
