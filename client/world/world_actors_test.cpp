// The main thread's actor pass over the test realm's actor scene: the frames go through the
// world routing into a WorldState exactly as the receive worker hands them on, and the pass
// then walks, animates and numbers the actors and steps the death dialog and the weather.

#include "client/world/world_actors.h"

#include "client/world/world_routing.h"
#include "client/world/world_session_for_tests.h"
#include "client/world/world_state.h"
#include "tools/realm/test_realm.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

namespace
{

using native::WorldPacket;

constexpr std::uint32_t kOwnId = 77;

std::vector<std::uint8_t> U32(std::uint32_t v)
{
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

// The motion facts of a model with every clip slot of `frames` frames, and the NPC rates of
// 2 units a second walking.
std::shared_ptr<const native::EntityMotionFacts> ModelFacts(std::int32_t kind, float frames = 30.0f)
{
    auto facts = std::make_shared<native::EntityMotionFacts>();
    for (auto& clip : facts->clipFrames)
        clip = frames;
    if (kind == native::kEntityNpc)
        facts->npcActor = native::NpcActor{8, 2, 0, 0, 2, 1000, u"Walker"};
    return facts;
}

struct Fixture
{
    native::testing::ScriptedWorldSession session;
    std::shared_ptr<native::WorldState> state =
        native::MakeWorldState(kOwnId, native::PlayerStatus{}, native::AuthoritativeInventory{});
    native::SocialRequestSettings social;
    native::WorldRoutingContext context{session, *state, social, kOwnId, 0};
    native::WorldActors actors;
    native::EntityModelRecords models;
    native::TerrainHeight ground = [](float, float) { return 0.0f; };
    std::uint32_t now = 1000;

    Fixture()
    {
        state->ownStatus.characterId = kOwnId;
        for (const WorldPacket& packet : realm::ActorWorldScene(kOwnId, 10, false))
            route(packet);
        // The realm's monsters are of type 1: a walk of 5 units a second at move speed 2.
        native::MonsterRecord gaits;
        gaits.walkStride = 5;
        gaits.walkPeriod = 1000;
        gaits.runStride = 10;
        gaits.runPeriod = 1000;
        actors.setMonsterDefinitions(std::make_shared<const std::vector<native::MonsterRecord>>(2, gaits));
        actors.useModels(&models);
    }
    // Every entity now shown has a model with the given clip length.
    void showModels(float frames = 30.0f)
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        for (const auto& [key, entity] : state->nearbyEntities.entities)
        {
            native::EntityModelRecord& record = models[key];
            record.modelKey = entity.serial;
            record.shown = true;
            record.motion = ModelFacts(key.first, frames);
        }
    }
    void route(const WorldPacket& packet) { native::RouteWorldPacket(packet, context); }
    void tick(float dt = 0.1f, std::optional<std::array<float, 3>> own = std::nullopt)
    {
        now += static_cast<std::uint32_t>(dt * 1000.0f);
        actors.ageNumbers(dt);
        actors.tick(*state, dt, now, ground, own);
    }
    // The world simulation update's share: the weather frames and the own level changes.
    void simulate()
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        for (const native::WeatherChange& frame : state->weatherChanges)
            actors.applyWeather(frame);
        for (const native::LevelChange& change : state->levelChanges)
            if (change.value == state->ownCharacterId)
                ownLevels.push_back(change.level);
        state->weatherChanges.clear();
        state->levelChanges.clear();
    }
    std::vector<std::uint16_t> ownLevels; // the own level changes handed over, in order
};

TEST(WorldActorsTest, ActorsFollowTheEntityTableAndWalkToTheirDestinations)
{
    Fixture f;
    f.showModels();
    f.tick();
    const auto& views = f.actors.actors();
    ASSERT_EQ(views.size(), f.state->nearbyEntities.entities.size());
    const native::ActorView& walker = views.at({native::kEntityMonster, 7001});
    EXPECT_TRUE(walker.moving);
    EXPECT_TRUE(walker.failure.empty()) << walker.failure;
    const native::ActorView& npc = views.at({native::kEntityNpc, 8001});
    EXPECT_TRUE(npc.failure.empty()) << npc.failure;
    EXPECT_TRUE(npc.moving);
    const native::ActorView& corpse = views.at({native::kEntityMonster, 7002});
    EXPECT_EQ(corpse.motion.mode, native::kMotionModeDead);

    for (int i = 0; i < 60; ++i)
        f.tick();
    const native::ActorView& arrived = f.actors.actors().at({native::kEntityMonster, 7001});
    EXPECT_FALSE(arrived.moving);
    EXPECT_EQ(arrived.monster.position[0], 26.0f);
    EXPECT_EQ(arrived.monster.position[2], 35.0f);
    EXPECT_EQ(arrived.motion.mode, native::kMotionModeIdle);
    EXPECT_EQ(f.actors.actors().at({native::kEntityNpc, 8001}).npc.position[0], 23.0f);
    // Corpses sink once their death clip has held for three seconds.
    EXPECT_GT(f.actors.actors().at({native::kEntityMonster, 7002}).sunk, 0.0f);

    // A removal drops the view; a spawn again under the same id starts a fresh one.
    f.route({0x0602, U32(7001)});
    f.tick();
    EXPECT_EQ(f.actors.actors().count({native::kEntityMonster, 7001}), 0u);
}

