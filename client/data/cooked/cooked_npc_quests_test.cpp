/*
 * Builds NPC and quest tables from FlatBuffers objects, writes them through the cooked writer and
 * reads them back. One test compares the records of a full table; the other spoils one thing at a
 * time and matches the exact error text. Most numbers encode the field they were stored in, so a
 * wrong mapping in the reader shows which attribute it took. The full table also holds a nearly
 * empty NPC and a second quest, which cover optional parts and the lookups.
 */
#include "client/data/cooked/cooked_npc_quests.h"
#include "client/data/cooked/cooked_npc_quests_generated.h"
#include "client/data/cooked/cooked_test_support.h"
#include "tools/cooked/cooked_writer.h"

#include <gtest/gtest.h>

#include <bit>

namespace native
{
namespace
{

using testing_support::Bytes;
using testing_support::ErrorText;

// With first = 10 the items are {10, 11, 12}, {13, 0, 0} and {0, 0, 14}. The three differ, so a
// reader that repeats an item or swaps its bytes fails.
std::vector<cooked::CookedQuestItem> QuestItems(std::uint8_t first)
{
    return {cooked::CookedQuestItem(first, first + 1, first + 2), cooked::CookedQuestItem(first + 3, 0, 0),
            cooked::CookedQuestItem(0, 0, first + 4)};
}

// Numbers follow the field: attrN holds 100 + N in a byte, 1000 + N in a 16-bit field and 100000 +
// N in a 32-bit field. A 1034 in the record therefore came from attr34. Keep to this when adding a
// field.
std::unique_ptr<cooked::CookedQuestT> FullQuest()
{
    auto q = std::make_unique<cooked::CookedQuestT>();
    q->attr0 = 100000;
    q->startItems = QuestItems(10);
    q->attr2 = 102;
    q->attr3 = 103;
    q->attr4 = 104;
    q->attr5 = 105;
    // The empty third text checks that an empty string keeps its place instead of being skipped or
    // refused.
    q->npcTexts = {"t0", "t1", "", "t3"};
    q->attr7 = 1007;
    q->attr8 = 108;
    q->attr9 = 1009;
    q->attr10 = 110;
    q->attr11 = 111;
    // Six is the count the reader demands. The results use the same number scheme, starting from
    // 200, 2000 and 200000.
    for (int i = 0; i < 6; ++i)
    {
        auto r = std::make_unique<cooked::CookedQuestResultT>();
        r->attr0 = 200;
        // Only this field takes in the index, so result 5 holds 2001 + 5 = 2006 and can be told
        // apart from the others.
        r->attr1 = static_cast<std::int16_t>(2001 + i);
        r->attr2 = 200002;
        r->text = "result";
        r->attr4 = 204;
        r->attr5 = 205;
        r->attr6 = 200006;
        r->rewardItems = QuestItems(50);
        r->attr8 = 2008;
        r->attr9 = 2009;
        r->attr10 = 2010;
        r->attr11 = 200011;
        r->attr12 = 212;
        q->results.push_back(std::move(r));
    }
    q->name = "Title";
    q->attr14 = 100014;
    q->attr15 = 1015;
    q->attr16 = 1016;
    q->attr17 = 1017;
    q->attr18 = 1018;
    q->attr19 = 119;
    q->attr20 = 120;
    q->attr21 = 121;
    q->attr22 = 122;
    q->jobs = {1, 2, 3, 4, 5, 6};
    q->attr24 = 124;
    q->attr25 = 125;
    q->attr26 = 126;
    q->attr27 = 127;
    q->attr28 = 128;
    q->attr29 = 129;
    q->attr30 = 1030;
    q->partyFlags = {1, 0, 1, 0, 1, 0, 1};
    q->requiredItems = QuestItems(30);
    q->attr33 = 100033;
    q->attr34 = 1034;
    q->attr35 = 135;
    q->attr36 = 1036;
    q->text37 = "Second";
    q->attr38 = 100038;
    q->attr39 = 100039;
    q->attr40 = 1040;
    return q;
}

// Leaves everything but the key at its default, so the lists and destinations are absent from the
// written NPC.
std::unique_ptr<cooked::CookedNpcT> Npc(std::uint32_t key)
{
    auto npc = std::make_unique<cooked::CookedNpcT>();
    npc->key = key;
    return npc;
}

cooked::CookedNpcQuestsT Table()
{
    cooked::CookedNpcQuestsT table;
    table.text = Bytes("warning");
    auto npc = std::make_unique<cooked::CookedNpcT>();
    npc->attr0 = 100000;
    npc->list1 = {7, 8};
    npc->attr2 = 2;
    npc->name = "Gatekeeper";
    npc->attr4 = 1004;
    npc->attr5 = 100005;
    npc->attr6 = 100006;
    npc->attr7 = 100007;
    npc->list8 = {5};
    // The key has 2 in its upper and 1 in its lower 16 bits, while attr4 holds 1004, so the test
    // can tell the map key from the stored number.
    npc->key = 0x00020001;
    npc->text10 = "Hello";
    auto destination = std::make_unique<cooked::CookedNpcTextT>();
    destination->text = Bytes("Port \xC3\xA9");
    destination->attr1 = 3001;
    // The coordinates go into int fields as raw float bits. attr4 holds z (3.5) and attr5 holds y
    // (2.5), so a reader that takes them in number order fails.
    destination->attr2 = std::bit_cast<std::int32_t>(1.5f);
    destination->attr3 = 300003;
    destination->attr4 = std::bit_cast<std::int32_t>(3.5f);
    destination->attr5 = std::bit_cast<std::int32_t>(2.5f);
    npc->texts.push_back(std::move(destination));
    npc->attr12 = 112;
    npc->list13 = {0x0102};
    table.npcs.push_back(std::move(npc));
    // Added last but with the smaller key, so it must come first in the map.
    table.npcs.push_back(Npc(1));

    auto link = std::make_unique<cooked::CookedItemQuestLinkT>();
    link->key = 0x1234;
    link->first = {1, 2};
    link->second = {3};
    table.itemQuestLinks.push_back(std::move(link));

    table.quests.push_back(FullQuest());
    table.quests.push_back(FullQuest());
    // Only this id differs from the first quest, which lets the test tell a lookup by position
    // from one by stored id.
    table.quests.back()->attr18 = 77;
    return table;
}

TEST(CookedNpcQuestsTest, FillsNpcsLinksAndQuests)
{
    const NpcQuestData data = ReadCookedNpcQuests(cooked_writer::WriteCookedNpcQuests(Table()));
    EXPECT_EQ(data.loadWarning, "warning");

    ASSERT_EQ(data.npcs.size(), 2u);
    EXPECT_EQ(data.npcs.begin()->first, 1u);
    const NpcRecord& n = data.npcs.at(0x00020001);
    EXPECT_EQ(n.type, 2);
    EXPECT_EQ(n.number, 1004);
    EXPECT_EQ(n.kind, 112);
    EXPECT_EQ(n.values, (std::array<std::uint32_t, 4>{100006, 100000, 100007, 100005}));
    EXPECT_EQ(n.name, u"Gatekeeper");
    EXPECT_EQ(n.greeting, u"Hello");
    EXPECT_EQ(n.merchantItems, std::vector<std::uint16_t>{0x0102});
    ASSERT_EQ(n.destinations.size(), 1u);
    EXPECT_EQ(n.destinations[0], (GatekeeperDestination{3001, 1.5f, 2.5f, 3.5f, u"Port \u00E9", 300003}));
    EXPECT_EQ(n.offeredQuests, std::vector<std::uint16_t>{5});
    EXPECT_EQ(n.finishedQuests, (std::vector<std::uint16_t>{7, 8}));
    EXPECT_TRUE(data.npcs.at(1).destinations.empty());

    ASSERT_EQ(data.itemQuestLinks.size(), 1u);
    EXPECT_EQ(data.itemQuestLinks.at(0x1234), (ItemQuestLink{0x1234, {1, 2}, {3}}));

    // Comparing addresses proves that the lookup returns the stored record and not a copy. The
    // pair 2 and 1 finds key 0x00020001, 0 and 1 finds key 1, and 14 and 1 finds nothing.
    EXPECT_EQ(data.npc(2, 1), &n);
    EXPECT_EQ(data.npc(0, 1), &data.npcs.at(1));
    EXPECT_EQ(data.npc(14, 1), nullptr);

    ASSERT_EQ(data.quests.size(), 2u);
    // Quest ids start at 1, so with two quests both 0 and 3 lie just outside the range and give
    // null.
    EXPECT_EQ(data.quest(0), nullptr);
    EXPECT_EQ(data.quest(3), nullptr);
    EXPECT_EQ(data.quest(2)->questId, 77); // quest id 2 is the second element, whatever it stores
    const QuestRecord& q = *data.quest(1);
    EXPECT_EQ(q.questId, 1018);
    EXPECT_EQ(q.title, u"Title");
    EXPECT_EQ(q.summary, u"Second");
    EXPECT_EQ(q.minLevel, 1016);
    EXPECT_EQ(q.maxLevel, 1034);
    // std::array deduces a single element type, so this compiles only while all four fields are
    // std::uint8_t.
    EXPECT_EQ((std::array{q.audienceRule, q.minGrade, q.sexAllowed0, q.sexAllowed1}),
              (std::array<std::uint8_t, 4>{108, 128, 124, 129}));
    EXPECT_EQ(q.jobs, (std::array<std::uint8_t, 6>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(q.prerequisite1, 1017);
    EXPECT_EQ(q.prerequisite2, 1040);
    EXPECT_EQ((std::array{q.byte18, q.byte19, q.byte20}), (std::array<std::uint8_t, 3>{122, 135, 102}));
    EXPECT_EQ(q.prerequisite3, 1015);
    EXPECT_EQ(q.partyFlags, (std::array<std::uint8_t, 7>{1, 0, 1, 0, 1, 0, 1}));
    EXPECT_EQ((std::array{q.dword30, q.dword34, q.dword38, q.dword42, q.dword46}),
              (std::array<std::uint32_t, 5>{100038, 100014, 100033, 100000, 100039}));
    EXPECT_EQ((std::array{q.startKind, q.startNpcType}), (std::array<std::uint8_t, 2>{111, 127}));
    EXPECT_EQ(q.startNpcNumber, 1030);
    EXPECT_EQ((std::array{q.startItemType, q.startItemNumber}), (std::array<std::uint8_t, 2>{110, 121}));
    EXPECT_EQ(q.startItems,
              (std::array<QuestItem, 3>{QuestItem{10, 11, 12}, QuestItem{13, 0, 0}, QuestItem{0, 0, 14}}));
    EXPECT_EQ((std::array{q.completionKind, q.endNpcType}), (std::array<std::uint8_t, 2>{120, 105}));
    EXPECT_EQ(q.endNpcNumber, 1007);
    EXPECT_EQ(q.requiredItems[0], (QuestItem{30, 31, 32}));
    EXPECT_EQ(q.killGoal, 104);
    EXPECT_EQ(q.killTarget1, 1009);
    EXPECT_EQ(q.killCount1, 119);
    EXPECT_EQ(q.killTarget2, 1036);
    EXPECT_EQ((std::array{q.killCount2, q.trackItems, q.hideRewards}), (std::array<std::uint8_t, 3>{126, 125, 103}));
    EXPECT_EQ(q.npcTexts, (std::array<std::u16string, 4>{u"t0", u"t1", u"", u"t3"}));

    // Checking the last result catches a loop that stops early or fills each slot from the first
    // element.
    const QuestResult& r = q.results[5];
    EXPECT_EQ(r.progressKind, 2006);
    EXPECT_EQ((std::array{r.progressCount, r.itemCount, r.title}), (std::array<std::uint8_t, 3>{200, 205, 212}));
    EXPECT_EQ(r.experience, 200002u);
    EXPECT_EQ(r.word9, 2009);
    EXPECT_EQ(r.word11, 2010);
    EXPECT_EQ(r.byte13, 204);
    EXPECT_EQ(r.dword14, 200006u);
    EXPECT_EQ(r.dword18, 200011u);
    EXPECT_EQ(r.rewardItems[0], (QuestItem{50, 51, 52}));
    EXPECT_EQ(r.nextQuest, 2008);
    EXPECT_EQ(r.text, u"result");
}

TEST(CookedNpcQuestsTest, RefusesMalformedTables)
{
    // The table holds one full quest and nothing else. Its NPCs and links are written as empty
    // vectors, which the reader accepts, so it gets as far as the quest.
    auto withQuest = [](auto change)
    {
        cooked::CookedNpcQuestsT table;
        table.quests.push_back(FullQuest());
        change(*table.quests.back());
        return cooked_writer::WriteCookedNpcQuests(table);
    };
    // Starts from the full table, for faults that need an NPC or a link to spoil.
    auto withTable = [](auto change)
    {
        cooked::CookedNpcQuestsT table = Table();
        change(table);
        return cooked_writer::WriteCookedNpcQuests(table);
    };
    // The number in the writer's second argument picks the root vector to leave out; the rest are
    // written empty, so {2} passes NPCs and links before quests fail. Clearing a vector inside a
    // quest also leaves it absent: results and NPC texts then count as missing, while party flags
    // and reward items report a wrong length, because their readers use one error for both. Two
    // NPCs with key 0 collide like any other repeated key.
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* text;
    } cases[] = {
        {"no NPCs", cooked_writer::WriteCookedNpcQuests({}, {{}, {3}}), "NTBL NPCs missing"},
        {"empty NPCs, no links", cooked_writer::WriteCookedNpcQuests({}, {{}, {1}}),
         "NTBL item quest links missing"},
        {"no quests", cooked_writer::WriteCookedNpcQuests({}, {{}, {2}}), "NTBL quests missing"},
        {"two NPCs without key",
         withTable([](auto& t) { t.npcs.push_back(Npc(0)), t.npcs.push_back(Npc(0)); }),
         "NTBL duplicate NPC key"},
        {"repeated link",
         withTable(
             [](auto& t) {
                 // The copy keeps the key 0x1234, so the reader's second insert fails.
                 t.itemQuestLinks.push_back(
                     std::make_unique<cooked::CookedItemQuestLinkT>(*t.itemQuestLinks[0]));
             }),
         "NTBL duplicate item quest link"},
        {"five jobs", withQuest([](auto& q) { q.jobs.pop_back(); }), "NTBL quest jobs has the wrong length"},
        {"no party flags", withQuest([](auto& q) { q.partyFlags.clear(); }),
         "NTBL quest party flags has the wrong length"},
        {"two start items", withQuest([](auto& q) { q.startItems.pop_back(); }),
         "NTBL quest start items has the wrong length"},
        {"four required items", withQuest([](auto& q) { q.requiredItems.push_back({}); }),
         "NTBL quest required items has the wrong length"},
        {"five results", withQuest([](auto& q) { q.results.pop_back(); }),
         "NTBL quest results have the wrong length"},
        {"no results", withQuest([](auto& q) { q.results.clear(); }), "NTBL quest results missing"},
        {"a result without reward items", withQuest([](auto& q) { q.results[3]->rewardItems.clear(); }),
         "NTBL quest reward items has the wrong length"},
        {"three NPC texts", withQuest([](auto& q) { q.npcTexts.pop_back(); }),
         "NTBL quest NPC texts have the wrong length"},
        {"no NPC texts", withQuest([](auto& q) { q.npcTexts.clear(); }), "NTBL quest NPC texts missing"},
        {"bad destination text", withTable([](auto& t) { t.npcs[0]->texts[0]->text = Bytes("\xC3\x28"); }),
         "NTBL invalid UTF-8 text"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ErrorText([&] { ReadCookedNpcQuests(c.bytes); }), c.text) << c.name;
    }
}

} // namespace
} // namespace native
