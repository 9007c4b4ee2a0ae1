/*
 * Checks the step from emitted particles to the batches that get drawn: transforms, packed colours
 * and billboard frames first, then quads, their batches, and at last the draw list of a whole
 * effect system. Input is kept repeatable by random sources that return 0 or run from a fixed
 * seed, so expected numbers can be written out by hand. The tests of the view volume build the
 * same quads with and without it and walk the two lists side by side. The draw list tests run the
 * system on effect files held in memory, and update it before building a list so that there are
 * particles to draw.
 */
#include "client/render/effects/effect_system.h"
#include "client/render/effects/effect_test_support.h"
#include "client/render/effects/eft_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace native
{
namespace
{

using effect_testing::EffectFiles;
using effect_testing::EmptyEffectData;
using effect_testing::GroupLibrary;
using effect_testing::SteadyDefinition;

// Identity for all three frames, so whichever one a definition turns by, its quads stay in the xy
// plane and their corners can be read straight from size and position.
EftBillboardFrames FlatFrames()
{
    EftBillboardFrames frames;
    frames.frames = {MakeIdentityTransform(), MakeIdentityTransform(), MakeIdentityTransform()};
    return frames;
}

// An emitter advanced a single time, with a random source that gives only 0. Tests that use it
// with `SteadyDefinition(2, 5)` count on finding exactly one particle, hence one quad or one copy
// of the mesh.
EftEmitter EmittedOnce(const EftDefinition& definition, std::shared_ptr<const EffectMesh> mesh = nullptr)
{
    EftEmitter emitter(definition, [] { return 0; }, 0.0f, std::move(mesh));
    emitter.advance(0.5f);
    return emitter;
}

// Matrices follow the row-vector convention: a translation sits in elements 12 to 14, and rows 0
// to 2 hold where the local axes go.
TEST(EftGeometryTest, TransformsColoursAndFrames)
{
    // Direction -z with up +y and scale 1 is the unturned pose, so nothing but the translation may
    // differ from the identity.
    const EftMatrix placed = MakeEffectInstanceTransform({1, 2, 3}, {0, 0, -1}, {0, 1, 0}, 1.0f);
    EftMatrix expected = MakeIdentityTransform();
    expected[12] = 1;
    expected[13] = 2;
    expected[14] = 3;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(placed[i], expected[i], 1e-6f) << i;

    // Red 1.5 clamps to 255, green 0.5 gives trunc(127.5 + 0.5) = 128 = 0x80, blue is 0, and alpha
    // 1 fills the top byte.
    EXPECT_EQ(PackEftColour({1.5f, 0.5f, 0.0f, 1.0f}), 0xFFFF8000u);
    // A NaN fails both comparisons in the packing and so becomes 0, like the negative red. Blue
    // 0.002 gives trunc(0.51 + 0.5) = 1, the smallest step above black.
    EXPECT_EQ(PackEftColour({-1.0f, std::nanf(""), 0.002f, 0.0f}), 0x00000001u);

    // The facing frame undoes the view: a view that moves the world by (0, 0, 5) puts the
    // frame's origin at (0, 0, -5).
    EftMatrix view = MakeIdentityTransform();
    view[14] = 5.0f;
    const EftBillboardFrames frames = BuildEftBillboardFrames(view, {0, 0, 0}, {1, 0, 0});
    EXPECT_FLOAT_EQ(frames.frames[0][14], -5.0f);
    // Element 6 is the z part of the row for local y: a quad's upward edge runs along world +z,
    // which is what lays it flat.
    EXPECT_NEAR(frames.frames[1][6], 1.0f, 1e-6f);
    EXPECT_NEAR(frames.frames[2][0], 0.0f, 1e-6f); // heading along +x turns a quarter
}

// Covers what a batch takes from its definition (texture name and mirror flag), the corner
// coordinates that go with them, and the two cases of no texture and no particles.
TEST(EftGeometryTest, QuadsTakeTheirTextureFrameAndMirror)
{
    EffectLibrary library = GroupLibrary({SteadyDefinition(2, 5)});
    // A reference into the library, so the edits below also change the definition the library
    // holds when it is passed to `appendInstance`.
    EftDefinition& d = library.emitters[0];
    d.textureIds = {0, 1};
    d.intParam3 = 1; // mirror
    d.textureFrameTime = 10.0f;
    EftEmitter emitter = EmittedOnce(d);
    EffectBatchList list;
    list.appendInstance(library, d, emitter, MakeIdentityTransform(), FlatFrames());
    ASSERT_EQ(list.batches().size(), 1u);
    const EftBatch& batch = list.batches()[0];
    EXPECT_EQ(batch.textureName, "spark.dds");
    EXPECT_TRUE(batch.mirror);
    ASSERT_EQ(batch.quads.size(), 1u);
    // Mirrored quads run past the 0..1 range: u goes from -1 at corner 0 to 1 at corner 3, and v
    // reaches 2 there.
    EXPECT_FLOAT_EQ(batch.quads[0].corners[0].u, -1.0f);
    EXPECT_FLOAT_EQ(batch.quads[0].corners[3].u, 1.0f);
    EXPECT_FLOAT_EQ(batch.quads[0].corners[3].v, 2.0f);
    EXPECT_FLOAT_EQ(batch.quads[0].corners[1].x, 0.5f); // size 1 around the origin

    // An id of -1 names no texture. The batch is still made, with the empty name that stands for
    // white.
    d.textureIds = {-1};
    EffectBatchList none;
    none.appendInstance(library, d, EmittedOnce(d), MakeIdentityTransform(), FlatFrames());
    EXPECT_EQ(none.batches()[0].textureName, "");
    EffectBatchList empty;
    // This emitter is never advanced and has no particles, so the list must stay without even an
    // empty batch.
    empty.appendInstance(library, d, EftEmitter(d, [] { return 0; }, 0.0f, nullptr), MakeIdentityTransform(),
                         FlatFrames());
    EXPECT_TRUE(empty.empty());
}

// A quad that does not spin is placed with fewer products: it lands exactly where the same quad
// spun by nothing lands, under any frame, transform, turn and scale.
TEST(EftGeometryTest, AnUnspunQuadLandsWhereAQuadSpunByNothingLands)
{
    // The two definitions differ only in their spin fields. The particles below leave `spinAngle`
    // unset, so the spun definition takes the longer path without turning anything.
    EftDefinition plain = SteadyDefinition(2, 5);
    EftDefinition spun = plain;
    spun.spinEnabled = 1;
    spun.spinAxis = 3;
    // An oblique, scaled matrix serves as the view, so that hardly any product is a plain 0 or 1
    // that could hide a difference between the two paths.
    const EftBillboardFrames frames = BuildEftBillboardFrames(
        MakeEffectInstanceTransform({3, -2, 7}, {0.3f, -0.5f, 0.8f}, {0, 1, 0}, 1.3f), {0, 0, 0}, {1, 0, 2});
    const EftMatrix transform = MakeEffectInstanceTransform({10, 0, -4}, {1, 0.2f, 0}, {0, 1, 0}, 0.8f);
    std::vector<EftParticle> particles(3);
    particles[0].position = {0.25f, 1.5f, -3.0f};
    particles[0].size = 1.7f;
    particles[0].colour = {1.0f, 0.5f, 0.25f, 1.0f};
    particles[1].position = {-4.0f, 0.1f, 2.2f};
    particles[1].size = 0.3f;
    // Only the second particle is given an angle, which puts turned and unturned quads in the same
    // list.
    particles[1].angle = 0.7f;
    // Same place and colour as the first, with another size: a value carried over from one
    // particle to the next would show here.
    particles[2] = particles[0];
    particles[2].size = 5.0f;
    for (const std::int32_t orientation : {0, 2, 3})
        for (const std::int32_t angleAxis : {0, 2})
            for (const std::optional<float> scale : {std::optional<float>{}, std::optional<float>{1.6f}})
            {
                // Both definitions have to change together, or the comparison would measure the
                // orientation or axis instead of the spin.
                plain.orientationMode = spun.orientationMode = orientation;
                plain.angleAxis = spun.angleAxis = angleAxis;
                EftQuadList a;
                EftQuadList b;
                AppendEftQuads(plain, particles, transform, frames, scale, transform, a);
                AppendEftQuads(spun, particles, transform, frames, scale, transform, b);
                ASSERT_EQ(a.size(), particles.size());
                ASSERT_EQ(b.size(), particles.size());
                for (std::size_t q = 0; q < a.size(); ++q)
                    for (std::size_t i = 0; i < 4; ++i)
                    {
                        const EftVertex& x = a[q].corners[i];
                        const EftVertex& y = b[q].corners[i];
                        // Compared with ==, not within a tolerance: the shorter path must round to
                        // the very same floats. The clip tests below match quads by equality too.
                        EXPECT_TRUE(x.x == y.x && x.y == y.y && x.z == y.z && x.colour == y.colour && x.u == y.u &&
                                    x.v == y.v)
                            << orientation << " " << angleAxis << " " << scale.has_value() << " " << q << " " << i;
                    }
            }
}

// Exact equality of all the corner values. Written as a negated match, so a NaN anywhere makes the
// quads differ.
bool SameQuad(const EftQuad& a, const EftQuad& b)
{
    for (std::size_t i = 0; i < 4; ++i)
    {
        const EftVertex& x = a.corners[i];
        const EftVertex& y = b.corners[i];
        if (!(x.x == y.x && x.y == y.y && x.z == y.z && x.colour == y.colour && x.u == y.u && x.v == y.v))
            return false;
    }
    return true;
}

// Whether every corner of the quad lies outside one of the volume's planes.
bool OutsideOnePlane(const ParticleClipVolume& clip, const EftQuad& quad)
{
    // The corners must all fail the same plane. Corners that lie beyond different planes prove
    // nothing, as a large quad can have every corner outside and still cover the view.
    for (const auto& plane : clip.planes)
    {
        bool all = true;
        // Tested against 0 without the margin that `SphereOutsideClipVolume` adds. That margin
        // only makes the clip keep more, so a quad rightly left out passes here.
        for (const EftVertex& v : quad.corners)
            all = all && plane[0] * v.x + plane[1] * v.y + plane[2] * v.z + plane[3] < 0.0f;
        if (all)
            return true;
    }
    return false;
}

// With a view volume the quads built are exactly the ones built without it, in their order, less
// some that lie wholly outside one of its planes: none that reaches into the view goes, on any
// of the paths a quad takes (plain, spun about each axis, turned, scaled).
TEST(EftGeometryTest, QuadsWhollyOutsideTheViewAreLeftOut)
{
    // The identity as view-projection: the view is the box -1..1 on every axis.
    const ParticleClipVolume clip = MakeParticleClipVolume(MakeIdentityTransform());
    const EftBillboardFrames frames = BuildEftBillboardFrames(
        MakeEffectInstanceTransform({0.3f, -0.2f, 0.7f}, {0.3f, -0.5f, 0.8f}, {0, 1, 0}, 1.0f), {0, 0, 0},
        {1, 0, 2});
    const EftMatrix transform = MakeEffectInstanceTransform({0.1f, 0, -0.2f}, {1, 0.2f, 0}, {0, 1, 0}, 0.8f);
    std::vector<EftParticle> particles;
    // Steps of 0.25 are exact in a float, so the loop ends on 4 itself: 33 places with 3 sizes
    // each, 99 particles. They lie on a slanted line through the origin, giving quads well inside
    // the view, across its edge and far out.
    for (float x = -4.0f; x <= 4.0f; x += 0.25f)
        for (const float size : {0.1f, 0.9f, 2.5f})
        {
            EftParticle& p = particles.emplace_back();
            p.position = {x, 0.4f * x, -0.3f * x};
            p.size = size;
            p.spinAngle = 0.3f * x;
            // Half of the line is turned and half is not, so both cases meet the clip.
            p.angle = x > 0.0f ? 0.6f : 0.0f;
            p.colour = {1.0f, 0.5f, 0.25f, 1.0f};
        }
    EftDefinition d = SteadyDefinition(2, 5);
    d.angleAxis = 2;
    for (const std::int32_t orientation : {0, 1, 3})
        for (const std::int32_t spinAxis : {0, 1, 2, 3})
            for (const std::optional<float> scale : {std::optional<float>{}, std::optional<float>{1.6f}})
            {
                d.orientationMode = orientation;
                // Axis 0 stands for the plain path here, with spin switched off; 1 to 3 go through
                // the spun ones.
                d.spinEnabled = spinAxis != 0 ? 1 : 0;
                d.spinAxis = spinAxis;
                EftQuadList all;
                EftQuadList clipped;
                AppendEftQuads(d, particles, transform, frames, scale, transform, all);
                AppendEftQuads(d, particles, transform, frames, scale, transform, clipped, &clip);
                const std::string where = std::to_string(orientation) + " " + std::to_string(spinAxis) + " " +
                                          std::to_string(scale.has_value());
                // Without a quad left out, the walk below would pass and prove nothing about
                // clipping.
                ASSERT_LT(clipped.size(), all.size()) << where;
                // `next` is the first clipped quad not yet matched. With quads A, B, C built and
                // A, C kept, A moves it to 1, B does not match and must lie outside a plane, and C
                // moves it to 2.
                std::size_t next = 0;
                for (const EftQuad& quad : all)
                {
                    if (next < clipped.size() && SameQuad(quad, clipped[next]))
                        ++next;
                    else
                        EXPECT_TRUE(OutsideOnePlane(clip, quad)) << where << ": a quad in view went";
                }
                // A kept quad that was altered or out of order is never matched, so `next` stops
                // short of the end.
                EXPECT_EQ(next, clipped.size()) << where << ": a quad changed";
            }
}

// An emitter is left out whole, its particles unread, only when every quad it would build lies
// outside the view, and built whole without a test of each quad only when none can: with the clip
// volume the list holds the quads of the list built without it, in their order, less those wholly
// outside one plane (just as testing each quad alone leaves them), under any transform, frame,
// scale and spin.
TEST(EftGeometryTest, EmittersLeftOutWholeHaveNoQuadInView)
{
    // The view -1..1 on every axis, which most instances cross or miss, and one of -40..40 that
    // holds most of them whole (their places spread eight times as far).
    EftMatrix wideView = MakeIdentityTransform();
    // The scale on the diagonal is 1/40 while w stays 1, so a point at x = 40 lands on the clip
    // edge: 40 * 0.025 = 1.
    for (const int k : {0, 5, 10})
        wideView[static_cast<std::size_t>(k)] = 0.025f;
    const std::pair<ParticleClipVolume, float> views[] = {
        {MakeParticleClipVolume(MakeIdentityTransform()), 1.0f}, {MakeParticleClipVolume(wideView), 8.0f}};
    const EftBillboardFrames frames = BuildEftBillboardFrames(
        MakeEffectInstanceTransform({0.3f, -0.2f, 0.7f}, {0.3f, -0.5f, 0.8f}, {0, 1, 0}, 1.2f), {0, 0, 0},
        {1, 0, 2});
    EffectLibrary library = GroupLibrary({SteadyDefinition(40, 5, true)});
    EftDefinition& d = library.emitters[0];
    d.spawnExtent = {0.4f, 0.2f, 0.3f};
    d.sizeKeys = {{0.2f, 0.9f, 0.0f}};
    d.angleMin = 0;
    d.angleMax = 90;
    d.angleAxis = 1;
    std::uint32_t state = 7;
    // The generator's state is captured by reference, so it is declared first and outlives the
    // emitter. The fixed seed gives the same scattered particles in every run.
    EftEmitter emitter(
        d, [&state] { return CrtRandomSource::Next(state); }, 0.0f, nullptr);
    emitter.advance(0.5f);
    // A group of few quads would hardly tell leaving out a whole emitter from leaving out single
    // quads.
    ASSERT_GT(emitter.particles().size(), 10u);
    std::size_t leftOut = 0;
    for (const auto& [clip, spread] : views)
        for (const std::int32_t orientation : {0, 1, 3})
            for (const std::int32_t spinAxis : {0, 2})
                for (const std::optional<float> scale : {std::optional<float>{}, std::optional<float>{1.7f}})
                {
                    // Only the way of drawing changes between rounds. The emitter is not advanced
                    // again, so every combination is drawn from the same particles.
                    d.orientationMode = orientation;
                    d.spinEnabled = spinAxis != 0 ? 1 : 0;
                    d.spinAxis = spinAxis;
                    EffectBatchList all;
                    EffectBatchList clipped;
                    // The list keeps the pointer alone. `clip` refers into `views`, which outlives
                    // every list made in the loop.
                    clipped.setClip(&clip);
                    // Each quad tested alone: the emitters left out whole, or built whole without a
                    // test of their quads, give exactly these.
                    EftQuadList eachTested;
                    // 25 places on a slanted line through the view. `spread` scales them with the
                    // view's size: up to x = 3 for the small one, x = 24 for the wide one.
                    for (float x = -3.0f; x <= 3.0f; x += 0.25f)
                    {
                        const float w = x * spread;
                        const EftMatrix at = MakeEffectInstanceTransform({w, 0.3f * w, -0.5f * w},
                                                                         {0.2f, 0.1f, 1.0f}, {0, 1, 0}, 0.9f);
                        const EftAppendOptions options{scale, std::nullopt, nullptr, std::nullopt};
                        all.appendInstance(library, d, emitter, at, frames, options);
                        clipped.appendInstance(library, d, emitter, at, frames, options);
                        // Called once per instance like the two lists above and appending to one
                        // list, so its order is theirs.
                        AppendEftQuads(d, emitter.particles(), at, frames, scale, at, eachTested, &clip);
                    }
                    // Joined into one run, because the comparison is about quads and their order,
                    // not about how the instances were divided into batches.
                    std::vector<EftQuad> kept;
                    for (const EftBatch& batch : clipped.batches())
                        kept.insert(kept.end(), batch.quads.begin(), batch.quads.end());
                    // Stops the test on a mismatch, as the loop below indexes both lists by the
                    // same `i`.
                    ASSERT_EQ(kept.size(), eachTested.size()) << orientation << " " << spinAxis;
                    for (std::size_t i = 0; i < kept.size(); ++i)
                        EXPECT_TRUE(SameQuad(kept[i], eachTested[i]))
                            << orientation << " " << spinAxis << " " << i;
                    std::size_t next = 0;
                    std::size_t built = 0;
                    for (const EftBatch& batch : all.batches())
                        for (const EftQuad& quad : batch.quads)
                        {
                            ++built;
                            if (next < kept.size() && SameQuad(quad, kept[next]))
                                ++next;
                            else
                                EXPECT_TRUE(OutsideOnePlane(clip, quad))
                                    << orientation << " " << spinAxis << ": a quad in view went";
                        }
                    EXPECT_EQ(next, kept.size());
                    leftOut += built - kept.size();
                }
    // Summed over all views and modes: it shows that the clip did leave quads out somewhere, so
    // the checks above had something to judge.
    EXPECT_GT(leftOut, 0u);
}

// An instance whose quads all lie outside the view leaves no batch: what follows draws as it
// would after the batch before it (a mesh does not land in a mirrored batch of no quads). A
// projected instance is drawn from its projector, and keeps every quad.
TEST(EftGeometryTest, AnInstanceOutsideTheViewLeavesNoBatch)
{
    EffectLibrary library = GroupLibrary({SteadyDefinition(2, 5), SteadyDefinition(2, 5)});
    library.emitters[0].intParam3 = 1; // mirrored
    library.emitters[1].meshIndex = 0;
    auto mesh = std::make_shared<EffectMesh>();
    mesh->faces = {{0, 1, 2}};
    mesh->duration = 10;
    mesh->frames = {{0, {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}}}};
    const EftEmitter quad = EmittedOnce(library.emitters[0]);
    const EftEmitter meshEmitter = EmittedOnce(library.emitters[1], mesh);
    // 50 along x against a view that ends at 1: the quad's centre has a plane value of 1 - 50 =
    // -49, far beyond its reach.
    EftMatrix far = MakeIdentityTransform();
    far[12] = 50.0f;
    const ParticleClipVolume clip = MakeParticleClipVolume(MakeIdentityTransform());

    EffectBatchList list;
    list.setClip(&clip);
    // The mirrored instance goes first, so a batch left behind by it would be the last one when
    // the mesh arrives.
    list.appendInstance(library, library.emitters[0], quad, far, FlatFrames());
    EXPECT_TRUE(list.empty());
    list.appendInstance(library, library.emitters[1], meshEmitter, MakeIdentityTransform(), FlatFrames());
    // In view this time. It differs from the mesh's batch in its mirror flag and opens a second
    // one.
    list.appendInstance(library, library.emitters[0], quad, MakeIdentityTransform(), FlatFrames());
    ASSERT_EQ(list.batches().size(), 2u);
    EXPECT_FALSE(list.batches()[0].mirror);
    EXPECT_EQ(list.batches()[0].vertices.size(), 3u);
    EXPECT_EQ(list.batches()[1].quads.size(), 1u);

    EftDefinition projected = library.emitters[0];
    projected.renderFields[1] = 1;
    // The clip is still set and the place is the one that left no batch before, so only the
    // projection can account for the quad being kept.
    list.appendInstance(library, projected, quad, far, FlatFrames());
    ASSERT_EQ(list.batches().size(), 3u);
    EXPECT_TRUE(list.batches()[2].projected);
    EXPECT_EQ(list.batches()[2].quads.size(), 1u);
}

// Covers when an instance joins the batch before it and when it must open its own: a mesh in
// between, a batch of triangle quads, or a projected instance.
TEST(EftGeometryTest, BatchesMergeSplitAndProjectedInstancesStandAlone)
{
    EffectLibrary library = GroupLibrary({SteadyDefinition(2, 5), SteadyDefinition(2, 5)});
    library.emitters[1].meshIndex = 0;
    auto mesh = std::make_shared<EffectMesh>();
    mesh->faces = {{0, 1, 2}};
    mesh->duration = 10;
    mesh->frames = {{0, {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}}}};
    const EftDefinition& plain = library.emitters[0];
    const EftEmitter quad = EmittedOnce(plain);
    const EftEmitter meshEmitter = EmittedOnce(library.emitters[1], mesh);

    // Two instances alike in a row end up in one batch holding both quads.
    EffectBatchList merged;
    merged.appendInstance(library, plain, quad, MakeIdentityTransform(), FlatFrames());
    merged.appendInstance(library, plain, quad, MakeIdentityTransform(), FlatFrames());
    EXPECT_EQ(merged.batches().size(), 1u);
    EXPECT_EQ(merged.batches()[0].quads.size(), 2u);

    // The third instance matches the first but may not join it across the mesh, since that would
    // change the order of drawing.
    EffectBatchList split;
    split.appendInstance(library, plain, quad, MakeIdentityTransform(), FlatFrames());
    split.appendInstance(library, library.emitters[1], meshEmitter, MakeIdentityTransform(), FlatFrames());
    split.appendInstance(library, plain, quad, MakeIdentityTransform(), FlatFrames());
    ASSERT_EQ(split.batches().size(), 3u);
    EXPECT_EQ(split.batches()[1].vertices.size(), 3u);

    // A batch whose quads stand for triangles takes no effect's quads, however alike.
    EffectBatchList particles;
    particles.appendInstance(library, plain, quad, MakeIdentityTransform(), FlatFrames());
    // A copy, so setting the flag leaves the batch already in the list as it was.
    EftBatch triangles = particles.batches()[0];
    triangles.triangleQuads = true;
    particles.appendBatch(triangles);
    particles.appendInstance(library, plain, quad, MakeIdentityTransform(), FlatFrames());
    ASSERT_EQ(particles.batches().size(), 3u);
    // Still the one quad it was copied with: the instance after it opened a third batch.
    EXPECT_EQ(particles.batches()[1].quads.size(), 1u);

    EftDefinition projected = plain;
    projected.renderFields[1] = 1;
    EftMatrix at = MakeIdentityTransform();
    at[12] = 4.0f;
    at[14] = -2.0f;
    EffectBatchList ground;
    ground.appendInstance(library, plain, quad, MakeIdentityTransform(), FlatFrames());
    ground.appendInstance(library, projected, quad, at, FlatFrames());
    ASSERT_EQ(ground.batches().size(), 2u);
    EXPECT_TRUE(ground.batches()[1].projected);
    // The projector stands where the instance's transform puts it: x and z are the 4 and -2 set in
    // elements 12 and 14.
    EXPECT_FLOAT_EQ(ground.batches()[1].projector.position[0], 4.0f);
    EXPECT_FLOAT_EQ(ground.batches()[1].projector.position[2], -2.0f);
    EXPECT_FLOAT_EQ(ground.batches()[1].projector.size, 0.16666667f);
}

