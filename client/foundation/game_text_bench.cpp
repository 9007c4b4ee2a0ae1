#include "client/foundation/game_text.h"
#include "platform/iconv_text.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>
#include <string>

namespace
{

// A chat-sized line: most game text is short and without combining marks.
void BM_GameTextToWide949(benchmark::State& state)
{
    native::SetGameCodePage(949);
    std::string line;
    for (int i = 0; i < 20; ++i)
        line += "\xB0\xA1\xB3\xAA abc ";
    for (auto _ : state)
        benchmark::DoNotOptimize(native::GameTextToWide(line));
    native::SetGameCodePage(0);
}
BENCHMARK(BM_GameTextToWide949);

// Vietnamese letters that cp1258 holds only as a base letter plus a combining mark, next to
// glibc's iconv producing the same bytes in the same run; "ratio" is ours over iconv's rate.
void BM_WideToGameText1258Fallback(benchmark::State& state)
{
    native::SetGameCodePage(1258);
    std::u16string line;
    for (int i = 0; i < 20; ++i)
        line += u"Ti\u1EBFng Vi\u1EC7t ";
    platform::IconvFromUtf16 iconv("CP1258");
    if (iconv.convert(line) != native::WideToGameText(line))
        throw std::runtime_error("iconv and the game disagree on the line");
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(native::WideToGameText(line));
    const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    start = std::chrono::steady_clock::now();
    for (std::int64_t i = 0; i < state.iterations(); ++i)
        benchmark::DoNotOptimize(iconv.convert(line));
    const double floor = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["ratio"] = benchmark::Counter(floor / ours);
    native::SetGameCodePage(0);
}
BENCHMARK(BM_WideToGameText1258Fallback);

} // namespace
