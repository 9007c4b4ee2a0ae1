/*
 * Runs the effect runtime on small effect files held in memory and checks what stays alive, where
 * it sits and what it draws. Each test builds its own world, starts effects by id, then moves time
 * on in fixed steps, mostly of half a second, so ages and particle counts can be worked out by
 * hand. A file comes from the path map through the cache to the system, which makes emitters from
 * its groups. Files a test adds itself must therefore be in the map before the first spawn that
 * needs them.
 */
#include "client/render/effects/effect_system.h"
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

const EffectVec3 kForward{0, 0, -1};
const EffectVec3 kUp{0, 1, 0};

// The loader keeps a pointer to the files member, so a world must stay where it was built. Members
// are destroyed in reverse order, which ends the system before the cache it refers to, and the
// cache before the files its loader reads.
struct EffectWorld
{
    EffectFiles files;
    std::unique_ptr<EffectFileCache> cache;
    std::unique_ptr<EffectSystem> system;

    EffectWorld()
    {
        EffectLibrary twoGroups = GroupLibrary({SteadyDefinition(4, 1), SteadyDefinition(4, 1)});
        // The second group plays only emitter 1, half a second late, while the first plays both
        // emitters at once. The spawn count and the definition index thus tell which group was
        // chosen.
        twoGroups.sequences.push_back({"second", {{1, 0.5f}}});
        files.files[u"Effect\\LevelUp.EFT"] = twoGroups;
        EffectLibrary noGroups = GroupLibrary({SteadyDefinition(4, 1)});
        noGroups.sequences.clear();
        files.files[u"Effect\\Start.EFT"] = noGroups;
        files.files[u"Effect\\Portal.EFT"] = GroupLibrary({SteadyDefinition(4, 5)});
        files.files[u"Effect\\Quest.EFT"] = GroupLibrary({SteadyDefinition(4, 5, true)});
        files.files[u"Effect\\up.EFT"] = GroupLibrary({SteadyDefinition(2, 1)});
        files.files[u"Effect\\Guild.EFT"] = GroupLibrary({SteadyDefinition(1, 1), SteadyDefinition(1, 1)});
        files.files[u"Effect\\Duel.EFT"] = GroupLibrary({SteadyDefinition(1, 1)});
        files.files[u"Effect\\Map.EFT"] = GroupLibrary({SteadyDefinition(4, 1, true)});
        cache = std::make_unique<EffectFileCache>(std::make_shared<EmptyEffectData>(), files.loader());
        // A source that always gives 0 keeps the runs repeatable, and 0 lies inside the 0 to 32767
        // range an emitter accepts from its source.
        system = std::make_unique<EffectSystem>(*cache, [] { return 0; });
    }
};

TEST(EffectSystemTest, OneShotSpawnsClampTheirGroupAndIgnoreWhatCannotBeFound)
{
    EffectWorld world;
    EffectSystem& system = *world.system;
    EXPECT_EQ(SpawnEffectById(system, -1, 0, {}, kForward, kUp, 5), 0u);
    EXPECT_EQ(SpawnEffectById(system, 17, 0, {}, kForward, kUp, 5), 0u);
    EXPECT_EQ(SpawnEffectById(system, 2, 0, {}, kForward, kUp, 5), 0u); // the file is missing
    EXPECT_EQ(SpawnEffectById(system, 4, 0, {}, kForward, kUp, 5), 0u); // no groups
    // Group 9 is past the end and falls back to the second group, whose single entry gives one
    // instance of definition 1.
    EXPECT_EQ(SpawnEffectById(system, 3, 9, {1, 2, 3}, kForward, kUp, 0), 1u); // the last group
    ASSERT_EQ(system.oneShots().size(), 1u);
    const OneShotEffect& spawned = system.oneShots()[0];
    EXPECT_EQ(spawned.instance.definition, 1u);
    // This spawn is set 0.9 below the height asked for, so 2 becomes 1.1.
    EXPECT_FLOAT_EQ(spawned.instance.position[1], 2.0f - 0.9f);
    EXPECT_EQ(spawned.instance.emitter.speedValue(), 0);
    EXPECT_EQ(SpawnEffectById(system, 3, 0, {}, kForward, kUp, 5), 2u);
    // A default-made source is an empty function; it is refused at construction, before any
    // emitter could call it.
    EXPECT_THROW(EffectSystem(*world.cache, EftRandomSource()), std::invalid_argument);
}

