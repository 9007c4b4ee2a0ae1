// Assembling the demo wolf (its three clips, its mesh and its texture) next to reading the same
// files from the game data alone: the ratio shows what parsing, mip chains and the budget
// checks cost on top of the reads.

#include "client/world/character_tables.h"
#include "client/world/entity_model.h"
#include "client/world/memory_game_data_test_support.h"
#include "tools/fixtures/character_writers.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{

// The input of both timed loops: the record to assemble and the paths of the files it names, over
// the same in-memory game data.
struct BenchWolf
{
    std::unique_ptr<native::GameData> data;
    native::ModelCatalogRecord record;
    std::vector<std::u16string> files;
};

// Runs before any clock starts, so neither building the fixture nor reading the catalog is timed.
BenchWolf MakeBenchWolf()
{
    BenchWolf wolf;
    std::map<std::u16string, std::vector<std::uint8_t>> files;
    for (auto& [name, bytes] : fixtures::DemoCreatureFiles())
        files[name] = bytes;
    wolf.data = native::test::MakeGameData(std::move(files));
    // The wolf is record 1 of the catalog; at() throws if the fixture has fewer than two.
    wolf.record = native::ReadModelCatalog(wolf.data->read(u"Monster\\Monster.MON")).at(1);
    // Widens character by character, which is right only for ASCII names.
    const auto wide = [](const std::string& name) { return std::u16string(name.begin(), name.end()); };
    // The same slot test as the assembly's, so a slot it skips is not read here either.
    for (const std::string& clip : wolf.record.clips)
        if (native::EntityClipSlotUsable(clip))
            wolf.files.push_back(u"Monster\\ANI\\" + wide(clip));
    for (const native::MonsterModelPart& part : wolf.record.parts)
    {
        wolf.files.push_back(u"Monster\\3DC\\" + wide(part.first));
        wolf.files.push_back(u"Monster\\DDS\\" + wide(part.second));
    }
    return wolf;
}

// Reads the whole file list once a round, and DoNotOptimize keeps the otherwise unused bytes from
// being dropped.
double BenchReadSeconds(const BenchWolf& wolf, std::int64_t rounds)
{
    const auto start = std::chrono::steady_clock::now();
    for (std::int64_t r = 0; r < rounds; ++r)
        for (const std::u16string& name : wolf.files)
        {
            std::vector<std::uint8_t> bytes = wolf.data->read(name);
            benchmark::DoNotOptimize(bytes.data());
        }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_AssembleDemoWolf(benchmark::State& state)
{
    const BenchWolf wolf = MakeBenchWolf();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        native::EntityModel model = native::AssembleEntityModel(*wolf.data, u"Monster", wolf.record);
        benchmark::DoNotOptimize(model.parts.data());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Taken after the loop, when the iteration count is final, so both sides do the same number of
    // rounds.
    const double readSeconds = BenchReadSeconds(wolf, state.iterations());
    const double models = static_cast<double>(state.iterations());
    state.counters["models_per_s"] = benchmark::Counter(models / seconds);
    // Counts passes over the whole file list, not single files. With 1000 rounds, 0.5 s of
    // assembly and 0.1 s of reading give 2000 models, 10000 passes and a ratio of 5.
    state.counters["file_reads_per_s"] = benchmark::Counter(models / readSeconds);
    state.counters["ratio"] = benchmark::Counter(seconds / readSeconds);
}
BENCHMARK(BM_AssembleDemoWolf);

} // namespace
