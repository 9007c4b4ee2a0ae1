// The gambling house's load task (the scene, its navigation, the dealer's look-up) against the
// world loader's map load of the same world file alone; the ratio is the visit's extra.
#include "client/data/content_source.h"
#include "client/data/game_data.h"
#include "client/features/shop/gambling_visit.h"
#include "client/world/navigation.h"
#include "client/world/memory_game_data_test_support.h"
#include "client/world/world_registry.h"
#include "tools/fixtures/scene_assets_writer.h"
#include "tools/fixtures/world_writers.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{

// Holds the same world bytes under the names strip.wld and 3.wld, so both loads read identical
// content and differ only in the work around it.
struct StripFixture
{
    StripFixture()
    {
        auto files = fixtures::SampleSceneAssets(fixtures::SampleFieldWorld(), u"world\\strip.wld");
        files[u"world\\3.wld"] = files.at(u"world\\strip.wld");
        gameData = std::shared_ptr<const native::GameData>(native::test::MakeGameData(std::move(files)));
        original.source = std::make_shared<native::ContentSource>(
            std::make_shared<native::test::MemoryAssetSource>(), "MEMORY", "memory", "no ");
    }

    std::shared_ptr<const native::GameData> gameData;
    native::WorldRegistryEntry original;
};

// Built on the first call and then shared; each benchmark asks for it before its loop, so the
// set-up is not timed.
const StripFixture& Fixture()
{
    static const StripFixture fixture;
    return fixture;
}

void BM_GamblingHouseLoadTask(benchmark::State& state)
{
    const StripFixture& fixture = Fixture();
    for (auto _ : state)
    {
        // A fresh input for each pass, because the call takes it by value and it is moved in.
        native::GamblingLoadInput input;
        input.gameData = fixture.gameData;
        input.dealer = native::DealerModelForTable(0, 0);
        // DoNotOptimize keeps the unused result from letting the call be dropped.
        benchmark::DoNotOptimize(native::LoadGamblingHouseScene(std::move(input)));
    }
}
BENCHMARK(BM_GamblingHouseLoadTask)->Unit(benchmark::kMillisecond);

// The baseline: map 3 is the copy of strip.wld made in StripFixture.
void BM_MapLoadOfTheSameWorld(benchmark::State& state)
{
    const StripFixture& fixture = Fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(native::LoadMapWorld(*fixture.gameData, 3, fixture.original, {14.35f, 0.45f, 13.4f}, {}));
}
BENCHMARK(BM_MapLoadOfTheSameWorld)->Unit(benchmark::kMillisecond);

// Both in turn, with the ratio of their times as a counter.
void BM_GamblingHouseLoadRatio(benchmark::State& state)
{
    const StripFixture& fixture = Fixture();
    double visit = 0, map = 0;
    for (auto _ : state)
    {
        // Filling the input counts towards the visit. t1 both ends the visit and starts the map
        // load, so no time between them is lost.
        const auto t0 = std::chrono::steady_clock::now();
        native::GamblingLoadInput input;
        input.gameData = fixture.gameData;
        input.dealer = native::DealerModelForTable(0, 0);
        benchmark::DoNotOptimize(native::LoadGamblingHouseScene(std::move(input)));
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(
            native::LoadMapWorld(*fixture.gameData, 3, fixture.original, {14.35f, 0.45f, 13.4f}, {}));
        const auto t2 = std::chrono::steady_clock::now();
        visit += std::chrono::duration<double>(t1 - t0).count();
        map += std::chrono::duration<double>(t2 - t1).count();
    }
    // A ratio of totals, not a mean of ratios: 3 s against 2 s gives 1.5. Zero is reported when no
    // map time was measured.
    state.counters["visit_over_map_load"] = map > 0 ? visit / map : 0;
}
BENCHMARK(BM_GamblingHouseLoadRatio)->Unit(benchmark::kMillisecond);

} // namespace