TEST(WorldActorsTest, HitPointLossesFloatUpAndFade)
{
    Fixture f;
    f.tick();
    std::vector<std::uint8_t> hit = U32(kOwnId);
    const std::vector<std::uint8_t> target = U32(7001);
    hit.insert(hit.end(), target.begin(), target.end());
    hit.insert(hit.end(), {15, 0, 0, 0, 0, 0});
    f.route({0x051B, hit});
    f.tick();
    ASSERT_EQ(f.actors.numbers().numbers.size(), 1u);
    const native::FloatingNumber first = f.actors.numbers().numbers[0];
    EXPECT_EQ(first.value, 15u);
    EXPECT_EQ(native::FloatingNumberQuads(first).size(), 2u);
    f.tick(0.5f);
    EXPECT_NEAR(f.actors.numbers().numbers[0].position[1], first.position[1] + 0.15f, 1e-5f);
    f.tick(0.6f);
    f.tick(0.1f);
    EXPECT_TRUE(f.actors.numbers().numbers.empty());

    // The own character's losses float over the given position.
    {
        std::lock_guard<std::mutex> lock(f.state->mutex);
        f.state->ownStatus.hp = 400;
    }
    f.tick(0.1f, std::array<float, 3>{1, 0, 1});
    {
        std::lock_guard<std::mutex> lock(f.state->mutex);
        f.state->ownStatus.hp = 350;
    }
    f.tick(0.1f, std::array<float, 3>{1, 0, 1});
    ASSERT_EQ(f.actors.numbers().numbers.size(), 1u);
    EXPECT_EQ(f.actors.numbers().numbers[0].value, 50u);
}

TEST(WorldActorsTest, CombatTextTakesTheLossesWhileItIsOn)
{
    Fixture f;
    f.actors.setCombatTextSettings(native::CombatTextSettings{});
    f.tick();
    auto hit = [&](std::uint32_t attacker, std::uint32_t amount)
    {
        std::vector<std::uint8_t> p = U32(attacker);
        const std::vector<std::uint8_t> target = U32(7001);
        p.insert(p.end(), target.begin(), target.end());
        p.insert(p.end(), {static_cast<std::uint8_t>(amount), 0, 0, 0, 0, 0});
        f.route({0x051B, p});
    };
    hit(kOwnId, 15);
    // A frame longer than a text's life (a busy machine) still shows the text it adds.
    f.tick(1.5f);
    EXPECT_TRUE(f.actors.numbers().numbers.empty());
    ASSERT_EQ(f.actors.combatTexts().used, 1u);
    const native::CombatTextEntry& text = f.actors.combatTexts().entries[0];
    EXPECT_EQ(text.event.amount, 15u);
    EXPECT_EQ(text.event.sourceKind, 1); // the player's own hit
    EXPECT_EQ(text.event.targetId, 7001u);
    // Another player's plain hit is not shown with the default "others" choice.
    hit(kOwnId + 1, 5);
    f.tick();
    EXPECT_EQ(f.actors.combatTexts().used, 1u);

    // The attack presentation's numbers come first; the same frame's loss is not shown again.
    native::PlacedHitNumber placed;
    placed.number = 9;
    placed.kind = 1;
    placed.entityId = 7001;
    placed.isMonster = true;
    placed.height = 1.5f;
    placed.context.ownerKind = 1;
    placed.context.ownerId = kOwnId;
    f.actors.addCombatHits({placed});
    hit(kOwnId, 9);
    f.tick();
    ASSERT_EQ(f.actors.combatTexts().used, 2u);
    EXPECT_EQ(f.actors.combatTexts().entries[1].event.critical, 1);

    // Switched off, the store empties and the older numbers are back.
    f.actors.setCombatTextSettings([] { native::CombatTextSettings off; off.enabled = false; return off; }());
    EXPECT_EQ(f.actors.combatTexts().used, 0u);
    hit(kOwnId, 4);
    f.tick();
    EXPECT_EQ(f.actors.numbers().numbers.size(), 1u);
}

TEST(WorldActorsTest, DeathDialogAsksWhetherAnOwnEffectBarsResurrection)
{
    // A character of identity 3 with no resurrection item: the dialog names the bar (10067)
    // only while an own effect bars resurrection, else it offers the plain return (10066).
    for (const bool blocked : {false, true})
    {
        Fixture f;
        int asked = 0;
        f.actors.setResurrectionBlock([&] { ++asked; return blocked; });
        f.state->ownStatus.identity = 3;
        f.route({0x0504, U32(kOwnId)});
        for (int i = 0; i < 31; ++i)
            f.tick();
        ASSERT_TRUE(f.actors.deathDialog().open) << blocked;
        EXPECT_EQ(asked, 1) << "asked once, when the dialog opens";
        EXPECT_EQ(f.actors.deathDialog().dialog, (native::ResurrectionDialog{2, blocked ? 10067u : 10066u}));
    }
}

