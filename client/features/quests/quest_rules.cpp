/*
 * Keeps the player's quest log up to date and works out from it what an NPC offers and what the
 * quest windows say. Server packets go through QuestLog::apply, while accept and complete record
 * single quests; each change raises the revision. The rules only read the log, the quest table,
 * the player's facts and the bags. NpcQuestMarker and NpcQuestStep both try the quests that can be
 * handed in before those on offer, and share the helpers for prerequisites, start conditions and
 * counts, so a change to a helper moves the marker and the button together.
 */
#include "client/features/quests/quest_rules.h"

#include <algorithm>
#include <limits>

namespace native
{
namespace
{

// Reads past the end give 0, so the callers need no length check of their own for single fields.
std::uint8_t QuestPayloadU8(const WorldPacket& packet, std::size_t at)
{
    return at < packet.payload.size() ? packet.payload[at] : 0;
}

// Low byte first: 34 12 in hex reads as 0x1234. If just the low byte is there, the high one counts
// as 0.
std::uint16_t QuestPayloadU16(const WorldPacket& packet, std::size_t at)
{
    return static_cast<std::uint16_t>(QuestPayloadU8(packet, at) | QuestPayloadU8(packet, at + 1) << 8);
}

// Copying char by char is enough, since the text holds nothing but ASCII digits and perhaps a
// minus.
std::u16string QuestSignedWide(std::int32_t value)
{
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

void ReplaceFirstQuestToken(std::u16string& text, std::u16string_view token, const std::u16string& value)
{
    const std::size_t at = text.find(token);
    if (at != std::u16string::npos)
        text.replace(at, token.size(), value);
}

bool NpcIsQuestEnd(const NpcRecord& npc, const QuestRecord& quest)
{
    return quest.endNpcType == npc.type && quest.endNpcNumber == npc.number;
}

// Everything asked of the player except the level, which QuestTakeable adds. NpcQuestStep uses it
// alone for quests under way, so outgrowing the level range does not block a hand-in.
bool QuestConditionsForPlayer(const QuestRecord& quest, const QuestPlayerFacts& facts)
{
    if (!AudienceRuleMet(quest.audienceRule, facts) || facts.grade < quest.minGrade)
        return false;
    if (facts.sex > 1 || (facts.sex == 0 ? quest.sexAllowed0 : quest.sexAllowed1) == 0)
        return false;
    // The range check has to come first, because the class is used as an index.
    return facts.classIndex < 6 && quest.jobs[facts.classIndex] != 0;
}

bool QuestStartConditionMet(const QuestRecord& quest, const NpcRecord& npc, const AuthoritativeInventory& bags)
{
    const bool atNpc = quest.startNpcType == npc.type && quest.startNpcNumber == npc.number;
    switch (quest.startKind)
    {
    case 0:
        return quest.startNpcType != 0 && atNpc;
    case 1:
        return atNpc;
    case 2:
        // One piece is enough, and an item number of 0 asks for nothing, since HeldAtLeast then
        // answers true.
        return atNpc && HeldAtLeast(bags, quest.startItemType, quest.startItemNumber, 1);
    default:
        return false;
    }
}

bool QuestTakeable(const QuestRecord& quest, const NpcRecord& npc, const QuestPlayerFacts& facts,
                   const AuthoritativeInventory& bags)
{
    return QuestConditionsForPlayer(quest, facts) && quest.minLevel <= facts.level && facts.level <= quest.maxLevel &&
           QuestStartConditionMet(quest, npc, bags);
}

bool QuestCountsReached(const QuestRecord& quest, const ActiveQuest& entry)
{
    // The first count is compulsory: without it the quest is not reached, whatever the second
    // says. The second matters only if it is set, so counts of 3 and 0 are met by counters 3, 0,
    // 0.
    if (quest.killCount1 == 0 || entry.counters[0] < quest.killCount1)
        return false;
    return quest.killCount2 == 0 || entry.counters[1] >= quest.killCount2;
}

// Whether the quest is one of another branch that the player already took: its first
// prerequisite leads to it, and one of that prerequisite's follow-ups was finished.
bool QuestBranchTaken(const NpcQuestData& data, const QuestLog& log, const QuestRecord& quest, std::uint16_t number)
{
    const QuestRecord* parent = data.quest(quest.prerequisite1);
    if (!parent)
        return false;
    // Being named as prerequisite is not enough; one of the first three results must also lead
    // here, or the two quests are not branches of one choice.
    bool leads = false;
    for (std::size_t r = 0; r < 3; ++r)
        leads = leads || parent->results[r].nextQuest == number;
    if (!leads)
        return false;
    // If the results lead to 12 and 13 and 12 was finished with success, 13 is closed.
    // NpcQuestMarker has already passed over quests that are finished themselves, so a match there
    // is a sibling. A next quest of 0 means no follow-up.
    for (std::size_t r = 0; r < 3; ++r)
    {
        const std::uint16_t next = parent->results[r].nextQuest;
        for (const FinishedQuest& done : log.finished)
            if (next != 0 && done.quest == next && done.success != 0)
                return true;
    }
    return false;
}

std::u16string QuestTextBeforeTag(const std::u16string& text)
{
    const std::size_t at = text.find(u'<');
    return at == std::u16string::npos ? text : text.substr(0, at);
}

} // namespace

std::u16string MessageWithNumber(std::u16string text, std::int32_t first, std::int32_t second)
{
    ReplaceFirstQuestToken(text, u"<b>", QuestSignedWide(second));
    ReplaceFirstQuestToken(text, u"<v>", QuestSignedWide(first));
    return text;
}

// The quest table keeps the time limit and the repeat flag in its first two unnamed words,
// and a result's money in the two halves after its experience.
std::uint16_t QuestTimer(const QuestRecord& quest) { return static_cast<std::uint16_t>(quest.dword30 & 0xFFFF); }
bool QuestHasTimeLimit(const QuestRecord& quest) { return quest.dword30 != 0; }
bool QuestRepeatable(const QuestRecord& quest) { return quest.dword34 == 1; }
// The first word is the low half: 0x86A0 and 1 give 0x186A0, which is 100000. The halves are
// joined unsigned and turned signed last, so a high half from 0x8000 on gives a negative sum.
std::int32_t QuestResultMoney(const QuestResult& result)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(result.word9) | static_cast<std::uint32_t>(result.word11) << 16);
}