TEST(EffectSystemTest, EffectsSideBySideDrawAsEachWouldAlone)
{
    // Particles born off the effect's centre, so that place and heading both show in the quads;
    // neighbours share a place, a heading, both or neither.
    EftDefinition offset = SteadyDefinition(4, 1);
    offset.spawnOffset = {1.0f, 0.5f, 0.0f};
    const EffectVec3 place{3, 1, 2};
    // In order, the neighbouring pairs share both place and heading, then only the place, then
    // only the heading, then neither, so a value wrongly carried from one effect to the next shows
    // up.
    const std::vector<std::pair<EffectVec3, EffectVec3>> effects = {
        {place, kForward}, {place, kForward}, {place, {1, 0, 0}}, {{4, 1, 2}, {1, 0, 0}}, {place, kForward}};
    const auto corners = [](const std::vector<EftBatch>& batches)
    {
        std::vector<std::array<float, 3>> out;
        for (const EftBatch& batch : batches)
            for (const EftQuad& quad : batch.quads)
                for (const EftVertex& v : quad.corners)
                    out.push_back({v.x, v.y, v.z});
        return out;
    };
    // Draws the effects from index "from" up to but not including "to", in a fresh world each
    // time, so no particle, random or cache state passes between runs.
    const auto draw = [&](std::size_t from, std::size_t to)
    {
        EffectWorld world;
        world.files.files[u"Effect\\Point.EFT"] = GroupLibrary({offset});
        for (std::size_t i = from; i < to; ++i)
            SpawnEffectById(*world.system, 6, 0, effects[i].first, effects[i].second, kUp, 5);
        // At 4 particles a second this half second gives each emitter 2 particles.
        world.system->update(0.5f, {});
        return corners(world.system->buildDrawList({}, {}, {}, {}, {}).batches());
    };
    std::vector<std::array<float, 3>> alone;
    for (std::size_t i = 0; i < effects.size(); ++i)
    {
        const auto one = draw(i, i + 1);
        // Without this, two empty lists would compare equal below and the test would prove
        // nothing.
        ASSERT_FALSE(one.empty());
        alone.insert(alone.end(), one.begin(), one.end());
    }
    // The comparison is exact and ordered: drawing together must change neither a corner's value
    // nor the sequence of the effects.
    EXPECT_EQ(draw(0, effects.size()), alone);
}

TEST(EffectSystemTest, TheOneShotListStopsAt10001)
{
    EffectWorld world;
    world.files.files[u"Effect\\Point.EFT"] = GroupLibrary({SteadyDefinition(0, 1)});
    for (int i = 0; i < 10000; ++i)
        SpawnEffectById(*world.system, 6, 0, {}, kForward, kUp, 5);
    // With 10000 entries in the list one more is still taken; with 10001 the spawn is refused and
    // reports 0.
    EXPECT_EQ(SpawnEffectById(*world.system, 6, 0, {}, kForward, kUp, 5), 1u);
    EXPECT_EQ(SpawnEffectById(*world.system, 6, 0, {}, kForward, kUp, 5), 0u);
    EXPECT_EQ(world.system->oneShots().size(), 10001u);
}

