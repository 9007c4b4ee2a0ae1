#include "client/render/front_end_drawing.h"

#include "client/render/front_end_reference_picture.h"
#include "client/render/front_end_roster_models.h"
#include "client/render/interface_canvas.h"
#include "client/render/modern_interface_hooks.h"
#include "client/render/pass_test_fakes.h"
#include "client/render/recording_command_list.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_passes.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/render/test_picture.h"
#include "client/render/world_rendering_hooks.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/character_part_loading.h"
#include "client/world/character_placement.h"
#include "client/world/character_select_scene.h"
#include "tools/fixtures/character_writers.h"
#include "tools/fixtures/front_end_artwork_writers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace native
{
namespace
{

using namespace platform::gpu;

TextureImage ToImage(const fixtures::RgbaPicture& picture)
{
    TextureImage image;
    image.width = picture.width;
    image.height = picture.height;
    image.format = Format::R8G8B8A8Unorm;
    image.base.rowBytes = picture.width * 4;
    image.base.rowCount = picture.height;
    image.base.bytes = picture.rgba;
    return image;
}

// The login scene with the generated login artwork: texture numbers are heap slots.
enum LoginTextureSlot : std::uint32_t
{
    kBackground,
    kServerPanel,
    kPanel,
    kLoginButton,
    kExitButton,
    kCheckMark,
    kTitle,
    kHighlight,
    kEnterButton,
    kCancelButton,
    kScrollParts,
};

WorldScene LoginScene(bool ostrel, bool statusHud = false)
{
    const fixtures::LoginArtworkPictures art = fixtures::LoginArtwork(ostrel);
    WorldScene scene;
    if (statusHud)
        scene.statusHud.emplace();
    for (const fixtures::RgbaPicture* p :
         {&art.background, &art.serverPanel, &art.panel, &art.loginButton, &art.exitButton, &art.checkMark,
          &art.title, &art.serverHighlight, &art.enterButton, &art.cancelButton, &art.scrollParts})
        scene.textures.push_back(ToImage(*p));
    scene.ostrelArtwork = ostrel;
    scene.loginArtwork = {kPanel, kServerPanel, kPanel, kLoginButton, kExitButton, kPanel};
    scene.ostrelLoginArtwork = {0, 0, 0, 0, kScrollParts};
    // One part far behind the camera: the static pass runs, but nothing of it shows.
    StaticScenePart part;
    part.vertices = {
        {0, -9000, 0, 0xFFFFFFFF, 0, 0}, {1, -9000, 0, 0xFFFFFFFF, 1, 0}, {0, -9001, 0, 0xFFFFFFFF, 0, 1}};
    part.indices = {0, 1, 2};
    scene.parts.push_back(part);
    scene.partTextures = {kBackground};
    return scene;
}

// A real login renderer with the front-end drawing attached, on the software device; each
// picture is compared with its reference (KORVAN_UPDATE_REFERENCES=1 rewrites them).
class FrontEndDrawingRenderTest : public ::testing::Test
{
  protected:
    void make(bool ostrel, bool statusHud = false, ModernInterfaceHooks* toolkit = nullptr)
    {
        SceneRendererServices services;
        services.modernInterface = toolkit;
        renderer = SceneRenderer::create(*gpu.device, LoginScene(ostrel, statusHud), nullptr, services);
        SceneResources& r = renderer->editResources();
        r.loginBackgroundTexture = r.ostrelBackgroundTexture = kBackground;
        FrontEndArtwork& a = r.frontEndArtwork;
        a.loginPanel = kPanel;
        a.loginButton = kLoginButton;
        a.exitButton = kExitButton;
        a.checkMark = kCheckMark;
        a.title = kTitle;
        a.serverPanel = kServerPanel;
        a.serverHighlight = kHighlight;
        a.enterServerButton = kEnterButton;
        a.cancelServerButton = kCancelButton;
        a.scrollParts = kScrollParts;
        drawing = std::make_unique<FrontEndDrawing>(*renderer);
        drawing->attach();
        // The drawing reads the files when a frame first shows their screen.
        artworkFiles = fixtures::FrontEndScreenArtwork();
        drawing->loadArtwork(
            [this](const std::string& name) -> std::optional<std::vector<std::uint8_t>>
            {
                const auto found = artworkFiles.find(name);
                if (found == artworkFiles.end() || name == "TA_2D_Mode_ultimate_over.tga")
                    return std::nullopt;
                return fixtures::WriteTga(found->second, {});
            },
            [this](const std::string& line) { diagnostics.push_back(line); }, 0);
    }

    void TearDown() override
    {
        gpu.waitIdle();
        EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
        drawing.reset();
        if (renderer)
            renderer->destroy();
    }

    std::vector<std::uint8_t> draw(std::uint32_t width, std::uint32_t height, std::uint32_t frameSlot = 0)
    {
        picture.create(*gpu.device, width, height);
        picture.begin(*gpu.list, {0, 0, 0, 1});
        gpu.list->iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
        SceneFrameTargets targets;
        drawing->setState(state);
        DrawScene(*renderer, *gpu.list, width, height, true, snapshot, frameSlot, targets);
        return picture.read(gpu);
    }

    void check(const std::string& name, std::uint32_t width, std::uint32_t height)
    {
        test::ExpectMatchesReference(name, draw(width, height), width, height);
    }

    // The faction choice with a message box over it, hovering the second faction.
    void checkFactionWithBox()
    {
        snapshot.factionSelectionShown = true;
        state.factionOpen = true;
        state.chosenFaction = 0;
        state.hoveredFaction = 1;
        snapshot.hoveredButton = 30;
        snapshot.characterDialogKind = 1;
        state.boxMessage = u"Delete this character? It can be restored for a while.";
        check("faction_with_box", 640, 400);
    }

    void loginFields()
    {
        snapshot.loginScreenShown = true;
        snapshot.loginReveal = 1.0f;
        snapshot.screenReveal = 1.0f;
        snapshot.loginAllowed = true;
        snapshot.hoveredButton = 1;
        snapshot.loginFields.accountName = u"quillmere";
        snapshot.loginFields.password = u"****";
        state.focusedField = 1;
        state.selectionStart = state.selectionEnd = 4;
        state.caretVisible = true;
    }

    TestGpu gpu;
    std::unique_ptr<SceneRenderer> renderer;
    std::unique_ptr<FrontEndDrawing> drawing;
    std::map<std::string, fixtures::RgbaPicture> artworkFiles;
    std::vector<std::string> diagnostics;
    test::TestPicture picture;
    UiFrameSnapshot snapshot;
    FrontEndDrawState state;
};

TEST_F(FrontEndDrawingRenderTest, LoginScreenInTheOlderLook)
{
    make(false);
    loginFields();
    check("login_older", 480, 360);
    EXPECT_EQ(1u, drawing->textLayer().uploadCount());
    // The login screen reads none of the other screens' artwork.
    const FrontEndScreenArt& art = drawing->artwork().art();
    EXPECT_FALSE(art.creationLoaded || art.factionLoaded || art.dialogLoaded || art.message2Loaded);
    EXPECT_THAT(diagnostics, ::testing::IsEmpty());
}

TEST_F(FrontEndDrawingRenderTest, LoginScreenInTheOstrelLookWithShowPassword)
{
    make(true);
    loginFields();
    snapshot.secondCheckBoxShown = true;
    snapshot.secondCheckBoxPosition = {240 - 87 + 4, 360 - 180 + 40};
    snapshot.secondCheckBoxChecked = true;
    snapshot.loginFields.password = u"hunter2";
    snapshot.loginFields.showPassword = true;
    state.selectionStart = 2;
    state.selectionEnd = 7;
    state.showPasswordLabel = true;
    state.showPasswordText = u"Show Password";
    // Right of the Show Password box, in panel pixels (the panel stands at 151, 63).
    state.showPasswordPosition = {34, 163};
    check("login_ostrel", 480, 360);
}

TEST_F(FrontEndDrawingRenderTest, ServerListWithStatusesInBothLooks)
{
    for (const bool ostrel : {false, true})
    {
        make(ostrel);
        snapshot.serverSelectionShown = true;
        snapshot.serverList.ready = true;
        snapshot.serverList.selected = 1;
        snapshot.serverList.rows = {
            {u"Ardent", false}, {u"Briar", false}, {u"Cinder", true}, {u"Dusk", false}};
        state.offlineFixtures = true;
        state.serverRows = {
            {"Ardent", 0, 90, 100}, {"Briar", 0, 50, 100}, {"Cinder", 2, 0, 100}, {"Dusk", 1, 0, 100}};
        state.serverLoadWords = {u"Busy", u"Normal", u"Quiet"};
        check(ostrel ? "server_ostrel" : "server_older", 640, 560);
        gpu.waitIdle();
        drawing.reset();
        renderer->destroy();
    }
}

TEST_F(FrontEndDrawingRenderTest, LoadingProgressText)
{
    make(true);
    snapshot.loadingScreenShown = true;
    snapshot.loadingDone = 3;
    snapshot.loadingTotal = 8;
    snapshot.loadingSeconds = 12.7;
    state.loadingStage = 2;
    state.offlinePreview = true;
    check("loading", 480, 270);
}

TEST_F(FrontEndDrawingRenderTest, CreationFactionAndBoxFromTheArtwork)
{
    make(false);
    snapshot.creationScreenShown = true;
    state.creation.open = true;
    state.creation.body = 1;
    state.creation.classId = 4;
    state.creation.hoveredClass = 1;
    state.creation.name = u"Quill";
    state.creation.nameFocused = true;
    state.selectionEnd = 5;
    state.caretVisible = true;
    snapshot.hoveredButton = 24;
    check("creation", 640, 400);
    // The creation set is read when its screen is first drawn: its one missing picture is
    // reported then and drawn as nothing.
    ASSERT_EQ(1u, diagnostics.size());
    EXPECT_EQ("front-end artwork: TA_2D_Mode_ultimate_over.tga is missing; drawn transparent",
              diagnostics[0]);

    state.creation.modePage = true;
    state.creation.selectedMode = 2;
    snapshot.hoveredButton = 29;
    check("creation_mode", 640, 400);

    snapshot.creationScreenShown = false;
    state.creation = {};
    checkFactionWithBox();
}

// The faction choice shares its forward and back buttons with the creation screen: shown first,
// it loads them itself and draws the same picture, without reading the creation set.
TEST_F(FrontEndDrawingRenderTest, FactionChoiceShownFirstDrawsTheSameWithoutTheCreationSet)
{
    make(false);
    checkFactionWithBox();
    EXPECT_FALSE(drawing->artwork().art().creationLoaded);
    EXPECT_THAT(diagnostics, ::testing::IsEmpty()); // the missing picture is the creation set's
}

// The selection scene leaves the pictures of the screens the character screen opens later
// undecoded: none is read as the screen is set up, and each set is read once, when a frame first
// shows its screen (the forward and back buttons with the faction choice or the creation screen).
TEST_F(FrontEndDrawingRenderTest, SelectionScenePicturesAreReadWhenTheirScreenFirstShows)
{
    make(true);
    CharacterScene scene;
    scene.ep64Layout = true;
    const auto later = [&](const std::string& name, bool options = false)
    { return static_cast<std::int32_t>(DeferCharacterInterfaceTexture(scene, {name, 4, 4, options})); };
    for (std::size_t k = 9; k <= 11; ++k)
    {
        scene.screenTextures[k] = static_cast<std::int32_t>(scene.textures.size());
        scene.textures.push_back(ToImage(fixtures::CheckerPicture(4, 4, {9, 9, 9, 255}, {0, 0, 0, 255}, 1)));
    }
    scene.partyIcon = static_cast<std::int32_t>(scene.textures.size());
    scene.textures.push_back(ToImage(fixtures::CheckerPicture(32, 4, {9, 9, 9, 255}, {0, 0, 0, 255}, 1)));
    CreationArtwork& creation = scene.creation.emplace();
    int n = 0;
    for (auto& index : creation.screens)
        index = later("c" + std::to_string(n++));
    for (auto& index : creation.classInformation)
        index = later("c" + std::to_string(n++));
    for (auto& sex : creation.classButtons)
        for (auto& card : sex)
            for (auto& index : card)
                index = later("c" + std::to_string(n++));
    for (auto& mode : creation.modeButtons)
        for (auto& index : mode)
            index = later("c" + std::to_string(n++));
    FactionArtwork& faction = scene.faction.emplace();
    for (std::size_t k = 0; k < faction.textures.size(); ++k)
        faction.textures[k] = later("f" + std::to_string(k));
    for (std::size_t k = 0; k < scene.optionsTextures.size(); ++k)
        scene.optionsTextures[k] = later("o" + std::to_string(k), true);

    std::vector<std::string> reads;
    const auto tga = fixtures::WriteTga(fixtures::CheckerPicture(4, 4, {200, 10, 10, 255}, {10, 200, 10, 255}, 1), {});
    FrontEndArtworkTextures artwork;
    artwork.loadScene(*renderer, scene, true,
                      [&](const std::string& name) -> std::optional<std::vector<std::uint8_t>>
                      {
                          reads.push_back(name);
                          return tga;
                      });
    EXPECT_THAT(reads, ::testing::IsEmpty());
    EXPECT_TRUE(artwork.art().classIconsLoaded); // the roster's class icons
    EXPECT_EQ(artwork.optionsPictures().size(), 46u);
    const auto readsOf = [&](char set)
    { return std::count_if(reads.begin(), reads.end(), [&](const std::string& r) { return r[0] == set; }); };

    ShownArtworkScreens shown;
    shown.faction = true;
    artwork.loadShown(*renderer, shown);
    // The faction pictures but the creation screen's forward and back buttons, which it draws.
    EXPECT_EQ(readsOf('f'), 5);
    EXPECT_THAT(reads, ::testing::IsSupersetOf({"c3", "c4"}));
    EXPECT_EQ(reads.size(), 7u);
    shown = {};
    shown.options = true;
    artwork.loadShown(*renderer, shown);
    EXPECT_EQ(readsOf('o'), 46);
    shown.creation = true;
    shown.faction = true;
    artwork.loadShown(*renderer, shown);
    artwork.loadShown(*renderer, shown);
    EXPECT_EQ(readsOf('c'), n);
    EXPECT_EQ(reads.size(), 5u + 46u + static_cast<std::size_t>(n));
}

// Roster models that are present but hold no meshes: the slots count as occupied.
class EmptyModelHooks final : public WorldRenderingHooks
{
  public:
    std::unique_ptr<UploadedCharacterModel> uploadCharacterModel(SceneRenderer&, const CharacterModelData&,
                                                                 std::uint32_t, std::uint32_t) override
    {
        return std::make_unique<UploadedCharacterModel>();
    }
};

TEST_F(FrontEndDrawingRenderTest, OlderRosterWithADimmedDeletedSlot)
{
    WorldScene scene;
    scene.factionScene = true;
    scene.textures.push_back(ToImage(fixtures::GradientPicture(16, 16, {30, 34, 52, 255}, {8, 8, 14, 255})));
    StaticScenePart part;
    part.vertices = {
        {0, -9000, 0, 0xFFFFFFFF, 0, 0}, {1, -9000, 0, 0xFFFFFFFF, 1, 0}, {0, -9001, 0, 0xFFFFFFFF, 0, 1}};
    part.indices = {0, 1, 2};
    scene.parts.push_back(part);
    scene.partTextures = {0};
    CharacterSelectScene roster;
    for (const fixtures::RgbaPicture& p :
         {fixtures::PanelPicture(32, 256, {60, 50, 40, 255}, {190, 170, 120, 255}),
          fixtures::PanelPicture(256, 1024, {20, 22, 30, 235}, {190, 170, 120, 255}),
          fixtures::ButtonSheet(256, 128, {120, 140, 200}), fixtures::ButtonSheet(256, 256, {110, 200, 120}),
          fixtures::ButtonSheet(512, 256, {200, 170, 110}),
          fixtures::PanelPicture(256, 256, {20, 24, 36, 235}, {170, 150, 100, 255})})
        roster.textures.push_back(ToImage(p));
    roster.messageInterface = {5, 3, 3};
    for (const std::size_t slot : {0u, 1u, 3u})
        roster.slots[slot].holdsCharacter = true;
    EmptyModelHooks models;
    SceneRendererServices services;
    services.world = &models;
    renderer = SceneRenderer::create(*gpu.device, scene, &roster, services);
    const std::uint32_t base = renderer->gpu().layout.rosterBase;
    FrontEndArtwork& a = renderer->editResources().frontEndArtwork;
    a.sideFrame = base;
    a.slotPanel = base + 1;
    a.slotButton = base + 2;
    a.olderStartButton = base + 3;
    a.smallButtons = base + 4;
    renderer->frameState().characterSceneReady = true;
    drawing = std::make_unique<FrontEndDrawing>(*renderer);
    drawing->attach();

    snapshot.characterSelectionShown = true;
    snapshot.focusSlot = 0;
    snapshot.startAllowed = true;
    snapshot.slotBlocked[1] = true;
    state.liveRoster = true;
    state.detailLabels = {u"Level", u"Class", u"Mode", u"Map"};
    const char16_t* names[5] = {u"Quill", u"Ashen", u"", u"Marrow", u""};
    for (std::size_t i = 0; i < 5; ++i)
    {
        FrontEndRosterEntryView& entry = state.roster[i];
        entry.occupied = names[i][0] != 0;
        entry.name = names[i];
        entry.level = static_cast<std::uint16_t>(12 * (i + 1));
        entry.classId = static_cast<std::uint8_t>(i);
        entry.className = u"Ranger";
        entry.modeName = u"Basic";
        entry.map = 3;
    }
    state.roster[1].pendingDeletion = true;
    check("roster_older", 800, 600);
}

// Three frames are in flight, each with its own text textures: a slot's texture is refreshed
// only when the texts drawn for it differ from what it holds, a slot whose texts another slot's
// texture holds shows that texture, and the surface itself is drawn only when what it shows
// changes.
TEST_F(FrontEndDrawingRenderTest, LoginTextsAreUploadedOnlyWhenTheirPixelsChange)
{
    make(false);
    loginFields();
    const FrontEndTextLayer& layer = drawing->textLayer();
    const auto round = [&]
    {
        std::vector<std::vector<std::uint8_t>> pictures;
        for (std::uint32_t slot = 0; slot < 3; ++slot)
            pictures.push_back(draw(480, 360, slot));
        return pictures;
    };
    const std::vector<std::vector<std::uint8_t>> first = round();
    EXPECT_EQ(first[0], first[1]);
    EXPECT_EQ(first[0], first[2]);
    EXPECT_EQ(1u, layer.uploadCount());
    const std::uint64_t rasters = layer.rasterCount();
    // Between changes the surface holds nothing: its memory went back to the system.
    const auto surfaceEmpty = [&]
    {
        const std::uint32_t* surface = renderer->gpu().textPixels;
        return std::all_of(surface, surface + kTextSurfaceSide * kTextSurfaceSide,
                           [](std::uint32_t p) { return p == 0; });
    };
    EXPECT_TRUE(surfaceEmpty());

    // Unchanged frames record no copies, and each slot's texture still shows the texts.
    EXPECT_EQ(first, round());
    EXPECT_EQ(first, round());
    EXPECT_EQ(1u, layer.uploadCount());
    EXPECT_EQ(rasters, layer.rasterCount());

    // The caret blinks off: drawn once and written to one texture, which every slot shows, then
    // nothing again.
    state.caretVisible = false;
    const std::vector<std::vector<std::uint8_t>> blinked = round();
    EXPECT_NE(first[0], blinked[0]);
    EXPECT_EQ(blinked[0], blinked[2]);
    EXPECT_EQ(2u, layer.uploadCount());
    EXPECT_EQ(rasters + 1, layer.rasterCount());
    EXPECT_EQ(blinked, round());
    EXPECT_EQ(2u, layer.uploadCount());
    EXPECT_EQ(rasters + 1, layer.rasterCount());

    // A box's message: each slot's dialog texture once, however long the box stays.
    snapshot.characterDialogKind = 6;
    state.boxMessage = u"Connection lost.";
    const std::vector<std::vector<std::uint8_t>> boxed = round();
    EXPECT_EQ(5u, layer.uploadCount());
    EXPECT_EQ(3u, layer.dialogRasterCount());
    EXPECT_TRUE(surfaceEmpty());
    EXPECT_EQ(boxed, round());
    EXPECT_EQ(5u, layer.uploadCount());
    EXPECT_EQ(3u, layer.dialogRasterCount());
    state.boxMessage = u"Connection lost again.";
    EXPECT_NE(boxed[1], draw(480, 360, 1));
    EXPECT_EQ(6u, layer.uploadCount());
}

// After many unchanged frames each change of what the login texts show still reaches every
// frame slot's picture: the typed text, the selection, the caret's phase, the Show Password
// label, and the texts of another screen.
TEST_F(FrontEndDrawingRenderTest, LoginTextChangesShowAfterUnchangedFrames)
{
    make(true);
    loginFields();
    state.showPasswordText = u"Show Password";
    state.showPasswordPosition = {34, 163};
    const FrontEndTextLayer& layer = drawing->textLayer();
    std::vector<std::uint8_t> shown = draw(480, 360, 0);
    const std::vector<std::function<void()>> changes = {
        [&] { snapshot.loginFields.accountName = u"quillmeres"; },
        [&] { state.selectionStart = 1; },
        [&] { state.selectionStart = 4; },
        [&] { state.caretVisible = false; },
        [&] { state.caretVisible = true; },
        [&] { state.showPasswordLabel = true; },
        [&] { state.showPasswordText = u"Show"; },
        [&] { snapshot.loadingScreenShown = true; },
        [&] { snapshot.loadingSeconds = 3.2; },
    };
    std::uint32_t slot = 0;
    for (std::size_t i = 0; i < changes.size(); ++i)
    {
        SCOPED_TRACE(i);
        for (int unchanged = 0; unchanged < 4; ++unchanged)
            EXPECT_EQ(shown, draw(480, 360, slot++ % 3));
        const std::uint64_t rasters = layer.rasterCount();
        changes[i]();
        const std::vector<std::uint8_t> changed = draw(480, 360, slot++ % 3);
        EXPECT_NE(shown, changed);
        // Drawn once, or not at all when a slot's texture still holds those texts (the
        // selection moved back to where it was).
        const std::uint64_t drawn = layer.rasterCount();
        EXPECT_LE(drawn, rasters + 1);
        // The other two slots catch up without drawing the surface again.
        EXPECT_EQ(changed, draw(480, 360, slot++ % 3));
        EXPECT_EQ(changed, draw(480, 360, slot++ % 3));
        EXPECT_EQ(drawn, layer.rasterCount());
        shown = changed;
    }
    // Less than a second later the loading text reads the same (the loading screen's own
    // animation still moves).
    const std::uint64_t rasters = layer.rasterCount();
    snapshot.loadingSeconds = 3.9;
    draw(480, 360, slot++ % 3);
    EXPECT_EQ(rasters, layer.rasterCount());
}

// The world status rows of the text layer, drawn from the frame slot's layer texture.
TEST_F(FrontEndDrawingRenderTest, WorldStatusTextsAreDrawnOnlyWhenTheyChange)
{
    make(false, true);
    draw(64, 64); // the renderer's first frame uploads its textures
    const FrontEndTextLayer& layer = drawing->textLayer();
    const std::uint64_t rasters = layer.rasterCount(), uploads = layer.uploadCount();
    snapshot.worldStatusShown = true;
    snapshot.focusSlot = 2;
    state.roster[2].occupied = true;
    state.roster[2].name = u"Quill";
    snapshot.statusLevelKnown = true;
    snapshot.statusLevel = 7;
    snapshot.statusValuesKnown = true;
    snapshot.statusValues = {150, 80, 640};
    snapshot.statusMaxima = {120, 100, 999};
    const auto frame = [&](std::uint32_t slot)
    {
        picture.create(*gpu.device, 512, 128);
        picture.begin(*gpu.list, {0, 0, 0, 1});
        drawing->setState(state);
        drawing->updateStatusTexts(*gpu.list, snapshot, slot);
        renderer->bindSceneRoot(*gpu.list);
        DrawOverlayQuads(renderer->gpu().quad, *gpu.list, LoginOverlayPipelineOf(*renderer),
                         {OverlayQuad{renderer->gpu().layout.textA + slot, 0, 0, 512, 128, {1, 0.25f, 0, 0}}},
                         512, 128);
        return picture.read(gpu);
    };
    const std::vector<std::uint8_t> first = frame(0);
    test::ExpectMatchesReference("world_status", first, 512, 128);
    // The world status, which changes often, keeps its surface drawn.
    const std::uint32_t* surface = renderer->gpu().textPixels;
    EXPECT_TRUE(
        std::any_of(surface, surface + kTextSurfaceSide * 128, [](std::uint32_t p) { return p != 0; }));
    EXPECT_EQ(rasters + 1, layer.rasterCount());
    EXPECT_EQ(uploads + 1, layer.uploadCount());

    // The same texts: slot 0 already holds them; slot 1 shows slot 0's texture.
    EXPECT_EQ(first, frame(0));
    EXPECT_EQ(uploads + 1, layer.uploadCount());
    EXPECT_EQ(first, frame(1));
    EXPECT_EQ(rasters + 1, layer.rasterCount());
    EXPECT_EQ(uploads + 1, layer.uploadCount());

    // A changed value is drawn again.
    snapshot.statusValues[2] = 700;
    const std::vector<std::uint8_t> changed = frame(0);
    EXPECT_NE(first, changed);
    EXPECT_EQ(rasters + 2, layer.rasterCount());

    // A box borrows the surface; the next slot takes the texts from slot 0's texture, which
    // holds them, without drawing them again.
    snapshot.characterDialogKind = 6;
    state.boxMessage = u"Connection lost.";
    frame(0);
    EXPECT_EQ(rasters + 2, layer.rasterCount());
    snapshot.characterDialogKind = 0;
    EXPECT_EQ(changed, frame(1));
    EXPECT_EQ(rasters + 2, layer.rasterCount());
    // A value no slot holds is drawn again on the surface the box borrowed.
    snapshot.statusValues[2] = 800;
    EXPECT_NE(changed, frame(2));
    EXPECT_EQ(rasters + 3, layer.rasterCount());

    EXPECT_THROW(frame(3), std::runtime_error);
}

// The modern screens are not drawn here; only the look counts.
class NoModernScreens final : public ModernFrontEndScreens
{
  public:
    void drawFaction(const ModernScreenFrame&, const UiFrameSnapshot&, const FrontEndDrawState&) override {}
    void drawRosterStage(const ModernScreenFrame&, const UiFrameSnapshot&, const FrontEndDrawState&) override {}
    void drawRoster(const ModernScreenFrame&, const UiFrameSnapshot&, const FrontEndDrawState&) override {}
    ArcPlace rosterArcPlace(float) override { return {}; }
    std::int32_t shownRosterSlot(std::int32_t selected, const std::array<bool, 5>&) override
    {
        return selected;
    }
    std::int32_t ringOffset(std::int32_t, std::int32_t) override { return 0; }
};

// The interface toolkit's place in these tests: each canvas opened is noted with its size and
// window, and the texts drawn on it are kept.
class CaptionCanvasHooks final : public ModernInterfaceHooks
{
  public:
    class Canvas final : public InterfaceCanvas
    {
      public:
        explicit Canvas(std::vector<std::string>& texts) : texts_(texts) {}
        float measureText(std::u16string_view text, std::uint32_t) override
        {
            return 6.0f * static_cast<float>(text.size());
        }
        void fillGradientRect(float, float, float, float, const CanvasColour&, const CanvasColour&, bool, float,
                              float) override
        {
        }
        void outlineRect(float, float, float, float, const CanvasColour&, float, float) override {}
        void fillCircle(float, float, float, const CanvasColour&, const CanvasColour&) override {}
        void drawText(std::u16string_view text, std::uint32_t, float, float, const CanvasColour&) override
        {
            texts_.emplace_back(text.begin(), text.end());
        }

      private:
        std::vector<std::string>& texts_;
    };
    std::unique_ptr<InterfaceCanvas> openCanvas(SceneRenderer&, platform::gpu::CommandList&, std::uint32_t width,
                                                std::uint32_t height, std::uint32_t windowId) override
    {
        opened.push_back({width, height, windowId});
        return std::make_unique<Canvas>(texts);
    }
    std::vector<std::array<std::uint32_t, 3>> opened;
    std::vector<std::string> texts;
};

// In the modern look the loading record's texts take the place of the layer's loading text, in
// the newer and the older layout alike, drawn on the toolkit's canvas over the whole frame
// (window 76); with the record off the layer's text stays.
TEST_F(FrontEndDrawingRenderTest, ModernLoadingTextsInBothLayouts)
{
    NoModernScreens modern;
    for (const bool ostrel : {true, false})
    {
        SCOPED_TRACE(ostrel);
        CaptionCanvasHooks toolkit;
        make(ostrel, false, &toolkit);
        drawing->setModernScreens(&modern);
        snapshot = {};
        snapshot.loadingScreenShown = true;
        snapshot.loadingDone = 3;
        snapshot.loadingTotal = 8;
        snapshot.loadingSeconds = 12.7;
        state.loadingStage = 2;
        const std::vector<std::uint8_t> layerText = draw(480, 270);
        EXPECT_THAT(toolkit.texts, ::testing::IsEmpty());
        snapshot.loadingCaptions = {true, u"Ostrel Vale", u"Dungeon", u"Assets", u"Rest to recover faster."};
        const std::vector<std::uint8_t> modernText = draw(480, 270);
        EXPECT_NE(layerText, modernText);
        EXPECT_THAT(toolkit.opened, ::testing::Contains(std::array<std::uint32_t, 3>{480, 270, 76}));
        EXPECT_THAT(toolkit.texts, ::testing::IsSupersetOf({"Ostrel Vale", "Dungeon", "Assets", "Tip",
                                                            "Rest to recover faster."}));
        test::ExpectMatchesReference(ostrel ? "loading_modern" : "loading_modern_older", modernText, 480,
                                     270);
        gpu.waitIdle();
        drawing.reset();
        renderer->destroy();
        renderer.reset();
    }
}

CharacterModelData StandInFigure()
{
    CharacterModelData figure;
    StaticScenePart part;
    part.vertices = {
        {-0.3f, 0, 0, 0xFFFFFFFF, 0, 1}, {0.3f, 0, 0, 0xFFFFFFFF, 1, 1}, {0, 1.8f, 0, 0xFFFFFFFF, 0, 0}};
    part.indices = {0, 1, 2};
    figure.parts = {part};
    figure.partTextures = {0};
    return figure;
}

// The arc and ring of the modern roster, as the screens' painter gives them.
class ArcOnly final : public ModernFrontEndScreens
{
  public:
    void drawFaction(const ModernScreenFrame&, const UiFrameSnapshot&, const FrontEndDrawState&) override {}
    void drawRosterStage(const ModernScreenFrame&, const UiFrameSnapshot&, const FrontEndDrawState&) override {}
    void drawRoster(const ModernScreenFrame&, const UiFrameSnapshot&, const FrontEndDrawState&) override {}
    ArcPlace rosterArcPlace(float position) override { return {position * 1.5f, -std::fabs(position), 0}; }
    std::int32_t shownRosterSlot(std::int32_t selected, const std::array<bool, 5>&) override
    {
        return selected;
    }
    std::int32_t ringOffset(std::int32_t slot, std::int32_t from) override
    {
        return (slot - from + 7) % 5 - 2;
    }
};

// Each character draw's brightness and opacity (material constants 1 and 2) in draw order.
class MaterialRecorder final : public RecordingCommandList
{
  public:
    std::vector<std::array<float, 2>> materials;
    void setGraphicsRoot32BitConstants(std::uint32_t parameter, std::uint32_t count, const void* values,
                                       std::uint32_t offset) override
    {
        RecordingCommandList::setGraphicsRoot32BitConstants(parameter, count, values, offset);
        if (parameter == 0 && count == 4 && offset == 20)
        {
            float m[4];
            std::memcpy(m, values, sizeof m);
            materials.push_back({m[1], m[2]});
        }
    }
};

// A character background whose slots 0, 1 and 3 hold stand-in figures (one triangle each),
// placed on the selection spot at ground height 1.5.
std::unique_ptr<SceneRenderer> StandInRosterRenderer(platform::gpu::Device& device)
{
    WorldScene scene;
    scene.factionScene = true;
    scene.textures.push_back(ToImage(fixtures::GradientPicture(4, 4, {30, 34, 52, 255}, {8, 8, 14, 255})));
    StaticScenePart far;
    far.vertices = {
        {0, -9000, 0, 0xFFFFFFFF, 0, 0}, {1, -9000, 0, 0xFFFFFFFF, 1, 0}, {0, -9001, 0, 0xFFFFFFFF, 0, 1}};
    far.indices = {0, 1, 2};
    scene.parts.push_back(far);
    scene.partTextures = {0};
    CharacterSelectScene roster;
    roster.ostrelLayout = true;
    roster.textures.push_back(
        ToImage(fixtures::GradientPicture(1, 4, {200, 190, 170, 255}, {90, 80, 70, 255})));
    for (const std::size_t slot : {0u, 1u, 3u})
    {
        roster.slots[slot].holdsCharacter = true;
        roster.slots[slot].model = StandInFigure();
    }
    RosterStandInModels models(1.5f);
    SceneRendererServices services;
    services.world = &models;
    return SceneRenderer::create(device, scene, &roster, services);
}

// Slots 0 (selected), 1 (pending deletion) and 3 hold stand-in figures: the side characters
// are drawn outermost first (3 stands two places away, 1 beside the selected one), a live one
// at brightness 0.5 and opaque, the deleted one at 0.45 and translucent (the figures have
// opaque parts only); the deleted one's time stands still, and each model keeps its own
// brightness after the draw.
TEST_F(FrontEndDrawingRenderTest, RosterSideCharactersStandDarkerAndADeletedOneStillAndDimmed)
{
    renderer = StandInRosterRenderer(*gpu.device);
    const Matrix4 spot = PlaceSelectionCharacter(1.5f, 2);
    EXPECT_EQ(renderer->resources().rosterModels[3]->model.world, spot);
    EXPECT_EQ(renderer->resources().rosterModels[2], nullptr);

    ArcOnly arc;
    drawing = std::make_unique<FrontEndDrawing>(*renderer);
    drawing->attach();
    drawing->setModernScreens(&arc);
    snapshot.focusSlot = 0;
    state.roster[1].pendingDeletion = true;
    drawing->setState(state);
    drawing->updateRosterSlotMotions(snapshot, 0.02f);
    EXPECT_FLOAT_EQ(drawing->carouselPosition(3), -2.0f);
    EXPECT_FLOAT_EQ(drawing->carouselPosition(1), 1.0f);

    MaterialRecorder list;
    const Matrix4 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    drawing->drawRosterSceneExtras(list, &snapshot, identity, 0, 0.25f);
    const std::vector<std::array<float, 2>> expected = {{0.5f, 0}, {0.45f, 0.45f}};
    EXPECT_EQ(list.materials, expected);
    EXPECT_FLOAT_EQ(drawing->slotTime(3), 0.25f);
    EXPECT_FLOAT_EQ(drawing->slotTime(1), 0.0f);
    for (const std::size_t slot : {1u, 3u})
        EXPECT_FLOAT_EQ(renderer->resources().rosterModels[slot]->model.material, 1.0f);
}

// Gives a stand-in model bones and an action table holding a one-bone clip for each motion.
void GiveClips(UploadedCharacterModel& model, const std::vector<std::int32_t>& motions)
{
    const Matrix4 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    for (CharacterMesh& mesh : model.model.meshes)
    {
        mesh.bones.bindMatrices = {identity};
        for (std::uint32_t i = 0; i < kPaletteFrameSlots; ++i)
            mesh.paletteBuffers[i] = std::make_unique<test::FakeBuffer>(sizeof(Matrix4));
    }
    auto clip = std::make_shared<CharacterAnimation>();
    clip->lastFrame = 10;
    AnimationBone root;
    root.localBindMatrix.m = fixtures::TranslationMatrix(0, 0, 0);
    clip->bones = {root};
    auto table = std::make_shared<CharacterActionTable>();
    for (const std::int32_t motion : motions)
        table->add(motion, {"clip", kActionLoops, 0}, clip);
    model.actions = table;
}

// Side characters with bones stand in their action table's clips: a deleted one is held in
// motion 0, a live one whose table lacks the standing motion plays the first motion it has, and
// one whose table has none of its clips is left out.
TEST_F(FrontEndDrawingRenderTest, PosedRosterSideCharactersPlayTheirOwnClips)
{
    renderer = StandInRosterRenderer(*gpu.device);
    ArcOnly arc;
    drawing = std::make_unique<FrontEndDrawing>(*renderer);
    drawing->attach();
    drawing->setModernScreens(&arc);
    snapshot.focusSlot = 0;
    state.roster[1].pendingDeletion = true;
    drawing->setState(state);
    drawing->updateRosterSlotMotions(snapshot, 0.02f);
    const Matrix4 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

    GiveClips(*renderer->editResources().rosterModels[1], {0, 19});
    GiveClips(*renderer->editResources().rosterModels[3], {4, 7});
    MaterialRecorder list;
    drawing->drawRosterSceneExtras(list, &snapshot, identity, 0, 0.25f);
    EXPECT_EQ(list.materials, (std::vector<std::array<float, 2>>{{0.5f, 0}, {0.45f, 0.45f}}));
    EXPECT_EQ(drawing->slotMotion(3), 4);
    EXPECT_EQ(drawing->slotMotion(1), 19);

    GiveClips(*renderer->editResources().rosterModels[3], {});
    MaterialRecorder without;
    drawing->drawRosterSceneExtras(without, &snapshot, identity, 0, 0.25f);
    EXPECT_EQ(without.materials, (std::vector<std::array<float, 2>>{{0.45f, 0.45f}}));
}

// A posed preview whose table lacks the standing motion plays the first motion it has; the next
// character starts at the standing motion again.
TEST_F(FrontEndDrawingRenderTest, PosedCreationPreviewFallsBackToItsFirstMotion)
{
    renderer = StandInRosterRenderer(*gpu.device);
    drawing = std::make_unique<FrontEndDrawing>(*renderer);
    drawing->attach();
    drawing->prepareCharacterScene();
    RosterStandInModels upload(0);
    const LoginHeapLayout& layout = renderer->gpu().layout;
    auto model =
        upload.uploadCharacterModel(*renderer, StandInFigure(), layout.rosterBase, layout.rosterTextures);
    GiveClips(*model, {3, 5});
    drawing->setCreationPreviewModel(std::move(model), {0, 2, 1});
    const Matrix4 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    MaterialRecorder list;
    drawing->drawCreationSceneExtras(list, &snapshot, identity, 0, 0.5f);
    EXPECT_EQ(list.materials, (std::vector<std::array<float, 2>>{{1.0f, 0.0f}}));
    EXPECT_EQ(drawing->previewMotion(), 3);

    drawing->setCreationPreviewModel(
        upload.uploadCharacterModel(*renderer, StandInFigure(), layout.rosterBase, layout.rosterTextures),
        {0, 3, 1});
    EXPECT_EQ(drawing->previewMotion(), 19);
}

// The creation preview stands on the creation spot at the height of the first kept roster slot
// and its own size, drawn opaque at its own brightness; a new model for the same race, class
// and body goes on with the preview's motion, another starts it over, and a cleared one draws
// nothing.
TEST_F(FrontEndDrawingRenderTest, CreationPreviewStandsOnTheSpotAndKeepsItsMotionForTheSameCharacter)
{
    renderer = StandInRosterRenderer(*gpu.device);
    drawing = std::make_unique<FrontEndDrawing>(*renderer);
    drawing->attach();
    drawing->prepareCharacterScene();
    RosterStandInModels upload(0);
    const LoginHeapLayout& layout = renderer->gpu().layout;
    const auto preview = [&](std::uint8_t size)
    {
        auto model =
            upload.uploadCharacterModel(*renderer, StandInFigure(), layout.rosterBase, layout.rosterTextures);
        model->bodySize = size;
        return model;
    };
    const Matrix4 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

    drawing->setCreationPreviewModel(preview(4), {0, 2, 1});
    MaterialRecorder list;
    drawing->drawCreationSceneExtras(list, &snapshot, identity, 0, 0.5f);
    EXPECT_EQ(list.materials, (std::vector<std::array<float, 2>>{{1.0f, 0.0f}}));
    const Matrix4 placed = PlaceSelectionCharacter(1.5f, 4);
    for (std::size_t i = 0; i < 16; ++i)
    {
        float value = 0;
        std::memcpy(&value, &list.camera[i], sizeof value);
        EXPECT_FLOAT_EQ(value, placed[i / 4][i % 4]) << i;
    }

    drawing->setCreationPreviewModel(preview(2), {0, 2, 1}); // another face, the same character
    EXPECT_FLOAT_EQ(drawing->previewMotionTime(), 0.5f);
    drawing->setCreationPreviewModel(preview(2), {0, 3, 1}); // another class
    EXPECT_FLOAT_EQ(drawing->previewMotionTime(), 0.0f);
    // The replaced models wait for the frames that may still draw them.
    EXPECT_EQ(renderer->gpu().retireList.size(), 2u);

    drawing->clearCreationPreviewModel();
    EXPECT_FALSE(drawing->hasCreationPreviewModel());
    MaterialRecorder after;
    drawing->drawCreationSceneExtras(after, &snapshot, identity, 0, 0.5f);
    EXPECT_TRUE(after.materials.empty());
}

} // namespace
} // namespace native
