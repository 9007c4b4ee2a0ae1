#pragma once
// Readers of the cooked effect files (NVFX container): effect libraries ("EFT_"), effect-group
// sets ("KEFF") and effect meshes ("3DE_"). Their loaders choose these readers when the bytes
// begin with the cooked tag (CookedBlob::hasTag with "NVFX").

#include "client/data/cooked/effect_asset_records.h"

#include <cstdint>
#include <span>

namespace native
{

// NVFX "EFT_": the library with its meshes not loaded (the library loader loads them).
EffectLibrary ReadCookedEffect(std::span<const std::uint8_t> bytes);

// NVFX "KEFF": each group in the slot its number names.
EffectGroupSet ReadCookedEffectGroupSet(std::span<const std::uint8_t> bytes);

// NVFX "3DE_".
EffectMesh ReadCookedEffectMesh(std::span<const std::uint8_t> bytes);

} // namespace native
