/*
 * Checks the table reader in three ways: a round trip through the fixture writer, a file laid out
 * by hand, and damaged inputs whose warnings are compared word for word. Npc, Quest and Sample
 * build the records that the writer turns into files. The loader tests put files into a test
 * folder and read them through a GameData, while the parser tests hand bytes straight to
 * ParseNpcQuestFile. Some expected byte offsets depend on the sample texts, so changing a name or
 * title can move them.
 */
#include "client/data/tables/npc_quest_table.h"

#include "client/data/cooked/cooked_npc_quests_generated.h"
#include "client/data/data_test_support.h"
#include "client/data/tables/monster_nameplates.h"
#include "client/data/tables/original_tables_test_support.h"
#include "client/foundation/game_text.h"
#include "tools/cooked/cooked_writer.h"
#include "tools/fixtures/original_table_writers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string_view>
#include <vector>

namespace native
{
namespace
{

using ::testing::HasSubstr;
using testing_support::ErrorOf;
using testing_support::SessionLogOf;

class NpcQuestFiles : public testing_support::OriginalTableFolder
{
};

// Group and number shape the record: group 1, number 2 has type 2, stored number 102, the name
// "npc B2" and an empty greeting.
NpcRecord Npc(std::uint32_t group, std::uint32_t number)
{
    NpcRecord npc;
    npc.type = static_cast<std::uint8_t>(number);
    npc.number = static_cast<std::uint16_t>(group * 100 + number);
    // Set for group 1 alone: a group 2 record has no flag byte, so a value there would not survive
    // the round trip.
    npc.kind = group == 1 ? 9 : 0;
    npc.values = {group, number, 0xFFFFFFFF, 7};
    npc.name = u"npc " + std::u16string(1, static_cast<char16_t>(u'A' + group)) +
               std::u16string(1, char16_t(u'0' + number));
    npc.greeting = number % 2 == 0 ? u"" : u"hello";
    if (group == 1)
    {
        npc.merchantItems = {0x0102, 0x0304};
    }
    if (group == 2)
    {
        // A gatekeeper record holds three destinations with no count stored before them, so
        // exactly three have to be supplied.
        for (std::uint16_t i = 0; i < 3; ++i)
        {
            npc.destinations.push_back(
                {static_cast<std::uint16_t>(i + 1), 1.5f, -2.0f, 3.25f, u"gate", 40u + i});
        }
    }
    npc.offeredQuests = {1, 2};
    npc.finishedQuests = {static_cast<std::uint16_t>(number)};
    return npc;
}

// Fields not set here keep their defaults. word2 becomes maxLevel; the samples pass 0 to 11, clear
// of the 60 and 70 that the reader changes.
QuestRecord Quest(std::uint16_t storedId, std::uint16_t word2)
{
    QuestRecord quest;
    quest.questId = storedId;
    quest.title = u"title" + std::u16string(1, static_cast<char16_t>(u'0' + storedId % 10));
    quest.summary = u"body";
    quest.minLevel = 11;
    quest.maxLevel = word2;
    quest.jobs = {1, 0, 1, 0, 1, 0};
    quest.partyFlags[6] = 1;
    quest.dword46 = 0xDEADBEEF;
    quest.startItems[2] = {1, 2, 3};
    quest.requiredItems[0] = {4, 5, 6};
    quest.killTarget2 = 0x8282;
    quest.hideRewards = 86;
    for (std::size_t i = 0; i < quest.results.size(); ++i)
    {
        QuestResult& result = quest.results[i];
        result.progressKind = static_cast<std::uint16_t>(i);
        result.experience = 5;
        result.dword18 = 18;
        result.rewardItems[1] = {7, 8, 9};
        result.nextQuest = 31;
        // Text in the last result alone shows that the five empty texts before it were each
        // stepped over by their length field.
        result.text = i == 5 ? u"last result" : u"";
    }
    quest.npcTexts = {u"a", u"", u"c", u"d"};
    return quest;
}

NpcQuestData Sample(std::size_t questCount = 3)
{
    NpcQuestData data;
    // Seven NPCs in four groups; the other groups are written empty, and 1 and 13 are the first
    // and last of the file.
    for (const auto& [group, count] : {std::pair{1u, 2u}, {2u, 1u}, {5u, 3u}, {13u, 1u}})
    {
        for (std::uint32_t number = 1; number <= count; ++number)
        {
            data.npcs.emplace(group << 16 | number, Npc(group, number));
        }
    }
    // Items 0 and 65535 are the ends of the id range. The three links cover a first list alone, a
    // second list alone and both together.
    data.itemQuestLinks[0] = {0, {1}, {}};
    data.itemQuestLinks[70] = {70, {}, {2, 3}};
    data.itemQuestLinks[65535] = {65535, {4}, {5}};
    for (std::size_t i = 0; i < questCount; ++i)
    {
        // Stored ids start at 900 so that they differ from the positions 1, 2 and 3 used for
        // lookup.
        data.quests.push_back(Quest(static_cast<std::uint16_t>(900 + i), static_cast<std::uint16_t>(i)));
    }
    return data;
}

TEST_F(NpcQuestFiles, NpcsLinksAndQuestsRoundTrip)
{
    NpcQuestData written = Sample();
    // 70 and 60 have to come back as 80, while 71 shows that a neighbouring value stays.
    written.quests[0].maxLevel = 70;
    written.quests[1].maxLevel = 71;
    written.quests[2].maxLevel = 60;
    // Five characters with a zero in the middle: the reader has to drop "xx" yet step over all
    // five to reach the greeting.
    written.npcs[5u << 16 | 2].name = std::u16string(u"ab\0xx", 5);
    put("NPC\\NpcQuest.KData", enciphered(fixtures::WriteNpcQuestFile(written)));
    const auto handle = data();
    const NpcQuestData data = LoadNpcQuestData(*handle);

    NpcQuestData expected = written;
    expected.quests[0].maxLevel = 80;
    expected.quests[2].maxLevel = 80;
    expected.npcs[5u << 16 | 2].name = u"ab";
    EXPECT_EQ(data, expected);
    EXPECT_TRUE(data.loadWarning.empty());

    ASSERT_NE(data.npc(2, 1), nullptr);
    EXPECT_EQ(data.npc(2, 1)->destinations.size(), 3u);
    // Group 14 is past the last group, number 0 is before the first NPC, and number 3 is past the
    // two in group 1.
    EXPECT_EQ(data.npc(14, 1), nullptr);
    EXPECT_EQ(data.npc(1, 0), nullptr);
    EXPECT_EQ(data.npc(1, 3), nullptr);
    EXPECT_EQ(data.quest(0), nullptr);
    EXPECT_EQ(data.quest(4), nullptr);
    ASSERT_NE(data.quest(3), nullptr);
    EXPECT_EQ(data.quest(3)->questId, 902) << "ids are positions, whatever is stored";
}

// Little-endian bytes written by hand, independent of the fixture writer, so that a field the
// reader takes from the wrong place cannot pass as it would in a round trip with a writer that
// mirrors it.
struct HandBytes
{
    std::vector<std::uint8_t> bytes;
    HandBytes& u8(std::uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    HandBytes& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    HandBytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    HandBytes& run(std::uint8_t first, std::size_t count) // first, first + 1, ...
    {
        for (std::size_t i = 0; i < count; ++i)
            u8(static_cast<std::uint8_t>(first + i));
        return *this;
    }
    HandBytes& zeros(std::size_t count)
    {
        bytes.insert(bytes.end(), count, 0);
        return *this;
    }
    HandBytes& text(std::string_view t)
    {
        u32(static_cast<std::uint32_t>(t.size()));
        bytes.insert(bytes.end(), t.begin(), t.end());
        return *this;
    }
};

TEST(NpcQuestFile, HandMadeRecordsReadFieldByField)
{
    HandBytes file;
    // Group 1: one NPC with head3 and its pairs.
    file.u32(1).u8(0x11).u16(0x2233).u8(0x44).u32(0x01020304).u32(0x05060708).u32(9).u32(10);
    // After the two texts come three lists, each with a u32 count: merchant items as byte pairs,
    // where 0x0A 0x0B reads as 0x0B0A, then the offered quests {7} and the finished quests {8, 9}.
    file.text("Ann").text("hi").u32(2).u8(0x0A).u8(0x0B).u8(0x0C).u8(0x0D).u32(1).u16(7).u32(2).u16(8).u16(9);
    // Group 2: one gatekeeper with its three destinations (floats 1.5, -2 and 0.25).
    file.u32(1).u8(0x21).u16(0x2122).u32(1).u32(2).u32(3).u32(4).text("Gus").text("");
    for (std::uint16_t id = 1; id <= 3; ++id)
        file.u16(id).u32(0x3FC00000).u32(0xC0000000).u32(0x3E800000).text(id == 2 ? "gate" : "").u32(40 + id);
    // The gatekeeper's offered and finished quests, both empty; a group 2 record stores no
    // merchant list.
    file.u32(0).u32(0);
    for (int group = 3; group <= 13; ++group)
        file.u32(0);
    // Item quest links: only item 5 has lists.
    for (std::uint32_t item = 0; item <= 0xFFFF; ++item)
    {
        if (item == 5)
            file.u32(1).u16(1).u32(2).u16(2).u16(3);
        else
            file.u32(0).u32(0);
    }
    // One quest: its fixed block holds the bytes 1..87, its first result 0xA0..0xC0.
    file.u32(1).u16(0x0101).text("T").text("B").run(1, 87);
    // 33 bytes make up a result before its text: 22 ahead of the reward items, 9 for the three
    // items and 2 for the next quest.
    file.run(0xA0, 33).text("r");
    for (int result = 1; result < 6; ++result)
        file.zeros(33).text("");
    file.text("1").text("").text("3").text("4");

    const NpcQuestData data = ParseNpcQuestFile(file.bytes, false);

    NpcRecord ann;
    ann.type = 0x11;
    ann.number = 0x2233;
    ann.kind = 0x44;
    ann.values = {0x01020304, 0x05060708, 9, 10};
    ann.name = u"Ann";
    ann.greeting = u"hi";
    ann.merchantItems = {0x0B0A, 0x0D0C};
    ann.offeredQuests = {7};
    ann.finishedQuests = {8, 9};
    NpcRecord gus;
    gus.type = 0x21;
    gus.number = 0x2122;
    gus.values = {1, 2, 3, 4};
    gus.name = u"Gus";
    gus.destinations = {{1, 1.5f, -2.0f, 0.25f, u"", 41}, {2, 1.5f, -2.0f, 0.25f, u"gate", 42},
                        {3, 1.5f, -2.0f, 0.25f, u"", 43}};
    // Item 5 is the sole link expected, as ids with two empty lists are not stored.
    EXPECT_EQ(data.npcs, (std::map<std::uint32_t, NpcRecord>{{1u << 16 | 1, ann}, {2u << 16 | 1, gus}}));
    EXPECT_EQ(data.itemQuestLinks, (std::map<std::uint16_t, ItemQuestLink>{{5, {5, {1}, {2, 3}}}}));

    QuestRecord quest;
    quest.questId = 0x0101;
    quest.title = u"T";
    quest.summary = u"B";
    // The byte at offset n of the fixed block is n + 1, so an expected value tells its place:
    // maxLevel at offset 2 is 0x0403 and dword30 at offset 30 is 0x2221201F.
    quest.minLevel = 0x0201;
    quest.maxLevel = 0x0403;
    quest.audienceRule = 5;
    quest.minGrade = 6;
    quest.sexAllowed0 = 7;
    quest.sexAllowed1 = 8;
    quest.jobs = {9, 10, 11, 12, 13, 14};
    quest.prerequisite1 = 0x100F;
    quest.prerequisite2 = 0x1211;
    quest.byte18 = 0x13;
    quest.byte19 = 0x14;
    quest.byte20 = 0x15;
    quest.prerequisite3 = 0x1716;
    quest.partyFlags = {0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E};
    quest.dword30 = 0x2221201F;
    quest.dword34 = 0x26252423;
    quest.dword38 = 0x2A292827;
    quest.dword42 = 0x2E2D2C2B;
    quest.dword46 = 0x3231302F;
    quest.startKind = 0x33;
    quest.startNpcType = 0x34;
    quest.startNpcNumber = 0x3635;
    quest.startItemType = 0x37;
    quest.startItemNumber = 0x38;
    quest.startItems = {QuestItem{0x39, 0x3A, 0x3B}, {0x3C, 0x3D, 0x3E}, {0x3F, 0x40, 0x41}};
    quest.completionKind = 0x42;
    quest.endNpcType = 0x43;
    quest.endNpcNumber = 0x4544;
    quest.requiredItems = {QuestItem{0x46, 0x47, 0x48}, {0x49, 0x4A, 0x4B}, {0x4C, 0x4D, 0x4E}};
    quest.killGoal = 0x4F;
    quest.killTarget1 = 0x5150;
    quest.killCount1 = 0x52;
    quest.killTarget2 = 0x5453;
    quest.killCount2 = 0x55;
    quest.trackItems = 0x56;
    quest.hideRewards = 0x57;
    QuestResult& first = quest.results[0];
    // The result bytes count up from 0xA0 in the same way: offsets 9 and 10 hold 0xA9 and 0xAA, so
    // word9 is 0xAAA9.
    first.progressKind = 0xA1A0;
    first.progressCount = 0xA2;
    first.itemCount = 0xA3;
    first.title = 0xA4;
    first.experience = 0xA8A7A6A5;
    first.word9 = 0xAAA9;
    first.word11 = 0xACAB;
    first.byte13 = 0xAD;
    first.dword14 = 0xB1B0AFAE;
    first.dword18 = 0xB5B4B3B2;
    first.rewardItems = {QuestItem{0xB6, 0xB7, 0xB8}, {0xB9, 0xBA, 0xBB}, {0xBC, 0xBD, 0xBE}};
    first.nextQuest = 0xC0BF;
    first.text = u"r";
    quest.npcTexts = {u"1", u"", u"3", u"4"};
    ASSERT_EQ(data.quests.size(), 1u);
    EXPECT_EQ(data.quests[0], quest);
    EXPECT_TRUE(data.loadWarning.empty());
}

TEST(NpcQuestFile, DamageKeepsWhatWasReadAndNamesThePhase)
{
    const std::vector<std::uint8_t> whole = fixtures::WriteNpcQuestFile(Sample(12));
    NpcQuestData npcsOnly = Sample(0);
    npcsOnly.itemQuestLinks.clear();
    // Leaves the length of the NPC section: without links each of the 65536 items takes two zero
    // counts, 8 bytes, and the quest count takes 4.
    const std::size_t npcSection = fixtures::WriteNpcQuestFile(npcsOnly).size() - 65536 * 8 - 4;
    // Quest 10 starts where a file of 9 quests ends; cut inside its 6-byte title.
    const std::size_t quest10 = fixtures::WriteNpcQuestFile(Sample(9)).size();

    // In the first case the cut leaves the 2-byte id, the 4-byte length and two title bytes. The
    // failed read does not move the cursor, so the offset reported is quest10 + 6.
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::size_t npcs, links, quests;
        std::string warning;
    } cases[] = {
        {"cut in quest 10", std::vector<std::uint8_t>(whole.begin(), whole.begin() + quest10 + 8), 7, 3, 9,
         "Truncated NpcQuest.KData in quests at byte " + std::to_string(quest10 + 6) +
             " (7 NPCs, 9 quests kept)"},
        {"cut after the NPCs", std::vector<std::uint8_t>(whole.begin(), whole.begin() + npcSection), 7, 0, 0,
         "Truncated NpcQuest.KData in item quest links at byte " + std::to_string(npcSection) +
             " (7 NPCs, 0 quests kept)"},
        {"group count over its limit",
         {0, 0, 1, 0},
         0,
         0,
         0,
         "NpcQuest.KData count exceeds its original limit in NPC groups at byte 4 (0 NPCs, 0 quests kept)"},
        {"group count over the bytes left",
         {5, 0, 0, 0, 1, 2},
         0,
         0,
         0,
         "Truncated NpcQuest.KData in NPC groups at byte 4 (0 NPCs, 0 quests kept)"},
    };
    for (const auto& c : cases)
    {
        const NpcQuestData data = ParseNpcQuestFile(c.bytes, true);
        EXPECT_EQ(data.npcs.size(), c.npcs) << c.name;
        EXPECT_EQ(data.itemQuestLinks.size(), c.links) << c.name;
        EXPECT_EQ(data.quests.size(), c.quests) << c.name;
        EXPECT_EQ(data.loadWarning, c.warning) << c.name;
        // Strict mode throws the bare error, which is the warning up to its first " in ".
        EXPECT_EQ(ErrorOf([&] { ParseNpcQuestFile(c.bytes, false); }),
                  c.warning.substr(0, c.warning.find(" in ")))
            << c.name;
    }

