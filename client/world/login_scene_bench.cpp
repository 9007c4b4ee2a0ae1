// The login scene of the demo folder, built from its files held in memory: the part of the
// start that reads and decodes the login world, its models and textures and the login screens'
// artwork before the renderer is made. The counters name how many scene textures hold decoded
// texels (decoded_textures, decoded_mib) and how many pictures are left for their screens
// (later_pictures). Arg 1 reads those pictures too, as every screen of the login would.

#include "client/data/game_data.h"
#include "client/world/login_scene_artwork.h"
#include "client/world/memory_game_data_test_support.h"
#include "client/world/scene_texture_cache.h"
#include "client/world/world_scene.h"
#include "tools/fixtures/demo_folder.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

// The demo folder's data files, named as the game data names them.
std::shared_ptr<native::test::MemoryAssetSource> DemoDataFiles()
{
    const fs::path folder = fs::temp_directory_path() / ("korvan-login-scene-bench-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    auto memory = std::make_shared<native::test::MemoryAssetSource>();
    if (fixtures::WriteDemoFolder(folder))
    {
        const fs::path data = folder / "data";
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(data))
        {
            if (!entry.is_regular_file())
                continue;
            std::u16string name = fs::relative(entry.path(), data).u16string();
            for (char16_t& c : name)
                if (c == u'/')
                    c = u'\\';
            std::ifstream in(entry.path(), std::ios::binary);
            memory->files[name] = std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
        }
    }
    fs::remove_all(folder);
    return memory;
}

void BM_LoadDemoLoginScene(benchmark::State& state)
{
    const std::shared_ptr<native::test::MemoryAssetSource> memory = DemoDataFiles();
    if (memory->files.empty())
    {
        state.SkipWithError("cannot write the demo folder");
        return;
    }
    native::AssetSources sources;
    sources.add(memory);
    const native::GameData data(std::move(sources));
    std::size_t decoded = 0;
    std::uint64_t decodedBytes = 0;
    std::size_t later = 0;
    const bool readLater = state.range(0) != 0;
    for (auto _ : state)
    {
        native::WorldScene scene = native::LoadWorldScene(data, u"world\\login3.wld");
        later = scene.laterLoginPictures.size();
        if (readLater)
            native::LoadLaterLoginPictures(data, scene);
        decoded = 0;
        decodedBytes = 0;
        for (const native::TextureImage& texture : scene.textures)
            if (!texture.clear)
            {
                ++decoded;
                decodedBytes += native::TextureByteSize(texture);
            }
        benchmark::DoNotOptimize(scene.textures.data());
    }
    state.counters["decoded_textures"] = benchmark::Counter(static_cast<double>(decoded));
    state.counters["decoded_mib"] = benchmark::Counter(static_cast<double>(decodedBytes) / 1048576.0);
    state.counters["later_pictures"] = benchmark::Counter(static_cast<double>(later));
}
BENCHMARK(BM_LoadDemoLoginScene)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
