#pragma once
// Writes effect records (an effect library, an effect mesh) as their cooked NVFX containers:
// the writer behind the demo folder's effect files and the effect tests' fixtures.

#include "client/data/cooked/effect_asset_records.h"

#include <cstdint>
#include <vector>

namespace native::cooked_writer
{

std::vector<std::uint8_t> WriteCookedEffectLibrary(const EffectLibrary& library);
std::vector<std::uint8_t> WriteCookedEffectMeshRecord(const EffectMesh& mesh);

} // namespace native::cooked_writer
