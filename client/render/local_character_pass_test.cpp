#include "client/render/local_character_pass.h"
#include "client/render/model_part_effects.h"

#include "client/render/actor_passes.h"
#include "client/render/entity_models.h"
#include "client/render/front_end_screen_hooks.h"
#include "client/render/mount_models.h"
#include "client/render/pass_test_fakes.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/render/world_overlays.h"
#include "client/world/hit_feedback.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <set>

namespace native
{
namespace
{

using test::FakeBuffer;
using test::FakeHeap;
using test::FakeQueries;
using test::FillCharacter;
using test::NamingCommandList;
using LocalCharacterPassCalls = std::vector<std::string>;

// Records the motion changes it is asked for into the list's log.
class LocalCharacterPassFakeMotion : public test::LoggingMotion
{
  public:
    explicit LocalCharacterPassFakeMotion(NamingCommandList& list) : LoggingMotion(list, {0, 8, 9, 18, 19, 21, 97, 114}, 0) {}
    // The hit reaction lasts 12 frames; every other motion one.
    std::uint32_t frameCount(const UploadedCharacterModel&, std::uint32_t motion) override
    {
        return motion == kReactionMotion ? 12 : 1;
    }
};

class LocalCharacterPassFakeScene : public CharacterSceneHooks
{
  public:
    explicit LocalCharacterPassFakeScene(NamingCommandList& list) : list_(list) {}
    bool roster = false;
    bool creation = false;
    bool rosterSceneShown() override { return roster; }
    bool creationSceneShown() override { return creation; }
    // Whether the rider's jump reached its mount, frame by frame.
    std::vector<bool> riderJumps;
    std::optional<Matrix4> riderTransform(const UploadedCharacterModel&, std::uint32_t, bool jump) override
    {
        riderJumps.push_back(jump);
        return std::nullopt;
    }
    void drawEntityShadow(platform::gpu::CommandList&, const ActorShadow&, const UploadedCharacterModel&,
                          const Pose&, bool) override
    {
        list_.log("scene entityShadow");
    }
    void drawModelShadow(platform::gpu::CommandList&, float alpha) override
    {
        list_.log("scene modelShadow " + std::to_string(alpha));
    }
    void drawCharacterEquipment(platform::gpu::CommandList&, UploadedCharacterModel&, const Pose&,
                                const Matrix4&, bool cloth) override
    {
        list_.log(std::string("scene equipment") + (cloth ? " cloth" : ""));
    }
    void drawCharacterAttachments(platform::gpu::CommandList&, UploadedCharacterModel&, float,
                                  bool shown) override
    {
        list_.log(std::string("scene attachments") + (shown ? " shown" : ""));
    }
    using CharacterSceneHooks::drawMount;
    void drawMount(platform::gpu::CommandList&, std::uint32_t, const Matrix4&, const UiFrameSnapshot&,
                   const ActorShadow& shadow, std::uint32_t riderMotion) override
    {
        list_.log("scene mount " + std::to_string(riderMotion) + (shadow.translucent ? " translucent" : ""));
    }
    void drawCharacterParts(platform::gpu::CommandList&, UploadedCharacterModel&,
                            const CharacterPartParameters& p) override
    {
        list_.log("scene parts " + std::to_string(p.alpha));
    }
    void drawCharacter(platform::gpu::CommandList&, UploadedCharacterModel&, std::uint32_t, bool, bool,
                       float) override
    {
        list_.log("scene character");
    }
    void collectCharacterEffects(UploadedCharacterModel&, const Pose&, std::uint32_t, std::uint32_t id, float,
                                 std::uint8_t trail, bool enabled) override
    {
        list_.log("scene effects " + std::to_string(id) + " " + std::to_string(trail) +
                  (enabled ? " on" : " off"));
    }
    void drawRosterSceneExtras(platform::gpu::CommandList&, const Matrix4&, float) override
    {
        list_.log("scene rosterExtras");
    }
    void drawCreationSceneExtras(platform::gpu::CommandList&, const Matrix4&, float) override
    {
        list_.log("scene creationExtras");
    }
    void recordWeaponTrailSample(std::uint32_t, UploadedCharacterModel&, const Pose&) override
    {
        list_.log("scene trailSample");
    }

  private:
    NamingCommandList& list_;
};

struct LocalCharacterPassFixture
{
    LoginPipelineTable pipelines = test::NamedPipelineTable();
    FakeHeap heap{0x100000};
    SceneDescriptorState descriptors{&heap, 1, &heap};
    RendererFog fog;
    CharacterDrawRenderer drawing;
    LocalMotionState state;
    VisibilityReadback visibility;
    FakeQueries queries;
    std::int32_t focusSlot = -1;
    UploadedCharacterModel roster;
    UploadedCharacterModel player;
    LocalCharacterRenderer renderer;
    UiFrameSnapshot snapshot;
    LocalCharacterFrame frame;
    NamingCommandList list;
    LocalCharacterPassFakeMotion motion{list};
    LocalCharacterPassFakeScene scene{list};