bool QuestLog::apply(const WorldPacket& packet)
{
    switch (packet.opcode)
    {
    case kOpcodeQuestList:
    {
        const std::size_t count = QuestPayloadU8(packet, 0);
        // One count byte, then seven bytes an entry. The length check limits a count that promises
        // too much: 15 bytes hold two entries even if the count says 3. Entries are added to those
        // already held; clear() is what empties the list.
        for (std::size_t i = 0; i < count && 1 + 7 * (i + 1) <= packet.payload.size(); ++i)
        {
            const std::size_t at = 1 + 7 * i;
            active.push_back({QuestPayloadU16(packet, at), QuestPayloadU16(packet, at + 2),
                              {QuestPayloadU8(packet, at + 4), QuestPayloadU8(packet, at + 5), QuestPayloadU8(packet, at + 6)}});
        }
        loaded = true;
        break;
    }
    case kOpcodeQuestCounter:
    {
        const std::uint16_t quest = QuestPayloadU16(packet, 0);
        const std::uint8_t index = QuestPayloadU8(packet, 2);
        // There are three counters, so a higher index from the packet must not reach the array.
        if (index <= 2)
            for (ActiveQuest& entry : active)
                if (entry.quest == quest)
                    entry.counters[index] = QuestPayloadU8(packet, 3);
        break;
    }
    case kOpcodeQuestFinishedList:
    {
        const std::size_t count = QuestPayloadU8(packet, 0);
        // Three bytes an entry: the quest number, then the success flag at offset 2 within it.
        for (std::size_t i = 0; i < count && 1 + 3 * (i + 1) <= packet.payload.size(); ++i)
            finished.push_back({QuestPayloadU16(packet, 1 + 3 * i), QuestPayloadU8(packet, 3 + 3 * i)});
        break;
    }
    case kOpcodeQuestInfo:
        lastInfoQuest = QuestPayloadU16(packet, 0);
        // Tells an info packet for quest 0 from none having come yet.
        lastInfoSet = true;
        break;
    case kOpcodeQuestForget:
    {
        const std::uint16_t quest = QuestPayloadU16(packet, 0);
        // Just the finished entry goes; a quest under way stays in its list.
        std::erase_if(finished, [quest](const FinishedQuest& entry) { return entry.quest == quest; });
        break;
    }
    default:
        return false;
    }
    // Counts every handled packet, even one that changed no entry. Unknown opcodes have returned
    // before this.
    ++revision;
    return true;
}

