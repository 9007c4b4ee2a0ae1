/*
 * Builds monster and NPC tables in memory, reads them back and compares the records, then does the
 * same through files in a folder. The first tests call the two parsers on raw bytes, where a flag
 * picks strict reading, which reports an error, or lenient reading, which keeps what came before a
 * break. The last test goes through the loaders, which turn such errors into empty tables and log
 * lines. The key schedule and the game code page are set through free functions and outlast a
 * test, so a test that changes one puts it back before it ends.
 */
#include "client/data/tables/actor_definitions.h"

#include "client/data/cooked/cooked_actors_generated.h"
#include "client/data/data_test_support.h"
#include "client/data/tables/npc_quest_table.h"
#include "client/data/tables/original_tables_test_support.h"
#include "client/foundation/game_text.h"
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

// The fields hold values that differ from each other, so a reader that swaps two offsets fails the
// comparison. The four bytes of value2 differ as well, which shows up a wrong byte order.
MonsterRecord Monster(std::u16string name, std::uint16_t model)
{
    MonsterRecord monster;
    monster.name = std::move(name);
    monster.modelNumber = model;
    monster.value1 = 1000;
    monster.value2 = 0x04030201;
    monster.sizeClass = 9;
    monster.value3 = 10;
    monster.value4 = 11;
    monster.walkPeriod = 1500;
    monster.walkStride = 16;
    monster.runPeriod = 800;
    monster.runStride = 21;
    monster.value6 = 23;
    monster.value7 = 25;
    monster.value8 = 27;
    return monster;
}

// Just table 1 stores a flag byte, so an actor of another table has to carry 0 to compare equal
// after a round trip. The stride of -3 shows that a negative number survives being stored as a
// u32.
NpcActor Actor(std::uint8_t table, std::uint16_t ordinal, std::u16string name)
{
    NpcActor actor;
    actor.table = table;
    actor.ordinal = ordinal;
    actor.flag = table == 1 ? 7 : 0;
    actor.modelNumber = 55 + ordinal;
    actor.stride = -3;
    actor.period = 1200;
    actor.name = std::move(name);
    return actor;
}

TEST(MonsterTable, RoundTripsThroughItsWriterAndKeepsOnlyTheNamedBytes)
{
    // The second record covers two edges: a name of length zero, and the largest model number that
    // fits in a u16.
    const std::vector<MonsterRecord> monsters{Monster(u"Lake Slime", 1), Monster(u"", 0xFFFF)};
    std::vector<std::uint8_t> file = fixtures::WriteMonsterDefinitionFile(monsters);
    EXPECT_EQ(ParseMonsterTable(file, false), monsters);
    SetKDataKeyScheduleForTesting(fixtures::MadeUpKDataSchedule());
    EXPECT_EQ(ParseMonsterTable(fixtures::WrapKDataEnciphered(file, fixtures::MadeUpKDataSchedule()), true),
              monsters);
    // The schedule is cleared once the enciphered read is done, so the made-up one does not stay
    // in force for later tests.
    SetKDataKeyScheduleForTesting(std::nullopt);
    // The bytes at record offsets 4, 22, 24, 26 and 28 to 30 never reach the record.
    const std::size_t block = 4 + 4 + 10;
    // The block offset is 18: four bytes of table head, four of name length and the ten letters of
    // "Lake Slime". These offsets therefore fall in the first record's field block, and
    // overwriting them must leave the parsed record unchanged.
    for (const std::size_t unread : {4, 22, 24, 26, 28, 29, 30})
    {
        file[block + unread] = 0xEE;
    }
    EXPECT_EQ(ParseMonsterTable(file, false), monsters);
}

TEST(MonsterTable, NamesStopAtTheirZeroAndControlsBecomeQuestionMarks)
{
    std::vector<std::uint8_t> file =
        fixtures::WriteMonsterTableFile({{std::string("Ab\x01\0c", 5)}, {std::string("\x7Fz")}});
    // The first name is built with an explicit length of 5 so that its embedded zero reaches the
    // file. Reading gives "Ab?": byte 0x01 becomes a question mark, and the "c" behind the zero is
    // dropped.
    const std::vector<MonsterRecord> read = ParseMonsterTable(file, false);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].name, u"Ab?");
    EXPECT_EQ(read[1].name, u"?z");
}

