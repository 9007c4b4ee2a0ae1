// Base-name lookups in a loose data folder as a map load's interface artwork asks them: a folder
// of 20,000 files in 200 folders, 100 names looked up, every second one absent. And the listing
// of that folder that a start makes before its first frame, from a new data handle each time.
#include "client/data/game_data.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{

namespace fs = std::filesystem;

struct LooseCorpus
{
    fs::path folder;
    std::unique_ptr<native::GameData> data;

    LooseCorpus()
    {
        folder = fs::temp_directory_path() / ("korvan-loose-bench-" + std::to_string(::getpid()));
        for (int f = 0; f < 200; ++f)
        {
            const fs::path sub = folder / ("folder" + std::to_string(f));
            fs::create_directories(sub);
            for (int n = 0; n < 100; ++n)
                std::ofstream(sub / ("file" + std::to_string(f * 100 + n) + ".tga")) << 'x';
        }
        data = std::make_unique<native::GameData>(folder.u16string(), 1024);
        benchmark::DoNotOptimize(data->list()); // the listing is made once, before the lookups
    }
    ~LooseCorpus()
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

void BM_LooseFolderFindByBaseName(benchmark::State& state)
{
    static const LooseCorpus corpus;
    std::vector<std::u16string> names;
    for (int i = 0; i < 100; ++i)
    {
        const std::string name = (i % 2 ? "absent" : "FILE") + std::to_string(i * 199) + ".tga";
        names.emplace_back(name.begin(), name.end());
    }
    for (auto _ : state)
        for (const std::u16string& name : names)
            benchmark::DoNotOptimize(corpus.data->findByBaseName(name));
}
BENCHMARK(BM_LooseFolderFindByBaseName)->Unit(benchmark::kMillisecond);

void BM_LooseFolderListing(benchmark::State& state)
{
    static const LooseCorpus corpus;
    for (auto _ : state)
    {
        const native::GameData data(corpus.folder.u16string(), 1024);
        benchmark::DoNotOptimize(data.entryCount());
    }
}
BENCHMARK(BM_LooseFolderListing)->Unit(benchmark::kMillisecond);

} // namespace