    LocalCharacterPassFixture()
    {
        FillCharacter(roster, 501);
        FillCharacter(player, 777);
        drawing.descriptors = &descriptors;
        drawing.pipelines = &pipelines;
        drawing.fog = &fog;
        visibility.buffer = std::make_unique<FakeBuffer>(168);
        renderer.drawing = &drawing;
        renderer.motion = &state;
        renderer.rosterModels[2] = &roster;
        renderer.focusSlot = &focusSlot;
        renderer.queries = &queries;
        renderer.visibility = &visibility;
        frame.dt = 0.016f;
        frame.frameSlot = 1;
        list.heapNames = {{0x100000, "main"}};
    }

    void enterWorld()
    {
        frame.world = true;
        renderer.playerModel = &player;
        snapshot.focusSlot = 0;
        snapshot.localPlayer.characterId = 777;
    }

    LocalCharacterPassCalls run()
    {
        list.calls.clear();
        DrawLocalCharacter(renderer, list, snapshot, frame, motion, scene);
        return list.calls;
    }
    // The motion decisions of the last run.
    LocalCharacterPassCalls decisions() const
    {
        LocalCharacterPassCalls out;
        for (const auto& call : list.calls)
            if (call.rfind("store", 0) == 0 || call.rfind("pending", 0) == 0 || call.rfind("idle", 0) == 0)
                out.push_back(call);
        return out;
    }
};

std::string FailureOf(LocalCharacterPassFixture& f)
{
    try
    {
        f.run();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return {};
}

TEST(LocalCharacterPass, TheFocusSlotMustNameARosterSlotAndInTheWorldOneAtAll)
{
    struct Case
    {
        std::int32_t focus;
        bool world;
        bool fails;
    };
    for (const Case& c :
         {Case{-1, false, false}, Case{4, false, false}, Case{5, false, true}, Case{-2, false, true},
          Case{-1, true, true}, Case{0, true, false}, Case{5, true, true}})
    {
        LocalCharacterPassFixture f;
        f.frame.world = c.world;
        f.snapshot.focusSlot = c.focus;
        EXPECT_EQ(c.fails ? "Character focus outside roster" : "", FailureOf(f)) << c.focus << c.world;
    }
}

TEST(LocalCharacterPass, AFocusChangeRestartsTheMotionAndOutsideTheWorldReturnsToIdle)
{
    LocalCharacterPassFixture f;
    f.state.motionId = 33;
    f.state.motionTime = 12;
    f.state.lastFocusSlot = 2;
    f.snapshot.focusSlot = 2;
    f.run();
    EXPECT_EQ(LocalCharacterPassCalls{}, f.decisions()); // same slot: nothing restarts
    EXPECT_EQ(33u, f.state.motionId);
    EXPECT_EQ(2, f.focusSlot);

    f.snapshot.focusSlot = -1;
    f.run();
    EXPECT_EQ(LocalCharacterPassCalls{"idle 19"}, f.decisions());
    EXPECT_EQ(0.0f, f.state.motionTime);
    EXPECT_EQ(-1, f.state.lastFocusSlot);
    EXPECT_EQ(1u, f.visibility.character.focusChanges);
    EXPECT_EQ(0u, f.list.count("drawIndexed")); // no model without a slot
    EXPECT_EQ(-1, f.focusSlot);

    // In the world a change restarts the motion without the idle reset.
    LocalCharacterPassFixture w;
    w.enterWorld();
    w.state.motionId = 33;
    w.run();
    EXPECT_EQ(0u, w.state.motionId);
    EXPECT_EQ(0u, w.list.count("idle"));
}

TEST(LocalCharacterPass, RequestedMotionsTheModelLacksFailWithTheirTexts)
{
    struct Case
    {
        const char* text;
        std::function<void(LocalCharacterPassFixture&)> request;
    };
    const Case cases[] = {
        {"Player source lacks the original jump animation",
         [](LocalCharacterPassFixture& f)
         {
             f.motion.motions.erase(8);
             f.snapshot.localPlayer.jumpCounter = 1;
         }},
        {"Player source lacks the original sit/stand animation",
         [](LocalCharacterPassFixture& f)
         {
             f.snapshot.localPlayer.sitStandCounter = 4;
             f.motion.sitMotion = 41; // not a motion of the model
         }},
        {"Player source lacks the original emote animation",
         [](LocalCharacterPassFixture& f)
         {
             f.run(); // the first frame only takes the counter
             f.snapshot.localPlayer.emoteCounter = 2;
             f.snapshot.localPlayer.emoteId = 60;
         }},
    };
    for (const Case& c : cases)
    {
        LocalCharacterPassFixture f;
        f.enterWorld();
        c.request(f);
        EXPECT_EQ(c.text, FailureOf(f));
    }
}

TEST(LocalCharacterPass, RequestsThatCannotPlayAreConsumedWithoutChangingTheMotion)
{
    // A jump while riding: the counter is taken, the rider's motion stays, even without motion 8.
    LocalCharacterPassFixture f;
    f.enterWorld();
    f.snapshot.localPlayer.mounted = true;
    f.snapshot.localPlayer.mountKind = 1;
    f.run();
    EXPECT_EQ(97u, f.state.motionId); // mounted idle of kind 1
    f.motion.motions.erase(8);
    f.snapshot.localPlayer.jumpCounter = 5;
    f.run();
    EXPECT_EQ(5u, f.state.lastJumpCounter);
    EXPECT_FALSE(f.state.jumpPlaying);
    EXPECT_EQ(0u, f.list.count("store 8"));
    // The rider keeps its shadow and locomotion for the mount draw.
    EXPECT_EQ(LocalCharacterPassCalls{"scene mount 0"}, f.list.only("scene mount"));
    EXPECT_EQ(0u, f.list.count("scene entityShadow"));
    // Its mount leaps with it in the frame the jump starts, and only then (a mount of kind 1).
    f.run();
    EXPECT_EQ((std::vector<bool>{false, true, false}), f.scene.riderJumps);

    // An emote while seated: consumed without playing, also when the model lacks it.
    LocalCharacterPassFixture e;
    e.enterWorld();
    e.run();
    e.snapshot.localPlayer.action.seated = true;
    e.snapshot.localPlayer.emoteCounter = 3;
    e.snapshot.localPlayer.emoteId = 61;
    e.run();
    EXPECT_EQ(3u, e.state.lastEmoteCounter);
    EXPECT_FALSE(e.state.emotePlaying);
    EXPECT_EQ(0u, e.list.count("pending 61"));

    // An action whose motion the model lacks: only its serial is taken.
    LocalCharacterPassFixture a;
    a.enterWorld();
    a.run();
    a.snapshot.localPlayer.action.serial = 9;
    a.snapshot.localPlayer.action.actionId = 70;
    a.run();
    EXPECT_EQ(9u, a.state.lastActionSerial);
    EXPECT_FALSE(a.state.inAction);
}

TEST(LocalCharacterPass, EventsOfOneFrameApplyInOrderAndTheLaterPendingMotionWins)
{
    LocalCharacterPassFixture f;
    f.enterWorld();
    f.run();
    // An emote and death in one frame: the emote is set up, then death stores motion 18 and
    // clears it.
    f.snapshot.localPlayer.emoteCounter = 1;
    f.snapshot.localPlayer.emoteId = 21;
    f.snapshot.localPlayer.dead = true;
    f.run();
    EXPECT_EQ((LocalCharacterPassCalls{"pending 21", "store 18"}), f.decisions());
    EXPECT_FALSE(f.state.emotePlaying);
    EXPECT_TRUE(f.state.dead);

    // A new action and revival in one frame: the action asks for its motion first, revival then
    // asks for motion 0 and ends the action, and locomotion takes over.
    f.snapshot.localPlayer.dead = false;
    f.snapshot.localPlayer.action.serial = 4;
    f.snapshot.localPlayer.action.actionId = 9;
    f.snapshot.localPlayer.action.flags = {true, true, false};
    f.snapshot.localPlayer.action.duration = 5.0f; // a timed action, still playing a frame later
    f.frame.clockMs = 1234;
    f.run();
    EXPECT_EQ((LocalCharacterPassCalls{"pending 9", "pending 0", "pending 0"}), f.decisions());
    EXPECT_FALSE(f.state.inAction);
    EXPECT_EQ(1234u, f.state.actionStart.value());

    // The same action alone stays in action: locomotion keeps out of it.
    f.snapshot.localPlayer.action.serial = 5;
    f.run();
    EXPECT_EQ(LocalCharacterPassCalls{"pending 9"}, f.decisions());
    EXPECT_TRUE(f.state.inAction);
}

TEST(LocalCharacterPass, AnEmoteBlendsInBeforeItsClipRunsOut)
{
    // The standing clip sits at its last frame (every clip but the reaction is one frame long
    // here): the emote still becomes the motion before it ends and blends back to standing.
    LocalCharacterPassFixture f;
    f.enterWorld();
    f.run();
    f.snapshot.localPlayer.emoteCounter = 1;
    f.snapshot.localPlayer.emoteId = 21;
    f.run();
    EXPECT_TRUE(f.state.emotePlaying);
    EXPECT_EQ(0u, f.state.motionId) << "still blending in";
    f.frame.dt = 0.2f; // six clip frames: the blend ends
    f.run();
    EXPECT_EQ(21u, f.state.motionId);
    EXPECT_FALSE(f.state.emotePlaying);
    EXPECT_EQ(1u, f.list.count("pending 0"));
}

TEST(LocalCharacterPass, TenSecondsStandingIdlePlayOneOfTheTwoFidgets)
{
    // A model without the fidgets never fidgets.
    LocalCharacterPassFixture f;
    f.enterWorld();
    const auto fidgetsAt = [&](std::uint32_t clockMs)
    {
        f.frame.clockMs = clockMs;
        const LocalCharacterPassCalls calls = f.run();
        return std::count(calls.begin(), calls.end(), "pending 16") +
               std::count(calls.begin(), calls.end(), "pending 17");
    };
    EXPECT_EQ(fidgetsAt(1000), 0);
    EXPECT_EQ(fidgetsAt(11001), 0) << "the model lacks the fidgets";
    f.motion.motions.insert({16, 17});
    EXPECT_EQ(fidgetsAt(21001), 0) << "ten seconds exactly";
    EXPECT_EQ(fidgetsAt(21002), 1);
    // It blends in, plays out (a clip of one frame here) and the character stands again; the
    // next one waits another ten seconds.
    EXPECT_TRUE(f.state.emotePlaying);
    f.frame.dt = 0.2f;
    f.run();
    f.frame.dt = 0.016f;
    EXPECT_FALSE(f.state.emotePlaying);
    EXPECT_EQ(fidgetsAt(21100), 0);
    EXPECT_EQ(fidgetsAt(31000), 0);
    // Moving restarts the idle clock.
    f.snapshot.localPlayer.moving = true;
    EXPECT_EQ(fidgetsAt(40000), 0);
    f.snapshot.localPlayer.moving = false;
    EXPECT_EQ(fidgetsAt(45000), 0);
    EXPECT_EQ(fidgetsAt(55001), 1);
}

TEST(LocalCharacterPass, AHitPlaysTheReactionOnceAndNotWhileSeatedOrBusy)
{
    // A hit on this character plays the reaction (114) like an emote; another's hit does nothing.
    LocalCharacterPassFixture f;
    f.enterWorld();
    f.run();
    f.state.motionEvents = {{778, 1}, {777, 1}};
    f.run();
    EXPECT_EQ(LocalCharacterPassCalls{"store 114"}, f.decisions());
    EXPECT_TRUE(f.state.emotePlaying);
    EXPECT_EQ(kHitReactionPlaying, f.state.reactionState);
    // The reaction plays on over the next frame; the end event blends back to standing.
    f.state.motionEvents.clear();
    f.run();
    EXPECT_TRUE(f.state.emotePlaying);
    EXPECT_EQ(0u, f.list.count("pending 0"));
    f.state.motionEvents = {{777, 0}};
    f.run();
    EXPECT_NE(0u, f.list.count("pending 0"));
    EXPECT_EQ(0, f.state.reactionState);
    EXPECT_FALSE(f.state.emotePlaying);

    // Seated, sitting, in an action or dead: no reaction.
    const auto blocked = [](const std::function<void(LocalCharacterPassFixture&)>& set)
    {
        LocalCharacterPassFixture b;
        b.enterWorld();
        b.run();
        set(b);
        b.state.motionEvents = {{777, 2}};
        b.run();
        return b.list.count("store 114");
    };
    EXPECT_EQ(0u, blocked([](LocalCharacterPassFixture& b) { b.snapshot.localPlayer.action.seated = true; }));
    EXPECT_EQ(0u, blocked([](LocalCharacterPassFixture& b) { b.state.sitState = 1; }));
    EXPECT_EQ(0u, blocked([](LocalCharacterPassFixture& b) { b.state.jumpPlaying = true; }));
    EXPECT_EQ(0u, blocked(
                      [](LocalCharacterPassFixture& b)
                      {
                          b.snapshot.localPlayer.dead = true;
                          b.state.dead = true;
                      }));
    EXPECT_EQ(1u, blocked([](LocalCharacterPassFixture&) {}));
}

TEST(LocalCharacterPass, TheCharacterDrawsInsideTheSlotQueriesAndMarksThemPending)
{
    LocalCharacterPassFixture f;
    f.snapshot.focusSlot = 2;
    f.snapshot.slotTrailColours[2] = 6;
    f.scene.roster = true;
    f.run();
    EXPECT_EQ(
        (LocalCharacterPassCalls{"beginQuery", "drawIndexedInstanced 10 0 0", "endQuery", "beginQuery",
               "drawIndexedInstanced 11 0 0", "endQuery", "scene equipment", "scene attachments shown",
               "scene parts 1.000000", "scene rosterExtras", "scene effects 501 6 on", "resolveQueryData"}),
        [&]
        {
            LocalCharacterPassCalls out;
            for (const auto& c : f.list.calls)
                if (c.find("Query") != std::string::npos || c.rfind("draw", 0) == 0 ||
                    c.rfind("scene", 0) == 0)
                    out.push_back(c);
            return out;
        }());
    EXPECT_EQ((LocalCharacterPassCalls{"pipeline skin", "pipeline skin"}), f.list.only("pipeline"));
    EXPECT_TRUE(f.visibility.pending[2] && f.visibility.pending[3]);
    EXPECT_TRUE(f.visibility.expected[2]);
    EXPECT_FALSE(f.visibility.expected[3]); // no attachments
    EXPECT_EQ(1u, f.visibility.character.animatedFrames);

    // The creation scene draws no model, yet the queries run and expect nothing.
    f.scene.roster = false;
    f.scene.creation = true;
    f.roster.attachmentCount = 3;
    f.run();
    EXPECT_EQ(0u, f.list.count("drawIndexed"));
    EXPECT_EQ(2u, f.list.count("beginQuery"));
    EXPECT_EQ(LocalCharacterPassCalls{"scene creationExtras"}, f.list.only("scene"));
    EXPECT_FALSE(f.visibility.expected[2]);
    EXPECT_FALSE(f.visibility.expected[3]);
}

TEST(LocalCharacterPass, TranslucencyAndTheKeptSeatShapeTheWorldDraw)
{
    LocalCharacterPassFixture f;
    f.enterWorld();
    f.snapshot.localPlayer.translucencyState = 1;
    f.snapshot.localPlayer.trailColour = 4;
    f.player.attachmentCount = 2;
    f.run();
    EXPECT_EQ((LocalCharacterPassCalls{"pipeline invisibleSkin", "pipeline invisibleSkin"}), f.list.only("pipeline"));
    EXPECT_EQ((LocalCharacterPassCalls{"scene entityShadow", "scene modelShadow 0.392157", "scene equipment cloth",
                     "scene attachments shown", "scene parts 0.500000", "scene character",
                     "scene effects 777 4 off", "scene trailSample"}),
              f.list.only("scene"));
    EXPECT_TRUE(f.visibility.expected[3]);
    EXPECT_EQ(2u, f.visibility.character.mostEquippedParts);

    // With the seat pose kept the blended pass is left out.
    f.snapshot.localPlayer.translucencyState = 0;
    f.state.secondChair = true;
    f.run();
    EXPECT_EQ(LocalCharacterPassCalls{"drawIndexedInstanced 10 0 0"}, f.list.only("drawIndexed"));
    EXPECT_EQ(LocalCharacterPassCalls{"pipeline skin"}, f.list.only("pipeline"));
}

TEST(LocalCharacterPass, MountKindsChooseTheirIdle)
{
    EXPECT_EQ(97u, MountIdleMotion(1));
    EXPECT_EQ(98u, MountIdleMotion(2));
    EXPECT_EQ(97u, MountIdleMotion(3));
    EXPECT_EQ(21u, MountIdleMotion(0));
    EXPECT_EQ(21u, MountIdleMotion(7));
}

// What the own character shows when nothing else plays, by how it moves, its weapon and mount.
TEST(LocalCharacterPass, TheBaseMotionFollowsTheStepTheWeaponAndTheMount)
{
    struct Case
    {
        bool moving, walking;
        std::uint8_t stepKind, weaponKind;
        std::optional<std::uint32_t> sinceAction;
        bool mounted;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {false, false, 0, 0, std::nullopt, false, 0}, // standing
        {false, false, 0, 1, 5000, false, 34},        // standing within the combat window
        {false, false, 0, 1, 10001, false, 0},        // after it
        {true, false, 0, 0, std::nullopt, false, 2},  // running ahead without a weapon
        {true, false, 0, 1, std::nullopt, false, 40}, // with a weapon of kind 1
        {true, true, 0, 1, std::nullopt, false, 1},   // walking ahead
        {true, false, 1, 1, std::nullopt, false, 3},  // backward
        {true, false, 2, 0, std::nullopt, false, 4},  // strafing left
        {true, true, 3, 0, std::nullopt, false, 5},   // strafing right
        {true, false, 9, 0, std::nullopt, false, 2},  // a way no step gives counts as ahead
        {true, false, 0, 1, std::nullopt, true, 7},   // riding on
        {false, false, 0, 1, 5000, true, 6},          // riding, standing
    };
    CharacterMotionHooks hooks;
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        UiLocalPlayer p;
        p.moving = c.moving;
        p.walking = c.walking;
        p.stepKind = c.stepKind;
        p.mounted = c.mounted;
        EXPECT_EQ(hooks.chooseLocomotionMotion(p, c.weaponKind, c.sinceAction, false), c.expected)
            << "case " << i;
    }
}

class FakeFrontEnd : public FrontEndScreenHooks
{
  public:
    explicit FakeFrontEnd(test::NamingCommandList& list) : list_(list) {}
    bool shouldDrawCharacterSceneIdle(const UiFrameSnapshot&) override { return true; }
    void updateRosterSlotMotions(const UiFrameSnapshot&, float) override { list_.log("front rosterMotions"); }
    void drawRosterSceneExtras(platform::gpu::CommandList&, const UiFrameSnapshot* snapshot,
                               const std::array<std::array<float, 4>, 4>&, std::uint32_t frameSlot,
                               float) override
    {
        list_.log("front rosterExtras " + std::to_string(frameSlot) +
                  (snapshot != nullptr ? " snapshot" : ""));
    }