// A resurrection item of the bags (use kind 37 or 113, groups 1 to 5, a stack that is not
// empty) offers its choice, which first asks to confirm; an own effect that bars items, or the
// item only worn or empty, gives the plain dialog.
TEST(WorldActorsTest, DeathDialogOffersTheBagsResurrectionItem)
{
    struct Case
    {
        std::size_t group;
        std::uint8_t count;
        bool blocked;
        native::ResurrectionDialog dialog;
        std::uint8_t itemKind;
    };
    const Case cases[] = {
        {2, 1, false, {5, 800}, 1},
        {2, 1, true, {2, 10067}, 0},
        {0, 1, false, {2, 10067}, 0},
        {2, 0, false, {2, 10067}, 0},
    };
    for (const Case& c : cases)
    {
        Fixture f;
        f.actors.setResurrectionBlock([&] { return c.blocked; });
        f.actors.setResurrectionItems(
            [](std::uint8_t type, std::uint8_t id) -> std::pair<char, bool> {
                return {type == 20 && id == 3 ? '%' : 'a', false};
            });
        {
            std::lock_guard<std::mutex> lock(f.state->mutex);
            f.state->inventory.initialized = true;
            native::InventoryItem& item = f.state->inventory.at(c.group, 5);
            item.occupied = true;
            item.type = 20;
            item.typeId = 3;
            item.count = c.count;
        }
        f.route({0x0504, U32(kOwnId)});
        for (int i = 0; i < 31; ++i)
            f.tick();
        ASSERT_TRUE(f.actors.deathDialog().open) << c.group << c.blocked;
        EXPECT_EQ(f.actors.deathDialog().dialog, c.dialog) << c.group << c.blocked;
        EXPECT_EQ(f.actors.deathDialog().itemKind, c.itemKind) << c.group << c.blocked;
        if (c.itemKind == 0)
            continue;
        // The item's button asks first (809); its confirmation sends choice 4.
        f.actors.pressDeathDialog(*f.state, 1, f.now);
        EXPECT_TRUE(f.state->outgoingPackets.empty());
        EXPECT_EQ(f.actors.deathDialog().dialog, (native::ResurrectionDialog{7, 809}));
        f.actors.pressDeathDialog(*f.state, 1, f.now);
        ASSERT_EQ(f.state->outgoingPackets.size(), 1u);
        EXPECT_EQ(f.state->outgoingPackets.back().payload.front(), 4);
    }
}

// In a union party that someone else leads the dialog also offers to wait for the leader.
TEST(WorldActorsTest, DeathDialogWaitsForTheUnionLeader)
{
    for (const std::uint32_t leader : {kOwnId, kOwnId + 1})
    {
        Fixture f;
        {
            std::lock_guard<std::mutex> lock(f.state->mutex);
            f.state->raidRoster.active = 1;
            f.state->raidRoster.leaderId = leader;
        }
        f.route({0x0504, U32(kOwnId)});
        for (int i = 0; i < 31; ++i)
            f.tick();
        ASSERT_TRUE(f.actors.deathDialog().open);
        EXPECT_EQ(f.actors.deathDialog().dialog.kind, leader == kOwnId ? 2 : 3) << leader;
    }
}

