/*
 * Checks the drop rate, the fall, the landing report and the removal of effects, using a counter
 * in place of random numbers so that positions and draw counts can be worked out by hand.
 */
#include "client/render/effects/effect_test_support.h"
#include "client/render/effects/ground_effects.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

using effect_testing::EffectFiles;
using effect_testing::EmptyEffectData;
using effect_testing::GroupLibrary;
using effect_testing::SteadyDefinition;

// Member order matters: the cache uses files, and ground refers to the cache and, through the
// captured this, to draws. An instance must therefore not be copied or moved.
struct GroundWorld
{
    EffectFiles files;
    EffectFileCache cache{std::make_shared<EmptyEffectData>(), files.loader()};
    int draws = 0;
    GroundEffects ground{cache, [this]
                         {
                             ++draws;
                             return draws;
                         }};
};

TEST(GroundEffectsTest, PartsFallAtTheirRateAndLandOnTheGround)
{
    GroundWorld world;
    EXPECT_FALSE(world.ground.spawn({-1, {}, {0, 0, -1}, 3}));
    EXPECT_THROW(GroundEffects(world.cache, EftRandomSource()), std::invalid_argument);

    ASSERT_TRUE(world.ground.spawn({84, {10, 0, 10}, {0, 0, -1}, 3}));
    // Stays valid through the test, as nothing else is spawned and the effect's five seconds do
    // not run out.
    const GroundEffect& effect = world.ground.effects()[0];
    EXPECT_FLOAT_EQ(effect.height, 15.0f);
    const auto flat = [](float, float) { return 0.0f; };
    std::vector<std::size_t> counts;
    for (int i = 0; i < 3; ++i)
    {
        world.ground.update(0.07f, flat);
        counts.push_back(effect.parts.size());
    }
    // At 5 parts a second each step adds 0.35, so the sum first passes 1 on the third step.
    EXPECT_EQ(counts, (std::vector<std::size_t>{0, 0, 1}));
    EXPECT_NEAR(effect.fraction, 0.05f, 1e-5f);
    EXPECT_EQ(world.draws, 4);
    const GroundPart& part = effect.parts[0];
    // A new part already moves in the step that makes it.
    EXPECT_NEAR(part.position[1], 15.0f - 0.07f * 15.0f, 1e-4f);

    std::vector<GroundLanding> landings;
    // The part falls 1.05 a step from 15, so its fifteenth step, the twelfth to fourteenth updates
    // being still above ground, takes it below zero.
    for (int i = 0; i < 20 && landings.empty(); ++i)
        landings = world.ground.update(0.07f, flat);
    ASSERT_EQ(landings.size(), 1u);
    EXPECT_EQ(landings[0].effect, 84);
    EXPECT_FLOAT_EQ(landings[0].position[1], 1.0f);
    // Two units of spread, and the last step's overshoot along the fall (7.5 units a second).
    EXPECT_LE(std::abs(landings[0].position[0] - 10.0f), 2.0f + 0.07f * 7.5f + 1e-3f);
}

TEST(GroundEffectsTest, SpreadZeroDropsNothingAndPartsWithoutGroundKeepFalling)
{
    GroundWorld world;
    world.ground.spawn({87, {}, {1, 0, 0}, 0});
    EXPECT_FLOAT_EQ(world.ground.effects()[0].sideOffset, 10.0f);
    world.ground.update(1.0f, {});
    EXPECT_TRUE(world.ground.effects()[0].parts.empty());
    EXPECT_EQ(world.draws, 0);
    world.ground.update(1.5f, {});
    EXPECT_TRUE(world.ground.effects().empty()); // its two seconds are over

    // Put in place before the first part of effect 84 is made, because makePart asks the cache at
    // that moment.
    world.files.files[u"Effect\\DA_area_fire.EFT"] = GroupLibrary({SteadyDefinition(4, 1)});
    world.ground.spawn({84, {}, {0, 0, -1}, 5});
    for (int i = 0; i < 4; ++i)
        world.ground.update(1.0f, {});
    // Four steps of one second at 5 parts each, and without a height function none of them land.
    EXPECT_EQ(world.ground.effects()[0].parts.size(), 20u);
    EXPECT_EQ(world.ground.effects()[0].parts[0].effects.size(), 1u);
    world.ground.update(2.0f, {}); // its time is up, but the parts have not landed
    EXPECT_EQ(world.ground.effects().size(), 1u);
    EffectBatchList list;
    world.ground.appendBatches(list, EftBillboardFrames{});
    world.ground.clear();
    EXPECT_TRUE(world.ground.effects().empty());
}

} // namespace
} // namespace native
