/*
 * Translates between gambling-house packets and the structs the game reads. Incoming packets are
 * first picked out of the shared queue by opcode, then checked for length and decoded, either into
 * the stakes or into the single latest reply. The payload builders write the same layouts that the
 * decoder reads, so a change to one side needs the same change on the other.
 */
#include "client/features/shop/gambling_messages.h"

#include <algorithm>
#include <stdexcept>

namespace native
{
namespace
{

// Reads four bytes, lowest first, without a bounds check; the caller must have compared the
// payload size with its minimum.
std::uint32_t GamblingU32(const std::vector<std::uint8_t>& p, std::size_t at)
{
    return static_cast<std::uint32_t>(p[at]) | static_cast<std::uint32_t>(p[at + 1]) << 8 |
           static_cast<std::uint32_t>(p[at + 2]) << 16 | static_cast<std::uint32_t>(p[at + 3]) << 24;
}

void GamblingPut32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

} // namespace

bool IsGamblingHouseReply(std::uint16_t opcode)
{
    return (opcode >= 0x3101 && opcode <= 0x3109) || opcode == kOpcodeGamblingStakes;
}

bool ApplyGamblingHouseReply(GamblingReply& reply, GamblingStakes& stakes, const WorldPacket& packet)
{
    const std::vector<std::uint8_t>& p = packet.payload;
    // Smallest payload for each kind, indexed by the low opcode byte. Longer payloads pass and the
    // extra bytes are ignored.
    static constexpr std::size_t kMinimum[] = {0, 1, 9, 16, 1, 0, 4, 6, 1, 0};
    // Must come before the table lookup: the low byte of this opcode would index past the ten
    // entries.
    if (packet.opcode == kOpcodeGamblingStakes)
    {
        if (p.size() < 28)
            return false;
        for (std::size_t i = 0; i < 7; ++i)
            stakes[i] = GamblingU32(p, 4 * i);
        return true;
    }
    if (!IsGamblingHouseReply(packet.opcode))
        return false;
    const std::int32_t kind = packet.opcode & 0xFF;
    if (p.size() < kMinimum[kind])
        return false;
    // Starting from a fresh reply resets the fields this kind does not carry, and assigning it at
    // the end keeps the old reply intact if a check fails.
    GamblingReply next;
    next.kind = kind;
    switch (kind)
    {
    case 1:
        next.status = p[0];
        break;
    case 2:
        next.status = p[0];
        next.value = GamblingU32(p, 1);
        next.value2 = GamblingU32(p, 5);
        break;
    case 3:
        next.status = p[0];
        std::copy(p.begin() + 1, p.begin() + 10, next.cards.begin());
        next.win = p[10];
        next.value = GamblingU32(p, 11);
        next.flag = p[15];
        break;
    case 4:
    case 8:
        next.card = p[0];
        break;
    case 6:
        next.value = GamblingU32(p, 0);
        break;
    case 7:
        next.card = p[0];
        next.status = p[1];
        next.value = GamblingU32(p, 2);
        break;
    default:
        break;
    }
    reply = next;
    return true;
}

WorldPacket MakeEmptyGamblingHouseRequest(std::uint16_t opcode)
{
    // 0x3107 carries an answer byte, so it cannot be built here.
    if (opcode < 0x3102 || opcode > 0x3109 || opcode == 0x3107)
        throw std::invalid_argument("Not an empty gambling-house request");
    return WorldPacket{opcode, {}};
}

// Both the taken packets and those left in the queue keep their arrival order.
std::vector<WorldPacket> TakeGamblingHouseReplies(std::deque<WorldPacket>& queue)
{
    std::vector<WorldPacket> taken;
    std::deque<WorldPacket> kept;
    for (WorldPacket& packet : queue)
    {
        if (IsGamblingHouseReply(packet.opcode))
            taken.push_back(std::move(packet));
        else
            kept.push_back(std::move(packet));
    }
    queue.swap(kept);
    return taken;
}

std::vector<std::uint8_t> GamblingBetPayload(std::uint8_t status, std::uint32_t amount, std::uint32_t money)
{
    std::vector<std::uint8_t> out{status};
    GamblingPut32(out, amount);
    GamblingPut32(out, money);
    return out;
}

std::vector<std::uint8_t> GamblingDealPayload(std::uint8_t status, const std::array<std::uint8_t, 9>& cards,
                                              std::uint8_t win, std::uint32_t payout, std::uint8_t clearBet)
{
    std::vector<std::uint8_t> out{status};
    out.insert(out.end(), cards.begin(), cards.end());
    out.push_back(win);
    GamblingPut32(out, payout);
    out.push_back(clearBet);
    return out;
}

std::vector<std::uint8_t> GamblingStakesPayload(const GamblingStakes& stakes)
{
    std::vector<std::uint8_t> out;
    for (std::uint32_t stake : stakes)
        GamblingPut32(out, stake);
    return out;
}

} // namespace native
