/*
 * Checks the rules behind the quest and service windows as plain functions over data, without a
 * window or a server. The quest tests share a fixture of six identical quests, one NPC, an empty
 * log and empty bags. A test changes just the fields its case turns on, then compares the marker,
 * the button's step, the window text or the log that results. The service tests build raw item
 * records and inventories by hand and check repair prices, packet bytes and window geometry.
 * Inside a test the state carries on from one assertion to the next, so the order of the lines
 * matters.
 */
#include "client/features/quests/quest_rules.h"
#include "client/features/quests/service_rules.h"
#include "client/foundation/client_notices.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// The payload comes in by value, so a braced byte list can stand at the call and be moved into the
// packet.
WorldPacket QuestPacket(std::uint16_t opcode, std::vector<std::uint8_t> payload)
{
    return WorldPacket{opcode, std::move(payload)};
}

// A quest anyone may take at NPC (type 5, number 1) and hand in at the same NPC.
QuestRecord OpenQuest()
{
    QuestRecord quest;
    quest.maxLevel = 99;
    quest.audienceRule = 9;
    quest.sexAllowed0 = quest.sexAllowed1 = 1;
    quest.jobs.fill(1);
    quest.startKind = 1;
    quest.startNpcType = 5;
    quest.startNpcNumber = 1;
    quest.endNpcType = 5;
    quest.endNpcNumber = 1;
    return quest;
}

// GoogleTest builds a new fixture for every test, so what one test does to the quests, log or bags
// does not reach another.
struct QuestRulesFixture : ::testing::Test
{
    NpcQuestData data;
    NpcRecord npc;
    QuestLog log;
    QuestPlayerFacts facts{10, 0, 0, 0, 0, 0};
    AuthoritativeInventory bags;

    void SetUp() override
    {
        npc.type = 5;
        npc.number = 1;
        data.quests.resize(6, OpenQuest());
    }
    // Quest numbers count from one: number 1 is index 0. With the six quests of SetUp only 1 to 6
    // are valid; 0 would wrap to a huge index.
    QuestRecord& quest(std::uint16_t number) { return data.quests[number - 1u]; }
    // Overwrites the four fields it names and leaves the rest of the slot, such as its durability,
    // as it was.
    void hold(std::uint8_t bag, std::uint8_t slot, std::uint8_t type, std::uint8_t number, std::uint8_t count)
    {
        InventoryItem& item = bags.groups[bag][slot];
        item.type = type;
        item.typeId = number;
        item.count = count;
        item.occupied = true;
    }
    // Walks the 48 slots of bags 1 and 2 in order, frees the first leaveFree of them and puts an
    // item in the others. With 2, slots 0 and 1 of bag 1 are free and 46 are taken. A later call
    // with 1 fills slot 1 again, so calls can follow each other.
    void fillBags(std::uint32_t leaveFree)
    {
        std::uint32_t left = leaveFree;
        for (std::uint8_t bag = 1; bag <= 2; ++bag)
            for (std::uint8_t slot = 0; slot < 24; ++slot)
                if (left > 0)
                {
                    --left;
                    bags.groups[bag][slot].occupied = false;
                }
                else
                    hold(bag, slot, 40, 1, 1);
    }
};

TEST(QuestText, NumberedMessages)
{
    // The first number replaces <v> and the second the first <b>; a further <b> stays in the text.
    EXPECT_EQ(MessageWithNumber(u"<v> then <b> and <b>", 7, -3), u"7 then -3 and <b>");
    EXPECT_EQ(MessageWithNumber(u"plain", 1, 2), u"plain");
}