TEST(WorldActorsTest, DeathDialogOpensAfterItsDelayAndEndsWithResurrection)
{
    Fixture f;
    f.route({0x0504, U32(kOwnId)});
    f.tick();
    EXPECT_TRUE(f.state->ownStatus.dead);
    EXPECT_FALSE(f.actors.deathDialog().open);
    for (int i = 0; i < 29; ++i)
        f.tick();
    EXPECT_FALSE(f.actors.deathDialog().open) << "3.0 s is not yet past the delay";
    f.tick();
    EXPECT_TRUE(f.actors.deathDialog().open);
    EXPECT_EQ(f.actors.deathDialog().remainingSeconds(), 180);

    f.actors.pressDeathDialog(*f.state, 1, f.now);
    ASSERT_FALSE(f.state->outgoingPackets.empty());
    EXPECT_EQ(f.state->outgoingPackets.back().opcode, native::kOpcodeResurrectionRequest);
    EXPECT_EQ(f.actors.deathDialog().state, 3);

    std::vector<std::uint8_t> back = U32(kOwnId);
    back.insert(back.end(), {3, 0x10, 0, 0, 0});
    f.route({0x0551, back});
    f.tick();
    EXPECT_FALSE(f.state->ownStatus.dead);
    EXPECT_FALSE(f.actors.deathDialog().open);
    EXPECT_EQ(f.actors.deathDialog().state, 0);
    // Kind 3 stands on the ground (flat here): 0.9 above it, whatever the record's height.
    ASSERT_EQ(f.state->positionSets.size(), 1u);
    const native::PositionSet placed = f.state->positionSets.front();
    EXPECT_EQ(placed.opcode, 0x020B);
    EXPECT_EQ(placed.characterId, kOwnId);
    EXPECT_FLOAT_EQ(placed.y, 0.9f);

    // Another player comes back where the record says; a place that fails the check moves
    // nobody.
    auto record = [](std::uint32_t id, std::uint8_t kind, float x, float y, float z)
    {
        std::vector<std::uint8_t> p = U32(id);
        p.push_back(kind);
        p.insert(p.end(), {0, 0, 0, 0});
        for (float v : {x, y, z})
        {
            std::uint8_t b[4];
            std::memcpy(b, &v, 4);
            p.insert(p.end(), b, b + 4);
        }
        return WorldPacket{0x0551, p};
    };
    f.route(record(9001, 5, 41.0f, 7.0f, 50.0f));
    f.route(record(9003, 2, 99.0f, 7.0f, 99.0f));
    f.tick();
    EXPECT_EQ(f.state->nearbyCharacters.characters.at(9001).y, 7.0f);
    EXPECT_NE(f.state->nearbyCharacters.characters.at(9003).x, 99.0f);
}

TEST(WorldActorsTest, WeatherStartsAndStopsAndLevelsFollow)
{
    Fixture f;
    f.tick();
    f.simulate();
    EXPECT_EQ(f.ownLevels, (std::vector<std::uint16_t>{2})) << "the actor scene's level change";
    f.route({0x0451, {0, 1, 2}});
    f.tick();
    f.simulate();
    EXPECT_EQ(f.actors.weather(), (native::WeatherFrame{0, 1, 2}));
    native::WeatherEffects effects;
    effects.lists[4] = native::WeatherEffectList{};
    effects.apply(f.actors.weather());
    EXPECT_FALSE(effects.lists[4]->hidden);
    f.route({0x0451, {0, 5, 1}}); // an unknown kind changes nothing
    f.route({0x0451, {0, 0, 0}});
    f.tick();
    f.simulate();
    EXPECT_EQ(f.actors.weather().kind, 0);
    EXPECT_EQ(f.actors.weatherChanges(), 2u);
    effects.apply(f.actors.weather());
    EXPECT_TRUE(effects.lists[4]->hidden);
    EXPECT_EQ(f.ownLevels.size(), 1u);
}

TEST(WorldActorsTest, AttackMotionPlaysOnADrawnActor)
{
    Fixture f;
    f.showModels();
    f.tick();
    EXPECT_TRUE(f.actors.playAttackMotion(native::kEntityMonster, 7005, 3));
    const native::ActorView& view = f.actors.actors().at({native::kEntityMonster, 7005});
    EXPECT_EQ(view.motion.mode, native::kMotionModeOneOff);
    EXPECT_EQ(view.motion.transition.target, 3);
    EXPECT_FALSE(f.actors.playAttackMotion(native::kEntityMonster, 123456, 3));
    EXPECT_FALSE(f.actors.motionEnds(native::kEntityMonster, 123456));

    // The 30-frame action ends about a second later, after its blend: the counter moves once.
    EXPECT_EQ(f.actors.motionEnds(native::kEntityMonster, 7005), 0u);
    for (int i = 0; i < 9; ++i)
        f.tick();
    EXPECT_EQ(f.actors.motionEnds(native::kEntityMonster, 7005), 0u);
    for (int i = 0; i < 20; ++i)
        f.tick();
    EXPECT_EQ(f.actors.motionEnds(native::kEntityMonster, 7005), 1u);

    // The combat's view of the drawn actors: the same count, the pose the monster is drawn at,
    // nothing for an actor not in view, and of the characters only the own one's count.
    const native::ActorDrawnModels drawn(
        f.actors, [] { return std::optional<std::uint64_t>(4); }, 5);
    EXPECT_EQ(drawn.entityMotionEnd(native::kEntityMonster, 7005), 1u);
    const std::optional<native::DrawnPlacement> placed = drawn.entityPlacement(native::kEntityMonster, 7005);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->position, f.actors.monsterModelPose(7005)->position);
    EXPECT_EQ(placed->facing, f.actors.monsterModelPose(7005)->facing);
    EXPECT_FALSE(drawn.entityPlacement(native::kEntityMonster, 123456));
    EXPECT_EQ(drawn.playerMotionEnd(5), 4u);
    EXPECT_FALSE(drawn.playerMotionEnd(6));
}

