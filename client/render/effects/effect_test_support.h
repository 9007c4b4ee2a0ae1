#pragma once
// Small effect files in memory for the effect runtime's tests.

#include "client/data/cooked/cooked_asset.h"
#include "client/render/effects/effect_file_cache.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace native::effect_testing
{

// Game data that holds nothing: the tests' loaders answer from their own map.
class EmptyEffectData : public AssetSource
{
  public:
    std::vector<std::uint8_t> read(std::u16string_view) const override { throw std::runtime_error("Asset not found"); }
    bool exists(std::u16string_view) const override { return false; }
    std::uint64_t size(std::u16string_view) const override { return 0; }
    std::vector<std::u16string> findByBaseName(std::u16string_view) const override { return {}; }
    std::uint64_t entryCount() const override { return 0; }
    std::vector<std::u16string> list() const override { return {}; }
};

// Effect files by path; every load is counted, an absent path throws like a missing file.
struct EffectFiles
{
    std::map<std::u16string, EffectLibrary> files;
    std::map<std::u16string, int> loads;

    EftEffectLoader loader()
    {
        return [this](const AssetSource&, std::u16string_view path)
        {
            ++loads[std::u16string(path)];
            const auto found = files.find(std::u16string(path));
            if (found == files.end())
                throw std::runtime_error("Effect file not found");
            return found->second;
        };
    }
};

// One steady definition: a fixed number of particles per second, fixed life, no randomness.
inline EftDefinition SteadyDefinition(float rate, float lifetime, bool loops = false)
{
    EftDefinition d;
    d.emitRateStart = d.emitRateEnd = rate;
    d.lifetimeStart = d.lifetimeEnd = lifetime;
    d.emitDuration = 1.0f;
    d.emitForever = loops ? 1 : 0;
    d.sizeKeys = {{1.0f, 1.0f, 0.0f}};
    d.colorKeys = {{1, 1, 1, 1, 0}};
    return d;
}

// A library of the given definitions with one group playing them all at the given delays.
inline EffectLibrary GroupLibrary(std::vector<EftDefinition> definitions, std::vector<float> delays = {})
{
    EffectLibrary library;
    library.signature = "EF3";
    library.textureNames = {"spark.dds", "ring.dds"};
    EffectSequence group;
    for (std::size_t i = 0; i < definitions.size(); ++i)
        group.entries.push_back({static_cast<std::int32_t>(i), i < delays.size() ? delays[i] : 0.0f});
    library.emitters = std::move(definitions);
    library.sequences.push_back(group);
    return library;
}

} // namespace native::effect_testing
