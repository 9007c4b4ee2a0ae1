#include "client/data/cooked/cooked_npc_quests.h"

#include "client/data/cooked/cooked_fields.h"
#include "client/data/cooked/cooked_npc_quests_generated.h"
#include "client/data/cooked/cooked_verify.h"

namespace native
{
namespace
{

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

NpcRecord ReadNpc(const cooked::CookedNpc& npc)
{
    NpcRecord record;
    record.head1 = npc.attr2();
    record.head2 = static_cast<std::uint16_t>(npc.attr4());
    record.head3 = npc.attr12();
    record.values = {static_cast<std::uint32_t>(npc.attr6()), static_cast<std::uint32_t>(npc.attr0()),
                     static_cast<std::uint32_t>(npc.attr7()), static_cast<std::uint32_t>(npc.attr5())};
    record.name = CookedTextToWide(npc.name());
    record.text2 = CookedTextToWide(npc.text10());
    record.pairs = CookedShortsToVector(npc.list13());
    if (npc.texts() != nullptr)
    {
        for (const cooked::CookedNpcText* text : *npc.texts())
        {
            GatekeeperDestination destination;
            destination.id = static_cast<std::uint16_t>(text->attr1());
            destination.x = CookedBitsToFloat(text->attr2());
            destination.y = CookedBitsToFloat(text->attr5());
            destination.z = CookedBitsToFloat(text->attr4());
            const std::string label = CookedBytesToString(text->text());
            destination.label = CookedTextToWide(label);
            destination.value = static_cast<std::uint32_t>(text->attr3());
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
    record.word0 = static_cast<std::uint16_t>(result.attr1());
    record.byte2 = result.attr0();
    record.byte3 = result.attr5();
    record.byte4 = result.attr12();
    record.dword5 = static_cast<std::uint32_t>(result.attr2());
    record.word9 = static_cast<std::uint16_t>(result.attr9());
    record.word11 = static_cast<std::uint16_t>(result.attr10());
    record.byte13 = result.attr4();
    record.dword14 = static_cast<std::uint32_t>(result.attr6());
    record.dword18 = static_cast<std::uint32_t>(result.attr11());
    record.rewardItems = ReadQuestItems(result.rewardItems(), "quest reward items");
    record.word31 = static_cast<std::uint16_t>(result.attr8());
    record.text = CookedTextToWide(result.text());
    return record;
}

QuestRecord ReadQuest(const cooked::CookedQuest& quest)
{
    QuestRecord record;
    record.questId = static_cast<std::uint16_t>(quest.attr18());
    record.title = CookedTextToWide(quest.name());
    record.text2 = CookedTextToWide(quest.text37());
    record.word0 = static_cast<std::uint16_t>(quest.attr16());
    record.word2 = static_cast<std::uint16_t>(quest.attr34());
    record.byte4 = quest.attr8();
    record.byte5 = quest.attr28();
    record.byte6 = quest.attr24();
    record.byte7 = quest.attr29();
    record.jobs = CookedFixedArray<std::uint8_t, 6>(quest.jobs(), "quest jobs");

    record.word14 = static_cast<std::uint16_t>(quest.attr17());
    record.word16 = static_cast<std::uint16_t>(quest.attr40());
    record.byte18 = quest.attr22();
    record.byte19 = quest.attr35();
    record.byte20 = quest.attr2();
    record.word21 = static_cast<std::uint16_t>(quest.attr15());
    record.partyFlags = CookedFixedArray<std::uint8_t, 7>(quest.partyFlags(), "quest party flags");

    record.dword30 = static_cast<std::uint32_t>(quest.attr38());
    record.dword34 = static_cast<std::uint32_t>(quest.attr14());
    record.dword38 = static_cast<std::uint32_t>(quest.attr33());
    record.dword42 = static_cast<std::uint32_t>(quest.attr0());
    record.dword46 = static_cast<std::uint32_t>(quest.attr39());
    record.byte50 = quest.attr11();
    record.byte51 = quest.attr27();
    record.word52 = static_cast<std::uint16_t>(quest.attr30());
    record.byte54 = quest.attr10();
    record.byte55 = quest.attr21();
    record.startItems = ReadQuestItems(quest.startItems(), "quest start items");

    record.byte65 = quest.attr20();
    record.byte66 = quest.attr5();
    record.word67 = static_cast<std::uint16_t>(quest.attr7());
    record.requiredItems = ReadQuestItems(quest.requiredItems(), "quest required items");

    record.byte78 = quest.attr4();
    record.word79 = static_cast<std::uint16_t>(quest.attr9());
    record.byte81 = quest.attr19();
    record.word82 = static_cast<std::uint16_t>(quest.attr36());
    record.byte84 = quest.attr26();
    record.byte85 = quest.attr25();
    record.byte86 = quest.attr3();
    if (quest.results() == nullptr)
    {
        RaiseCookedMissing("quest results");
    }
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
    for (const cooked::CookedNpc* npc : *root->npcs())
    {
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
    for (const cooked::CookedQuest* quest : *root->quests())
    {
        data.quests.push_back(ReadQuest(*quest));
    }

    data.loadWarning = CookedBytesToString(root->text());
    return data;
}

} // namespace native