// Monsters walk at their template's gait for their move speed; NPCs at their table's rates,
// and only with a model that has the walk and run clips; without navigation neither is placed.
TEST(WorldActorsTest, GaitsComeFromTemplatesAndNpcRatesFromTheirModels)
{
    Fixture f;
    f.tick();
    // 7001 runs (its move's run byte is 1 for odd ids): run gait 10 - 0.3 units a second.
    const native::ActorView& runner = f.actors.actors().at({native::kEntityMonster, 7001});
    EXPECT_TRUE(runner.failure.empty()) << runner.failure;
    EXPECT_NEAR(std::hypot(runner.monster.position[0] - 21.0f, runner.monster.position[2] - 30.0f), 0.97f, 1e-3f);
    // A stand-in NPC that should walk stands until its model brings its walk clips and rates.
    const native::ActorView& npc = f.actors.actors().at({native::kEntityNpc, 8001});
    EXPECT_FALSE(npc.moving);
    EXPECT_EQ(npc.npc.position[0], 21.0f);
    f.showModels();
    f.tick();
    const native::ActorView& walking = f.actors.actors().at({native::kEntityNpc, 8001});
    EXPECT_TRUE(walking.moving);
    EXPECT_NEAR(std::hypot(walking.npc.position[0] - 21.0f, walking.npc.position[2] - 35.0f), 0.2f, 1e-3f);

    // No navigation: the monsters stand and say why; a walking NPC too.
    f.ground = {};
    f.tick();
    EXPECT_EQ(f.actors.actors().at({native::kEntityMonster, 7001}).failure,
              "Monster placement requires original terrain and template");
    EXPECT_EQ(f.actors.actors().at({native::kEntityNpc, 8001}).failure,
              "NPC movement/terrain placement requires original navigation");
    // No template either: without definitions or a model a monster is not walked.
    native::WorldActors bare;
    bare.tick(*f.state, 0.1f, f.now, f.ground);
    EXPECT_EQ(bare.actors().at({native::kEntityMonster, 7001}).failure,
              "Monster placement requires original terrain and template");
}

// An actor is driven only by the model shown for its own instance: records of other keys, before
// and after its own in key order, and a record left from an earlier instance do not count.
TEST(WorldActorsTest, AnActorTakesOnlyTheModelOfItsOwnInstance)
{
    Fixture f;
    const native::EntityKey npcKey{native::kEntityNpc, 8001};
    std::uint64_t serial = 0;
    {
        std::lock_guard<std::mutex> lock(f.state->mutex);
        serial = f.state->nearbyEntities.entities.at(npcKey).serial;
    }
    const auto record = [](std::int32_t kind, std::uint64_t modelKey)
    {
        native::EntityModelRecord shown;
        shown.modelKey = modelKey;
        shown.shown = true;
        shown.motion = ModelFacts(kind);
        return shown;
    };
    f.models[{native::kEntityMonster, 1}] = record(native::kEntityNpc, 1);
    f.models[{native::kEntityNpc, 1}] = record(native::kEntityNpc, serial);
    f.models[npcKey] = record(native::kEntityNpc, serial + 1000);
    f.models[{native::kEntityNpc, 999999}] = record(native::kEntityNpc, serial);
    f.tick();
    EXPECT_FALSE(f.actors.actors().at(npcKey).moving);
    f.models[npcKey].modelKey = serial;
    f.tick();
    EXPECT_TRUE(f.actors.actors().at(npcKey).moving);
    EXPECT_EQ(f.actors.actors().size(), f.state->nearbyEntities.entities.size());
}

// A blow lands when an attack clip of the model passes its midpoint: once per clip, also when
// one long step jumps over it; a stand-in, whose clips are not known, counts none.
TEST(WorldActorsTest, StrikeCountsFollowAttackClips)
{
    Fixture f;
    f.showModels(20.0f);
    f.tick();
    EXPECT_EQ(f.actors.strikeCount(native::kEntityMonster, 7005), 0u);
    EXPECT_FALSE(f.actors.strikeCount(native::kEntityMonster, 123456));
    ASSERT_TRUE(f.actors.playAttackMotion(native::kEntityMonster, 7005, 2));
    // The five-frame blend, then 20 frames at 30 a second: the midpoint at frame 10.
    for (int i = 0; i < 2; ++i)
        f.tick();
    EXPECT_TRUE(f.actors.actors().at({native::kEntityMonster, 7005}).attacking);
    for (int i = 0; i < 3; ++i)
        f.tick();
    EXPECT_EQ(f.actors.strikeCount(native::kEntityMonster, 7005), 0u) << "frame 9";
    f.tick();
    EXPECT_EQ(f.actors.strikeCount(native::kEntityMonster, 7005), 1u);
    for (int i = 0; i < 10; ++i)
        f.tick();
    EXPECT_EQ(f.actors.strikeCount(native::kEntityMonster, 7005), 1u);
    EXPECT_FALSE(f.actors.actors().at({native::kEntityMonster, 7005}).attacking);

    // One step of half a second from frame 0 jumps the midpoint: still one blow.
    ASSERT_TRUE(f.actors.playAttackMotion(native::kEntityMonster, 7005, 2));
    f.tick(0.2f);
    EXPECT_EQ(f.actors.actors().at({native::kEntityMonster, 7005}).motion.motion, 2);
    f.tick(0.5f);
    EXPECT_EQ(f.actors.strikeCount(native::kEntityMonster, 7005), 2u);

    Fixture standIn;
    standIn.tick();
    ASSERT_TRUE(standIn.actors.playAttackMotion(native::kEntityMonster, 7005, 2));
    for (int i = 0; i < 20; ++i)
        standIn.tick();
    EXPECT_EQ(standIn.actors.strikeCount(native::kEntityMonster, 7005), 0u);
    EXPECT_EQ(standIn.actors.motionEnds(native::kEntityMonster, 7005), 1u) << "its action still ends";
}

