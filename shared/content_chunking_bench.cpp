// Content-defined chunking next to plain SHA-256 over the same 256 MiB of random bytes, on
// one core: the cut rule alone, the cut rule with each piece's SHA-256 (what the patcher's
// piece index does), and the platform's SHA-256 of the whole buffer.

#include "shared/content_chunking.h"

#include "platform/crypto.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{

const std::vector<std::uint8_t>& RandomBytes()
{
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> out(256u << 20);
        std::mt19937_64 generator(42);
        for (std::size_t i = 0; i < out.size(); i += 8)
        {
            const std::uint64_t value = generator();
            for (std::size_t k = 0; k < 8; ++k)
            {
                out[i + k] = static_cast<std::uint8_t>(value >> (8 * k));
            }
        }
        return out;
    }();
    return bytes;
}

void BM_ChunkingAlone(benchmark::State& state)
{
    const std::vector<std::uint8_t>& bytes = RandomBytes();
    const launcher::CdcParameters parameters;
    for (auto _ : state)
    {
        std::size_t pieces = 0;
        for (std::size_t offset = 0; offset < bytes.size(); ++pieces)
        {
            offset += launcher::FastCdcCutLength(bytes.data() + offset, bytes.size() - offset, parameters);
        }
        benchmark::DoNotOptimize(pieces);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ChunkingAlone)->Unit(benchmark::kMillisecond);

void BM_ChunkingWithPieceHashes(benchmark::State& state)
{
    const std::vector<std::uint8_t>& bytes = RandomBytes();
    const launcher::CdcParameters parameters;
    for (auto _ : state)
    {
        for (std::size_t offset = 0; offset < bytes.size();)
        {
            const std::size_t length =
                launcher::FastCdcCutLength(bytes.data() + offset, bytes.size() - offset, parameters);
            benchmark::DoNotOptimize(platform::Sha256(std::span(bytes.data() + offset, length)));
            offset += length;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ChunkingWithPieceHashes)->Unit(benchmark::kMillisecond);

void BM_Sha256Whole(benchmark::State& state)
{
    const std::vector<std::uint8_t>& bytes = RandomBytes();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(platform::Sha256(bytes));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Sha256Whole)->Unit(benchmark::kMillisecond);

} // namespace
