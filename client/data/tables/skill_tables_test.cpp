/*
 * Checks the skill parser on hand-built bytes and on written files, then the loading of both skill
 * files, the lookup and the icon arithmetic. Skill makes a definition whose values depend on a
 * seed, and AsRead adds the ids and levels the parser assigns, so a whole definition can be
 * compared after a round trip. Parser errors are compared by their exact text. Loading errors are
 * sought in the session log for the original files and as an exception for the cooked table.
 */
#include "client/data/tables/skill_tables.h"

#include "client/data/cooked/cooked_skills_generated.h"
#include "client/data/data_test_support.h"
#include "client/data/tables/original_tables_test_support.h"
#include "tools/cooked/cooked_writer.h"
#include "tools/fixtures/original_table_writers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace native
{
namespace
{

using ::testing::HasSubstr;
using testing_support::ErrorOf;
using testing_support::SessionLogOf;

class SkillTableFiles : public testing_support::OriginalTableFolder
{
};

// Builds 15 levels that differ from one another, so a swapped skill or level shows up in a
// comparison. Values go into the last eligibility flag, the last ability pair and the last word of
// the block, where a slipped offset would be noticed.
SkillDefinition Skill(std::uint16_t seed)
{
    SkillDefinition skill;
    for (std::size_t j = 0; j < skill.levels.size(); ++j)
    {
        SkillLevel& level = skill.levels[j];
        level.name = "skill " + std::to_string(seed) + "/" + std::to_string(j);
        level.description = j % 2 == 0 ? "" : "about it";
        level.byte0 = static_cast<std::uint8_t>(seed + j);
        // Stays below 1000 (999 down to 985), so the parser's remainder leaves it unchanged and
        // the round trip compares equal.
        level.effectKind = static_cast<std::uint16_t>(999 - j);
        level.weaponEligibility[15] = 1;
        level.abilityTypes[9] = 7;
        // Seed 2 at index 4 gives 204, which names both the skill and the level.
        level.abilityValues[9] = static_cast<std::uint16_t>(seed * 100 + j);
        level.word136 = 0xABCD;
    }
    return skill;
}

// What the parser keeps of a written skill: its position gives its id, its order the level.
SkillDefinition AsRead(SkillDefinition skill, std::uint16_t id)
{
    skill.skillId = id;
    for (std::size_t j = 0; j < skill.levels.size(); ++j)
    {
        skill.levels[j].skillId = id;
        skill.levels[j].level = static_cast<std::uint8_t>(j + 1);
    }
    return skill;
}

// Appends the lowest byte first, so 3 becomes 3, 0, 0, 0, as the length prefixes need.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

TEST(SkillFile, FieldsSitAtTheirOffsetsAndTextsDropOneTrailingZero)
{
    // A count of 1 in two bytes, then the two bytes the parser skips.
    std::vector<std::uint8_t> file = {1, 0, 0, 0};
    for (int level = 0; level < 15; ++level)
    {
        PutU32(file, 3);
        file.insert(file.end(), {'a', 'b', 0});
        PutU32(file, 3);
        file.insert(file.end(), {0, 'a', 'b'});
        // Each byte of the block holds its own offset, so a field's value tells where it was read
        // from.
        for (int i = 0; i < 138; ++i)
            file.push_back(static_cast<std::uint8_t>(i));
    }
    const std::vector<SkillDefinition> skills = ParseSkillFile(file);
    ASSERT_EQ(skills.size(), 1u);
    // The last level is examined because an error in the size of any earlier level would have
    // shifted it.
    const SkillLevel& l = skills[0].levels[14];
    EXPECT_EQ(l.skillId, 1);
    EXPECT_EQ(l.level, 15);
    EXPECT_EQ(l.name, "ab");
    // The length is given explicitly, since the text starts with a zero and would otherwise end
    // there.
    EXPECT_EQ(l.description, std::string("\0ab", 3));
    // The expected word at an offset, low byte first: word(1) is 1 | 2 << 8 = 513.
    const auto word = [](int offset) { return static_cast<std::uint16_t>(offset | (offset + 1) << 8); };
    EXPECT_EQ(l.word1, word(1));
    EXPECT_EQ(l.word9, word(9));
    EXPECT_EQ(l.jobFlags[5], 17);
    EXPECT_EQ(l.hitType, 22);
    EXPECT_EQ(l.effectKind, word(23) % 1000);
    EXPECT_EQ(l.weaponEligibility[15], 40);
    EXPECT_EQ(l.word43, word(43));
    EXPECT_EQ(l.word53, word(53));
    EXPECT_EQ(l.word60, word(60));
    EXPECT_EQ(l.byte68, 68);
    EXPECT_EQ(l.word73, word(73));
    EXPECT_EQ(l.word86, word(86));
    EXPECT_EQ(l.abilityTypes[0], 88);
    EXPECT_EQ(l.abilityValues[0], word(89));
    EXPECT_EQ(l.abilityTypes[9], 115);
    EXPECT_EQ(l.abilityValues[9], word(116));
    EXPECT_EQ(l.word128, word(128));
    EXPECT_EQ(l.byte133, 133);
    EXPECT_EQ(l.word136, word(136));
}

TEST(SkillFile, CountsAndBoundsAreCheckedBeforeReading)
{
    // 4096 is the largest count accepted. Even 4097 smallest skills come to about 9 million bytes,
    // below the 16 MiB limit, so the extra one added next is refused for its count and not for the
    // file size.
    std::vector<SkillDefinition> many(4096);
    EXPECT_EQ(ParseSkillFile(fixtures::WriteSkillFile(many)).size(), 4096u);
    many.push_back({});

    std::vector<std::uint8_t> longText = {1, 0, 0, 0};
    PutU32(longText, 1048577);
    // Header, one smallest skill of 2190 bytes and the full text length all fit, so neither the
    // count check nor a short file can fail first; only the text bound is left.
    longText.resize(4 + 2190 + 1048577, 'x');
    std::vector<std::uint8_t> cutBlock = fixtures::WriteSkillFile({Skill(1)});
    // The level names make this skill longer than the 2190-byte minimum, so with one byte gone it
    // still passes the count check and fails at the last fixed block.
    cutBlock.resize(cutBlock.size() - 1);
    // All zeros would read as a file of no skills, so only the size check can refuse it.
    std::vector<std::uint8_t> oversized(kKDataMaxBytes + 1, 0);

    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* text;
    } cases[] = {
        {"4097 skills", fixtures::WriteSkillFile(many), "Skill.KData skill count exceeds its bound"},
        {"two announced, one held", fixtures::WriteSkillFile({Skill(1)}, 2),
         "Skill.KData skill count cannot fit in the input"},
        {"no header", {1, 0, 0}, "Truncated Skill.KData"},
        {"long text", longText, "Skill.KData string exceeds its bound"},
        {"cut fixed block", cutBlock, "Truncated Skill.KData"},
        {"over 16 MiB", oversized, "Skill.KData exceeds 16 MiB"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ErrorOf([&] { ParseSkillFile(c.bytes); }), c.text) << c.name;
    }
}

TEST_F(SkillTableFiles, BothFilesLoadAndLookupsIndexByIdAndLevel)
{
    // The player file is enciphered and the NPC file is plain, so both forms pass through the same
    // loader.
    put("character\\skill.kdata", enciphered(fixtures::WriteSkillFile({Skill(1), Skill(2), Skill(3)})));
    put("monster\\npcskill.kdata", fixtures::WriteSkillFile({Skill(7), Skill(8)}));
    const SkillTables tables = LoadSkillTables(*data());
    ASSERT_EQ(tables.playerSkills.size(), 3u);
    ASSERT_EQ(tables.npcSkills.size(), 2u);
    EXPECT_EQ(tables.playerSkills[1], AsRead(Skill(2), 2));
    // Ids restart in each file: the second NPC skill has id 2, whatever its seed. Only its first
    // level becomes 100; the others keep 2 to 15.
    SkillDefinition npc = AsRead(Skill(8), 2);
    npc.levels[0].level = 100;
    EXPECT_EQ(tables.npcSkills[1], npc);

    const struct
    {
        std::uint16_t id;
        std::uint8_t level;
        // Pointers are compared, not contents, so the lookup must return the record inside the
        // table itself. Skill 3 at level 100 is null because only two NPC skills exist, although
        // the player table has a third.
        const SkillLevel* expected;
    } lookups[] = {
        {1, 1, &tables.playerSkills[0].levels[0]},
        {3, 15, &tables.playerSkills[2].levels[14]},
        {2, 100, &tables.npcSkills[1].levels[0]},
        {3, 100, nullptr},
        {0, 1, nullptr},
        {4, 1, nullptr},
        {1, 0, nullptr},
        {1, 16, nullptr},
        {1, 99, nullptr},
    };
    for (const auto& lookup : lookups)
    {
        EXPECT_EQ(FindSkillDefinition(tables, lookup.id, lookup.level), lookup.expected)
            << lookup.id << " level " << int(lookup.level);
    }

    // Ids are positions: a table whose definition carries another id finds nothing there.
    SkillTables moved = tables;
    moved.playerSkills[0].skillId = 9;
    EXPECT_EQ(FindSkillDefinition(moved, 1, 1), nullptr);
}

TEST_F(SkillTableFiles, MissingOrDamagedFilesReadEmptyAndAreLogged)
{
    std::vector<std::uint8_t> badCrc = enciphered(fixtures::WriteSkillFile({Skill(1)}));
    // One flipped bit is enough to break the checksum, while the NPC file is not written at all,
    // so the two files fail for different reasons.
    badCrc[100] ^= 1;
    put("character\\skill.kdata", badCrc);
    const std::string log = SessionLogOf(
        [&]
        {
            const SkillTables tables = LoadSkillTables(*data());
            // The counts and the lookup result are joined into one string, which the last check
            // finds after the bar at the end of the log. It also shows that looking up a skill in
            // empty tables gives null.
            return std::to_string(tables.playerSkills.size()) + "," +
                   std::to_string(tables.npcSkills.size()) +
                   (FindSkillDefinition(tables, 1, 1) == nullptr ? ",none" : ",found");
        });
    EXPECT_THAT(
        log,
        HasSubstr("original table character\\skill.kdata reads as empty: KData CRC32 verification failed"));
    EXPECT_THAT(log, HasSubstr("original table monster\\npcskill.kdata reads as empty: file is missing"));
    EXPECT_THAT(log, ::testing::EndsWith("|0,0,none"));
}

TEST_F(SkillTableFiles, CookedSkillsWinAndTheirFailureIsAnError)
{
    put("character\\skill.kdata", fixtures::WriteSkillFile({Skill(1)}));
    // The cooked table is valid but holds no skills, so an empty result proves that the one skill
    // in the original file was not used.
    put("tables\\skil.ntbl", cooked_writer::WriteCookedSkills(cooked::CookedSkillsT{}));
    EXPECT_TRUE(LoadSkillTables(*data()).playerSkills.empty());
    // A single byte is no valid cooked table. Unlike a damaged original file it must throw, and
    // must not fall back to skill.kdata.
    put("tables\\skil.ntbl", {0});
    EXPECT_THAT(ErrorOf([&] { LoadSkillTables(*data()); }), HasSubstr("NTBL"));
}

TEST(IconAtlas, PagesCellsRowsAndColumns)
{
    const struct
    {
        // The cases take both ends of a page, the step to the next page, the step to a second row
        // (1017) and the largest 16-bit number: 65535 is page 65, number 535, so cell 534 = 33 *
        // 16 + 6.
        std::uint16_t icon;
        std::uint16_t page, cell, row, column;
    } cases[] = {{0, 0, 0, 0, 0},    {1, 0, 0, 0, 0},     {2, 0, 1, 0, 1},        {999, 0, 998, 62, 6},
                 {1000, 1, 0, 0, 0}, {1017, 1, 16, 1, 0}, {65535, 65, 534, 33, 6}};
    for (const auto& c : cases)
    {
        const IconCell cell = IconAtlasCell(c.icon);
        EXPECT_EQ(cell.page, c.page) << c.icon;
        EXPECT_EQ(cell.cell, c.cell) << c.icon;
        EXPECT_EQ(cell.row, c.row) << c.icon;
        EXPECT_EQ(cell.column, c.column) << c.icon;
        EXPECT_FLOAT_EQ(cell.u, c.column / 16.0f);
        EXPECT_FLOAT_EQ(cell.v, c.row / 16.0f);
        EXPECT_FLOAT_EQ(cell.width, 0.0625f);
        EXPECT_FLOAT_EQ(cell.height, 0.0625f);
    }
}

} // namespace
} // namespace native
