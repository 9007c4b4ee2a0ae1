#include "client/foundation/game_text.h"

#include <benchmark/benchmark.h>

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

void BM_WideToGameText1258Fallback(benchmark::State& state)
{
    native::SetGameCodePage(1258);
    std::u16string line;
    for (int i = 0; i < 20; ++i)
        line += u"Ti\u1EBFng Vi\u1EC7t ";
    for (auto _ : state)
        benchmark::DoNotOptimize(native::WideToGameText(line));
    native::SetGameCodePage(0);
}
BENCHMARK(BM_WideToGameText1258Fallback);

} // namespace
