/*
 * Drives the nearby-player and nearby-entity passes against fakes that write GPU commands, motion
 * uploads and scene hooks into one shared call list, so tests can check both what was recorded and
 * in what order. A fixture owns the maps, counters and readback state the renderer points to; a
 * test adds actors, runs a pass once per simulated frame, then reads the call list and the state
 * left behind. Smaller tests call the fade, alpha, readiness, pose-sharing and own-shadow
 * functions directly. The last test runs both passes through a whole scene renderer to check that
 * its own maps and counters are wired up.
 */
#include "client/render/actor_passes.h"
#include "client/render/character_cloak.h"
#include "client/render/entity_models.h"
#include "client/render/mount_models.h"

#include "client/render/pass_test_fakes.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_pass_hooks.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/render/thrown_text_test_support.h"

#include <gtest/gtest.h>

#include <set>

namespace native
{
namespace
{

using test::FakeBuffer;
using test::FakeHeap;
using test::FakeQueries;
using Calls = std::vector<std::string>;

// Logs query calls with their index (and the resolve's offset).
class QueryList : public test::NamingCommandList
{
  public:
    // The log keeps the index and drops the heap and query type, so tests tell queries apart by
    // index alone.
    void beginQuery(platform::gpu::QueryHeap&, platform::gpu::QueryType, std::uint32_t index) override
    {
        log("beginQuery " + std::to_string(index));
    }
    void endQuery(platform::gpu::QueryHeap&, platform::gpu::QueryType, std::uint32_t index) override
    {
        log("endQuery " + std::to_string(index));
    }
    void resolveQueryData(platform::gpu::QueryHeap&, platform::gpu::QueryType, std::uint32_t index,
                          std::uint32_t count, platform::gpu::Resource&, std::uint64_t offset) override
    {
        // The offset is logged because the result's place in the readback buffer follows from the
        // query index: index 8 must land at byte 64, eight bytes per result.
        log("resolve " + std::to_string(index) + " " + std::to_string(count) + " at " +
            std::to_string(offset));
    }
    // Keeps the three query calls in recorded order and drops the draws between them. rfind with
    // position 0 matches at the start of the text only, so it serves as a starts-with test.
    Calls queries() const
    {
        Calls out;
        for (const auto& c : calls)
            if (c.rfind("beginQuery", 0) == 0 || c.rfind("endQuery", 0) == 0 || c.rfind("resolve", 0) == 0)
                out.push_back(c);
        return out;
    }
};

// The ids listed are the motions held at the start. Tests rely on 7, 44 and 77 being absent, and
// erase or insert others to make a motion go missing or arrive. Adding an id here can turn an
// expected miss into a draw.
class FakeMotion : public test::LoggingMotion
{
  public:
    explicit FakeMotion(QueryList& list) : LoggingMotion(list, {0, 1, 8, 9, 10, 11, 18, 19, 30, 116}, 19) {}
};

// Scene hooks write to the same list as the GPU commands, so a shadow or character part can be
// counted alongside the draws. Alphas are logged through std::to_string, and an expected text must
// be built the same way to match.
class FakeScene : public CharacterSceneHooks
{
  public:
    explicit FakeScene(QueryList& list) : list_(list) {}
    void drawEntityShadow(platform::gpu::CommandList&, const ActorShadow& s, const UploadedCharacterModel&,
                          const Pose&, bool) override
    {
        list_.log("scene entityShadow kind " + std::to_string(s.kind));
    }
    void drawModelShadow(platform::gpu::CommandList&, float alpha) override
    {
        list_.log("scene modelShadow " + std::to_string(alpha));
    }
    void drawCharacterParts(platform::gpu::CommandList&, UploadedCharacterModel&,
                            const CharacterPartParameters& p) override
    {
        list_.log("scene parts " + std::to_string(p.alpha));
    }

  private:
    QueryList& list_;
};

// Answers the shadow question with one preset kind for whatever caster is asked about, and keeps
// the casters so a test can check how the pass described them.
class FakeActors : public NearbyActorHooks
{
  public:
    explicit FakeActors(QueryList& list) : list_(list) {}
    std::uint8_t shadowKind = 0;
    std::vector<ShadowCaster> casters;
    std::uint8_t shadowCasterKind(const ShadowCaster& caster) override
    {
        // Stored by value, so the record can still be read after the pass has returned.
        casters.push_back(caster);
        return shadowKind;
    }
    void applyEntityMotion(UploadedCharacterModel&, const Pose&, std::uint32_t key) override
    {
        list_.log("apply motion " + std::to_string(key));
    }

