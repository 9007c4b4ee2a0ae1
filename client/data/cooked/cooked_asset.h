#pragma once
// What the readers of cooked assets (worlds, meshes, character tables, animations, effects)
// share with the loaders that call them: the plain vector and matrix types of their records,
// and the loading rule that prefers an asset's cooked form to its original file.

#include "client/data/cooked/cooked_container.h"
#include "client/data/cooked/cooked_table.h"
#include "client/data/game_data.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace native
{

// Three floats as a cooked asset stores them (12 bytes).
struct CookedVec3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    bool operator==(const CookedVec3&) const = default;
};

// A 4 x 4 matrix of floats, copied as stored (64 bytes).
struct CookedMat4
{
    std::array<float, 16> m{};

    bool operator==(const CookedMat4&) const = default;
};

// Loads an asset that may come cooked or in its original format. A cooked file found by
// GameData::cookedAssetPath always goes to readCooked, so a broken one is an error rather
// than a reason to fall back; otherwise the asset's own bytes go to readCooked when they
// begin with the cooked tag and to parseOriginal when they don't. Both callables take the
// bytes as std::span<const std::uint8_t> and return the same record.
template <CookedTableReader Data, typename CookedReader, typename OriginalParser>
auto LoadCookedOrOriginal(const Data& gameData, std::u16string_view name, const char* tag,
                          CookedReader&& readCooked, OriginalParser&& parseOriginal)
{
    const std::u16string cooked = GameData::cookedAssetPath(name);
    if (!cooked.empty() && gameData.exists(cooked))
    {
        const std::vector<std::uint8_t> bytes = gameData.read(cooked);
        return std::forward<CookedReader>(readCooked)(std::span<const std::uint8_t>(bytes));
    }
    const std::vector<std::uint8_t> bytes = gameData.read(name);
    if (CookedBlob::hasTag(bytes, tag))
    {
        return std::forward<CookedReader>(readCooked)(std::span<const std::uint8_t>(bytes));
    }
    return std::forward<OriginalParser>(parseOriginal)(std::span<const std::uint8_t>(bytes));
}

} // namespace native
