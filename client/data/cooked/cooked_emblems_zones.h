#pragma once
// Readers of the cooked emblem list and the cooked tactics zones. Their loaders choose these
// readers when the data begins with the cooked tag (CookedBlob::hasTag with "NEMB" or "NZON").

#include "client/data/cooked/table_records.h"

#include <cstdint>
#include <span>
#include <vector>

namespace native
{

// NEMB "EMBL".
EmblemList ReadCookedEmblems(std::span<const std::uint8_t> bytes);

inline EmblemList ReadCookedEmblemList(std::span<const std::uint8_t> bytes)
{
    return ReadCookedEmblems(bytes);
}

// NZON "ZONE": the zones in table order.
std::vector<TacticsZone> ReadCookedTacticsZones(std::span<const std::uint8_t> bytes);

} // namespace native