TEST_F(QuestRulesFixture, TheLogFollowsTheServersLists)
{
    // After the leading 2 come two entries of seven bytes: 1,0 is quest 1, 5,0 its timer, then
    // three counters. The 3,0 left at the end makes no entry.
    const WorldPacket list = QuestPacket(kOpcodeQuestList, {2, 1, 0, 5, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 3, 0});
    EXPECT_TRUE(log.apply(list));
    EXPECT_TRUE(log.apply(list)); // a second list appends again
    ASSERT_EQ(log.active.size(), 4u);
    EXPECT_EQ(log.active[0], (ActiveQuest{1, 5, {0, 0, 0}}));
    EXPECT_TRUE(log.loaded);
    // Quest 2, counter index 1, value 9. The list was applied twice, so quest 2 stands at
    // positions 1 and 3 and both copies take the value.
    EXPECT_TRUE(log.apply(QuestPacket(kOpcodeQuestCounter, {2, 0, 1, 9})));
    EXPECT_EQ(log.active[1].counters[1], 9);
    EXPECT_EQ(log.active[3].counters[1], 9);
    log.apply(QuestPacket(kOpcodeQuestCounter, {2, 0, 3, 7})); // index above 2: ignored
    EXPECT_EQ(log.active[1].counters, (std::array<std::uint8_t, 3>{0, 9, 0}));
    // A list cut short keeps only its whole entries.
    log.apply(QuestPacket(kOpcodeQuestFinishedList, {3, 4, 0, 1, 6, 0, 0, 7}));
    ASSERT_EQ(log.finished.size(), 2u);
    EXPECT_EQ(log.finished[1], (FinishedQuest{6, 0}));
    log.apply(QuestPacket(kOpcodeQuestForget, {4, 0}));
    ASSERT_EQ(log.finished.size(), 1u);
    EXPECT_FALSE(log.apply(QuestPacket(0x0902, {})));
    const std::uint64_t before = log.revision;
    log.clear();
    EXPECT_TRUE(log.active.empty());
    EXPECT_FALSE(log.loaded);
    EXPECT_GT(log.revision, before);
}

TEST_F(QuestRulesFixture, AcceptAndCompleteMoveQuestsBetweenTheLists)
{
    quest(2).dword30 = 0x10078; // its timer starts at the low half
    // Accepting a quest must also drop its old finished entry, or it would stand in both lists.
    log.finished.push_back({2, 1});
    log.accept(2, &quest(2));
    EXPECT_TRUE(log.finished.empty());
    ASSERT_EQ(log.active.size(), 1u);
    EXPECT_EQ(log.active[0].timer, 0x78);
    QuestCompletion done;
    done.quest = 2;
    done.success = true;
    log.complete(done, &quest(2));
    EXPECT_TRUE(log.active.empty());
    EXPECT_EQ(log.finished, (std::vector<FinishedQuest>{{2, 1}}));
    // A repeatable quest leaves no finished entry, so it can be offered again.
    quest(2).dword34 = 1;
    // The quest is no longer active here, but its entry from the first completion is still in the
    // finished list; this call has to remove it.
    log.complete(done, &quest(2));
    EXPECT_TRUE(log.finished.empty());
    ASSERT_TRUE(log.lastCompletion);
}

// The active quests' required items with a count, each key once, in quest order; a quest the
// data does not know and a finished quest ask for nothing, and without data nothing is wanted.
TEST_F(QuestRulesFixture, WantedItemTypesComeFromTheActiveQuestsRequiredItems)
{
    quest(1).requiredItems = {{{3, 7, 2}, {3, 8, 0}, {0x2C, 1, 1}}};
    quest(2).requiredItems = {{{0x2C, 1, 5}, {1, 0, 1}, {0, 0, 0}}};
    quest(4).requiredItems = {{{9, 9, 9}, {0, 0, 0}, {0, 0, 0}}};
    log.active.push_back({2});
    log.active.push_back({1});
    log.active.push_back({40});
    log.finished.push_back({4, 1});
    // The keys are type times 256 plus number. Quest 2 was accepted first and gives 0x2C01 and
    // 0x0100; quest 1 adds 0x0307, while its second item has count 0 and its third repeats 0x2C01.
    EXPECT_EQ(QuestWantedItemTypes(log, &data), (std::vector<std::uint16_t>{0x2C01, 0x0100, 0x0307}));
    EXPECT_TRUE(QuestWantedItemTypes(log, nullptr).empty());
}

TEST_F(QuestRulesFixture, PrerequisitesNeedASuccessfulFinish)
{
    quest(3).prerequisite3 = static_cast<std::uint16_t>(-4); // negative: none
    EXPECT_TRUE(QuestPrerequisitesMet(log, quest(3)));
    quest(3).prerequisite1 = 1;
    EXPECT_FALSE(QuestPrerequisitesMet(log, quest(3)));
    // A failed finish does not count, and it does not block either: the successful entry added
    // next satisfies the rule beside it.
    log.finished.push_back({1, 0});
    EXPECT_FALSE(QuestPrerequisitesMet(log, quest(3)));
    log.finished.push_back({1, 1});
    EXPECT_TRUE(QuestPrerequisitesMet(log, quest(3)));
}