TEST(EffectSystemTest, MapEffectsLiveInTheGridAroundTheCamera)
{
    EffectWorld world;
    EffectSystem& system = *world.system;
    EXPECT_EQ(system.spawnMapEffect(0, {}, kForward, kUp), 0u); // no map file yet
    world.cache->loadMapEffects("Map.EFT");
    const auto everything = [](const EffectVec3&, float) { return true; };
    // Cells are 100 units wide and the division cuts toward zero, so -50 lands in cell 0 where
    // rounding down would give -1.
    EXPECT_EQ(system.spawnMapEffect(0, {-50, 0, 10}, kForward, kUp), 1u);   // cell (0, 0)
    // The instance is still made and counted, and it takes index 1 in the list, which is why the
    // next one is seen as index 2.
    EXPECT_EQ(system.spawnMapEffect(0, {2100, 0, 10}, kForward, kUp), 1u);  // cell 21: no bucket
    EXPECT_EQ(system.spawnMapEffect(0, {2050, 0, 2050}, kForward, kUp), 1u); // cell (20, 20)

    system.updateMapEffects(0.5f, 10, 10, everything);
    EXPECT_EQ(system.visibleMapEffects(), (std::vector<std::uint64_t>{0}));
    EXPECT_FALSE(system.mapEffects()[0].emitter.particles().empty());
    system.updateMapEffects(0.5f, 2000, 2000, everything);
    EXPECT_EQ(system.visibleMapEffects(), (std::vector<std::uint64_t>{2}));
    system.updateMapEffects(0.5f, 2100, 50, everything);
    EXPECT_TRUE(system.visibleMapEffects().empty());
    // Only effects found through the grid are advanced, so this one has never emitted.
    EXPECT_TRUE(system.mapEffects()[1].emitter.particles().empty());

    // An effect the frustum test rejects stands still.
    const float age = system.mapEffects()[0].emitter.age();
    system.updateMapEffects(0.5f, 10, 10, [](const EffectVec3&, float) { return false; });
    EXPECT_EQ(system.mapEffects()[0].emitter.age(), age);
    EXPECT_FALSE(system.mapEffects()[0].visible);
    system.clearMapEffects();
    EXPECT_TRUE(system.mapEffects().empty());
    // The grid stores indices into the effect list, so both must be emptied together; a leftover
    // index 0 in this cell would now point past the end.
    system.updateMapEffects(0.5f, 10, 10, everything);
    EXPECT_TRUE(system.visibleMapEffects().empty());
}