// An effect system running on effect files in memory. The constructor fills `files` before the
// cache gets its loader, and the system is built on the cache. Members are destroyed in reverse
// order, so the system goes before the cache it was given.
struct DrawListWorld
{
    EffectFiles files;
    std::unique_ptr<EffectFileCache> cache;
    std::unique_ptr<EffectSystem> system;

    DrawListWorld()
    {
        // The first seven characters of the path are replaced by `Effect\`, which is itself seven
        // long, so the key has that exact spelling whatever the path began with. A path shorter
        // than seven would make `substr` throw.
        for (std::int32_t id = 262; id <= 272; ++id)
            files.files[u"Effect\\" + EffectAssetPath(*EffectFileNameById(id)).substr(7)] =
                GroupLibrary({SteadyDefinition(2, 5, true)});
        files.files[u"Effect\\Quest.EFT"] = GroupLibrary({SteadyDefinition(2, 5, true)});
        // Eight definitions alike, indices 0 to 7, so that the marker's decals at 2, 4 and 7 leave
        // five that draw plainly.
        EffectLibrary point = GroupLibrary(std::vector<EftDefinition>(8, SteadyDefinition(2, 5, true)));
        files.files[u"Effect\\Point.EFT"] = point;
        cache = std::make_unique<EffectFileCache>(std::make_shared<EmptyEffectData>(), files.loader());
        system = std::make_unique<EffectSystem>(*cache, [] { return 0; });
    }
};