  private:
    QueryList& list_;
};

// Allocates a new model on each call, so a test can change one actor's meshes, cloak or body size
// without touching another's.
std::shared_ptr<UploadedCharacterModel> Character(std::uint32_t id)
{
    auto character = std::make_shared<UploadedCharacterModel>();
    test::FillCharacter(*character, id);
    return character;
}

// A frustum along +z: |x|, |y| <= 100, 0 <= z <= 50.
FrustumPlanes BoxFrustum()
{
    FrustumPlanes f;
    // A point is inside a plane when a*x + b*y + c*z + d is not negative. At z = 60 the last plane
    // gives -60 + 50 = -10, so the point is beyond the far end; at x = 500 the second gives -500 +
    // 100 = -400, outside a side.
    f.planes = {
        {{1, 0, 0, 100}, {-1, 0, 0, 100}, {0, 1, 0, 100}, {0, -1, 0, 100}, {0, 0, 1, 0}, {0, 0, -1, 50}}};
    return f;
}

// Holds everything the renderer reaches by pointer, so it must outlive the passes run on it.
// Member order matters: heap comes before descriptors, snapshot before the players reference, and
// list before the three fakes that bind to it.
struct Fixture
{
    LoginPipelineTable pipelines = test::NamedPipelineTable();
    FakeHeap heap{0x100000};
    SceneDescriptorState descriptors{&heap, 1, &heap};
    RendererFog fog;
    CharacterDrawRenderer drawing;
    VisibilityReadback visibility;
    FakeQueries queries;
    std::map<std::uint32_t, ResidentModel> playerModels;
    std::map<std::uint32_t, ResidentModel> seatedFigures;
    std::map<std::uint32_t, RenderedNearbyPlayerState> playerStates;
    NearbyEntityMap entities;
    std::vector<ProjectedShadow> shadows;
    std::vector<MotionEvent> motionEvents;
    std::uint64_t drawnPlayerFrames = 0;
    std::array<std::uint64_t, 4> drawnEntityFrames{};
    std::unordered_map<std::uint32_t, std::uint32_t> motionCache;
    FrustumPlanes frustum = BoxFrustum();
    NearbyActorRenderer renderer;
    UiFrameSnapshot snapshot;
    // An alias into the snapshot, so a player added or moved here is what the next pass sees.
    std::map<std::uint32_t, UiNearbyPlayer>& players = snapshot.nearbyPlayers;
    NearbyActorFrame frame;
    QueryList list;
    FakeMotion motion{list};
    FakeScene scene{list};
    FakeActors actors{list};

    Fixture()
    {
        drawing.descriptors = &descriptors;
        drawing.pipelines = &pipelines;
        drawing.fog = &fog;
        // Room for 21 results of eight bytes. The highest index used by these tests is 20, whose
        // result fills bytes 160 to 167.
        visibility.buffer = std::make_unique<FakeBuffer>(168);
        renderer.drawing = &drawing;
        renderer.playerModels = &playerModels;
        renderer.seatedFigures = &seatedFigures;
        renderer.playerStates = &playerStates;
        renderer.entities = &entities;
        renderer.shadows = &shadows;
        renderer.motionEvents = &motionEvents;
        renderer.queries = &queries;
        renderer.visibility = &visibility;
        renderer.cullingFrustum = &frustum;
        renderer.drawnPlayerFrames = &drawnPlayerFrames;
        renderer.drawnEntityFrames = &drawnEntityFrames;
        renderer.entityMotionCache = &motionCache;
        frame.dt = 0.1f;
        // The slot picks the query indices. The player pass uses 6 + slot, here 8, and entity
        // category k uses 9 + 3 * k + slot, here 11, 14, 17 and 20. Changing the slot changes the
        // expected texts throughout.
        frame.frameSlot = 2;
        list.heapNames = {{0x100000, "main"}};
    }

