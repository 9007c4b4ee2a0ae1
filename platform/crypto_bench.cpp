// SHA-256 of two messages of 3 MiB, as a converted world's body and its height section are:
// one after the other through OpenSSL, side by side on one thread, and with a helper thread.
// Run on two cores, the helper's row is about one digest's time; on one, about the pair's.
#include "platform/crypto.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

const std::vector<std::uint8_t>& CryptoBenchBytes()
{
    static const std::vector<std::uint8_t> bytes = []
    {
        std::vector<std::uint8_t> made(3 * 1024 * 1024);
        for (std::size_t i = 0; i < made.size(); ++i)
            made[i] = static_cast<std::uint8_t>(i * 131 + (i >> 11));
        return made;
    }();
    return bytes;
}

void BM_Sha256OneMessage(benchmark::State& state)
{
    const std::span<const std::uint8_t> bytes(CryptoBenchBytes());
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::Sha256(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Sha256OneMessage)->Unit(benchmark::kMillisecond);

void BM_Sha256TwoMessagesInTurn(benchmark::State& state)
{
    const std::span<const std::uint8_t> bytes(CryptoBenchBytes());
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(platform::Sha256(bytes));
        benchmark::DoNotOptimize(platform::Sha256(bytes.subspan(64)));
    }
}
BENCHMARK(BM_Sha256TwoMessagesInTurn)->Unit(benchmark::kMillisecond);

void BM_Sha256PairOnOneThread(benchmark::State& state)
{
    const std::span<const std::uint8_t> bytes(CryptoBenchBytes());
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::Sha256Pair(bytes, bytes.subspan(64)));
}
BENCHMARK(BM_Sha256PairOnOneThread)->Unit(benchmark::kMillisecond);

void BM_Sha256PairWithHelper(benchmark::State& state)
{
    const std::span<const std::uint8_t> bytes(CryptoBenchBytes());
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::Sha256PairWithHelper(bytes, bytes.subspan(64)));
}
BENCHMARK(BM_Sha256PairWithHelper)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
