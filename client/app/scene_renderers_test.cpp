#include "client/app/scene_renderers.h"

#include "client/app/frame_presenter.h"
#include "client/foundation/run_report.h"
#include "client/render/actor_passes.h"
#include "client/render/entity_models.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/ui/front_end_steps.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/ui/ui_core_pass_hooks.h"
#include "client/ui/ui_snapshot_build.h"
#include "client/world/actor_motion.h"
#include "client/world/character_select_scene.h"
#include "client/world/memory_game_data_test_support.h"
#include "client/world/texture_image.h"
#include "client/world/world_entry_load.h"
#include "client/world/world_scene.h"
#include "tools/fixtures/scene_assets_writer.h"
#include "tools/fixtures/world_writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

namespace native
{
namespace
{

struct Background final : CharacterSelectBackground
{
    const WorldScene* world = nullptr;
    const WorldScene* worldScene() const override { return world; }
};

// The writers' login and character-selection worlds, built as the game builds them, and a
// renderer presenter on the software adapter whose frames record through the scenes.
class Scenes : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        auto files =
            fixtures::SampleSceneAssets(fixtures::ShowcaseLoginWorld(), u"world\\login3.wld",
                                        fixtures::ShowcaseQmodModel(), fixtures::ShowcaseDungeonGeometry());
        files.merge(fixtures::SampleSceneAssets(fixtures::ShowcaseSelectWorld(), u"world\\select_A.wld",
                                                fixtures::ShowcaseQmodModel(),
                                                fixtures::ShowcaseDungeonGeometry()));
        const auto data = test::MakeGameData(std::move(files));
        login = LoadWorldScene(*data, u"world\\login3.wld");
        select = LoadWorldScene(*data, u"world\\select_A.wld");

        PresenterSetup setup;
        setup.warp = true;
        setup.debugLayer = true;
        setup.width = 64;
        setup.height = 36;
        // A test that draws a world says what its frames show and may ask for a screenshot.
        setup.frameInterface = [this](UiFrameSnapshot& snapshot)
        {
            ResetUiFrameSnapshot(snapshot);
            if (fillSnapshot)
                fillSnapshot(snapshot);
        };
        setup.worldEntered = [this] { return worldEntered; };
        setup.presentation = [this] { return presentation; };
        setup.measuringFrames = [this] { return measuring; };
        setup.takeScreenshotRequest = [this] { return std::exchange(screenshotWanted, false); };
        setup.screenshotTaken =
            [this](std::uint32_t width, std::uint32_t, const std::vector<std::uint8_t>& bgr)
        {
            screenshotWidth = width;
            screenshot = bgr;
        };
        setup.recordScene = [this](platform::gpu::CommandList& list, std::uint32_t width,
                                   std::uint32_t height, std::uint32_t slot, SceneFrameTargets& targets,
                                   const UiFrameSnapshot& snapshot) {
            secondDrew =
                scenes->drawFrame(list, width, height, slot, targets, snapshot, false, secondSceneShown);
        };
        presenter = CreateRendererPresenter(setup, report);
        scenes = std::make_unique<ApplicationScenes>(login);
    }

    void TearDown() override
    {
        scenes.reset();
        presenter->recordDebugLayerMessages(report);
        EXPECT_EQ(report.render.debug_error_count, 0u);
    }

    WorldScene login;
    WorldScene select;
    RunReport report;
    std::unique_ptr<FramePresenter> presenter;
    std::unique_ptr<ApplicationScenes> scenes;
    bool secondSceneShown = false;
    bool secondDrew = false;
    std::function<void(UiFrameSnapshot&)> fillSnapshot;
    bool worldEntered = false;
    PresentChoice presentation;
    bool measuring = false;
    bool screenshotWanted = false;
    std::uint32_t screenshotWidth = 0;
    std::vector<std::uint8_t> screenshot; // BGR rows from the top
};

