/*
 * Checks the skill reader by writing tables with the cooked writer and reading them back.
 * FullLevel and CookedSkillsGroup build valid input, which the tests use as it is or damage in one
 * place. The last test builds its buffer by hand with FlatBufferBuilder, because it needs slots
 * filled that the object types do not offer. Failures are compared by their full error text, so a
 * reworded message in the reader breaks these tests.
 */
#include "client/data/cooked/cooked_skills.h"
#include "client/data/cooked/cooked_skills_generated.h"
#include "client/data/cooked/cooked_test_support.h"
#include "tools/cooked/cooked_writer.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

using testing_support::Bytes;
using testing_support::ErrorText;

// Each scalar gets a value made from its own number: 100 + n where the record holds a byte, 1000 +
// n where it holds a word. So attr2 is 102 and attr5 is 1005. No two scalars share a value, and a
// reader that mixes up two of them fails on both.
std::unique_ptr<cooked::CookedSkillLevelT> FullLevel()
{
    auto level = std::make_unique<cooked::CookedSkillLevelT>();
    level->attr0 = 100;
    level->attr1 = 101;
    level->attr2 = 102;
    level->attr5 = 1005;
    level->attr6 = 106;
    level->attr8 = 1008;
    level->attr10 = 1010;
    level->attr11 = 111;
    level->attr14 = 114;
    level->attr15 = 1015;
    level->attr16 = 116;
    level->attr19 = 1019;
    level->attr20 = 120;
    level->attr22 = 122;
    level->attr23 = 123;
    level->attr26 = 126;
    level->attr28 = 1028;
    level->attr35 = 135;
    level->attr36 = 1036;
    level->attr38 = 138;
    level->attr40 = 140;
    level->attr41 = 1041;
    level->attr42 = 142;
    level->attr43 = 1043;
    level->attr44 = 144;
    level->attr45 = 145;
    level->attr46 = 146;
    level->attr47 = 1047;
    level->attr48 = 1048;
    level->attr50 = 150;
    level->attr51 = 151;
    level->attr53 = 153;
    level->attr55 = 1055;
    level->attr57 = 1057;
    level->attr58 = 158;
    level->attr59 = 1059;
    level->attr60 = 160;
    level->attr61 = 1061;
    level->attr63 = 163;
    level->weaponEligibility = std::vector<std::uint8_t>(16, 1);
    // The last entry differs from the other fifteen, so a copy that stops early or repeats the
    // first entry is noticed.
    level->weaponEligibility[15] = 9;
    level->jobFlags = {1, 0, 1, 0, 1, 7};
    level->abilityTypes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // The leading -1 shows the change from signed to unsigned: it must come back as 0xFFFF. The
    // other values are the same in both types.
    level->abilityValues = {-1, 2, 3, 4, 5, 6, 7, 8, 9, 1010};
    level->text49 = Bytes("description");
    level->text64 = Bytes("name");
    return level;
}

// Fifteen levels is the length the reader accepts; other counts are passed to provoke an error.
// The stored id can be anything, because the reader numbers skills by position.
std::unique_ptr<cooked::CookedSkillGroupT> CookedSkillsGroup(std::int16_t storedId, std::size_t levels = 15)
{
    auto group = std::make_unique<cooked::CookedSkillGroupT>();
    group->id = storedId;
    for (std::size_t i = 0; i < levels; ++i)
    {
        // The group owns its levels through unique pointers, so each level is built anew and a
        // test can change one without touching the others.
        group->levels.push_back(FullLevel());
    }
    return group;
}

