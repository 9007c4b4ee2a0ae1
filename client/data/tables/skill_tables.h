#pragma once
// The player skill table (15 levels per skill) and the NPC skill table (used at level 100),
// the skill lookup by id and level, and the icon atlas cell of an icon number.

#include "client/data/cooked/table_records.h"

#include <cstdint>
#include <span>
#include <vector>

namespace native
{

class GameData;

// A copy of the tables cached under "Skill.KData". Only a malformed cooked table throws;
// a missing or damaged original file gives an empty array (and a session-log line).
SkillTables LoadSkillTables(const GameData& gameData);

// The plain skill file: definition i carries the skill id i + 1. Throws "Skill.KData exceeds
// 16 MiB", "Skill.KData skill count exceeds its bound", "Skill.KData skill count cannot fit
// in the input", "Skill.KData string exceeds its bound" and "Truncated Skill.KData".
std::vector<SkillDefinition> ParseSkillFile(std::span<const std::uint8_t> bytes);

// Level 100 looks in the NPC skills (first level record), levels 1 to 15 in the player
// skills; null for id 0, any other level, or an id the table does not hold.
const SkillLevel* FindSkillDefinition(const SkillTables& tables, std::uint16_t skillId, std::uint8_t level);

struct IconCell
{
    std::uint16_t page = 0;
    std::uint16_t cell = 0;
    std::uint16_t row = 0;
    std::uint16_t column = 0;
    float u = 0.0f;
    float v = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    bool operator==(const IconCell&) const = default;
};

// Pages of 1000 icons, each page a grid of 16 by 16 cells; icons 0 and 1 of a page share
// cell 0.
IconCell IconAtlasCell(std::uint16_t icon);

} // namespace native