TEST_F(Scenes, FramesDrawTheLoginRendererUntilTheSecondSceneIsShown)
{
    EXPECT_THROW(scenes->installScene(select, nullptr, 0), std::runtime_error); // no device yet
    const std::size_t textureCount = login.textures.size();
    const std::uint32_t firstWidth = login.textures.at(0).width;
    scenes->attach(*presenter);
    ASSERT_TRUE(scenes->loginRenderer);
    EXPECT_FALSE(scenes->sceneRenderer);
    // The renderer holds the login textures: the decoded copies are gone, their sizes are not.
    ASSERT_EQ(textureCount, login.textures.size());
    EXPECT_EQ(firstWidth, login.textures[0].width);
    for (const TextureImage& texture : login.textures)
        EXPECT_TRUE(texture.base.bytes.empty() && texture.mips.empty());
    EXPECT_THROW(scenes->attach(*presenter), std::logic_error);

    // Without a second renderer every frame is the login renderer's, shown or not.
    secondSceneShown = true;
    presenter->renderFrame(report);
    EXPECT_EQ(scenes->loginRenderer->gpu().frameNumber, 1u);
    EXPECT_FALSE(secondDrew);

    const std::size_t selectTextureCount = select.textures.size();
    scenes->installScene(select, nullptr, 0);
    ASSERT_TRUE(scenes->sceneRenderer);
    // Its texels went the same way; it still draws (below).
    ASSERT_EQ(selectTextureCount, select.textures.size());
    for (const TextureImage& texture : select.textures)
        EXPECT_TRUE(texture.base.bytes.empty() && texture.mips.empty());
    // The world's renderer draws the interface core's overlays (nameplates, floating texts).
    EXPECT_NE(dynamic_cast<UiCorePassHooks*>(scenes->sceneRenderer->frameState().passHooks), nullptr);
    presenter->renderFrame(report);
    EXPECT_TRUE(secondDrew);
    secondSceneShown = false;
    presenter->renderFrame(report);
    EXPECT_FALSE(secondDrew);
    EXPECT_EQ(scenes->sceneRenderer->gpu().frameNumber, 1u);
    EXPECT_EQ(scenes->loginRenderer->gpu().frameNumber, 2u);

    // A scene its renderer refuses leaves the current renderer in place.
    const SceneRenderer* current = scenes->sceneRenderer.get();
    WorldScene bare = login;
    bare.loginArtwork = {};
    bare.textures.resize(1);
    bare.textureNames.resize(1);
    EXPECT_THROW(scenes->installScene(bare, nullptr, 0), std::runtime_error);
    EXPECT_EQ(scenes->sceneRenderer.get(), current);

    scenes->showLoginScene();
    EXPECT_FALSE(scenes->sceneRenderer);
    presenter->drainGpuQueue();
}

// A --perf-csv row takes the renderer's times of the last frame and its last GPU measurement;
// before any measurement the row's GPU figures stay as they were.
TEST_F(Scenes, PerfRowsTakeTheFrameTimesAndTheLastGpuMeasurement)
{
    PerfFrameSample sample;
    presenter->describePerfSample(sample);
    EXPECT_EQ(sample.gpuMs, -1.0);
    EXPECT_EQ(sample.gpuFrame, 0u);

    scenes->attach(*presenter);
    measuring = true;
    for (int frame = 0; frame < 5; ++frame)
        presenter->renderFrame(report);
    presenter->describePerfSample(sample);
    EXPECT_GT(sample.cpuRecordMs, 0.0);
    EXPECT_GT(sample.cpuPresentMs, 0.0);
    EXPECT_GE(sample.cpuFenceWaitMs, 0.0);
    // Three frames in flight: the slots of the first frames have been read back by now.
    EXPECT_GE(sample.gpuMs, 0.0);
    EXPECT_GE(sample.gpuFrame, 1u);
    EXPECT_LE(sample.gpuFrame, 5u);
}

// The options' MAX_FRAME_LATENCY reaches the swap chain at once; a value outside 1..3 is
// refused and leaves the latency in force, and frames go on presenting.
TEST_F(Scenes, TheAppliedFrameLatencyIsTheSwapChains)
{
    EXPECT_EQ(presenter->maximumFrameLatency(), 2u); // the setting's default at creation
    for (const std::uint32_t frames : {1u, 3u})
    {
        presenter->setMaximumFrameLatency(frames);
        EXPECT_EQ(presenter->maximumFrameLatency(), frames);
    }
    for (const std::uint32_t refused : {0u, 4u})
    {
        try
        {
            presenter->setMaximumFrameLatency(refused);
            ADD_FAILURE() << refused << " was applied";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "Invalid swapchain maximum frame latency");
        }
        EXPECT_EQ(presenter->maximumFrameLatency(), 3u);
    }
    scenes->attach(*presenter);
    const std::uint64_t before = report.render.presented_frames;
    presenter->renderFrame(report);
    EXPECT_EQ(report.render.presented_frames, before + 1);
}