TEST_F(QuestRulesFixture, MarkersPreferAReadyHandIn)
{
    npc.offeredQuests = {2};
    EXPECT_EQ(NpcQuestMarker(data, npc, log, facts, bags), 2);
    facts.level = 120; // above the quest's levels
    EXPECT_EQ(NpcQuestMarker(data, npc, log, facts, bags), 0);
    facts.level = 10;
    // A hand-in ready at this NPC marks 1 although a new quest is offered too.
    npc.finishedQuests = {1};
    log.active.push_back({1, 0, {}});
    EXPECT_EQ(NpcQuestMarker(data, npc, log, facts, bags), 1);
    // Items missing: 5; held: 1.
    quest(1).completionKind = 1;
    quest(1).requiredItems[0] = {3, 2, 4};
    EXPECT_EQ(NpcQuestMarker(data, npc, log, facts, bags), 5);
    // Stacks add up across bags: 2 in bag 1 and 2 in bag 4 reach the 4 that are asked for.
    hold(1, 0, 3, 2, 2);
    hold(4, 7, 3, 2, 2);
    EXPECT_EQ(NpcQuestMarker(data, npc, log, facts, bags), 1);
    // The offered quest under way: 3.
    npc.finishedQuests.clear();
    log.active.push_back({2, 0, {}});
    EXPECT_EQ(NpcQuestMarker(data, npc, log, facts, bags), 3);
}

TEST_F(QuestRulesFixture, MarkersSkipABranchAlreadyTaken)
{
    // Quest 1 leads to 2 or 3; 3 was finished, so 2 is not offered.
    quest(1).results[0].nextQuest = 2;
    quest(1).results[1].nextQuest = 3;
    quest(2).prerequisite1 = 1;
    log.finished = {{1, 1}, {3, 1}};
    npc.offeredQuests = {2};
    EXPECT_EQ(NpcQuestMarker(data, npc, log, facts, bags), 0);
    // The quest button does not skip it.
    const QuestStep step = NpcQuestStep(data, npc, log, facts, bags);
    // The step asks to show a kind 1 window for quest 2 and has nothing to hand in.
    EXPECT_EQ(step, (QuestStep{1, 2, 0, true, 0, false, false}));
}

TEST_F(QuestRulesFixture, TheQuestButtonHandsInOrSaysTheBagsAreFull)
{
    npc.finishedQuests = {4};
    log.active.push_back({4, 0, {}});
    // The same two rewards go into every result, so the check needs two free slots whichever
    // result is looked at.
    for (QuestResult& result : quest(4).results)
        result.rewardItems = {{{7, 1, 1}, {7, 2, 1}, {0, 0, 0}}};
    fillBags(2);
    EXPECT_EQ(NpcQuestStep(data, npc, log, facts, bags), (QuestStep{0, 0, 0, false, 4, true, false}));
    // Bag level 0: bags 1 and 2 are usable; one free slot is too few for two items.
    fillBags(1);
    EXPECT_TRUE(NpcQuestStep(data, npc, log, facts, bags).bagsFull);
    // A kill quest not yet done elsewhere tells so instead of offering.
    quest(4).completionKind = 2;
    quest(4).killCount1 = 3;
    quest(4).startNpcType = 6;
    quest(4).startNpcNumber = 2;
    npc.offeredQuests = {5};
    EXPECT_EQ(NpcQuestStep(data, npc, log, facts, bags), (QuestStep{3, 4, 6, true, 0, false, false}));
}

TEST_F(QuestRulesFixture, StartItemsNeedFreeSlots)
{
    quest(1).startItems = {{{9, 1, 1}, {9, 2, 1}, {0, 0, 0}}};
    fillBags(1);
    EXPECT_FALSE(StartItemsFit(bags, quest(1)));
    fillBags(2);
    EXPECT_TRUE(StartItemsFit(bags, quest(1)));
    EXPECT_TRUE(StartItemsFit(bags, quest(2))); // no start items
}

