// The terrain's level of detail per frame while the viewer crosses a 2 x 2 patch field: the
// visibility pass (cull, refine, collapse) and the emission into the index list, against a raw
// loop that writes the full-resolution indices of the same visible blocks. The ratio is the
// level of detail's time over the raw loop's.

#include "client/render/original_terrain_lod.h"
#include "client/render/scene_passes.h"
#include "client/render/static_scene_passes.h"
#include "client/render/terrain_lod_ring.h"
#include "client/render/view_culling.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace
{

using native::OriginalTerrainLod;

std::vector<std::uint16_t> RollingField(std::uint32_t extent)
{
    std::vector<std::uint16_t> samples(std::size_t{extent} * extent);
    for (std::uint32_t y = 0; y < extent; ++y)
        for (std::uint32_t x = 0; x < extent; ++x)
            samples[std::size_t{y} * extent + x] = static_cast<std::uint16_t>(
                10000 + 400 * std::sin(x * 0.05) * std::cos(y * 0.04) + (x * 7919u + y * 104729u) % 60);
    return samples;
}

// Every visible block's 16 x 16 cells as two triangles each, as the unrefined mesh would be drawn.
void WriteFullResolutionBlocks(const OriginalTerrainLod& lod, std::vector<std::uint32_t>& out)
{
    out.clear();
    for (std::size_t patch = 0; patch < lod.patches.size(); ++patch)
        for (std::uint32_t block = 0; block < 1024; ++block)
        {
            if (!lod.patches[patch][block].visible)
                continue;
            const std::uint32_t x0 = 16 * (block % 32), y0 = 16 * (block / 32);
            for (std::uint32_t r = y0; r < y0 + 16; ++r)
                for (std::uint32_t c = x0; c < x0 + 16; ++c)
                {
                    const std::uint32_t a = r * 513 + c, below = a + 513;
                    out.insert(out.end(), {a, below, a + 1, a + 1, below, below + 1});
                }
        }
}

void BM_TerrainLodCrossingField(benchmark::State& state)
{
    OriginalTerrainLod lod = OriginalTerrainLod::build(RollingField(1025), 1025);
    native::TerrainCellIndexList list;
    std::vector<std::uint32_t> raw;
    constexpr int kFrames = 240;
    int frame = 0;
    double lodSeconds = 0, rawSeconds = 0;
    std::uint64_t lodIndices = 0, rawIndices = 0;
    for (auto _ : state)
    {
        // Diagonally across the field and back, looking ahead.
        const float t = static_cast<float>(frame % kFrames) / kFrames;
        const float along = t < 0.5f ? t * 2 : 2 - t * 2;
        const float x = 100 + along * 1848, z = 100 + along * 1848;
        const float heading = t < 0.5f ? 1.0f : -1.0f;
        const native::Matrix4 viewProjection =
            native::MultiplyMatrices(native::LookToMatrix({x, 30, z}, {heading, -0.3f, heading}),
                                     native::ScenePerspective(0.785398f, 1.6f, 0.1f, 400));
        native::FrustumPlanes frustum;
        native::ExtractFrustumPlanes(frustum, native::FlattenMatrix4(viewProjection));
        ++frame;

        const auto start = std::chrono::steady_clock::now();
        native::CullAndRefineTerrainLod(lod, frustum, x, z);
        native::BuildTerrainCellIndexList(native::OriginalTerrainLodCells(lod), list);
        const auto middle = std::chrono::steady_clock::now();
        WriteFullResolutionBlocks(lod, raw);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(list.indices.data());
        benchmark::DoNotOptimize(raw.data());
        lodSeconds += std::chrono::duration<double>(middle - start).count();
        rawSeconds += std::chrono::duration<double>(end - middle).count();
        lodIndices += list.indices.size();
        rawIndices += raw.size();
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["lod_us_per_frame"] = benchmark::Counter(lodSeconds / frames * 1e6);
    state.counters["raw_us_per_frame"] = benchmark::Counter(rawSeconds / frames * 1e6);
    state.counters["lod_indices_per_frame"] = benchmark::Counter(static_cast<double>(lodIndices) / frames);
    state.counters["raw_indices_per_frame"] = benchmark::Counter(static_cast<double>(rawIndices) / frames);
    state.counters["ratio"] = benchmark::Counter(rawSeconds > 0 ? lodSeconds / rawSeconds : 0);
}
BENCHMARK(BM_TerrainLodCrossingField)->Unit(benchmark::kMicrosecond);

} // namespace
