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

NpcRecord Npc(std::uint32_t group, std::uint32_t number)
{
    NpcRecord npc;
    npc.type = static_cast<std::uint8_t>(number);
    npc.number = static_cast<std::uint16_t>(group * 100 + number);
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
        result.text = i == 5 ? u"last result" : u"";
    }
    quest.npcTexts = {u"a", u"", u"c", u"d"};
    return quest;
}

NpcQuestData Sample(std::size_t questCount = 3)
{
    NpcQuestData data;
    for (const auto& [group, count] : {std::pair{1u, 2u}, {2u, 1u}, {5u, 3u}, {13u, 1u}})
    {
        for (std::uint32_t number = 1; number <= count; ++number)
        {
            data.npcs.emplace(group << 16 | number, Npc(group, number));
        }
    }
    data.itemQuestLinks[0] = {0, {1}, {}};
    data.itemQuestLinks[70] = {70, {}, {2, 3}};
    data.itemQuestLinks[65535] = {65535, {4}, {5}};
    for (std::size_t i = 0; i < questCount; ++i)
    {
        data.quests.push_back(Quest(static_cast<std::uint16_t>(900 + i), static_cast<std::uint16_t>(i)));
    }
    return data;
}

TEST_F(NpcQuestFiles, NpcsLinksAndQuestsRoundTrip)
{
    NpcQuestData written = Sample();
    written.quests[0].maxLevel = 70;
    written.quests[1].maxLevel = 71;
    written.quests[2].maxLevel = 60;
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
    EXPECT_EQ(data.npc(14, 1), nullptr);
    EXPECT_EQ(data.npc(1, 0), nullptr);
    EXPECT_EQ(data.npc(1, 3), nullptr);
    EXPECT_EQ(data.quest(0), nullptr);
    EXPECT_EQ(data.quest(4), nullptr);
    ASSERT_NE(data.quest(3), nullptr);
    EXPECT_EQ(data.quest(3)->questId, 902) << "ids are positions, whatever is stored";
}

TEST(NpcQuestFile, DamageKeepsWhatWasReadAndNamesThePhase)
{
    const std::vector<std::uint8_t> whole = fixtures::WriteNpcQuestFile(Sample(12));
    NpcQuestData npcsOnly = Sample(0);
    npcsOnly.itemQuestLinks.clear();
    const std::size_t npcSection = fixtures::WriteNpcQuestFile(npcsOnly).size() - 65536 * 8 - 4;
    // Quest 10 starts where a file of 9 quests ends; cut inside its 6-byte title.
    const std::size_t quest10 = fixtures::WriteNpcQuestFile(Sample(9)).size();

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
        EXPECT_EQ(ErrorOf([&] { ParseNpcQuestFile(c.bytes, false); }),
                  c.warning.substr(0, c.warning.find(" in ")))
            << c.name;
    }

    // Empty groups are skipped; a list whose count outruns the file is refused before it is
    // sized.
    std::vector<std::uint8_t> emptyGroups(13 * 4, 0);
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
    const NpcQuestData data = ParseNpcQuestFile(fixtures::WriteNpcQuestFile(Sample()), true);
    const std::vector<std::uint8_t> plate = fixtures::WriteMonsterTableFile({{"Orc", 0, 0, 0}});
    const std::string monsterError = ErrorOf([&] { ReadMonsterNameplates(plate, true); });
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
    file[200] ^= 0x10;
    put("NPC\\NpcQuest.KData", file);
    EXPECT_EQ(ErrorOf([&] { LoadNpcQuestData(*data()); }), "KData CRC32 verification failed");

    const std::vector<std::uint8_t> whole = fixtures::WriteNpcQuestFile(Sample());
    put("NPC\\NpcQuest.KData", std::vector<std::uint8_t>(whole.begin(), whole.end() - 3));
    const std::string log =
        SessionLogOf([&] { return std::to_string(LoadNpcQuestData(*data()).quests.size()); });
    EXPECT_THAT(
        log, HasSubstr("original table NPC\\NpcQuest.KData is damaged: Truncated NpcQuest.KData in quests"));
    EXPECT_THAT(log, ::testing::EndsWith("|2"));

    put("tables\\npcq.ntbl", cooked_writer::WriteCookedNpcQuests(cooked::CookedNpcQuestsT{}));
    const NpcQuestData cooked = LoadNpcQuestData(*data());
    EXPECT_TRUE(cooked.npcs.empty());
    EXPECT_TRUE(cooked.quests.empty());
    put("tables\\npcq.ntbl", {9, 9});
    EXPECT_THAT(ErrorOf([&] { LoadNpcQuestData(*data()); }), HasSubstr("NTBL"));
}

} // namespace
} // namespace native