// The VSYNC and ALLOW_TEARING that OK applies reach the next Present: with VSYNC a sync
// interval of 1, without it 0; the tearing flag only on a chain that can tear, and never in
// exclusive full screen.
TEST_F(Scenes, FramesPresentWithTheSettingsInForce)
{
    scenes->attach(*presenter);
    const struct
    {
        PresentChoice choice;
        std::uint32_t interval;
    } cases[] = {
        {{true, false, false}, 1}, {{false, false, false}, 0},
        {{false, true, false}, 0}, // this chain cannot tear
        {{false, true, true}, 0},  {{true, true, false}, 1},
    };
    for (const auto& c : cases)
    {
        presentation = c.choice;
        presenter->renderFrame(report);
        EXPECT_EQ(presenter->lastPresent(), std::make_pair(c.interval, 0u))
            << c.choice.vsync << c.choice.allowTearing << c.choice.exclusiveFullscreen;
    }
}

TEST_F(Scenes, TheCharacterWorldIsFollowedOncePerBackground)
{
    scenes->attach(*presenter);
    Background background;
    background.world = &select;
    EXPECT_EQ(scenes->followCharacterWorld(&background), "");
    const SceneRenderer* made = scenes->sceneRenderer.get();
    ASSERT_NE(made, nullptr);
    // The character screen draws the front end and the windows over it, not the world's passes.
    ASSERT_NE(made->frameState().passHooks, nullptr);
    EXPECT_EQ(dynamic_cast<const UiCorePassHooks*>(made->frameState().passHooks), nullptr);
    EXPECT_EQ(scenes->followCharacterWorld(&background), ""); // the same background: kept
    EXPECT_EQ(scenes->sceneRenderer.get(), made);

    // The way back to the login screen drops the background and its renderer.
    EXPECT_EQ(scenes->followCharacterWorld(nullptr), "");
    EXPECT_FALSE(scenes->sceneRenderer);

    // A background without a world draws nothing of the one before; a failing one reports
    // its text.
    EXPECT_EQ(scenes->followCharacterWorld(&background), "");
    ASSERT_TRUE(scenes->sceneRenderer);
    Background empty;
    EXPECT_EQ(scenes->followCharacterWorld(&empty), "");
    EXPECT_FALSE(scenes->sceneRenderer);
    WorldScene bare = login;
    bare.loginArtwork = {};
    bare.textures.resize(1);
    bare.textureNames.resize(1);
    Background failing;
    failing.world = &bare;
    EXPECT_EQ(scenes->followCharacterWorld(&failing), "Original server panel must be 512x512");
    EXPECT_FALSE(scenes->sceneRenderer);
}

