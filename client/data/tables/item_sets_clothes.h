#pragma once
// The dual-layer clothes (the six parts a costume item shows in place of its own) and the
// item sets (name, members and bonus texts). Both tables are optional: without a cooked
// table and without the original file they are empty.

#include "client/data/cooked/table_records.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace native
{

class GameData;

// Cached under "DualLayerClothes.KData". A missing or damaged original file reads as empty
// (and the session log says why); a malformed cooked table throws.
std::shared_ptr<const DualLayerClothes> LoadDualLayerClothes(const GameData& gameData);

// The plain file; throws "Truncated DualLayerClothes.KData" and
// "Truncated DualLayerClothes.KData records".
DualLayerClothes ParseDualLayerClothesFile(std::span<const std::uint8_t> bytes);

struct DualLayerLookup
{
    bool enabled = false;
    std::optional<DualLayerPart> part;

    bool operator==(const DualLayerLookup&) const = default;
};

// The item key holds the item id in bits 0 to 15 and the dual-layer flag in bits 32 to 39.
DualLayerLookup FindDualLayerPart(const DualLayerClothes& table, bool enabled, std::uint64_t itemKey);

// Not cached. A missing or damaged original file reads as empty (and is logged); a
// malformed cooked table throws.
SetItemTable LoadSetItemTable(const GameData& gameData);

// The plain file; throws "Truncated SetItem.KData" and "Truncated SetItem.KData text".
SetItemTable ParseSetItemFile(std::span<const std::uint8_t> bytes);

} // namespace native
