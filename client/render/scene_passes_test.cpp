/*
 * Checks the recording of a scene frame by running it against fakes and reading back one log. The
 * fixture gives a SceneRenderer two hook objects, and both write their "# " lines into the same
 * QuadCaptureList that logs the GPU commands, so passes, copies and barriers share one order.
 * Quads are captured apart from that log, and the descriptor slot numbers assigned in the fixture
 * tell which picture was drawn. Tests enter through record(), which records the passes, or draw(),
 * which runs the whole frame entry. Renderer, snapshot and target state carries over between calls
 * within one test, so several tests clear the log or the quads before they record again.
 */
#include "client/render/front_end_screen_hooks.h"
#include "client/render/quad_capture.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_passes.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/render/static_scene_passes.h"
#include "client/render/thrown_text_test_support.h"
#include "client/render/view_distance.h"
#include "client/render/world_overlays.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace native
{
namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A resource with no memory behind it. It suits code that only records copy commands or reads the
// description; nothing can be written or read through its mapping.
class FakeResource final : public platform::gpu::Resource
{
  public:
    // Sets the width alone; the other fields of the description keep the defaults of ResourceDesc.
    explicit FakeResource(std::uint64_t width = 64) { desc_.width = width; }
    const platform::gpu::ResourceDesc& desc() const override { return desc_; }
    // Reports success but leaves the out pointer untouched, so a caller that goes on to write
    // through it uses whatever value the pointer held before.
    platform::gpu::HRESULT map(std::uint32_t, const platform::gpu::Range*, void**) override
    {
        return platform::gpu::kOk;
    }
    void unmap(std::uint32_t, const platform::gpu::Range*) override {}
    // The same address for each instance, so two fakes cannot be told apart by it.
    platform::gpu::GpuVirtualAddress gpuVirtualAddress() const override { return 0x2000; }

  private:
    platform::gpu::ResourceDesc desc_;
};

// Every hook writes its name into the frame's command log, so the order of passes and the
// commands between them read as one sequence.
class RecordingHooks : public ScenePassHooks
{
  public:
    // Has to be set before the first hook runs, because mark() dereferences it without a check.
    // The local Capture hooks in the lighting test need it set again for the same reason.
    QuadCaptureList* list = nullptr;
    // Nanoseconds: adding 16'000'000 moves the frame clock by 16 ms. It stays at 0 in tests that
    // do not touch it, so their frames see no time pass.
    std::uint64_t clock = 0;
    // Answers worldHasObjects; when false, the order test expects neither the direct nor the
    // reflected world object pass.
    bool worldObjects = false;

    // The "# " prefix is what marks() filters on, and it separates hook entries from the GPU
    // commands logged in the same list.
    void mark(std::string text) { list->log("# " + std::move(text)); }

    std::uint64_t modelClock(SceneRenderer&) override { return clock; }
    void trimTextItemCache(SceneRenderer&) override { mark("trim items"); }
    // The flag is turned into a word so that the exact lists below also check it: an ordinary
    // frame must ask for "old" and not "all".
    void trimTextTextureCache(SceneRenderer&, bool evict) override
    {
        mark(std::string("trim textures ") + (evict ? "all" : "old"));
    }
    // Logs the size as the caller passes it. In the interface scale test this is the scaled size,
    // so 1920x1080 at scale 1.25 appears as 1536x864.
    void drawTextItems(SceneRenderer&, platform::gpu::CommandList&, const std::vector<UiTextItem>& items,
                       std::uint32_t w, std::uint32_t h) override
    {
        mark("text items " + std::to_string(items.size()) + " in " + std::to_string(w) + "x" +
             std::to_string(h));
    }
    // Stores the setting unchanged, which lets the camera test predict the world's far plane: a
    // setting of 300 gives a far plane of 300.
    void applyViewDistance(SceneRenderer& renderer, std::int32_t setting, float) override
    {
        renderer.frameState().viewDistance = static_cast<float>(setting);
    }
    bool worldHasObjects(SceneRenderer&) override { return worldObjects; }
    // One hook serves two passes, and the reflection flag decides the text, so the order test can
    // place the direct pass and the mirrored one separately.
    void drawWorldObjects(SceneRenderer&, platform::gpu::CommandList&, bool reflection,
                          const UiFrameSnapshot&, const Matrix4&, float, float, bool) override
    {
        mark(reflection ? "world objects reflected" : "world objects");
    }
    void drawStagedModel(SceneRenderer&, platform::gpu::CommandList&, const UiFrameSnapshot&,
                         const ScenePassFrame&) override
    {
        mark("staged model");
    }
    void drawShadowsAndWater(SceneRenderer&, platform::gpu::CommandList&, const UiFrameSnapshot&,
                             const ScenePassFrame&, SceneFrameTargets&) override
    {
        mark("shadows and water");
    }
    void drawOriginalSky(SceneRenderer&, platform::gpu::CommandList&, const ScenePassFrame&) override
    {
        mark("sky");
    }
    void drawStaticScene(SceneRenderer&, platform::gpu::CommandList&, const UiFrameSnapshot&,
                         const ScenePassFrame&, const SceneFrameTargets&) override
    {
        mark("static scene");
    }
    // The logged number shows which value reached the hook: record() passes 1, while draw() passes
    // saveId as false and gives 0.
    void drawLoginScreens(SceneRenderer&, platform::gpu::CommandList&, const UiFrameSnapshot&,
                          const ScenePassFrame&, std::uint8_t rememberId) override
    {
        mark("login screens " + std::to_string(rememberId));
    }
    void drawLocalCharacter(SceneRenderer&, platform::gpu::CommandList&, const UiFrameSnapshot&,
                            const ScenePassFrame&, const SceneFrameTargets&) override
    {
        mark("local character");
    }
    void drawCharacterSelectionOverlays(SceneRenderer&, platform::gpu::CommandList&, const UiFrameSnapshot&,
                                        const ScenePassFrame&) override
    {
        mark("selection overlays");
    }
    void drawNearbyActors(SceneRenderer&, platform::gpu::CommandList&, const UiFrameSnapshot&,
                          const ScenePassFrame&, SceneFrameTargets&) override
    {
        mark("nearby actors");
    }
    // Logging the number of lights shows that the lighting inputs were built from this frame's
    // snapshot before the hook was called.
    void drawModernWorldBlock(SceneRenderer&, platform::gpu::CommandList&, const UiFrameSnapshot&,
                              const ScenePassFrame&, SceneFrameTargets&,
                              const SceneLightingInputs& inputs) override
    {
        mark("modern world block, lights " + std::to_string(inputs.lights.size()));
    }
    void drawGroundDropsAndProps(SceneRenderer&, platform::gpu::CommandList&, const UiFrameSnapshot&,
                                 const ScenePassFrame&) override
    {
        mark("drops and props");
    }
    void drawWorldOverlaysAndInterface(SceneRenderer&, platform::gpu::CommandList&, const UiFrameSnapshot&,
                                       const ScenePassFrame&, SceneFrameTargets&) override
    {
        mark("overlays and interface");
    }
};

// The front end's side of the same log.
class RecordingFrontEnd : public FrontEndScreenHooks
{
  public:
    // Must point to the same list as the RecordingHooks member, or the two sides would no longer
    // form one sequence.
    QuadCaptureList* list = nullptr;
    // True selects the roster scene for the character renderer: its own camera and background, and
    // the narrower field of view of 0.6283185.
    bool idle = false;
    // True keeps the original creation screen from being shown, so faction selection or the scene
    // takes its place.
    bool preview = false;

    void mark(std::string text) { list->log("# " + std::move(text)); }

    bool shouldDrawCharacterSceneIdle(const UiFrameSnapshot&) override { return idle; }
    bool shouldDrawCharacterScenePreview(const UiFrameSnapshot&) override { return preview; }
    void drawOriginalCreationScreen(platform::gpu::CommandList&, const UiFrameSnapshot&, std::uint32_t,
                                    std::uint32_t, std::uint32_t) override
    {
        mark("creation screen");
    }
    void drawOriginalFactionSelection(platform::gpu::CommandList&, const UiFrameSnapshot&, std::uint32_t,
                                      std::uint32_t) override
    {
        mark("faction selection");
    }
    void updateStatusTexts(platform::gpu::CommandList&, const UiFrameSnapshot&, std::uint32_t slot) override
    {
        mark("status texts " + std::to_string(slot));
    }
    // The eye arrives by reference and is changed in place, so the hook adjusts a camera that its
    // caller has already chosen.
    void applyRosterCamera(std::array<float, 3>& eye, std::array<float, 3>&) override
    {
        mark("roster camera");
        eye[0] += 1;
    }
    void drawRosterBackground(platform::gpu::CommandList&, const UiFrameSnapshot&, std::uint32_t,
                              std::uint32_t) override
    {
        mark("roster background");
    }
    void drawCharacterDialog(platform::gpu::CommandList&, const UiFrameSnapshot&, std::uint32_t,
                             std::int32_t w, std::int32_t h) override
    {
        mark("dialog in " + std::to_string(w) + "x" + std::to_string(h));
    }
};

// The size that record() passes and SetUp gives the viewport. It is 16:9, so the projection's x
// scale is 0.5625 of its y scale.
constexpr std::uint32_t kWidth = 1280, kHeight = 720;
// These numbers differ from each other and from the layout slots set in SetUp, so a captured
// quad's slot names its picture without doubt.
constexpr std::uint32_t kLoginBackground = 40, kOstrelBackground = 41, kCharacterBackground = 42, kLogo = 43,
                        kFade = 44;

// Holds the smallest renderer that can record a frame. Left as SetUp makes it, it acts as the
// login renderer; secondRenderer() or the two resource flags turn it into the character or world
// one.
class ScenePasses : public ::testing::Test
{
  protected:
    SceneRenderer renderer;
    RecordingHooks hooks;
    RecordingFrontEnd frontEnd;
    QuadCaptureList list;
    UiFrameSnapshot snapshot;
    SceneFrameTargets targets;
    // The renderer keeps just the address of this pipeline, so it has to stay alive while frames
    // are recorded.
    platform::gpu::PipelineState overlay;

    void SetUp() override
    {
        hooks.list = &list;
        frontEnd.list = &list;
        renderer.frameState().frontEndHooks = &frontEnd;
        // RecordScenePasses expects its caller to have set the viewport. Tests that check quad
        // sizes or positions at another resolution change these two values first.
        list.viewportWidth = kWidth;
        list.viewportHeight = kHeight;
        renderer.frameState().passHooks = &hooks;
        // Made before the quad descriptors below, which take a raw pointer to this heap; replacing
        // the heap later would leave that pointer dangling.
        renderer.gpu().heap = std::make_unique<test::FakeHeap>(kQuadHeapStart);
        renderer.gpu().rootSignature = std::make_unique<platform::gpu::RootSignature>();
        renderer.gpu().pipelines = std::make_unique<PipelineVariants>(
            [](const PipelineVariant&)
            {
                LoginPipelineTable table;
                // Fills each slot with its own pipeline object, so a pass that picks a pipeline
                // from the table gets a real object and not null.
                for (std::size_t slot = 0; slot < kLoginPipelineCount; ++slot)
                    table[slot] = std::make_unique<platform::gpu::PipelineState>();
                return table;
            });
        // Needs the PipelineVariants object created just above, so these two steps cannot change
        // places.
        renderer.gpu().pipelines->updatePipelines(1);
        renderer.gpu().quad.descriptors.sceneHeap = renderer.gpu().heap.get();
        renderer.gpu().quad.descriptors.descriptorIncrement = kQuadSlotIncrement;
        renderer.gpu().quad.overlayPipeline = &overlay;
        renderer.gpu().layout.white = 8;
        // The text slots are bases to which the frame slot is added: frame slot 1 draws the status
        // text from 11, and frame slot 2 draws the caption from textC + 2 = 18.
        renderer.gpu().layout.textA = 10;
        renderer.gpu().layout.textC = 16;
        // Skips the first-frame upload, since the fixture has no textures to copy. The upload test
        // sets this back to false.
        renderer.frameState().texturesUploaded = true;
        renderer.editResources().loginBackgroundTexture = kLoginBackground;
        renderer.editResources().ostrelBackgroundTexture = kOstrelBackground;
        renderer.editResources().ostrelCharacterBackgroundTexture = kCharacterBackground;
        renderer.editResources().startupLogoTexture = kLogo;
        renderer.frameState().fadeTexture = kFade;
        renderer.frameState().actorDrawDistance = 120;
    }

    // Records one frame at the fixture's size with a rememberId of 1; slot selects the per-frame
    // text descriptors. Tests that need another height or rememberId call RecordScenePasses
    // themselves.
    void record(std::uint32_t slot = 0)
    {
        RecordScenePasses(renderer, list, kWidth, kHeight, 1, snapshot, slot, targets);
    }
    // Returns the hook entries in call order with the "# " prefix cut off. GPU commands are left
    // out, so a test can compare passes without fixing the commands between them.
    std::vector<std::string> marks() const
    {
        std::vector<std::string> out;
        for (const std::string& call : list.calls)
            if (call.rfind("# ", 0) == 0)
                out.push_back(call.substr(2));
        return out;
    }
    // Returns the slots in drawing order. Pictures drawn inside a hook do not appear, because the
    // recording hooks only log a line.
    std::vector<std::uint32_t> quadSlots() const
    {
        std::vector<std::uint32_t> out;
        for (const DrawnQuad& q : list.quads)
            out.push_back(q.slot);
        return out;
    }
    // Switches from the login renderer to one of the other two: false gives the character and
    // faction renderer, true the world. The world needs both flags set.
    void secondRenderer(bool world)
    {
        renderer.editResources().factionOrWorld = true;
        renderer.editResources().world = world;
    }
};

// Several requests are set at once to prove their priority: splash, then loading, then creation
// unless it is shown as a preview, then faction selection, then the ordinary scene.
TEST_F(ScenePasses, SplashWinsOverLoadingAndBothOverCreationAndFactionScreens)
{
    struct Case
    {
        bool creation, faction, splash, loading, preview;
        const char* screen;
    };
    const Case cases[] = {
        {true, true, true, true, false, "splash"},
        {true, true, false, true, false, "loading"},
        {true, true, false, false, false, "creation screen"},
        {true, true, false, false, true, "faction selection"}, // creation shown as the modern preview
        {false, true, false, false, false, "faction selection"},
        {true, false, false, false, true, "scene"},
        {false, false, false, false, false, "scene"},
    };
    // The loop recognises a startup screen by a first quad from this slot, so the value has to
    // match the 7 compared there.
    renderer.gpu().layout.white = 7;
    renderer.editResources().loadingBarFrameTexture = 50;
    // With this layout the login scene's first mark after set-up is "login screens 1". The older
    // layout would put "static scene" there, and the loop would not recognise the scene.
    renderer.editResources().ostrelLayout = true;
    for (const Case& c : cases)
    {
        // Both logs are emptied for each case, and the five flags are assigned anew, so one row
        // cannot influence the next.
        list.calls.clear();
        list.quads.clear();
        snapshot.creationScreenShown = c.creation;
        snapshot.factionSelectionShown = c.faction;
        snapshot.splashShown = c.splash;
        snapshot.loadingScreenShown = c.loading;
        frontEnd.preview = c.preview;
        record(2);
        const std::vector<std::string> m = marks();
        // The three set-up marks come first: trimmed items, trimmed textures and status texts.
        // Index 3 is therefore the first mark of the screen itself, when that screen calls a hook.
        ASSERT_GE(m.size(), 3u);
        EXPECT_EQ("status texts 2", m[2]) << c.screen; // set-up runs for every screen
        std::string shown = m.size() > 3 ? m[3] : "";
        const std::vector<std::uint32_t> slots = quadSlots();
        // The startup screens are drawn as quads and not through a hook. Both begin with the white
        // slot, and the logo's slot then tells the splash from the loading screen.
        if (!slots.empty() && slots[0] == 7)
            shown = std::find(slots.begin(), slots.end(), kLogo) != slots.end() ? "splash" : "loading";
        else if (shown == "login screens 1")
            shown = "scene";
        EXPECT_EQ(c.screen, shown) << c.screen;
    }
}

// Follows two clocks through four frames. The animation clock goes 100, 100, 116 and 216 ms, since
// each step is cut to at most 100 ms, while realFrameSeconds keeps the uncut difference.
TEST_F(ScenePasses, ClockIgnoresRepeatedReadingsAndLimitsStallsToATenthOfASecond)
{
    hooks.clock = 5'000'000'000; // first frame: a 5 s stall since creation
    record();
    EXPECT_FLOAT_EQ(0.1f, renderer.frameState().frameDt);
    EXPECT_EQ(100u, renderer.frameState().frameMilliseconds);
    // Kept to compare with the next frame: a step of zero seconds must leave the login camera's
    // angle exactly as it was.
    const float angle = renderer.frameState().swayAngle;
    EXPECT_NE(0.0f, angle);

    record(); // the same reading again: nothing moves
    EXPECT_FLOAT_EQ(0.0f, renderer.frameState().frameDt);
    EXPECT_EQ(100u, renderer.frameState().frameMilliseconds);
    EXPECT_EQ(angle, renderer.frameState().swayAngle);

    // 16 ms is below the limit, so it is added whole: 100 + 16 = 116.
    hooks.clock += 16'000'000;
    record();
    EXPECT_EQ(116u, renderer.frameState().frameMilliseconds);
    EXPECT_NEAR(0.016, renderer.frameState().realFrameSeconds, 1e-9);
    // Nine seconds are cut to a tenth for the animation, so 116 + 100 = 216 ms, or 0.216 s.
    hooks.clock += 9'000'000'000;
    record();
    EXPECT_EQ(216u, renderer.frameState().frameMilliseconds);
    EXPECT_DOUBLE_EQ(0.216, renderer.frameState().animationSeconds);
    // Real-time timings see the whole stall, not the animation's capped step.
    EXPECT_DOUBLE_EQ(9.0, renderer.frameState().realFrameSeconds);
}

// Checks one step exactly and then a long run by its limits alone, so the moment at which the sway
// turns is not fixed here.
TEST(LoginSway, SwingsBackAndForthWithinASmallAngle)
{
    float angle = 0;
    bool direction = false;
    StepLoginSway(angle, direction, 0.1f);
    // The step first adds dt times the speed and then takes dt * 0.7 of the new angle away. With
    // dt 0.1 that is 0.0010472 less 0.0000733, about 0.000974.
    const float a1 = 0.1f * 0.010471976f;
    EXPECT_FLOAT_EQ(a1 - a1 * 0.1f * 0.7f, angle);
    EXPECT_FALSE(direction);

    int turns = 0;
    bool last = direction;
    // Covers 1000 seconds of sway. Repeating the first step's arithmetic at 0.05 s without a turn
    // would level off near 0.0144, so the bound of 0.02 leaves a little room.
    for (int i = 0; i < 20000; ++i)
    {
        StepLoginSway(angle, direction, 0.05f);
        // Adds 1 on each change of direction. Two changes are asked for because one would show a
        // swing to the other side but no swing back.
        turns += direction != last;
        last = direction;
        ASSERT_LT(std::fabs(angle), 0.02f);
    }
    EXPECT_GE(turns, 2);
}

TEST_F(ScenePasses, CameraTableGivesEachRendererItsFieldOfViewAndPlanes)
{
    struct Case
    {
        bool factionOrWorld, world, idle;
        float fieldOfView, nearPlane, farPlane;
    };
    // The rows are the login scene, the character scene, the roster scene and the world. The world
    // has to stay last, because the view matrix checked after the loop is the one left by the
    // final record().
    const Case cases[] = {
        {false, false, false, 0.7853982f, 10, 100000},
        {true, false, false, 0.7853982f, 0.1f, 400},
        {true, false, true, 0.6283185f, 0.1f, 400},
        {true, true, false, 0.7853982f, 0.1f, 300},
    };
    // Reaches the far plane through the hook's applyViewDistance. Only the world row expects it;
    // the character rows keep 400 whatever the setting is.
    snapshot.viewDistanceSetting = 300;
    snapshot.cameraEye = {5, 10, -10};
    snapshot.cameraTarget = {5, 0, 0};
    // Without this the character renderer records just its background and status text, and the
    // character rows would not exercise the scene.
    renderer.frameState().characterSceneReady = true;
    for (const Case& c : cases)
    {
        renderer.editResources().factionOrWorld = c.factionOrWorld;
        renderer.editResources().world = c.world;
        frontEnd.idle = c.idle;
        record();
        const std::array<float, 16>& p = renderer.frameState().projectionMatrix;
        // Projection terms for a depth range of 0 to 1. For the world row, 300 / 299.9 is about
        // 1.00033, and the offset in p[14] is about -0.100033.
        const float range = c.farPlane / (c.farPlane - c.nearPlane);
        EXPECT_NEAR(1 / std::tan(c.fieldOfView / 2), p[5], 1e-5) << c.world << c.idle;
        // The x scale is the y scale times height over width: for a field of view of 0.7853982,
        // 2.41421 * 0.5625 is about 1.358.
        EXPECT_NEAR(p[5] * kHeight / kWidth, p[0], 1e-5);
        EXPECT_NEAR(range, p[10], 1e-5);
        EXPECT_NEAR(-range * c.nearPlane, p[14], 1e-4);
    }
    // In the world the view looks from the snapshot's eye at its target: the target lies ahead.
    const Matrix4 view = LookToMatrix(snapshot.cameraEye, {0, -10, 10});
    // Multiplies a row vector by the matrix, so the translation is read from view[3]. Treating the
    // vector as a column would need the transposed matrix.
    auto apply = [&](const UiVector3& v)
    {
        UiVector3 out{};
        for (int c = 0; c < 3; ++c)
            out[c] = v[0] * view[0][c] + v[1] * view[1][c] + v[2] * view[2][c] + view[3][c];
        return out;
    };
    const UiVector3 eye = apply(snapshot.cameraEye), target = apply(snapshot.cameraTarget);
    EXPECT_NEAR(0, std::hypot(eye[0], eye[1], eye[2]), 1e-5);
    EXPECT_NEAR(0, target[0], 1e-5);
    EXPECT_NEAR(0, target[1], 1e-5);
    // The target is sqrt(0 + 100 + 100), about 14.142, away from the eye. The positive z is what
    // makes the view left-handed; a right-handed one would give the negative value.
    EXPECT_NEAR(std::sqrt(200.0f), target[2], 1e-4);
    // The frame state holds the matrix as 16 floats row by row, so index 14 is row 3, column 2.
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(view[i / 4][i % 4], renderer.frameState().viewMatrix[i]);
}

// Records two world frames with the snapshot and renderer changed in between, and reads the inputs
// as the modern block received them.
TEST_F(ScenePasses, LightingInputsCarryTheFrameFogLightsAndShadowIndex)
{
    secondRenderer(true);
    renderer.frameState().fog.colour = 0x00336699; // blue in the lowest byte
    renderer.frameState().fog.selector = 0;
    renderer.frameState().fog.start = 10;
    renderer.frameState().fog.end = 90;
    renderer.editResources().skyLoaded = false;
    snapshot.environment.present = true;
    snapshot.shadowIndex = 4;
    snapshot.outdoorFeature = true;
    snapshot.lights.resize(3);
    SceneLightingInputs seen;
    // The modern block is recorded only when this callback is set. Its body can stay empty,
    // because the hook below takes the place of the code that would use it.
    targets.modernLighting = [](platform::gpu::CommandList&, const SceneLightingInputs&) {};
    // Copies the inputs out of the call, so the test can look at them after record() has returned.
    struct Capture : RecordingHooks
    {
        SceneLightingInputs* seen = nullptr;
        void drawModernWorldBlock(SceneRenderer&, platform::gpu::CommandList&, const UiFrameSnapshot&,
                                  const ScenePassFrame&, SceneFrameTargets&,
                                  const SceneLightingInputs& inputs) override
        {
            *seen = inputs;
        }
    } capture;
    // The new hook object does not share the fixture's list pointer, so it needs its own before it
    // replaces the fixture's hooks; its inherited methods still log.
    capture.list = &list;
    capture.seen = &seen;
    renderer.frameState().passHooks = &capture;
    record();
    EXPECT_EQ((std::array<float, 3>{0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f}), seen.fogColour);
    EXPECT_EQ(1, seen.fogEnabled);
    EXPECT_EQ(10, seen.fogStart);
    // Follows from skyLoaded being false above.
    EXPECT_EQ(1, seen.noOriginalSky);
    EXPECT_EQ(1, seen.outdoorFeature);
    EXPECT_EQ(3u, seen.lights.size());
    EXPECT_EQ(4, seen.shadowIndex);

    // Fog turned off for the frame, a dungeon, no timeline.
    renderer.frameState().fog.suppressedThisFrame = true;
    // The snapshot still asks for the outdoor feature and shadow index 4. The dungeon flag forces
    // the first to 0, and the absent environment turns the second into -1.
    renderer.editResources().dungeon = true;
    renderer.editResources().dungeonSky = true;
    snapshot.environment.present = false;
    record();
    EXPECT_EQ(0, seen.fogEnabled);
    EXPECT_EQ(0, seen.outdoorFeature);
    EXPECT_EQ(-1, seen.shadowIndex);
}

// The new layout keeps the picture at 16:10 by the width: 1280 / 1.6 = 800 rows. The height of
// 1024 is chosen so that this differs from simply filling the screen.
TEST_F(ScenePasses, OstrelLoginLayoutDrawsOnlyTheSixteenByTenBackground)
{
    renderer.editResources().ostrelLayout = true;
    list.viewportHeight = 1024;
    // Called directly because both the height and the rememberId differ from what record() passes;
    // the 0 is seen again in "login screens 0".
    RecordScenePasses(renderer, list, kWidth, 1024, 0, snapshot, 0, targets);
    ASSERT_EQ(1u, list.quads.size());
    EXPECT_EQ(kOstrelBackground, list.quads[0].slot);
    EXPECT_FLOAT_EQ(1280, list.quads[0].width);
    EXPECT_FLOAT_EQ(800, list.quads[0].height); // the lower 224 rows stay empty
    EXPECT_THAT(marks(), ElementsAre("trim items", "trim textures old", "status texts 0", "login screens 0"));

    // The older layout stretches its background and draws the swaying 3D login scene.
    list.calls.clear();
    list.quads.clear();
    renderer.editResources().ostrelLayout = false;
    // Has to return to the fixture's height before record(), which passes 720; the stretched
    // background then fills exactly those rows.
    list.viewportHeight = kHeight;
    record();
    EXPECT_THAT(quadSlots(), ElementsAre(kLoginBackground));
    EXPECT_FLOAT_EQ(720, list.quads[0].height);
    EXPECT_THAT(marks(), ElementsAre("trim items", "trim textures old", "status texts 0", "static scene",
                                     "login screens 1"));
}

// While the character scene is not ready, the recording ends after two quads and calls none of the
// scene hooks. The second half shows the same renderer going on once the flag is set.
TEST_F(ScenePasses, UnreadyCharacterSceneDrawsBackgroundAndStatusTextOnly)
{
    secondRenderer(false);
    renderer.editResources().ostrelCharacterArt = true;
    renderer.frameState().characterSceneReady = false;
    record(1);
    // Frame slot 1 picks the second status text descriptor, 10 + 1 = 11.
    EXPECT_THAT(quadSlots(), ElementsAre(kCharacterBackground, renderer.gpu().layout.textA + 1));
    const DrawnQuad& text = list.quads[1];
    EXPECT_FLOAT_EQ(0, text.x);
    EXPECT_FLOAT_EQ(512, text.width);
    EXPECT_FLOAT_EQ(112, text.height);
    // The quad shows the full width but only the top part of the texture: 112 rows of 512 is
    // 0.21875.
    EXPECT_EQ((std::array<float, 4>{1, 0.21875f, 0, 0}), text.uv);
    EXPECT_THAT(marks(), ElementsAre("trim items", "trim textures old", "status texts 1"));

    // Once ready: the roster scene with its own background and camera, then the overlays.
    list.calls.clear();
    list.quads.clear();
    renderer.frameState().characterSceneReady = true;
    frontEnd.idle = true;
    record(1);
    // The fixed background quad is gone because the roster background is drawn by its hook, which
    // only logs here.
    EXPECT_THAT(quadSlots(), IsEmpty());
    EXPECT_THAT(marks(), ElementsAre("trim items", "trim textures old", "status texts 1", "roster camera",
                                     "roster background", "local character", "selection overlays"));
}

// Compares complete lists, so an added, missing or moved pass fails the test. Besides changes of
// order, it covers the conditions under which the sky, the world objects and the modern block drop
// out.
TEST_F(ScenePasses, WorldPassesRunInTheirFixedOrder)
{
    secondRenderer(true);
    hooks.worldObjects = true;
    snapshot.viewDistanceSetting = 300;
    snapshot.cameraEye = {0, 10, -10};
    snapshot.cameraTarget = {0, 0, 0};
    snapshot.lights.resize(2);
    // A set callback is enough to get the modern block recorded, and the two lights above show up
    // in its mark.
    targets.modernLighting = [](platform::gpu::CommandList&, const SceneLightingInputs&) {};
    record();
    EXPECT_THAT(marks(), ElementsAre("trim items", "trim textures old", "status texts 0", "sky",
                                     "static scene", "world objects", "local character", "nearby actors",
                                     "staged model", "modern world block, lights 2", "shadows and water",
                                     "world objects reflected", "drops and props", "overlays and interface"));
    EXPECT_FLOAT_EQ(300, renderer.frameState().viewDistance);
    EXPECT_THAT(quadSlots(), IsEmpty()); // no background picture in the world

    // A dungeon without a sky skips the sky; without a lighting callback there is no modern block.
    list.calls.clear();
    renderer.editResources().dungeon = true;
    // Removes two marks at once, the direct world objects and their reflection, since both depend
    // on the same answer.
    hooks.worldObjects = false;
    targets.modernLighting = nullptr;
    record();
    EXPECT_THAT(marks(), ElementsAre("trim items", "trim textures old", "status texts 0", "static scene",
                                     "local character", "nearby actors", "staged model", "shadows and water",
                                     "drops and props", "overlays and interface"));
}

// Goes through three frames: the first copies three textures, the second copies none, and the
// third copies just the replaced background.
TEST_F(ScenePasses, FirstFrameUploadsEveryTextureAndAReplacedBackgroundAlone)
{
    renderer.frameState().texturesUploaded = false;
    for (int i = 0; i < 3; ++i)
    {
        LoginTexture texture;
        texture.resource = std::make_unique<FakeResource>();
        texture.staging = std::make_unique<FakeResource>();
        // One footprint means one region, so the number of copy commands equals the number of
        // textures copied.
        texture.footprints.resize(1);
        renderer.gpu().textures.push_back(std::move(texture));
    }
    // Marks texture 1 as the background, which is why its staging buffer outlives the first frame
    // while those of 0 and 2 are retired.
    renderer.frameState().selectedBackgroundTexture = 1;
    auto copies = [&] { return std::count(list.calls.begin(), list.calls.end(), "copyTextureRegion"); };

    record();
    EXPECT_EQ(3, copies());
    EXPECT_EQ(nullptr, renderer.gpu().textures[0].staging);
    EXPECT_NE(nullptr, renderer.gpu().textures[1].staging); // kept until it is replaced
    EXPECT_EQ(nullptr, renderer.gpu().textures[2].staging);
    // The staging buffers move to a list and are not freed at once, because recording a copy does
    // not perform it: the GPU reads the buffer later, when the list is executed.
    EXPECT_EQ(2u, renderer.gpu().retireList.size());

    list.calls.clear();
    record();
    EXPECT_EQ(0, copies());

    // A new texture in the background's slot, waiting as a copy destination: copied, then a
    // shader resource, its staging buffer retired; nothing else is copied again.
    list.calls.clear();
    renderer.gpu().textures[1].resource = std::make_unique<FakeResource>();
    renderer.gpu().textures[1].staging = std::make_unique<FakeResource>();
    renderer.frameState().backgroundReplaced = true;
    record();
    EXPECT_EQ(1, copies());
    EXPECT_FALSE(renderer.frameState().backgroundReplaced);
    EXPECT_EQ(nullptr, renderer.gpu().textures[1].staging);
    const auto copy = std::find(list.calls.begin(), list.calls.end(), "copyTextureRegion");
    // The new texture is already a copy destination, so no barrier comes right before the copy;
    // the one right after it moves the texture to a shader resource.
    EXPECT_NE("resourceBarrier 1", *(copy - 1));
    EXPECT_EQ("resourceBarrier 1", *(copy + 1));
}

// The splash screen is shown on purpose, as it skips the scene passes: what changes here must come
// from the set-up that precedes the choice of screen.
TEST_F(ScenePasses, FrameSetUpCopiesPendingBuffersAndResetsPerFrameState)
{
    FakeResource destination;
    // The destination is a plain pointer and the staging buffer is owned. After the copy,
    // ownership passes to the retire list, so the pending list ends empty and the retire list
    // holds one entry.
    renderer.gpu().pendingCopies.emplace_back(&destination, std::make_unique<FakeResource>(96));
    renderer.localCharacterPass().focusSlot = 3;
    // Set to true so that clearing can be seen. They survive the frame with options of 0 and are
    // cleared together after {1, 0, 1}, including the flag whose own option did not change.
    renderer.frameState().optionDependentFlags = {true, true, true};
    snapshot.characterDrawingOptions = {0, 0, 0}; // the first option unchanged
    snapshot.splashShown = true;                  // set-up runs on any screen
    record();
    EXPECT_EQ(-1, renderer.localCharacterPass().focusSlot);
    EXPECT_EQ((std::array<bool, 3>{true, true, true}), renderer.frameState().optionDependentFlags);
    EXPECT_EQ(1u, renderer.gpu().frameNumber);
    EXPECT_TRUE(renderer.gpu().pendingCopies.empty());
    EXPECT_EQ(1u, renderer.gpu().retireList.size());
    const auto copy = std::find(list.calls.begin(), list.calls.end(), "copyBufferRegion");
    // A fatal check, because the next line dereferences the entry after this one.
    ASSERT_NE(list.calls.end(), copy);
    EXPECT_EQ("resourceBarrier 1", *(copy + 1));

    snapshot.characterDrawingOptions = {1, 0, 1};
    record();
    EXPECT_EQ((std::array<bool, 3>{false, false, false}), renderer.frameState().optionDependentFlags);
    EXPECT_EQ((std::array<std::uint8_t, 3>{1, 0, 1}), renderer.frameState().characterDrawingOptions);
}

// Reads the settings back from the constants captured by the list, so it checks what is bound for
// the shaders and not just the renderer's own state.
TEST_F(ScenePasses, SceneStateTakesTheValidatedRendererSettings)
{
    snapshot.rendererSettings.anisotropy = 8;
    snapshot.rendererSettings.textureSharpness = 2;
    record();
    float settings[4];
    // The four floats start at element 24 of the captured data. Anisotropy 8 arrives unchanged,
    // while a sharpness of 2 arrives as -1.
    std::memcpy(settings, list.camera.data() + 24, sizeof settings);
    EXPECT_EQ(8.0f, settings[0]);
    EXPECT_EQ(-1.0f, settings[1]);

    // The frame limit is not among the values compared above, yet a bad one still makes the
    // recording throw.
    snapshot.rendererSettings.frameLimit = -1;
    EXPECT_EQ("Invalid D3D12 renderer settings", test::ThrownText([&] { record(); }));
}

// Uses the same fixture but enters through DrawScene at 1920x1080. The viewport stays 1280x720
// unless a test changes it, which matters when quad positions are checked.
class SceneEntry : public ScenePasses
{
  protected:
    void draw(std::uint32_t slot = 0)
    {
        DrawScene(renderer, list, 1920, 1080, false, snapshot, slot, targets);
    }
};

// The renderer remains the login one throughout, so the snapshot's flags alone decide: 1.25 is
// ignored at first, used for a world frame, and ignored again while the world is loading.
TEST_F(SceneEntry, InterfaceSizeFollowsTheSnapshotScaleOnlyInTheWorldOrCharacterScene)
{
    snapshot.interfaceScale = 1.25f;
    snapshot.statusText.text = u"60 fps";
    draw();
    EXPECT_EQ(1.0f, renderer.frameState().interfaceScale);
    EXPECT_EQ("text items 1 in 1920x1080", marks().back());

    list.calls.clear();
    snapshot.worldFrame = true;
    draw();
    EXPECT_EQ(1.25f, renderer.frameState().interfaceScale);
    // 1920 / 1.25 = 1536 and 1080 / 1.25 = 864. The status text is also the last mark, so it is
    // drawn on top of the rest.
    EXPECT_EQ("text items 1 in 1536x864", marks().back());

    list.calls.clear();
    snapshot.worldLoadingFrame = true;
    draw();
    EXPECT_EQ(1.0f, renderer.frameState().interfaceScale);
}

// The fourth fog value marks the scene shader's draws only in a modern-lit frame whose lighting
// lays a fog of its own; the original fog of the modern path and the original path keep the
// vertex fog.
TEST_F(SceneEntry, SceneShaderFogMarkerFollowsTheModernLightingAndItsFog)
{
    struct Case
    {
        bool modernLighting;
        bool modernFog;
        float marker;
    };
    // The third row has a modern fog but no modern lighting, and shows that the fog flag alone
    // does not set the marker.
    for (const Case& c : {Case{true, true, 2.0f}, Case{true, false, 0.0f}, Case{false, true, 0.0f}})
    {
        targets.flags = c.modernLighting ? 1u | kSceneFlagModernLighting : 1u;
        targets.modernFog = c.modernFog;
        draw();
        EXPECT_EQ(c.marker, RendererSettingsConstants(renderer.frameState().fog)[3])
            << c.modernLighting << c.modernFog;
    }
}

TEST_F(SceneEntry, SkinnedShadowCastersLastOneFrame)
{
    // Stands for casters left over from an earlier frame; if they stayed, the list would grow with
    // each frame.
    renderer.frameState().skinnedShadowCasters.resize(3);
    draw();
    EXPECT_TRUE(renderer.frameState().skinnedShadowCasters.empty());
}

// The water mirrors the characters of its own frame, and only a world's water does.
TEST_F(SceneEntry, ReflectedCharactersLastOneFrameAndOnlyTheWorldQueuesThem)
{
    // A reference, so the checks after draw() see the queue as the frame left it.
    ReflectionModelQueue& queue = renderer.frameState().reflectionModels;
    queue.models.resize(2);
    queue.count = 2;
    queue.accepting = true;
    // The snapshot asks for reflective water, but this is the login renderer, so the queue must
    // end up closed and its count back at 0.
    snapshot.reflectiveWater = true;
    draw();
    EXPECT_EQ(queue.count, 0u);
    EXPECT_FALSE(queue.accepting);
}

// Checks the overlays drawn after the scene: the fade is followed by the caption, and a dialog
// leaves the fade as the last quad.
TEST_F(SceneEntry, FadeIsClampedOpaqueAndHidesTheCaptionUnderADialog)
{
    list.viewportWidth = 1920;
    list.viewportHeight = 1080;
    // Lies above the valid range on purpose; the quad's alpha must come out as 1.
    snapshot.fade = 1.5f;
    snapshot.loadingCaptionShown = true;
    draw(2);
    ASSERT_GE(list.quads.size(), 2u);
    const DrawnQuad fade = list.quads[list.quads.size() - 2];
    EXPECT_EQ(kFade, fade.slot);
    EXPECT_EQ((std::array<float, 4>{0, 0, 0, 1}), fade.colour);
    const DrawnQuad caption = list.quads.back();
    EXPECT_EQ(renderer.gpu().layout.textC + 2, caption.slot);
    // The caption is placed from the lower right corner: 1920 - 100 = 1820 and 1080 - 50 = 1030.
    EXPECT_FLOAT_EQ(1820, caption.x);
    EXPECT_FLOAT_EQ(1030, caption.y);
    EXPECT_EQ("dialog in 1920x1080", marks().back()); // the dialog call comes first, for any fade

    list.quads.clear();
    snapshot.characterDialogKind = 3;
    draw(2);
    EXPECT_EQ(kFade, list.quads.back().slot);
}

// The passes are hooks that never finish the targets, so DrawScene has to do it, after the last
// pass and before the dialog.
TEST_F(SceneEntry, FinishStepRunsOnceAfterThePassesWhenTheyDidNotRunIt)
{
    int finished = 0;
    // Logs into the same list as the hooks, which puts the finish step in order with the passes.
    // The cast is valid because the list given to draw() is a QuadCaptureList.
    targets.finish = [&](platform::gpu::CommandList& l)
    {
        ++finished;
        static_cast<QuadCaptureList&>(l).log("# finish");
    };
    snapshot.fade = 0.5f;
    draw();
    EXPECT_EQ(1, finished);
    EXPECT_FALSE(renderer.frameState().finishPending);
    const std::vector<std::string> m = marks();
    EXPECT_THAT(std::vector<std::string>(m.end() - 3, m.end()),
                ElementsAre("login screens 0", "finish", "dialog in 1920x1080"));

    // Already run by the passes: not again.
    renderer.frameState().finishPending = false;
    list.calls.clear();
    // Called directly with the pending flag cleared: it returns false and leaves the counter at 1.
    EXPECT_FALSE(FinishSceneTargets(renderer, list, targets));
    EXPECT_EQ(1, finished);
}

// A GM's fog distances become the fog's targets once each; the range moves toward them and a
// change of the view distance level puts the level's back.
TEST_F(ScenePasses, GmFogDistancesBecomeTheFogTargetsUntilTheViewDistanceChanges)
{
    renderer.editResources().factionOrWorld = true;
    renderer.editResources().world = true;
    renderer.frameState().characterSceneReady = true;
    snapshot.cameraEye = {5, 10, -10};
    snapshot.cameraTarget = {5, 0, 0};
    ViewDistanceState& view = renderer.staticScenePass().viewDistance;
    // Brings the limits to those of level 0 before the first frame, so that the comparison has a
    // known start.
    ViewDistanceFrameInput input;
    input.inDungeon = true;
    UpdateViewDistance(view, input);
    // A copy and not a reference, because record() changes the limits in place.
    const ViewDistanceLimits level0 = view.limits;
    snapshot.gmFogStart = 5.0f;
    record();
    EXPECT_EQ(5, view.limits.fogStart);
    // Only a start distance has been given so far, so the end keeps the level's own value.
    EXPECT_EQ(level0.fogEnd, view.limits.fogEnd);
    snapshot.gmFogEnd = 25.0f;
    record();
    EXPECT_EQ(5, view.limits.fogStart);
    EXPECT_EQ(25, view.limits.fogEnd);
    // One second later on the nanosecond clock, which gives the fog range time to move toward its
    // new targets.
    input.clock = 1'000'000'000;
    UpdateViewDistance(view, input);
    EXPECT_LE(view.fogRange.second, 25.0f);
    EXPECT_LE(view.fogRange.first, 5.0f);
    // The same values again are not handed over again: a new level keeps its own.
    input.level = 1;
    // The new level replaces both limits. The snapshot still holds 5 and 25, and the record() that
    // follows must not apply them again, so the end stays at level 1's value.
    UpdateViewDistance(view, input);
    record();
    EXPECT_EQ(ViewDistanceLimitsForLevel(1).fogEnd, view.limits.fogEnd);
}

} // namespace
} // namespace native