TEST_F(Scenes, AMapRendererBuiltWithTheRosterDrawsTheNearbyFigures)
{
    // What every map of a stay is built from: the roster's artwork with the own model in its
    // slot. A renderer built without it places no nearby figure at all (not even a plain one).
    scenes->attach(*presenter);
    const std::shared_ptr<const GameData> data =
        test::MakeGameData(fixtures::SampleSceneAssets(fixtures::SampleFieldWorld(), u"world\\2.wld"));
    const auto load = [&]
    { return LoadMapScene(data, 2, {10.0f, 0.0f, 10.0f}, [](std::uint32_t, std::uint32_t, std::uint32_t) {}); };
    CharacterSelectScene models;
    models.textures.push_back(RgbaTextureImage(1, 1, {0, 0, 0, 0}));
    models.textures.push_back(RgbaTextureImage(1, 1, {200, 190, 170, 255}));
    models.slots[1].holdsCharacter = true;
    models.slots[1].model = StandInCharacterModel();
    WorldFigure npc;
    npc.kind = 1;
    npc.id = 8151;
    npc.position = {12.0f, 0.0f, 12.0f};

    WorldScene bare = load();
    scenes->installScene(bare, nullptr, 1);
    scenes->showWorldFigures({npc});
    EXPECT_TRUE(scenes->sceneRenderer->actorPass().nearbyEntities.empty());

    WorldScene next = load();
    scenes->installScene(next, &models, 1);
    scenes->showWorldFigures({npc});
    EXPECT_EQ(scenes->sceneRenderer->actorPass().nearbyEntities.size(), 1u);
    // Another player in the air: its mount is told that its rider jumps, until it lands.
    WorldFigure player;
    player.kind = 2;
    player.id = 77;
    player.position = {11.0f, 0.0f, 11.0f};
    player.jumping = true;
    scenes->showWorldFigures({npc, player});
    EXPECT_TRUE(scenes->sceneRenderer->actorPass().nearbyEntities.at({std::uint8_t{2}, 77u}).riderJump);
    player.jumping = false;
    scenes->showWorldFigures({npc, player});
    EXPECT_FALSE(scenes->sceneRenderer->actorPass().nearbyEntities.at({std::uint8_t{2}, 77u}).riderJump);
    presenter->renderFrame(report);
    presenter->drainGpuQueue();
}

// The view distance option reaches the picture: from high over a field, the near setting cuts
// the ground off where the far one still draws it.
TEST_F(Scenes, TheViewDistanceMovesTheWorldPicturesFarPlane)
{
    scenes->attach(*presenter);
    const std::shared_ptr<const GameData> data =
        test::MakeGameData(fixtures::SampleSceneAssets(fixtures::SampleFieldWorld(), u"world\\2.wld"));
    WorldScene field =
        LoadMapScene(data, 2, {10.0f, 0.0f, 10.0f}, [](std::uint32_t, std::uint32_t, std::uint32_t) {});
    scenes->installScene(field, nullptr, 1);
    ASSERT_TRUE(scenes->sceneRenderer);
    EXPECT_FALSE(scenes->sceneRenderer->resources().dungeon); // a field map is no dungeon
    secondSceneShown = true;
    worldEntered = true;

    // The pixels where nothing was drawn: the ground past the far plane is cut off and leaves
    // the cleared (black) target below the sky.
    const auto cutOffPixels = [&](std::int32_t level, float scale)
    {
        fillSnapshot = [=](UiFrameSnapshot& snapshot)
        {
            snapshot.worldFrame = true;
            snapshot.focusSlot = 1; // the entered roster slot
            snapshot.cameraEye = {10.0f, 150.0f, 10.0f};
            snapshot.cameraTarget = {310.0f, 0.0f, 310.0f};
            snapshot.viewDistanceSetting = level;
            snapshot.viewDistanceScale = scale;
        };
        presenter->renderFrame(report);
        screenshotWanted = true;
        presenter->renderFrame(report);
        presenter->drainGpuQueue();
        EXPECT_FALSE(screenshot.empty());
        std::size_t cut = 0;
        for (std::size_t i = 0; i + 2 < screenshot.size(); i += 3)
            if (screenshot[i] == 0 && screenshot[i + 1] == 0 && screenshot[i + 2] == 0)
                ++cut;
        return std::pair{cut, scenes->sceneRenderer->frameState().viewDistance};
    };
    // From 150 units up every ground point in view lies beyond 200: the near setting draws
    // none of it.
    const auto [nearCut, nearPlane] = cutOffPixels(0, 1.0f);
    const auto [farCut, farPlane] = cutOffPixels(2, 1.0f);
    const auto [stretchedCut, stretchedPlane] = cutOffPixels(2, 2.0f);
    EXPECT_EQ(nearPlane, 200.0f);
    EXPECT_EQ(farPlane, 400.0f);
    EXPECT_EQ(stretchedPlane, 800.0f);
    EXPECT_GT(farCut, 0u);
    EXPECT_GT(nearCut, farCut);
    EXPECT_GT(farCut, stretchedCut);
}

