#include "client/ui/front_end_draw_modern.h"

#include "client/ui/creation_hall.h"

#include "client/data/asset_source.h"
#include "client/ui/front_end_draw_host.h"
#include "tools/fixtures/front_end_artwork_writers.h"

#include "client/render/front_end_reference_picture.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/render/test_picture.h"
#include "client/render/world_rendering_hooks.h"
#include "client/ui/modern/modern_toolkit.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace native
{
namespace
{

using namespace platform::gpu;

TEST(ModernKit, OptionPositionText)
{
    EXPECT_EQ(u"-", OptionPositionText({}, 4));
    EXPECT_EQ(u"2 of 3", OptionPositionText({3, 7, 9}, 7));
    EXPECT_EQ(u"1 of 3", OptionPositionText({3, 7, 9}, 5));
}

TextureImage Solid(std::uint32_t side, std::array<std::uint8_t, 4> texel)
{
    return test::SolidTexture(side, side, texel);
}

StaticScenePart FarPart()
{
    StaticScenePart part;
    part.vertices = {
        {0, -9000, 0, 0xFFFFFFFF, 0, 0}, {1, -9000, 0, 0xFFFFFFFF, 1, 0}, {0, -9001, 0, 0xFFFFFFFF, 0, 1}};
    part.indices = {0, 1, 2};
    return part;
}

class EmptyModelHooks final : public WorldRenderingHooks
{
  public:
    std::unique_ptr<UploadedCharacterModel> uploadCharacterModel(SceneRenderer&, const CharacterModelData&,
                                                                 std::uint32_t, std::uint32_t) override
    {
        return std::make_unique<UploadedCharacterModel>();
    }
};

// The modern screens through a real renderer on the software device, against references
// (KORVAN_UPDATE_REFERENCES=1 rewrites them).
class ModernScreensRenderTest : public ::testing::Test
{
  protected:
    void make(bool roster)
    {
        WorldScene scene;
        scene.factionScene = roster;
        if (!roster)
        {
            for (int i = 0; i < 4; ++i)
                scene.textures.push_back(
                    test::SolidTexture(i == 1 ? 512 : 130, i == 1 ? 512 : 50, {40, 40, 40, 255}));
            scene.loginArtwork = {0, 1, 0, 2, 3, 0};
        }
        else
        {
            scene.textures.push_back(Solid(4, {40, 40, 40, 255}));
        }
        scene.parts.push_back(FarPart());
        scene.partTextures = {0};
        CharacterSelectScene characters;
        characters.ostrelLayout = true;
        characters.textures.push_back(Solid(4, {40, 40, 40, 255}));
        for (const std::size_t slot : {0u, 1u, 3u})
            characters.slots[slot].holdsCharacter = true;
        // The toolkit as the application installs it in the modern look, its clock standing
        // still so the shader's pulse does too.
        toolkit = std::make_unique<ModernToolkit>(*gpu.device);
        toolkit->setClock([] { return ModernToolkit::Clock::time_point(std::chrono::seconds(1000)); });
        SceneRendererServices services;
        services.world = &models;
        services.modernInterface = toolkit.get();
        renderer = SceneRenderer::create(*gpu.device, scene, roster ? &characters : nullptr, services);
        renderer->frameState().characterSceneReady = true;
        drawing = std::make_unique<FrontEndDrawing>(*renderer);
        drawing->attach();
        drawing->setModernScreens(&painter);
        drawing->setSnapHover(true);
    }

    void TearDown() override
    {
        gpu.waitIdle();
        EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
        drawing.reset();
        if (renderer)
            renderer->destroy();
    }

    // The front-end hooks as the scene recording calls them for the faction screen, or for the
    // roster's stage and screen (the scene recording itself is the renderer's own test's).
    void check(const std::string& name, std::uint32_t width, std::uint32_t height)
    {
        picture.create(*gpu.device, width, height);
        picture.begin(*gpu.list, {0, 0, 0, 1});
        renderer->bindSceneRoot(*gpu.list);
        drawing->setState(state);
        if (snapshot.factionSelectionShown)
        {
            drawing->drawOriginalFactionSelection(*gpu.list, snapshot, width, height);
        }
        else if (snapshot.creationScreenShown)
        {
            ASSERT_TRUE(drawing->shouldDrawCharacterScenePreview(snapshot));
            drawing->drawCreationBackground(*gpu.list, snapshot, width, height);
            drawing->drawCreationInterface(*gpu.list, snapshot, width, height);
        }
        else
        {
            ASSERT_TRUE(drawing->shouldDrawCharacterSceneIdle(snapshot));
            drawing->drawRosterBackground(*gpu.list, snapshot, width, height);
            drawing->drawRosterInterface(*gpu.list, snapshot, width, height);
        }
        test::ExpectMatchesReference(name, picture.read(gpu), width, height);
    }

    // A front-end canvas of window 1 over a black picture of the size; read() gives its pixels.
    FrontEndScreenCanvas open(std::uint32_t width, std::uint32_t height, float dt, bool snap)
    {
        picture.create(*gpu.device, width, height);
        picture.begin(*gpu.list, {0, 0, 0, 1});
        renderer->bindSceneRoot(*gpu.list);
        frame = std::make_unique<ModernScreenFrame>(
            ModernScreenFrame{*renderer, *gpu.list, width, height, 1, hover, dt, snap});
        return FrontEndScreenCanvas(*toolkit, *frame);
    }
    std::vector<std::uint8_t> read() { return picture.read(gpu); }
    static bool Black(const std::vector<std::uint8_t>& rgba)
    {
        for (std::size_t i = 0; i < rgba.size(); i += 4)
            if (rgba[i] != 0 || rgba[i + 1] != 0 || rgba[i + 2] != 0)
                return false;
        return true;
    }

    TestGpu gpu;
    EmptyModelHooks models;
    ModernFrontEndScreenPainter painter;
    std::unique_ptr<ModernToolkit> toolkit;
    std::unique_ptr<SceneRenderer> renderer;
    CanvasHoverStore hover;
    std::unique_ptr<ModernScreenFrame> frame;
    std::unique_ptr<FrontEndDrawing> drawing;
    test::TestPicture picture;
    UiFrameSnapshot snapshot;
    FrontEndDrawState state;
};

TEST_F(ModernScreensRenderTest, FactionChoice)
{
    make(false);
    snapshot.factionSelectionShown = true;
    state.factionOpen = true;
    const std::uint64_t draws = toolkit->uiQuadDraws();
    const std::uint64_t gpuDraws = gpu.queue->executedWork().drawCalls;
    check("modern_faction_nothing_chosen", 960, 540);
    // Its shapes and texts, nothing else between them, are one draw.
    EXPECT_EQ(1u, toolkit->uiQuadDraws() - draws);
    EXPECT_EQ(1u, gpu.queue->executedWork().drawCalls - gpuDraws);
    // Revav chosen, the pointer on the Ozur card: its description and tint, "Chosen" stays.
    state.chosenFaction = 0;
    state.hoveredFaction = 1;
    snapshot.hoveredButton = 30;
    check("modern_faction_hovered", 960, 540);
}

TEST_F(ModernScreensRenderTest, RosterWithADeletedCharacter)
{
    make(true);
    snapshot.characterSelectionShown = true;
    snapshot.focusSlot = 0;
    state.liveRoster = true;
    state.rosterFaction = 1;
    state.canEnter = state.canCreate = state.canDelete = state.canSettings = true;
    const char16_t* names[5] = {u"Quill", u"Ashen", u"", u"Marrow", u""};
    for (std::size_t i = 0; i < 5; ++i)
    {
        FrontEndRosterEntryView& entry = state.roster[i];
        entry.occupied = names[i][0] != 0;
        entry.name = names[i];
        entry.level = static_cast<std::uint16_t>(17 * (i + 1));
        entry.race = 3;
        entry.classId = static_cast<std::uint8_t>(i);
        entry.className = u"Pagan";
        entry.modeName = u"GRINDING";
        entry.mode = 3;
        entry.map = 12;
    }
    state.roster[1].pendingDeletion = true;
    check("modern_roster", 960, 540);

    // The deleted character selected: dimmed facts and the restore hint under a disabled button.
    snapshot.focusSlot = 1;
    state.canEnter = false;
    check("modern_roster_deleted_selected", 960, 540);
}

// The stage's cone and rings follow the characters' eased places on the carousel: at their
// targets the stage is the one drawn before the carousel moves, midway it stands elsewhere.
TEST_F(ModernScreensRenderTest, RosterStageFollowsTheCarousel)
{
    make(true);
    snapshot.characterSelectionShown = true;
    snapshot.focusSlot = 0;
    state.liveRoster = true;
    for (const std::size_t slot : {0u, 1u, 3u})
        state.roster[slot].occupied = true;
    const auto stage = [&](bool known, std::array<float, 5> carousel)
    {
        state.carouselKnown = known;
        state.carousel = carousel;
        FrontEndScreenCanvas canvas = open(480, 270, 0, true);
        painter.paintRosterStage(canvas, snapshot, state);
        return read();
    };
    const std::vector<std::uint8_t> placed = stage(false, {});
    EXPECT_EQ(placed, stage(true, {0, 1, 2, -2, -1}));
    EXPECT_NE(placed, stage(true, {0.5f, 1.5f, 2, -2, -0.5f}));
}

// With the character screen's class icons the selected character's class shows its cell of the
// strip before the class name, faint when the character is deleted; without them, or for a class
// without a cell, none.
TEST_F(ModernScreensRenderTest, RosterClassFactShowsTheClassIcon)
{
    make(true);
    snapshot.characterSelectionShown = true;
    snapshot.focusSlot = 0;
    state.liveRoster = true;
    FrontEndRosterEntryView& entry = state.roster[0];
    entry.occupied = true;
    entry.name = u"Quill";
    entry.classId = 1;
    entry.className = u"Defender";
    const auto icon = [&]()
    {
        FrontEndScreenCanvas canvas = open(960, 540, 0, true);
        painter.paintRoster(canvas, snapshot, state);
        return painter.rosterClassIcon();
    };
    EXPECT_EQ(icon(), std::nullopt);
    state.rosterClassIcons = true;
    std::optional<ModernFrontEndScreens::RosterClassIcon> shown = icon();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->y, 200);
    EXPECT_EQ(shown->size, 24);
    EXPECT_EQ(shown->uv, (std::array<float, 4>{0.125f, 1, 0.625f, 0})); // class 1: cell 5
    EXPECT_EQ(shown->alpha, 1);
    EXPECT_GT(shown->x, 0);
    EXPECT_LT(shown->x, 480);
    entry.classId = 3;
    entry.pendingDeletion = true;
    shown = icon();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->uv[2], 0); // class 3: cell 0
    EXPECT_FLOAT_EQ(shown->alpha, 0.4f);
    entry.classId = 6;
    EXPECT_EQ(icon(), std::nullopt);
    entry.occupied = false;
    entry.classId = 1;
    EXPECT_EQ(icon(), std::nullopt);
}

