/*
 * Checks flight timing, the life of effect projectiles and the small helper functions without a
 * GPU. The first test drives a bare MissileFlight; the second runs a MissileSystem on an in-memory
 * effect file with callbacks that count impacts; the third compares single results. Time passes
 * only through the dt handed in, so the expected moments follow from the launch delays and clock
 * rates.
 */
#include "client/render/effects/missile_system.h"
#include "client/render/effects/effect_test_support.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

using effect_testing::EffectFiles;
using effect_testing::EmptyEffectData;
using effect_testing::GroupLibrary;
using effect_testing::SteadyDefinition;

// Steps of dt until the flight answers something other than 0, and the time it took.
std::pair<int, float> FlyUntil(MissileFlight& flight, float dt, std::int32_t speedClass,
                               const std::function<std::optional<MissileVec3>()>& target)
{
    float time = 0.0f;
    // The bound ends the loop if a flight never answers; with steps of 0.001 it allows 10 s, well
    // above the longest wait of 1 s.
    for (int i = 0; i < 10000; ++i)
    {
        time += dt;
        if (const int result = flight.advance(dt, speedClass, target()); result != 0)
            return {result, time};
    }
    return {0, time};
}

TEST(MissileSystemTest, ProjectilesWaitForTheirReleaseAndCloseInAFifthOfASecond)
{
    // Each wait is the launch delay divided by the clock rate: 30/30, 15/30 and 12/30 for class 5,
    // and 30/45 for class 9.
    const struct
    {
        std::int32_t kind;
        std::int32_t speedClass;
        float wait;
    } waits[] = {{0, 5, 1.0f}, {1, 5, 0.5f}, {2, 5, 0.4f}, {0, 9, 30.0f / 45.0f}};
    for (const auto& w : waits)
    {
        MissileFlight flight;
        flight.kind = w.kind;
        const auto [result, time] = FlyUntil(flight, 0.001f, w.speedClass, [] { return std::nullopt; });
        EXPECT_EQ(result, 3) << w.kind; // launched without a target: gone
        // The tolerance leaves about two steps of 0.001 for rounding in the summed clock and time.
        EXPECT_NEAR(time, w.wait, 0.0021f) << w.kind << " " << w.speedClass;
    }

    MissileFlight flight;
    flight.kind = 2;
    // 12 is the launch delay of kind 2, so the first step already flies.
    flight.clock = 12.0f;
    MissileVec3 target{10.0f, 0.0f, 0.0f};
    // A distance of 10 gives a speed of 50, and this step covers 0.5 of it.
    EXPECT_EQ(flight.advance(0.01f, 5, target), 0);
    EXPECT_FLOAT_EQ(flight.speed, 50.0f);
    EXPECT_EQ(flight.direction, (MissileVec3{0, 0, -1})); // level flight keeps its direction
    target = {20.0f, 0.0f, 0.0f};
    EXPECT_EQ(flight.advance(0.01f, 5, target), 0);
    EXPECT_FLOAT_EQ(flight.speed, 50.0f); // fixed at the first step
    const auto [result, time] = FlyUntil(flight, 0.01f, 5, [&] { return target; });
    EXPECT_EQ(result, 1);
    // Exact equality holds because arrival assigns the target instead of adding a last step.
    EXPECT_EQ(flight.position, target);
}

