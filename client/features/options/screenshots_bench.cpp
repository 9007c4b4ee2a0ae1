// One 1920 x 1080 screenshot: the readback rows turned into BGR and encoded as the JPEG of
// quality 90, next to libjpeg-turbo's compress of the same BGR buffer alone. The ratio shows
// what the conversion adds to the encode a screenshot cannot avoid.

#include "client/features/options/screenshots.h"

#include "platform/image.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{

// The pitch is 7680 bytes of pixels plus 256 of padding, 7936 in all, so the conversion has to
// step over row padding.
constexpr std::uint32_t kWidth = 1920, kHeight = 1080, kPitch = 1920 * 4 + 256;

// Red changes from pixel to pixel while green and blue change slowly, so the encoder does not get
// a flat image. Padding bytes stay zero.
std::vector<std::uint8_t> Readback()
{
    std::vector<std::uint8_t> rows(std::size_t{kPitch} * kHeight);
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x)
        {
            std::uint8_t* p = &rows[std::size_t{y} * kPitch + x * 4];
            p[0] = static_cast<std::uint8_t>(x ^ y);
            p[1] = static_cast<std::uint8_t>(x / 8);
            p[2] = static_cast<std::uint8_t>(y / 5);
            p[3] = 255;
        }
    return rows;
}

// Times the encoder alone over the given number of shots. DoNotOptimize keeps the unused results
// from being optimised away.
double EncodeOnlySeconds(const std::vector<std::uint8_t>& bgr, std::int64_t shots)
{
    const auto start = std::chrono::steady_clock::now();
    for (std::int64_t i = 0; i < shots; ++i)
        benchmark::DoNotOptimize(platform::EncodeJpegBgr(bgr, kWidth, kHeight, native::kScreenshotJpegQuality));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The readback is built before the clock starts. The encode-only pass then repeats the same number
// of iterations, and its BGR buffer is converted before its own clock starts, so the two times are
// comparable.
void BM_Screenshot1080p(benchmark::State& state)
{
    const std::vector<std::uint8_t> rows = Readback();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        const std::vector<std::uint8_t> bgr = native::ConvertReadbackToBgr(rows.data(), kWidth, kHeight, kPitch);
        benchmark::DoNotOptimize(platform::EncodeJpegBgr(bgr, kWidth, kHeight, native::kScreenshotJpegQuality));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double shots = static_cast<double>(state.iterations());
    const double rawSeconds =
        EncodeOnlySeconds(native::ConvertReadbackToBgr(rows.data(), kWidth, kHeight, kPitch), state.iterations());
    state.counters["shots_per_s"] = benchmark::Counter(shots / seconds);
    state.counters["encode_only_per_s"] = benchmark::Counter(shots / rawSeconds);
    // Encode time over full time: 9 ms of encoding within a 10 ms shot gives 0.9, and a value near
    // 1 means the conversion costs little.
    state.counters["ratio"] = benchmark::Counter(rawSeconds / seconds);
}
BENCHMARK(BM_Screenshot1080p)->Unit(benchmark::kMillisecond);

} // namespace
