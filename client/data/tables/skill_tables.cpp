/*
 * Reads the skill tables and answers lookups by id and level. LoadSkillTables goes through the
 * table cache to LoadSkillSource, which takes the cooked table if there is one and otherwise
 * parses the player and NPC files with ParseSkillFile. The parser walks the bytes once, front to
 * back, so the order of the reads is the file layout. A skill's id is its position plus one, and
 * FindSkillDefinition relies on this to index straight into the arrays. IconAtlasCell stands apart
 * and is plain arithmetic on an icon number.
 */
#include "client/data/tables/skill_tables.h"

#include "client/data/cooked/cooked_skills.h"
#include "client/data/cooked/cooked_table.h"
#include "client/data/game_data.h"
#include "client/data/tables/kdata_envelope.h"
#include "client/data/tables/original_table_bytes.h"
#include "client/data/tables/original_table_loading.h"

#include <stdexcept>
#include <utility>

namespace native
{
namespace
{

constexpr std::size_t kSkillFixedBlock = 138;
// The least a skill can take: 15 levels, each with two empty texts (a 4-byte length apiece, hence
// the 8) and the fixed block, so 15 * 146 = 2190 bytes.
constexpr std::size_t kSmallestSkill = 15 * (kSkillFixedBlock + 8);

std::string SkillText(OriginalTableBytes& in)
{
    // The length is checked before any bytes are taken, so a damaged prefix cannot ask for a huge
    // string.
    const std::uint32_t length = in.u32();
    if (length > 1048576)
    {
        throw std::runtime_error("Skill.KData string exceeds its bound");
    }
    const std::span<const std::uint8_t> bytes = in.take(length);
    std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Only one closing zero is dropped; zeros elsewhere stay in the string. The bytes 'a', 'b', 0
    // give "ab", while 0, 'a', 'b' keep all three characters.
    if (!text.empty() && text.back() == '\0')
    {
        text.pop_back();
    }
    return text;
}

// Fills one level from its 138 bytes. The numbers in the field names are byte offsets in the
// block, so word41 follows the 16 eligibility bytes at 25 to 40. Each read moves the position on,
// so adding, dropping or reordering one shifts every field after it.
void ReadFixedBlock(OriginalTableBytes& in, SkillLevel& l)
{
    l.byte0 = in.u8();
    l.word1 = in.u16();
    l.voiceKind = in.u8();
    l.word4 = in.u16();
    l.buffFlag = in.u8();
    l.word7 = in.u16();
    l.word9 = in.u16();
    l.byte11 = in.u8();
    for (std::uint8_t& flag : l.jobFlags)
        flag = in.u8();
    for (std::uint8_t* b : {&l.byte18, &l.byte19, &l.byte20, &l.attackForm, &l.hitType})
        *b = in.u8();
    // Only the last three decimal digits are kept: a stored 6167 becomes 167.
    l.effectKind = static_cast<std::uint16_t>(in.u16() % 1000);
    for (std::uint8_t& flag : l.weaponEligibility)
        flag = in.u8();
    l.word41 = in.u16();
    l.word43 = in.u16();
    l.byte45 = in.u8();
    l.word46 = in.u16();
    for (std::uint8_t* b : {&l.byte48, &l.byte49, &l.byte50})
        *b = in.u8();
    l.word51 = in.u16();
    l.word53 = in.u16();
    for (std::uint8_t* b : {&l.byte55, &l.byte56, &l.areaKind, &l.areaSpread, &l.byte59})
        *b = in.u8();
    l.word60 = in.u16();
    for (std::uint8_t* b : {&l.byte62, &l.byte63, &l.byte64, &l.byte65})
        *b = in.u8();
    l.word66 = in.u16();
    l.byte68 = in.u8();
    for (std::uint16_t* w : {&l.word69, &l.word71, &l.word73})
        *w = in.u16();
    l.byte75 = in.u8();
    for (std::uint16_t* w : {&l.word76, &l.word78, &l.word80, &l.word82, &l.word84, &l.word86})
        *w = in.u16();
    // Type and value alternate, three bytes a pair, so ten pairs fill offsets 88 to 117.
    for (std::size_t i = 0; i < l.abilityTypes.size(); ++i)
    {
        l.abilityTypes[i] = in.u8();
        l.abilityValues[i] = in.u16();
    }
    for (std::uint16_t* w : {&l.word118, &l.word120, &l.word122, &l.word124, &l.word126, &l.word128})
        *w = in.u16();
    for (std::uint8_t* b : {&l.byte130, &l.byte131, &l.byte132, &l.byte133})
        *b = in.u8();
    l.word134 = in.u16();
    l.word136 = in.u16();
}

// One optional skill file: empty, with a log line, when it is missing or damaged.
std::vector<SkillDefinition> LoadSkillFile(const GameData& gameData, const char* file)
{
    return LoadOptionalKDataTable(
        gameData, file, [](const std::vector<std::uint8_t>& plain) { return ParseSkillFile(plain); });
}

SkillTables LoadSkillSource(const GameData& gameData)
{
    // A cooked table replaces both original files, which are then not opened at all.
    if (const CookedTable cooked = LoadCookedTable(gameData, "skil"))
    {
        return ReadCookedSkills(*cooked);
    }
    SkillTables tables;
    tables.playerSkills = LoadSkillFile(gameData, "character\\skill.kdata");
    tables.npcSkills = LoadSkillFile(gameData, "monster\\npcskill.kdata");
    for (SkillDefinition& skill : tables.npcSkills)
    {
        // The parser numbers this first record 1; it is renumbered to match the level under which
        // FindSkillDefinition returns it.
        skill.levels[0].level = 100;
    }
    return tables;
}

} // namespace

std::vector<SkillDefinition> ParseSkillFile(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() > kKDataMaxBytes)
    {
        throw std::runtime_error("Skill.KData exceeds 16 MiB");
    }
    OriginalTableBytes in(bytes, "Truncated Skill.KData");
    const std::uint16_t count = in.u16();
    in.skip(2);
    if (count > 4096)
    {
        throw std::runtime_error("Skill.KData skill count exceeds its bound");
    }
    // Runs before the vector is sized, so a small file cannot cause a large allocation. Division
    // rounds down: 2400 bytes left hold one smallest skill, so a count of 2 is refused.
    if (in.remaining() / kSmallestSkill < count)
    {
        throw std::runtime_error("Skill.KData skill count cannot fit in the input");
    }
    std::vector<SkillDefinition> skills(count);
    for (std::size_t i = 0; i < skills.size(); ++i)
    {
        SkillDefinition& skill = skills[i];
        skill.skillId = static_cast<std::uint16_t>(i + 1);
        for (std::size_t j = 0; j < skill.levels.size(); ++j)
        {
            SkillLevel& level = skill.levels[j];
            level.skillId = skill.skillId;
            level.level = static_cast<std::uint8_t>(j + 1);
            level.name = SkillText(in);
            level.description = SkillText(in);
            // The whole block must be there before its first field is read.
            if (in.remaining() < kSkillFixedBlock)
            {
                in.truncated();
            }
            ReadFixedBlock(in, level);
        }
    }
    return skills;
}

