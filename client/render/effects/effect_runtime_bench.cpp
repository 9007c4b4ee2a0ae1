// The effect runtime per frame: 500 emitters of about 200 particles advanced and turned into the
// frame's batch list, against a raw loop that integrates the same particles and writes their
// quads. The ratio is the runtime's time over the raw loop's.

#include "client/render/effects/eft_geometry.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace
{

// The middle rate of 200 a second times the middle lifetime of 1 second gives the steady 200 or so
// particles per emitter. The start and end values differ, so rate, lifetime and velocity all have
// a range to vary in.
native::EftDefinition BenchDefinition()
{
    native::EftDefinition d;
    d.emitForever = 1;
    d.emitRateStart = 190.0f;
    d.emitRateEnd = 210.0f;
    d.lifetimeStart = 0.9f;
    d.lifetimeEnd = 1.1f;
    d.emitDuration = 1.0f;
    d.spawnExtent = {0.5f, 0.5f, 0.5f};
    d.velocityStart = {-1, 1, -1};
    d.velocityEnd = {1, 2, 1};
    d.colorKeys = {{1, 1, 1, 1, 0}, {1, 0.5f, 0.2f, 0, 1}};
    d.sizeKeys = {{0.3f, 0.5f, 0}, {0.1f, 0.2f, 1}};
    d.textureIds = {0};
    d.intParam1 = 1;
    d.intParam2 = 4;
    return d;
}

// Only what the raw loop needs: no age, keys or rebirth, so the number of raw particles stays
// fixed for the whole run.
struct RawParticle
{
    float x, y, z, vx, vy, vz, size;
    std::uint32_t colour;
};

// Times two spans in each iteration with its own clock, since the time the framework reports
// covers both together. The comparison is in the counters, not in the benchmark's main time.
void BM_EffectRuntimeFrame(benchmark::State& state)
{
    native::EffectLibrary library;
    library.textureNames = {"glow.dds"};
    library.emitters = {BenchDefinition()};
    const native::EftRandomSource random = native::MakeCrtRandomSource();
    std::vector<native::EftEmitter> emitters;
    for (int i = 0; i < 500; ++i)
        emitters.emplace_back(library.emitters[0], random, 0.0f, nullptr);
    constexpr float kStep = 1.0f / 60.0f;
    // 70 steps of 1/60 are about 1.17 seconds, longer than the longest lifetime of 1.1, so the
    // first particles have died and the count is steady before timing starts.
    for (int warm = 0; warm < 70; ++warm)
        for (native::EftEmitter& e : emitters)
            e.advance(kStep);
    std::vector<RawParticle> raw;
    // The snapshot is taken after the warm-up, so the raw loop starts with the same number of
    // particles, at the same places and speeds, as the emitters.
    for (const native::EftEmitter& e : emitters)
        for (const native::EftParticle& p : e.particles())
            raw.push_back({p.position[0], p.position[1], p.position[2], p.velocity[0], p.velocity[1], p.velocity[2],
                           p.size, 0xFFFFFFFFu});
    native::EftBillboardFrames frames;
    frames.frames = {native::MakeIdentityTransform(), native::MakeIdentityTransform(), native::MakeIdentityTransform()};
    std::vector<native::EftQuad> quads;
    double runtimeSeconds = 0, rawSeconds = 0;
    std::uint64_t particles = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        // Made inside the timed span, so the list's own allocations count towards the runtime each
        // frame.
        native::EffectBatchList list;
        for (native::EftEmitter& e : emitters)
        {
            e.advance(kStep);
            list.appendInstance(library, library.emitters[0], e, native::MakeIdentityTransform(), frames);
        }
        const auto middle = std::chrono::steady_clock::now();
        // Clearing keeps the capacity, so the reserve allocates in the first iteration only and
        // the raw side then measures arithmetic and writes.
        quads.clear();
        quads.reserve(raw.size());
        for (RawParticle& p : raw)
        {
            p.x += p.vx * kStep;
            p.y += p.vy * kStep;
            p.z += p.vz * kStep;
            // Corners lie half a size from the centre: a size of 0.4 gives x - 0.2 and x + 0.2.
            const float h = p.size * 0.5f;
            native::EftQuad q;
            q.corners = {native::EftVertex{p.x - h, p.y + h, p.z, p.colour, 0, 0},
                         native::EftVertex{p.x + h, p.y + h, p.z, p.colour, 1, 0},
                         native::EftVertex{p.x - h, p.y - h, p.z, p.colour, 0, 1},
                         native::EftVertex{p.x + h, p.y - h, p.z, p.colour, 1, 1}};
            quads.push_back(q);
        }
        const auto end = std::chrono::steady_clock::now();
        // Keeps the optimiser from dropping results nobody reads. It stands after the last clock
        // reading, so it is in neither span.
        benchmark::DoNotOptimize(list.batches().data());
        benchmark::DoNotOptimize(quads.data());
        runtimeSeconds += std::chrono::duration<double>(middle - start).count();
        rawSeconds += std::chrono::duration<double>(end - middle).count();
        particles += list.batches().empty() ? 0 : list.batches()[0].quads.size();
    }
    // The sums run over all iterations, so each is divided by hand: 0.5 seconds over 1000 frames
    // gives 500 microseconds per frame.
    const double frameCount = static_cast<double>(state.iterations());
    state.counters["runtime_us_per_frame"] = benchmark::Counter(runtimeSeconds / frameCount * 1e6);
    state.counters["raw_us_per_frame"] = benchmark::Counter(rawSeconds / frameCount * 1e6);
    state.counters["particles_per_frame"] = benchmark::Counter(static_cast<double>(particles) / frameCount);
    // Guards the division in case the clock saw no time pass in the raw loop.
    state.counters["ratio"] = benchmark::Counter(rawSeconds > 0 ? runtimeSeconds / rawSeconds : 0);
}
BENCHMARK(BM_EffectRuntimeFrame)->Unit(benchmark::kMicrosecond);

