// One cloak's cloth per frame and the effect library reader.
// BM_CloakClothUpdate: CloakCloth::update of a 16 x 24 particle grid (the stiff kind, three passes
// per sub-step) at a 16 ms frame, next to a raw loop of the same spring and particle arithmetic
// over plain arrays for the same number of passes; the ratio shows what the pins, collision
// tests, stretch limits and copies cost on top.
// BM_FiftyCloaksPerFrame: a frame of 50 cloaked characters (the demo's 9 x 5 cape, the soft kind)
// each stepped and written out as 24-byte cloak vertices, next to a raw loop that only writes as
// many 24-byte vertices; the ratio is what the cloth costs over filling the vertex ring.
// BM_ReadEftEffect: an EFT library of 2000 emitters read in MB/s, next to a memcpy of its bytes.

#include "client/world/cloak_cloth.h"
#include "client/world/effect_files.h"
#include "tools/fixtures/cloak_cloth_writer.h"
#include "tools/fixtures/effect_writers.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

// Three Google Benchmark functions time native code on a steady clock, then time a plain loop over
// the same iteration count and report both rates and their ratio as counters. The two cloth
// benchmarks pin the top row of a generated grid to bone 1, then configure, load and build each
// cloth before the clock starts, so setup stays out of the counters. In the timed loop each cloth
// is updated before its vertices are written. The single-cloth benchmark also reads the cloth's
// sub-step counter, so that its plain loop runs a matching number of passes.
constexpr std::int32_t kBenchClothRows = 23; // 24 rows of particles
constexpr std::int32_t kBenchClothCols = 15; // 16 columns
constexpr float kBenchFrameTime = 0.016f;

// Pins each top-row particle with the mesh vertex's own position as its bone offset. With bone 1
// left at identity, as the caller does, the pins then coincide with the rest pose. The grid
// arguments must match those given to loadMesh, or the pins would pull the top row away from the
// mesh.
native::CloakProfile BenchCloakProfile()
{
    native::CloakProfile profile;
    profile.clothKind = 1;
    profile.rows = kBenchClothRows;
    profile.cols = kBenchClothCols;
    const auto vertices = fixtures::ClothGridVertices(kBenchClothRows, kBenchClothCols, 0.05f, 1.5f);
    // The bound is inclusive because cols counts cells, not particles: 15 cells need 16 pins, for
    // particles 0 to 15. The anchors are indexed rather than appended, so the profile must have at
    // least that many slots.
    for (std::int32_t c = 0; c <= kBenchClothCols; ++c)
    {
        native::CloakAnchor& anchor = profile.anchors[static_cast<std::size_t>(c)];
        anchor.active = 1;
        anchor.particle = c;
        anchor.bone = 1;
        anchor.offset = vertices[static_cast<std::size_t>(c)].position;
    }
    return profile;
}

struct RawClothParticle
{
    float position[3];
    float velocity[3];
    float force[3];
    float inverseMass;
};