// Monster clip rates: running by move speed, else by action speed.
TEST(WorldActorsTest, MonsterClipRates)
{
    EXPECT_EQ(native::MonsterClipRate(3, 2, native::kMonsterMotionRun), 30.0f);
    EXPECT_EQ(native::MonsterClipRate(3, 4, native::kMonsterMotionRun), 50.0f);
    EXPECT_EQ(native::MonsterClipRate(0, 2, native::kMonsterMotionIdle), 15.0f);
    EXPECT_EQ(native::MonsterClipRate(6, 2, native::kMonsterMotionMove), 45.0f);
    EXPECT_EQ(native::MonsterClipRate(7, 2, native::kMonsterMotionActionA), 30.0f);
}

// The drawn records answer where they stand and face; turning writes only the direction a
// placed monster, or a standing NPC, turns toward.
TEST(WorldActorsTest, QueriesAndTurning)
{
    Fixture f;
    f.tick();
    const std::optional<native::EntityModelPose> monster = f.actors.monsterModelPose(7001);
    ASSERT_TRUE(monster);
    EXPECT_EQ(monster->position, f.actors.actors().at({native::kEntityMonster, 7001}).monster.position);
    EXPECT_FALSE(f.actors.monsterModelPose(123456));
    EXPECT_FALSE(f.actors.npcModelPlacement(7001)) << "an NPC id, not a monster's";
    EXPECT_FALSE(f.actors.isMonsterActing(7001));
    ASSERT_TRUE(f.actors.playAttackMotion(native::kEntityMonster, 7001, 2));
    EXPECT_TRUE(f.actors.isMonsterActing(7001));

    // Walking, it keeps facing its way; standing, toward its own position nothing changes and
    // toward a point east of it the direction is +x.
    const auto walking = [&] { return f.actors.actors().at({native::kEntityMonster, 7001}).monster.moving; };
    ASSERT_TRUE(walking());
    EXPECT_FALSE(f.actors.turnMonsterToward(7001, {monster->position[0] + 4.0f, 0.0f, monster->position[2]}));
    for (int i = 0; i < 100 && walking(); ++i)
        f.tick();
    ASSERT_FALSE(walking());
    const std::array<float, 3> at = f.actors.monsterModelPose(7001)->position;
    EXPECT_FALSE(f.actors.turnMonsterToward(7001, at));
    EXPECT_TRUE(f.actors.turnMonsterToward(7001, {at[0] + 4.0f, 0.0f, at[2]}));
    const std::optional<std::array<float, 3>> turn = f.actors.monsterTurnDirection(7001);
    ASSERT_TRUE(turn);
    EXPECT_FLOAT_EQ((*turn)[0], 1.0f);
    EXPECT_FLOAT_EQ((*turn)[2], 0.0f);

    // A walking NPC does not turn toward anyone; once it stands it does, and its facing
    // follows over the next ticks.
    f.showModels();
    f.tick();
    const std::optional<native::NpcModelPlacement> npc = f.actors.npcModelPlacement(8001);
    ASSERT_TRUE(npc);
    ASSERT_TRUE(npc->moving);
    EXPECT_FALSE(f.actors.turnNpcToward(8001, {0.0f, 0.0f, 0.0f}));
    for (int i = 0; i < 20; ++i)
        f.tick();
    const native::NpcModelPlacement arrived = *f.actors.npcModelPlacement(8001);
    ASSERT_FALSE(arrived.moving);
    const std::array<float, 3> behind{arrived.position[0], 0.0f, arrived.position[2] - 10.0f};
    EXPECT_TRUE(f.actors.turnNpcToward(8001, behind));
    for (int i = 0; i < 10; ++i)
        f.tick();
    EXPECT_NEAR(f.actors.npcModelPlacement(8001)->facing[2], -1.0f, 1e-4f);
}

