#pragma once
// Readers of the cooked cloak files (NCLO container): cloak profiles ("CPRO") and cloak
// texture lists ("CTEX"). Their loaders choose these readers when the bytes begin with the
// cooked tag (CookedBlob::hasTag with "NCLO").

#include "client/data/cooked/cloak_records.h"

#include <cstdint>
#include <span>

namespace native
{

// NCLO "CPRO".
CloakProfileSet ReadCookedCloakProfile(std::span<const std::uint8_t> bytes);

// NCLO "CTEX".
CloakTextureList ReadCookedCloakTextures(std::span<const std::uint8_t> bytes);

} // namespace native
