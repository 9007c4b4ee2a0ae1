/*
 * Lets tests build a GameData from byte vectors instead of files on disk. MakeGameData moves its
 * maps into a MemoryAssetSource, registers that as the sole source and passes the sources on to
 * the new GameData. Reads, sizes and existence checks need the exact stored name, while the
 * base-name search ignores the folder and ASCII case.
 */
#pragma once
// Game data held in memory for the scene tests: names map to bytes, base-name lookups walk
// the names in order.

#include "client/data/asset_source.h"
#include "client/data/game_data.h"

#include <map>
#include <memory>
#include <stdexcept>

namespace native::test
{

class MemoryAssetSource final : public AssetSource
{
  public:
    // The map is sorted, so list() and findByBaseName() give names in the same order however the
    // test inserted them.
    std::map<std::u16string, std::vector<std::uint8_t>> files;
    // Sizes reported in place of the stored bytes' (budget tests without the memory).
    std::map<std::u16string, std::uint64_t> claimedSizes;

    std::vector<std::uint8_t> read(std::u16string_view name) const override
    {
        const auto it = files.find(std::u16string(name));
        if (it == files.end())
        {
            throw std::runtime_error("no such test asset");
        }
        return it->second;
    }
    bool exists(std::u16string_view name) const override { return files.contains(std::u16string(name)); }
    std::uint64_t size(std::u16string_view name) const override
    {
        // A claimed size wins even for a name with no stored bytes. Without a claim the size comes
        // from read(), so an unknown name throws here too.
        const auto claimed = claimedSizes.find(std::u16string(name));
        return claimed != claimedSizes.end() ? claimed->second : read(name).size();
    }
    std::vector<std::u16string> findByBaseName(std::u16string_view fileName) const override
    {
        std::vector<std::u16string> found;
        for (const auto& [name, bytes] : files)
        {
            // Either kind of slash ends the folder part: "a\b/c.nif" gives "c.nif", and a name
            // without a slash is compared whole.
            const std::size_t slash = name.find_last_of(u"\\/");
            const std::u16string_view base =
                slash == std::u16string::npos ? std::u16string_view(name) : std::u16string_view(name).substr(slash + 1);
            // The lengths must be compared first: this form of std::equal reads as many characters
            // from fileName as base has, and would run past the end of a shorter one.
            if (base.size() == fileName.size() &&
                std::equal(base.begin(), base.end(), fileName.begin(), [](char16_t a, char16_t b) {
                    // Folds A to Z only ('A' is 65, plus 32 is 97, 'a'); other letters must match
                    // exactly.
                    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
                    return lower(a) == lower(b);
                }))
            {
                found.push_back(name);
            }
        }
        return found;
    }
    std::uint64_t entryCount() const override { return files.size(); }
    std::optional<std::vector<std::u16string>> namesInFolder(std::u16string_view folder) const override
    {
        return FileNamesInFolder(list(), folder);
    }
    std::vector<std::u16string> list() const override
    {
        std::vector<std::u16string> names;
        for (const auto& entry : files)
        {
            names.push_back(entry.first);
        }
        return names;
    }
};

inline std::unique_ptr<GameData> MakeGameData(std::map<std::u16string, std::vector<std::uint8_t>> files,
                                              std::map<std::u16string, std::uint64_t> claimedSizes = {})
{
    auto source = std::make_shared<MemoryAssetSource>();
    source->files = std::move(files);
    source->claimedSizes = std::move(claimedSizes);
    AssetSources sources;
    sources.add(source);
    return std::make_unique<GameData>(std::move(sources));
}

} // namespace native::test