// Seconds for `frames` frames of the plain arithmetic: per pass, gravity and drag on every
// particle, every spring's damped pull, and the integration.
double RawClothSeconds(const native::CloakCloth& cloth, std::int64_t frames, std::int64_t passesPerFrame)
{
    std::vector<RawClothParticle> particles;
    // Positions come from the cloth as it stands after the timed updates, while velocities start
    // at zero.
    for (const native::ClothParticle& p : cloth.baseParticles())
        particles.push_back({{p.position[0], p.position[1], p.position[2]}, {0, 0, 0}, {0, 0, 0}, p.inverseMass});
    struct RawSpring
    {
        std::size_t a;
        std::size_t b;
        float rest;
    };
    std::vector<RawSpring> springs;
    const auto columns = static_cast<std::size_t>(kBenchClothCols + 1);
    // Springs name their ends by row and column; the flat index is row * 16 + column, so row 2,
    // column 3 becomes 35. The column count comes from the bench constants, so only a cloth of
    // that grid may be passed in.
    for (const native::ClothSpring& s : cloth.springs())
        springs.push_back({static_cast<std::size_t>(s.rowA) * columns + static_cast<std::size_t>(s.columnA),
                           static_cast<std::size_t>(s.rowB) * columns + static_cast<std::size_t>(s.columnB), s.restLength});
    const float h = 0.0005f;
    const auto start = std::chrono::steady_clock::now();
    for (std::int64_t pass = 0; pass < frames * passesPerFrame; ++pass)
    {
        for (RawClothParticle& p : particles)
        {
            const float speed = std::sqrt(p.velocity[0] * p.velocity[0] + p.velocity[1] * p.velocity[1] +
                                          p.velocity[2] * p.velocity[2]);
            // Plain assignment, not +=, clears the spring pulls left from the previous pass, so
            // this loop must run before the springs. Drag grows with the square of the speed:
            // velocity (3, 0, 4) has speed 5 and gets (-0.15, 0, -0.2), of size 0.25.
            for (int j = 0; j < 3; ++j)
                p.force[j] = -p.velocity[j] * speed * 0.01f;
            // Dividing by the inverse mass gives mass * 100, so after integration every free
            // particle gains the same downward acceleration.
            p.force[1] -= 100.0f / p.inverseMass;
        }
        for (const RawSpring& s : springs)
        {
            RawClothParticle& a = particles[s.a];
            RawClothParticle& b = particles[s.b];
            float d[3];
            float dv = 0.0f;
            for (int j = 0; j < 3; ++j)
            {
                d[j] = a.position[j] - b.position[j];
                dv += (a.velocity[j] - b.velocity[j]) * d[j];
            }
            const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            // Coincident ends have no direction to pull along, and dividing by the zero length
            // would spread NaN through both particles.
            if (length == 0.0f)
                continue;
            // The last division by length turns d into a unit direction when it is multiplied by f
            // below. A spring at rest length 0.05 stretched to 0.06, with no relative speed, gives
            // 0.01 * 500 = 5 of pull, taken from one end and added to the other with opposite
            // sign.
            const float f = -(dv / length * 1.0f + (length - s.rest) * 500.0f) / length;
            for (int j = 0; j < 3; ++j)
            {
                a.force[j] += d[j] * f;
                b.force[j] -= d[j] * f;
            }
        }
        // Starting at the second row keeps the top row fixed, standing in for the pins.
        for (std::size_t i = columns; i < particles.size(); ++i)
        {
            RawClothParticle& p = particles[i];
            for (int j = 0; j < 3; ++j)
            {
                // Velocity is advanced first and the position then uses the new velocity; swapping
                // the two lines would change the integration scheme and its stability.
                p.velocity[j] += p.force[j] * p.inverseMass * h;
                p.position[j] += p.velocity[j] * h;
            }
        }
        // Together these two calls make the compiler treat the particle writes as observed, so it
        // cannot drop the passes whose results are never read.
        benchmark::DoNotOptimize(particles.data());
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_CloakClothUpdate(benchmark::State& state)
{
    const native::CloakProfile profile = BenchCloakProfile();
    native::CloakCloth cloth;
    cloth.configure(profile, 9);
    cloth.loadMesh(fixtures::WriteClothMeshFile(fixtures::ClothGridVertices(kBenchClothRows, kBenchClothCols, 0.05f, 1.5f),
                                                fixtures::ClothGridIndices(kBenchClothRows, kBenchClothCols), 444));
    // The grid is built from the configured row and column counts and the loaded vertices, so it
    // comes after both calls. On failure the benchmark is marked as skipped and returns before any
    // timing.
    if (!cloth.buildGrid())
    {
        state.SkipWithError("grid not built");
        return;
    }
    // Six bones are the fewest with which update moves the cloth. Bone 4 carries a body sphere for
    // body kind 9, and its translation sits in matrix row 3.
    std::vector<native::Matrix4> bones(6, native::kIdentityMatrix4);
    bones[4][3] = {0.0f, 1.0f, 0.15f, 1.0f};
    native::ClothStepSettings settings;
    settings.valid = true;
    settings.frameTime = kBenchFrameTime;
    // Close enough for the full simulation: the body is left out from 20 to 40, and beyond that
    // the cloth is only posed rigidly.
    settings.cameraDistance = 5.0f;
    settings.floorHeight = 0.0f;
    std::vector<native::CloakVertex> out;
    const std::uint64_t stepsBefore = cloth.subStepsRun();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        cloth.update(profile, bones, native::kIdentityMatrix4, settings);
        cloth.writeSimulatedVertices(out);
        benchmark::DoNotOptimize(out.data());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto frames = static_cast<std::int64_t>(state.iterations());
    // Three passes per sub-step fit the stiff kind only. At 4 sub-steps a frame this gives 12
    // passes; the division is integral, so a fractional average is cut off. The max guards against
    // dividing by zero iterations.
    const auto passesPerFrame = static_cast<std::int64_t>((cloth.subStepsRun() - stepsBefore) * 3 /
                                                          std::max<std::uint64_t>(1, state.iterations()));
    const double rawSeconds = RawClothSeconds(cloth, frames, passesPerFrame);
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames) / seconds);
    state.counters["raw_frames_per_s"] = benchmark::Counter(static_cast<double>(frames) / rawSeconds);
    // Raw time over cloth time, so a lower value means a costlier cloth: 0.1 s against 2 s gives
    // 0.05.
    state.counters["ratio"] = benchmark::Counter(rawSeconds / seconds);
}
BENCHMARK(BM_CloakClothUpdate);

