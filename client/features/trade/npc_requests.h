#pragma once
// The NPC services' requests and the readers of their replies. Builders only build: the
// caller queues the packet under the world state's mutex. Readers never read past a payload:
// a field the reply is too short for reads as 0.

#include "client/net/frames.h"

#include <array>
#include <cstdint>
#include <optional>

namespace native
{

inline constexpr std::uint16_t kOpcodeNpcInteraction = 0x0204;
inline constexpr std::uint16_t kOpcodeGatekeeper = 0x020C;
inline constexpr std::uint16_t kOpcodeNpcTalk = 0x0E04;
inline constexpr std::uint16_t kOpcodeShopBuy = 0x0702;
inline constexpr std::uint16_t kOpcodeShopSell = 0x0703;
inline constexpr std::uint16_t kOpcodeQuestAccept = 0x0902;
inline constexpr std::uint16_t kOpcodeQuestComplete = 0x0903;
inline constexpr std::uint16_t kOpcodeQuestAbandon = 0x0908;
inline constexpr std::uint16_t kOpcodeStatReset = 0x0214;
inline constexpr std::uint16_t kOpcodeSkillReset = 0x0215;
inline constexpr std::uint16_t kOpcodeResetTickets = 0x021B;
inline constexpr std::uint16_t kOpcodeBlacksmithValue = 0x0555;

// Each throws std::runtime_error with a fixed text when a check fails (npc first):
// "NPC request requires a world NPC identity", "Gatekeepers have exactly three destinations",
// "Quest request requires a quest identity", "Shop purchase requires a nonzero count",
// "Equipped items cannot be sold", "Shop sale requires a nonzero count".
WorldPacket BuildGatekeeperRequest(std::uint32_t npc, std::uint8_t destination);
WorldPacket BuildNpcTalkRequest(std::uint32_t npc);
WorldPacket BuildQuestAcceptRequest(std::uint32_t npc, std::uint16_t quest);
WorldPacket BuildQuestCompleteRequest(std::uint32_t npc, std::uint16_t quest);
WorldPacket BuildQuestAbandonRequest(std::uint16_t quest);
WorldPacket BuildShopBuyRequest(std::uint32_t npc, std::uint8_t shopIndex, std::uint8_t count);
WorldPacket BuildShopSellRequest(std::uint8_t bag, std::uint8_t slot, std::uint8_t count, std::uint32_t npc);
// The interaction request: four bytes of the caller, then the NPC (0 without an open dialog).
WorldPacket BuildNpcInteractionRequest(const std::array<std::uint8_t, 4>& bytes, std::uint32_t npc);

struct ShopReply
{
    bool isBuy = false; // 0x0702; 0x0703 is a sale
    std::uint8_t status = 0;
    std::uint8_t bag = 0;
    std::uint8_t slot = 0;
    std::uint8_t itemType = 0;
    std::uint8_t itemNumber = 0;
    std::uint8_t count = 0;
    std::uint32_t money = 0; // the player's new money
    bool operator==(const ShopReply&) const = default;
};
// Throws "Expected a 0702/0703 shop reply" for another opcode.
ShopReply ParseShopReply(const WorldPacket& packet);
// buy 0 -> 52, buy 1 -> 303, buy 2 -> 238, sell 0 -> 54, sell 1 -> 239, else none.
std::optional<std::uint32_t> ShopReplyMessageId(bool isBuy, std::uint8_t status);

struct QuestAcceptReply
{
    std::uint32_t npc = 0;
    std::uint16_t quest = 0;
    bool operator==(const QuestAcceptReply&) const = default;
};
// Throws "Expected a 0902 quest accept reply".
QuestAcceptReply ParseQuestAcceptReply(const WorldPacket& packet);

struct QuestRewardItem
{
    std::uint8_t count = 0;
    std::uint8_t bag = 0;
    std::uint8_t slot = 0;
    std::uint8_t itemType = 0;
    std::uint8_t itemNumber = 0;
    bool operator==(const QuestRewardItem&) const = default;
};
struct QuestCompletion
{
    std::uint32_t npc = 0;
    std::uint16_t quest = 0;
    bool success = false;
    std::uint8_t resultIndex = 0;
    std::uint32_t moneyReward = 0;
    std::array<QuestRewardItem, 3> items{};
    bool operator==(const QuestCompletion&) const = default;
};
// Throws "Expected a 0903 quest completion".
QuestCompletion ParseQuestCompletion(const WorldPacket& packet);
// The money after a reward: summed in 64 bits and kept within the u32 range.
std::uint32_t AddMoneyReward(std::uint32_t money, std::uint32_t reward);

} // namespace native