void QuestLog::accept(std::uint16_t quest, const QuestRecord* record)
{
    // Both old entries go first, so that a quest taken again starts with fresh counters, has one
    // active entry and no longer counts as finished.
    std::erase_if(finished, [quest](const FinishedQuest& entry) { return entry.quest == quest; });
    std::erase_if(active, [quest](const ActiveQuest& entry) { return entry.quest == quest; });
    if (record)
        active.push_back({quest, QuestTimer(*record), {}});
    ++revision;
}

void QuestLog::complete(const QuestCompletion& completion, const QuestRecord* record)
{
    const std::uint16_t quest = completion.quest;
    // A repeatable quest keeps no finished entry, since NpcQuestMarker and NpcQuestStep pass over
    // finished quests and would not offer it again. Without a record it is treated as not
    // repeatable.
    if (record && QuestRepeatable(*record))
        std::erase_if(finished, [quest](const FinishedQuest& entry) { return entry.quest == quest; });
    else
        finished.push_back({quest, static_cast<std::uint8_t>(completion.success ? 1 : 0)});
    std::erase_if(active, [quest](const ActiveQuest& entry) { return entry.quest == quest; });
    lastCompletion = completion;
    ++revision;
}

// The pointer leads into the vector, so it must not be kept across a change to the log.
const ActiveQuest* QuestLog::findActive(std::uint16_t quest) const
{
    const auto found = std::find_if(active.begin(), active.end(), [quest](const ActiveQuest& e) { return e.quest == quest; });
    return found == active.end() ? nullptr : &*found;
}

const FinishedQuest* QuestLog::findFinished(std::uint16_t quest) const
{
    const auto found =
        std::find_if(finished.begin(), finished.end(), [quest](const FinishedQuest& e) { return e.quest == quest; });
    return found == finished.end() ? nullptr : &*found;
}

void QuestLog::clear()
{
    // The revision outlives the reset and still grows: 12 becomes 13, not 0. Otherwise a reader
    // comparing revisions could take the emptied log for one it has already seen.
    const std::uint64_t next = revision + 1;
    *this = QuestLog{};
    revision = next;
}

std::uint32_t HeldItemCount(const AuthoritativeInventory& bags, std::uint8_t type, std::uint8_t number)
{
    std::uint32_t held = 0;
    // Counts groups 1 to 5 whatever the bag level, unlike FreeBagSlots; group 0 is left out.
    for (std::size_t bag = 1; bag <= 5; ++bag)
        for (const InventoryItem& item : bags.groups[bag])
            if (item.occupied && item.type == type && item.typeId == number)
                held += item.count;
    return held;
}

bool HeldAtLeast(const AuthoritativeInventory& bags, std::uint8_t type, std::uint8_t number, std::uint32_t count)
{
    // A number or count of 0 means that nothing is asked for, so it holds even with empty bags.
    return number == 0 || count == 0 || HeldItemCount(bags, type, number) >= count;
}

bool HasRequiredItems(const AuthoritativeInventory& bags, const QuestRecord& quest)
{
    for (const QuestItem& item : quest.requiredItems)
        if (item[1] != 0 && item[2] != 0 && !HeldAtLeast(bags, item[0], item[1], item[2]))
            return false;
    return true;
}

std::uint32_t FreeBagSlots(const AuthoritativeInventory& bags)
{
    // Level 0 gives two bags, level 3 and above all five. The cap keeps the loop within the bag
    // groups.
    const std::size_t last = std::min<std::size_t>(bags.bagLevel + 2u, 5u);
    std::uint32_t free = 0;
    for (std::size_t bag = 1; bag <= last; ++bag)
        for (const InventoryItem& item : bags.groups[bag])
            if (!item.occupied || item.type == 0)
                ++free;
    return free;
}

bool StartItemsFit(const AuthoritativeInventory& bags, const QuestRecord& quest)
{
    // Each start item is taken to need a slot of its own; stacking onto items already held is not
    // considered.
    const auto needed = static_cast<std::uint32_t>(
        std::count_if(quest.startItems.begin(), quest.startItems.end(), [](const QuestItem& item) { return item[0] != 0; }));
    return needed == 0 || needed <= FreeBagSlots(bags);
}