// Follows every stored scalar, text and list into the record. The expected numbers are those of
// FullLevel, so 1043 in skillId says that attr43 landed there.
TEST(CookedSkillsTest, EveryFieldFillsItsMember)
{
    cooked::CookedSkillsT table;
    table.playerSkills.push_back(CookedSkillsGroup(1));
    table.playerSkills.push_back(CookedSkillsGroup(2));
    table.npcSkills.push_back(CookedSkillsGroup(1));
    const SkillTables tables = ReadCookedSkills(cooked_writer::WriteCookedSkills(table));
    ASSERT_EQ(tables.playerSkills.size(), 2u);
    ASSERT_EQ(tables.npcSkills.size(), 1u);
    EXPECT_EQ(tables.playerSkills[1].skillId, 2);

    // Index 14 is the last of the fifteen levels, so this also shows that the loop in the reader
    // reaches the end. The level's own skillId is 1043 although the skill is number 1: the reader
    // copies it and does not compare the two.
    const SkillLevel& l = tables.playerSkills[0].levels[14];
    EXPECT_EQ(l.skillId, 1043) << "skillId";
    EXPECT_EQ(l.level, 122) << "level";
    EXPECT_EQ(l.byte0, 160) << "byte0";
    EXPECT_EQ(l.word1, 1036) << "word1";
    EXPECT_EQ(l.voiceKind, 123) << "voiceKind";
    EXPECT_EQ(l.word4, 1019) << "word4";
    EXPECT_EQ(l.buffFlag, 150) << "buffFlag";
    EXPECT_EQ(l.word7, 1059) << "word7";
    EXPECT_EQ(l.word9, 1061) << "word9";
    EXPECT_EQ(l.byte11, 100) << "byte11";
    EXPECT_EQ(l.byte18, 126) << "byte18";
    EXPECT_EQ(l.byte19, 138) << "byte19";
    EXPECT_EQ(l.byte20, 146) << "byte20";
    EXPECT_EQ(l.attackForm, 114) << "attackForm";
    EXPECT_EQ(l.hitType, 158) << "hitType";
    EXPECT_EQ(l.effectKind, 1010) << "effectKind";
    EXPECT_EQ(l.word41, 1008) << "word41";
    EXPECT_EQ(l.word43, 1047) << "word43";
    EXPECT_EQ(l.byte45, 144) << "byte45";
    EXPECT_EQ(l.word46, 1057) << "word46";
    EXPECT_EQ(l.byte48, 153) << "byte48";
    EXPECT_EQ(l.byte49, 111) << "byte49";
    EXPECT_EQ(l.byte50, 101) << "byte50";
    EXPECT_EQ(l.word51, 1041) << "word51";
    EXPECT_EQ(l.word53, 1015) << "word53";
    EXPECT_EQ(l.byte55, 102) << "byte55";
    EXPECT_EQ(l.byte56, 140) << "byte56";
    EXPECT_EQ(l.areaKind, 135) << "areaKind";
    EXPECT_EQ(l.areaSpread, 142) << "areaSpread";
    EXPECT_EQ(l.byte59, 120) << "byte59";
    EXPECT_EQ(l.word60, 1048) << "word60";
    EXPECT_EQ(l.byte62, 151) << "byte62";
    EXPECT_EQ(l.byte63, 163) << "byte63";
    EXPECT_EQ(l.byte64, 106) << "byte64";
    EXPECT_EQ(l.byte65, 145) << "byte65";
    EXPECT_EQ(l.word66, 1028) << "word66";
    EXPECT_EQ(l.byte133, 116) << "byte133";
    EXPECT_EQ(l.word134, 1005) << "word134";
    EXPECT_EQ(l.word136, 1055) << "word136";
    EXPECT_EQ(l.name, "name");
    EXPECT_EQ(l.description, "description");
    EXPECT_EQ(l.jobFlags, (std::array<std::uint8_t, 6>{1, 0, 1, 0, 1, 7}));
    EXPECT_EQ(l.weaponEligibility[15], 9);
    EXPECT_EQ(l.abilityTypes, (std::array<std::uint8_t, 10>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // The first value was stored as -1.
    EXPECT_EQ(l.abilityValues, (std::array<std::uint16_t, 10>{0xFFFF, 2, 3, 4, 5, 6, 7, 8, 9, 1010}));
    // Only the original files fill these.
    for (const std::uint16_t value : std::initializer_list<std::uint16_t>{
             l.byte68,  l.word69,  l.word71,  l.word73,  l.byte75,  l.word76,  l.word78,
             l.word80,  l.word82,  l.word84,  l.word86,  l.word118, l.word120, l.word122,
             l.word124, l.word126, l.word128, l.byte130, l.byte131, l.byte132})
    {
        // The reader assigns none of these members, so the zeros have to come from the defaults of
        // SkillLevel itself.
        EXPECT_EQ(value, 0);
    }
}

// The stored ids 0, 40 and -3 are all unlike the position, yet the skills come back as 1 and 2 for
// the players and 1 for the NPCs. The NPC count starts afresh.
TEST(CookedSkillsTest, SkillIdsArePositionsAsInTheOriginalTables)
{
    cooked::CookedSkillsT table;
    table.playerSkills.push_back(CookedSkillsGroup(0));
    table.playerSkills.push_back(CookedSkillsGroup(40));
    table.npcSkills.push_back(CookedSkillsGroup(-3));
    const SkillTables tables = ReadCookedSkills(cooked_writer::WriteCookedSkills(table));
    EXPECT_EQ(tables.playerSkills[0].skillId, 1);
    EXPECT_EQ(tables.playerSkills[1].skillId, 2);
    EXPECT_EQ(tables.npcSkills[0].skillId, 1);
}

TEST(CookedSkillsTest, RefusesMalformedGroupsAndLevels)
{
    // Builds a table with one player skill and applies the change to its fourth level only.
    // Everything before that level is valid, so the error must come from the change. The player
    // list is read first, so the empty NPC list is not reached.
    auto withLevel = [](auto change)
    {
        cooked::CookedSkillsT table;
        table.playerSkills.push_back(CookedSkillsGroup(1));
        change(*table.playerSkills[0]->levels[3]);
        return cooked_writer::WriteCookedSkills(table);
    };
    // Varies only the number of levels. With 14 the length check refuses the group; with 0 the
    // reader finds no list at all and reports it as missing.
    auto withGroup = [](std::size_t levels)
    {
        cooked::CookedSkillsT table;
        table.playerSkills.push_back(CookedSkillsGroup(1, levels));
        return cooked_writer::WriteCookedSkills(table);
    };
    cooked::CookedSkillsT playerOnly;
    playerOnly.playerSkills.push_back(CookedSkillsGroup(1));
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* text;
    } cases[] = {
        {"14 levels", withGroup(14), "NTBL skill levels have the wrong length"},
        {"no levels", withGroup(0), "NTBL skill levels missing"},
        {"no NPC skills", cooked_writer::WriteCookedSkills(playerOnly, {{}, {0}}),
         "NTBL skill groups missing"},
        {"no player skills", cooked_writer::WriteCookedSkills({}, {{}, {1}}), "NTBL skill groups missing"},
        {"five job flags", withLevel([](auto& l) { l.jobFlags.pop_back(); }),
         "NTBL skill job flags has the wrong length"},
        {"15 weapon bytes", withLevel([](auto& l) { l.weaponEligibility.pop_back(); }),
         "NTBL skill weapon eligibility has the wrong length"},
        {"no ability types", withLevel([](auto& l) { l.abilityTypes.clear(); }),
         "NTBL skill ability types has the wrong length"},
        {"11 ability values", withLevel([](auto& l) { l.abilityValues.push_back(1); }),
         "NTBL skill ability values has the wrong length"},
    };
    for (const auto& c : cases)
    {
        // The reader is called inside the lambda so that ErrorText can catch what it raises. The
        // case name is printed on failure, since several cases share one error text.
        EXPECT_EQ(ErrorText([&] { ReadCookedSkills(c.bytes); }), c.text) << c.name;
    }
}

TEST(CookedSkillsTest, DeprecatedSlotsAreNeitherReadNorVerified)
{
    // Each level carries, in every deprecated slot, a value that would be an offset far
    // outside the buffer if the slot were taken for a vector or string.
    flatbuffers::FlatBufferBuilder fbb;
    const cooked::CookedSkillLevelT full = *FullLevel();
    std::vector<flatbuffers::Offset<cooked::CookedSkillLevel>> levels;
    for (int i = 0; i < 15; ++i)
    {
        // FlatBuffers does not allow a vector to be built while a table is open, so all four lists
        // are created before StartTable and only their offsets are added inside.
        const auto jobs = fbb.CreateVector(full.jobFlags);
        const auto weapons = fbb.CreateVector(full.weaponEligibility);
        const auto types = fbb.CreateVector(full.abilityTypes);
        const auto values = fbb.CreateVector(full.abilityValues);
        const auto start = fbb.StartTable();
        // These are the twenty slots that FullLevel has no member for, apart from the four that
        // hold the lists.
        for (const int slot : {3, 7, 9, 12, 13, 18, 21, 24, 25, 27, 29, 30, 31, 32, 33, 34, 39, 52, 54, 62})
        {
            // FieldIndexToOffset turns a slot number into its place in the vtable: slot 3 gives 4
            // + 2 * 3 = 10. The default of 0 differs from the value, which matters because the
            // builder leaves out an element equal to its default.
            fbb.AddElement<std::uint32_t>(
                flatbuffers::FieldIndexToOffset(static_cast<flatbuffers::voffset_t>(slot)), 0x7FFFFFF0u, 0);
        }
        // The VT_ constants are already vtable offsets, so they are passed without conversion.
        fbb.AddOffset(cooked::CookedSkillLevel::VT_JOBFLAGS, jobs);
        fbb.AddOffset(cooked::CookedSkillLevel::VT_WEAPONELIGIBILITY, weapons);
        fbb.AddOffset(cooked::CookedSkillLevel::VT_ABILITYTYPES, types);
        fbb.AddOffset(cooked::CookedSkillLevel::VT_ABILITYVALUES, values);
        // The one live scalar that is written. The rest are left out of the table and read as
        // zero.
        fbb.AddElement<std::uint8_t>(cooked::CookedSkillLevel::VT_ATTR2, 5, 0);
        levels.push_back(flatbuffers::Offset<cooked::CookedSkillLevel>(fbb.EndTable(start)));
    }
    const auto group = cooked::CreateCookedSkillGroup(fbb, fbb.CreateVector(levels), 1);
    // The same vector serves as player list and NPC list. Offsets may be shared in a buffer, and
    // the reader makes separate records from each.
    const auto groups = fbb.CreateVector(&group, 1);
    fbb.Finish(cooked::CreateCookedSkills(fbb, groups, groups));
    const SkillTables tables = ReadCookedSkills(
        cooked_writer::WrapCookedPayload("NTBL", "SKIL", std::span(fbb.GetBufferPointer(), fbb.GetSize())));
    // Starts from the defaults, which is what the scalars and texts left out of the table must
    // read as. Only the four lists and byte55 differ.
    SkillLevel expected;
    expected.jobFlags = {1, 0, 1, 0, 1, 7};
    expected.weaponEligibility.fill(1);
    expected.weaponEligibility[15] = 9;
    expected.abilityTypes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    expected.abilityValues = {0xFFFF, 2, 3, 4, 5, 6, 7, 8, 9, 1010};
    expected.byte55 = 5; // the byte of slot 2 is copied unchanged
    // All fifteen levels were written alike, so any index would do; two different ones are taken,
    // one from each list.
    EXPECT_EQ(tables.npcSkills.at(0).levels[7], expected);
    EXPECT_EQ(tables.playerSkills.at(0).levels[0], expected);
}

} // namespace
} // namespace native
