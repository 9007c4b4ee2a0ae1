// Block-compressed levels decoded to RGBA, in bytes of output per second next to a memcpy of the
// output size measured in the same run; and the mip chain of a 1024 x 1024 RGBA and BC3 texture
// built from its base next to a memcpy of the chain's bytes. The ratio counter is the operation's
// rate over the memcpy's.
#include "client/world/block_compression.h"
#include "client/world/scene_texture_cache.h"
#include "client/world/texture_operations.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>

namespace
{

using platform::gpu::Format;

constexpr std::uint32_t kBlockBenchSide = 1024;

// A picture with smooth gradients, hard edges and varying alpha, so blocks use every palette entry.
const std::vector<std::uint8_t>& BlockBenchPicture()
{
    static const std::vector<std::uint8_t> rgba = [] {
        std::vector<std::uint8_t> out(std::size_t{kBlockBenchSide} * kBlockBenchSide * 4);
        for (std::uint32_t y = 0; y < kBlockBenchSide; ++y)
        {
            for (std::uint32_t x = 0; x < kBlockBenchSide; ++x)
            {
                std::uint8_t* px = &out[(std::size_t{y} * kBlockBenchSide + x) * 4];
                px[0] = static_cast<std::uint8_t>(x);
                px[1] = static_cast<std::uint8_t>(y * 3);
                px[2] = static_cast<std::uint8_t>((x / 16 + y / 16) % 2 ? 200 : 40);
                px[3] = static_cast<std::uint8_t>(x ^ y);
            }
        }
        return out;
    }();
    return rgba;
}

std::vector<std::uint8_t> BlockBenchLevel(Format format)
{
    if (format != Format::BC7Unorm)
        return native::EncodeBlockLevel(format, kBlockBenchSide, kBlockBenchSide, BlockBenchPicture());
    // BC7 is never encoded here: random blocks, every mode in turn.
    std::mt19937 random(98);
    std::vector<std::uint8_t> level(std::size_t{kBlockBenchSide / 4} * (kBlockBenchSide / 4) * 16);
    for (std::size_t at = 0; at < level.size(); ++at)
        level[at] = at % 16 == 0 ? static_cast<std::uint8_t>(1u << (at / 16 % 8)) : static_cast<std::uint8_t>(random());
    return level;
}

double MemcpySeconds(std::size_t bytes, std::int64_t times)
{
    const std::vector<std::uint8_t> source(bytes, 0x5A);
    std::vector<std::uint8_t> copy(bytes);
    const auto start = std::chrono::steady_clock::now();
    for (std::int64_t i = 0; i < times; ++i)
    {
        std::memcpy(copy.data(), source.data(), bytes);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void ReportAgainstMemcpy(benchmark::State& state, double seconds, std::size_t bytes, const char* name)
{
    const std::int64_t times = state.iterations();
    const double rate = static_cast<double>(bytes) * static_cast<double>(times) / seconds;
    const double memcpyRate = static_cast<double>(bytes) * static_cast<double>(times) / MemcpySeconds(bytes, times);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * times);
    state.counters[name] = benchmark::Counter(rate / 1e6);
    state.counters["memcpy_MBps"] = benchmark::Counter(memcpyRate / 1e6);
    state.counters["ratio"] = benchmark::Counter(rate / memcpyRate);
}

// The argument is the DXGI format number: 71 BC1, 77 BC3, 98 BC7.
void BM_DecodeBlockLevel(benchmark::State& state)
{
    const auto format = static_cast<Format>(state.range(0));
    const std::vector<std::uint8_t> level = BlockBenchLevel(format);
    std::size_t out = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        std::vector<std::uint8_t> rgba = native::DecodeBlockLevel(format, kBlockBenchSide, kBlockBenchSide, level);
        out = rgba.size();
        benchmark::DoNotOptimize(rgba.data());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ReportAgainstMemcpy(state, seconds, out, "decode_MBps");
}
BENCHMARK(BM_DecodeBlockLevel)->Arg(71)->Arg(77)->Arg(98)->Unit(benchmark::kMillisecond);

// The argument is the DXGI format number: 28 RGBA, 77 BC3. Each run starts from the base alone;
// the copy of the base into the call is part of the time, as it is for a loader that keeps it.
void BM_BuildMipChain(benchmark::State& state)
{
    const auto format = static_cast<Format>(state.range(0));
    native::TextureImage base = native::RgbaTextureImage(kBlockBenchSide, kBlockBenchSide, BlockBenchPicture());
    if (format != Format::R8G8B8A8Unorm)
    {
        base.format = format;
        base.base.bytes = BlockBenchLevel(format);
        base.base.rowBytes = native::BlockFormatBytes(format) * (kBlockBenchSide / 4);
        base.base.rowCount = kBlockBenchSide / 4;
    }
    std::size_t chainBytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        native::TextureImage chain = native::BuildMipChain(base);
        chainBytes = native::TextureByteSize(chain);
        benchmark::DoNotOptimize(chain.mips.data());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ReportAgainstMemcpy(state, seconds, chainBytes, "chain_MBps");
}
BENCHMARK(BM_BuildMipChain)->Arg(28)->Arg(77)->Unit(benchmark::kMillisecond);

} // namespace