// The figures shown after a frame, against what the frame's figures alone give: one entity each
// (first of a key), placed where the figure stands, with the world renderer's model for the
// figure (else the stand-in) playing the clip the model's actions give the figure's motion, and
// the players' dyes kept for the players who have one.
void ExpectShownAsFresh(SceneRenderer& renderer, const std::vector<WorldFigure>& figures, const std::string& step)
{
    SCOPED_TRACE(step);
    NearbyActorPassState& actors = renderer.actorPass();
    std::map<std::pair<std::uint8_t, std::uint32_t>, const WorldFigure*> fresh;
    std::map<std::uint32_t, DyeRecord> dyes;
    for (const WorldFigure& figure : figures)
        if (fresh.emplace(std::pair{figure.kind, figure.id}, &figure).second && figure.kind == 2)
        {
            DyeRecord dye{};
            for (std::size_t k = 0; k < dye.size(); ++k)
                dye[k].words = figure.dye[k];
            if (std::any_of(dye.begin(), dye.end(), [](const DyeEntry& entry) { return entry.present(); }))
                dyes[figure.id] = dye;
        }
    ASSERT_EQ(actors.nearbyEntities.size(), fresh.size());
    EXPECT_EQ(actors.dyeRecords, dyes);
    for (const auto& [key, figure] : fresh)
    {
        SCOPED_TRACE(::testing::Message() << "figure " << int(key.first) << ":" << key.second);
        const auto shown = actors.nearbyEntities.find(key);
        ASSERT_NE(shown, actors.nearbyEntities.end());
        const RenderedEntity& entity = shown->second;
        EXPECT_EQ(entity.placement.position, (std::array<float, 3>{figure->position[0], figure->position[1],
                                                                   figure->position[2]}));
        EXPECT_EQ(entity.placement.facing, figure->facing);
        std::shared_ptr<UploadedCharacterModel> model;
        if (key.first != 2)
            if (const auto found = actors.entityModels.find(DynamicEntityModelKey(key.first == 0, key.second));
                found != actors.entityModels.end())
                model = found->second.model;
        ASSERT_TRUE(entity.model);
        if (!model)
        {
            EXPECT_FALSE(entity.model->actions);
            EXPECT_EQ(entity.motion.current,
                      figure->dead ? kDeadEntityMotion : (figure->moving ? 0u : kNpcFallbackMotion));
            continue;
        }
        EXPECT_EQ(entity.model, model);
        const std::uint32_t motion = ClipMotion(*model->actions, figure->motion, static_cast<std::uint32_t>(kEntityIdleClip));
        EXPECT_EQ(entity.motion.current, motion);
        EXPECT_EQ(entity.motionTime, motion == figure->motion ? figure->clipTime : 0.0f);
    }
}

std::shared_ptr<UploadedCharacterModel> PosedModel(std::initializer_list<std::int32_t> actions)
{
    auto table = std::make_shared<CharacterActionTable>();
    for (const std::int32_t action : actions)
        table->rows[action] = CharacterActionRow{};
    auto model = std::make_shared<UploadedCharacterModel>();
    model->actions = std::move(table);
    return model;
}

