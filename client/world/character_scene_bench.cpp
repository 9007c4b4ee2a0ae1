// Assembling the demo's five-character roster (armour, face, hair, sword, cloak, wings) next to
// reading the files the assembly read from the game data alone: the ratio shows what parsing,
// the action graphs, the textures' decoding and the budget checks cost on top of the reads.
// With argument 1 the whole selection scene is loaded as the character screen loads it: the
// standing spot's ground and every screen's artwork at its verified size too (the artwork
// files are missing here, so each picture is a transparent one of its size).

#include "client/world/memory_game_data_test_support.h"
#include "client/world/roster_assembly.h"
#include "tools/fixtures/character_writers.h"
#include "tools/fixtures/demo_tables.h"
#include "tools/fixtures/world_writers.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <mutex>
#include <set>
#include <string>

namespace
{

// The memory source with a list of the names read through it.
class RecordingSource final : public native::AssetSource
{
  public:
    explicit RecordingSource(std::shared_ptr<native::test::MemoryAssetSource> inner) : inner_(std::move(inner)) {}
    std::vector<std::uint8_t> read(std::u16string_view name) const override
    {
        std::vector<std::uint8_t> bytes = inner_->read(name);
        const std::lock_guard<std::mutex> lock(mutex_);
        names_.insert(std::u16string(name));
        return bytes;
    }
    bool exists(std::u16string_view name) const override { return inner_->exists(name); }
    std::uint64_t size(std::u16string_view name) const override { return inner_->size(name); }
    std::vector<std::u16string> findByBaseName(std::u16string_view name) const override
    {
        return inner_->findByBaseName(name);
    }
    std::uint64_t entryCount() const override { return inner_->entryCount(); }
    std::vector<std::u16string> list() const override { return inner_->list(); }
    std::set<std::u16string> names() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return names_;
    }

  private:
    std::shared_ptr<native::test::MemoryAssetSource> inner_;
    mutable std::mutex mutex_;
    mutable std::set<std::u16string> names_;
};

// Five characters as the test realm dresses them: armour, sword and cloak on all, the dark
// armour with its helmet in odd places and the wings in even ones.
native::CharacterSlotRoster BenchRoster()
{
    native::CharacterSlotRoster roster;
    roster.faction = 0;
    for (std::uint8_t slot = 0; slot < 5; ++slot)
    {
        native::CharacterSlotRecord& record = roster.slots[slot];
        record.bytes[0] = slot;
        record.bytes[4] = static_cast<std::uint8_t>(101 + slot);
        record.bytes[18] = 2;
        const std::array<std::uint8_t, 17> types{slot % 2 == 1 ? std::uint8_t{16} : std::uint8_t{0}, 17, 18, 20, 21, 1,
                                                 0, 24, 0, 0, 0, 0, 0, 0, 0, 0,
                                                 slot % 2 == 0 ? std::uint8_t{121} : std::uint8_t{0}};
        for (std::size_t i = 0; i < types.size(); ++i)
        {
            record.bytes[42 + i] = types[i];
            record.bytes[59 + i] = types[i] == 0 ? 0 : (slot % 2 == 1 && i < 5 ? 2 : 1);
        }
        const std::string name = "Hero" + std::to_string(slot);
        std::copy(name.begin(), name.end(), record.bytes.begin() + 80);
        record.bytes[101] = 1;
        record.bytes[102] = 2;
        record.bytes[103] = 1;
    }
    return roster;
}

void BM_BuildDemoRosterScene(benchmark::State& state)
{
    auto memory = std::make_shared<native::test::MemoryAssetSource>();
    for (auto& [name, bytes] : fixtures::DemoCharacterFiles())
        memory->files[name] = bytes;
    for (auto& [name, bytes] : fixtures::DemoTableFiles())
        memory->files[name] = bytes;
    const bool withScreen = state.range(0) != 0;
    if (withScreen)
        memory->files[u"world\\select_A.wld"] = fixtures::WriteWorldFile(fixtures::ShowcaseSelectWorld());
    auto recording = std::make_shared<RecordingSource>(memory);
    native::AssetSources sources;
    sources.add(recording);
    const native::GameData data(std::move(sources));
    const native::CharacterSlotRoster roster = BenchRoster();

    std::size_t characters = 0;
    std::size_t decodedPictures = 0;
    std::uint64_t decodedBytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        native::CharacterScene scene = withScreen ? native::LoadCharacterSelectScene(data, roster)
                                                  : native::BuildCharacterScene(data, roster, false);
        characters = static_cast<std::size_t>(std::count_if(scene.characters.begin(), scene.characters.end(),
                                                            [](const auto& c) { return c.has_value(); }));
        benchmark::DoNotOptimize(scene.textures.data());
        // The screens' artwork decoded up front, before any screen but the roster shows.
        decodedPictures = scene.screenTextureCount - scene.deferredPictures.size();
        decodedBytes = scene.interfaceTextureBytes;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    const std::set<std::u16string> names = recording->names();
    const auto readStart = std::chrono::steady_clock::now();
    for (std::int64_t r = 0; r < state.iterations(); ++r)
        for (const std::u16string& name : names)
        {
            std::vector<std::uint8_t> bytes = memory->read(name);
            benchmark::DoNotOptimize(bytes.data());
        }
    const double readSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - readStart).count();
    const double scenes = static_cast<double>(state.iterations());
    state.counters["characters"] = benchmark::Counter(static_cast<double>(characters));
    state.counters["files"] = benchmark::Counter(static_cast<double>(names.size()));
    state.counters["decoded_pictures"] = benchmark::Counter(static_cast<double>(decodedPictures));
    state.counters["decoded_mib"] = benchmark::Counter(static_cast<double>(decodedBytes) / 1048576.0);
    state.counters["scenes_per_s"] = benchmark::Counter(scenes / seconds);
    state.counters["file_reads_per_s"] = benchmark::Counter(scenes / readSeconds);
    state.counters["ratio"] = benchmark::Counter(seconds / readSeconds);
}
BENCHMARK(BM_BuildDemoRosterScene)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
