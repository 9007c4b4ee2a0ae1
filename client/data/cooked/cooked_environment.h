#pragma once
// Readers of the cooked environment timeline (NENV "ENVT") and the cooked water description
// (NWTR "WATR"). Their loaders choose these readers when the bytes begin with the cooked tag.

#include "client/data/cooked/environment_records.h"

#include <cstdint>
#include <span>

namespace native
{

// NENV "ENVT": the periods in file order.
EnvironmentTimeline ReadCookedEnvironmentTimeline(std::span<const std::uint8_t> bytes);

// NWTR "WATR": an absent field reads 0, not the water record's own default.
WaterFile ReadCookedWater(std::span<const std::uint8_t> bytes);

} // namespace native