TEST_F(Scenes, ShownFiguresFollowEveryChangeAsAFreshFrameWould)
{
    // Figures appear, change their model, motion and dye, leave, and come out of key order; after
    // every frame the shown figures are what that frame's figures give afresh.
    scenes->attach(*presenter);
    const std::shared_ptr<const GameData> data =
        test::MakeGameData(fixtures::SampleSceneAssets(fixtures::SampleFieldWorld(), u"world\\2.wld"));
    WorldScene world = LoadMapScene(data, 2, {10.0f, 0.0f, 10.0f}, [](std::uint32_t, std::uint32_t, std::uint32_t) {});
    CharacterSelectScene roster;
    roster.textures.push_back(RgbaTextureImage(1, 1, {0, 0, 0, 0}));
    roster.textures.push_back(RgbaTextureImage(1, 1, {200, 190, 170, 255}));
    roster.slots[1].holdsCharacter = true;
    roster.slots[1].model = StandInCharacterModel();
    scenes->installScene(world, &roster, 1);
    ASSERT_TRUE(scenes->sceneRenderer);
    auto& models = scenes->sceneRenderer->actorPass().entityModels;
    const auto figure = [](std::uint8_t kind, std::uint32_t id, std::uint32_t motion, float x)
    {
        WorldFigure made;
        made.kind = kind;
        made.id = id;
        made.motion = motion;
        made.clipTime = 4.5f;
        made.position = {x, 0.0f, 12.0f};
        made.facing = x / 10.0f;
        return made;
    };
    WorldFigure player = figure(2, 9, 6, 14.0f);
    player.dye[3] = {1, 2, 3};

    // Monster 5 asks for a motion its model lacks (its idle plays); NPC 7 has no model yet.
    models[DynamicEntityModelKey(true, 5)].model = PosedModel({6, 1});
    std::vector<WorldFigure> frame{figure(0, 5, 3, 11.0f), figure(1, 7, 1, 12.0f), player};
    scenes->showWorldFigures(frame);
    ExpectShownAsFresh(*scenes->sceneRenderer, frame, "appear");
    EXPECT_EQ(scenes->sceneRenderer->actorPass().nearbyEntities.at({0, 5}).motion.current, 6u);

    // The monster's model is replaced by one with the motion: the motion itself plays.
    models[DynamicEntityModelKey(true, 5)].model = PosedModel({6, 3});
    frame[0].position[0] = 11.5f;
    scenes->showWorldFigures(frame);
    ExpectShownAsFresh(*scenes->sceneRenderer, frame, "new model");
    EXPECT_EQ(scenes->sceneRenderer->actorPass().nearbyEntities.at({0, 5}).motion.current, 3u);

    // The monster asks for another motion; the NPC's model arrives without an idle (its first
    // clip plays); monster 2 appears before the others; the player is dyed anew.
    frame[0].motion = 1;
    models[DynamicEntityModelKey(false, 7)].model = PosedModel({2, 4});
    frame.insert(frame.begin(), figure(0, 2, 6, 10.0f));
    frame[3].dye[3] = {4, 5, 6};
    scenes->showWorldFigures(frame);
    ExpectShownAsFresh(*scenes->sceneRenderer, frame, "new motion");
    EXPECT_EQ(scenes->sceneRenderer->actorPass().nearbyEntities.at({1, 7}).motion.current, 2u);

    // The monster's model goes (the stand-in shows it), monster 5 leaves, the player's dye is
    // taken off and the figures come in reverse order with one twice.
    models.erase(DynamicEntityModelKey(true, 5));
    frame.erase(frame.begin() + 1);
    frame[2].dye = {};
    frame[0].dead = true;
    std::vector<WorldFigure> reversed(frame.rbegin(), frame.rend());
    reversed.push_back(reversed.front());
    reversed.back().position[0] = 99.0f;
    scenes->showWorldFigures(reversed);
    ExpectShownAsFresh(*scenes->sceneRenderer, reversed, "leave, out of order");

    // The monster's model comes back and the monster asks for its old motion again; the player
    // (never drawn with a model of its own) is dyed again, and its dye goes when it leaves.
    models[DynamicEntityModelKey(true, 2)].model = PosedModel({6, 1});
    frame[0].dead = false;
    frame[2].dye[5] = {7, 8, 9};
    frame.push_back(figure(0, 5, 3, 11.0f));
    models[DynamicEntityModelKey(true, 5)].model = PosedModel({3});
    scenes->showWorldFigures(frame);
    ExpectShownAsFresh(*scenes->sceneRenderer, frame, "back again");

    scenes->showWorldFigures({});
    ExpectShownAsFresh(*scenes->sceneRenderer, {}, "all gone");
    presenter->renderFrame(report);
    presenter->drainGpuQueue();
}

TEST_F(Scenes, WithoutADeviceThereAreNoRenderers)
{
    PresenterSetup setup;
    const std::unique_ptr<FramePresenter> headless = CreateHeadlessPresenter(setup);
    scenes->attach(*headless);
    EXPECT_FALSE(scenes->attached());
    EXPECT_FALSE(scenes->loginRenderer);
    Background background;
    background.world = &select;
    EXPECT_EQ(scenes->followCharacterWorld(&background), "");
    EXPECT_FALSE(scenes->sceneRenderer);
}

} // namespace
} // namespace native
