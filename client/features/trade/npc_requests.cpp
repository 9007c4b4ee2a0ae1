/*
 * Turns NPC, shop and quest actions into packets and reads the replies into plain structs.
 * Builders check their arguments first and throw before a packet exists, then append fields in a
 * fixed order with multi-byte values low byte first. Readers check the opcode, then take each
 * field at a fixed offset through NpcReplyField, so a truncated reply gives zeros instead of an
 * error. The remaining functions choose a shop message and add a reward to the player's money;
 * nothing here keeps state.
 */
#include "client/features/trade/npc_requests.h"

#include <limits>
#include <stdexcept>

namespace native
{
namespace
{

// Whole fields only: a field the payload is too short for reads as 0.
std::uint32_t NpcReplyField(const std::vector<std::uint8_t>& payload, std::size_t offset, std::size_t width)
{
    // The offset is tested first because the subtraction is unsigned and would wrap for an offset
    // past the end. With 8 bytes, a 4-byte field at 6 has only 2 left and reads as 0, not as a
    // partial value.
    if (offset > payload.size() || payload.size() - offset < width)
        return 0;
    std::uint32_t value = 0;
    // Low byte first: 10 27 00 00 gives 0x2710, or 10000. The width must not exceed 4, as shifting
    // a 32-bit value by 32 is undefined.
    for (std::size_t i = 0; i < width; ++i)
        value |= static_cast<std::uint32_t>(payload[offset + i]) << (8 * i);
    return value;
}

void PutNpcU32(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    // Mirrors NpcReplyField: 0x01020304 goes out as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutNpcU16(std::vector<std::uint8_t>& bytes, std::uint16_t value)
{
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void RequireNpcIdentity(std::uint32_t npc)
{
    if (npc == 0)
        throw std::runtime_error("NPC request requires a world NPC identity");
}

void RequireQuestIdentity(std::uint16_t quest)
{
    if (quest == 0)
        throw std::runtime_error("Quest request requires a quest identity");
}

WorldPacket NpcQuestRequest(std::uint16_t opcode, std::uint32_t npc, std::uint16_t quest)
{
    // The NPC is checked before the quest, so when both are 0 the NPC's error is the one thrown.
    RequireNpcIdentity(npc);
    RequireQuestIdentity(quest);
    WorldPacket packet{opcode, {}};
    PutNpcU32(packet.payload, npc);
    PutNpcU16(packet.payload, quest);
    return packet;
}

} // namespace

WorldPacket BuildGatekeeperRequest(std::uint32_t npc, std::uint8_t destination)
{
    RequireNpcIdentity(npc);
    // Destinations count from 0, so 2 is the last one accepted.
    if (destination > 2)
        throw std::runtime_error("Gatekeepers have exactly three destinations");
    WorldPacket packet{kOpcodeGatekeeper, {}};
    PutNpcU32(packet.payload, npc);
    packet.payload.push_back(destination);
    return packet;
}

WorldPacket BuildNpcTalkRequest(std::uint32_t npc)
{
    RequireNpcIdentity(npc);
    WorldPacket packet{kOpcodeNpcTalk, {}};
    PutNpcU32(packet.payload, npc);
    return packet;
}

WorldPacket BuildQuestAcceptRequest(std::uint32_t npc, std::uint16_t quest)
{
    return NpcQuestRequest(kOpcodeQuestAccept, npc, quest);
}

WorldPacket BuildQuestCompleteRequest(std::uint32_t npc, std::uint16_t quest)
{
    return NpcQuestRequest(kOpcodeQuestComplete, npc, quest);
}

WorldPacket BuildQuestAbandonRequest(std::uint16_t quest)
{
    // Abandoning names no NPC: the payload is the two quest bytes alone, and the request can be
    // built without a dialog.
    RequireQuestIdentity(quest);
    WorldPacket packet{kOpcodeQuestAbandon, {}};
    PutNpcU16(packet.payload, quest);
    return packet;
}

WorldPacket BuildShopBuyRequest(std::uint32_t npc, std::uint8_t shopIndex, std::uint8_t count)
{
    RequireNpcIdentity(npc);
    if (count == 0)
        throw std::runtime_error("Shop purchase requires a nonzero count");
    WorldPacket packet{kOpcodeShopBuy, {}};
    // The NPC leads here, while a sale puts it last; the two payloads cannot share a layout. Only
    // the count is checked, so shopIndex must already be valid for the shop.
    PutNpcU32(packet.payload, npc);
    packet.payload.push_back(shopIndex);
    packet.payload.push_back(count);
    return packet;
}

WorldPacket BuildShopSellRequest(std::uint8_t bag, std::uint8_t slot, std::uint8_t count, std::uint32_t npc)
{
    RequireNpcIdentity(npc);
    // Bag 0 stands for worn equipment, so sellable bags start at 1.
    if (bag == 0)
        throw std::runtime_error("Equipped items cannot be sold");
    if (count == 0)
        throw std::runtime_error("Shop sale requires a nonzero count");
    // Bag, slot and count take offsets 0 to 2, and the NPC follows at 3 for 7 bytes in all.
    WorldPacket packet{kOpcodeShopSell, {bag, slot, count}};
    PutNpcU32(packet.payload, npc);
    return packet;
}

WorldPacket BuildNpcInteractionRequest(const std::array<std::uint8_t, 4>& bytes, std::uint32_t npc)
{
    // An NPC of 0 is allowed here, unlike in the other builders that take one. The braces copy the
    // iterator range, giving 8 bytes once the NPC is added.
    WorldPacket packet{kOpcodeNpcInteraction, {bytes.begin(), bytes.end()}};
    PutNpcU32(packet.payload, npc);
    return packet;
}

ShopReply ParseShopReply(const WorldPacket& packet)
{
    // Both replies share one layout, so the opcode is the only thing that tells a purchase from a
    // sale.
    if (packet.opcode != kOpcodeShopBuy && packet.opcode != kOpcodeShopSell)
        throw std::runtime_error("Expected a 0702/0703 shop reply");
    const auto& p = packet.payload;
    ShopReply reply;
    reply.isBuy = packet.opcode == kOpcodeShopBuy;
    reply.status = static_cast<std::uint8_t>(NpcReplyField(p, 0, 1));
    reply.bag = static_cast<std::uint8_t>(NpcReplyField(p, 1, 1));
    reply.slot = static_cast<std::uint8_t>(NpcReplyField(p, 2, 1));
    reply.itemType = static_cast<std::uint8_t>(NpcReplyField(p, 3, 1));
    reply.itemNumber = static_cast<std::uint8_t>(NpcReplyField(p, 4, 1));
    reply.count = static_cast<std::uint8_t>(NpcReplyField(p, 5, 1));
    // A full reply has 10 bytes. In a shorter one money reads as 0, which cannot be told from a
    // real balance of 0, so check that the reply carried it before relying on it.
    reply.money = NpcReplyField(p, 6, 4);
    return reply;
}

std::optional<std::uint32_t> ShopReplyMessageId(bool isBuy, std::uint8_t status)
{
    // The same status means different things by direction: 1 gives 303 for a purchase and 239 for
    // a sale, and 2 has a message only for a purchase.
    if (isBuy)
    {
        switch (status)
        {
        case 0: return 52;
        case 1: return 303;
        case 2: return 238;
        default: return std::nullopt;
        }
    }
    switch (status)
    {
    case 0: return 54;
    case 1: return 239;
    default: return std::nullopt;
    }
}

QuestAcceptReply ParseQuestAcceptReply(const WorldPacket& packet)
{
    if (packet.opcode != kOpcodeQuestAccept)
        throw std::runtime_error("Expected a 0902 quest accept reply");
    // The same NPC-then-quest order that NpcQuestRequest writes. The cast loses nothing, because a
    // 2-byte field fits 16 bits.
    return {NpcReplyField(packet.payload, 0, 4), static_cast<std::uint16_t>(NpcReplyField(packet.payload, 4, 2))};
}

QuestCompletion ParseQuestCompletion(const WorldPacket& packet)
{
    if (packet.opcode != kOpcodeQuestComplete)
        throw std::runtime_error("Expected a 0903 quest completion");
    const auto& p = packet.payload;
    QuestCompletion c;
    c.npc = NpcReplyField(p, 0, 4);
    c.quest = static_cast<std::uint16_t>(NpcReplyField(p, 4, 2));
    c.success = NpcReplyField(p, 6, 1) != 0;
    c.resultIndex = static_cast<std::uint8_t>(NpcReplyField(p, 7, 1));
    // Bytes 8 to 11 are skipped, so the money starts at 12 rather than right after the result
    // index.
    c.moneyReward = NpcReplyField(p, 12, 4);
    for (std::size_t i = 0; i < c.items.size(); ++i)
    {
        // Items are 5 bytes each, at 16, 21 and 26, so a full payload has 31 bytes. Each byte is
        // read separately: a payload that ends inside an item fills its first fields and leaves
        // the rest 0.
        const std::size_t at = 16 + 5 * i;
        c.items[i] = {static_cast<std::uint8_t>(NpcReplyField(p, at, 1)),
                      static_cast<std::uint8_t>(NpcReplyField(p, at + 1, 1)),
                      static_cast<std::uint8_t>(NpcReplyField(p, at + 2, 1)),
                      static_cast<std::uint8_t>(NpcReplyField(p, at + 3, 1)),
                      static_cast<std::uint8_t>(NpcReplyField(p, at + 4, 1))};
    }
    return c;
}

std::uint32_t AddMoneyReward(std::uint32_t money, std::uint32_t reward)
{
    // One operand must be widened before the addition, or the sum wraps in 32 bits. 4294967290
    // plus 10 would then become 4; here it stops at 4294967295.
    const std::uint64_t sum = static_cast<std::uint64_t>(money) + reward;
    return sum > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                           : static_cast<std::uint32_t>(sum);
}

} // namespace native