TEST(MissileSystemTest, EffectProjectilesLingerAtTheirTargetWhileTheirEffectsFade)
{
    EffectFiles files;
    // Two emitters that part ways on arrival: the one with rate 1 is removed at once, the one with
    // rate 20 may fade.
    EftDefinition single = SteadyDefinition(1, 1, true);
    EftDefinition stream = SteadyDefinition(20, 0.5f, true);
    files.files[u"Effect\\CA_fire.EFT"] = GroupLibrary({single, stream});
    EffectFileCache cache(std::make_shared<EmptyEffectData>(), files.loader());
    // A constant random source makes the emitters repeatable.
    MissileSystem missiles(cache, [] { return 0; });
    EXPECT_THROW(MissileSystem(cache, EftRandomSource()), std::invalid_argument);

    MissileLaunch launch;
    launch.kind = 2;
    launch.effect = 57;
    launch.targetFlag = 1;
    launch.target = 9;
    missiles.launch(launch);
    ASSERT_EQ(missiles.missiles()[0].effects.size(), 2u);
    // The start height of 0 is raised by 0.7 at launch.
    EXPECT_FLOAT_EQ(missiles.missiles()[0].flight.position[1], 0.7f);
    EXPECT_FALSE(missiles.containsActive(1, 9, std::nullopt)); // kind 2 is never reported
    launch.kind = 0;
    missiles.launch(launch);
    EXPECT_TRUE(missiles.containsActive(1, 9, std::nullopt));
    // The launches left the attacker at 0, so asking for attacker 4 finds nothing.
    EXPECT_FALSE(missiles.containsActive(1, 9, 4u));

    int impacts = 0;
    MissileCallbacks callbacks;
    // The target is at the raised start height, 5 units along negative z.
    callbacks.targetPosition = [](const Missile&) { return std::optional<MissileVec3>(MissileVec3{0, 0.7f, -5}); };
    callbacks.impact = [&](const Missile&, const MissileVec3&)
    {
        ++impacts;
        return true;
    };
    // At most 100 updates, or 5 s, so a missing impact fails the assertion below instead of
    // hanging.
    for (int i = 0; i < 100 && impacts < 1; ++i)
        missiles.update(0.05f, callbacks);
    ASSERT_EQ(impacts, 1); // the effect projectile first: it waits 0.4 s, the arrow 1 s
    const Missile& lingering = missiles.missiles()[0];
    EXPECT_TRUE(lingering.flight.arrived);
    EXPECT_EQ(lingering.effects.size(), 1u); // the single-shot emitter vanished at once
    for (int i = 0; i < 100 && impacts < 2; ++i)
        missiles.update(0.05f, callbacks);
    ASSERT_EQ(impacts, 2);
    ASSERT_EQ(missiles.missiles().size(), 1u); // the arrow went at its impact
    EffectBatchList list;
    missiles.appendBatches(list, EftBillboardFrames{});
    std::vector<MissileModel> models;
    missiles.appendModels(models);
    // The arrow is gone and kind 2 adds no model, so nothing is left to list.
    EXPECT_TRUE(models.empty());
    // 110 steps of 0.05 make 5.5 s, enough to pass the limit of 5.
    for (int i = 0; i < 110; ++i)
        missiles.update(0.05f, callbacks);
    EXPECT_TRUE(missiles.missiles().empty()); // 5 seconds after the impact
}

TEST(MissileSystemTest, HelpersFollowTheirTables)
{
    EXPECT_EQ(MissileFacing({1, 2, 3}), (MissileVec3{1, -2, 3}));
    EXPECT_EQ(MissileFacing({0, 2, 3}), (MissileVec3{0, 2, 3}));
    EXPECT_EQ(MissileAimPoint({1, 2, 3}, true)[1], 2.9f);
    EXPECT_EQ(ProjectileHitSoundName(0, 0, 4), "ch_hit_bow001.wav");
    EXPECT_EQ(ProjectileHitSoundName(1, 0, 3), "ch_hit_javelin002.wav");
    EXPECT_EQ(ProjectileHitSoundName(1, 1, 3), "ch_hit_javelin003.wav");
    EXPECT_FALSE(ProjectileHitSoundName(2, 0, 0));
    // Clock 0 is below every launch delay, so arrival alone keeps kind 4 visible; the arrow in the
    // next check has reached its delay of 30 but is hidden by its arrival.
    EXPECT_TRUE(IsMissileVisible(4, 0, true));
    EXPECT_FALSE(IsMissileVisible(0, 30, true));
}

} // namespace
} // namespace native