std::vector<std::uint16_t> QuestWantedItemTypes(const QuestLog& log, const NpcQuestData* data)
{
    std::vector<std::uint16_t> wanted;
    if (data == nullptr)
        return wanted;
    for (const ActiveQuest& active : log.active)
    {
        const QuestRecord* quest = data->quest(active.quest);
        if (quest == nullptr)
            continue;
        for (const QuestItem& item : quest->requiredItems)
        {
            // Type in the high byte, number in the low: type 3, number 4 gives 0x0304.
            // QuestProgressLines builds its item keys the same way.
            const std::uint16_t key = static_cast<std::uint16_t>(item[0] << 8 | item[1]);
            if (item[2] != 0 && std::find(wanted.begin(), wanted.end(), key) == wanted.end())
                wanted.push_back(key);
        }
    }
    return wanted;
}

bool QuestPrerequisitesMet(const QuestLog& log, const QuestRecord& quest)
{
    // Read as signed, because a negative third prerequisite, such as 0xFFFF for -1, counts as
    // none. The second has to be exactly 0 for that.
    const auto second = static_cast<std::int16_t>(quest.prerequisite2);
    const auto third = static_cast<std::int16_t>(quest.prerequisite3);
    if (quest.prerequisite1 == 0 && second == 0 && third <= 0)
        return true;
    // Any one of the three is enough, not all of them, and it must have ended in success; a failed
    // quest opens nothing.
    for (const FinishedQuest& done : log.finished)
        if (done.success != 0 && (done.quest == quest.prerequisite1 || done.quest == static_cast<std::uint16_t>(second) ||
                                  done.quest == static_cast<std::uint16_t>(third)))
            return true;
    return false;
}

bool AudienceRuleMet(std::uint8_t rule, const QuestPlayerFacts& facts)
{
    switch (rule)
    {
    // Rules 2 and 5 look at the faction, the others at the family. The numbers do not run in step:
    // rule 3 asks for family 3 and rule 4 for family 2.
    case 0:
        return facts.family == 0;
    case 1:
        return facts.family == 1;
    case 2:
        return facts.faction == 0;
    case 3:
        return facts.family == 3;
    case 4:
        return facts.family == 2;
    case 5:
        return facts.faction == 1;
    default:
        return true;
    }
}

std::uint8_t NpcQuestMarker(const NpcQuestData& data, const NpcRecord& npc, const QuestLog& log,
                            const QuestPlayerFacts& facts, const AuthoritativeInventory& bags)
{
    // Hand-ins come first, and the first quest in list order that yields a marker decides. A quest
    // not in the active list is passed over.
    for (const std::uint16_t number : npc.finishedQuests)
    {
        const ActiveQuest* entry = log.findActive(number);
        const QuestRecord* quest = data.quest(number);
        if (!entry || !quest || !QuestPrerequisitesMet(log, *quest))
            continue;
        const bool atEnd = NpcIsQuestEnd(npc, *quest);
        switch (quest->completionKind)
        {
        case 0:
            if (atEnd)
                return 1;
            break;
        case 1:
            // Missing items end the search with 5 at once, so a later quest that is ready does not
            // show.
            if (atEnd)
                return HasRequiredItems(bags, *quest) ? 1 : 5;
            break;
        case 2:
            // Counts not yet reached return nothing here; if the NPC also offers the quest, the
            // second loop gives it a 3.
            if (quest->endNpcType != 0 && atEnd && QuestCountsReached(*quest, *entry))
                return 1;
            break;
        case 3:
            if (quest->endNpcType != 0 && atEnd && quest->killGoal != 0 && entry->counters[0] >= quest->killGoal)
                return 1;
            break;
        default:
            break;
        }
    }
    for (const std::uint16_t number : npc.offeredQuests)
    {
        // An active quest ends the walk, so a new quest further down the list is not announced
        // while this one is under way.
        if (log.findActive(number))
            return 3;
        if (log.findFinished(number))
            continue;
        const QuestRecord* quest = data.quest(number);
        if (!quest || !QuestPrerequisitesMet(log, *quest) || QuestBranchTaken(data, log, *quest, number))
            continue;
        if (QuestTakeable(*quest, npc, facts, bags))
            return 2;
    }
    return 0;
}