// A model without the clip of an action or of its death still ends the action and still
// holds and sinks when it dies: neither stays stuck on a clip it cannot show.
TEST(WorldActorsTest, MissingClipsNeitherHoldActionsNorKeepCorpsesUp)
{
    Fixture f;
    f.showModels();
    for (auto& [key, record] : f.models)
    {
        auto facts = std::make_shared<native::EntityMotionFacts>(*record.motion);
        for (const std::size_t slot : {2, 3, 4, 5, 7, 8})
            facts->clipFrames[slot].reset();
        record.motion = facts;
    }
    f.tick();
    ASSERT_TRUE(f.actors.playAttackMotion(native::kEntityMonster, 7005, 3));
    for (int i = 0; i < 5; ++i)
        f.tick();
    EXPECT_EQ(f.actors.motionEnds(native::kEntityMonster, 7005), 1u);
    EXPECT_EQ(f.actors.strikeCount(native::kEntityMonster, 7005), 0u);
    EXPECT_FALSE(f.actors.isMonsterActing(7005));
    // The corpse of 7002 sinks after its three seconds.
    for (int i = 0; i < 40; ++i)
        f.tick();
    EXPECT_GT(f.actors.actors().at({native::kEntityMonster, 7002}).sunk, 0.0f);
}

TEST(WorldActorsTest, AMonsterDyingQueuesItsModelsDeathCues)
{
    Fixture f;
    f.showModels();
    for (auto& [key, record] : f.models)
    {
        auto facts = std::make_shared<native::EntityMotionFacts>(*record.motion);
        facts->cueNames[3] = "mob_die001.wav";
        facts->cueNames[7] = "Start.EFT";
        record.motion = facts;
    }
    f.tick();
    (void)f.actors.takeAnimationCues(); // the scene's own deaths
    std::vector<std::uint8_t> death = U32(7005);
    death.push_back(1);
    for (const std::uint8_t b : U32(kOwnId))
        death.push_back(b);
    f.route(WorldPacket{0x0606, death});
    f.tick();
    const native::ActorCues cues = f.actors.takeAnimationCues();
    ASSERT_EQ(cues.sounds.size(), 1u);
    EXPECT_EQ(cues.sounds[0].key, 3u | (256u << 16)) << "the death of a type 1 monster";
    EXPECT_EQ(cues.sounds[0].name, "mob_die001.wav");
    ASSERT_EQ(cues.effects.size(), 1u);
    EXPECT_EQ(cues.effects[0].monster, 7005u);
    EXPECT_EQ(cues.effects[0].key, 3);
    EXPECT_EQ(cues.effects[0].name, "Start.EFT");
    f.tick();
    EXPECT_TRUE(f.actors.takeAnimationCues().sounds.empty()) << "a death cries once";
}

// A monster drawn with a model that names an appearance sound sounds it once, not again on
// later frames; a model without one stays silent.
TEST(WorldActorsTest, AMonsterSoundsItsModelsAppearanceOnce)
{
    Fixture f;
    f.showModels();
    for (auto& [key, record] : f.models)
    {
        auto facts = std::make_shared<native::EntityMotionFacts>(*record.motion);
        if (key.second == 7005)
            facts->appearSound = "mob_appear.wav";
        record.motion = facts;
    }
    f.tick();
    const native::ActorCues cues = f.actors.takeAnimationCues();
    std::vector<native::ActorSoundCue> appearances;
    for (const native::ActorSoundCue& cue : cues.sounds)
        if ((cue.key & 0xFFFF) == native::kActorAppearanceCue)
            appearances.push_back(cue);
    ASSERT_EQ(appearances.size(), 1u);
    EXPECT_EQ(appearances[0].name, "mob_appear.wav");
    f.tick();
    for (const native::ActorSoundCue& cue : f.actors.takeAnimationCues().sounds)
        EXPECT_NE(cue.key & 0xFFFF, native::kActorAppearanceCue) << "an appearance sounds once";
}

// A walking monster stands on the ground, no deeper than half its figure below zero, and on
// field navigation keeps to the ramp it walks up; a corpse's height is not touched.
TEST(WorldActorsTest, AMonsterWalksOnTheSurfaceBelowIt)
{
    Fixture f;
    f.showModels();
    // A ramp rising half a unit for each unit of x from x = 21, over terrain at 0.
    const native::GroundBelow ramp = [](float x, float y, float) -> std::optional<float>
    {
        const float deck = (x - 21.0f) * 0.5f;
        return deck <= y ? deck : 0.0f;
    };
    for (int i = 0; i < 30; ++i)
    {
        f.now += 100;
        f.actors.tick(*f.state, 0.1f, f.now, f.ground, std::nullopt, ramp);
    }
    const native::ActorView& walker = f.actors.actors().at({native::kEntityMonster, 7001});
    ASSERT_TRUE(walker.failure.empty()) << walker.failure;
    EXPECT_EQ(walker.monster.position[0], 26.0f);
    EXPECT_FLOAT_EQ(walker.monster.position[1], 2.5f);

    // Deep ground holds a shown monster at half its figure (0.6 x 0 + 0.2 tall) below zero.
    Fixture deep;
    deep.showModels();
    deep.ground = [](float, float) { return -5.0f; };
    deep.tick();
    EXPECT_FLOAT_EQ(deep.actors.actors().at({native::kEntityMonster, 7001}).monster.position[1], -0.1f);
    EXPECT_EQ(deep.actors.actors().at({native::kEntityMonster, 7002}).monster.position[1], 0.0f)
        << "the corpse";
}

} // namespace

