#pragma once
// The PRU table (PRU.ini), as INI text or as the cooked JSON document "quillmere.pru".

#include <cstdint>
#include <span>
#include <vector>

namespace native
{

struct PruLevelGroup
{
    std::int32_t level = 0;
    std::int32_t need = 0;
};

struct PruMaterial
{
    std::int32_t weaponType = 0;
    std::int32_t weaponTypeId = 0;
    std::int32_t armorType = 0;
    std::int32_t armorTypeId = 0;
};

struct PruData
{
    std::int32_t itemType = 0;
    std::int32_t itemTypeId = 0;
    std::int32_t maxLevel = 0;
    std::vector<PruLevelGroup> groups;
    std::vector<PruMaterial> materials;
};

// The INI form never fails; the cooked form throws std::runtime_error ("Cooked JSON ...").
PruData LoadPruData(std::span<const std::uint8_t> bytes);

} // namespace native
