// The entity particles per frame: one list of 100 emitters (about 240 live particles each)
// moved, faded and turned into quads by EntityVisualList::advance, against a raw loop that moves
// as many particles and writes their quads. The ratio is advance's time over the raw loop's.

#include "client/render/effects/entity_visuals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{

struct RawEntityParticle
{
    float x, y, z, dx, dy, dz, alpha;
};

// One list of 100 emitters of 200 glow particles a second, placed at the origin.
native::EntityVisualList HundredEmitterList()
{
    native::EntityEmitterDefinition d;
    d.rate = 200;
    d.speedRange = 1.0f;
    d.shape = 0;
    d.duration = 1000;
    d.startAlpha = 0.5f;
    d.texture = u"glow.dds";
    d.colour = {255, 190, 90};
    d.spread = 4.0f;
    d.size = 0.2f;
    native::EntityEmitterGroupTable groups(1);
    groups[0].emitters.assign(100, d);
    native::EntityVisualList list = native::BuildEntityVisualList(groups, 0).value();
    list.setTransforms({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    return list;
}

void BM_EntityVisualListAdvance(benchmark::State& state)
{
    native::EntityVisualList list = HundredEmitterList();
    const native::EftRandomSource random = native::MakeCrtRandomSource();
    constexpr float kStep = 1.0f / 60.0f;
    std::uint32_t now = 0;
    std::vector<native::ParticleQuadBatch> batches;
    std::size_t count = 0;
    for (int warm = 0; warm < 90; ++warm)
    {
        now += 16;
        list.stepMotions(kStep, now, random);
        count = 0;
        list.advance(kStep, now, native::ParticleCameraAxes{}, batches, count);
    }
    std::size_t live = 0;
    for (const native::ParticleQuadBatch& batch : batches)
        live += batch.vertices.size() / 4;
    std::vector<RawEntityParticle> raw(live, RawEntityParticle{0, 0, 0, 0.3f, 0.2f, 0.1f, 0.5f});
    std::vector<native::ParticleVertex> rawVertices;
    double advanceSeconds = 0, rawSeconds = 0;
    std::uint64_t drawn = 0;
    for (auto _ : state)
    {
        now += 16;
        list.stepMotions(kStep, now, random);
        const auto start = std::chrono::steady_clock::now();
        count = 0;
        list.advance(kStep, now, native::ParticleCameraAxes{}, batches, count);
        const auto middle = std::chrono::steady_clock::now();
        rawVertices.clear();
        for (RawEntityParticle& p : raw)
        {
            p.x += p.dx * kStep;
            p.y += p.dy * kStep;
            p.z += p.dz * kStep;
            p.alpha = std::min(p.alpha + 3.0f * kStep, 1.0f);
            const auto colour = static_cast<std::uint32_t>(p.alpha * 255.0f) << 24 | 0xFFBE5Au;
            rawVertices.push_back({p.x - 0.2f, p.y + 0.2f, p.z, colour, 0, 0, 0, 0});
            rawVertices.push_back({p.x + 0.2f, p.y + 0.2f, p.z, colour, 0, 0, 1, 0});
            rawVertices.push_back({p.x - 0.2f, p.y - 0.2f, p.z, colour, 0, 0, 0, 1});
            rawVertices.push_back({p.x + 0.2f, p.y - 0.2f, p.z, colour, 0, 0, 1, 1});
        }
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(batches.data());
        benchmark::DoNotOptimize(rawVertices.data());
        advanceSeconds += std::chrono::duration<double>(middle - start).count();
        rawSeconds += std::chrono::duration<double>(end - middle).count();
        for (std::size_t i = 0; i < count; ++i)
            drawn += batches[i].vertices.size() / 4;
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["advance_us_per_frame"] = benchmark::Counter(advanceSeconds / frames * 1e6);
    state.counters["raw_us_per_frame"] = benchmark::Counter(rawSeconds / frames * 1e6);
    state.counters["particles_per_frame"] = benchmark::Counter(static_cast<double>(drawn) / frames);
    state.counters["ratio"] = benchmark::Counter(rawSeconds > 0 ? advanceSeconds / rawSeconds : 0);
}
BENCHMARK(BM_EntityVisualListAdvance)->Unit(benchmark::kMicrosecond);

// A frame of the world's particle lists as the game takes it: the spawns due (the step), then
// the particles moved and written straight into effect batches (the draw list), for 100
// emitters whose pools hold about 200 live particles each with gaps their ends left. Arg 0: no
// view volume; 1: the list lies wholly outside the view (a monster behind the camera); 2: the
// view's edge runs through the list.
void BM_EntityVisualListFrame(benchmark::State& state)
{
    native::EntityVisualList list = HundredEmitterList();
    const native::EftRandomSource random = native::MakeCrtRandomSource();
    constexpr float kStep = 1.0f / 60.0f;
    native::ParticleCameraAxes camera{{0.8f, 0.0f, 0.6f}, {0.1f, 0.9f, -0.2f}};
    // The cube from -1 to 1 moved along x: by 10 (the list's particles lie near the origin) or by 1.
    const float shift = state.range(0) == 1 ? 10.0f : 1.0f;
    const native::ParticleClipVolume volume =
        native::MakeParticleClipVolume({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -shift, 0, 0, 1});
    if (state.range(0) != 0)
        camera.clip = &volume;
    std::uint32_t now = 0;
    std::vector<native::EftBatch> batches;
    const auto frame = [&](double* stepSeconds, double* drawSeconds)
    {
        now += 16;
        const auto start = std::chrono::steady_clock::now();
        list.stepMotions(kStep, now, random);
        const auto middle = std::chrono::steady_clock::now();
        native::RecycleEftBatches(batches);
        list.advanceInto(kStep, now, camera, batches);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(batches.data());
        if (stepSeconds != nullptr)
        {
            *stepSeconds += std::chrono::duration<double>(middle - start).count();
            *drawSeconds += std::chrono::duration<double>(end - middle).count();
        }
    };
    for (int warm = 0; warm < 120; ++warm)
        frame(nullptr, nullptr);
    double stepSeconds = 0, drawSeconds = 0;
    std::uint64_t drawn = 0;
    for (auto _ : state)
    {
        frame(&stepSeconds, &drawSeconds);
        for (const native::EftBatch& batch : batches)
            drawn += batch.quads.size();
    }
    native::RecycleEftBatches(batches);
    const double frames = static_cast<double>(state.iterations());
    state.counters["step_us_per_frame"] = benchmark::Counter(stepSeconds / frames * 1e6);
    state.counters["draw_us_per_frame"] = benchmark::Counter(drawSeconds / frames * 1e6);
    state.counters["particles_per_frame"] = benchmark::Counter(static_cast<double>(drawn) / frames);
}
BENCHMARK(BM_EntityVisualListFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