TEST_F(QuestRulesFixture, CompletionWindowsAndTheirTexts)
{
    QuestCompletion done;
    done.quest = 1;
    done.resultIndex = 0;
    // A completion without success opens no window, even though the quest is known.
    EXPECT_FALSE(QuestWindowAfterCompletion(done, &quest(1)));
    done.success = true;
    EXPECT_EQ(QuestWindowAfterCompletion(done, &quest(1)), (QuestWindowRecord{3, 1, 0, 0, true}));
    // A follow-up quest turns kind 3 into kind 4 and travels along in the record's fourth field.
    quest(1).results[0].nextQuest = 2;
    EXPECT_EQ(QuestWindowAfterCompletion(done, &quest(1)), (QuestWindowRecord{4, 1, 0, 2, true}));

    quest(1).npcTexts = {u"Offer <b>", u"one", u"two", u"three"};
    quest(1).results[0].text = u"Well done.<br>";
    quest(1).summary = u"Summary";
    // Kind 1 shows the first NPC text with its marks untouched. Kinds 2 and 3 with sub code 0 show
    // the result's text without its closing <br>. Other sub codes of kind 3 choose the summary,
    // another NPC text or nothing.
    EXPECT_EQ(QuestWindowText(quest(1), {1, 1, 0, 0, false}), u"Offer <b>");
    EXPECT_EQ(QuestWindowText(quest(1), {2, 1, 0, 0, false}), u"Well done.");
    EXPECT_EQ(QuestWindowText(quest(1), {3, 1, 0, 0, true}), u"Well done.");
    EXPECT_EQ(QuestWindowText(quest(1), {3, 1, 6, 0, true}), u"Summary");
    EXPECT_EQ(QuestWindowText(quest(1), {3, 1, 4, 0, false}), u"one");
    EXPECT_EQ(QuestWindowText(quest(1), {3, 1, 1, 0, false}), u"");
}

TEST_F(QuestRulesFixture, ProgressLinesCountItemsAndKills)
{
    QuestRecord& tracked = quest(1);
    tracked.trackItems = 1;
    tracked.requiredItems[0] = {3, 2, 4};
    tracked.killTarget1 = 77;
    tracked.killCount1 = 5;
    hold(2, 3, 3, 2, 4);
    ActiveQuest entry{1, 0, {5, 0, 0}};
    // The item line comes before the kill line. Both stand at their goal, 4 of 4 and 5 of 5, and
    // one kill fewer is enough to make the quest undone.
    EXPECT_EQ(QuestProgressLines(tracked, entry, bags),
              (std::vector<QuestProgressLine>{{0, 0x0302, 4, 4}, {1, 77, 5, 5}}));
    EXPECT_TRUE(QuestProgressDone(tracked, entry, bags));
    entry.counters[0] = 4;
    EXPECT_FALSE(QuestProgressDone(tracked, entry, bags));
}

// ---- Services' rules ------------------------------------------------------------------------

ItemRecord RepairItem(std::uint16_t durability, std::uint32_t repairValue)
{
    ItemRecord item;
    item.rawRecord.assign(134, 0);
    item.rawRecord[40] = static_cast<std::uint8_t>(durability);
    item.rawRecord[41] = static_cast<std::uint8_t>(durability >> 8);
    for (std::size_t i = 0; i < 4; ++i)
        item.rawRecord[74 + i] = static_cast<std::uint8_t>(repairValue >> (8 * i));
    return item;
}

TEST(ServiceRules, RepairPrices)
{
    // A wholly worn item costs 200 here. A single missing point still costs 1, full durability
    // costs nothing, and a discount of 10 percent takes 200 to 180.
    const std::vector<std::array<std::int32_t, 5>> cases{
        // value, full, current, discount, cost
        {3000, 400, 0, 0, 200},
        {3000, 400, 399, 0, 1},
        {3000, 400, 400, 0, 0},
        {3000, 400, 0, 10, 180},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RepairCost(c[0], c[1], c[2], static_cast<std::uint8_t>(c[3])), c[4]) << c[0] << " " << c[2];
    EXPECT_TRUE(RepairableItemType(1));
    EXPECT_FALSE(RepairableItemType(30));
    EXPECT_TRUE(RepairableItemType(92));
    EXPECT_FALSE(RepairableItemType(94));
}

