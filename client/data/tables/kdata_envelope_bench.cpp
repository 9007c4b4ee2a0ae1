/*
 * Measures how fast enciphered tables are read and how fast their checksum runs, at 64 KiB and 16
 * MiB. The read benchmark installs a made-up key schedule, so it needs no key file, and removes it
 * at the end. The checksum benchmark times its two loops by hand in one run, to report their
 * ratio.
 */
#include "client/data/tables/kdata_envelope.h"

#include "tools/fixtures/kdata_writer.h"

#include "platform/crypto.h"

#include <benchmark/benchmark.h>

#include <chrono>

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
    // The header is taken off so that the whole file has the given size: with 16 << 20 it is
    // exactly the 16 MiB the reader still accepts.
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

// The envelope's checksum next to zlib's crc32 (through the platform layer) on the same bytes,
// measured in the same run; "ratio" is ours over zlib's throughput.
void BM_KDataCrc32(benchmark::State& state)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 131 + i / 251);
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(KDataCrc32(bytes));
    const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    start = std::chrono::steady_clock::now();
    for (std::int64_t i = 0; i < state.iterations(); ++i)
        benchmark::DoNotOptimize(platform::Crc32(bytes));
    const double floor = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    // Time over time gives throughput over throughput, as both loops handle the same bytes: 2 s
    // for ours and 1 s for zlib's give 0.5.
    state.counters["ratio"] = benchmark::Counter(floor / ours);
}
BENCHMARK(BM_KDataCrc32)->Arg(64 << 10)->Arg(16 << 20);

} // namespace
} // namespace native
