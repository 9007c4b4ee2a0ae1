/*
 * Decodes a handful of NPC frames into small records and answers the coded decisions an NPC
 * dialog, shop or item grid asks for. A reset frame runs through ParseResetResult, and its record
 * then feeds both ResetResultMessage and ApplyResetResult, which changes the tickets and the
 * player's status. The other functions keep no state and work from their arguments alone, so they
 * can be called in whatever order suits. What they return are codes and numbers; sending and
 * showing are left to the caller.
 */
#include "client/world/npc_services.h"

#include "client/net/player_status.h"
#include "client/world/nearby_entities.h"
#include "client/world/world_payloads.h"

#include <stdexcept>

namespace native
{
namespace
{

// Both ends count: In(op, 0x0218, 0x021B) holds for 0x0218 and for 0x021B.
bool In(std::uint16_t op, std::uint16_t first, std::uint16_t last)
{
    return op >= first && op <= last;
}

// Shared by ShopSellAction and SellConfirmMessage, so the kinds that ask first and the kinds that
// get message 10088 stay one set.
bool ConfirmedSaleKind(std::uint8_t kind)
{
    return kind == 27 || kind == 28 || kind == 29;
}

} // namespace

bool IsNpcDialogPacket(std::uint16_t op)
{
    return op == 0x0214 || op == 0x0215 || In(op, 0x0218, 0x021B) || op == 0x022F || op == 0x0554 ||
           op == 0x0555 || op == 0x0702 || op == 0x0703 || In(op, 0x0801, 0x080E) || In(op, 0x0830, 0x0833) ||
           In(op, 0x0901, 0x0909) || In(op, 0x3101, 0x3109) || op == 0x3110 || op == 0xB101 || op == 0xB102;
}

ResetResult ParseResetResult(const WorldPacket& packet, bool wide)
{
    if (packet.opcode != 0x0214 && packet.opcode != 0x0215)
    {
        throw std::runtime_error("Expected a 0214/0215 reset result");
    }
    const Payload& p = packet.payload;
    const std::size_t w = wide ? 4 : 2;
    ResetResult r;
    r.statReset = packet.opcode == 0x0214;
    // 0 means refused, 1 accepted and complete, and other values accepted but not complete.
    const std::uint8_t status = PayloadByteAt(p, 0);
    r.accepted = status != 0;
    r.complete = status == 1;
    if (!r.complete)
    {
        // Points and stats keep their zeros here, even when more bytes follow the status.
        return r;
    }
    r.points = PayloadWordAt(p, 1, wide);
    if (r.statReset)
    {
        // Narrow stats start at offsets 3, 5, 7 and so on up to 13; wide ones at 5, 9, 13 up to
        // 25.
        for (std::size_t i = 0; i < 6; ++i)
            r.baseStats[i] = PayloadWordAt(p, 1 + w + w * i, wide);
    }
    else
    {
        r.usesTicket = PayloadByteAt(p, 1 + w) != 0;
    }
    return r;
}

std::uint32_t ResetResultMessage(const ResetResult& r)
{
    if (r.statReset)
        return r.accepted ? 5239 : 5240;
    return r.accepted ? 5241 : 5242;
}

bool ApplyResetResult(const ResetResult& r, ResetTickets& tickets, PlayerStatus& status)
{
    if (r.accepted)
    {
        // The count is an unsigned byte, so taking one from 0 would wrap to 255.
        if (r.statReset && tickets.stat > 0)
            --tickets.stat;
        else if (!r.statReset && r.usesTicket && tickets.skill > 0)
            --tickets.skill;
    }
    // Tickets go by `accepted`, the status block by `complete`: a status of 2 can spend a ticket
    // and still return false.
    if (!r.complete)
    {
        return false;
    }
    // Starting from the current status hands StoreCharacterStats the present values of whatever
    // the reset does not name.
    PlayerStatus block = status;
    if (r.statReset)
    {
        block.freeStatPoints = r.points;
        // The frame's order 0-5 lands in the slots 0, 2, 3, 4, 1, 5.
        static constexpr std::size_t kSlot[6] = {0, 2, 3, 4, 1, 5};
        for (std::size_t i = 0; i < 6; ++i)
            block.baseStats[kSlot[i]] = r.baseStats[i];
    }
    else
    {
        block.freeSkillPoints = r.points;
    }
    StoreCharacterStats(status, block);
    return true;
}

ResetTickets ParseResetTickets(const WorldPacket& packet)
{
    return {PayloadByteAt(packet.payload, 0), PayloadByteAt(packet.payload, 1)};
}

// The size test tells a missing value from a stored zero, since a read past the payload's end
// yields zero.
std::optional<std::uint32_t> ParseLeadingValue(const WorldPacket& packet, bool wide)
{
    if (packet.payload.size() < (wide ? 4u : 2u))
        return std::nullopt;
    return PayloadWordAt(packet.payload, 0, wide);
}

std::uint32_t StatResetStageMessage(std::uint8_t stage)
{
    switch (stage)
    {
    case 1:
        return 5172;
    case 2:
        return 5169;
    case 3:
        return 5173;
    case 4:
        return 5170;
    default:
        throw std::runtime_error("Stat reset stage has no box");
    }
}

// Answers 1 and 3 lead on to stages 2 and 4. The 0 for other answers is no stage:
// StatResetStageMessage throws on it.
std::uint8_t NextStatResetStage(std::uint8_t answer)
{
    return answer == 1 ? 2 : answer == 3 ? 4 : 0;
}

NpcOption ChooseNpcOption(std::uint8_t type, std::uint8_t kind, std::uint8_t mode, std::uint16_t map,
                          std::uint16_t level, std::uint8_t identity)
{
    NpcOption out;
    // Type 13 is settled before the mode test, so it is never marked unavailable.
    if (type == 13)
    {
        out.secondKind = mode == 2 ? 1 : 3;
        return out;
    }
    if (mode != 2)
    {
        out.unavailable = true;
        return out;
    }
    switch (type)
    {
    case 1:
        switch (kind)
        {
        case 8:
            out.option = 109;
            break;
        case 9:
            out.option = 110;
            break;
        case 15:
        case 16:
        case 20:
            out.option = 120;
            break;
        case 100:
            out.option = 115;
            break;
        case 117:
            out.option = 117;
            break;
        default:
            out.option = 101;
            break;
        }
        break;
    case 2:
        out.option = 107;
        break;
    case 3:
        out.option = 102;
        out.requestOpcode = 0x0555;
        break;
    case 4:
        out.requestOpcode = 0x0218;
        // The request opcode is set in both cases; level 20 with identity 1 leaves the option at
        // 0, level 15 makes it 108.
        if (level < 16 || identity == 0)
            out.option = 108;
        break;
    case 5:
        out.option = 106;
        break;
    case 6:
        out.option = DigitCodeRank(map) == 1 ? 114 : 103;
        break;
    case 11:
        out.option = (map == 51 || map == 52) ? 113 : 111;
        break;
    default:
        break;
    }
    return out;
}

std::uint8_t QuestApproachAction(bool hasQuest, std::uint8_t flagA, std::uint8_t flagB, bool rulesMet)
{
    if (!hasQuest)
        return 0;
    if (flagA == 0)
        return 1;
    if (flagB == 0)
        return rulesMet ? 3 : 2;
    return 0;
}

std::uint8_t ShopBuyAction(bool found, std::uint16_t itemCode, std::uint8_t stackByte, std::uint8_t classKind,
                           std::uint8_t characterClass)
{
    if (!found)
        return 0;
    // The quantity question comes before the class check, so such an item returns 1 whatever the
    // class.
    if (stackByte > 1)
        return 1;
    // Only the low byte counts: 0x0141 ends in 0x41, which is 65, and skips the class check.
    if ((itemCode & 0xFF) != 42)
        return 4;
    bool fits = true;
    switch (characterClass)
    {
    case 0:
        fits = classKind == 0;
        break;
    case 1:
        fits = classKind == 1;
        break;
    case 2:
        fits = classKind < 2;
        break;
    case 3:
        fits = classKind == 3;
        break;
    case 4:
        fits = classKind == 2;
        break;
    case 5:
        fits = classKind == 2 || classKind == 3;
        break;
    default:
        break;
    }
    return fits ? 3 : 2;
}

std::uint8_t ShopSellAction(std::uint16_t address, std::uint8_t group, std::uint8_t count,
                            std::uint8_t itemKind, std::uint8_t sellByte)
{
    if ((address & 0xFF) == 0 || group == 0xFF)
        return 0;
    if (count > 1)
        return 1;
    if (ConfirmedSaleKind(itemKind) || itemKind == 'd')
        return 2;
    return sellByte < 2 ? 3 : 2;
}

std::uint32_t SellConfirmMessage(std::uint8_t itemKind)
{
    if (itemKind == 'd')
        return 817;
    return ConfirmedSaleKind(itemKind) ? 10088 : 860;
}

bool CanAfford(std::uint32_t money, std::uint32_t price, bool allowed)
{
    return money >= price && allowed;
}

std::uint32_t DiscountedPrice(std::uint32_t price, std::uint8_t percent)
{
    // The discount is cut to a whole number before it is taken off: 10 percent of 999 is 99.9, so
    // 99 comes off and 900 remains.
    const double off = static_cast<double>(percent) * 0.01 * static_cast<double>(price);
    return price - static_cast<std::uint32_t>(off);
}

std::uint8_t DigitCodeRank(std::uint16_t value)
{
    if (value == 50)
        return 2;
    return value == 51 || value == 52 ? 1 : 0;
}

std::optional<std::uint32_t> InventorySlotIndex(std::int32_t page, std::uint32_t row, std::uint32_t column,
                                                std::uint32_t slotCount)
{
    // Without the column limit, column 6 of one row would pass for column 0 of the next.
    if (page < 0 || row > 4 || column > 5)
        return std::nullopt;
    // Worked out in 64 bits because a large page times 30 overflows 32. Page 1, row 4, column 5
    // gives 5 + 24 + 30 = 59.
    const std::uint64_t slot =
        column + 6ull * row + static_cast<std::uint64_t>(kGridPageSlots) * static_cast<std::uint64_t>(page);
    if (slot >= slotCount)
        return std::nullopt;
    return static_cast<std::uint32_t>(slot);
}

std::uint32_t InventoryPageOfSlot(std::uint32_t slot)
{
    return slot / kGridPageSlots;
}

} // namespace native