    // Empty groups are skipped; a list whose count outruns the file is refused before it is
    // sized.
    std::vector<std::uint8_t> emptyGroups(13 * 4, 0);
    // The 13 zero counts fill 52 bytes and the list count 0x7FFFFFFF takes 4 more, hence byte 56
    // in the warning.
    emptyGroups.insert(emptyGroups.end(), {0xFF, 0xFF, 0xFF, 0x7F});
    const NpcQuestData data = ParseNpcQuestFile(emptyGroups, true);
    EXPECT_TRUE(data.npcs.empty());
    EXPECT_EQ(data.loadWarning,
              "Truncated NpcQuest.KData in item quest links at byte 56 (0 NPCs, 0 quests kept)");
}

TEST(NpcQuestFile, UndecodableTextsEndTheParse)
{
    // A code page the converter cannot use turns every non-empty text into nothing.
    SetGameCodePage(3);
    // Byte 34 follows from the first NPC: 4 for the group count, 4 for type, number and flag, 16
    // for the values, 4 for the text length and 6 for "npc B1", which is consumed before decoding
    // fails.
    const NpcQuestData data = ParseNpcQuestFile(fixtures::WriteNpcQuestFile(Sample()), true);
    const std::vector<std::uint8_t> plate = fixtures::WriteMonsterTableFile({{"Orc", 0, 0, 0}});
    const std::string monsterError = ErrorOf([&] { ReadMonsterNameplates(plate, true); });
    // Put back before the checks, since the setting outlasts this test.
    SetGameCodePage(0);
    EXPECT_TRUE(data.npcs.empty());
    EXPECT_EQ(data.loadWarning,
              "Cannot decode NpcQuest.KData text in NPC groups at byte 34 (0 NPCs, 0 quests kept)");
    EXPECT_EQ(monsterError, "Cannot convert the original monster name");
}

TEST_F(NpcQuestFiles, LoaderErrorsCookedTableAndDamageLog)
{
    EXPECT_EQ(ErrorOf([&] { LoadNpcQuestData(*data()); }), "file is missing");
    std::vector<std::uint8_t> file = enciphered(fixtures::WriteNpcQuestFile(Sample()));
    // One flipped bit in the enciphered file has to fail at the checksum; envelope errors are
    // thrown even though the loader parses tolerantly.
    file[200] ^= 0x10;
    put("NPC\\NpcQuest.KData", file);
    EXPECT_EQ(ErrorOf([&] { LoadNpcQuestData(*data()); }), "KData CRC32 verification failed");

    const std::vector<std::uint8_t> whole = fixtures::WriteNpcQuestFile(Sample());
    // Stored without the envelope this time. Dropping three bytes cuts into the last text of the
    // third quest, so two quests are kept.
    put("NPC\\NpcQuest.KData", std::vector<std::uint8_t>(whole.begin(), whole.end() - 3));
    const std::string log =
        SessionLogOf([&] { return std::to_string(LoadNpcQuestData(*data()).quests.size()); });
    EXPECT_THAT(
        log, HasSubstr("original table NPC\\NpcQuest.KData is damaged: Truncated NpcQuest.KData in quests"));
    EXPECT_THAT(log, ::testing::EndsWith("|2"));

    // The damaged KData file is still in the folder, so the empty result shows that the cooked
    // table is preferred.
    put("tables\\npcq.ntbl", cooked_writer::WriteCookedNpcQuests(cooked::CookedNpcQuestsT{}));
    const NpcQuestData cooked = LoadNpcQuestData(*data());
    EXPECT_TRUE(cooked.npcs.empty());
    EXPECT_TRUE(cooked.quests.empty());
    // A cooked table that cannot be read is an error and does not fall back to the KData file.
    put("tables\\npcq.ntbl", {9, 9});
    EXPECT_THAT(ErrorOf([&] { LoadNpcQuestData(*data()); }), HasSubstr("NTBL"));
}

} // namespace
} // namespace native
