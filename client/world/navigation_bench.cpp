// One collision step of the own character (Navigation::collide: gathering the candidates from
// the cells, both passes of the sphere sweep and the slides) on a map of walled blocks, next to a
// raw Moller-Trumbore loop that tests one ray per step against the same candidate triangles. The
// ratio counter is the step's time over the raw loop's.

#include "client/world/navigation_test_support.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>

namespace
{

using native::CollisionTriangle;
using native::Vec3;

// A 256-unit field with an 8 x 8 grid of blocks 6 units square and 3 high, 32 units apart.
std::vector<CollisionTriangle> NavigationBenchBlocks()
{
    std::vector<CollisionTriangle> triangles;
    for (int gx = 0; gx < 8; ++gx)
    {
        for (int gz = 0; gz < 8; ++gz)
        {
            const float x0 = 13.0f + 32.0f * static_cast<float>(gx), z0 = 13.0f + 32.0f * static_cast<float>(gz);
            const float x1 = x0 + 6.0f, z1 = z0 + 6.0f;
            for (const float x : {x0, x1})
            {
                const auto wall = native::WallAcrossX(x, z0, z1, 0.0f, 3.0f);
                triangles.insert(triangles.end(), wall.begin(), wall.end());
            }
            for (const float z : {z0, z1})
            {
                const Vec3 a{x0, 0, z}, b{x1, 0, z}, c{x1, 3, z}, d{x0, 3, z};
                triangles.insert(triangles.end(), {{a, b, c}, {a, c, d}, {a, c, b}, {a, d, c}});
            }
        }
    }
    return triangles;
}

struct NavigationBenchStep
{
    Vec3 position{};
    Vec3 displacement{};
};

// Steps that start beside a block, mostly within reach of its walls, and move towards it,
// falling a little.
std::vector<NavigationBenchStep> NavigationBenchSteps()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<NavigationBenchStep> steps;
    for (int i = 0; i < 1024; ++i)
    {
        const float gx = static_cast<float>(i % 8), gz = static_cast<float>((i / 8) % 8);
        const Vec3 centre{16.0f + 32.0f * gx, 0.9f, 16.0f + 32.0f * gz};
        const float angle = unit(random) * 6.2831853f;
        const Vec3 position{centre[0] + std::sin(angle) * 3.35f, 0.9f + unit(random), centre[2] + std::cos(angle) * 3.35f};
        steps.push_back({position, {-std::sin(angle) * 0.1f, -0.05f, -std::cos(angle) * 0.1f}});
    }
    return steps;
}

bool NavigationBenchRay(const Vec3& o, const Vec3& d, const CollisionTriangle& t)
{
    const Vec3 e1{t[1][0] - t[0][0], t[1][1] - t[0][1], t[1][2] - t[0][2]};
    const Vec3 e2{t[2][0] - t[0][0], t[2][1] - t[0][1], t[2][2] - t[0][2]};
    const Vec3 p{d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
    const float det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
    if (std::fabs(det) < 1e-8f)
        return false;
    const float inverse = 1.0f / det;
    const Vec3 s{o[0] - t[0][0], o[1] - t[0][1], o[2] - t[0][2]};
    const float u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) * inverse;
    if (u < 0.0f || u > 1.0f)
        return false;
    const Vec3 q{s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
    const float v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) * inverse;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    const float along = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) * inverse;
    return along >= 0.0f && along <= 1.0f;
}

void BM_NavigationCollideStep(benchmark::State& state)
{
    const auto navigation = native::FlatTestNavigation(0.0f, 256, NavigationBenchBlocks());
    const std::vector<NavigationBenchStep> steps = NavigationBenchSteps();
    // The raw loop's candidates: the same cells' triangles, gathered once beforehand.
    std::vector<std::vector<CollisionTriangle>> candidates;
    for (const NavigationBenchStep& step : steps)
    {
        std::vector<CollisionTriangle>& list = candidates.emplace_back();
        const Vec3 end{step.position[0] + step.displacement[0], step.position[1] + step.displacement[1],
                       step.position[2] + step.displacement[2]};
        for (const std::uint32_t index : navigation->cellTriangles(step.position, end, 0.3f))
            list.push_back(navigation->triangles[index]);
    }
    std::size_t next = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        const NavigationBenchStep& step = steps[next++ % steps.size()];
        const native::CollisionStepResult result = navigation->collide(step.position, step.displacement);
        benchmark::DoNotOptimize(result);
    }
    const double collideSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::int64_t hits = 0;
    const auto rawStart = std::chrono::steady_clock::now();
    for (std::int64_t i = 0; i < state.iterations(); ++i)
    {
        const std::size_t k = static_cast<std::size_t>(i) % steps.size();
        for (const CollisionTriangle& t : candidates[k])
            hits += NavigationBenchRay(steps[k].position, steps[k].displacement, t) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    const double rawSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - rawStart).count();
    state.counters["raw_ns_per_step"] =
        benchmark::Counter(rawSeconds * 1e9 / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1)));
    state.counters["ratio"] = benchmark::Counter(rawSeconds > 0.0 ? collideSeconds / rawSeconds : 0.0);
}
BENCHMARK(BM_NavigationCollideStep);

} // namespace