SkillTables LoadSkillTables(const GameData& gameData)
{
    // The result is a copy, so pointers that FindSkillDefinition returns from it last only as long
    // as the caller's copy.
    return *gameData.originalTables().get("Skill.KData", [&] { return LoadSkillSource(gameData); });
}

const SkillLevel* FindSkillDefinition(const SkillTables& tables, std::uint16_t skillId, std::uint8_t level)
{
    if (skillId == 0)
    {
        return nullptr;
    }
    // Id 0 has already returned; here it would wrap round to a huge index.
    const std::size_t index = skillId - 1u;
    if (level == 100)
    {
        if (tables.npcSkills.size() < skillId || tables.npcSkills[index].skillId != skillId)
        {
            return nullptr;
        }
        return &tables.npcSkills[index].levels[0];
    }
    // The size test stands before the indexing, so an id past the end is never used to reach into
    // the array. The id comparison then refuses a definition that is not at its own position.
    if (level < 1 || level > 15 || tables.playerSkills.size() < skillId ||
        tables.playerSkills[index].skillId != skillId)
    {
        return nullptr;
    }
    return &tables.playerSkills[index].levels[level - 1u];
}

// Splits an icon number into page and cell, then gives the cell's corner and size as sixteenths.
// Icon 1017 is page 1, number 17 within it, so cell 16, column 0, row 1, with u 0 and v 0.0625.
IconCell IconAtlasCell(std::uint16_t icon)
{
    IconCell cell;
    cell.page = static_cast<std::uint16_t>(icon / 1000);
    const unsigned withinPage = icon % 1000;
    // The condition also keeps the unsigned subtraction from wrapping when the number within the
    // page is 0.
    cell.cell = static_cast<std::uint16_t>(withinPage <= 1 ? 0 : withinPage - 1);
    cell.column = static_cast<std::uint16_t>(cell.cell % 16);
    cell.row = static_cast<std::uint16_t>(cell.cell / 16);
    cell.u = static_cast<float>(cell.column) / 16.0f;
    cell.v = static_cast<float>(cell.row) / 16.0f;
    cell.width = 1.0f / 16.0f;
    cell.height = 1.0f / 16.0f;
    return cell;
}

} // namespace native