void BM_FiftyCloaksPerFrame(benchmark::State& state)
{
    constexpr std::int32_t kRows = 8, kCols = 4;
    constexpr std::size_t kCharacters = 50;
    native::CloakProfile profile;
    profile.clothKind = 0;
    profile.rows = kRows;
    profile.cols = kCols;
    const auto vertices = fixtures::ClothGridVertices(kRows, kCols, 0.095f, 1.48f);
    for (std::int32_t c = 0; c <= kCols; ++c)
    {
        native::CloakAnchor& anchor = profile.anchors[static_cast<std::size_t>(c)];
        anchor.active = 1;
        anchor.particle = c;
        anchor.bone = 1;
        anchor.offset = vertices[static_cast<std::size_t>(c)].position;
    }
    const std::vector<std::uint8_t> mesh =
        fixtures::WriteClothMeshFile(vertices, fixtures::ClothGridIndices(kRows, kCols), 444);
    std::vector<native::CloakCloth> cloths(kCharacters);
    std::vector<native::Matrix4> worlds(kCharacters, native::kIdentityMatrix4);
    for (std::size_t i = 0; i < kCharacters; ++i)
    {
        cloths[i].configure(profile, 9);
        cloths[i].loadMesh(mesh);
        if (!cloths[i].buildGrid())
        {
            state.SkipWithError("grid not built");
            return;
        }
        // Places the characters 2 units apart in rows of ten; character 23 stands at x = 6, z = 4.
        worlds[i][3] = {static_cast<float>(i % 10) * 2.0f, 0.0f, static_cast<float>(i / 10) * 2.0f, 1.0f};
    }
    std::vector<native::Matrix4> bones(6, native::kIdentityMatrix4);
    bones[4][3] = {0.0f, 1.15f, -0.05f, 1.0f};
    native::ClothStepSettings settings;
    settings.valid = true;
    settings.frameTime = kBenchFrameTime;
    settings.cameraDistance = 8.0f;
    settings.floorHeight = 0.0f;
    settings.windStrength = 2.0f;
    std::vector<native::CloakVertex> ring;
    std::vector<native::CloakVertex> out;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        // Clearing keeps the capacity, so later frames reuse the storage, and it keeps the ring at
        // one frame's vertices, which the size read after the loop depends on.
        ring.clear();
        for (std::size_t i = 0; i < kCharacters; ++i)
        {
            cloths[i].update(profile, bones, worlds[i], settings);
            cloths[i].writeSimulatedVertices(out);
            ring.insert(ring.end(), out.begin(), out.end());
        }
        benchmark::DoNotOptimize(ring.data());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Taken from what the last frame wrote, so the raw loop fills the same number of vertices; at
    // one per particle that is 50 * 45 = 2250.
    const std::size_t perFrame = ring.size();
    std::vector<native::CloakVertex> raw(perFrame);
    const auto rawStart = std::chrono::steady_clock::now();
    for (std::int64_t frame = 0; frame < static_cast<std::int64_t>(state.iterations()); ++frame)
    {
        for (std::size_t i = 0; i < perFrame; ++i)
            raw[i] = {static_cast<float>(i), static_cast<float>(frame), 0.5f, 0xFFFFFFFFu, 0.25f, 0.75f};
        benchmark::DoNotOptimize(raw.data());
        benchmark::ClobberMemory();
    }
    const double rawSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - rawStart).count();
    const auto frames = static_cast<double>(state.iterations());
    state.counters["frames_per_s"] = benchmark::Counter(frames / seconds);
    state.counters["raw_frames_per_s"] = benchmark::Counter(frames / rawSeconds);
    state.counters["vertices_per_frame"] = benchmark::Counter(static_cast<double>(perFrame));
    state.counters["ratio"] = benchmark::Counter(rawSeconds / seconds);
}
BENCHMARK(BM_FiftyCloaksPerFrame);

void BM_ReadEftEffect(benchmark::State& state)
{
    native::EffectLibrary library = fixtures::DemoEffectLibrary();
    // A separate copy is needed because a vector's own range may not be inserted into itself. The
    // 999 appended copies plus the original make 1000 times the demo emitters.
    const std::vector<native::EmitterDefinition> two = library.emitters;
    for (int i = 0; i < 999; ++i)
        library.emitters.insert(library.emitters.end(), two.begin(), two.end());
    const std::vector<std::uint8_t> bytes = fixtures::WriteEftFile(library);
    std::vector<std::uint8_t> copy(bytes.size());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        // The library is built and destroyed within each iteration, so the read time includes
        // allocating and freeing it, while the memcpy below writes into a buffer allocated
        // beforehand.
        native::EffectLibrary read = native::ReadEftEffect(bytes);
        benchmark::DoNotOptimize(read.emitters.data());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto copyStart = std::chrono::steady_clock::now();
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(state.iterations()); ++i)
    {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    const double copySeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - copyStart).count();
    // Both rates use the encoded file size in units of 1e6 bytes, not the size of the decoded
    // emitters, so their ratio reduces to the ratio of the two times.
    const double megabytes = static_cast<double>(bytes.size()) * static_cast<double>(state.iterations()) / 1e6;
    state.counters["read_MB_per_s"] = benchmark::Counter(megabytes / seconds);
    state.counters["memcpy_MB_per_s"] = benchmark::Counter(megabytes / copySeconds);
    state.counters["ratio"] = benchmark::Counter(copySeconds / seconds);
}
BENCHMARK(BM_ReadEftEffect);

} // namespace