  private:
    test::NamingCommandList& list_;
};

TEST(LocalCharacterPass, OverTheRendererTheFrontEndAnswersForItsScenesAndTheRosterModelDraws)
{
    SceneRenderer renderer;
    renderer.gpu().pipelines =
        std::make_unique<PipelineVariants>([](const PipelineVariant&) { return test::NamedPipelineTable(); });
    renderer.gpu().pipelines->updatePipelines(1);
    test::FakeHeap heap{0x100000};
    renderer.gpu().quad.descriptors = {&heap, 1, &heap};
    renderer.gpu().characterQueries = std::make_unique<FakeQueries>();
    renderer.gpu().visibility.buffer = std::make_unique<test::FakeBuffer>(168);
    renderer.editResources().rosterModels[1] = std::make_unique<UploadedCharacterModel>();
    FillCharacter(*renderer.resources().rosterModels[1], 61);
    renderer.resources().rosterModels[1]->model.meshes[0].kind = kBowMeshKind;
    renderer.frameState().characterDrawingOptions = {1, 1, 1};
    test::NamingCommandList list;
    FakeFrontEnd frontEnd(list);
    renderer.frameState().frontEndHooks = &frontEnd;
    // The renderer's arrow model (entity 0), one mesh of 30 indices without an animation.
    auto arrow = std::make_shared<UploadedCharacterModel>();
    arrow->model.meshes.emplace_back().indexCount = 30;
    renderer.actorPass().entityModels[kNockedArrowEntityId] = ResidentModel{arrow, 0, 0};

    UiFrameSnapshot snapshot;
    snapshot.focusSlot = 1;
    LocalCharacterFrame frame;
    frame.frameSlot = 2;
    frame.width = 640;
    frame.height = 480;
    // An own-rate action plays: the bow carries its arrow.
    renderer.localCharacterPass().localMotion.lastFocusSlot = 1;
    renderer.localCharacterPass().localMotion.inAction = true;
    renderer.localCharacterPass().localMotion.actionOwnRate = true;
    LocalCharacterPassFakeMotion motion(list);
    CharacterSceneHooks scene;
    DrawLocalCharacter(renderer, list, snapshot, frame, motion, scene);

    EXPECT_EQ((LocalCharacterPassCalls{"front rosterMotions", "front rosterExtras 2 snapshot"}), list.only("front ros"));
    // The bow of 10 indices carries the renderer's own arrow.
    EXPECT_EQ(
        (LocalCharacterPassCalls{"drawIndexedInstanced 10 0 0", "drawIndexedInstanced 30 0 0", "drawIndexedInstanced 11 0 0"}),
        list.only("drawIndexed"));
    EXPECT_EQ(1, renderer.localCharacterPass().focusSlot);
    EXPECT_EQ(640u, renderer.localCharacterPass().lastViewportWidth);
    EXPECT_TRUE(renderer.gpu().visibility.pending[4] && renderer.gpu().visibility.pending[5]);

    // A renderer without the character-only queries still draws its character.
    renderer.gpu().characterQueries.reset();
    renderer.gpu().visibility.pending = {};
    list.calls.clear();
    DrawLocalCharacter(renderer, list, snapshot, frame, motion, scene);
    EXPECT_EQ(3u, list.count("drawIndexed"));
    EXPECT_EQ(0u, list.count("beginQuery") + list.count("resolveQueryData"));
    EXPECT_FALSE(renderer.gpu().visibility.pending[4]);

    // Nor is anything resolved or left pending without the buffer the fenced readers map.
    renderer.gpu().characterQueries = std::make_unique<FakeQueries>();
    renderer.gpu().visibility.buffer.reset();
    list.calls.clear();
    DrawLocalCharacter(renderer, list, snapshot, frame, motion, scene);
    EXPECT_EQ(0u, list.count("beginQuery") + list.count("resolveQueryData"));
    EXPECT_FALSE(renderer.gpu().visibility.pending[4]);
}

TEST(LocalCharacterPass, WeaponsRestOnTheBodyOutsideActionsAndTheCombatWindow)
{
    LocalMotionState idle;
    EXPECT_TRUE(WeaponsRestOnBody(true, idle, 50000));
    EXPECT_FALSE(WeaponsRestOnBody(false, idle, 50000)); // the character screens keep them in hand
    LocalMotionState acting;
    acting.inAction = true;
    EXPECT_FALSE(WeaponsRestOnBody(true, acting, 50000));
    LocalMotionState recent;
    recent.actionStart = 40000;
    EXPECT_FALSE(WeaponsRestOnBody(true, recent, 50000)); // 10 s after an action: still drawn
    EXPECT_TRUE(WeaponsRestOnBody(true, recent, 50001));
}

} // namespace
} // namespace native

