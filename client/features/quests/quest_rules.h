#pragma once
// The quest log the server keeps the client told of, and what the client decides from it
// alone: the marker over an NPC, what its quest button does, which texts and rewards a quest
// window shows and the progress a quest has made. Everything here is a pure function of the
// quest data, the log, the player's facts and a copy of the bags.

#include "client/data/cooked/table_records.h"
#include "client/features/trade/npc_requests.h"
#include "client/net/authoritative_inventory.h"
#include "client/net/frames.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

inline constexpr std::uint16_t kOpcodeQuestList = 0x0901;
inline constexpr std::uint16_t kOpcodeQuestCounter = 0x0905;
inline constexpr std::uint16_t kOpcodeQuestFinishedList = 0x0906;
inline constexpr std::uint16_t kOpcodeQuestInfo = 0x0907;
inline constexpr std::uint16_t kOpcodeQuestForget = 0x0909;

// "," between groups of three digits: 1000 -> "1,000".
// The first "<b>" becomes `second` and then the first "<v>" becomes `first`, both in signed
// decimal; a token that is missing leaves the text as it is.
std::u16string MessageWithNumber(std::u16string text, std::int32_t first, std::int32_t second);

// The quest record's fields by the names the rules use.
std::uint16_t QuestTimer(const QuestRecord& quest);
bool QuestRepeatable(const QuestRecord& quest);
bool QuestHasTimeLimit(const QuestRecord& quest);
std::int32_t QuestResultMoney(const QuestResult& result);

struct ActiveQuest
{
    std::uint16_t quest = 0;
    std::uint16_t timer = 0;
    std::array<std::uint8_t, 3> counters{};
    bool operator==(const ActiveQuest&) const = default;
};

struct FinishedQuest
{
    std::uint16_t quest = 0;
    std::uint8_t success = 0;
    bool operator==(const FinishedQuest&) const = default;
};

struct QuestLog
{
    bool loaded = false;
    std::vector<ActiveQuest> active;
    std::vector<FinishedQuest> finished;
    std::uint16_t lastInfoQuest = 0;
    bool lastInfoSet = false;
    std::optional<QuestCompletion> lastCompletion;
    std::uint64_t revision = 0;

    // 0x0901, 0x0905, 0x0906, 0x0907, 0x0909; false for any other opcode. Short payloads read
    // their missing bytes as 0; a list stops at the last whole entry.
    bool apply(const WorldPacket& packet);
    void accept(std::uint16_t quest, const QuestRecord* record);
    void complete(const QuestCompletion& completion, const QuestRecord* record);
    const ActiveQuest* findActive(std::uint16_t quest) const;
    const FinishedQuest* findFinished(std::uint16_t quest) const;
    // Emptied at world entry: one character's quests never show for the next.
    void clear();
};

struct QuestPlayerFacts
{
    std::uint16_t level = 0;
    std::uint8_t family = 0;
    std::uint8_t faction = 0;
    std::uint8_t grade = 0;
    std::uint8_t classIndex = 0;
    std::uint8_t sex = 0;
};

std::uint32_t HeldItemCount(const AuthoritativeInventory& bags, std::uint8_t type, std::uint8_t number);
bool HeldAtLeast(const AuthoritativeInventory& bags, std::uint8_t type, std::uint8_t number, std::uint32_t count);
bool HasRequiredItems(const AuthoritativeInventory& bags, const QuestRecord& quest);
// Free slots of the usable bags (1 up to bag level + 2, at most 5).
std::uint32_t FreeBagSlots(const AuthoritativeInventory& bags);
bool StartItemsFit(const AuthoritativeInventory& bags, const QuestRecord& quest);
bool QuestPrerequisitesMet(const QuestLog& log, const QuestRecord& quest);
// The item keys (type << 8 | number) the log's active quests ask for: every required item entry
// with a count other than 0, in quest order, each key once. Empty without quest data.
std::vector<std::uint16_t> QuestWantedItemTypes(const QuestLog& log, const NpcQuestData* data);
bool AudienceRuleMet(std::uint8_t rule, const QuestPlayerFacts& facts);

// 0 none, 1 ready to hand in, 5 ready except the items, 3 under way, 2 a new quest.
std::uint8_t NpcQuestMarker(const NpcQuestData& data, const NpcRecord& npc, const QuestLog& log,
                            const QuestPlayerFacts& facts, const AuthoritativeInventory& bags);

struct QuestStep
{
    std::uint8_t kind = 0; // 1 offer, 3 information
    std::uint16_t quest = 0;
    std::uint8_t subCode = 0;
    bool show = false;
    std::uint16_t completeQuest = 0;
    bool sendComplete = false;
    bool bagsFull = false;
    bool operator==(const QuestStep&) const = default;
};
QuestStep NpcQuestStep(const NpcQuestData& data, const NpcRecord& npc, const QuestLog& log,
                       const QuestPlayerFacts& facts, const AuthoritativeInventory& bags);

struct QuestWindowRecord
{
    std::uint8_t kind = 0; // 1 offer, 2 information, 3 result, 4 result leading on
    std::uint16_t quest = 0;
    std::uint8_t resultIndex = 0;
    std::uint16_t nextQuest = 0;
    bool showRewards = false;
    bool operator==(const QuestWindowRecord&) const = default;
};
std::optional<QuestWindowRecord> QuestWindowAfterCompletion(const QuestCompletion& completion,
                                                            const QuestRecord* record);
std::u16string QuestWindowText(const QuestRecord& quest, const QuestWindowRecord& window);

struct QuestProgressLine
{
    std::uint8_t kind = 0; // 0 item, 1 kill, 2 count
    std::uint32_t key = 0;
    std::uint32_t current = 0;
    std::uint32_t goal = 0;
    bool operator==(const QuestProgressLine&) const = default;
};
std::vector<QuestProgressLine> QuestProgressLines(const QuestRecord& quest, const ActiveQuest& entry,
                                                  const AuthoritativeInventory& bags);
bool QuestProgressDone(const QuestRecord& quest, const ActiveQuest& entry, const AuthoritativeInventory& bags);

} // namespace native
