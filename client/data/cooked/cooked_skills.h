#pragma once
// Reader of the cooked skill table.

#include "client/data/cooked/table_records.h"

#include <cstdint>
#include <span>

namespace native
{

// NTBL "SKIL": the player skills and the NPC skills. As with the original skill files, the
// definition at position i carries the skill id i + 1, so that the skill lookup (which indexes
// by id and checks it) finds every cooked skill.
SkillTables ReadCookedSkills(std::span<const std::uint8_t> bytes);

} // namespace native
