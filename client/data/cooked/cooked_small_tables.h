#pragma once
// Readers of the cooked kill status, nameplate, product, dual-layer, set and guild house tables.

#include "client/data/cooked/table_records.h"

#include <cstdint>
#include <span>
#include <vector>

namespace native
{

// NTBL "KILL": the levels of country 0 and country 1.
KillStatusTable ReadCookedKillStatus(std::span<const std::uint8_t> bytes);

// NTBL "MNPL": the monster nameplate rows in table order.
std::vector<MonsterNameplateRow> ReadCookedNameplates(std::span<const std::uint8_t> bytes);

// NTBL "CASH": the item mall products in table order.
CashTable ReadCookedProducts(std::span<const std::uint8_t> bytes);

// NTBL "DLCL": the dual-layer clothes rows in table order.
DualLayerClothes ReadCookedDualLayerParts(std::span<const std::uint8_t> bytes);

// NTBL "SETI": the item sets in table order.
SetItemTable ReadCookedSets(std::span<const std::uint8_t> bytes);

// The names the table loaders know these readers by.
inline DualLayerClothes ReadCookedDualLayerClothes(std::span<const std::uint8_t> bytes)
{
    return ReadCookedDualLayerParts(bytes);
}
inline SetItemTable ReadCookedSetItems(std::span<const std::uint8_t> bytes)
{
    return ReadCookedSets(bytes);
}

// NTBL "GILD": the guild house bytes.
std::vector<std::uint8_t> ReadCookedGuildHouse(std::span<const std::uint8_t> bytes);

} // namespace native
