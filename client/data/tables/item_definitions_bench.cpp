#include "client/data/tables/item_definitions.h"

#include "tools/fixtures/original_table_writers.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace native
{
namespace
{

// 60,000 items of the 134-byte form (240 types of 250), with names and descriptions of the
// length real items carry.
std::vector<std::uint8_t> SixtyThousandItems()
{
    std::vector<std::vector<fixtures::ItemFileRecord>> types(240);
    for (std::size_t t = 0; t < types.size(); ++t)
    {
        types[t].resize(250);
        for (std::size_t i = 0; i < types[t].size(); ++i)
        {
            fixtures::ItemFileRecord& item = types[t][i];
            item.name = "Item " + std::to_string(t) + "-" + std::to_string(i);
            item.description = "A made-up item that stands in for a description of middling length.";
            item.bytes = {{0, 1}, {1, 1}, {2, static_cast<std::uint8_t>(i)}, {20, static_cast<std::uint8_t>(t)}};
        }
    }
    return fixtures::WriteItemTableFile(types);
}

// The item table parse next to a copy of the same file's bytes, measured in the same run;
// "ratio" is the parse's throughput over memcpy's.
void BM_ParseItemDefinitionTable(benchmark::State& state)
{
    const std::vector<std::uint8_t> file = SixtyThousandItems();
    std::vector<std::uint8_t> copy(file.size());
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ParseItemDefinitionTable(file, 1));
    }
    const double parse = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    start = std::chrono::steady_clock::now();
    for (std::int64_t i = 0; i < state.iterations(); ++i)
    {
        std::memcpy(copy.data(), file.data(), file.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    const double floor = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
    state.SetItemsProcessed(state.iterations() * 60000);
    state.counters["ratio"] = benchmark::Counter(floor / parse);
}
BENCHMARK(BM_ParseItemDefinitionTable)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace native