TEST(MonsterTable, AShortTableGivesItsTextsStrictAndItsWholeRecordsLenient)
{
    const std::vector<MonsterRecord> two{Monster(u"One", 1), Monster(u"Two", 2)};
    // Count 3: 3 x 35 bytes exceed the body, so strict fails before any record.
    const std::vector<std::uint8_t> short3 = fixtures::WriteMonsterDefinitionFile(two, 3);
    // Long names make room for a third record's 35 bytes, which still run out.
    std::vector<MonsterRecord> named = two;
    // With 40 letters the first record takes 4 + 40 + 31 = 75 bytes and the second 38, together
    // 113. That is more than the 105 the count check asks for, so the failure moves from the count
    // to the third record itself.
    named[0].name = std::u16string(40, u'n');
    std::vector<std::uint8_t> cut = fixtures::WriteMonsterDefinitionFile(named, 3);
    const std::vector<std::uint8_t> tail{0x05, 0, 0, 0, 'x', 'y', 'z'};
    cut.insert(cut.end(), tail.begin(), tail.end());
    // The third record now has 35 bytes: 4 of name length, 5 of name and 26 of fields. The field
    // block needs 31, so the record breaks off five bytes short.
    cut.resize(cut.size() + 28);
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string strict;
        std::size_t lenient;
    } cases[] = {
        {"count", short3, "Monster.KData record count exceeds its data", 2},
        {"record", cut, "Truncated Monster.KData record", 2},
        {"head", {1, 0, 0}, "Truncated character asset", 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ErrorOf([&] { ParseMonsterTable(c.bytes, false); }), c.strict) << c.name;
        // A lenient count of 0 marks the case that fails in both modes: without a whole four-byte
        // head there is no count to start from. The check after the loop covers it.
        if (c.lenient > 0)
        {
            EXPECT_EQ(ParseMonsterTable(c.bytes, true).size(), c.lenient) << c.name;
        }
    }
    EXPECT_EQ(ErrorOf([&] { ParseMonsterTable(std::vector<std::uint8_t>{1, 0, 0}, true); }),
              "Truncated character asset");
}

TEST(NpcActorTables, RoundTripThroughTheirWriterWithTheTableAndPositionAsKey)
{
    NpcActorMap actors;
    for (const NpcActor& actor : {Actor(1, 1, u"Mara"), Actor(1, 2, u""), Actor(2, 1, u"Gatekeeper"),
                                  Actor(13, 3, u"Last")})
    {
        // The key holds the table in its upper 16 bits and the position in the lower ones, so
        // table 13, position 3 is 0x000D0003.
        actors.emplace(static_cast<std::uint32_t>(actor.table) << 16 | actor.ordinal, actor);
    }
    const std::vector<std::uint8_t> file = fixtures::WriteNpcActorFile(actors);
    NpcActorMap read = ParseNpcActorTables(file, false);
    ASSERT_EQ(read.size(), 6u) << "table 13's blank first two positions are actors too";
    for (const auto& [key, actor] : actors)
    {
        EXPECT_EQ(read.at(key), actor) << key;
    }
    EXPECT_EQ(read.at(13 << 16 | 1).name, u"");

    // The file's own numbering never counts: the table and the position do.
    NpcQuestData quests = ParseNpcQuestFile(file, false);
    quests.npcs.at(1 << 16 | 1).type = 9;
    quests.npcs.at(1 << 16 | 1).number = 500;
    // The record is written again with 9 and 500 as its own numbers, yet it must come back equal
    // to the actor of table 1, position 1.
    EXPECT_EQ(ParseNpcActorTables(fixtures::WriteNpcQuestFile(quests), false).at(1 << 16 | 1), actors.at(1 << 16 | 1));
}

TEST(NpcActorTables, AFailingTableEndsTheReadStrictAndKeepsTheTablesBeforeItLenient)
{
    NpcActorMap actors;
    for (std::uint16_t i = 1; i <= 3; ++i)
    {
        actors.emplace(1u << 16 | i, Actor(1, i, u"npc"));
        actors.emplace(3u << 16 | i, Actor(3, i, u"npc"));
    }
    std::vector<std::uint8_t> file = fixtures::WriteNpcActorFile(actors);
    // Table 4's count, after tables 1 to 3 (tables 2 empty): 70,000 records.
    const std::size_t table1 = 4 + 3 * (40 + 3), table2 = 4, table3 = 4 + 3 * (35 + 3);
    // The offset is 133 + 4 + 118 = 255. A record of table 1 takes 43 bytes and one of table 3
    // takes 38, each with the three letters "npc", while the empty table 2 is just its count.
    const std::size_t countAt = table1 + table2 + table3;
    // Table 4 is empty, so its count must read 0 here. Any other value would mean that the sizes
    // above no longer match the writer, and the patch below would hit the wrong bytes.
    ASSERT_EQ(file[countAt], 0);
    file[countAt] = 0x70, file[countAt + 1] = 0x11, file[countAt + 2] = 0x01; // 70,000
    // 70,000 is over the limit of 65,535 records. The remaining bytes in the message are counted
    // from behind the four-byte count.
    EXPECT_EQ(ErrorOf([&] { ParseNpcActorTables(file, false); }),
              "Invalid character asset count/extent at byte " + std::to_string(countAt) +
                  ": count=70000, limit=65535, width=35, remaining=" + std::to_string(file.size() - countAt - 4));
    EXPECT_EQ(ParseNpcActorTables(file, true), actors);

    // Names the code page cannot convert (a code page the converter cannot use turns every
    // non-empty text into nothing): table 1's empty names pass, table 3's first fails.
    NpcActorMap unnamedFirst = actors;
    for (std::uint16_t i = 1; i <= 3; ++i)
    {
        unnamedFirst.at(1u << 16 | i).name.clear();
    }
    const std::vector<std::uint8_t> names = fixtures::WriteNpcActorFile(unnamedFirst);
    const std::vector<std::uint8_t> monsters = fixtures::WriteMonsterDefinitionFile({Monster(u"Orc", 1)});
    // Both files were written before this switch, so just the readers work under the unusable code
    // page. The results are collected first and checked after the reset, which keeps the setting
    // from reaching later tests.
    SetGameCodePage(3);
    const std::string npcError = ErrorOf([&] { ParseNpcActorTables(names, false); });
    const std::size_t lenientCount = ParseNpcActorTables(names, true).size();
    const std::string monsterError = ErrorOf([&] { ParseMonsterTable(monsters, true); });
    SetGameCodePage(0);
    EXPECT_EQ(npcError, "Cannot decode the original NPC name");
    EXPECT_EQ(lenientCount, 3u);
    // Lenient reading forgives a monster table that ends early but not a name that cannot be
    // converted, so this error comes out although the flag is true.
    EXPECT_EQ(monsterError, "Cannot convert a Monster.KData name");

    // Cut inside table 2's count, after table 1's three whole 40-byte records.
    const std::vector<std::uint8_t> cut(names.begin(), names.begin() + 4 + 3 * 40 + 2);
    // The cut leaves 126 bytes: table 1's count, its three records and two of the four bytes of
    // table 2's count. Lenient reading still gives table 1.
    EXPECT_EQ(ErrorOf([&] { ParseNpcActorTables(cut, false); }), "Truncated character asset");
    EXPECT_EQ(ParseNpcActorTables(cut, true).size(), 3u);
}