// Looks for the first quest that can be handed in and remembers on the way what to show for
// unfinished ones. If one is ready, the step asks for its completion or reports full bags; if none
// is, the offered quests decide.
QuestStep NpcQuestStep(const NpcQuestData& data, const NpcRecord& npc, const QuestLog& log,
                       const QuestPlayerFacts& facts, const AuthoritativeInventory& bags)
{
    QuestStep step;
    const QuestRecord* ready = nullptr;
    std::uint16_t readyNumber = 0;
    for (const std::uint16_t number : npc.finishedQuests)
    {
        const ActiveQuest* entry = log.findActive(number);
        const QuestRecord* quest = data.quest(number);
        if (!entry || !quest || !QuestPrerequisitesMet(log, *quest) || !QuestConditionsForPlayer(*quest, facts))
            continue;
        // Both type and number must differ: a start at type 5, number 1 and an end at type 5,
        // number 2 do not count as elsewhere.
        const bool elsewhere = quest->startNpcType != quest->endNpcType && quest->startNpcNumber != quest->endNpcNumber;
        const bool atEnd = quest->endNpcType != 0 && NpcIsQuestEnd(npc, *quest);
        // A copy, because an item quest whose items are missing may be changed to kind 2 below.
        std::uint8_t kind = quest->completionKind;
        if (kind == 0)
        {
            if (NpcIsQuestEnd(npc, *quest))
                ready = quest;
        }
        else if (kind == 1 && atEnd)
        {
            if (HasRequiredItems(bags, *quest))
                ready = quest;
            else if (elsewhere)
            {
                // Kept as a fallback while the search goes on: a later quest may still be ready,
                // and a later unfinished one overwrites it.
                step = {3, number, 5, true, 0, false, false};
                continue;
            }
            else
                kind = 2; // judged by its counts at this NPC
        }
        // A separate test, not an else, so that the item quest just changed to kind 2 is judged
        // here too.
        if (kind == 2 && atEnd)
        {
            if (QuestCountsReached(*quest, *entry))
                ready = quest;
            else if (elsewhere)
            {
                step = {3, number, 6, true, 0, false, false};
                continue;
            }
        }
        else if (kind == 3 && atEnd && quest->killGoal != 0)
        {
            if (entry->counters[0] >= quest->killGoal)
                ready = quest;
            else if (elsewhere)
            {
                step = {3, number, 6, true, 0, false, false};
                continue;
            }
        }
        if (ready)
        {
            readyNumber = number;
            break;
        }
    }
    if (!ready)
    {
        // Code 6, for counts not reached, takes precedence over anything on offer. Code 5, for
        // missing items, gives way to the offers and is returned only if none of them applies.
        if (step.kind == 3 && step.subCode == 6)
            return step;
        for (const std::uint16_t number : npc.offeredQuests)
        {
            if (log.findActive(number))
                return {3, number, 5, true, 0, false, false};
            if (log.findFinished(number))
                continue;
            const QuestRecord* quest = data.quest(number);
            if (!quest || !QuestPrerequisitesMet(log, *quest))
                continue;
            if (QuestTakeable(*quest, npc, facts, bags))
                return {1, number, 0, true, 0, false, false};
        }
        return step;
    }
    // Finds the smallest number of reward slots among the results that give items: results with 2,
    // 3 and 0 items need 2 free slots. The maximum stands for no such result and becomes 0, so
    // that full bags do not block a quest without item rewards.
    std::uint32_t needed = std::numeric_limits<std::uint32_t>::max();
    for (const QuestResult& result : ready->results)
    {
        const auto items = static_cast<std::uint32_t>(std::count_if(
            result.rewardItems.begin(), result.rewardItems.end(), [](const QuestItem& item) { return item[0] != 0; }));
        if (items != 0)
            needed = std::min(needed, items);
    }
    if (needed == std::numeric_limits<std::uint32_t>::max())
        needed = 0;
    if (FreeBagSlots(bags) < needed)
        step.bagsFull = true;
    else
    {
        step.completeQuest = readyNumber;
        step.sendComplete = true;
    }
    // An earlier quest in the list may have left its code 6 information in the step. It is hidden
    // now that another quest is ready.
    if (step.kind == 3 && step.subCode == 6)
        step.show = false;
    return step;
}