    // Creates the uploaded model and the snapshot entry under the same id. The default position
    // lies inside the box frustum, so the player starts to fade in on the first pass.
    UiNearbyPlayer& addPlayer(std::uint32_t id, UiVector3 position = {0, 0, 10})
    {
        playerModels[id].model = Character(id);
        UiNearbyPlayer& p = players[id];
        p.state.characterId = id;
        p.state.position = position;
        return p;
    }
    // Kind 0 is a monster, kind 1 an NPC, and kRiderEntityKind another player. Placement and spawn
    // get the same position; a test that moves one of them has to decide whether the other should
    // follow.
    RenderedEntity& addEntity(std::uint8_t kind, std::uint32_t id, std::uint32_t currentMotion)
    {
        RenderedEntity& e = entities[{kind, id}];
        e.model = Character(id);
        e.motion.current = currentMotion;
        e.placement.position = {0, 0, 10};
        e.spawn.position = {0, 0, 10};
        e.modelHeight = 2;
        return e;
    }
    RenderedEntity& entity(std::uint8_t kind, std::uint32_t id) { return entities[{kind, id}]; }
    // Runs one frame of the player pass. Fades, counters and pending flags carry over between
    // calls, so several calls stand for successive frames.
    void players1() { DrawNearbyPlayers(renderer, list, snapshot, frame, motion, scene, actors); }
    void entities1() { DrawNearbyEntities(renderer, list, snapshot, frame, actors, motion, scene); }
};

// The second argument of StepActorFade says where the actor is: -1 inside, 1 beyond the far plane,
// 2 outside a side plane. Beyond the far plane the actor stays visible until its fade runs out,
// while leaving through a side hides it at once.
TEST(ActorFade, FarPlaneFadesAndSidePlanesCutAtOnce)
{
    ActorFade fade{1.0f, true};
    for (int i = 0; i < 9; ++i)
    {
        StepActorFade(fade, 1, 0.1f); // beyond the far plane
        EXPECT_TRUE(fade.visible) << i;
    }
    // Nine steps of 0.1 from 1.0 leave about 0.1, with rounding error. The tenth must reach
    // exactly 0, which is why the check below uses equality.
    EXPECT_NEAR(0.1f, fade.fade, 1e-5f);
    StepActorFade(fade, 1, 0.1f);
    EXPECT_FALSE(fade.visible);
    EXPECT_EQ(0.0f, fade.fade);

    StepActorFade(fade, -1, 0.25f);
    EXPECT_TRUE(fade.visible);
    EXPECT_EQ(0.25f, fade.fade);
    StepActorFade(fade, 2, 0.25f); // out through a side: gone while the fade still grows
    EXPECT_FALSE(fade.visible);
    EXPECT_EQ(0.5f, fade.fade);
    // A step far larger than the remaining range must stop at 1, so a long frame cannot push the
    // fade past full.
    StepActorFade(fade, -1, 5.0f);
    EXPECT_EQ(1.0f, fade.fade);
}

// Alphas are whole bytes divided by 255, with the fraction cut off: a fade of 0.5 gives 127.5,
// hence 127.
TEST(ActorFade, Alphas)
{
    struct PlayerCase
    {
        float fade;
        bool translucent;
        float alpha;
    };
    // A translucent player is held at 100 while the fade is above 0.4. At 0.4 the fade's own byte
    // is used, 0.4 * 255 = 102, so the alpha is slightly higher there than at 0.41.
    for (const PlayerCase& c : {PlayerCase{1.0f, false, 1.0f}, PlayerCase{1.0f, true, 100 / 255.0f},
                                PlayerCase{0.41f, true, 100 / 255.0f}, PlayerCase{0.4f, true, 102 / 255.0f},
                                PlayerCase{0.5f, false, 127 / 255.0f}, PlayerCase{0.0f, false, 0.0f}})
        EXPECT_FLOAT_EQ(c.alpha, NearbyPlayerAlpha(c.fade, c.translucent)) << c.fade << c.translucent;

    struct EntityCase
    {
        float fade;
        std::uint8_t byte;
        float alpha;
    };
    // The result is the smaller of the fade's byte and the entity's own, not their product: fade
    // 0.3 with byte 128 gives 76, where a product would give 38. A byte of 0 counts as no override
    // and leaves a fully faded-in entity opaque.
    for (const EntityCase& c :
         {EntityCase{1.0f, 128, 128 / 255.0f}, EntityCase{0.3f, 128, 76 / 255.0f}, EntityCase{1.0f, 0, 1.0f},
          EntityCase{1.0f, 255, 1.0f}, EntityCase{0.6f, 255, 153 / 255.0f}})
        EXPECT_FLOAT_EQ(c.alpha, EntityAlpha(c.fade, c.byte)) << c.fade << int(c.byte);

    // The first argument is true for an NPC. Motions 0 and 1 count as moving, so the four
    // categories are standing NPC, standing monster, moving monster and moving NPC, in that order.
    EXPECT_EQ(0u, EntityCategory(true, 5));
    EXPECT_EQ(1u, EntityCategory(false, 5));
    EXPECT_EQ(2u, EntityCategory(false, 1));
    EXPECT_EQ(3u, EntityCategory(true, 0));
}

// An NPC can be drawn when its current motion is held and, if a change is pending, the pending one
// too. A failed check may also alter the state, by asking for motion 6 as a fallback and
// restarting the timer.
TEST(NpcReadiness, MotionUsableAndPlacementReady)
{
    std::set<std::uint32_t> held{0, 1, 5};
    const std::function<bool(std::uint32_t)> holds = [&](std::uint32_t m) { return held.count(m) != 0; };

    EntityMotionState state{5, {true, 1}, 2.0f};
    EXPECT_TRUE(NpcMotionUsable(state, holds));
    EXPECT_EQ(2.0f, state.timer);

    state = {7, {}, 2.0f}; // the current motion is missing: ask for 6
    EXPECT_FALSE(NpcMotionUsable(state, holds));
    EXPECT_TRUE(state.pending.active);
    EXPECT_EQ(6u, state.pending.motion);
    EXPECT_EQ(0.0f, state.timer);

    // The current motion 5 is held, so it is the missing 9 that fails the check. The request must
    // survive, or the NPC would forget the change it is waiting for.
    state = {5, {true, 9}, 1.0f}; // the pending motion is missing: a pending change stays
    EXPECT_FALSE(NpcMotionUsable(state, holds));
    EXPECT_EQ(9u, state.pending.motion);

    state = {6, {}, 1.0f}; // already in 6: nothing more to ask
    EXPECT_FALSE(NpcMotionUsable(state, holds));
    EXPECT_FALSE(state.pending.active);
    // An empty predicate is a caller's mistake and throws, instead of being taken as a motion that
    // is not held.
    EXPECT_THROW(NpcMotionUsable(state, {}), std::logic_error);

    RenderedEntity npc;
    EXPECT_TRUE(NpcPlacementReady(npc, holds));
    // With firstValue set, both readiness values are needed: {1, 0} is refused and {1, 1}
    // accepted. The NPC with default values above passes without them.
    npc.spawn.firstValue = 3;
    npc.spawn.readiness = {1, 0};
    EXPECT_FALSE(NpcPlacementReady(npc, holds));
    npc.spawn.readiness = {1, 1};
    EXPECT_TRUE(NpcPlacementReady(npc, holds));
    npc.spawn.moving = true;
    EXPECT_FALSE(NpcPlacementReady(npc, holds)); // no navigation placement
    npc.navigation = EntityPlacement{};
    EXPECT_TRUE(NpcPlacementReady(npc, holds));
    // The NPC is still marked as moving and has its navigation placement, so losing motion 1 is
    // what makes it unready.
    held.erase(1);
    EXPECT_FALSE(NpcPlacementReady(npc, holds));
}

// The query is recorded and left pending even with no players, while the expectation stays false.
// The reader can then tell a zero result with nothing drawn from a zero result for players that
// were drawn.
TEST(NearbyPlayers, QueryOfTheFrameSlotAndItsExpectation)
{
    Fixture f;
    f.motionEvents.push_back({5, 0});
    f.players1();
    EXPECT_EQ((Calls{"beginQuery 8", "endQuery 8", "resolve 8 1 at 64"}), f.list.queries());
    EXPECT_TRUE(f.visibility.pending[8]);
    EXPECT_FALSE(f.visibility.expected[8]);
    EXPECT_EQ(0u, f.drawnPlayerFrames);
    // The pass empties the event list even when there was no player to use the events.
    EXPECT_TRUE(f.motionEvents.empty());

    f.addPlayer(5);
    f.addPlayer(6).hidden = true;
    f.list.calls.clear();
    f.players1();
    EXPECT_TRUE(f.visibility.expected[8]);
    EXPECT_EQ(1u, f.drawnPlayerFrames);
    EXPECT_EQ(1u, f.playerStates.size()); // the hidden player is not considered
    // The draws sit inside the query.
    const auto begin = std::find(f.list.calls.begin(), f.list.calls.end(), "beginQuery 8");
    const auto end = std::find(f.list.calls.begin(), f.list.calls.end(), "endQuery 8");
    // One visible player makes two indexed draws. Counting between the begin and end marks shows
    // they are measured by the query, not just present somewhere in the frame.
    EXPECT_EQ(2,
              std::count_if(begin, end, [](const std::string& c) { return c.rfind("drawIndexed", 0) == 0; }));
}

TEST(NearbyPlayers, FadeOutBeyondTheFarPlaneDrawsTranslucent)
{
    Fixture f;
    f.addPlayer(5, {0, 0, 10});
    // Four steps of 0.25 fill the fade exactly, with no rounding error, so the equality check
    // below is sound.
    f.frame.dt = 0.25f;
    for (int i = 0; i < 4; ++i)
        f.players1();
    EXPECT_EQ(1.0f, f.playerStates[5].fade.fade);

    f.players[5].state.position = {0, 0, 60}; // beyond the far plane
    f.list.calls.clear();
    f.players1();
    // One step out takes the fade from 1 to 0.75, and 0.75 * 255 = 191.25 is cut to 191.
    EXPECT_EQ(1u, f.list.count("scene modelShadow " + std::to_string(191 / 255.0f)));
    EXPECT_EQ(2u, f.list.count("drawIndexed"));
    // These three steps take the fade from 0.75 to 0. The log is then cleared so that the next
    // frame, with the player fully gone, is checked alone.
    for (int i = 0; i < 3; ++i)
        f.players1();
    f.list.calls.clear();
    f.players1();
    EXPECT_FALSE(f.playerStates[5].fade.visible);
    EXPECT_EQ(0u, f.list.count("drawIndexed"));
    EXPECT_EQ(0u, f.list.count("scene modelShadow"));

    f.players[5].state.position = {500, 0, 10}; // out through a side plane
    f.players1();
    // The player is back within the far distance, so the fade grows again from 0 to 0.25, yet the
    // side plane keeps it hidden.
    EXPECT_EQ(0.25f, f.playerStates[5].fade.fade);
    EXPECT_FALSE(f.playerStates[5].fade.visible);
}

// A counter that differs from the last one seen starts a jump, emote or sit/stand change, and the
// pass throws if the motion for it is not held. Sit target 1 needs motion 10 and target 0 needs
// motion 11.
TEST(NearbyPlayers, CountersNeedTheirMotions)
{
    struct Case
    {
        std::function<void(UiNearbyPlayer&)> change;
        std::uint32_t missing;
        const char* text;
    };
    const Case cases[] = {
        {[](UiNearbyPlayer& p) { ++p.state.jumpCounter; }, 8,
         "Nearby player lacks the original source jump animation"},
        {[](UiNearbyPlayer& p)
         {
             ++p.state.emoteCounter;
             p.state.emoteId = 44;
         },
         44, "Nearby player lacks the original emote animation"},
        {[](UiNearbyPlayer& p)
         {
             ++p.state.sitStandCounter;
             p.state.sitStandTarget = 1;
         },
         10, "Nearby player lacks the original sit/stand animation"},
        {[](UiNearbyPlayer& p)
         {
             ++p.state.sitStandCounter;
             p.state.sitStandTarget = 0;
         },
         11, "Nearby player lacks the original sit/stand animation"},
    };
    for (const Case& c : cases)
    {
        Fixture f;
        f.addPlayer(5);
        f.players1(); // the first frame takes the counters as they are
        c.change(f.players[5]);
        // Motion 44 was not held to begin with, so erasing it changes nothing; for the other cases
        // the erase is what makes the motion missing.
        f.motion.motions.erase(c.missing);
        EXPECT_EQ(c.text, test::ThrownText([&] { f.players1(); }));
    }

    Fixture f;
    UiNearbyPlayer& p = f.addPlayer(5);
    f.players1();
    // Mounting switches off the jump only. The sit/stand change further down is still taken up
    // while mounted, storing motion 10 and setting the sit state.
    p.state.mounted = true;
    ++p.state.jumpCounter; // a rider needs no jump motion
    f.motion.motions.erase(8);
    f.list.calls.clear();
    EXPECT_NO_THROW(f.players1());
    EXPECT_EQ(0u, f.list.count("store 8"));
    ++p.state.sitStandCounter;
    p.state.sitStandTarget = 1;
    f.list.calls.clear();
    f.players1();
    EXPECT_EQ(1u, f.list.count("store 10"));
    EXPECT_EQ(kSitDownState, f.playerStates[5].motion.sitState);
}

// Without motion 9 a seated figure is skipped quietly, with no throw and no expectation. Once the
// motion arrives, the same figure is drawn on the next frame and sets the expectation although
// there are no nearby players.
TEST(NearbyPlayers, SeatedFiguresNeedMotionNineAndCountForTheQuery)
{
    Fixture f;
    f.seatedFigures[9].model = Character(9);
    f.motion.motions.erase(9);
    f.players1();
    EXPECT_EQ(0u, f.list.count("drawIndexed"));
    EXPECT_FALSE(f.visibility.expected[8]);

    f.motion.motions.insert(9);
    f.list.calls.clear();
    f.players1();
    EXPECT_EQ(2u, f.list.count("drawIndexed"));
    EXPECT_EQ(1u, f.list.count("scene entityShadow kind 2"));
    EXPECT_TRUE(f.visibility.expected[8]);
}

// An empty world still records one query per category, so the results for this slot are renewed
// and do not keep an older frame's values.
TEST(NearbyEntities, FourSubPassesAlwaysRecordTheirQueries)
{
    Fixture f;
    f.entities1();
    EXPECT_EQ((Calls{"beginQuery 11", "endQuery 11", "resolve 11 1 at 88", "beginQuery 14", "endQuery 14",
                     "resolve 14 1 at 112", "beginQuery 17", "endQuery 17", "resolve 17 1 at 136",
                     "beginQuery 20", "endQuery 20", "resolve 20 1 at 160"}),
              f.list.queries());
    for (std::uint32_t k = 0; k < 4; ++k)
    {
        EXPECT_TRUE(f.visibility.pending[EntityResultIndex(k, 2)]);
        EXPECT_FALSE(f.visibility.expected[EntityResultIndex(k, 2)]);
    }
}

TEST(NearbyEntities, CategoriesReadinessAndMisses)
{
    Fixture f;
    f.addEntity(0, 1, 30);           // standing monster: category 1
    f.addEntity(0, 2, 1);            // moving monster: category 2
    f.addEntity(1, 3, 0);            // moving NPC: category 3
    f.addEntity(1, 4, 7).alpha = 10; // standing NPC without motion 7: a miss
    f.addEntity(0, 5, 77);           // monster without its current motion: skipped
    f.addEntity(0, 6, 30).removed = true;
    // A full second completes the fade in one frame, so a missing draw here comes from readiness
    // or removal and not from a fade still under way.
    f.frame.dt = 1.0f;
    f.entities1();
    // The only standing NPC lacks its motion, so category 0 has nothing drawn and expects nothing,
    // though its query is still recorded.
    EXPECT_FALSE(f.visibility.expected[EntityResultIndex(0, 2)]);
    EXPECT_TRUE(f.visibility.expected[EntityResultIndex(1, 2)]);
    EXPECT_TRUE(f.visibility.expected[EntityResultIndex(2, 2)]);
    EXPECT_TRUE(f.visibility.expected[EntityResultIndex(3, 2)]);
    EXPECT_EQ((std::array<std::uint64_t, 4>{0, 1, 1, 1}), f.drawnEntityFrames);
    // A miss is counted on the entity, and the readiness check leaves a request for motion 6,
    // which the next frames can act on.
    EXPECT_EQ(1u, f.entity(1, 4).missCount);
    EXPECT_EQ(6u, f.entity(1, 4).motion.pending.motion);
    EXPECT_EQ(3u, f.list.count("drawIndexed"));
    // A monster's motion goes to its uploaded model once per change.
    EXPECT_EQ(2u, f.list.count("apply motion"));
    // The cache key is the id with the top bit set, so monster 1 becomes 0x80000001. The cached
    // value is the motion last applied, and an equal value skips the upload on the second pass.
    EXPECT_EQ(1u, f.list.count("apply motion " + std::to_string(0x80000001u)));
    EXPECT_EQ(30u, f.motionCache[0x80000001u]);
    f.list.calls.clear();
    f.entities1();
    EXPECT_EQ(0u, f.list.count("apply motion"));
    // Each draw sits inside its category's query.
    const auto begin = std::find(f.list.calls.begin(), f.list.calls.end(), "beginQuery 14");
    const auto end = std::find(f.list.calls.begin(), f.list.calls.end(), "endQuery 14");
    EXPECT_EQ(1,
              std::count_if(begin, end, [](const std::string& c) { return c.rfind("drawIndexed", 0) == 0; }));
}

TEST(NearbyEntities, AnotherPlayersMountLeapsWhileItsRiderIsInTheAir)
{
    // A mount whose clips 0, 6 (its loops) and 2 (its leap) are one still bone each.
    const auto mountClips = []
    {
        auto clip = std::make_shared<CharacterAnimation>();
        clip->lastFrame = 20;
        clip->keyLead = 1;
        AnimationBone bone;
        bone.parent = -1;
        clip->bones.push_back(bone);
        auto table = std::make_shared<CharacterActionTable>();
        for (const std::int32_t id : {0, 2, 6})
            table->add(id, {"clip", id == 2 ? kActionHoldsLastFrame : kActionLoops, id}, clip);
        return table;
    };
    for (const bool jumping : {false, true})
    {
        Fixture f;
        MountModelSet mounts;
        // The mount is found under the rider's own id, 9, so the two numbers must match for the
        // rider to have a mount.
        MountModelEntry& mount = mounts.entries[9];
        mount.model = std::make_shared<UploadedEntityModel>();
        mount.model->actions = mountClips();
        mount.motion.motion = kMonsterMotionIdle;
        f.renderer.mounts = &mounts;
        RenderedEntity& rider = f.addEntity(kRiderEntityKind, 9, 19);
        rider.navigation = rider.placement;
        rider.riderJump = jumping;
        f.entities1();
        // In the air the mount changes to motion 2; otherwise it stays in the idle motion it was
        // given above.
        EXPECT_EQ(jumping ? 2 : kMonsterMotionIdle, mounts.entries.at(9).motion.motion) << jumping;
    }
}

// Another player stands at its body size; a monster at the same place keeps its model's size.
TEST(NearbyEntities, OtherPlayersStandAtTheirBodySize)
{
    Fixture f;
    RenderedEntity& player = f.addEntity(kRiderEntityKind, 9, 19);
    // Body size counts in hundredths above normal: 4 gives a factor of 1 + 0.04 = 1.04.
    player.model->bodySize = 4;
    RenderedEntity& monster = f.addEntity(0, 1, 19);
    f.entities1();
    const Matrix4& scaled = player.model->model.world;
    const Matrix4& plain = monster.model->model.world;
    // Only the upper 3 by 3 part may grow. The last row holds the position, and scaling it would
    // move the player away from its place as well as enlarge it.
    for (std::size_t row = 0; row < 4; ++row)
        for (std::size_t column = 0; column < 4; ++column)
            EXPECT_FLOAT_EQ(row < 3 && column < 3 ? plain[row][column] * 1.04f : plain[row][column],
                            scaled[row][column])
                << row << "," << column;
}

// The player's choice to hide other players' capes (the snapshot's hide option) leaves their
// cape meshes out; a monster's and the renderer's own cape option are untouched.
TEST(NearbyEntities, OtherPlayersCapesHideByThePlayersChoice)
{
    for (const std::uint8_t hide : {std::uint8_t{0}, kHideCapes, std::uint8_t(kHideWings | kHidePets)})
    {
        Fixture f;
        f.drawing.cloakOption = true;
        f.addEntity(kRiderEntityKind, 9, 19).model->model.meshes[0].cloak = true;
        f.addEntity(0, 1, 19).model->model.meshes[0].cloak = true;
        f.snapshot.crowdHide = hide;
        // The pass reads the hide option from its frame, so it is taken from the snapshot through
        // the same function that builds real frames.
        f.frame.crowdHide = NearbyActorFrameOf(f.snapshot, ScenePassFrame{}).crowdHide;
        f.entities1();
        // The monster's cape and the player's cape are one draw apiece, so hiding other players'
        // capes leaves one. The wing and pet options must not affect the count.
        EXPECT_EQ(hide == kHideCapes ? 1u : 2u, f.list.count("drawIndexedInstanced 10 0 0")) << int(hide);
        EXPECT_TRUE(f.drawing.cloakOption);
    }
    // A hidden cloth cape is handed the switch too: it starts again from its rest when shown.
    Fixture f;
    f.drawing.cloakOption = true;
    auto cloth = std::make_shared<CloakState>();
    std::vector<std::uint8_t> ringBytes(64);
    cloth->indexCount = 6;
    cloth->ring = std::make_shared<CloakVertexRing>();
    // The ring holds a bare pointer to these bytes and does not own them, so the vector has to
    // live until the pass is done.
    cloth->ring->mapped = ringBytes.data();
    f.addEntity(kRiderEntityKind, 9, 19).model->cloak = cloth;
    f.snapshot.crowdHide = kHideCapes;
    f.frame.crowdHide = NearbyActorFrameOf(f.snapshot, ScenePassFrame{}).crowdHide;
    f.entities1();
    EXPECT_TRUE(cloth->resetPending);
}

TEST(NearbyEntities, AlphaByteAndShadowRecords)
{
    Fixture f;
    RenderedEntity& monster = f.addEntity(0, 1, 30);
    monster.alpha = 128;
    monster.templateValue = 55;
    // The spawn position alone is moved; the placement stays where addEntity put it.
    f.addEntity(1, 2, 30).spawn.position = {3, 0, 10};
    f.snapshot.localPlayer.position = {0, 0, 6};
    f.frame.dt = 1.0f;
    f.actors.shadowKind = 1;
    f.entities1();
    // The fade is full after one second, so the smaller byte, 128, decides the alpha.
    EXPECT_EQ(1u, f.list.count("scene modelShadow " + std::to_string(128 / 255.0f)));
    ASSERT_EQ(2u, f.shadows.size());
    EXPECT_EQ(0.5f, f.shadows[0].radius); // the NPC's sub-pass (category 0) comes first
    EXPECT_EQ(0.3f, f.shadows[1].radius);
    EXPECT_FALSE(f.shadows[1].large);
    ASSERT_EQ(2u, f.actors.casters.size());
    // Caster kinds are numbered the other way round from entity kinds: the NPC, entity kind 1, is
    // reported as 0, and the monster, entity kind 0, as 1.
    EXPECT_EQ(0, f.actors.casters[0].kind);
    EXPECT_EQ(1, f.actors.casters[1].kind);
    EXPECT_EQ(55, f.actors.casters[1].templateValue);
    // The monster stands at z = 10 and the local player at z = 6, which makes the distance 4.
    EXPECT_EQ(4.0f, f.actors.casters[1].distance);

    f.shadows.clear();
    f.actors.shadowKind = 2;
    f.entity(1, 2).motion.current = kDeadEntityMotion; // a dead-looking motion casts none
    f.entities1();
    ASSERT_EQ(1u, f.shadows.size());
    // Kind 2 makes a large shadow, which also carries the model and the heap needed to draw the
    // actor's shape.
    EXPECT_TRUE(f.shadows[0].large);
    EXPECT_EQ(monster.model, f.shadows[0].model);
    EXPECT_EQ(&f.heap, f.shadows[0].heap);
}

// An emote (motion 116 on) takes a projected shadow away altogether; a round one stays.
TEST(NearbyEntities, AnEmoteTakesAwayAProjectedShadowButNotARoundOne)
{
    struct Case
    {
        std::uint8_t kind;
        std::uint32_t motion;
        std::size_t shadows;
    };
    for (const Case& c : {Case{2, 116, 0}, Case{1, 116, 1}, Case{2, 30, 1}})
    {
        Fixture f;
        f.addEntity(kRiderEntityKind, 7, c.motion);
        f.actors.shadowKind = c.kind;
        f.entities1();
        ASSERT_EQ(c.shadows, f.shadows.size()) << int{c.kind} << " in motion " << c.motion;
        if (c.shadows != 0)
        {
            EXPECT_EQ(c.kind == 2, f.shadows[0].large);
        }
    }
}

// The own character stands on a round shadow here (the test model carries no skin points); an
// emote takes a shadow of the projected kind away, which dungeons do not cast; translucency and
// riding (the mount's shadow stands for the rider) leave none.
// Entities with the same action table, clip, clip time and blend share one pose of the hook;
// any difference to the bit (-0 is not 0), another table or another blend makes its own, and
// the blend timer counts only while blending. The next pass takes up the poses of the last
// (one pass back only), and a table the memo still holds cannot come back at its address.
TEST(EntityPoses, ShareThePoseOfTheSameClipFrame)
{
    struct CountingActors : NearbyActorHooks
    {
        std::vector<std::uint32_t> asked;
        void poseEntityInto(const RenderedEntity& e, Pose& pose) override
        {
            asked.push_back(e.motion.current);
            // Marks a pose with its running number in the first matrix element, so a test can tell
            // which call to the hook produced it.
            pose = {Matrix4{{{static_cast<float>(asked.size()), 0, 0, 0}}}};
        }
    } hooks;
    const auto tableA = std::make_shared<CharacterActionTable>();
    const auto tableB = std::make_shared<CharacterActionTable>();
    const auto entity = [](const std::shared_ptr<CharacterActionTable>& table, std::uint32_t current,
                           float time, bool blending, std::uint32_t next, float timer)
    {
        RenderedEntity e;
        // Each entity gets its own model and shares just the table, which shows that poses are
        // matched by action table and not by model.
        e.model = std::make_shared<UploadedCharacterModel>();
        e.model->actions = table;
        e.motion.current = current;
        e.motionTime = time;
        e.motion.pending = {blending, next};
        e.motion.timer = timer;
        return e;
    };
    struct Case
    {
        RenderedEntity entity;
        float pose; // the hook's answer it gets: the n-th pose made
    };
    const Case cases[] = {
        {entity(tableA, 1, 4.5f, false, 0, 0), 1},
        {entity(tableA, 1, 4.5f, false, 7, 3), 1}, // not blending: the pending motion and timer do not count
        {entity(tableA, 1, -0.0f, false, 0, 0), 2},
        {entity(tableA, 1, 0.0f, false, 0, 0), 3},
        {entity(tableB, 1, 4.5f, false, 0, 0), 4},
        {entity(tableA, 2, 4.5f, false, 0, 0), 5},
        {entity(tableA, 1, 4.5f, true, 3, 1), 6},
        {entity(tableA, 1, 4.5f, true, 3, 2), 7},
        {entity(tableA, 1, 4.5f, true, 4, 2), 8},
        {entity(tableA, 1, 4.5f, true, 3, 1), 6},
        {entity(tableB, 1, 4.5f, false, 0, 0), 4},
    };
    EntityPoseMemo memo;
    for (const Case& c : cases)
    {
        const Pose& pose = memo.poseOf(c.entity, hooks);
        ASSERT_EQ(1u, pose.size());
        EXPECT_EQ(c.pose, pose[0][0][0]) << c.entity.motion.current << " " << c.entity.motionTime;
    }
    EXPECT_EQ(8u, memo.made());
    EXPECT_EQ(8u, hooks.asked.size());

    // The next pass takes up the last pass's poses without asking the hook; one it did not
    // ask for is gone the pass after.
    memo.clear();
    // Cases 2 and 6 are carried over with their old numbers and nothing new is made. Case 0 is
    // left out on purpose, so the following pass has to make it again as the ninth pose.
    EXPECT_EQ(2.0f, memo.poseOf(cases[2].entity, hooks)[0][0][0]);
    EXPECT_EQ(6.0f, memo.poseOf(cases[6].entity, hooks)[0][0][0]);
    EXPECT_EQ(2.0f, memo.poseOf(cases[2].entity, hooks)[0][0][0]);
    EXPECT_EQ(0u, memo.made());
    memo.clear();
    EXPECT_EQ(2.0f, memo.poseOf(cases[2].entity, hooks)[0][0][0]);
    EXPECT_EQ(9.0f, memo.poseOf(cases[0].entity, hooks)[0][0][0]);
    EXPECT_EQ(1u, memo.made());
    {
        // A table that left the world stays alive while a kept pose names it.
        const std::weak_ptr<const CharacterActionTable> gone = [&]
        {
            RenderedEntity e = entity(std::make_shared<CharacterActionTable>(), 1, 4.5f, false, 0, 0);
            memo.poseOf(e, hooks);
            return std::weak_ptr<const CharacterActionTable>(e.model->actions);
        }();
        // The entity is gone by now, so the memo alone keeps the table alive. Were it freed, a new
        // table could get the same address and be given the old table's pose. The first clear
        // keeps it as last pass's pose, and the second lets it go.
        EXPECT_FALSE(gone.expired());
        memo.clear();
        EXPECT_FALSE(gone.expired());
        memo.clear();
        EXPECT_TRUE(gone.expired());
    }

    // Many keys at once (past the first room) keep their poses apart.
    memo.clear();
    memo.clear();
    hooks.asked.clear();
    // The first round makes 300 poses. The second must find them again with the right numbers, so
    // the hook is still asked just 300 times.
    for (int round = 0; round < 2; ++round)
        for (std::uint32_t i = 0; i < 300; ++i)
            EXPECT_EQ(static_cast<float>(i + 1),
                      memo.poseOf(entity(tableA, i, 1.0f, false, 0, 0), hooks)[0][0][0])
                << i;
    EXPECT_EQ(300u, hooks.asked.size());
}

TEST(OwnCharacterShadow, EmotesTranslucencyAndRidingTakeItAway)
{
    struct Case
    {
        const char* name;
        std::uint32_t motion;
        bool dungeon;
        std::uint8_t translucencyLevel;
        bool mounted;
        bool shadow;
        // Set only where an emote takes the shadow away, not for translucency or riding, so a
        // caller can tell these reasons apart.
        bool withheld;
    };
    for (const Case& c : {Case{"standing", 19, false, 0, false, true, false},
                          Case{"emote", 116, false, 0, false, false, true},
                          Case{"emote in a dungeon", 116, true, 0, false, true, false},
                          Case{"translucent", 19, false, 2, false, false, false},
                          Case{"riding", 19, false, 0, true, false, false}})
    {
        LocalCharacterPassState own;
        own.characterModels[0] = Character(1);
        own.localMotion.motionId = c.motion;
        own.localMotion.mounted = c.mounted;
        UiLocalPlayer player;
        player.position = {1, 2, 3};
        player.translucencyLevel = c.translucencyLevel;
        // Starts as true so the cases expecting false show that the function writes the flag
        // itself.
        bool withheld = true;
        const std::optional<ProjectedShadow> shadow = OwnCharacterShadow(player, own, c.dungeon, withheld);
        EXPECT_EQ(c.shadow, shadow.has_value()) << c.name;
        EXPECT_EQ(c.withheld, withheld) << c.name;
        if (shadow)
        {
            EXPECT_EQ(0.3f, shadow->radius) << c.name;
            EXPECT_EQ(2.0f, shadow->centre[1]) << c.name;
        }
    }
}

// With no buffer to resolve into, the query calls are left out altogether. A pending flag set here
// would make a later frame wait for a result that was not written.
TEST(NearbyActors, WithoutTheReadbackBufferNothingIsQueriedOrLeftPending)
{
    Fixture f;
    f.visibility.buffer.reset();
    f.addPlayer(5);
    f.addEntity(0, 1, 30);
    f.frame.dt = 1.0f;
    f.players1();
    f.entities1();
    EXPECT_TRUE(f.list.queries().empty());
    EXPECT_EQ(2u + 1u, f.list.count("drawIndexed")); // the actors are drawn all the same
    for (const bool pending : f.visibility.pending)
        EXPECT_FALSE(pending);
}

TEST(NearbyEntities, WithoutACullingFrustumEveryEntityIsVisible)
{
    Fixture f;
    f.renderer.cullingFrustum = nullptr;
    // Far beyond the box's far end at 50, so the entity would be hidden if a frustum were still
    // applied.
    f.addEntity(0, 1, 30).placement.position = {0, 0, 5000};
    f.frame.dt = 0.5f;
    f.entities1();
    EXPECT_EQ(1u, f.list.count("drawIndexed"));
    EXPECT_TRUE(f.entity(0, 1).fade.visible);
}

TEST(NearbyActors, OverTheRendererItsMapsQueriesAndCounters)
{
    SceneRenderer renderer;
    test::FakeHeap heap{0x100000};
    renderer.gpu().quad.descriptors = {&heap, 1, &heap};
    renderer.gpu().pipelines =
        std::make_unique<PipelineVariants>([](const PipelineVariant&) { return test::NamedPipelineTable(); });
    renderer.gpu().pipelines->updatePipelines(1);
    renderer.gpu().characterQueries = std::make_unique<FakeQueries>();
    renderer.gpu().visibility.buffer = std::make_unique<FakeBuffer>(168);
    // Set in the frame state and not on a nearby-actor renderer, because DrawNearbyActors has to
    // gather its inputs from the scene renderer.
    renderer.frameState().cullingFrustum = BoxFrustum();
    renderer.actorPass().playerModels[5].model = Character(5);
    renderer.actorPass().nearbyEntities[{1, 9}].model = Character(9);
    renderer.actorPass().nearbyEntities[{1, 9}].motion.current = 30;
    renderer.localCharacterPass().localMotion.motionEvents.push_back({5, 0});
    UiFrameSnapshot snapshot;
    snapshot.nearbyPlayers[5].state.characterId = 5;
    snapshot.nearbyPlayers[5].state.position = {0, 0, 10};
    ScenePassFrame frame;
    frame.frameSlot = 1;
    frame.dt = 1.0f;

    QueryList list;
    FakeMotion motion{list};
    FakeScene scene{list};
    FakeActors actors{list};
    DrawNearbyActors(renderer, list, snapshot, frame, motion, scene, actors);
    // Slot 1 gives player query 7 and entity queries 10, 13, 16 and 19, with the player pass
    // first. Offsets are again eight times the index.
    EXPECT_EQ(
        (Calls{"beginQuery 7", "endQuery 7", "resolve 7 1 at 56", "beginQuery 10", "endQuery 10",
               "resolve 10 1 at 80", "beginQuery 13", "endQuery 13", "resolve 13 1 at 104", "beginQuery 16",
               "endQuery 16", "resolve 16 1 at 128", "beginQuery 19", "endQuery 19", "resolve 19 1 at 152"}),
        list.queries());
    EXPECT_EQ(1u, renderer.actorPass().drawnNearbyPlayers);
    // The one entity is a standing NPC, so just category 0 counts a drawn frame.
    EXPECT_EQ((std::array<std::uint64_t, 4>{1, 0, 0, 0}), renderer.actorPass().drawnEntities);
    EXPECT_TRUE(renderer.localCharacterPass().localMotion.motionEvents.empty());
    EXPECT_EQ(1u, renderer.actorPass().nearbyPlayerStates.count(5));
}

} // namespace
} // namespace native
