/*
 * Keeps the state of an exchange between two players as the server reports it, and builds the
 * requests that ask for a change. ApplyPersonalMarketPacket maps most duel opcodes onto the plain
 * ones, updates the state and returns what the caller has to show or act on. The request builders
 * leave the state alone: an offer, an amount or a mark is written when the server's packet for it
 * is applied. The price helpers share one number reader, so clamping and parsing read a text
 * alike.
 */
#include "client/features/trade/personal_market.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace native
{
namespace
{

// The longest reader, the peer's item, uses bytes 0 to 39 and copies part of them through plain
// iterators, so every payload is padded to at least this size first.
constexpr std::size_t kExchangePayloadFloor = 41;

std::uint8_t ExchangeByte(const std::vector<std::uint8_t>& p, std::size_t at)
{
    return at < p.size() ? p[at] : 0;
}

std::uint16_t ExchangeU16(const std::vector<std::uint8_t>& p, std::size_t at)
{
    // The low byte comes first: 0x34 followed by 0x12 reads as 0x1234.
    return static_cast<std::uint16_t>(ExchangeByte(p, at) | ExchangeByte(p, at + 1) << 8);
}

std::uint32_t ExchangeU32(const std::vector<std::uint8_t>& p, std::size_t at)
{
    // Both halves are widened before the shift, because a 16-bit value would be promoted to a
    // signed int and a high half of 0x8000 or more would reach its sign bit.
    return static_cast<std::uint32_t>(ExchangeU16(p, at)) | static_cast<std::uint32_t>(ExchangeU16(p, at + 2)) << 16;
}

WorldPacket ExchangeRequest(std::uint16_t opcode, std::vector<std::uint8_t> payload)
{
    return WorldPacket{opcode, std::move(payload)};
}

// The leading signed decimal number, read like the C library's 64-bit conversion: spaces
// first, a sign, then digits; no digits reads 0 and an overflow stays at the largest value.
std::int64_t LeadingDecimal(const std::string& text)
{
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        negative = text[at++] == '-';
    std::uint64_t value = 0;
    constexpr std::uint64_t kLimit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
    {
        const std::uint64_t digit = static_cast<std::uint64_t>(text[at++] - '0');
        // The test runs before the multiplication, which could otherwise wrap. Once the value is
        // pinned to the limit it stays above the threshold, so further digits keep it there.
        value = value > (kLimit - digit) / 10 ? kLimit : value * 10 + digit;
    }
    const std::int64_t magnitude = static_cast<std::int64_t>(std::min(value, kLimit));
    // The magnitude never exceeds the largest signed value, so negating it cannot overflow.
    return negative ? -magnitude : magnitude;
}

} // namespace

bool IsPersonalMarketOpcode(std::uint16_t opcode)
{
    return (opcode >= 0x0A03 && opcode <= 0x0A0A) || (opcode >= 0x2407 && opcode <= 0x240D);
}

void ResetPersonalMarketState(PersonalMarketState& state)
{
    state.ownOffer = {};
    state.ownOfferSource = {};
    state.peerOffer = {};
    state.ownMoney = 0;
    state.peerMoney = 0;
    state.ownLocked = state.peerLocked = false;
    state.ownConfirmed = state.peerConfirmed = false;
}

PersonalMarketResult ApplyPersonalMarketPacket(PersonalMarketState& state, const WorldPacket& packet,
                                               const AuthoritativeInventory& inventory)
{
    std::vector<std::uint8_t> p = packet.payload;
    if (p.size() < kExchangePayloadFloor)
        p.resize(kExchangePayloadFloor, 0);
    PersonalMarketResult result;
    std::uint16_t op = packet.opcode;
    // For example 0x240B becomes 0x0A07. The opening and closing opcodes keep their own numbers
    // because their cases treat the two forms differently, and the ready mark 0x0A0A has no duel
    // counterpart.
    if (op >= 0x2409 && op <= 0x240D)
        op = static_cast<std::uint16_t>(op - 0x2409 + 0x0A05);
    const auto shown = [&result](std::uint32_t id) {
        result.messageId = id;
        result.showMessage = true;
    };
    switch (op)
    {
    case 0x0A03:
    case 0x2407:
    {
        state.peerId = ExchangeU32(p, 0);
        const std::uint8_t status = ExchangeByte(p, 4);
        if (status == 0)
        {
            // The reset leaves peerId, open and extended alone, so the peer stored above survives
            // and the other two are set here.
            ResetPersonalMarketState(state);
            state.open = true;
            state.extended = op == 0x2407;
            result.opened = true;
        }
        else if (status == 1 && op == 0x0A03)
            shown(321);
        else if (status == 2)
            shown(322);
        break;
    }
    case 0x0A04:
    case 0x2408:
    {
        // Taken before the flag is cleared, so the caller can tell whether this packet ended an
        // open exchange.
        result.wasOpen = state.open;
        state.peerId = kNoExchangePeer;
        state.open = false;
        const std::uint8_t reason = ExchangeByte(p, 0);
        if (op == 0x2408)
        {
            // The messageId stays 0 on this path, so extendedClose is what tells the caller which
            // kind of ending it has to word.
            result.extendedClose = true;
            if (reason == 2 || reason == 3)
                result.showMessage = true;
            break;
        }
        // Indexed by the reason, so reason 4 shows 241. Reason 0 is handled apart as a completed
        // exchange, with its message named but showMessage left off, and reason 1 shows nothing.
        static constexpr std::array<std::uint32_t, 8> kEndMessages{211, 0, 212, 240, 241, 242, 468, 469};
        if (reason == 0)
        {
            result.completed = true;
            result.messageId = 211;
        }
        else if (reason >= 2 && reason < kEndMessages.size())
            shown(kEndMessages[reason]);
        break;
    }
    case 0x0A05:
    {
        const std::uint8_t side = ExchangeByte(p, 0);
        // Here a zero byte sets the mark, the reverse of 0x0A0A below. Side 3 writes both players'
        // marks.
        const bool flag = ExchangeByte(p, 1) == 0;
        if (side == 1 || side == 3)
            state.ownLocked = flag;
        if (side == 2 || side == 3)
            state.peerLocked = flag;
        break;
    }
    case 0x0A06:
    {
        const std::uint8_t bag = ExchangeByte(p, 0), slot = ExchangeByte(p, 1), count = ExchangeByte(p, 2);
        const std::uint8_t offer = ExchangeByte(p, 3);
        if (offer < 8 && bag < 6 && slot < 24)
        {
            state.ownOfferSource[offer] = {bag, slot, count};
            // The item is copied as it stands now and takes the offered count, so 3 out of a stack
            // of 10 shows as 3 and the inventory itself is not changed.
            InventoryItem item = inventory.at(bag, slot);
            if (item.occupied)
                item.count = count;
            state.ownOffer[offer] = item;
        }
        break;
    }
    case 0x0A07:
    {
        const std::uint8_t side = ExchangeByte(p, 0), offer = ExchangeByte(p, 1);
        if (offer >= 8)
            break;
        if (side == 1)
        {
            // Only the flag is cleared; the other item fields keep their old values, so readers
            // have to check occupied first.
            state.ownOffer[offer].occupied = false;
            state.ownOfferSource[offer] = {};
        }
        else if (side == 2)
            state.peerOffer[offer].used = false;
        break;
    }
    case 0x0A08:
    {
        const std::uint8_t side = ExchangeByte(p, 0);
        if (side == 1)
            state.ownMoney = ExchangeU32(p, 1);
        else if (side == 2)
            state.peerMoney = ExchangeU32(p, 1);
        break;
    }
    case 0x0A09:
    {
        const std::uint8_t slot = ExchangeByte(p, 0);
        if (slot >= 8)
            break;
        PersonalMarketPeerItem& peer = state.peerOffer[slot];
        // A type of 0 means that the peer emptied this slot.
        if (ExchangeByte(p, 1) == 0)
        {
            peer.used = false;
            break;
        }
        peer = {};
        peer.item.type = ExchangeByte(p, 1);
        peer.item.typeId = ExchangeByte(p, 2);
        peer.item.count = ExchangeByte(p, 3);
        peer.item.durability = ExchangeU16(p, 4);
        peer.valueA = ExchangeU32(p, 6);
        peer.valueB = ExchangeU32(p, 10);
        std::copy(p.begin() + 14, p.begin() + 20, peer.item.gems.begin());
        std::copy(p.begin() + 20, p.begin() + 40, peer.item.craftCode.begin());
        // The terminator guarantees that the search below finds an end even when all 20 received
        // bytes are in use.
        peer.item.craftCode[20] = '\0';
        // Bytes after the name's end stay zero, as every stored craft code keeps them.
        const auto end = std::find(peer.item.craftCode.begin(), peer.item.craftCode.end(), '\0');
        std::fill(end, peer.item.craftCode.end(), '\0');
        peer.item.occupied = true;
        peer.used = true;
        break;
    }
    case 0x0A0A:
    {
        const std::uint8_t side = ExchangeByte(p, 0);
        const bool flag = ExchangeByte(p, 1) != 0;
        if (side == 1)
            state.ownConfirmed = flag;
        else if (side == 2)
            state.peerConfirmed = flag;
        break;
    }
    default:
        break;
    }
    return result;
}

// With 100 gold, 50 offered by the peer and 30 offered by the player, the result is 120.
std::uint32_t MarketMoneyAfterExchange(std::uint32_t ownMoney, const PersonalMarketState& state)
{
    // Summed wide, so that a large offer cannot wrap the total round to a small amount.
    const std::int64_t total = static_cast<std::int64_t>(ownMoney) + state.peerMoney - state.ownMoney;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(total, 0, 0xFFFFFFFFll));
}

