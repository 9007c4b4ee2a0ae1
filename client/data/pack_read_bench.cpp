// Whole-asset reads from a format-3 pack (Zstandard level 3 chunks) next to the bare work
// they cannot avoid: decompressing the same chunk frames and taking the SHA-256 of the
// result. BM_PackVersusRaw prints the ratio of the two throughputs (pack / raw).

#include "client/data/game_data.h"
#include "client/data/pack.h"
#include "platform/crypto.h"
#include "tools/fixtures/pack_writer.h"

#include <benchmark/benchmark.h>
#include <zstd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>

namespace
{

namespace fs = std::filesystem;
// Equal to the pack's chunk size, so the bare frames cover the same byte ranges as the pack's
// chunks.
constexpr std::size_t kChunk = 65536;

// Game-like bytes: short repeats and a small alphabet, about 3:1 at level 3.
std::vector<std::uint8_t> AssetBytes(std::size_t size, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
    {
        // From the 65th byte on, about one in four repeats the byte 64 places back, which gives
        // the compressor matches.
        if (i >= 64 && random() % 4 == 0)
            bytes[i] = bytes[i - 64];
        else
            bytes[i] = static_cast<std::uint8_t>('a' + random() % 20);
    }
    return bytes;
}

// Builds the pack file and the bare frames from the same assets, so both sides decode equal
// contents. The process id in the folder name keeps simultaneous runs apart.
struct Corpus
{
    fs::path folder;
    std::shared_ptr<native::GameData> data;
    std::map<std::size_t, std::vector<std::vector<std::uint8_t>>> frames; // per size: its chunk frames
    std::map<std::size_t, std::u16string> names;

    Corpus()
    {
        folder = fs::temp_directory_path() / ("korvan-pack-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        fixtures::TestSigningKey key;
        fixtures::NamingKey naming{};
        naming.fill(0x42); // a made-up key: only writer and reader must agree
        native::PackTrust trust;
        trust.namingKey = naming;
        trust.verificationKey = key.publicKeyBlob();

        std::vector<fixtures::PackAsset> assets;
        // Gives 64 KiB, 256 KiB, 1 MiB, 4 MiB and 16 MiB. Sizes() must register the same values,
        // since the benchmarks look assets up by size.
        for (std::size_t size = 64 * 1024; size <= 16 * 1024 * 1024; size *= 4)
        {
            const std::string name = "bench\\asset" + std::to_string(size) + ".bin";
            assets.push_back(
                {name, AssetBytes(size, static_cast<std::uint32_t>(size)), std::nullopt, "bench"});
            names[size] = std::u16string(name.begin(), name.end());
            auto& chunks = frames[size];
            const auto& bytes = assets.back().bytes;
            // Every size is a multiple of 64 KiB, so the last piece is a full chunk and the
            // compressor stays within the asset.
            for (std::size_t at = 0; at < size; at += kChunk)
            {
                std::vector<std::uint8_t> frame(ZSTD_compressBound(kChunk));
                frame.resize(ZSTD_compress(frame.data(), frame.size(), bytes.data() + at, kChunk, 3));
                chunks.push_back(std::move(frame));
            }
        }
        fixtures::PackOptions options;
        options.format = 3;
        options.namingKey = naming;
        options.signer = &key;
        options.compressionLevel = 3;
        fixtures::WriteBytes(folder / "bench.kvpak", fixtures::WritePackBytes(assets, options));
        data = native::OpenGameData((folder / "bench.kvpak").u16string(), 16 * 1024 * 1024, trust);
        for (const auto& [size, name] : names)
            benchmark::DoNotOptimize(data->read(name)); // each payload is verified once; warm the cache
    }
    ~Corpus()
    {
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

// Built at the first call, once even when two benchmark threads arrive together. The benchmarks
// call it before their timed loops, so the setup is not measured.
Corpus& TheCorpus()
{
    static Corpus corpus;
    return corpus;
}

std::vector<std::uint8_t>
RawDecodeAndHash(ZSTD_DCtx* context, const std::vector<std::vector<std::uint8_t>>& frames, std::size_t size)
{
    std::vector<std::uint8_t> out(size);
    // Each frame decodes to one full chunk, so the third one lands at offset 131072.
    for (std::size_t c = 0; c < frames.size(); ++c)
        ZSTD_decompressDCtx(context, out.data() + c * kChunk, kChunk, frames[c].data(), frames[c].size());
    benchmark::DoNotOptimize(platform::Sha256(out));
    return out;
}

void BM_PackRead(benchmark::State& state)
{
    Corpus& corpus = TheCorpus();
    const auto size = static_cast<std::size_t>(state.range(0));
    // The size is one the constructor stored, so the map lookup inserts nothing and threads can
    // share the corpus.
    for (auto _ : state)
        benchmark::DoNotOptimize(corpus.data->read(corpus.names[size]));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_RawZstdSha(benchmark::State& state)
{
    Corpus& corpus = TheCorpus();
    const auto size = static_cast<std::size_t>(state.range(0));
    // One context per benchmark thread, since a context cannot serve two decompressions at once.
    // Making it outside the loop keeps its cost out of the timing.
    std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
    for (auto _ : state)
        benchmark::DoNotOptimize(RawDecodeAndHash(context.get(), corpus.frames[size], size));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// Alternates the two in one loop so both see the same machine state; reports pack / raw.
void BM_PackVersusRaw(benchmark::State& state)
{
    Corpus& corpus = TheCorpus();
    const auto size = static_cast<std::size_t>(state.range(0));
    std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
    std::chrono::duration<double> packTime{0};
    std::chrono::duration<double> rawTime{0};
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(corpus.data->read(corpus.names[size]));
        const auto middle = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(RawDecodeAndHash(context.get(), corpus.frames[size], size));
        const auto end = std::chrono::steady_clock::now();
        packTime += middle - start;
        rawTime += end - middle;
    }
    // Both sides handle the same number of bytes, so the throughput ratio is the inverse of the
    // time ratio: 2 s raw against 4 s for the pack gives 0.5. Averaging over threads keeps two
    // threads from reporting the sum.
    state.counters["ratio"] =
        benchmark::Counter(rawTime.count() / packTime.count(), benchmark::Counter::kAvgThreads);
    // Doubled because each iteration produces the asset twice, once on each side.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size * 2));
}

void Sizes(benchmark::internal::Benchmark* benchmark)
{
    for (std::int64_t size = 64 * 1024; size <= 16 * 1024 * 1024; size *= 4)
        benchmark->Arg(size);
    // Wall-clock time is the measure that shows whether two threads reading together slow each
    // other down.
    benchmark->Threads(1)->Threads(2)->UseRealTime();
}

BENCHMARK(BM_PackRead)->Apply(Sizes);
BENCHMARK(BM_RawZstdSha)->Apply(Sizes);
BENCHMARK(BM_PackVersusRaw)->Apply(Sizes);

} // namespace
