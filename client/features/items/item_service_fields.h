#pragma once
// The item record fields the item services read beyond those of the tooltips: for a Varudez
// its step range, cost grade and steps per attempt, for equipment the material its
// enhancement needs, for a Tessera the lowest item level it may go into.

#include "client/data/cooked/definition_records.h"

#include <cstddef>
#include <cstdint>

namespace native
{

// Where each field stands in the record (records too short for a field read it as 0).
inline constexpr std::size_t kItemChargeFlagOffset = 20;
inline constexpr std::size_t kItemMinTargetLevelOffset = 22;
inline constexpr std::size_t kItemEnhanceStepOffset = 24;
inline constexpr std::size_t kItemMaterialCodeOffset = 26;
inline constexpr std::size_t kItemCostGradeOffset = 30;
inline constexpr std::size_t kItemMinStepOffset = 31;
inline constexpr std::size_t kItemMaxStepOffset = 32;

struct ItemServiceFields
{
    std::uint16_t chargeFlag = 0;
    std::uint16_t minTargetLevel = 0;
    std::uint16_t enhanceStep = 0;
    std::uint32_t materialCode = 0;
    std::uint8_t costGrade = 0;
    std::uint8_t minStep = 0;
    std::uint8_t maxStep = 0;
};

inline ItemServiceFields ReadItemServiceFields(const ItemDefinition& definition)
{
    const auto& r = definition.rawRecord;
    const auto byte = [&r](std::size_t at) -> std::uint32_t { return at < r.size() ? r[at] : 0u; };
    const auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(byte(at) | byte(at + 1) << 8); };
    ItemServiceFields f;
    f.chargeFlag = u16(kItemChargeFlagOffset);
    f.minTargetLevel = u16(kItemMinTargetLevelOffset);
    f.enhanceStep = u16(kItemEnhanceStepOffset);
    f.materialCode = u16(kItemMaterialCodeOffset) | static_cast<std::uint32_t>(u16(kItemMaterialCodeOffset + 2)) << 16;
    f.costGrade = static_cast<std::uint8_t>(byte(kItemCostGradeOffset));
    f.minStep = static_cast<std::uint8_t>(byte(kItemMinStepOffset));
    f.maxStep = static_cast<std::uint8_t>(byte(kItemMaxStepOffset));
    return f;
}

} // namespace native