std::uint32_t MarketOfferRefusal(bool notTradeable, std::uint8_t itemKind)
{
    // The restriction wins, so an untradeable item of kind 28 gives 443.
    if (notTradeable)
        return 443;
    return itemKind >= 27 && itemKind <= 29 ? 231 : 0;
}

bool IsOfferedInMarket(const PersonalMarketState& state, std::uint8_t bag, std::uint8_t slot)
{
    return std::any_of(state.ownOfferSource.begin(), state.ownOfferSource.end(),
                       [&](const PersonalMarketSource& s) { return s.bag == bag && s.slot == slot; });
}

WorldPacket BuildMarketStateRequest(bool extended, std::uint8_t value)
{
    return ExchangeRequest(extended ? 0x2409 : 0x0A05, {value});
}

WorldPacket BuildMarketStockRequest(bool extended, std::uint8_t bag, std::uint8_t slot, std::uint8_t count,
                                    std::uint8_t offerSlot)
{
    return ExchangeRequest(extended ? 0x240A : 0x0A06, {bag, slot, count, offerSlot});
}

WorldPacket BuildMarketWithdrawRequest(bool extended, std::uint8_t offerSlot)
{
    return ExchangeRequest(extended ? 0x240B : 0x0A07, {offerSlot});
}

WorldPacket BuildMarketMoneyRequest(bool extended, std::uint32_t amount)
{
    // Least significant byte first, the order ExchangeU32 reads: 0x01020304 goes out as 04 03 02
    // 01.
    return ExchangeRequest(extended ? 0x240C : 0x0A08,
                           {static_cast<std::uint8_t>(amount), static_cast<std::uint8_t>(amount >> 8),
                            static_cast<std::uint8_t>(amount >> 16), static_cast<std::uint8_t>(amount >> 24)});
}

WorldPacket BuildMarketConfirmRequest(std::uint8_t value)
{
    return ExchangeRequest(0x0A0A, {value});
}

std::string ClampMarketPriceText(const std::string& text)
{
    // A text without a leading number reads as 0 and so comes back unchanged, as does exactly
    // 4000000000.
    return LeadingDecimal(text) > 4000000000LL ? std::string("4000000000") : text;
}

std::optional<std::uint32_t> ParseMarketPrice(const std::string& text)
{
    const std::int64_t value = LeadingDecimal(text);
    if (value >= (std::int64_t{1} << 32))
        return std::nullopt;
    // A negative number wraps: -1 becomes 4294967295, so a caller that must refuse negatives has
    // to look at the sign in the text. An empty text gives 0.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(value));
}

} // namespace native
