// Opening a converted world: ReadNworldFile (checks and both rounds of SHA-256 digests, then the
// sections) in bytes per second next to the platform's SHA-256 over the same bytes; and a whole
// map load of one world from its NWORLD file and from its original world file. The two
// ...VersusFloor rows time ours and the floor by turns in the same run and print ours/floor:
// open_to_sha256 as throughput (SHA-256 time / open time), nworld_to_original as time. The map
// loads run with the heap as the game sets it once its start is over (SettleProcessHeap): large
// blocks are mapped on their own and given back when freed, so each load's geometry and file
// bytes come in fresh pages, as a world entry's do, rather than in pages an earlier turn freed.
#include "client/data/content_source.h"
#include "client/data/game_data.h"
#include "client/world/memory_game_data_test_support.h"
#include "client/world/nworld_file.h"
#include "client/world/world_registry.h"
#include "platform/crypto.h"
#include "platform/machine.h"
#include "tools/fixtures/nworld_writers.h"
#include "tools/fixtures/scene_assets_writer.h"
#include "tools/fixtures/world_writers.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>

namespace
{

using Bytes = std::vector<std::uint8_t>;

// The sample field world on a 2048-unit field (1025 x 1025 samples), compiled for map 3.
native::WorldFile LargeField()
{
    native::WorldFile world = fixtures::SampleFieldWorld();
    world.terrainExtent = 2048;
    world.terrainSize = 1025;
    world.heights.assign(std::size_t{1025} * 1025, 0);
    world.materials.assign(world.heights.size(), 0);
    for (std::size_t i = 0; i < world.heights.size(); ++i)
        world.heights[i] = static_cast<std::uint16_t>(10000 + i % 97);
    return world;
}

const Bytes& CompiledFile()
{
    static const Bytes file = []
    {
        fixtures::WorldCompileOptions options;
        options.map = 3;
        return fixtures::CompileWorld(LargeField(), options);
    }();
    return file;
}

void BM_NworldOpenAndVerify(benchmark::State& state)
{
    const Bytes& file = CompiledFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(native::ReadNworldFile(file));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_NworldOpenAndVerify)->Unit(benchmark::kMillisecond);

void BM_PlatformSha256SameBytes(benchmark::State& state)
{
    const Bytes& file = CompiledFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::Sha256(file));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_PlatformSha256SameBytes)->Unit(benchmark::kMillisecond);

// The original world and its assets in the game data, the compiled one in the world content.
struct MapFixture
{
    MapFixture()
    {
        platform::SettleProcessHeap();
        const native::WorldFile world = LargeField();
        auto files = fixtures::SampleSceneAssets(world, u"world\\3.wld");
        gameData = native::test::MakeGameData(std::move(files));
        auto content = std::make_shared<native::test::MemoryAssetSource>();
        content->files[u"Worlds\\Map03.nworld"] = CompiledFile();
        compiled.nworld = true;
        compiled.source = std::make_shared<native::ContentSource>(content, "MEMORY", "memory", "no ");
        compiled.path = "Worlds/Map03.nworld";
        original.source = compiled.source;
    }

    std::unique_ptr<native::GameData> gameData;
    native::WorldRegistryEntry compiled;
    native::WorldRegistryEntry original;
};

void RunMapLoad(benchmark::State& state, bool fromNworld)
{
    static const MapFixture fixture;
    for (auto _ : state)
        benchmark::DoNotOptimize(native::LoadMapWorld(
            *fixture.gameData, 3, fromNworld ? fixture.compiled : fixture.original, {100, 0, 100}, {}));
}

void BM_MapLoadFromNworld(benchmark::State& state)
{
    RunMapLoad(state, true);
}
BENCHMARK(BM_MapLoadFromNworld)->Unit(benchmark::kMillisecond);

void BM_MapLoadFromOriginalWorld(benchmark::State& state)
{
    RunMapLoad(state, false);
}
BENCHMARK(BM_MapLoadFromOriginalWorld)->Unit(benchmark::kMillisecond);

// The median seconds of each of two steps run by turns, rounds times.
std::pair<double, double> NworldTurnMedians(int rounds, const std::function<void()>& ours,
                                            const std::function<void()>& floor)
{
    std::vector<double> oursSeconds;
    std::vector<double> floorSeconds;
    const auto timed = [](const std::function<void()>& step) {
        const auto start = std::chrono::steady_clock::now();
        step();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (int round = 0; round < rounds; ++round)
    {
        oursSeconds.push_back(timed(ours));
        floorSeconds.push_back(timed(floor));
    }
    const auto median = [](std::vector<double>& values) {
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    };
    return {median(oursSeconds), median(floorSeconds)};
}

void BM_NworldOpenVersusFloor(benchmark::State& state)
{
    const Bytes& file = CompiledFile();
    for (auto _ : state)
    {
        const auto [ours, floor] = NworldTurnMedians(
            15, [&] { benchmark::DoNotOptimize(native::ReadNworldFile(file)); },
            [&] { benchmark::DoNotOptimize(platform::Sha256(file)); });
        state.SetIterationTime(ours);
        state.counters["ours_ms"] = ours * 1000;
        state.counters["sha256_ms"] = floor * 1000;
        state.counters["open_to_sha256"] = floor / ours;
    }
}
BENCHMARK(BM_NworldOpenVersusFloor)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MapLoadVersusFloor(benchmark::State& state)
{
    static const MapFixture fixture;
    for (auto _ : state)
    {
        const auto load = [&](bool fromNworld) {
            benchmark::DoNotOptimize(native::LoadMapWorld(
                *fixture.gameData, 3, fromNworld ? fixture.compiled : fixture.original, {100, 0, 100}, {}));
        };
        const auto [ours, floor] = NworldTurnMedians(9, [&] { load(true); }, [&] { load(false); });
        state.SetIterationTime(ours);
        state.counters["nworld_ms"] = ours * 1000;
        state.counters["original_ms"] = floor * 1000;
        state.counters["nworld_to_original"] = ours / floor;
    }
}
BENCHMARK(BM_MapLoadVersusFloor)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
