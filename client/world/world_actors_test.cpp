// The main thread's actor pass over the test realm's actor scene: the frames go through the
// world routing into a WorldState exactly as the receive worker hands them on, and the pass
// then walks, animates and numbers the actors and steps the death dialog and the weather.

#include "client/world/world_actors.h"

#include "client/world/world_routing.h"
#include "client/world/world_session_for_tests.h"
#include "client/world/world_state.h"
#include "tools/realm/test_realm.h"

#include <gtest/gtest.h>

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

struct Fixture
{
    native::testing::ScriptedWorldSession session;
    std::shared_ptr<native::WorldState> state =
        native::MakeWorldState(kOwnId, native::PlayerStatus{}, native::AuthoritativeInventory{});
    native::SocialRequestSettings social;
    native::WorldRoutingContext context{session, *state, social, kOwnId, 0};
    native::WorldActors actors;
    std::uint32_t now = 1000;

    Fixture()
    {
        state->ownStatus.characterId = kOwnId;
        for (const WorldPacket& packet : realm::ActorWorldScene(kOwnId, 10, false))
            route(packet);
    }
    void route(const WorldPacket& packet) { native::RouteWorldPacket(packet, context); }
    void tick(float dt = 0.1f, std::optional<std::array<float, 3>> own = std::nullopt)
    {
        now += static_cast<std::uint32_t>(dt * 1000.0f);
        actors.tick(*state, dt, now, {}, own);
    }
};

TEST(WorldActorsTest, ActorsFollowTheEntityTableAndWalkToTheirDestinations)
{
    Fixture f;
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
    EXPECT_EQ(arrived.motion.motion, native::kMonsterMotionIdle);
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
    EXPECT_EQ(f.actors.takeLevelUps(), (std::vector<std::uint16_t>{2})) << "the actor scene's level change";
    f.route({0x0451, {0, 1, 2}});
    f.tick();
    EXPECT_EQ(f.actors.weather(), (native::WeatherFrame{0, 1, 2}));
    native::WeatherEffects effects;
    effects.lists[4] = native::WeatherEffectList{};
    effects.apply(f.actors.weather());
    EXPECT_FALSE(effects.lists[4]->hidden);
    f.route({0x0451, {0, 5, 1}}); // an unknown kind changes nothing
    f.route({0x0451, {0, 0, 0}});
    f.tick();
    EXPECT_EQ(f.actors.weather().kind, 0);
    EXPECT_EQ(f.actors.weatherChanges(), 2u);
    effects.apply(f.actors.weather());
    EXPECT_TRUE(effects.lists[4]->hidden);
    EXPECT_TRUE(f.actors.takeLevelUps().empty());
}

TEST(WorldActorsTest, AttackMotionPlaysOnADrawnActor)
{
    Fixture f;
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
}

} // namespace
