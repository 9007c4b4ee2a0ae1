// The universal search box's look-up of one frame: UniversalSearchIndex::find with the box's
// limit of 12 over 60,000 names, next to a raw u16string_view::find loop over the same
// lower-cased names that collects the first 12 matches in one pass. The ratio (raw time over
// find time) shows what the two-pass order (prefixes first) costs on top of the plain scan.

#include "client/features/items/item_icons.h"
#include "client/features/items/universal_search.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace
{

std::u16string Name(std::size_t i)
{
    static constexpr const char16_t* kWords[] = {u"Iron", u"Ancient", u"Sword", u"Shield", u"Goblin", u"Harbor",
                                                 u"Crystal", u"Helm", u"Dawn", u"Wolf", u"Rune", u"Cape"};
    std::u16string name = kWords[i % 12];
    name += u' ';
    name += kWords[(i / 12) % 12];
    name += u' ';
    for (std::size_t n = i; n > 0; n /= 10)
        name += static_cast<char16_t>(u'0' + n % 10);
    return name;
}

const native::UniversalSearchIndex& Index()
{
    static const native::UniversalSearchIndex index = []
    {
        native::UniversalSearchIndex built;
        for (std::size_t i = 0; i < 60000; ++i)
            built.add(static_cast<std::uint8_t>(i % 4), static_cast<std::uint16_t>(i), Name(i));
        built.finish();
        return built;
    }();
    return index;
}

double RawSeconds(const std::vector<std::u16string>& lowered, std::u16string_view query, std::int64_t rounds)
{
    const auto start = std::chrono::steady_clock::now();
    for (std::int64_t r = 0; r < rounds; ++r)
    {
        const std::u16string lower = native::LowercaseWide(query);
        std::size_t found = 0;
        for (const std::u16string& name : lowered)
            if (std::u16string_view(name).find(lower) != std::u16string_view::npos && ++found == 12)
                break;
        benchmark::DoNotOptimize(found);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_UniversalSearchFindOfOneFrame(benchmark::State& state)
{
    const native::UniversalSearchIndex& index = Index();
    std::vector<std::u16string> lowered;
    for (const native::UniversalSearchEntry& entry : index.entries())
        lowered.push_back(entry.lowerName);
    // A query that few names hold: both sides walk most of the list.
    const std::u16string query = u"wolf cape 59";
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(index.find(query, 12));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double rawSeconds = RawSeconds(lowered, query, state.iterations());
    state.counters["ratio"] = benchmark::Counter(rawSeconds / seconds);
}
BENCHMARK(BM_UniversalSearchFindOfOneFrame)->Unit(benchmark::kMicrosecond);

} // namespace
