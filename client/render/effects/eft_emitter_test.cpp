/*
 * Steps particle emitters with fixed time steps and scripted or seeded random sources, and
 * compares the particles, counts, bounds and error texts they leave with worked-out values. The
 * small tests start from a definition whose value ranges have equal ends, so that one setting at a
 * time decides the result. The later ones use a definition that mixes keys, random ranges and
 * forces, and compare two emitters byte for byte, or one emitter with a stored hash. Such
 * comparisons hold only while both sides draw the same random numbers in the same order and take
 * the same steps. Each emitter therefore gets a new generator there, and the loops count the
 * particles seen so that an empty run cannot pass.
 */
#include "client/render/effects/eft_emitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace native
{
namespace
{

// A definition that emits only when told to and draws nothing random.
EftDefinition QuietDefinition()
{
    EftDefinition d;
    // Equal ends make randomBetween return the value without a draw, and 10 seconds outlast the
    // short runs that count births by the size of the particle list.
    d.lifetimeStart = d.lifetimeEnd = 10.0f;
    d.emitDuration = 100.0f;
    return d;
}

// The counter is captured by reference and must outlive every emitter that holds the source; the
// value is copied and returned by every draw. 0 therefore gives the low end of a range, and 32767
// the low end plus the whole span.
EftRandomSource CountingSource(int& calls, std::int32_t value = 0)
{
    return [&calls, value]
    {
        ++calls;
        return value;
    };
}

// Gives an empty text when the action throws nothing, so a comparison with an expected message
// also fails if the error never came. An exception not derived from std::exception passes through.
std::string EmitterErrorText(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    return "";
}

TEST(EftEmitterTest, TheWorldSourceIsTheCRuntimeSequenceSharedByItsCopies)
{
    EftRandomSource source = MakeCrtRandomSource();
    EftRandomSource copy = source;
    EXPECT_EQ(source(), 41);
    EXPECT_EQ(copy(), 18467);
    EXPECT_EQ(source(), 6334);
    // An emitter (and a copy of it) steps the same state as every other holder of the source.
    EftEmitter emitter(QuietDefinition(), source, 0.0f, nullptr);
    // The span equals the divisor 32767, so the scaling cancels and the result is the raw draw
    // itself, here the fourth of the sequence. The small tolerance covers the rounding to float on
    // the way.
    EXPECT_NEAR(emitter.randomBetween(0.0f, 32767.0f), 26500.0f, 0.01f);
    EftEmitter copied = emitter;
    EXPECT_NEAR(copied.randomBetween(0.0f, 32767.0f), 19169.0f, 0.01f);
    // Draws five to seven go to the copied emitter, the source's copy and the first emitter in
    // turn. If one of them had a state of its own, its number would repeat an earlier one and the
    // rest would shift.
    EXPECT_EQ(copy(), 15724);
    EXPECT_NEAR(emitter.randomBetween(0.0f, 32767.0f), 11478.0f, 0.01f);
}

TEST(EftEmitterTest, BadTimeStepsAndSourcesAreRefused)
{
    int calls = 0;
    EftDefinition d = QuietDefinition();
    d.emitRateStart = d.emitRateEnd = 10.0f;
    EftEmitter emitter(d, CountingSource(calls), 0.0f, nullptr);
    for (const float dt : {-0.001f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(EmitterErrorText([&] { emitter.advance(dt); }), "Invalid EFT time step") << dt;
    // Zero is the smallest step accepted: ten particles a second over no time give no birth, and
    // the emitter stays alive.
    EXPECT_TRUE(emitter.advance(0.0f));
    EXPECT_TRUE(emitter.particles().empty());
    // An empty function is refused when the emitter is built, before a draw could call it.
    EXPECT_EQ(EmitterErrorText([&] { EftEmitter(d, EftRandomSource(), 0.0f, nullptr); }), "Invalid EFT random source");
}

TEST(EftEmitterTest, DrawsStayInTheRuntimeRangeAndDegenerateRangesDrawNothing)
{
    int calls = 0;
    EftDefinition d = QuietDefinition();
    d.emitRateStart = d.emitRateEnd = 4.0f;
    d.velocityStart = d.velocityEnd = {1, 2, 3};
    EftEmitter quiet(d, CountingSource(calls), 0.0f, nullptr);
    quiet.advance(1.0f);
    // Four a second for one second. Rate, velocity, lifetime and the other ranges all have equal
    // ends, so these births must not touch the source; a draw added for such a range would shift
    // the sequence of every later one.
    EXPECT_EQ(quiet.particles().size(), 4u);
    EXPECT_EQ(calls, 0);

    // One above the largest value the C runtime's rand can return. The range is checked when a
    // number is drawn, so building the emitter succeeds.
    EftEmitter wild(d, [] { return 32768; }, 0.0f, nullptr);
    EXPECT_EQ(EmitterErrorText([&] { wild.randomBetween(0.0f, 1.0f); }), "EFT RNG outside CRT range");

    int more = 0;
    EftEmitter reversed(d, CountingSource(more, 32767), 0.0f, nullptr);
    // The span is taken as an absolute value and added to the first bound: |3 - 5| * 1 + 5 = 7.
    // Reversed bounds thus run from 5 up to 7, not down to 3.
    EXPECT_FLOAT_EQ(reversed.randomBetween(5.0f, 3.0f), 7.0f);
    EftEmitter low(d, CountingSource(more, 0), 0.0f, nullptr);
    EXPECT_FLOAT_EQ(low.randomBetween(5.0f, 3.0f), 5.0f);
}

TEST(EftEmitterTest, AnglesFollowTheWrappedRangeRule)
{
    // When the low angle is above the high one, the range passes through 360 and takes two draws.
    // The first picks the part by its parity, and the second is the offset in whole degrees: 300 +
    // 20 = 320 in the upper part, 0 + 20 = 20 in the lower.
    const struct
    {
        std::int32_t low, high;
        std::vector<std::int32_t> draws;
        float degrees;
    } cases[] = {
        {300, 60, {1, 20}, 320.0f}, // odd: 300..360
        {300, 60, {2, 20}, 20.0f},  // even: 0..60
        {90, 90, {}, 90.0f},        // no draw
    };
    for (const auto& c : cases)
    {
        EftDefinition d = QuietDefinition();
        d.emitRateStart = d.emitRateEnd = 1.0f;
        // A rate of exactly 1 bears a single particle in the step that uses up the emission time.
        // Half a second is less than the one step taken, so the particle is there after it.
        d.emitDuration = 0.5f;
        d.angleMin = c.low;
        d.angleMax = c.high;
        std::size_t next = 0;
        const auto draws = c.draws;
        EftEmitter emitter(d, [&next, draws] { return next < draws.size() ? draws[next++] : 0; }, 0.0f, nullptr);
        emitter.advance(1.0f);
        ASSERT_EQ(emitter.particles().size(), 1u);
        // The definition holds degrees and the particle radians, hence the factor of pi / 180.
        EXPECT_NEAR(emitter.particles()[0].angle, c.degrees * 0.017453292f, 1e-5f) << c.low << " " << c.high;
        // Pins the number of draws as well as the angle, since one draw more or less would change
        // everything drawn after it.
        EXPECT_EQ(next, c.draws.size());
    }
}

TEST(EftEmitterTest, EmissionCountsCarryTheRemainderAndAreCapped)
{
    // With ones set the rate argument is not used and the rate is 1.
    const auto births = [](float rate, float dt, int steps, bool ones = false, float duration = 100.0f)
    {
        EftDefinition d = QuietDefinition();
        d.emitRateStart = d.emitRateEnd = ones ? 1.0f : rate;
        d.emitDuration = duration;
        EftEmitter emitter(d, [] { return 0; }, 0.0f, nullptr);
        std::vector<std::size_t> counts;
        std::size_t before = 0;
        for (int i = 0; i < steps; ++i)
        {
            emitter.advance(dt);
            // Growth of the list equals births only because no particle ends: the longest run
            // lasts 3 seconds and a particle lives 10.
            counts.push_back(emitter.particles().size() - before);
            before = emitter.particles().size();
        }
        return counts;
    };
    // Each step is worth 0.75 of a particle. The carried totals are 0.75, 1.5, 1.25, 1.0 and 1.75:
    // a total above 1 bears one and keeps the rest, while exactly 1.0 bears none and is carried on
    // whole.
    EXPECT_EQ(births(1.5f, 0.5f, 5), (std::vector<std::size_t>{0, 1, 1, 0, 1}));
    // One step bears at most 200 particles, whatever the rate asks for.
    EXPECT_EQ(births(10000.0f, 1.0f, 1), (std::vector<std::size_t>{200}));
    // At a rate of 1 the carry does not apply: 1.5 particles' worth of time has passed by the
    // third step without a birth. The single particle comes in the fourth, when the 2 seconds are
    // used up, and none follows.
    EXPECT_EQ(births(0.0f, 0.5f, 6, true, 2.0f), (std::vector<std::size_t>{0, 0, 0, 1, 0, 0}));
    // 3e9 does not fit a signed 32-bit integer, so it must be refused before the cap of 200 could
    // hide it.
    EXPECT_EQ(EmitterErrorText([&] { births(3e9f, 1.0f, 1); }), "EFT emission outside supported integer range");
}

TEST(EftEmitterTest, SerialsWrapDelaysSwallowTheirStepAndEndlessParticlesKeepTheEmitterAlive)
{
    EftDefinition d = QuietDefinition();
    d.emitRateStart = d.emitRateEnd = 2.0f;
    EftEmitter serials(d, [] { return 0; }, 0.0f, nullptr);
    // The last serial before the wrap: the first particle takes it and the second starts again at
    // 0. The limit lies a little below the largest signed 32-bit value, not at the end of the
    // unsigned range.
    serials.setSerialCounter(2147483640u);
    serials.advance(1.0f);
    ASSERT_EQ(serials.particles().size(), 2u);
    EXPECT_EQ(serials.courses()[0].serial, 2147483640u);
    EXPECT_EQ(serials.courses()[1].serial, 0u);

    // The third step brings the waited time to 0.3, past the delay of 0.25, yet it is swallowed
    // whole: the 0.05 left over is not added to the age. The fourth step is the first to count.
    EftEmitter delayed(d, [] { return 0; }, 0.25f, nullptr);
    for (int i = 0; i < 3; ++i)
        delayed.advance(0.1f);
    EXPECT_EQ(delayed.age(), 0.0f);
    delayed.advance(0.1f);
    EXPECT_FLOAT_EQ(delayed.age(), 0.1f);

    // A lifetime of 0 means the particle never ends. The only birth falls in the first step, which
    // uses up the 0.1 seconds of emission, and that one particle keeps advance returning true from
    // then on.
    EftDefinition endless = QuietDefinition();
    endless.lifetimeStart = endless.lifetimeEnd = 0.0f;
    endless.emitRateStart = endless.emitRateEnd = 1.0f;
    endless.emitDuration = 0.1f;
    EftEmitter forever(endless, [] { return 0; }, 0.0f, nullptr);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(forever.advance(1.0f));
    EXPECT_EQ(forever.particles().size(), 1u);

    EftDefinition brief = QuietDefinition();
    brief.lifetimeStart = brief.lifetimeEnd = 0.5f;
    brief.emitRateStart = brief.emitRateEnd = 1.0f;
    brief.emitDuration = 0.1f;
    EftEmitter ends(brief, [] { return 0; }, 0.0f, nullptr);
    // The particle is born in this step, is 0.2 seconds old after the next and passes its lifetime
    // of 0.5 in the third, which leaves neither particles nor emission.
    EXPECT_TRUE(ends.advance(0.2f));
    EXPECT_TRUE(ends.advance(0.2f));
    EXPECT_FALSE(ends.advance(1.0f));
}

TEST(EftEmitterTest, ParticlesFollowTheirKeysAndEqualKeyTimesJumpAhead)
{
    EftDefinition d = QuietDefinition();
    d.emitRateStart = d.emitRateEnd = 1.0f;
    d.emitDuration = 0.1f;
    d.velocityStart = d.velocityEnd = {2, 0, 0};
    // A colour key is red, green, blue, alpha and time; a size key is its two random bounds and
    // time. Here all fade from 0 to 1 and grow from 1 to 3 within one second.
    d.colorKeys = {{0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}};
    d.sizeKeys = {{1, 1, 0}, {3, 3, 1}};
    EftEmitter emitter(d, [] { return 0; }, 0.0f, nullptr);
    emitter.advance(0.1f); // born
    emitter.advance(0.5f);
    ASSERT_EQ(emitter.particles().size(), 1u);
    const EftParticle& p = emitter.particles()[0];
    // Only the second step moves the particle, as it is not stepped in the one that bears it: 2 *
    // 0.5 = 1. Half of the key span gives alpha 0.5 and size 1 + (3 - 1) * 0.5 = 2.
    EXPECT_FLOAT_EQ(p.position[0], 1.0f);
    EXPECT_NEAR(p.colour[3], 0.5f, 1e-6f);
    EXPECT_NEAR(p.size, 2.0f, 1e-6f);
    EXPECT_NEAR(emitter.boundingRadius(), 3.0f, 1e-6f);

    // A key whose time equals the next one's would divide by zero: the particle takes the
    // later key's values instead.
    d.colorKeys = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 0, 0, 1, 2}};
    EftEmitter jumping(d, [] { return 0; }, 0.0f, nullptr);
    jumping.advance(0.1f);
    jumping.advance(0.5f);
    ASSERT_EQ(jumping.particles().size(), 1u);
    for (const float c : jumping.particles()[0].colour)
        EXPECT_TRUE(std::isfinite(c));
    // The first two keys share time 0, so red is 1 at once and stays there toward the third key. A
    // fade straight from the first key to the third would show 0.25 here.
    EXPECT_FLOAT_EQ(jumping.particles()[0].colour[0], 1.0f);
}

TEST(EftEmitterTest, MeshTimeRunsAtTheSpeedValuesRateAndWrapsOrStops)
{
    // Speed value 5 runs 30 frames a second and 16 runs 45, while 200 leaves the time where it is.
    EXPECT_FLOAT_EQ(AdvanceEftMeshTime(0.0f, 0.5f, 5, 100, false), 15.0f);
    EXPECT_FLOAT_EQ(AdvanceEftMeshTime(0.0f, 0.5f, 16, 100, false), 22.5f);
    EXPECT_FLOAT_EQ(AdvanceEftMeshTime(3.0f, 0.5f, 200, 100, false), 3.0f);
    // 90 + 30 passes the end at 100. Without the loop the time stops at 100; with it the time
    // restarts at 0 and the 20 frames beyond the end are dropped.
    EXPECT_FLOAT_EQ(AdvanceEftMeshTime(90.0f, 1.0f, 5, 100, false), 100.0f);
    EXPECT_FLOAT_EQ(AdvanceEftMeshTime(90.0f, 1.0f, 5, 100, true), 0.0f);

    EffectMesh mesh;
    mesh.frames = {{0, {{0, 0, 0, 0, 0}}}, {10, {{10, 20, 0, 1, 1}}}};
    // Time 5 lies halfway between the frames at 0 and 10, giving x = 5 and y = 10, which the scale
    // of 2 doubles. The texture coordinate is blended but not scaled. Past the last frame that
    // frame holds, and a mesh without frames gives no vertices.
    const auto half = SampleEffectMesh(mesh, 5.0f, 2.0f);
    ASSERT_EQ(half.size(), 1u);
    EXPECT_FLOAT_EQ(half[0].x, 10.0f);
    EXPECT_FLOAT_EQ(half[0].y, 20.0f);
    EXPECT_FLOAT_EQ(half[0].u, 0.5f);
    EXPECT_FLOAT_EQ(SampleEffectMesh(mesh, 50.0f, 1.0f)[0].x, 10.0f);
    EXPECT_TRUE(SampleEffectMesh(EffectMesh{}, 0.0f, 1.0f).empty());
}

// Every keyed and random path of the step: size, growth and colour keys (with a zero span),
// random velocity, orbit motion, attractor, acceleration and spin.
EftDefinition BusyDefinition(std::int32_t motionMode)
{
    EftDefinition d;
    d.emitRateStart = 20.0f;
    d.emitRateEnd = 60.0f;
    d.lifetimeStart = 0.4f;
    d.lifetimeEnd = 1.2f;
    d.emitDuration = 0.8f;
    d.emitForever = 1;
    d.velocityStart = {-1.0f, 0.5f, -2.0f};
    d.velocityEnd = {1.0f, 2.0f, 2.0f};
    d.randomizeVelocity = {1, 0, 1};
    d.spawnExtent = {0.5f, 0.2f, 0.5f};
    d.spawnOffset = {0.0f, 1.0f, 0.0f};
    // Two keys at 0.3 make the span of no time. The last key, at 0.9, lies inside the lifetimes of
    // 0.4 to 1.2, so some particles end before reaching it and others outlive it.
    d.sizeKeys = {{0.2f, 0.4f, 0.0f}, {0.8f, 1.2f, 0.3f}, {0.1f, 0.2f, 0.3f}, {0.0f, 0.1f, 0.9f}};
    d.velocityKeys = {{0.0f, 0.5f}, {0.5f, -0.2f}};
    d.colorKeys = {{1, 0.5f, 0.2f, 1, 0}, {0.2f, 0.4f, 1, 0.5f, 0.5f}, {0, 0, 0, 0, 1.0f}};
    d.motionMode = motionMode;
    d.angularSpeed = 2.0f;
    d.attractorEnabled = 1;
    d.attractor = {0.0f, 3.0f, 0.0f};
    d.attractorStrength = 1.5f;
    d.accelerationEnabled = 1;
    d.acceleration = {0.0f, -0.5f, 0.1f};
    d.spinEnabled = 1;
    d.spin = 3.0f;
    d.randomizeSpin = 1;
    // 300 to 40 passes through 360, so each birth also takes the parity draw of the wrapped range.
    d.angleMin = 300;
    d.angleMax = 40;
    return d;
}

TEST(EftEmitterTest, ASharedDefinitionStepsTheSameParticlesAsAnOwnCopy)
{
    for (std::int32_t mode : {0, 1, 2, 3})
    {
        const auto shared = std::make_shared<const EftDefinition>(BusyDefinition(mode));
        // Each call makes a generator with its own state starting at 1. One source given to both
        // emitters would interleave their draws, and they would part at the first random value.
        EftEmitter own(*shared, MakeCrtRandomSource(), 0.1f, nullptr);
        EftEmitter viaShare(shared, MakeCrtRandomSource(), 0.1f, nullptr);
        EXPECT_EQ(&viaShare.definition(), shared.get());
        std::size_t seen = 0;
        for (int frame = 0; frame < 90; ++frame)
        {
            // Uneven steps make keys and births fall at different places within a step.
            const float dt = frame % 7 == 0 ? 0.05f : 1.0f / 60.0f;
            if (frame == 60)
            {
                own.clearLoop();
                viaShare.clearLoop();
            }
            ASSERT_EQ(own.advance(dt), viaShare.advance(dt));
            ASSERT_EQ(own.particles().size(), viaShare.particles().size()) << mode << " " << frame;
            for (std::size_t i = 0; i < own.particles().size(); ++i)
            {
                const EftParticle& a = own.particles()[i];
                const EftParticle& b = viaShare.particles()[i];
                ASSERT_EQ(std::memcmp(&a.position, &b.position, sizeof a.position), 0) << mode << " " << frame;
                ASSERT_EQ(std::memcmp(&a.colour, &b.colour, sizeof a.colour), 0);
                ASSERT_EQ(a.size, b.size);
                ASSERT_EQ(a.angle, b.angle);
                ASSERT_EQ(a.spinAngle, b.spinAngle);
                ASSERT_EQ(own.courses()[i].serial, viaShare.courses()[i].serial);
            }
            seen += own.particles().size();
            EXPECT_EQ(own.boundingRadius(), viaShare.boundingRadius());
            EXPECT_EQ(own.textureFrame(), viaShare.textureFrame());
        }
        EXPECT_GT(seen, 100u) << mode;
        EXPECT_FALSE(viaShare.loops());
        // clearLoop changes the emitter's own flag alone; writing it to the shared definition
        // would stop every other emitter of that effect.
        EXPECT_EQ(shared->emitForever, 1);
    }
    EXPECT_THROW(EftEmitter(std::shared_ptr<const EftDefinition>(), MakeCrtRandomSource(), 0.0f, nullptr),
                 std::invalid_argument);
}

// The particles every path of the step leaves, frame by frame, as one fingerprint of their
// bytes: a change to the order of the random draws or to the arithmetic of any path moves it.
// The emitters with a mesh of their own (not drawn as a mesh) advance each particle's mesh time.
TEST(EftEmitterTest, TheStepLeavesTheParticlesItAlwaysLeft)
{
    // Keys: 0 as they are; 1 colour and growth keys with spans of no time (and a last colour
    // key that ends the fade); 2 no colour keys (the particles fade in over their lifetime).
    struct Case
    {
        std::int32_t motionMode;
        bool ownMesh;
        std::uint64_t fingerprint;
        int keys = 0;
    };
    // The hashes belong to exactly these settings, steps and order of added fields. Changing one
    // of those in the test moves them just as a change in the emitter does.
    const Case cases[] = {{0, false, 11628862721261017512ull},   {1, false, 16622087310508773396ull},
                          {2, true, 15594483597430440351ull},    {3, false, 1235547507104283032ull},
                          {0, false, 1965142205283708636ull, 1}, {0, false, 3565898386268650286ull, 2}};
    for (const Case& c : cases)
    {
        std::shared_ptr<EffectMesh> mesh;
        if (c.ownMesh)
        {
            mesh = std::make_shared<EffectMesh>();
            mesh->duration = 12;
        }
        EftDefinition definition = BusyDefinition(c.motionMode);
        definition.loop = c.ownMesh ? 1 : 0;
        if (c.keys == 1)
        {
            definition.colorKeys = {{1, 0.5f, 0.2f, 1, 0},
                                    {0.2f, 0.4f, 1, 0.5f, 0.3f},
                                    {0.9f, 0.1f, 0.4f, 0.8f, 0.3f},
                                    {0, 0, 0, 0, 0.7f},
                                    {0.5f, 0.5f, 0.5f, 0.5f, 0.9f}};
            definition.velocityKeys = {{0.5f, 0.0f}, {1.5f, 0.2f}, {-0.4f, 0.2f}, {0.3f, 0.6f}};
        }
        else if (c.keys == 2)
        {
            definition.colorKeys.clear();
        }
        EftEmitter emitter(definition, MakeCrtRandomSource(), 0.05f, mesh);
        // Differs from the emitter's initial value of 5, so the mesh time depends on the setter
        // having worked.
        emitter.setSpeedValue(3);
        std::uint64_t hash = 1469598103934665603u;
        const auto add = [&hash](const void* data, std::size_t size)
        {
            const auto* bytes = static_cast<const unsigned char*>(data);
            // Each byte is mixed in before the multiplication, so the order of the bytes counts as
            // well as their values.
            for (std::size_t i = 0; i < size; ++i)
                hash = (hash ^ bytes[i]) * 1099511628211u;
        };
        for (int frame = 0; frame < 120; ++frame)
        {
            if (frame == 90)
                emitter.clearLoop();
            const bool alive = emitter.advance(frame % 7 == 0 ? 0.05f : 1.0f / 60.0f);
            // Hashed even when no particle is left, so the frame in which the emitter ends counts
            // too.
            add(&alive, sizeof alive);
            for (const EftParticle& p : emitter.particles())
            {
                add(&p.position, sizeof p.position);
                add(&p.velocity, sizeof p.velocity);
                add(&p.colour, sizeof p.colour);
                add(&p.size, sizeof p.size);
                add(&p.spinAngle, sizeof p.spinAngle);
                add(&p.angle, sizeof p.angle);
                add(&p.meshTime, sizeof p.meshTime);
                add(&p.age, sizeof p.age);
            }
            const float radius = emitter.boundingRadius();
            add(&radius, sizeof radius);
            const EftDrawBounds& bounds = emitter.drawBounds();
            // Added member by member because the structure has padding after its flag, and those
            // bytes have no defined value.
            add(&bounds.low, sizeof bounds.low);
            add(&bounds.high, sizeof bounds.high);
            add(&bounds.halfSize, sizeof bounds.halfSize);
        }
        EXPECT_EQ(hash, c.fingerprint) << "motion mode " << c.motionMode << " keys " << c.keys;
    }
}

// Ended emitters leave their blocks to the next ones of the thread: an emitter on recycled blocks
// steps the same particles as one on blocks of its own (on a thread without spares), and an
// emitter moved over a live one holds the moved one's particles alone.
TEST(EftEmitterTest, EmittersOnTheBlocksOfEndedOnesStepTheSameParticles)
{
    const auto shared = std::make_shared<const EftDefinition>(BusyDefinition(1));
    const auto run = [&shared](EftEmitter& emitter)
    {
        std::vector<EftParticle> seen;
        for (int frame = 0; frame < 40; ++frame)
        {
            emitter.advance(frame % 5 == 0 ? 0.05f : 1.0f / 60.0f);
            seen.insert(seen.end(), emitter.particles().begin(), emitter.particles().end());
        }
        return seen;
    };
    std::vector<EftParticle> fresh;
    // Spare blocks are kept per thread, so a new thread starts with none. The join also makes the
    // result ready to read below.
    std::thread([&] {
        EftEmitter emitter(shared, MakeCrtRandomSource(), 0.0f, nullptr);
        fresh = run(emitter);
    }).join();
    ASSERT_GT(fresh.size(), 100u);

    // On a thread of its own too, so that the blocks earlier tests left this thread do not
    // decide which blocks the emitters get.
    std::thread([&] {
        // Kept only to compare addresses; the block it points to has been given back by the time
        // it is used.
        const EftParticle* ended = nullptr;
        {
            EftEmitter first(shared, MakeCrtRandomSource(), 0.0f, nullptr);
            run(first);
            ended = first.particles().data();
        }
        EftEmitter second(shared, MakeCrtRandomSource(), 0.0f, nullptr);
        const std::vector<EftParticle> recycled = run(second);
        // The same seed and steps need no more room than the first emitter had grown to, so the
        // second never has to reallocate and stays at the same address.
        EXPECT_EQ(second.particles().data(), ended);
        ASSERT_EQ(recycled.size(), fresh.size());
        EXPECT_EQ(std::memcmp(recycled.data(), fresh.data(), fresh.size() * sizeof(EftParticle)), 0);

        EftEmitter over(shared, MakeCrtRandomSource(), 0.0f, nullptr);
        over.advance(0.5f);
        ASSERT_FALSE(over.particles().empty());
        // Copied before the move, which empties the source.
        const std::vector<EftParticle> kept = second.particles();
        over = std::move(second);
        ASSERT_EQ(over.particles().size(), kept.size());
        EXPECT_EQ(std::memcmp(over.particles().data(), kept.data(), kept.size() * sizeof(EftParticle)), 0);
        EXPECT_EQ(over.courses().size(), kept.size());
    }).join();
}

// The draw bounds hold every particle's quad centre (moved by the orbit offset in the motion
// modes that orbit) and half size as each step leaves them, new particles too; a value that is
// not finite leaves the emitter unbounded.
TEST(EftEmitterTest, DrawBoundsHoldEveryQuadAsTheStepLeavesIt)
{
    for (std::int32_t mode : {0, 1, 2, 3})
    {
        EftEmitter emitter(BusyDefinition(mode), MakeCrtRandomSource(), 0.0f, nullptr);
        std::size_t seen = 0;
        for (int frame = 0; frame < 60; ++frame)
        {
            emitter.advance(frame % 5 == 0 ? 0.05f : 1.0f / 60.0f);
            const EftDrawBounds& bounds = emitter.drawBounds();
            ASSERT_TRUE(bounds.bounded);
            float largest = 0.0f;
            for (const EftParticle& p : emitter.particles())
            {
                for (int axis = 0; axis < 3; ++axis)
                {
                    // In the orbiting modes velocity holds the offset from the position, so the
                    // drawn centre is the sum of both; in mode 0 it is a real velocity and must be
                    // left out.
                    const float centre = p.position[axis] + (mode != 0 ? p.velocity[axis] : 0.0f);
                    // Compared without a tolerance: the bounds have to come from the same float
                    // sum as the centre, or a particle on the edge could fall just outside.
                    ASSERT_GE(centre, bounds.low[axis]) << mode << " " << frame;
                    ASSERT_LE(centre, bounds.high[axis]) << mode << " " << frame;
                }
                largest = std::max(largest, std::fabs(p.size) * 0.5f);
            }
            // Tight: the largest half size, not more.
            ASSERT_EQ(bounds.halfSize, largest) << mode << " " << frame;
            seen += emitter.particles().size();
        }
        EXPECT_GT(seen, 100u) << mode;
    }
    EftDefinition d = BusyDefinition(0);
    // Equal infinite ends are returned as they are, without the subtraction that would make them
    // not a number. The infinity then reaches the position once a particle is stepped after its
    // birth, which the ten steps allow for.
    d.velocityStart = d.velocityEnd = {std::numeric_limits<float>::infinity(), 0.0f, 0.0f};
    EftEmitter runaway(d, MakeCrtRandomSource(), 0.0f, nullptr);
    for (int frame = 0; frame < 10; ++frame)
        runaway.advance(0.05f);
    ASSERT_FALSE(runaway.particles().empty());
    EXPECT_FALSE(runaway.drawBounds().bounded);
}

} // namespace
} // namespace native
