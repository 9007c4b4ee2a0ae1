// Decoding throughput per texture format, in bytes of output pixels per second, next to
// libjpeg-turbo's own decode of the same JPEG and a memcpy of the output size; and the scaling
// of the parallel pre-decode of a scene's textures with 1, 2 and 4 threads.
// A DXT file's load keeps its blocks for the device (its figure is block bytes per second, the
// label says so); the CPU decode of those blocks to RGBA, which mip generation and moved
// textures pay, has rows of its own. Both read blocks of a varied picture: solid blocks would let
// every block take the same branch.
#include "client/data/cooked/cooked_container.h"
#include "client/world/block_compression.h"
#include "client/world/compiled_texture.h"
#include "client/world/memory_game_data_test_support.h"
#include "client/world/scene_texture_cache.h"
#include "client/world/texture_decode.h"

#include "platform/image.h"
#include "tools/fixtures/compiled_texture_writers.h"
#include "tools/fixtures/texture_writers.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace
{

using fixtures::Bytes;

constexpr std::uint32_t kSide = 1024;

const fixtures::RgbaPicture& Picture()
{
    static const fixtures::RgbaPicture picture = [] {
        fixtures::RgbaPicture p{kSide, kSide, {}};
        p.rgba.resize(std::size_t{kSide} * kSide * 4);
        for (std::uint32_t y = 0; y < kSide; ++y)
        {
            for (std::uint32_t x = 0; x < kSide; ++x)
            {
                std::uint8_t* px = &p.rgba[(std::size_t{y} * kSide + x) * 4];
                px[0] = static_cast<std::uint8_t>(x);
                px[1] = static_cast<std::uint8_t>(y);
                px[2] = static_cast<std::uint8_t>((x / 64 + y / 64) % 2 ? 200 : 40);
                px[3] = 255;
            }
        }
        return p;
    }();
    return picture;
}

std::uint64_t OutputBytes(const native::TextureImage& image)
{
    return native::TextureByteSize(image);
}

// The picture's level as the blocks of fourCc ("DXT1" or "DXT5"), one level.
fixtures::DdsFile VariedBlockDds(const std::string& fourCc)
{
    const platform::gpu::Format format =
        fourCc == "DXT1" ? platform::gpu::Format::BC1Unorm : platform::gpu::Format::BC3Unorm;
    fixtures::DdsFile file;
    file.width = kSide;
    file.height = kSide;
    file.mipCount = 1;
    file.pixelFlags = 0x4;
    file.fourCc = fourCc;
    file.payload = native::EncodeBlockLevel(format, kSide, kSide, Picture().rgba);
    return file;
}

void RunLogin(benchmark::State& state, const Bytes& file, bool dds)
{
    std::uint64_t out = 0;
    for (auto _ : state)
    {
        native::TextureImage image = native::DecodeLoginTexture(file, dds);
        out = OutputBytes(image);
        benchmark::DoNotOptimize(image.base.bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(out * state.iterations()));
}

void BM_DecodeDdsDxt1(benchmark::State& state)
{
    static const Bytes file = fixtures::WriteDds(VariedBlockDds("DXT1"));
    RunLogin(state, file, true);
    state.SetLabel("blocks kept");
}
BENCHMARK(BM_DecodeDdsDxt1);

// The blocks' decode to RGBA; the figure counts the RGBA bytes made.
void RunBlockDecode(benchmark::State& state, const std::string& fourCc)
{
    static const fixtures::DdsFile dxt1 = VariedBlockDds("DXT1");
    static const fixtures::DdsFile dxt5 = VariedBlockDds("DXT5");
    const bool first = fourCc == "DXT1";
    const fixtures::DdsFile& file = first ? dxt1 : dxt5;
    const platform::gpu::Format format = first ? platform::gpu::Format::BC1Unorm : platform::gpu::Format::BC3Unorm;
    std::uint64_t out = 0;
    for (auto _ : state)
    {
        const std::vector<std::uint8_t> rgba = native::DecodeBlockLevel(format, kSide, kSide, file.payload);
        out = rgba.size();
        benchmark::DoNotOptimize(rgba.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(out * state.iterations()));
}

void BM_DecodeDxt1BlocksToRgba(benchmark::State& state)
{
    RunBlockDecode(state, "DXT1");
}
BENCHMARK(BM_DecodeDxt1BlocksToRgba);

void BM_DecodeDxt5BlocksToRgba(benchmark::State& state)
{
    RunBlockDecode(state, "DXT5");
}
BENCHMARK(BM_DecodeDxt5BlocksToRgba);

// A cooked texture with its whole chain; every level counts as output, the cooked ones too.
void RunCompiled(benchmark::State& state, std::uint32_t vkFormat, std::uint32_t side)
{
    static fixtures::NtexKey identity = [] {
        fixtures::NtexKey key;
        key.order = native::IdentityNtexScramble().order;
        return key;
    }();
    const Bytes file = fixtures::WrapNtex(fixtures::WriteKtx2(fixtures::CookedKtx2(vkFormat, side, side, 1)),
                                          native::CookedReleaseStamp(), identity);
    std::uint64_t out = 0;
    for (auto _ : state)
    {
        native::TextureImage image = native::DecodeLoginTexture(file, true);
        out = OutputBytes(image);
        for (const native::TextureMip& level : image.cookedMips)
        {
            out += level.bytes.size();
        }
        benchmark::DoNotOptimize(image.base.bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(out * state.iterations()));
}

void BM_DecodeNtexRgba(benchmark::State& state)
{
    RunCompiled(state, 37, 1024);
}
BENCHMARK(BM_DecodeNtexRgba);

// A BC7 mode 6 block of 16 RGBA pixels (one subset, 7-bit endpoints with their p-bits at 0 and
// 4-bit indices), as a plain encoder makes it: the endpoints span the block's colours, each
// pixel takes the nearest of the sixteen steps between them.
std::array<std::uint8_t, 16> Bc7Mode6Block(const std::array<std::array<std::uint8_t, 4>, 16>& pixels)
{
    static constexpr int kWeights[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};
    std::array<int, 4> low{255, 255, 255, 255};
    std::array<int, 4> high{0, 0, 0, 0};
    for (const auto& pixel : pixels)
        for (int c = 0; c < 4; ++c)
        {
            low[c] = std::min<int>(low[c], pixel[c]);
            high[c] = std::max<int>(high[c], pixel[c]);
        }
    std::array<int, 4> e0{};
    std::array<int, 4> e1{};
    for (int c = 0; c < 4; ++c)
    {
        e0[c] = low[c] >> 1;
        e1[c] = high[c] >> 1;
    }
    std::array<int, 16> index{};
    for (std::size_t p = 0; p < 16; ++p)
    {
        int best = 0;
        long bestError = -1;
        for (int w = 0; w < 16; ++w)
        {
            long error = 0;
            for (int c = 0; c < 4; ++c)
            {
                const int a = e0[c] << 1;
                const int b = e1[c] << 1;
                const int value = ((64 - kWeights[w]) * a + kWeights[w] * b + 32) >> 6;
                error += static_cast<long>(value - pixels[p][c]) * (value - pixels[p][c]);
            }
            if (bestError < 0 || error < bestError)
            {
                bestError = error;
                best = w;
            }
        }
        index[p] = best;
    }
    // The first pixel's index has no top bit: where it would, the endpoints change places.
    if (index[0] >= 8)
    {
        std::swap(e0, e1);
        for (int& i : index)
            i = 15 - i;
    }
    std::array<std::uint8_t, 16> block{};
    std::size_t bit = 0;
    const auto put = [&](std::uint32_t value, std::size_t count)
    {
        for (std::size_t k = 0; k < count; ++k, ++bit)
            if ((value >> k) & 1u)
                block[bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
    };
    put(1u << 6, 7); // mode 6
    for (int c = 0; c < 4; ++c)
    {
        put(static_cast<std::uint32_t>(e0[c]), 7);
        put(static_cast<std::uint32_t>(e1[c]), 7);
    }
    put(0, 2); // p-bits
    put(static_cast<std::uint32_t>(index[0]), 3);
    for (std::size_t p = 1; p < 16; ++p)
        put(static_cast<std::uint32_t>(index[p]), 4);
    return block;
}

// A chain of BC7 levels of a varied picture (gradients, a checker and soft alpha), every block
// of its own, rather than the writer's repeating byte pattern.
fixtures::Ktx2File VariedBc7Chain(std::uint32_t side)
{
    fixtures::Ktx2File file = fixtures::CookedKtx2(145, side, side, 1);
    std::uint32_t w = side;
    for (std::size_t level = 0; level < file.levels.size(); ++level, w = std::max<std::uint32_t>(1, w / 2))
    {
        fixtures::Bytes& bytes = file.levels[level];
        const std::uint32_t blocks = (w + 3) / 4;
        for (std::uint32_t by = 0; by < blocks; ++by)
            for (std::uint32_t bx = 0; bx < blocks; ++bx)
            {
                std::array<std::array<std::uint8_t, 4>, 16> pixels{};
                for (std::uint32_t p = 0; p < 16; ++p)
                {
                    const std::uint32_t x = (bx * 4 + p % 4) << level;
                    const std::uint32_t y = (by * 4 + p / 4) << level;
                    pixels[p] = {static_cast<std::uint8_t>(x * 3 + y), static_cast<std::uint8_t>(y * 5 ^ x),
                                 static_cast<std::uint8_t>((x / 48 + y / 48) % 2 ? 210 : 30),
                                 static_cast<std::uint8_t>(128 + (x ^ y) % 128)};
                }
                const std::array<std::uint8_t, 16> block = Bc7Mode6Block(pixels);
                std::memcpy(bytes.data() + (std::size_t{by} * blocks + bx) * 16, block.data(), 16);
            }
    }
    return file;
}

// A cooked BC7 texture's load keeps its blocks for the device (the figure is block bytes per
// second, the label says so); BM_DecodeBc7BlocksToRgba is the CPU decode of such blocks.
void BM_DecodeNtexBc7(benchmark::State& state)
{
    static const fixtures::NtexKey identity = []
    {
        fixtures::NtexKey key;
        key.order = native::IdentityNtexScramble().order;
        return key;
    }();
    static const Bytes file =
        fixtures::WrapNtex(fixtures::WriteKtx2(VariedBc7Chain(2048)), native::CookedReleaseStamp(), identity);
    std::uint64_t out = 0;
    for (auto _ : state)
    {
        native::TextureImage image = native::DecodeLoginTexture(file, true);
        out = OutputBytes(image);
        for (const native::TextureMip& level : image.cookedMips)
            out += level.bytes.size();
        benchmark::DoNotOptimize(image.base.bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(out * state.iterations()));
    state.SetLabel("blocks kept");
}
BENCHMARK(BM_DecodeNtexBc7);

void BM_DecodeBc7BlocksToRgba(benchmark::State& state)
{
    static const fixtures::Ktx2File chain = VariedBc7Chain(kSide);
    std::uint64_t out = 0;
    for (auto _ : state)
    {
        const std::vector<std::uint8_t> rgba =
            native::DecodeBlockLevel(platform::gpu::Format::BC7Unorm, kSide, kSide, chain.levels[0]);
        out = rgba.size();
        benchmark::DoNotOptimize(rgba.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(out * state.iterations()));
}
BENCHMARK(BM_DecodeBc7BlocksToRgba);

void BM_DecodeDdsDxt5(benchmark::State& state)
{
    static const Bytes file = fixtures::WriteDds(VariedBlockDds("DXT5"));
    RunLogin(state, file, true);
    state.SetLabel("blocks kept");
}
BENCHMARK(BM_DecodeDdsDxt5);

void BM_DecodeDdsArgb32(benchmark::State& state)
{
    static const Bytes file = fixtures::WriteDds(
        fixtures::RgbMaskDds(Picture(), 32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, 1));
    RunLogin(state, file, true);
}
BENCHMARK(BM_DecodeDdsArgb32);

void BM_DecodeDdsRgb24(benchmark::State& state)
{
    static const Bytes file =
        fixtures::WriteDds(fixtures::RgbMaskDds(Picture(), 24, {0xFF0000, 0x00FF00, 0x0000FF, 0}, 1));
    RunLogin(state, file, true);
}
BENCHMARK(BM_DecodeDdsRgb24);

void BM_DecodeTgaRaw(benchmark::State& state)
{
    static const Bytes file = fixtures::WriteTga(Picture(), {});
    RunLogin(state, file, false);
}
BENCHMARK(BM_DecodeTgaRaw);

void BM_DecodeTgaRunLength(benchmark::State& state)
{
    fixtures::TgaOptions options;
    options.runLength = true;
    options.descriptor = 0;
    static const Bytes file = fixtures::WriteTga(Picture(), options);
    RunLogin(state, file, false);
}
BENCHMARK(BM_DecodeTgaRunLength);

void BM_DecodeBitmap24(benchmark::State& state)
{
    static const Bytes file = fixtures::WriteBitmap(Picture(), 24, false);
    RunLogin(state, file, false);
}
BENCHMARK(BM_DecodeBitmap24);

const Bytes& Jpeg()
{
    static const Bytes file = fixtures::WriteJpeg(Picture(), 85);
    return file;
}

void BM_DecodeInterfaceJpeg(benchmark::State& state)
{
    std::uint64_t out = 0;
    for (auto _ : state)
    {
        native::TextureImage image = native::DecodeInterfaceImage(Jpeg());
        out = OutputBytes(image);
        benchmark::DoNotOptimize(image.base.bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(out * state.iterations()));
}
BENCHMARK(BM_DecodeInterfaceJpeg);

// The yardstick: the platform's libjpeg-turbo call on the same file, without the decoder's checks.
void BM_LibjpegTurboDecode(benchmark::State& state)
{
    std::uint64_t out = 0;
    for (auto _ : state)
    {
        platform::DecodedPicture picture = platform::DecodeJpeg(Jpeg(), {65535, 65535, ~0ull});
        out = picture.rgba.size();
        benchmark::DoNotOptimize(picture.rgba.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(out * state.iterations()));
}
BENCHMARK(BM_LibjpegTurboDecode);

void BM_MemcpyOutputSize(benchmark::State& state)
{
    const std::vector<std::uint8_t>& source = Picture().rgba;
    for (auto _ : state)
    {
        std::vector<std::uint8_t> copy(source.size());
        std::memcpy(copy.data(), source.data(), source.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(source.size() * state.iterations()));
}
BENCHMARK(BM_MemcpyOutputSize);

// 48 distinct 256 x 256 textures (DDS with a full mip chain to build, TGA and bitmaps); the
// argument is the hardware thread count the pre-decode may use (workers = threads - 1).
void BM_PrefetchSceneTextures(benchmark::State& state)
{
    static const auto data = [] {
        const auto small = fixtures::CheckerPicture(256, 256, {200, 30, 30, 255}, {30, 30, 200, 255}, 16);
        std::map<std::u16string, Bytes> files;
        for (int i = 0; i < 48; ++i)
        {
            const std::u16string stem = u"tex\\t" + std::u16string(1, char16_t(u'A' + i));
            if (i % 3 == 0)
                files[stem + u".dds"] = fixtures::WriteDds(
                    fixtures::RgbMaskDds(small, 32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, 1));
            else if (i % 3 == 1)
                files[stem + u".tga"] = fixtures::WriteTga(small, {});
            else
                files[stem + u".bmp"] = fixtures::WriteBitmap(small, 24, false);
        }
        return native::test::MakeGameData(std::move(files));
    }();
    static const std::vector<std::u16string> paths = data->list();
    const auto threads = static_cast<unsigned>(state.range(0));
    std::uint64_t out = 0;
    for (auto _ : state)
    {
        native::PredecodedTextures images = native::PrefetchSceneTextures(*data, paths, threads);
        out = 0;
        for (const auto& [path, outcome] : images)
        {
            out += native::TextureByteSize(std::get<native::TextureImage>(outcome));
        }
        benchmark::DoNotOptimize(images);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(out * state.iterations()));
}
BENCHMARK(BM_PrefetchSceneTextures)->Arg(1)->Arg(2)->Arg(4)->UseRealTime();

} // namespace
