/*
 * These tests drive emitter lists the way a frame does: build a list from a group table, give it
 * the entity's transform, let stepMotions spawn, then let advance or advanceInto move, fade and
 * draw. Elapsed seconds and the clock in milliseconds are passed in separately, so a test can age
 * particles and fade them by chosen amounts without waiting. Randomness comes in as a function,
 * which lets two lists see the same draws and be compared bit for bit. The later tests cover the
 * view volume, the conversion from effect-group sets, and the lists kept by owner, whose addresses
 * must hold while other owners come and go.
 */
#include "client/render/effects/entity_visuals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace native
{
namespace
{

EftMatrix VisualsIdentity()
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// With row vectors the translation sits in the fourth row, elements 12 to 14, so a point (0, 2, 0)
// sent through a translation of (10, 0, -5) lands at (10, 2, -5).
EftMatrix VisualsTranslation(float x, float y, float z)
{
    EftMatrix m = VisualsIdentity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

// The base emitter that the tests alter. Its size reaches to each side of the centre, so a quad is
// 0.5 across. The three colour bytes differ so that a swapped channel shows up in the packed
// 0x223344, and the start alpha of 0.5 leaves room to fade both ways.
EntityEmitterDefinition VisualsSparks()
{
    EntityEmitterDefinition d;
    d.rate = 10;
    d.speedRange = 1.0f;
    d.blend = 0;
    d.shape = 0;
    d.duration = 1000;
    d.startAlpha = 0.5f;
    d.texture = u"spark.dds";
    d.colour = {0x22, 0x33, 0x44};
    d.spread = 1.0f;
    d.size = 0.25f;
    return d;
}

// The group holds one emitter, so the optional is filled and value() does not throw. Other tests
// leave the set flag false and still get a list: what counts for building is that the group has
// emitters.
EntityVisualList VisualsListOf(const EntityEmitterDefinition& d)
{
    EntityEmitterGroupTable groups(1);
    groups[0].set = true;
    groups[0].emitters.push_back(d);
    return BuildEntityVisualList(groups, 0).value();
}

// Counts over the whole pool by the free flags instead of reading liveEnd or freeBelowLive, so the
// result does not depend on the bookkeeping under test. A pool that has no storage yet counts as
// 0.
std::size_t LiveParticles(const EntityEmitter& emitter)
{
    return static_cast<std::size_t>(
        std::count_if(emitter.particles.begin(), emitter.particles.end(), [](const Particle& p) { return !p.free; }));
}

// Each draw gives the same number, so two lists stepped one after the other stay alike with no
// generator state to save and restore.
const EftRandomSource kVisualsRandom = [] { return 7; };

TEST(EntityVisuals, BuildsAListPerGroupWithTheTextureInTheAnsiCodePage)
{
    EntityEmitterGroupTable groups(3);
    groups[1].set = true;
    groups[1].emitters = {VisualsSparks(), VisualsSparks()};
    // An emitter without a texture still takes its place in the list, so emitter indices match
    // those of the group; it is only left out when batches are made.
    groups[1].emitters[1].texture.clear();

    EXPECT_FALSE(BuildEntityVisualList(groups, 0).has_value()); // empty group
    EXPECT_FALSE(BuildEntityVisualList(groups, 3).has_value()); // outside the table
    const std::optional<EntityVisualList> list = BuildEntityVisualList(groups, 1);
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->emitters.size(), 2u);
    EXPECT_EQ(list->emitters[0].textureName, "spark.dds");
    EXPECT_TRUE(list->emitters[1].textureName.empty());
    // Building gives the emitter no particle storage. The pool takes its full size in the first
    // step of an active emitter, so indexing particles before that step would read past an empty
    // vector.
    EXPECT_TRUE(list->emitters[0].particles.empty());
    EXPECT_FALSE(list->emitters[0].armed);
    EXPECT_EQ(list->emitters[0].mode, 1);
}

TEST(EntityVisuals, SpawnsAtTheRateOnceMoreThanAnIntervalHasAccumulated)
{
    EntityEmitterDefinition d = VisualsSparks();
    d.rate = 3; // an interval of 333 ms
    EntityVisualList list = VisualsListOf(d);
    // Exactly 333 ms have gathered, and a spawn needs more than the interval: 333 > 333 fails, so
    // nothing is born although the pool has been given its places.
    list.stepMotions(0.333f, 0, kVisualsRandom);
    EXPECT_EQ(LiveParticles(list.emitters[0]), 0u);
    EXPECT_EQ(list.emitters[0].particles.size(), kEntityEmitterParticles);
    // One more millisecond makes 334 > 333. A single birth takes 333 off and leaves the 1 ms
    // checked below, so time that is not used up carries over to later steps.
    list.stepMotions(0.001f, 1, kVisualsRandom);
    EXPECT_EQ(LiveParticles(list.emitters[0]), 1u);
    EXPECT_TRUE(list.emitters[0].armed);
    EXPECT_FLOAT_EQ(list.emitters[0].baseSize, 0.25f);
    EXPECT_EQ(list.emitters[0].accumulatedMs, 1u);

    // Inactive and stopped emitters spawn nothing.
    d.rate = 0;
    // A rate of 0 gives no interval to divide out, and the emitter is passed over before its pool
    // is allocated: even five seconds leave the vector empty.
    EntityVisualList idle = VisualsListOf(d);
    idle.stepMotions(5.0f, 0, kVisualsRandom);
    EXPECT_TRUE(idle.emitters[0].particles.empty());
    d.rate = 100;
    EntityVisualList stopped = VisualsListOf(d);
    // Without this flag a rate of 100 has an interval of 10 ms, and one second would give 99
    // births, since spawning ends once exactly 10 ms remain.
    stopped.emitters[0].stopped = true;
    stopped.stepMotions(1.0f, 0, kVisualsRandom);
    EXPECT_EQ(LiveParticles(stopped.emitters[0]), 0u);
}

TEST(EntityVisuals, ARateAboveAThousandFillsThePoolAndStops)
{
    EntityEmitterDefinition d = VisualsSparks();
    // In whole milliseconds 1000 / 5000 is 0, so a birth takes nothing off the gathered time and
    // the time alone would never end the spawning. The full pool has to end it, and the time left
    // over is dropped so that it does not pile up.
    d.rate = 5000;
    EntityVisualList list = VisualsListOf(d);
    list.stepMotions(0.016f, 0, kVisualsRandom); // must end although the interval is 0
    EXPECT_EQ(LiveParticles(list.emitters[0]), kEntityEmitterParticles);
    EXPECT_EQ(list.emitters[0].accumulatedMs, 0u);
}

TEST(EntityVisuals, PlacesSpawnsThroughTheEntityTransformUnlessTheyTransformWhenDrawn)
{
    EntityEmitterDefinition d = VisualsSparks();
    // An interval of 1 ms. The 2.5 ms stepped below count as 2 whole milliseconds: one birth
    // leaves 1, which is not more than the interval, so exactly one particle exists. Several tests
    // use this pair of numbers.
    d.rate = 1000;
    d.speedRange = 0.0f; // no travel
    d.offset = {0.0f, 2.0f, 0.0f};
    for (const std::uint32_t late : {0u, 1u})
    {
        // With 0 the birth is sent through the transform at once, and the particle stores (0, 2,
        // 0) moved by (10, 0, -5), which is (10, 2, -5). With 1 it stores only its own position,
        // and both the offset and the transform are applied when the quad is built.
        d.useTransform = late;
        EntityVisualList list = VisualsListOf(d);
        list.setTransforms(VisualsTranslation(10.0f, 0.0f, -5.0f));
        list.stepMotions(0.0025f, 0, kVisualsRandom);
        const Particle& p = list.emitters[0].particles[0];
        ASSERT_FALSE(p.free);
        if (late == 0)
            EXPECT_EQ(p.position, (std::array<float, 3>{10.0f, 2.0f, -5.0f}));
        else
            EXPECT_EQ(p.position, (std::array<float, 3>{0.0f, 0.0f, 0.0f}));

        std::vector<ParticleQuadBatch> batches;
        std::size_t count = 0;
        // A time step of 0 draws the particle without moving or fading it. The count starts at 0
        // and comes back as the number of batches in use.
        list.advance(0.0f, 0, ParticleCameraAxes{}, batches, count);
        ASSERT_EQ(count, 1u);
        ASSERT_EQ(batches[0].vertices.size(), 4u);
        // Both ways the quad stands at the offset point of the entity, size 0.25 to each side.
        EXPECT_FLOAT_EQ(batches[0].vertices[0].x, 9.75f);
        EXPECT_FLOAT_EQ(batches[0].vertices[0].y, 2.25f);
        EXPECT_FLOAT_EQ(batches[0].vertices[3].x, 10.25f);
        EXPECT_FLOAT_EQ(batches[0].vertices[3].y, 1.75f);
        EXPECT_FLOAT_EQ(batches[0].vertices[0].z, -5.0f);
    }
}

TEST(EntityVisuals, FadesInWithinTheLifetimeOutAfterItAndFreesTheParticle)
{
    EntityEmitterDefinition d = VisualsSparks();
    d.rate = 1000;
    d.duration = 100;
    EntityVisualList list = VisualsListOf(d);
    list.stepMotions(0.0025f, 0, kVisualsRandom);
    // Taken after the first step, because only then does the pool have storage. The reference is
    // read across the following advance calls, which relies on advance leaving the vector where it
    // is.
    Particle& p = list.emitters[0].particles[0];
    std::vector<ParticleQuadBatch> batches;
    std::size_t count = 0;
    // The age of 50 ms comes from the clock and is within the lifetime of 100, while the amount of
    // fade comes from the time step: 0.5 + 3 * 0.1 = 0.8. As a vertex alpha that is 0.8 * 255 =
    // 204.
    list.advance(0.1f, 50, ParticleCameraAxes{}, batches, count);
    EXPECT_NEAR(p.alpha, 0.8f, 1e-6f);
    EXPECT_EQ(batches[0].vertices[0].colour, 204u << 24 | 0x223344u);
    count = 0;
    // At an age of 150 ms the particle is past its lifetime and fades out, more slowly than it
    // came in: 0.8 - 2 * 0.1 = 0.6.
    list.advance(0.1f, 150, ParticleCameraAxes{}, batches, count);
    EXPECT_NEAR(p.alpha, 0.6f, 1e-6f);
    count = 0;
    // A drop of 1.0 takes the alpha of 0.6 to nothing. The particle gives no quad in this pass but
    // still holds its place, so a free place shows up one advance later than the last visible
    // quad.
    list.advance(0.5f, 200, ParticleCameraAxes{}, batches, count);
    EXPECT_FALSE(p.free); // faded to nothing, freed on the next pass
    EXPECT_TRUE(batches[0].vertices.empty());
    count = 0;
    list.advance(0.01f, 210, ParticleCameraAxes{}, batches, count);
    EXPECT_TRUE(p.free);
}

TEST(EntityVisuals, ASpawnTakesTheLowestFreePlaceEvenBelowLiveParticles)
{
    // Slots 0 and 1 are born at 0 ms, 2 and 3 at 100 ms; 0 and 1 end first and take the births
    // of 152 ms with slot 4; then 2 and 3 end under the live 0, 1 and 4, and the next births
    // go back to them before the pool's end.
    EntityEmitterDefinition d = VisualsSparks();
    d.rate = 1000;
    d.duration = 100;
    EntityVisualList list = VisualsListOf(d);
    EntityEmitter& emitter = list.emitters[0];
    std::vector<ParticleQuadBatch> batches;
    const auto advance = [&](float dt, std::uint32_t now)
    {
        std::size_t count = 0;
        list.advance(dt, now, ParticleCameraAxes{}, batches, count);
    };
    // Gives the birth time of a place, or the value with all bits set when it is free. None of the
    // clock values used here equals that mark, so one array comparison can check times and free
    // places together.
    const auto born = [&](std::size_t slot)
    { return emitter.particles[slot].free ? ~0u : emitter.particles[slot].spawnMs; };
    list.stepMotions(0.0035f, 0, kVisualsRandom);
    // The first call used 2 of its 3 ms and left 1, which joins these 2 to make two more births.
    // Each later call of 3 ms also starts from a remainder of 1, so it has 4 ms and gives three
    // births.
    list.stepMotions(0.002f, 100, kVisualsRandom);
    // Places 0 and 1 are 150 ms old and fade out, 0.5 - 1.0, while 2 and 3 are only 50 ms old and
    // rise to full alpha. The short pass that follows is needed to free the faded ones.
    advance(0.5f, 150);
    advance(0.01f, 151);
    EXPECT_EQ(born(0), ~0u);
    EXPECT_EQ(born(2), 100u);
    list.stepMotions(0.003f, 152, kVisualsRandom);
    EXPECT_EQ((std::array<std::uint32_t, 6>{born(0), born(1), born(2), born(3), born(4), born(5)}),
              (std::array<std::uint32_t, 6>{152, 152, 100, 100, 152, ~0u}));
    // The births of 152 ms are now 98 ms old, just within their lifetime, so only places 2 and 3
    // fade. They start from full alpha, and 2 * 0.5 takes them exactly to 0.
    advance(0.5f, 250);
    advance(0.01f, 251);
    EXPECT_EQ(born(2), ~0u);
    EXPECT_EQ(born(3), ~0u);
    list.stepMotions(0.003f, 252, kVisualsRandom);
    EXPECT_EQ((std::array<std::uint32_t, 6>{born(0), born(1), born(2), born(3), born(4), born(5)}),
              (std::array<std::uint32_t, 6>{152, 152, 252, 252, 152, 252}));
}

TEST(EntityVisuals, BirthsFillTheLowestFreePlacesFrameAfterFrame)
{
    // Frames of uneven length: the oldest particles end a few at a time below the live ones, and
    // each frame's births take the lowest free places first, then those past the live end.
    EntityEmitterDefinition d = VisualsSparks();
    d.rate = 400;
    d.duration = 150;
    EntityVisualList list = VisualsListOf(d);
    EntityEmitter& emitter = list.emitters[0];
    const EftRandomSource random = MakeCrtRandomSource();
    std::vector<EftBatch> batches;
    std::size_t belowLive = 0;
    std::size_t pastLive = 0;
    std::uint32_t now = 0;
    for (int frame = 0; frame < 300; ++frame)
    {
        // Since 7 and 23 share no factor, every 23 frames run through each length from 5 to 27 ms
        // once. The number of births and deaths therefore changes from frame to frame.
        const std::uint32_t step = 5 + static_cast<std::uint32_t>(frame * 7 % 23);
        now += step;
        // Starts with every place marked free because the pool is still empty before the first
        // step; later frames overwrite the marks with the real flags.
        std::vector<bool> wasFree(kEntityEmitterParticles, true);
        for (std::size_t i = 0; i < emitter.particles.size(); ++i)
            wasFree[i] = emitter.particles[i].free;
        // Noted before the step, since births past the live end move it. It is what tells a
        // refilled gap from a place added at the end.
        const std::size_t liveEnd = emitter.liveEnd;
        list.stepMotions(static_cast<float>(step) / 1000.0f, now, random);
        std::vector<std::size_t> born;
        for (std::size_t i = 0; i < emitter.particles.size(); ++i)
            if (wasFree[i] && !emitter.particles[i].free)
                born.push_back(i);
        std::vector<std::size_t> lowestFree;
        for (std::size_t i = 0; i < kEntityEmitterParticles && lowestFree.size() < born.size(); ++i)
            if (wasFree[i])
                lowestFree.push_back(i);
        // The expected places are the lowest free ones from before the step, as many as were born.
        // Comparing both lists in ascending order catches a skipped gap as well as a birth placed
        // too high.
        ASSERT_EQ(born, lowestFree) << frame;
        for (const std::size_t slot : born)
            ++(slot < liveEnd ? belowLive : pastLive);
        RecycleEftBatches(batches);
        list.advanceInto(static_cast<float>(step) / 1000.0f, now, ParticleCameraAxes{}, batches);
    }
    // Both ways of finding a place must have been taken often; otherwise the comparison above
    // could pass without testing one of them.
    EXPECT_GT(belowLive, 100u);
    EXPECT_GT(pastLive, 20u);
}

TEST(EntityVisuals, BlendModesChooseTheBatchFactorsAndColour)
{
    struct Case
    {
        std::int32_t blend;
        std::int32_t dest;
        bool colourAlpha;
    };
    for (const Case c : {Case{0, 1, true}, Case{1, 5, true}, Case{2, 5, false}, Case{3, 1, false}})
    {
        EntityEmitterDefinition d = VisualsSparks();
        d.rate = 1000;
        d.blend = c.blend;
        EntityVisualList list = VisualsListOf(d);
        list.stepMotions(0.0025f, 0, kVisualsRandom);
        std::vector<ParticleQuadBatch> batches;
        std::size_t count = 0;
        list.advance(0.0f, 0, ParticleCameraAxes{}, batches, count);
        ASSERT_EQ(count, 1u) << c.blend;
        EXPECT_EQ(batches[0].sourceBlend, 4);
        EXPECT_EQ(batches[0].destBlend, c.dest);
        // The particle is still at its start alpha: 0.5 * 255 = 127.5 is cut to 127 and put above
        // the three colour bytes. Blends 2 and 3 put neither the fade nor the emitter's colour
        // into the vertex and give full white.
        EXPECT_EQ(batches[0].vertices[0].colour, c.colourAlpha ? (127u << 24 | 0x223344u) : 0xFFFFFFFFu);
    }
    // An unknown blend or a missing texture draws no batch, yet its particles still live.
    EntityEmitterDefinition d = VisualsSparks();
    d.rate = 1000;
    d.blend = 4;
    EntityVisualList list = VisualsListOf(d);
    list.stepMotions(0.0025f, 0, kVisualsRandom);
    std::vector<ParticleQuadBatch> batches;
    std::size_t count = 0;
    list.advance(0.1f, 0, ParticleCameraAxes{}, batches, count);
    EXPECT_EQ(count, 0u);
    // The alpha has risen from 0.5 towards 0.8, which shows that the step ran in full. Leaving out
    // the stepping along with the batch would keep the particles from ever freeing their places.
    EXPECT_GT(list.emitters[0].particles[0].alpha, 0.5f);
}

TEST(EntityVisuals, RotatingShapesSpawnOnTheirCircle)
{
    EntityEmitterDefinition d = VisualsSparks();
    d.rate = 1000;
    d.shape = 7;
    d.spread = 50.0f; // radius 1
    // With no turning, the angle changes only by the wrap, so the spawn point can be worked out by
    // hand: 7 less a full turn is about 0.717, which gives roughly (0.754, 0, -0.657).
    d.angularSpeed = 0.0f;
    EntityVisualList list = VisualsListOf(d);
    list.setTransforms(VisualsIdentity());
    list.emitters[0].angle = 7.0f; // wraps below a full turn before the spawn is placed
    list.stepMotions(0.0025f, 0, kVisualsRandom);
    const Particle& p = list.emitters[0].particles[0];
    const float a = 7.0f - 6.2831854820251465f;
    EXPECT_NEAR(p.position[0], std::cos(a), 1e-5f);
    EXPECT_NEAR(p.position[1], 0.0f, 1e-5f);
    EXPECT_NEAR(p.position[2], -std::sin(a), 1e-5f);
}

TEST(EntityVisuals, BatchesAreReusedThroughTheCountAndBecomeEffectTriangles)
{
    EntityEmitterDefinition d = VisualsSparks();
    d.rate = 1000;
    EntityVisualList list = VisualsListOf(d);
    list.stepMotions(0.0035f, 0, kVisualsRandom); // two particles
    std::vector<ParticleQuadBatch> batches(3);
    batches[1].vertices.resize(40);
    // The count is both where to write and how many batches are in use. Starting at 1 protects the
    // first batch, reuses the second with its 40 old vertices, and leaves the third unused, so the
    // vector keeps its size of 3.
    std::size_t count = 1;
    list.advance(0.0f, 0, ParticleCameraAxes{}, batches, count);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(batches.size(), 3u);
    ASSERT_EQ(batches[1].vertices.size(), 8u); // the stale vertices went

    std::vector<EftBatch> eft;
    AppendParticleEftBatches(batches, count, eft);
    ASSERT_EQ(eft.size(), 1u); // the first batch is empty
    EXPECT_EQ(eft[0].textureName, "spark.dds");
    // Two quads of six vertices each. The corners are taken in the order 0, 1, 2, 2, 1, 3, so
    // vertex 3 is corner 2 and vertex 5 is corner 3, as the next two checks read them.
    ASSERT_EQ(eft[0].vertices.size(), 12u);
    EXPECT_EQ(eft[0].vertices[3].x, batches[1].vertices[2].x);
    EXPECT_EQ(eft[0].vertices[5].y, batches[1].vertices[3].y);
}

TEST(EntityVisuals, QuadsWrittenStraightMatchTheKeptQuadsTurnedIntoTriangles)
{
    // Two lists stepped alike, one through the kept quads, one straight into effect batches,
    // over frames in which particles are born, fade in, move, fade out and free their places;
    // each blend, an emitter without texture (no batch) and one that moves its particles by
    // the entity's transform at draw time.
    EntityEmitterGroupTable groups(1);
    groups[0].set = true;
    for (std::int32_t blend : {0, 1, 2, 3})
    {
        EntityEmitterDefinition d = VisualsSparks();
        d.blend = blend;
        // The rates of 40 to 43 give whole intervals of 25, 24, 23 and 23 ms, and the lifetimes
        // run from 150 to 600 ms, so the emitters spawn and end out of step with each other.
        d.rate = 40 + blend;
        d.duration = 150 * (blend + 1);
        d.gravity = -0.5f;
        d.sizeJitter = 0.3f;
        d.useTransform = blend == 2 ? 1 : 0;
        d.offset = {0.5f, 0.25f, -1.0f};
        groups[0].emitters.push_back(d);
    }
    groups[0].emitters.push_back(VisualsSparks());
    groups[0].emitters.back().texture.clear();
    EntityVisualList kept = BuildEntityVisualList(groups, 0).value();
    // Copied before the first step, so both lists start from the same state and any later
    // difference comes from the two ways of drawing.
    EntityVisualList straight = kept;
    ParticleCameraAxes camera;
    camera.right = {0.8f, 0.0f, 0.6f};
    camera.up = {0.1f, 0.9f, -0.2f};
    std::uint32_t seed = 1;
    // A small generator whose state the test can read and put back. The shift leaves the upper 15
    // bits, so draws run from 0 to 32767.
    const EftRandomSource random = [&] { return static_cast<int>((seed = seed * 1103515245u + 12345u) >> 17 & 0x7FFF); };
    std::vector<ParticleQuadBatch> batches;
    std::size_t drawnBatches = 0;
    for (std::uint32_t frame = 0, now = 0; frame < 60; ++frame, now += 33)
    {
        const EftMatrix at = VisualsTranslation(static_cast<float>(frame), 2.0f, -1.0f);
        for (EntityVisualList* list : {&kept, &straight})
        {
            list->setTransforms(at);
            // The first list's draws are undone by putting the seed back, so the second sees the
            // same numbers. After the second the seed is left where it is, and the next frame gets
            // new draws.
            const std::uint32_t saved = seed;
            list->stepMotions(0.033f, now, random);
            if (list == &kept)
                seed = saved; // the same draws for both
        }
        std::size_t count = 0;
        kept.advance(0.033f, now, camera, batches, count);
        // Each vector begins with one empty batch, standing for something drawn earlier in the
        // frame. The comparison therefore starts at index 1, and the tally below takes one off the
        // size.
        std::vector<EftBatch> expected(1), actual(1); // earlier batches of the frame are kept
        AppendParticleEftBatches(batches, count, expected);
        straight.advanceInto(0.033f, now, camera, actual);
        ASSERT_EQ(actual.size(), expected.size()) << frame;
        for (std::size_t b = 1; b < actual.size(); ++b)
        {
            EXPECT_EQ(actual[b].textureName, expected[b].textureName);
            EXPECT_EQ(actual[b].sourceBlend, expected[b].sourceBlend);
            EXPECT_EQ(actual[b].destBlend, expected[b].destBlend);
            // The quads stand for the triangles (0, 1, 2), (2, 1, 3) the kept quads turn into.
            EXPECT_TRUE(actual[b].triangleQuads);
            EXPECT_TRUE(actual[b].vertices.empty());
            std::vector<EftVertex> triangles;
            for (const EftQuad& quad : actual[b].quads)
                for (const int corner : {0, 1, 2, 2, 1, 3})
                    triangles.push_back(quad.corners[static_cast<std::size_t>(corner)]);
            ASSERT_EQ(triangles.size(), expected[b].vertices.size());
            // Compares the bytes, not the values within a tolerance: the straight path has to do
            // the same arithmetic in the same order to pass.
            EXPECT_EQ(std::memcmp(triangles.data(), expected[b].vertices.data(),
                                  triangles.size() * sizeof(EftVertex)),
                      0)
                << frame << " " << b;
        }
        drawnBatches += actual.size() - 1;
    }
    EXPECT_GT(drawnBatches, 60u); // the frames drew more than one emitter's batch
}

TEST(EntityVisuals, QuadsWhollyOutsideTheViewAreLeftOutAndTheParticlesStepAlike)
{
    // The identity as view-projection: the view is the cube from -1 to 1. The list sweeps across
    // it; the clipped list leaves out only quads whose corners all lie beyond one face, keeps the
    // others as they are and in order, and its particles step as the unclipped list's do.
    EntityEmitterDefinition d = VisualsSparks();
    d.rate = 200;
    d.spread = 4.0f;
    d.size = 0.4f;
    EntityVisualList all = VisualsListOf(d);
    EntityVisualList clipped = all;
    const ParticleClipVolume volume = MakeParticleClipVolume(VisualsIdentity());
    ParticleCameraAxes camera;
    ParticleCameraAxes clippedCamera;
    clippedCamera.clip = &volume;
    const auto quadsOf = [](const std::vector<EftBatch>& batches)
    {
        std::vector<EftQuad> quads;
        for (const EftBatch& batch : batches)
            quads.insert(quads.end(), batch.quads.begin(), batch.quads.end());
        return quads;
    };
    // True only when all four corners lie beyond the same face. Corners beyond different faces are
    // not enough, because such a quad can still cut across the cube.
    const auto whollyOutside = [](const EftQuad& quad)
    {
        for (int axis = 0; axis < 3; ++axis)
            for (const float side : {-1.0f, 1.0f})
                if (std::all_of(quad.corners.begin(), quad.corners.end(),
                                [&](const EftVertex& v) {
                                    return (axis == 0 ? v.x : axis == 1 ? v.y : v.z) * side > 1.0f;
                                }))
                    return true;
        return false;
    };
    std::size_t dropped = 0;
    std::size_t kept = 0;
    for (std::uint32_t frame = 0, now = 0; frame < 40; ++frame, now += 33)
    {
        const EftMatrix at = VisualsTranslation(-3.0f + 0.15f * static_cast<float>(frame), 0.2f, 0.0f);
        for (EntityVisualList* list : {&all, &clipped})
        {
            list->setTransforms(at);
            list->stepMotions(0.033f, now, kVisualsRandom);
        }
        std::vector<EftBatch> allBatches, clippedBatches;
        all.advanceInto(0.033f, now, camera, allBatches);
        clipped.advanceInto(0.033f, now, clippedCamera, clippedBatches);
        const std::vector<EftQuad> expected = quadsOf(allBatches);
        const std::vector<EftQuad> actual = quadsOf(clippedBatches);
        // Walks both lists in step. A quad equal to the next clipped one counts as kept; any other
        // must be wholly outside. A kept quad may lie outside too, as the view test is allowed to
        // be generous but must never lose a visible quad.
        std::size_t next = 0;
        for (const EftQuad& quad : expected)
        {
            if (next < actual.size() && std::memcmp(&quad, &actual[next], sizeof(EftQuad)) == 0)
            {
                ++next;
                ++kept;
                continue;
            }
            EXPECT_TRUE(whollyOutside(quad)) << frame;
            ++dropped;
        }
        // All clipped quads must have been matched in order. A quad that was changed, added or
        // moved would stop the walk early and leave this short of the end.
        EXPECT_EQ(next, actual.size()) << frame;
        const EntityEmitter& a = all.emitters[0];
        const EntityEmitter& b = clipped.emitters[0];
        // Stops the test here on a difference, because the loop below indexes both pools up to one
        // shared end. Places from there on are free in both and need no comparison.
        ASSERT_EQ(a.liveEnd, b.liveEnd);
        for (std::size_t i = 0; i < a.liveEnd; ++i)
        {
            EXPECT_EQ(a.particles[i].free, b.particles[i].free);
            EXPECT_EQ(a.particles[i].alpha, b.particles[i].alpha);
            EXPECT_EQ(a.particles[i].velocity, b.particles[i].velocity);
        }
    }
    EXPECT_GT(dropped, 0u);
    EXPECT_GT(kept, 0u);
}

TEST(EntityVisuals, ClippedListsKeepExactlyTheQuadsWhoseSpheresReachTheView)
{
    // Three emitters some way apart sweep across the cube from -1 to 1 (the identity as
    // view-projection), so that each lies wholly outside, across and wholly inside it on its way.
    // A quad is kept when its sphere (the camera axes' lengths times its half sizes around its
    // centre) reaches inside every face with the test's margin, and dropped when it does not.
    EntityEmitterDefinition d = VisualsSparks();
    d.rate = 120;
    d.spread = 2.0f;
    d.size = 0.1f;
    EntityEmitterGroupTable groups(1);
    groups[0].set = true;
    for (const float x : {-1.5f, 0.0f, 1.5f})
    {
        d.offset = {x, 0.0f, 0.0f};
        groups[0].emitters.push_back(d);
    }
    EntityVisualList all = BuildEntityVisualList(groups, 0).value();
    EntityVisualList clipped = all;
    // One generator for each list, both starting from the same sequence. Sharing a single one
    // would hand the second list different draws and make the two drift apart.
    const EftRandomSource allRandom = MakeCrtRandomSource();
    const EftRandomSource clippedRandom = MakeCrtRandomSource();
    const ParticleClipVolume volume = MakeParticleClipVolume(VisualsIdentity());
    // The right axis has length 1 and no y part, and the up axis has only y. This is what lets the
    // half width be read back from x and z and the half height from y alone.
    const ParticleCameraAxes camera{{0.8f, 0.0f, 0.6f}, {0.0f, 1.0f, 0.0f}};
    ParticleCameraAxes clippedCamera = camera;
    clippedCamera.clip = &volume;
    std::size_t dropped = 0;
    std::size_t kept = 0;
    for (std::uint32_t frame = 0, now = 0; frame < 60; ++frame, now += 33)
    {
        // The entity moves from x = -4 to about 4.26, which takes even the emitters offset by 1.5
        // from one side of the cube to the other. An emitter that was out of view must therefore
        // start drawing again when it comes in.
        const EftMatrix at = VisualsTranslation(-4.0f + 0.14f * static_cast<float>(frame), 0.3f, 0.0f);
        all.setTransforms(at);
        all.stepMotions(0.033f, now, allRandom);
        clipped.setTransforms(at);
        clipped.stepMotions(0.033f, now, clippedRandom);
        std::vector<EftBatch> allBatches, clippedBatches;
        all.advanceInto(0.033f, now, camera, allBatches);
        clipped.advanceInto(0.033f, now, clippedCamera, clippedBatches);
        std::vector<EftBatch> expected;
        for (const EftBatch& batch : allBatches)
        {
            // Copying the batch keeps its texture and blend factors for the checks below; only the
            // quads are chosen anew.
            EftBatch keptBatch = batch;
            keptBatch.quads.clear();
            for (const EftQuad& quad : batch.quads)
            {
                // Corners 0 and 3 lie across the centre; the half sizes come back from the sides.
                const EftVertex& a = quad.corners[0];
                const EftVertex& b = quad.corners[3];
                const std::array<float, 3> centre{0.5f * (a.x + b.x), 0.5f * (a.y + b.y), 0.5f * (a.z + b.z)};
                const float halfWidth = 0.5f * std::hypot(quad.corners[1].x - a.x, quad.corners[1].z - a.z);
                const float halfHeight = 0.5f * (a.y - quad.corners[2].y);
                // The sum of the half sizes is never less than the distance to a corner. With both
                // at 0.1 the sphere has a radius of 0.2, while the corners are only about 0.141
                // away.
                const float radius = halfWidth + halfHeight;
                const bool outside = SphereOutsideClipVolume(volume, centre, radius);
                // Spheres within a rounding of a face's margin could fall either way: none is met.
                ASSERT_EQ(outside, SphereOutsideClipVolume(volume, centre, radius * 1.0001f + 1e-5f))
                    << frame;
                ASSERT_EQ(outside, SphereOutsideClipVolume(volume, centre, radius * 0.9999f - 1e-5f))
                    << frame;
                if (outside)
                    ++dropped;
                else
                    keptBatch.quads.push_back(quad);
            }
            // An emitter with no quad left must give no batch at all, so an empty one is not
            // expected either; otherwise the batch counts would differ.
            if (!keptBatch.quads.empty())
                expected.push_back(std::move(keptBatch));
        }
        ASSERT_EQ(clippedBatches.size(), expected.size()) << frame;
        for (std::size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ(clippedBatches[i].textureName, expected[i].textureName);
            EXPECT_EQ(clippedBatches[i].destBlend, expected[i].destBlend);
            ASSERT_EQ(clippedBatches[i].quads.size(), expected[i].quads.size()) << frame << " " << i;
            EXPECT_EQ(std::memcmp(clippedBatches[i].quads.data(), expected[i].quads.data(),
                                  expected[i].quads.size() * sizeof(EftQuad)),
                      0)
                << frame << " " << i;
            kept += expected[i].quads.size();
        }
    }
    EXPECT_GT(dropped, 1000u);
    EXPECT_GT(kept, 1000u);
}

TEST(EntityVisuals, ClipVolumeKeepsSpheresThatReachInside)
{
    const ParticleClipVolume cube = MakeParticleClipVolume(VisualsIdentity());
    struct Case
    {
        std::array<float, 3> centre;
        float radius;
        bool outside;
    };
    // What decides is how far the sphere reaches towards the cube: 1.05 - 0.1 = 0.95 is inside,
    // 1.2 - 0.1 = 1.1 is not. Likewise -1.3 + 0.2 = -1.1 stays out, 1.1 - 0.2 = 0.9 comes in and
    // -2 + 0.5 = -1.5 stays out.
    for (const Case& c : {Case{{0.0f, 0.0f, 0.0f}, 0.1f, false}, Case{{1.05f, 0.0f, 0.0f}, 0.1f, false},
                          Case{{1.2f, 0.0f, 0.0f}, 0.1f, true}, Case{{0.0f, -1.3f, 0.0f}, 0.2f, true},
                          Case{{0.0f, 0.0f, 1.1f}, 0.2f, false}, Case{{0.0f, 0.0f, -2.0f}, 0.5f, true}})
        EXPECT_EQ(SphereOutsideClipVolume(cube, c.centre, c.radius), c.outside)
            << c.centre[0] << " " << c.centre[1] << " " << c.centre[2];
}

TEST(EntityVisuals, GroupSetsGiveTheirEmittersBitForBit)
{
    EffectGroupSet set;
    set.slots[4].present = true;
    EffectGroupEmitter e;
    e.kind = 20;
    e.intB = 6;
    e.intC = 800;
    e.texture = u"dust.dds";
    e.color = {1, 2, 3};
    e.origin = {0.5f, 1.5f, 2.5f};
    // These two fields are integers that carry the bits of a float. Converting the number instead
    // of the bits would turn the size of 0.75 into 1061158912.
    e.intD = std::bit_cast<std::int32_t>(0.75f);
    e.intE = std::bit_cast<std::int32_t>(-2.0f);
    e.flag = 1;
    set.slots[4].emitters = {e};
    const EntityEmitterGroupTable groups = EntityEmitterGroupsFromSet(set);
    // Slots that are not present still take a place in the table, so a slot's number serves
    // directly as its group number.
    ASSERT_EQ(groups.size(), kEffectGroupSlotCount);
    EXPECT_FALSE(groups[3].set);
    ASSERT_EQ(groups[4].emitters.size(), 1u);
    const EntityEmitterDefinition& d = groups[4].emitters[0];
    EXPECT_EQ(d.rate, 20);
    EXPECT_EQ(d.shape, 6);
    EXPECT_EQ(d.duration, 800);
    EXPECT_EQ(d.texture, u"dust.dds");
    EXPECT_EQ(d.colour, (std::array<std::uint8_t, 3>{1, 2, 3}));
    EXPECT_EQ(d.offset, (std::array<float, 3>{0.5f, 1.5f, 2.5f}));
    EXPECT_FLOAT_EQ(d.size, 0.75f);
    EXPECT_FLOAT_EQ(d.gravity, -2.0f);
    EXPECT_EQ(d.useTransform, 1u);
}

TEST(EntityVisuals, OwnerListsFollowTheirGroupAndLeaveWithTheirOwner)
{
    EntityEmitterGroupTable groups(3);
    EntityEmitterDefinition d = VisualsSparks();
    d.rate = 1000;
    groups[1].emitters = {d};
    groups[2].emitters = {d, d};
    EntityParticleLists lists;
    EXPECT_FALSE(lists.keep(7, groups, 0)); // an empty group gives no list
    EXPECT_TRUE(lists.keep(7, groups, 1));
    lists.step(7, VisualsTranslation(1.0f, 2.0f, 3.0f), 0.0025f, 0, kVisualsRandom);
    // Asking again for the group already held must not rebuild. The armed flag checked below is
    // set only by a spawn, so it shows that the stepped list is still the one in place.
    EXPECT_TRUE(lists.keep(7, groups, 1)); // the same group keeps the particles
    ASSERT_NE(lists.find(7), nullptr);
    EXPECT_TRUE(lists.find(7)->emitters[0].armed);
    std::vector<EftBatch> out;
    lists.emit(0.0f, 0, ParticleCameraAxes{}, out);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_FALSE(out[0].quads.empty());
    // The entity's height of 2 plus the size of 0.25, so the transform given to step has reached
    // the drawn quad.
    EXPECT_FLOAT_EQ(out[0].quads[0].corners[0].y, 2.25f);

    EXPECT_TRUE(lists.keep(7, groups, 2)); // another group starts afresh
    EXPECT_EQ(lists.find(7)->emitters.size(), 2u);
    EXPECT_FALSE(lists.find(7)->emitters[0].armed);
    EXPECT_TRUE(lists.keep(9, groups, 1));
    // The function answers true for owners that stay; here owner 7 goes and 9 remains.
    lists.retain([](std::uint32_t owner) { return owner == 9; });
    EXPECT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists.find(7), nullptr);
    // A group that gives no list also removes the one the owner had, so a failed keep never leaves
    // old particles running.
    EXPECT_FALSE(lists.keep(9, groups, 5)); // outside the table: the list goes
    EXPECT_EQ(lists.size(), 0u);

    // The one look-up form hands out the kept list and says whether the owner had one before.
    bool fresh = false;
    EntityVisualList* made = lists.listFor(4, groups, 1, fresh);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(fresh);
    EXPECT_EQ(lists.listFor(4, groups, 1, fresh), made);
    EXPECT_FALSE(fresh);
    EntityVisualList* other = lists.listFor(4, groups, 2, fresh); // another group, the same owner
    ASSERT_NE(other, nullptr);
    // The flag speaks of the owner, not of the list: this list was just rebuilt for another group,
    // but owner 4 already had one, so it is false.
    EXPECT_FALSE(fresh);
    EXPECT_EQ(other->emitters.size(), 2u);
    EXPECT_EQ(lists.find(4), other);
    EXPECT_EQ(lists.listFor(4, groups, 0, fresh), nullptr);
    EXPECT_EQ(lists.find(4), nullptr);
}

TEST(EntityVisuals, OwnerListsAreFoundInAnyOrderOfLookUps)
{
    // Group n holds n emitters, so the emitter count of a returned list tells which group it was
    // built from.
    EntityEmitterGroupTable groups(3);
    groups[1].emitters = {VisualsSparks()};
    groups[2].emitters = {VisualsSparks(), VisualsSparks()};
    EntityParticleLists lists;
    // Ascending (as the world asks), then descending and scattered, with rebuilds, removals and a
    // retain in between: every look-up gives the owner's own list.
    const std::vector<std::pair<std::uint32_t, std::size_t>> asks = {{3, 1}, {5, 1}, {8, 2}, {3, 1}, {5, 1},
                                                                     {8, 2}, {8, 1}, {5, 2}, {3, 1}, {5, 0},
                                                                     {8, 1}, {6, 2}, {3, 1}, {6, 2}, {8, 1}};
    std::map<std::uint32_t, const EntityVisualList*> seen;
    for (const auto& [owner, group] : asks)
    {
        bool fresh = false;
        const EntityVisualList* list = lists.listFor(owner, groups, group, fresh);
        if (group == 0)
        {
            EXPECT_EQ(list, nullptr);
            // Group 0 is empty and removes the owner's list, so the owner is forgotten here too.
            // Were it asked for a filled group again, the look-up would have to report it as
            // fresh.
            seen.erase(owner);
            continue;
        }
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->emitters.size(), group);
        EXPECT_EQ(list, lists.find(owner));
        EXPECT_EQ(fresh, !seen.contains(owner)) << owner;
        seen[owner] = list;
    }
    lists.retain([](std::uint32_t owner) { return owner != 6; });
    bool fresh = false;
    // Dropping owner 6 shortened the array after the last look-up, and the search must still work
    // from there. The equal address shows that removing one owner does not move the lists of
    // others.
    EXPECT_EQ(lists.listFor(3, groups, 1, fresh), seen[3]);
    EXPECT_FALSE(fresh);
    lists.listFor(6, groups, 2, fresh);
    EXPECT_TRUE(fresh);
    // Owner 6 was just put back between 3 and 8, which shifts the slot of 8. Its list is held on
    // its own, so the pointer handed out earlier still fits.
    EXPECT_EQ(lists.listFor(8, groups, 1, fresh), seen[8]);
    EXPECT_FALSE(fresh);
    const EntityParticleLists moved = std::move(lists);
    EXPECT_EQ(moved.size(), 3u);
}