class ActorDefinitionFiles : public testing_support::OriginalTableFolder
{
};

TEST_F(ActorDefinitionFiles, LoadersReadCookedFirstAndTurnFailuresIntoEmptyTables)
{
    EXPECT_TRUE(SharedMonsterDefinitions(*data())->empty()) << "no table at all";
    EXPECT_TRUE(SharedNpcActorDefinitions(*data())->empty());

    put("Monster\\Monster.KData", enciphered(fixtures::WriteMonsterDefinitionFile({Monster(u"Wolf", 2)})));
    put("NPC\\NpcQuest.KData", fixtures::WriteNpcActorFile({{1u << 16 | 1, Actor(1, 1, u"Mara")}}));
    const auto handle = data();
    const auto monsters = SharedMonsterDefinitions(*handle);
    ASSERT_EQ(monsters->size(), 1u);
    EXPECT_EQ((*monsters)[0].name, u"Wolf");
    // This compares the two handles and not the records behind them, so a second load with equal
    // contents would fail here.
    EXPECT_EQ(SharedMonsterDefinitions(*handle), monsters) << "shared on the game data";
    EXPECT_EQ(CopyMonsterDefinitions(*handle), *monsters);
    EXPECT_EQ(SharedNpcActorDefinitions(*handle)->at(1u << 16 | 1).name, u"Mara");

    cooked::CookedMonstersT monsterTable;
    auto cookedMonster = std::make_unique<cooked::CookedMonsterT>();
    cookedMonster->name = "Cooked Wolf";
    monsterTable.monsters.push_back(std::move(cookedMonster));
    put("tables\\mons.ntbl", cooked_writer::WriteCookedMonsters(monsterTable));
    // Monster.KData with "Wolf" is still in the folder, so getting "Cooked Wolf" shows that the
    // cooked table wins.
    EXPECT_EQ(LoadMonsterDefinitions(*data()).at(0).name, u"Cooked Wolf");

    // Four bytes are no whole cooked table. The loader does not fall back to the "Wolf" of the
    // original file: the expected count is 0.
    put("tables\\mons.ntbl", {'N', 'T', 'B', 'L'});
    std::vector<std::uint8_t> damaged = enciphered(fixtures::WriteNpcActorFile({}));
    // Flipping one bit of the last byte is enough to make the checksum test fail.
    damaged.back() ^= 1;
    put("NPC\\NpcQuest.KData", damaged);
    // The text the lambda returns stands behind a bar in the log, so "|0,0" below means that both
    // tables came back with no records.
    const std::string log = SessionLogOf(
        [&]
        {
            return std::to_string(LoadMonsterDefinitions(*data()).size()) + "," +
                   std::to_string(LoadNpcActorDefinitions(*data(), kNpcActorTableFile).size());
        });
    EXPECT_THAT(log, HasSubstr("|0,0"));
    EXPECT_THAT(log, HasSubstr("original table Monster\\Monster.KData reads as empty: "));
    EXPECT_THAT(log, HasSubstr("original table NPC\\NpcQuest.KData reads as empty: KData CRC32 verification failed"));
}

} // namespace
} // namespace native