// Follows a draw list from the owners' anchors to the batches: where each owner's effect stands,
// who is left out, and how the move marker draws with its decals on and off.
TEST(EftGeometryTest, TheDrawListPlacesOwnersMarksAndMarkerDecals)
{
    DrawListWorld world;
    EffectSystem& system = *world.system;
    EffectAnchor low;
    low.position = {0, 10, 0};
    low.lowered = true;
    low.markClass = 2;
    // Same place and lowering as `low`, so the mark class alone explains the different heights
    // checked below.
    EffectAnchor deep = low;
    deep.markClass = 4;
    EffectAnchor hidden;
    hidden.visible = false;
    const std::map<std::uint32_t, EffectAnchor> anchors = {{1, low}, {2, deep}, {3, hidden}};
    // Owner 4 is not in the map and resolves to nothing, which is different from owner 3, whose
    // anchor exists but is not visible.
    const EffectAnchorResolver resolver = [&](std::uint32_t owner) -> std::optional<EffectAnchor>
    {
        const auto found = anchors.find(owner);
        return found == anchors.end() ? std::nullopt : std::optional<EffectAnchor>(found->second);
    };
    system.attachEffect(1, 262, 0, 0.0f, low);
    system.attachEffect(2, 262, 0, 0.0f, deep);
    system.attachEffect(3, 11, 0, 0.0f, hidden);
    system.attachEffect(4, 11, 0, 0.0f, low); // its anchor is gone by the time it is drawn
    system.update(0.5f, resolver);

    std::map<std::uint32_t, OwnerBatches> ownerBatches;
    EftBatch tag;
    tag.textureName = "owner4";
    ownerBatches[4].before.push_back(tag);
    // Given to the hidden owner as well: its batch must not appear, so hiding covers an owner's
    // batches along with its effects.
    ownerBatches[3].before.push_back(tag);
    const EffectBatchList list = system.buildDrawList(resolver, FlatFrames(), {}, ownerBatches, {});
    const auto& batches = list.batches();
    // Owners 1 and 2 share one batch of quads; owner 3 is hidden; owner 4 draws only its batch.
    ASSERT_EQ(batches.size(), 2u);
    ASSERT_EQ(batches[0].quads.size(), 2u);
    // Corner 0 lies half a size above the quad's centre, so taking 0.5 off gives the centre: 10 -
    // 0.9 + 2.5 = 11.6 for mark class 2, and 9.1 for class 4 on the next line, which gets no
    // raise.
    EXPECT_FLOAT_EQ(batches[0].quads[0].corners[0].y - 0.5f, 10.0f - 0.9f + 2.5f); // 1.6 above
    EXPECT_FLOAT_EQ(batches[0].quads[1].corners[0].y - 0.5f, 10.0f - 0.9f);        // 0.9 below
    EXPECT_EQ(batches[1].textureName, "owner4");

    // The marker's decals (definitions 2, 4 and 7) share one projection; the others draw plain.
    system.spawnMoveMarker({5, 0, 5});
    system.update(0.5f, resolver);
    system.setMarkerDecals(true);
    // No resolver is passed, so the owners' effects stay out and the list holds the marker alone.
    const EffectBatchList marked = system.buildDrawList({}, FlatFrames(), {}, {}, {});
    // Batches up to index 3 are read below: three projected decals, which never merge, and at
    // least one for the rest.
    ASSERT_GE(marked.batches().size(), 4u);
    EXPECT_TRUE(marked.batches()[0].projected);
    // The first decal sets up the projection and the two after it reuse it, which works only while
    // the three stay next to each other in the list.
    EXPECT_FALSE(marked.batches()[0].projector.sharesPrevious);
    EXPECT_TRUE(marked.batches()[1].projector.sharesPrevious);
    EXPECT_TRUE(marked.batches()[2].projector.sharesPrevious);
    // The marker was spawned at height 0, so the whole 0.9 is lift given to the projector.
    EXPECT_FLOAT_EQ(marked.batches()[0].projector.position[1], 0.9f);
    EXPECT_FALSE(marked.batches()[3].projected);
    system.setMarkerDecals(false);
    const EffectBatchList plain = system.buildDrawList({}, FlatFrames(), {}, {}, {});
    ASSERT_EQ(plain.batches().size(), 1u);
    // With decals off the three decal definitions are not drawn at all: 8 - 3 = 5 quads, alike
    // enough to share a single batch.
    EXPECT_EQ(plain.batches()[0].quads.size(), 5u);
}

} // namespace
} // namespace native