// Where the ground is named by a serial, a monster asked the same as last frame takes last
// frame's height: it stands where it would stand when asked afresh, a standing monster asks
// nothing, and a moving one, or other ground, asks again.
TEST(WorldActorsTest, AStandingMonsterKeepsTheHeightFoundUnderIt)
{
    int asked = 0;
    // A ramp rising half a unit for each unit of x from x = 21, over gently rising terrain.
    const native::GroundBelow ramp = [&asked](float x, float y, float) -> std::optional<float>
    {
        ++asked;
        const float deck = (x - 21.0f) * 0.5f;
        return deck <= y ? deck : std::optional<float>{};
    };
    Fixture asking, keeping;
    asking.ground = keeping.ground = [](float x, float z) { return x * 0.01f + z * 0.02f; };
    asking.showModels();
    keeping.showModels();
    // One frame on both sides; how often the keeping side asked for a surface.
    const auto tickBoth = [&](std::uint64_t serial)
    {
        asking.now = keeping.now += 100;
        asking.actors.tick(*asking.state, 0.1f, asking.now, asking.ground, std::nullopt, ramp);
        asked = 0;
        keeping.actors.tick(*keeping.state, 0.1f, keeping.now, keeping.ground, std::nullopt, ramp, serial);
        return asked;
    };
    const auto expectSamePlaces = [&]
    {
        ASSERT_EQ(asking.actors.actors().size(), keeping.actors.actors().size());
        auto kept = keeping.actors.actors().begin();
        for (const auto& [key, view] : asking.actors.actors())
        {
            EXPECT_EQ(kept->first, key);
            EXPECT_EQ(kept->second.position(), view.position()) << key.second;
            ++kept;
        }
    };
    for (int i = 0; i < 40; ++i)
    {
        tickBoth(5);
        expectSamePlaces();
    }
    const native::ActorView& walker = keeping.actors.actors().at({native::kEntityMonster, 7001});
    ASSERT_FALSE(walker.moving);
    EXPECT_FLOAT_EQ(walker.monster.position[1], 2.5f) << "on the ramp where it stopped";

    // Everyone stands: the kept heights are taken; other ground, or none named, asks again.
    EXPECT_EQ(tickBoth(5), 0);
    const int askedAfresh = tickBoth(6);
    EXPECT_GT(askedAfresh, 0);
    EXPECT_EQ(tickBoth(6), 0);
    EXPECT_EQ(tickBoth(0), askedAfresh);
    EXPECT_EQ(tickBoth(0), askedAfresh);
    expectSamePlaces();

    // One that moves again asks again, and stands where the asking side puts it.
    const std::vector<std::uint8_t> move = []
    {
        std::vector<std::uint8_t> p = U32(7001);
        p.push_back(0); // walking
        for (const float v : {24.0f, 35.0f})
        {
            std::uint32_t bits;
            std::memcpy(&bits, &v, 4);
            const std::vector<std::uint8_t> word = U32(bits);
            p.insert(p.end(), word.begin(), word.end());
        }
        return p;
    }();
    asking.route({0x0603, move});
    keeping.route({0x0603, move});
    EXPECT_EQ(tickBoth(7), askedAfresh) << "everyone asks on new ground";
    EXPECT_EQ(tickBoth(7), 1) << "only the walker asks";
    for (int i = 0; i < 30; ++i)
    {
        tickBoth(7);
        expectSamePlaces();
    }
    EXPECT_EQ(tickBoth(7), 0);
}

TEST(WorldActorsTest, AFacingAngleFollowsEveryChangeOfTheFacing)
{
    // Asked again after each change, monsters and NPCs alike, a zero of either sign counting.
    struct Case
    {
        std::int32_t kind;
        std::array<float, 3> facing;
    };
    const Case cases[] = {
        {native::kEntityMonster, {0.0f, 0.0f, 1.0f}},   {native::kEntityMonster, {1.0f, 0.0f, 0.0f}},
        {native::kEntityMonster, {1.0f, 0.0f, 0.0f}},   {native::kEntityMonster, {0.0f, 0.0f, -1.0f}},
        {native::kEntityMonster, {-0.0f, 0.0f, -1.0f}}, {native::kEntityNpc, {0.6f, 0.0f, -0.8f}},
        {native::kEntityNpc, {-0.6f, 0.0f, -0.8f}}};
    native::ActorView view;
    for (const Case& c : cases)
    {
        view.kind = c.kind;
        (c.kind == native::kEntityMonster ? view.monster.facing : view.npc.facing) = c.facing;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(view.facingAngle()),
                  std::bit_cast<std::uint32_t>(std::atan2(c.facing[0], c.facing[2])))
            << c.kind << ": " << c.facing[0] << " " << c.facing[2];
    }
}