// The frame's draw list alone (the step apart) of 500 emitters spread along a line of which the
// view holds about a third: argument 1 sets the view volume, 0 builds every quad.
void BM_EffectDrawListPartlyInView(benchmark::State& state)
{
    native::EffectLibrary library;
    library.textureNames = {"glow.dds"};
    library.emitters = {BenchDefinition()};
    const native::EftRandomSource random = native::MakeCrtRandomSource();
    std::vector<native::EftEmitter> emitters;
    // Runs parallel to emitters: places[i] is where emitters[i] is drawn.
    std::vector<native::EftMatrix> places;
    for (int i = 0; i < 500; ++i)
    {
        emitters.emplace_back(library.emitters[0], random, 0.0f, nullptr);
        native::EftMatrix at = native::MakeIdentityTransform();
        // The line runs from -30 to 29.88. Emitters 167 to 333 have their centre within -10..10,
        // which is 167 of the 500.
        at[12] = -30.0f + 0.12f * static_cast<float>(i);
        places.push_back(at);
    }
    // The only steps taken here. The measured loop leaves the emitters as they are, so every
    // iteration draws the same particles.
    for (int warm = 0; warm < 70; ++warm)
        for (native::EftEmitter& e : emitters)
            e.advance(1.0f / 60.0f);
    native::EftBillboardFrames frames;
    frames.frames = {native::MakeIdentityTransform(), native::MakeIdentityTransform(),
                     native::MakeIdentityTransform()};
    // The view: the box -10..10 on every axis.
    native::EftMatrix viewProjection = native::MakeIdentityTransform();
    // Elements 0, 5 and 10 are the diagonal scale; 0.1 brings a coordinate of 10 to 1, the edge of
    // the clip range.
    for (const int k : {0, 5, 10})
        viewProjection[static_cast<std::size_t>(k)] = 0.1f;
    const native::ParticleClipVolume clip = native::MakeParticleClipVolume(viewProjection);
    std::uint64_t quads = 0;
    for (auto _ : state)
    {
        native::EffectBatchList list;
        // The list gets a pointer, so clip has to live as long as the list uses it; it is declared
        // outside the loop.
        if (state.range(0) != 0)
            list.setClip(&clip);
        for (std::size_t i = 0; i < emitters.size(); ++i)
            list.appendInstance(library, library.emitters[0], emitters[i], places[i], frames);
        for (const native::EftBatch& batch : list.batches())
            quads += batch.quads.size();
        benchmark::DoNotOptimize(list.batches().data());
        list.clear();
    }
    // Comparing this counter between the two arguments shows how many quads the view volume left
    // out.
    state.counters["quads_per_frame"] =
        benchmark::Counter(static_cast<double>(quads) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_EffectDrawListPartlyInView)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
