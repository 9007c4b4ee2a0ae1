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

void BM_DecodeNtexBc7(benchmark::State& state)
{
    RunCompiled(state, 145, 2048);
}
BENCHMARK(BM_DecodeNtexBc7);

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