// The creation screen of an Ozur account: the class page with a class chosen, a checked name and
// the pointer on a face arrow, then the mode page with the basic mode chosen and the ultimate
// one out of reach.
TEST_F(ModernScreensRenderTest, CreationPages)
{
    make(true);
    snapshot.creationScreenShown = true;
    FrontEndCreationView& creation = state.creation;
    creation.open = true;
    creation.faction = 1;
    creation.body = 1;
    creation.highestMode = 2;
    creation.classId = 4;
    creation.name = creation.checkedName = u"Quill";
    creation.allowedFaces = {0, 1, 2};
    creation.face = 1;
    creation.allowedHair = {0, 3};
    creation.hair = 3;
    creation.classNames = {u"Worrior", u"Guarian", u"Assassin", u"Hunter", u"Pagan", u"Oracle"};
    snapshot.hoveredButton = kCreationFaceRight;
    check("modern_creation_class_page", 1280, 720);

    creation.modePage = true;
    creation.selectedMode = 2;
    snapshot.hoveredButton = kCreationCreate;
    check("modern_creation_mode_page", 1280, 720);
}

TEST_F(ModernScreensRenderTest, DisabledButtonDrawsFaintAndKeepsTheOpacity)
{
    make(false);
    {
        FrontEndScreenCanvas canvas = open(200, 80, 0.1f, false);
        // Hovered while enabled, the value rises; disabled it falls back although the pointer stays.
        DrawFrontEndButton(canvas, {10, 10, 180, 50}, u"Go", 1, true, true, false, 5);
        const float raised = hover.amount(1, 5, true, 0, false);
        EXPECT_GT(raised, 0.5f);
        DrawFrontEndButton(canvas, {10, 10, 180, 50}, u"Go", 1, false, true, false, 5);
        EXPECT_LT(hover.amount(1, 5, false, 0, false), raised);
        EXPECT_EQ(1.0f, canvas.opacity());
        read();
    }
    // A disabled face is drawn at 40% of the interface opacity: over black, 40% of the colour.
    const auto face = [&](bool enabled)
    {
        FrontEndScreenCanvas canvas = open(200, 80, 0, true);
        DrawFrontEndButton(canvas, {10, 10, 180, 50}, u"", 0, enabled, false, false, 1);
        EXPECT_EQ(1.0f, canvas.opacity());
        const std::vector<std::uint8_t> rgba = read();
        const std::uint8_t* p = &rgba[(std::size_t(40) * 200 + 100) * 4];
        return std::array<float, 3>{float(p[0]), float(p[1]), float(p[2])};
    };
    const std::array<float, 3> lit = face(true), faint = face(false);
    EXPECT_GT(lit[0] + lit[1] + lit[2], 0.0f);
    for (std::size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(lit[c] * 0.4f, faint[c], 2.0f) << c;
}

TEST_F(ModernScreensRenderTest, GroundRingBehindTheCameraDrawsNothing)
{
    make(false);
    {
        FrontEndScreenCanvas canvas = open(320, 180, 0, true);
        DrawGroundRing(canvas, {0, 0, -20}, 1.0f, CanvasRgb(255, 255, 255), 2, 3);
        EXPECT_TRUE(Black(read()));
    }
    FrontEndScreenCanvas canvas = open(320, 180, 0, true);
    DrawGroundRing(canvas, {0, 0, 0}, 1.0f, CanvasRgb(255, 255, 255), 2, 0);
    EXPECT_FALSE(Black(read()));
}

TEST(ModernCreation, ClassArtStandsWhereThePreviewModelWould)
{
    ModernFrontEndScreenPainter painter;
    const UiFrameSnapshot snapshot;
    FrontEndDrawState state;
    FrontEndCreationView& creation = state.creation;
    creation.open = true;
    creation.hoveredClass = 2;
    using Quad = ModernFrontEndScreens::ClassArtQuad;
    std::vector<Quad> art = painter.creationClassArt(snapshot, state, 1920, 1080, false);
    ASSERT_EQ(7u, art.size()); // the picture, then the six thumbnails over the canvas
    // Nothing chosen yet: the hovered class in its "over" state, faint, centred on the spot.
    EXPECT_EQ(2, art[0].classId);
    EXPECT_EQ(1, art[0].state);
    EXPECT_FLOAT_EQ(0.45f, art[0].alpha);
    EXPECT_FALSE(art[0].overCanvas);
    EXPECT_NEAR(960.0f, art[0].x + art[0].width / 2, 0.5f);
    EXPECT_FLOAT_EQ(art[0].height / 2, art[0].width);
    EXPECT_TRUE(
        std::all_of(art.begin() + 1, art.end(), [](const Quad& q) { return q.overCanvas && q.state == 2; }));
    // A thumbnail is lit while its row's hover stands above half: class 4's, which the pointer
    // just left, not yet class 2's, which it has just reached.
    creation.classHover[2] = 0.4f;
    creation.classHover[4] = 0.6f;
    art = painter.creationClassArt(snapshot, state, 1920, 1080, false);
    for (std::size_t i = 1; i < art.size(); ++i)
        EXPECT_FLOAT_EQ(art[i].classId == 4 ? 1.0f : 0.7f, art[i].alpha) << art[i].classId;

    creation.classId = 5;
    art = painter.creationClassArt(snapshot, state, 1920, 1080, false);
    EXPECT_EQ(5, art[0].classId);
    EXPECT_EQ(2, art[0].state);
    EXPECT_FLOAT_EQ(1.0f, art[0].alpha);

    // The preview model takes the picture's place; the mode page shows no thumbnails, and no
    // picture before a class is chosen; a body outside the two draws nothing.
    EXPECT_EQ(6u, painter.creationClassArt(snapshot, state, 1920, 1080, true).size());
    creation.modePage = true;
    EXPECT_EQ(1u, painter.creationClassArt(snapshot, state, 1920, 1080, false).size());
    creation.classId = -1;
    EXPECT_TRUE(painter.creationClassArt(snapshot, state, 1920, 1080, false).empty());
    creation.modePage = false;
    creation.body = 2;
    EXPECT_TRUE(painter.creationClassArt(snapshot, state, 1920, 1080, false).empty());
}

// Game data holding the generated artwork in its interface folder, all but the dialog set.
class ArtworkData final : public AssetSource
{
  public:
    ArtworkData()
    {
        for (const auto& [name, picture] : fixtures::FrontEndScreenArtwork())
            if (name.rfind("TA_2D_", 0) == 0)
                files[u"interface\\" + std::u16string(name.begin(), name.end())] =
                    fixtures::WriteTga(picture, {});
    }
    std::vector<std::uint8_t> read(std::u16string_view name) const override
    {
        return files.at(std::u16string(name));
    }
    bool exists(std::u16string_view name) const override { return files.count(std::u16string(name)) != 0; }
    std::uint64_t size(std::u16string_view name) const override { return read(name).size(); }
    std::vector<std::u16string> findByBaseName(std::u16string_view) const override { return {}; }
    std::uint64_t entryCount() const override { return files.size(); }
    std::vector<std::u16string> list() const override { return {}; }

    std::map<std::u16string, std::vector<std::uint8_t>> files;
};

TEST_F(ModernScreensRenderTest, HostAttachesWithArtworkFromTheInterfaceFolder)
{
    make(false);
    const ArtworkData data;
    std::vector<std::string> missing;
    FrontEndDrawingHost host;
    host.attach(
        *renderer, InterfaceArtworkReader(data),
        [&missing](const std::string& line) { missing.push_back(line); }, 1, false);
    EXPECT_EQ(host.drawing(), renderer->frameState().frontEndHooks);
    // Nothing is read until a frame shows the screens.
    EXPECT_THAT(missing, ::testing::IsEmpty());
    host.drawing()->artwork().loadShown(*renderer, {.creation = true, .faction = true, .dialog = true});
    EXPECT_THAT(missing, ::testing::ElementsAre(::testing::HasSubstr("message.tga is missing"),
                                                ::testing::HasSubstr("ok_button.tga is missing"),
                                                ::testing::HasSubstr("cancel_button.tga is missing"),
                                                ::testing::HasSubstr("message2.tga is missing")));
    EXPECT_TRUE(host.drawing()->artwork().art().creationLoaded);
    renderer->frameState().frontEndHooks = nullptr;
    host.detach();
}

TEST_F(ModernScreensRenderTest, RosterCameraAndCarousel)
{
    make(true);
    for (const std::size_t slot : {0u, 1u, 3u})
    {
        auto& world = renderer->editResources().rosterModels[slot]->model.world;
        world = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {272, 1, 179, 1}}};
    }
    drawing->prepareCharacterScene();
    std::array<float, 3> eye{}, target{};
    drawing->applyRosterCamera(eye, target);
    EXPECT_NEAR(272.0f, eye[0], 1e-4f);
    EXPECT_NEAR(2.45f, eye[1], 1e-4f);
    EXPECT_NEAR(172.4f, eye[2], 1e-4f);
    EXPECT_NEAR(2.25f, target[1], 1e-4f);
    EXPECT_NEAR(180.4f, target[2], 1e-4f);
    // The creation camera: 5.5 in front of the creation spot, at the first kept slot's height.
    drawing->applyCreationCamera(eye, target);
    EXPECT_NEAR(272.102f, target[0], 1e-4f);
    EXPECT_NEAR(1.78f, target[1], 1e-4f);
    EXPECT_NEAR(179.585f, target[2], 1e-4f);
    EXPECT_NEAR(277.516f, eye[0], 1e-3f);
    EXPECT_NEAR(1.78f, eye[1], 1e-4f);
    EXPECT_NEAR(180.555f, eye[2], 1e-3f);

    // The first frame sets every slot on its place at once; slot 0 stands as the scene placed it.
    snapshot.focusSlot = 0;
    drawing->updateRosterSlotMotions(snapshot, 0.016f);
    const auto& slot0 = renderer->resources().rosterModels[0]->model.world;
    const auto& slot1 = renderer->resources().rosterModels[1]->model.world;
    EXPECT_NEAR(272.0f, slot0[3][0], 1e-4f);
    EXPECT_NEAR(179.0f, slot0[3][2], 1e-4f);
    EXPECT_NEAR(274.3f, slot1[3][0], 1e-4f);
    EXPECT_NEAR(181.2f, slot1[3][2], 1e-4f);
    EXPECT_NEAR(std::cos(0.45f), slot1[0][0], 1e-5f);

    // Selecting slot 1 eases it toward the front; slot 3 jumps across the ring.
    snapshot.focusSlot = 1;
    drawing->updateRosterSlotMotions(snapshot, 0.14f);
    EXPECT_NEAR(1.0f - (1.0f - std::exp(-1.0f)), drawing->carouselPosition(1), 1e-5f);
    EXPECT_EQ(2.0f, drawing->carouselPosition(3));
}

} // namespace
} // namespace native