TEST(EntityVisuals, APlaceGivesItsTransformUntilAnotherIsSet)
{
    EntityEmitterGroupTable groups(1);
    groups[0].emitters = {VisualsSparks(), VisualsSparks()};
    EntityVisualList list = BuildEntityVisualList(groups, 0).value();
    const std::array<float, 3> at{4.0f, 1.0f, -2.0f}, facing{0.6f, 0.0f, 0.8f}, up{0.0f, 1.0f, 0.0f};
    const EftMatrix placed = MakeEffectInstanceTransform(at, facing, up, 1.0f);
    const auto views = [&list](const EftMatrix& expected)
    {
        // Compares the floats exactly. This holds because the expected matrix is made by the same
        // function from the same inputs.
        return std::all_of(list.emitters.begin(), list.emitters.end(),
                           [&](const EntityEmitter& e) { return e.view == expected; });
    };
    list.placeAt(at, facing, up);
    EXPECT_TRUE(views(placed));
    // Setting a transform directly must also forget the remembered place. If it were kept, the
    // next placeAt would see the same place, skip its work and leave the translation of (1, 2, 3)
    // standing.
    list.setTransforms(VisualsTranslation(1.0f, 2.0f, 3.0f));
    list.placeAt(at, facing, up); // the same place after another transform places it again
    EXPECT_TRUE(views(placed));
    // Only the direction differs now, and that is enough to make the transform again; position,
    // direction and up all belong to the remembered place.
    list.placeAt(at, {0.0f, 0.0f, 1.0f}, up);
    EXPECT_TRUE(views(MakeEffectInstanceTransform(at, {0.0f, 0.0f, 1.0f}, up, 1.0f)));
}

TEST(EntityVisuals, AuraGroupNumbers)
{
    EXPECT_FALSE(AuraGroupNumber(0, 10).has_value()); // n = 10
    EXPECT_EQ(AuraGroupNumber(1, 5), 1u);
    EXPECT_EQ(AuraGroupNumber(2, 12), 12u); // the level counts up to 10
    // Having no aura is an empty result and not the number 0, since 0 is a usable index in a group
    // table.
    EXPECT_FALSE(AuraGroupNumber(3, 4).has_value());
    EXPECT_FALSE(AuraGroupNumber(16, 9).has_value());
}

} // namespace
} // namespace native
