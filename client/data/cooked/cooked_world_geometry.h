#pragma once
// Readers of cooked world geometry: dungeon geometry (NMSH "DUNG") and static models with
// collision (NMSH "QMOD"). The scene assembly chooses them when the file's bytes begin with
// the cooked tag (CookedBlob::hasTag with "NMSH").

#include "client/data/cooked/world_asset_records.h"

#include <cstdint>
#include <span>

namespace native
{

// Already passed through CheckDungeonGeometry.
DungeonGeometry ReadCookedDungeonGeometry(std::span<const std::uint8_t> bytes);

// Already passed through CheckStaticModel.
QmodModel ReadCookedStaticModel(std::span<const std::uint8_t> bytes);

} // namespace native
