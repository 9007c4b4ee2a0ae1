#pragma once
// Reader of cooked worlds (NWLD "WRLD"). The world loader chooses it when the file's bytes
// begin with the cooked tag (CookedBlob::hasTag with "NWLD").

#include "client/data/cooked/world_asset_records.h"

#include <cstdint>
#include <span>

namespace native
{

// The world of a whole cooked file, already passed through CheckWorldRecord.
WorldFile ReadCookedWorld(std::span<const std::uint8_t> bytes);

} // namespace native