TEST(ServiceRules, RepairTotalsAndResultsCoverTheWornSlots)
{
    ItemDefinitionMap items;
    items[0x0101] = RepairItem(400, 3000);
    // Key 0x1E05 is type 30, number 5. The gem value 5 set below points to it, which lifts that
    // item's maximum from 400 to 500.
    items[0x1E05] = RepairItem(100, 0); // a linked piece adds its durability
    AuthoritativeInventory inventory;
    const auto place = [&](std::uint8_t group, std::uint8_t slot, std::uint16_t durability)
    {
        InventoryItem& item = inventory.groups[group][slot];
        item.type = 1;
        item.typeId = 1;
        item.count = 1;
        item.durability = durability;
        item.occupied = true;
        return &item;
    };
    place(0, 2, 0);
    place(0, 9, 400);
    place(0, 12, 0)->gems[0] = 5; // slot 12: not a worn slot that repair-all covers
    place(2, 0, 100);
    EXPECT_EQ(ItemMaxDurability(inventory.groups[0][12], items), 500);
    EXPECT_TRUE(RepairNeeded(inventory, items));
    // Only slot 2 counts: slot 9 is at full durability, slot 12 is outside repair-all, and group 2
    // is a bag.
    EXPECT_EQ(RepairTotal(inventory, items, 0), 200u);

    // Group and slot 255 stand for repair-all. The worn slot is restored while slot 12 keeps its
    // 0, and nothing needs repair afterwards.
    EXPECT_TRUE(ApplyRepairResult(inventory, {255, 255, 10}, items));
    EXPECT_EQ(inventory.groups[0][2].durability, 400);
    EXPECT_EQ(inventory.groups[0][12].durability, 0);
    EXPECT_FALSE(RepairNeeded(inventory, items));
    EXPECT_EQ(RepairTotal(inventory, items, 0), 0u);
    EXPECT_TRUE(ApplyRepairResult(inventory, {2, 0, 10}, items));
    EXPECT_EQ(inventory.groups[2][0].durability, 400);
    // Groups end at 5 and slots at 23, so 6 and 24 are refused.
    EXPECT_FALSE(ApplyRepairResult(inventory, {6, 0, 10}, items));
    EXPECT_FALSE(ApplyRepairResult(inventory, {1, 24, 10}, items));

    // The money follows low byte first: 0x10, 0x27 is 0x2710, which is 10000.
    EXPECT_EQ(ParseRepairResult(WorldPacket{kOpcodeRepair, {255, 255, 0x10, 0x27}}), (RepairResult{255, 255, 10000}));
    EXPECT_THROW(ParseRepairResult(WorldPacket{0x0555, {}}), std::runtime_error);
    EXPECT_EQ(BuildRepairRequest(255, 255, 0x01020304).payload, (std::vector<std::uint8_t>{255, 255, 4, 3, 2, 1}));
    // A world id of 0 names no NPC, so building the request throws.
    EXPECT_THROW(BuildRepairRequest(0, 0, 0), std::runtime_error);
}

TEST(ServiceRules, StoreGeometryAndTextHelpers)
{
    EXPECT_EQ(StoreTabAt(16, 114), 1);
    EXPECT_EQ(StoreTabAt(66, 120), 0); // the gap between tabs 1 and 2
    // Tab 6 starts at 16 + 5 * 52 = 276 and is 48 wide, so x 324 is its last column; y 140 is the
    // last row of the tabs.
    EXPECT_EQ(StoreTabAt(324, 140), 6);
    EXPECT_EQ(StoreTabAt(325, 140), 0);
    EXPECT_EQ(StoreTabAt(100, 141), 0);
    // The store stands 452 to the right of the sheet. With the sheet at 400 it goes to the left
    // instead: 400 - 345 = 55.
    EXPECT_EQ(StoreWindowOrigin(200, 40), (std::array<std::int32_t, 2>{652, 40}));
    EXPECT_EQ(StoreWindowOrigin(400, 40), (std::array<std::int32_t, 2>{55, 40}));
    // The second page starts at cell 40. One column across and four rows down at eight cells a row
    // adds 33.
    EXPECT_EQ(StoreCellAt(2, 20 + 39, 154 + 39 * 4), 40u + 33u);
    EXPECT_FALSE(StoreCellAt(1, 53, 154)); // between two cells
    // Only the pair \r\n becomes \n; a lone \r stays.
    EXPECT_EQ(NormalizeLineEnds("a\r\nb\r\n\r\nc\rd"), "a\nb\n\nc\rd");
    EXPECT_EQ(NormalizeLineEnds(std::string(ReleaseNoticeText())).find('\r'), std::string::npos);
    EXPECT_EQ(GatekeeperDiscount(51), 10);
    EXPECT_EQ(GatekeeperDiscount(3), 0);
}

} // namespace
} // namespace native
