#pragma once
// Readers of cooked character tables (NCHR): actions ("ALT_"), item and multi-part model
// entries ("ITM_", "MLT_") and monster model records ("MON_"). The character-asset loaders
// choose them when the file's bytes begin with the cooked tag.

#include "client/data/cooked/character_asset_records.h"

#include <cstdint>
#include <span>
#include <vector>

namespace native
{

// At most 4096 actions.
std::vector<CharacterActionEntry> ReadCookedActionTable(std::span<const std::uint8_t> bytes);

// isItemTable selects the table id the container must hold: "ITM_" when true, "MLT_" when false.
ModelEntryTable ReadCookedModelEntryTable(std::span<const std::uint8_t> bytes, bool isItemTable);

std::vector<MonsterModelRecord> ReadCookedMonsterModels(std::span<const std::uint8_t> bytes);

} // namespace native