std::optional<QuestWindowRecord> QuestWindowAfterCompletion(const QuestCompletion& completion,
                                                            const QuestRecord* record)
{
    if (!completion.success)
        return std::nullopt;
    QuestWindowRecord window{3, completion.quest, completion.resultIndex, 0, true};
    // The index comes with the completion, so it is checked against the six results before use. A
    // result that leads on turns kind 3 into 4.
    if (record && completion.resultIndex < 6 && record->results[completion.resultIndex].nextQuest != 0)
    {
        window.kind = 4;
        window.nextQuest = record->results[completion.resultIndex].nextQuest;
    }
    return window;
}

std::u16string QuestWindowText(const QuestRecord& quest, const QuestWindowRecord& window)
{
    switch (window.kind)
    {
    case 1:
        return quest.npcTexts[0];
    case 2:
        return QuestTextBeforeTag(quest.results[0].text);
    case 3:
    case 4:
        // Index 6 lies past the results and stands for the summary.
        if (window.resultIndex == 6)
            return QuestTextBeforeTag(quest.summary);
        if (window.showRewards && window.resultIndex < 6)
            return QuestTextBeforeTag(quest.results[window.resultIndex].text);
        // Without rewards, indexes 3 to 5 pick the NPC texts 0 to 2, so 4 shows text 1. Lower
        // indexes give an empty text.
        if (!window.showRewards && window.resultIndex >= 3 && window.resultIndex <= 5)
            return QuestTextBeforeTag(quest.npcTexts[window.resultIndex - 3u]);
        return {};
    default:
        return {};
    }
}

std::vector<QuestProgressLine> QuestProgressLines(const QuestRecord& quest, const ActiveQuest& entry,
                                                  const AuthoritativeInventory& bags)
{
    std::vector<QuestProgressLine> lines;
    const auto itemLine = [&](const QuestItem& item, std::uint32_t goal)
    {
        lines.push_back({0, static_cast<std::uint32_t>(item[0] << 8 | item[1]), HeldItemCount(bags, item[0], item[1]), goal});
    };
    // With either flag set, the full requirements are listed and the hints in the first result are
    // not used.
    if (quest.trackItems != 0 || quest.hideRewards != 0)
    {
        for (const QuestItem& item : quest.requiredItems)
            if (item[0] != 0 && item[1] != 0 && item[2] != 0)
                itemLine(item, item[2]);
        // Kind 3 has one overall goal on the first counter; the other kinds have up to two
        // targets, each with its own counter.
        if (quest.completionKind == 3)
        {
            if (quest.killGoal != 0)
                lines.push_back({2, 0, entry.counters[0], quest.killGoal});
        }
        else
        {
            if (quest.killCount1 != 0)
                lines.push_back({1, quest.killTarget1, entry.counters[0], quest.killCount1});
            if (quest.killCount2 != 0)
                lines.push_back({1, quest.killTarget2, entry.counters[1], quest.killCount2});
        }
        return lines;
    }
    const QuestResult& first = quest.results[0];
    // The first byte of this reward entry serves as a position from 1 to 3 in the required items:
    // 2 means requiredItems[1]. The goal is the result's own count, not the required one.
    const std::uint8_t which = first.rewardItems[0][0];
    if (which >= 1 && which <= 3)
    {
        const QuestItem& item = quest.requiredItems[which - 1u];
        if (item[1] != 0 && first.itemCount != 0)
            itemLine(item, first.itemCount);
    }
    if (first.progressCount != 0)
    {
        // Kind 1 follows the first target, any other value but 0 the second, and 0 adds no line.
        if (first.progressKind == 1)
            lines.push_back({1, quest.killTarget1, entry.counters[0], first.progressCount});
        else if (first.progressKind != 0)
            lines.push_back({1, quest.killTarget2, entry.counters[1], first.progressCount});
    }
    return lines;
}

bool QuestProgressDone(const QuestRecord& quest, const ActiveQuest& entry, const AuthoritativeInventory& bags)
{
    // Judges the same lines that are displayed, so the two cannot disagree. A quest without lines
    // counts as done.
    for (const QuestProgressLine& line : QuestProgressLines(quest, entry, bags))
        if (line.current < line.goal)
            return false;
    return true;
}

} // namespace native
