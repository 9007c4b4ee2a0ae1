#pragma once
// Reader of cooked skeletal animations (NANI "ANIM"). The animation loader chooses it when
// the file's bytes begin with the cooked tag (CookedBlob::hasTag with "NANI").

#include "client/data/cooked/character_asset_records.h"

#include <cstdint>
#include <span>

namespace native
{

CharacterAnimation ReadCookedAnimation(std::span<const std::uint8_t> bytes);

} // namespace native
