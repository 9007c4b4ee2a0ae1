/*
 * Builds the NPC and quest data from the cooked table when there is one and otherwise from the
 * KData file. One NpcQuestReader moves a single cursor through that file, so the order of the read
 * calls is the file layout, and swapping two of them misreads what follows. Errors travel as
 * std::runtime_error up to ParseNpcQuestFile, which passes them on or turns them into a warning
 * beside the records already stored. The loader logs that warning, and the result is cached
 * through the GameData.
 */
#include "client/data/tables/npc_quest_table.h"

#include "client/data/cooked/cooked_npc_quests.h"
#include "client/data/cooked/cooked_table.h"
#include "client/data/game_data.h"
#include "client/data/tables/actor_record_layouts.h"
#include "client/data/tables/kdata_envelope.h"
#include "client/data/tables/original_table_bytes.h"
#include "client/data/tables/original_table_loading.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace native
{
namespace
{

constexpr const char* kNpcQuestFile = "NPC\\NpcQuest.KData";
// Sum of the fields quest() reads between the summary and the first result, from minLevel at
// offset 0 to hideRewards at offset 86; it has to change with them.
constexpr std::size_t kQuestFixedBlock = 87;

[[noreturn]] void OverLimit()
{
    throw std::runtime_error("NpcQuest.KData count exceeds its original limit");
}

class NpcQuestReader
{
  public:
    explicit NpcQuestReader(std::span<const std::uint8_t> bytes) : in(bytes, "Truncated NpcQuest.KData") {}

    // A u32 byte count, then that many bytes. The whole run is consumed even when a zero byte ends
    // the text early, so the next field is still found: a count of 5 over "ab", a zero and "xx"
    // gives "ab" and moves the cursor 9 bytes.
    std::u16string text()
    {
        const std::uint32_t length = in.u32();
        if (length > 65536)
        {
            OverLimit();
        }
        const std::string bytes = TextBeforeZero(in.take(length));
        std::u16string wide = GameTextToWide(bytes);
        // The converter shows failure by an empty result, so that is an error only when there was
        // something to convert.
        if (!bytes.empty() && wide.empty())
        {
            throw std::runtime_error("Cannot decode NpcQuest.KData text");
        }
        return wide;
    }

    QuestItem item()
    {
        const auto bytes = in.take(3);
        return {bytes[0], bytes[1], bytes[2]};
    }

    // The NPC record's bytes as the shared layout walks them, kept whole.
    struct NpcFields
    {
        NpcQuestReader& owner;
        NpcRecord& npc;

        void text(OriginalTableBytes&, NpcRecordText which)
        {
            std::u16string value = owner.text();
            (which == NpcRecordText::name ? npc.name : npc.greeting) = std::move(value);
        }
        void list(OriginalTableBytes& bytes, NpcRecordList which)
        {
            std::vector<std::uint16_t> values = bytes.u16List();
            (which == NpcRecordList::merchantItems   ? npc.merchantItems
             : which == NpcRecordList::offeredQuests ? npc.offeredQuests
                                                     : npc.finishedQuests) = std::move(values);
        }
        void destination(OriginalTableBytes& bytes, std::span<const std::uint8_t> head)
        {
            // The map number and three floats, 14 bytes, come from a span already cut out of the
            // stream. The label and then the price still lie in the stream, so they are read from
            // there in that order.
            OriginalTableBytes fields(head, "Truncated NpcQuest.KData");
            GatekeeperDestination destination;
            destination.mapNumber = fields.u16();
            destination.x = fields.f32();
            destination.y = fields.f32();
            destination.z = fields.f32();
            destination.label = owner.text();
            destination.price = bytes.u32();
            npc.destinations.push_back(std::move(destination));
        }
    };

    NpcRecord npc(std::uint32_t group)
    {
        const NpcRecordHead head = ReadNpcRecordHead(in, group);
        NpcRecord npc;
        npc.type = head.table;
        npc.number = head.number;
        npc.kind = head.flag;
        npc.values = head.values;
        NpcFields fields{*this, npc};
        ReadNpcRecordTail(in, group, fields);
        return npc;
    }

    QuestResult result()
    {
        QuestResult r;
        r.progressKind = in.u16();
        r.progressCount = in.u8();
        r.itemCount = in.u8();
        r.title = in.u8();
        r.experience = in.u32();
        r.word9 = in.u16();
        r.word11 = in.u16();
        r.byte13 = in.u8();
        r.dword14 = in.u32();
        r.dword18 = in.u32();
        for (QuestItem& reward : r.rewardItems)
            reward = item();
        r.nextQuest = in.u16();
        r.text = text();
        return r;
    }

    QuestRecord quest()
    {
        QuestRecord q;
        q.questId = in.u16();
        q.title = text();
        q.summary = text();
        // Checked as a whole before the first field, so a cut anywhere in the block is reported at
        // the block's start.
        if (in.remaining() < kQuestFixedBlock)
        {
            in.truncated();
        }
        q.minLevel = in.u16();
        q.maxLevel = in.u16();
        for (std::uint8_t* b : {&q.audienceRule, &q.minGrade, &q.sexAllowed0, &q.sexAllowed1})
            *b = in.u8();
        for (std::uint8_t& job : q.jobs)
            job = in.u8();
        q.prerequisite1 = in.u16();
        q.prerequisite2 = in.u16();
        for (std::uint8_t* b : {&q.byte18, &q.byte19, &q.byte20})
            *b = in.u8();
        q.prerequisite3 = in.u16();
        for (std::uint8_t& flag : q.partyFlags)
            flag = in.u8();
        for (std::uint32_t* d : {&q.dword30, &q.dword34, &q.dword38, &q.dword42, &q.dword46})
            *d = in.u32();
        q.startKind = in.u8();
        q.startNpcType = in.u8();
        q.startNpcNumber = in.u16();
        q.startItemType = in.u8();
        q.startItemNumber = in.u8();
        for (QuestItem& start : q.startItems)
            start = item();
        q.completionKind = in.u8();
        q.endNpcType = in.u8();
        q.endNpcNumber = in.u16();
        for (QuestItem& required : q.requiredItems)
            required = item();
        q.killGoal = in.u8();
        q.killTarget1 = in.u16();
        q.killCount1 = in.u8();
        q.killTarget2 = in.u16();
        for (std::uint8_t* b : {&q.killCount2, &q.trackItems, &q.hideRewards})
            *b = in.u8();
        for (QuestResult& r : q.results)
            r = result();
        for (std::u16string& npcText : q.npcTexts)
            npcText = text();
        // Stored top levels of 60 and 70 are raised to 80; other values stay, so 71 remains 71.
        if (q.maxLevel == 60 || q.maxLevel == 70)
        {
            q.maxLevel = 80;
        }
        return q;
    }

    void parse(NpcQuestData& data)
    {
        phase = "NPC groups";
        for (std::uint32_t group = 1; group <= kNpcTableCount; ++group)
        {
            const std::uint32_t count = in.u32();
            // The number fills the low 16 bits of the map key, so a count of 65536 would run into
            // the next group's keys.
            if (count > kNpcTableRecordLimit)
            {
                OverLimit();
            }
            if (count > in.remaining())
            {
                in.truncated();
            }
            for (std::uint32_t number = 1; number <= count; ++number)
            {
                // Group 2, number 1 gets the key 0x20001. The record is read in full before
                // emplace runs, so a throw half way leaves no partial NPC in the map.
                data.npcs.emplace(group << 16 | number, npc(group));
            }
        }
        phase = "item quest links";
        // The file has two lists for each of the 65536 item ids, at least 8 bytes per id even when
        // both are empty. A 16-bit counter would wrap after 0xFFFF and the loop would not end.
        for (std::uint32_t item = 0; item <= 0xFFFF; ++item)
        {
            ItemQuestLink link;
            link.itemId = static_cast<std::uint16_t>(item);
            link.questsA = in.u16List();
            link.questsB = in.u16List();
            if (!link.questsA.empty() || !link.questsB.empty())
            {
                data.itemQuestLinks.emplace(link.itemId, std::move(link));
            }
        }
        phase = "quests";
        const std::uint32_t count = in.u32();
        if (count > 65535)
        {
            OverLimit();
        }
        // A quest starts with a 2-byte id, so more quests than half the bytes left cannot fit.
        if (count > in.remaining() / 2)
        {
            in.truncated();
        }
        for (std::uint32_t index = 0; index < count; ++index)
        {
            // Appended in file order, because quests are looked up by position from 1 and not by
            // the stored questId.
            data.quests.push_back(quest());
        }
    }

    OriginalTableBytes in;
    const char* phase = "NPC groups";
};

NpcQuestData LoadNpcQuestSource(const GameData& gameData)
{
    // A cooked table that is present but unreadable throws here; the KData file is not tried
    // instead.
    if (const CookedTable cooked = LoadCookedTable(gameData, "npcq"))
    {
        return ReadCookedNpcQuests(*cooked);
    }
    NpcQuestData data = ParseNpcQuestFile(ReadKDataTable(gameData, kNpcQuestFile), true);
    if (!data.loadWarning.empty())
    {
        LogPrintf("original table %s is damaged: %s", kNpcQuestFile, data.loadWarning.c_str());
    }
    return data;
}

} // namespace

NpcQuestData ParseNpcQuestFile(std::span<const std::uint8_t> bytes, bool tolerant)
{
    NpcQuestData data;
    // Declared outside the try block so that the handler can still read its phase and offset.
    NpcQuestReader reader(bytes);
    try
    {
        reader.parse(data);
    }
    catch (const std::runtime_error& error)
    {
        if (!tolerant)
        {
            throw;
        }
        data.loadWarning = std::string(error.what()) + " in " + reader.phase + " at byte " +
                           std::to_string(reader.in.offset()) + " (" + std::to_string(data.npcs.size()) +
                           " NPCs, " + std::to_string(data.quests.size()) + " quests kept)";
    }
    return data;
}

NpcQuestData LoadNpcQuestData(const GameData& gameData)
{
    return *gameData.originalTables().get("NpcQuest.KData quests",
                                          [&] { return LoadNpcQuestSource(gameData); });
}

} // namespace native