namespace native
{
namespace
{

TEST(LocalCharacterPass, TheServersSitAndStandPlayTheirClipsAndSittingHoldsItsLastFrame)
{
    // Posture 1 sits (state 5, clip 10); anything else stands (state 6, clip 11).
    EXPECT_EQ(5u, OwnPostureMotion(1).motionId);
    EXPECT_EQ(10u, OwnPostureMotion(1).argument);
    EXPECT_EQ(6u, OwnPostureMotion(0).motionId);
    EXPECT_EQ(11u, OwnPostureMotion(2).argument);
    EXPECT_EQ(0.0f, OwnPostureMotion(0).time);

    // The renderer's own motion hooks over a model whose sit and stand clips are 9 frames long.
    auto actions = std::make_shared<CharacterActionTable>();
    for (const std::int32_t action : {0, 10, 11, 19})
    {
        CharacterAnimation clip;
        clip.lastFrame = 8;
        actions->rows[action].clip = std::make_shared<const CharacterAnimation>(std::move(clip));
    }
    LocalCharacterPassFixture f;
    f.player.actions = actions;
    f.enterWorld();
    CharacterMotionHooks motion;
    const auto run = [&](int frames)
    {
        for (int i = 0; i < frames; ++i)
            DrawLocalCharacter(f.renderer, f.list, f.snapshot, f.frame, motion, f.scene);
    };
    run(1);
    const std::uint32_t standing = f.state.motionId;
    f.snapshot.localPlayer.sitStandCounter = 1;
    f.snapshot.localPlayer.sitStandTarget = 1;
    run(1);
    EXPECT_EQ(10u, f.state.motionId);
    EXPECT_EQ(5, f.state.sitState);
    EXPECT_EQ(10u, f.state.own.argument);
    EXPECT_TRUE(f.state.own.changed);
    // A second later the character still sits on the clip's last frame.
    run(60);
    EXPECT_EQ(10u, f.state.motionId);
    EXPECT_EQ(5, f.state.sitState);
    EXPECT_FLOAT_EQ(8.0f, f.state.motionTime);

    // Standing up plays clip 11 and then gives back the motion sitting replaced.
    f.snapshot.localPlayer.sitStandCounter = 2;
    f.snapshot.localPlayer.sitStandTarget = 0;
    run(1);
    EXPECT_EQ(11u, f.state.motionId);
    EXPECT_EQ(6, f.state.sitState);
    EXPECT_EQ(2u, f.state.own.stamp);
    for (int i = 0; i < 60 && f.state.sitState != 0; ++i)
        run(1);
    EXPECT_EQ(0, f.state.sitState);
    EXPECT_EQ(0u, standing);
    EXPECT_EQ(standing, f.state.motionId);
    // From there the standing character keeps its base motion.
    run(30);
    EXPECT_EQ(0u, f.state.motionId);
}

TEST(LocalCharacterPass, OnALadderTheClimbingClipRunsTheWayTheClimbGoesAndWrapsAtEitherEnd)
{
    // The renderer's own motion hooks over a model whose climbing clip has frames 0 to 9 (and
    // which stands in 0 and runs in 2).
    auto actions = std::make_shared<CharacterActionTable>();
    for (const std::int32_t action : {0, 2, 19})
    {
        CharacterAnimation clip;
        clip.lastFrame = 8;
        actions->rows[action].clip = std::make_shared<const CharacterAnimation>(std::move(clip));
    }
    CharacterAnimation climb;
    climb.lastFrame = 9;
    actions->rows[static_cast<std::int32_t>(kClimbMotion)].clip =
        std::make_shared<const CharacterAnimation>(std::move(climb));
    LocalCharacterPassFixture f;
    f.player.actions = actions;
    f.enterWorld();
    f.frame.dt = 0.1f; // three frames of the clip a step
    CharacterMotionHooks motion;
    const auto run = [&](int frames)
    {
        for (int i = 0; i < frames; ++i)
            DrawLocalCharacter(f.renderer, f.list, f.snapshot, f.frame, motion, f.scene);
    };
    run(1);
    // Entering the ladder cuts to the climbing clip; standing still on it holds its frame, and the
    // movement keys do not bring the walk back.
    f.snapshot.localPlayer.climbing = true;
    f.snapshot.localPlayer.moving = true;
    run(3);
    EXPECT_EQ(kClimbMotion, f.state.motionId);
    EXPECT_FALSE(f.state.pending.active);
    EXPECT_FLOAT_EQ(0.0f, f.state.motionTime);
    // Climbing up plays it forward, back to frame 0 once past the last frame.
    f.snapshot.localPlayer.climbDirection = 1;
    run(3);
    EXPECT_NEAR(9.0f, f.state.motionTime, 1e-4f);
    run(1);
    EXPECT_FLOAT_EQ(0.0f, f.state.motionTime);
    // Climbing down plays it backward, from frame 0 to the last frame.
    f.snapshot.localPlayer.climbDirection = -1;
    run(1);
    EXPECT_FLOAT_EQ(9.0f, f.state.motionTime);
    run(1);
    EXPECT_NEAR(6.0f, f.state.motionTime, 1e-4f);
    EXPECT_EQ(kClimbMotion, f.state.motionId);
    // Off the ladder the character blends back to its feet and walks on.
    f.snapshot.localPlayer.climbing = false;
    f.snapshot.localPlayer.climbDirection = 0;
    run(1);
    EXPECT_TRUE(f.state.pending.active);
    run(30);
    EXPECT_EQ(2u, f.state.motionId);
}

TEST(LocalCharacterPass, TheOwnPartsResolveTheirGlowAtTheWornWeaponsStep)
{
    LocalCharacterPassFixture f;
    f.enterWorld();
    f.player.model.meshes[0].effectKind = 2;
    const EntityEmitterGroupTable groups;
    PartEffectLists lists;
    lists.itemEffectTable = &groups;
    f.renderer.partEffects = &lists;
    f.snapshot.localPlayer.enchantLevel = 7;
    f.run();
    EXPECT_TRUE(f.player.model.meshes[0].effectsResolved);
    EXPECT_EQ(7, f.player.model.meshes[0].resolvedEnchant);
    // A new step resolves the part again.
    f.snapshot.localPlayer.enchantLevel = 9;
    f.run();
    EXPECT_EQ(9, f.player.model.meshes[0].resolvedEnchant);
}

// Logs what it is asked to draw: the frame slot, how many character and entity batches, and
// whether the world's projection scene came along.
struct LoggingEft final : EftRenderer
{
    test::NamingCommandList* list = nullptr;
    void draw(platform::gpu::CommandList&, std::uint32_t slot, const std::vector<EftBatch>& characters,
              const std::vector<EftBatch>& entities, const EffectDrawParameters&, std::uint32_t,
              const EffectProjectionScene* projection) override
    {
        list->log("eft draw slot " + std::to_string(slot) + (characters.empty() ? " no" : " some") +
                  " characters " + std::to_string(entities.size()) + " entities" +
                  (projection ? " projected" : ""));
    }
};

// The roster character on bone 0 of its one-bone pose.
class OneBoneMotion final : public LocalCharacterPassFakeMotion
{
  public:
    using LocalCharacterPassFakeMotion::LocalCharacterPassFakeMotion;
    Pose findMotionClip(const UploadedCharacterModel&, const LocalMotionState&) override
    {
        return {kIdentityMatrix4};
    }
};

TEST(LocalCharacterPass, OnTheCharacterScreenTheFocusedCharactersItemEffectsAreDrawnWithTheScene)
{
    SceneRenderer renderer;
    renderer.gpu().pipelines =
        std::make_unique<PipelineVariants>([](const PipelineVariant&) { return test::NamedPipelineTable(); });
    renderer.gpu().pipelines->updatePipelines(1);
    renderer.gpu().heap = std::make_unique<FakeHeap>(0x100000);
    renderer.gpu().quad.descriptors = {renderer.gpu().heap.get(), 1, renderer.gpu().heap.get()};
    renderer.gpu().rootSignature = std::make_unique<test::FakeRootSignature>();
    renderer.gpu().characterQueries = std::make_unique<FakeQueries>();
    renderer.gpu().visibility.buffer = std::make_unique<test::FakeBuffer>(168);
    renderer.frameState().frameRendererSettings = {4, -0.5f, 0, 0};
    renderer.editResources().rosterModels[0] = std::make_unique<UploadedCharacterModel>();
    UploadedCharacterModel& roster = *renderer.resources().rosterModels[0];
    FillCharacter(roster, 61);
    // Its sword: an item effect of one emitter that sparks at once, in the hand at x 4.
    CharacterMesh& sword = roster.model.meshes[0];
    sword.effectKind = 1;
    sword.itemEffect = 2;
    sword.bones.bindMatrices = {kIdentityMatrix4};
    sword.bones.rigidBone = 0;
    roster.model.world = kIdentityMatrix4;
    roster.model.world[3][0] = 4.0f;
    EntityEmitterDefinition spark;
    spark.rate = 1000;
    spark.duration = 1000;
    spark.startAlpha = 0.5f;
    spark.texture = u"spark.dds";
    spark.size = 0.25f;
    EntityEmitterGroupTable groups(3);
    groups[2].set = true;
    groups[2].emitters.push_back(spark);
    PartEffectLists& parts = renderer.actorPass().partEffects;
    parts.itemEffectTable = &groups;
    parts.random = [] { return 7; };
    parts.frameTime = 0.01f;

    test::NamingCommandList list;
    LoggingEft eft;
    eft.list = &list;
    UiFrameSnapshot snapshot;
    ScenePassFrame frame;
    frame.frameSlot = 2;
    SceneFrameTargets targets;
    OneBoneMotion motion(list);
    MountedCharacterScene scene(renderer, snapshot, frame, targets);
    const auto draw = [&](bool runtime)
    {
        list.calls.clear();
        parts.beginFrame();
        renderer.frameState().characterEffects.clear();
        DrawLocalCharacter(renderer, list, snapshot,
                           LocalCharacterFrameOf(renderer.resources(), frame, runtime), motion, scene);
        return list.calls;
    };

    // Without an effect runtime the sword's sparks are not drawn.
    snapshot.focusSlot = 0;
    draw(false);
    EXPECT_EQ(0u, list.count("eft"));
    EXPECT_TRUE(sword.itemEmitters) << "the part resolved its item effect outside the world";

    // With one they are, after the character and its queries and without the world's projection
    // scene; the scene's root and the frame's renderer settings are bound again after them.
    targets.eftRenderer = &eft;
    const std::vector<std::string> calls = draw(true);
    const auto at = std::find(calls.begin(), calls.end(), "eft draw slot 2 some characters 0 entities");
    ASSERT_NE(at, calls.end()) << list.only("eft").size();
    EXPECT_LT(std::find(calls.begin(), calls.end(), "resolveQueryData"), at);
    EXPECT_EQ((std::vector<std::string>{"setGraphicsRootSignature", "iaSetPrimitiveTopology"}),
              (std::vector<std::string>(at + 1, at + 3)));
    EXPECT_NE(std::find(at, calls.end(), "setGraphicsRoot32BitConstants 0 4 24"), calls.end());
    EXPECT_EQ(4.0f, std::bit_cast<float>(list.camera[24]));
    EXPECT_FALSE(renderer.frameState().characterEffects.empty());

    // A slot without a character draws no effects.
    snapshot.focusSlot = 1;
    draw(true);
    EXPECT_EQ(0u, list.count("eft"));
}

} // namespace
} // namespace native