TEST(EffectSystemTest, AttachedEffectsExpireUnlessTheyLoopAndChainTheirFollowUps)
{
    EffectWorld world;
    EffectSystem& system = *world.system;
    const EffectAnchor anchor;
    const auto resolver = [&](std::uint32_t) { return std::optional<EffectAnchor>(anchor); };
    EXPECT_EQ(system.attachEffect(7, 5, 0, 0.0f, anchor), 1u);  // Portal: particles live 5 s
    EXPECT_EQ(system.attachEffect(7, 11, 0, 0.0f, anchor), 1u); // Quest: loops
    system.setFollowUp(7, 5, 12);
    system.setFollowUp(7, 5, 3); // an existing follow-up stays
    // Five steps bring the age to exactly 2.5, which is not yet past the limit. The sixth ends the
    // effect by age alone, although its particles could live 5 seconds.
    for (int i = 0; i < 5; ++i)
        system.update(0.5f, resolver);
    EXPECT_TRUE(system.isWearing(7, 5));
    system.update(0.5f, resolver); // age 3 > 2.5
    EXPECT_FALSE(system.isWearing(7, 5));
    EXPECT_TRUE(system.isWearing(7, 11));
    EXPECT_TRUE(system.isWearing(7, 12)); // the follow-up
    EXPECT_TRUE(system.followUps().empty());

    // While another effect of the id is still worn, the follow-up waits for the last one.
    system.attachEffect(8, 5, 0, 0.0f, anchor);
    // The start delay uses up four steps without ageing the emitter, so after six steps this one
    // is at age 1 while the first, at 3, has gone.
    system.attachEffect(8, 5, 0, 2.0f, anchor);
    system.setFollowUp(8, 5, 3);
    for (int i = 0; i < 6; ++i)
        system.update(0.5f, resolver);
    EXPECT_TRUE(system.isWearing(8, 5));
    EXPECT_FALSE(system.isWearing(8, 3));
    // Four more steps take the delayed effect from age 1 to 3, past 2.5, and the follow-up is
    // attached in that same update.
    for (int i = 0; i < 4; ++i)
        system.update(0.5f, resolver);
    EXPECT_FALSE(system.isWearing(8, 5));
    EXPECT_TRUE(system.isWearing(8, 3));

    // 300 forgets the pair; a negative follow-up spawns nothing.
    system.attachEffect(9, 5, 0, 0.0f, anchor);
    system.setFollowUp(9, 5, 3);
    system.setFollowUp(9, 5, kNoFollowUp);
    EXPECT_TRUE(system.followUps().empty());
    system.setFollowUp(9, 5, -4);
    // These six steps also outlast the follow-up that owner 8 put on above, so it is gone from the
    // owner list too.
    for (int i = 0; i < 6; ++i)
        system.update(0.5f, resolver);
    EXPECT_EQ(system.owners(), (std::vector<std::uint32_t>{7})); // the looping quest marker
    system.removeEffect(7, 11);
    EXPECT_TRUE(system.owners().empty());
    system.attachEffect(10, 11, 0, 0.0f, anchor);
    system.setFollowUp(10, 11, 3);
    // Removal is not an ending: the follow-up set for this effect must not be attached, or the
    // owner would still be listed.
    system.removeOwner(10);
    EXPECT_TRUE(system.owners().empty());
}

TEST(EffectSystemTest, EffectsThatEndLeaveTheOthersInTheirOrder)
{
    EffectWorld world;
    EffectSystem& system = *world.system;
    const EffectAnchor anchor;
    // Portal (5) ends at an age past 2.5 s, Quest (11) loops; the later Portal starts 2 s late.
    for (const auto& [effectId, start] : {std::pair{5, 0.0f}, {11, 0.0f}, {5, 2.0f}, {11, 0.0f}, {5, 0.0f}})
        ASSERT_EQ(system.attachEffect(7, effectId, 0, start, anchor), 1u);
    ASSERT_EQ(system.attachEffect(8, 5, 0, 0.0f, anchor), 1u); // an owner that loses all
    ASSERT_EQ(system.attachEffect(9, 11, 0, 0.0f, anchor), 1u);
    // An empty resolver is allowed; effects still age and expire without an anchor for the frame.
    for (int i = 0; i < 6; ++i)
        system.update(0.5f, {});
    const auto ids = [&](std::uint32_t owner)
    {
        std::vector<std::pair<std::int32_t, float>> out;
        for (const AttachedEffect& effect : system.attached().at(owner))
            out.emplace_back(effect.effectId, effect.emitter.age());
        return out;
    };
    // The first and last entries have ended and the middle three keep their order. The delayed
    // Portal spent 2 of the 3 seconds waiting, hence age 1. Steps of 0.5 add up exactly in floats,
    // so the ages can be compared with equality.
    EXPECT_EQ(ids(7), (std::vector<std::pair<std::int32_t, float>>{{11, 3.0f}, {5, 1.0f}, {11, 3.0f}}));
    EXPECT_FALSE(system.attached().contains(8));
    EXPECT_EQ(ids(9), (std::vector<std::pair<std::int32_t, float>>{{11, 3.0f}}));
}

TEST(EffectSystemTest, AnAnchorThatForbidsLoopingDrainsTheEffect)
{
    EffectWorld world;
    EffectAnchor anchor;
    // The updates below pass no resolver, so the flag has to take effect when the effect is
    // attached.
    anchor.allowLoop = false;
    world.system->attachEffect(1, 11, 0, 0.0f, anchor);
    for (int i = 0; i < 6; ++i)
        world.system->update(0.5f, {});
    EXPECT_FALSE(world.system->isWearing(1, 11));
}

