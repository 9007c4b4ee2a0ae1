#include "client/data/tables/kdata_envelope.h"

#include "tools/fixtures/kdata_writer.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace native
{
namespace
{

// Deciphering whole tables, from a small one to the 16 MiB cap.
void BM_ReadEncipheredKData(benchmark::State& state)
{
    const platform::SeedKeySchedule schedule = fixtures::MadeUpKDataSchedule(3);
    SetKDataKeyScheduleForTesting(schedule);
    std::vector<std::uint8_t> table(static_cast<std::size_t>(state.range(0)) - kKDataHeaderSize);
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        table[i] = static_cast<std::uint8_t>(i * 31 + i / 977);
    }
    const std::vector<std::uint8_t> file = fixtures::WrapKDataEnciphered(table, schedule);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ReadKDataEnvelope(file));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    SetKDataKeyScheduleForTesting(std::nullopt);
}
BENCHMARK(BM_ReadEncipheredKData)->Arg(64 << 10)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace native
