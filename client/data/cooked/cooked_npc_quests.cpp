/*
 * Converts a verified NTBL buffer tagged NPCQ into records that own their data. The entry point
 * walks NPCs, then item-quest links, then quests; NPCs and quests go through helpers that copy
 * them field by field, turning stored text into UTF-16 and casting numbers to the unsigned record
 * types. Fixed-size parts must have exactly their length, and the first fault raises an error, so
 * a caller gets the complete data or none. The attribute numbers do not follow the order of the
 * record members, so each assignment has to be read as a mapping of its own.
 */
#include "client/data/cooked/cooked_npc_quests.h"

#include "client/data/cooked/cooked_fields.h"
#include "client/data/cooked/cooked_npc_quests_generated.h"
#include "client/data/cooked/cooked_verify.h"

namespace native
{
namespace
{

// Does the job of CookedFixedArray for a vector of structs: Get returns a pointer to an item here,
// so its three bytes are copied by hand instead of cast. An absent vector and a wrong count raise
// the same error.
std::array<QuestItem, 3> ReadQuestItems(const flatbuffers::Vector<const cooked::CookedQuestItem*>* items,
                                        std::string_view subject)
{
    if (items == nullptr || items->size() != 3)
    {
        RaiseCookedError(std::string(subject) + " has the wrong length");
    }
    std::array<QuestItem, 3> result{};
    for (flatbuffers::uoffset_t i = 0; i < 3; ++i)
    {
        const cooked::CookedQuestItem* item = items->Get(i);
        result[i] = {item->byte0(), item->byte1(), item->byte2()};
    }
    return result;
}

// Copies one NPC without its key, which the caller uses for the map. Absent names, lists and
// destinations come out empty, so an NPC with nothing but a key is valid.
NpcRecord ReadNpc(const cooked::CookedNpc& npc)
{
    NpcRecord record;
    record.type = npc.attr2();
    record.number = static_cast<std::uint16_t>(npc.attr4());
    record.kind = npc.attr12();
    // The slots are filled from attr6, attr0, attr7, attr5; sorting these by number would move
    // values to other slots.
    record.values = {static_cast<std::uint32_t>(npc.attr6()), static_cast<std::uint32_t>(npc.attr0()),
                     static_cast<std::uint32_t>(npc.attr7()), static_cast<std::uint32_t>(npc.attr5())};
    record.name = CookedTextToWide(npc.name());
    record.greeting = CookedTextToWide(npc.text10());
    record.merchantItems = CookedShortsToVector(npc.list13());
    if (npc.texts() != nullptr)
    {
        for (const cooked::CookedNpcText* text : *npc.texts())
        {
            GatekeeperDestination destination;
            destination.mapNumber = static_cast<std::uint16_t>(text->attr1());
            destination.x = CookedBitsToFloat(text->attr2());
            // y comes from attr5 and z from attr4, so the coordinates are not in number order.
            destination.y = CookedBitsToFloat(text->attr5());
            destination.z = CookedBitsToFloat(text->attr4());
            // This text is a byte vector, not a FlatBuffers string, so it passes through a narrow
            // string to reach the UTF-8 conversion, which raises an error on bad bytes.
            const std::string label = CookedBytesToString(text->text());
            destination.label = CookedTextToWide(label);
            destination.price = static_cast<std::uint32_t>(text->attr3());
            record.destinations.push_back(std::move(destination));
        }
    }
    record.offeredQuests = CookedShortsToVector(npc.list8());
    record.finishedQuests = CookedShortsToVector(npc.list1());
    return record;
}

QuestResult ReadQuestResult(const cooked::CookedQuestResult& result)
{
    QuestResult record;
    record.progressKind = static_cast<std::uint16_t>(result.attr1());
    record.progressCount = result.attr0();
    record.itemCount = result.attr5();
    record.title = result.attr12();
    record.experience = static_cast<std::uint32_t>(result.attr2());
    record.word9 = static_cast<std::uint16_t>(result.attr9());
    record.word11 = static_cast<std::uint16_t>(result.attr10());
    record.byte13 = result.attr4();
    record.dword14 = static_cast<std::uint32_t>(result.attr6());
    record.dword18 = static_cast<std::uint32_t>(result.attr11());
    record.rewardItems = ReadQuestItems(result.rewardItems(), "quest reward items");
    record.nextQuest = static_cast<std::uint16_t>(result.attr8());
    record.text = CookedTextToWide(result.text());
    return record;
}

// The fixed-size parts are checked in the order jobs, party flags, start items, required items,
// results, NPC texts, and this decides which error a quest with several faults reports.
QuestRecord ReadQuest(const cooked::CookedQuest& quest)
{
    QuestRecord record;
    record.questId = static_cast<std::uint16_t>(quest.attr18());
    record.title = CookedTextToWide(quest.name());
    record.summary = CookedTextToWide(quest.text37());
    record.minLevel = static_cast<std::uint16_t>(quest.attr16());
    record.maxLevel = static_cast<std::uint16_t>(quest.attr34());
    record.audienceRule = quest.attr8();
    record.minGrade = quest.attr28();
    record.sexAllowed0 = quest.attr24();
    record.sexAllowed1 = quest.attr29();
    record.jobs = CookedFixedArray<std::uint8_t, 6>(quest.jobs(), "quest jobs");

    record.prerequisite1 = static_cast<std::uint16_t>(quest.attr17());
    record.prerequisite2 = static_cast<std::uint16_t>(quest.attr40());
    record.byte18 = quest.attr22();
    record.byte19 = quest.attr35();
    record.byte20 = quest.attr2();
    record.prerequisite3 = static_cast<std::uint16_t>(quest.attr15());
    record.partyFlags = CookedFixedArray<std::uint8_t, 7>(quest.partyFlags(), "quest party flags");

    record.dword30 = static_cast<std::uint32_t>(quest.attr38());
    record.dword34 = static_cast<std::uint32_t>(quest.attr14());
    record.dword38 = static_cast<std::uint32_t>(quest.attr33());
    record.dword42 = static_cast<std::uint32_t>(quest.attr0());
    record.dword46 = static_cast<std::uint32_t>(quest.attr39());
    record.startKind = quest.attr11();
    record.startNpcType = quest.attr27();
    record.startNpcNumber = static_cast<std::uint16_t>(quest.attr30());
    record.startItemType = quest.attr10();
    record.startItemNumber = quest.attr21();
    record.startItems = ReadQuestItems(quest.startItems(), "quest start items");

    record.completionKind = quest.attr20();
    record.endNpcType = quest.attr5();
    record.endNpcNumber = static_cast<std::uint16_t>(quest.attr7());
    record.requiredItems = ReadQuestItems(quest.requiredItems(), "quest required items");

    record.killGoal = quest.attr4();
    record.killTarget1 = static_cast<std::uint16_t>(quest.attr9());
    record.killCount1 = quest.attr19();
    record.killTarget2 = static_cast<std::uint16_t>(quest.attr36());
    record.killCount2 = quest.attr26();
    record.trackItems = quest.attr25();
    record.hideRewards = quest.attr3();
    if (quest.results() == nullptr)
    {
        RaiseCookedMissing("quest results");
    }
    // The size comes from the record's own array, so the loop below neither reads past the vector
    // nor leaves a default result behind.
    if (quest.results()->size() != record.results.size())
    {
        RaiseCookedError("quest results have the wrong length");
    }
    for (flatbuffers::uoffset_t i = 0; i < record.results.size(); ++i)
    {
        record.results[i] = ReadQuestResult(*quest.results()->Get(i));
    }

    if (quest.npcTexts() == nullptr)
    {
        RaiseCookedMissing("quest NPC texts");
    }
    if (quest.npcTexts()->size() != record.npcTexts.size())
    {
        RaiseCookedError("quest NPC texts have the wrong length");
    }
    for (flatbuffers::uoffset_t i = 0; i < record.npcTexts.size(); ++i)
    {
        record.npcTexts[i] = CookedTextToWide(quest.npcTexts()->Get(i));
    }
    return record;
}

} // namespace

NpcQuestData ReadCookedNpcQuests(std::span<const std::uint8_t> bytes)
{
    const CookedBytes buffer(bytes);
    const auto* root =
        VerifyCookedHeader<cooked::CookedNpcQuests>(buffer.view(), CookedFourCc("NPCQ"), "NTBL");
    NpcQuestData data;

    if (root->npcs() == nullptr)
    {
        RaiseCookedMissing("NPCs");
    }
    // An empty NPC vector is valid and gives an empty map; only an absent one is refused. The same
    // holds for links and quests.
    for (const cooked::CookedNpc* npc : *root->npcs())
    {
        // The NPC is converted before its key is tested, so bad text in a repeated NPC raises the
        // text error, not the duplicate error.
        NpcRecord record = ReadNpc(*npc);
        if (!data.npcs.emplace(npc->key(), std::move(record)).second)
        {
            RaiseCookedError("duplicate NPC key");
        }
    }

    if (root->itemQuestLinks() == nullptr)
    {
        RaiseCookedMissing("item quest links");
    }
    for (const cooked::CookedItemQuestLink* link : *root->itemQuestLinks())
    {
        ItemQuestLink record;
        record.itemId = link->key();
        record.questsA = CookedShortsToVector(link->first());
        record.questsB = CookedShortsToVector(link->second());
        if (!data.itemQuestLinks.emplace(link->key(), std::move(record)).second)
        {
            RaiseCookedError("duplicate item quest link");
        }
    }

    if (root->quests() == nullptr)
    {
        RaiseCookedMissing("quests");
    }
    data.quests.reserve(root->quests()->size());
    // Quests stay in stored order with no check of questId, because lookup goes by position: quest
    // 2 is the second element. Skipping or sorting entries here would renumber them.
    for (const cooked::CookedQuest* quest : *root->quests())
    {
        data.quests.push_back(ReadQuest(*quest));
    }

    // Kept as raw bytes with no UTF-8 check; an absent text gives an empty string.
    data.loadWarning = CookedBytesToString(root->text());
    return data;
}

} // namespace native