TEST(EffectSystemTest, DuelHandAndMarkerEffects)
{
    EffectWorld world;
    EffectSystem& system = *world.system;
    EXPECT_EQ(system.playDuelEffect(true, {}, kForward), 2u);
    EXPECT_EQ(world.cache->get(kDuelEffectId)->emitters.size(), 2u);
    EXPECT_EQ(system.playDuelEffect(false, {}, kForward), 1u);
    system.clearDuelEffects();
    EXPECT_TRUE(system.duelEffects().empty());

    EXPECT_EQ(system.startHandEffects(4, 12, 0), 2u);
    EXPECT_EQ(system.handEffectCount(4), 2u);
    EftMatrix right = MakeIdentityTransform();
    // Element 12 is the x translation, as points are multiplied as rows. This matrix comes first
    // in the array and so goes to slot 1.
    right[12] = 3.0f;
    system.advanceHandEffects(4, 1.0f, {right, MakeIdentityTransform()}, true);
    EXPECT_EQ(system.handEffectCount(4), 2u);
    // Once emission is no longer kept up, the emitters run out and are dropped when their last
    // particles have died.
    for (int i = 0; i < 4; ++i)
        system.advanceHandEffects(4, 1.0f, {right, MakeIdentityTransform()}, false);
    EXPECT_EQ(system.handEffectCount(4), 0u);

    // The group has nine entries, yet the marker makes eight instances.
    world.files.files[u"Effect\\Point.EFT"] = GroupLibrary(std::vector<EftDefinition>(9, SteadyDefinition(4, 1)));
    EXPECT_EQ(system.spawnMoveMarker({1, 2, 3}), 8u);
    // A floor 1.5 above the reference is taken, one 2.5 above it is passed over for the navigation
    // height, and so is a missing floor.
    EXPECT_FLOAT_EQ(ChooseEffectGroundHeight(1.0f, 2.5f, 1.0f), 2.5f);
    EXPECT_FLOAT_EQ(ChooseEffectGroundHeight(1.0f, 3.5f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(ChooseEffectGroundHeight(1.0f, std::nullopt, 1.0f), 1.0f);
}

TEST(EffectSystemTest, EmittersOfOneFileShareItsDefinitionAndStopLoopingOnTheirOwn)
{
    EffectWorld world;
    EffectSystem& system = *world.system;
    EffectAnchor anchor;
    ASSERT_EQ(system.attachEffect(1, 11, 0, 0.0f, anchor), 1u); // Quest loops
    ASSERT_EQ(SpawnEffectById(system, 11, 0, {}, kForward, kUp, 5), 1u); // a one-shot: its loop cleared
    const SharedEffectLibrary library = world.cache->get(11);
    const EftEmitter& looping = system.attached().at(1).front().emitter;
    const EftEmitter& once = system.oneShots().front().instance.emitter;
    // Comparing addresses shows that both emitters read the one definition inside the cached file
    // and hold no copy of it.
    EXPECT_EQ(&looping.definition(), &library->emitters[0]);
    EXPECT_EQ(&once.definition(), &library->emitters[0]);
    EXPECT_TRUE(looping.loops());
    EXPECT_FALSE(once.loops());
    // Looping is switched off in the emitter's own flag. Writing to the shared definition would
    // stop the attached effect as well.
    EXPECT_EQ(library->emitters[0].emitForever, 1);
    // The shared definition keeps the file alive after the cache has let go of it.
    const std::weak_ptr<const EffectLibrary> file = library;
    world.cache.reset();
    EXPECT_FALSE(file.expired());
    EXPECT_EQ(once.definition().emitForever, 1);
}

} // namespace
} // namespace native
