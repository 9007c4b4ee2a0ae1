/*
 * Plays a scripted trade partner and the remaking of three equal items into one.
 * RealmTradeSession::answer opens a trade when the invitation is accepted, then collects the
 * player's offers and money in its own state. Inventory and money stay untouched until the final
 * acceptance, which settles everything in one step and closes the trade. The remake works directly
 * on the inventory, and PutRemakeItems stocks cells that meet its conditions.
 */
#include "tools/realm/realm_trade_scene.h"

#include <algorithm>
#include <cstring>

namespace realm
{
namespace
{

std::vector<std::uint8_t> TradeU32(std::uint32_t v)
{
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

// A byte beyond the end reads as 0, so a short request never reads past its payload. Zero has a
// meaning in some requests: an empty 0x0A02 counts as accepting.
std::uint8_t TradeByte(const std::vector<std::uint8_t>& p, std::size_t at)
{
    return at < p.size() ? p[at] : 0;
}

// Brin's offer: one demo sword in the first cell of the other side.
native::WorldPacket PartnerSwordOffer()
{
    // The durability is stored low byte first: 1200 is 0x04B0, so B0 goes before 04. Bytes that
    // aren't set stay 0.
    std::vector<std::uint8_t> p(40, 0);
    p[0] = 0;
    p[1] = 1;
    p[2] = 1;
    p[3] = 1;
    p[4] = 0xB0; // durability 1200
    p[5] = 0x04;
    return {0x0A09, p};
}

} // namespace

// Sends the invitation only; the session stays closed until the player answers it with 0.
std::vector<native::WorldPacket> TradeInvitationScene()
{
    return {{0x0A01, TradeU32(kRealmTradePartnerId)}};
}

// Known requests are recorded before they are checked, so a refused one still shows in events
// although it usually gets no reply. An unknown opcode leaves no event at all.
std::vector<native::WorldPacket> RealmTradeSession::answer(const native::WorldPacket& request, RealmInventory& inventory,
                                                           std::uint32_t& money, std::vector<std::string>& events)
{
    const std::vector<std::uint8_t>& p = request.payload;
    std::vector<native::WorldPacket> out;
    switch (request.opcode)
    {
    case 0x0A02: // the invitation's answer: 0 accepts
        events.push_back("trade-answer " + std::to_string(TradeByte(p, 0)));
        if (TradeByte(p, 0) != 0)
            break;
        open_ = true;
        // Offers and money of an earlier trade are dropped here, so they can't be settled again in
        // this one.
        offers_ = {};
        ownMoney_ = 0;
        {
            std::vector<std::uint8_t> opened = TradeU32(kRealmTradePartnerId);
            opened.push_back(0);
            out.push_back({0x0A03, opened});
        }
        out.push_back(PartnerSwordOffer());
        {
            // The leading 2 marks the partner's money; the player's own is echoed with a 1.
            std::vector<std::uint8_t> gold{2};
            const std::vector<std::uint8_t> amount = TradeU32(kRealmTradePartnerMoney);
            gold.insert(gold.end(), amount.begin(), amount.end());
            out.push_back({0x0A08, gold});
        }
        break;
    case 0x0A06: // offer: bag, slot, count, cell
    {
        const std::uint8_t cell = TradeByte(p, 3);
        events.push_back("trade-offer " + std::to_string(TradeByte(p, 0)) + " " + std::to_string(TradeByte(p, 1)) + " " +
                         std::to_string(TradeByte(p, 2)) + " " + std::to_string(cell));
        // The cell may be null, so it is tested before its count. An offer needs an open trade,
        // one of eight trade cells, and a count from 1 to what the cell holds.
        const RealmInventoryItem* item = inventory.cell(TradeByte(p, 0), TradeByte(p, 1));
        if (!open_ || cell >= 8 || !item || item->count < TradeByte(p, 2) || TradeByte(p, 2) == 0)
            break;
        // Only the place and the count are noted; the item stays in the bag until settlement.
        offers_[cell] = {TradeByte(p, 0), TradeByte(p, 1), TradeByte(p, 2), true};
        // Plain indexing works here because the count in byte 2 is known to be nonzero, so the
        // payload has at least three bytes.
        out.push_back({0x0A06, {p[0], p[1], p[2], cell}});
        break;
    }
    case 0x0A07: // withdraw: cell
    {
        const std::uint8_t cell = TradeByte(p, 0);
        events.push_back("trade-withdraw " + std::to_string(cell));
        if (open_ && cell < 8)
        {
            offers_[cell] = {};
            out.push_back({0x0A07, {1, cell}});
        }
        break;
    }
    case 0x0A08: // money
    {
        // The top byte is cast to unsigned before its shift, as 0x80 or more shifted by 24
        // wouldn't fit an int. E8 03 00 00 reads as 1000.
        const std::uint32_t amount = static_cast<std::uint32_t>(TradeByte(p, 0) | TradeByte(p, 1) << 8 |
                                                                TradeByte(p, 2) << 16) |
                                     static_cast<std::uint32_t>(TradeByte(p, 3)) << 24;
        events.push_back("trade-money " + std::to_string(amount));
        if (!open_ || amount > money)
            break;
        // A new amount replaces the earlier one, it isn't added to it.
        ownMoney_ = amount;
        std::vector<std::uint8_t> gold{1};
        const std::vector<std::uint8_t> bytes = TradeU32(amount);
        gold.insert(gold.end(), bytes.begin(), bytes.end());
        out.push_back({0x0A08, gold});
        break;
    }
    case 0x0A0A: // ready
        events.push_back("trade-ready " + std::to_string(TradeByte(p, 0)));
        if (!open_)
            break;
        out.push_back({0x0A0A, {1, TradeByte(p, 0)}});
        if (TradeByte(p, 0) != 0)
            out.push_back({0x0A0A, {2, 1}}); // Brin is ready as soon as the player is
        break;
    case 0x0A05: // accept (0), withdraw the acceptance (1), leave (2)
        events.push_back("trade-state " + std::to_string(TradeByte(p, 0)));
        if (!open_)
            break;
        // 2 closes the trade, any other nonzero value leaves it open and takes back the
        // acceptance, and 0 goes on to settle.
        if (TradeByte(p, 0) == 2)
        {
            open_ = false;
            out.push_back({0x0A04, {1}});
            break;
        }
        if (TradeByte(p, 0) != 0)
        {
            out.push_back({0x0A05, {1, 1}});
            break;
        }
        // Both accept and the exchange settles: the offers leave, Brin's sword and gold come.
        out.push_back({0x0A05, {3, 0}});
        out.push_back({0x0A04, {0}});
        // What left the bags is told cell by cell (0x0206 with the count left), what came by
        // the bag frame.
        for (const Offer& offer : offers_)
            if (offer.used)
                if (RealmInventoryItem* item = inventory.cell(offer.bag, offer.slot))
                {
                    // The min keeps the count from wrapping below 0 when two offers name the same
                    // cell: with 5 held and 3 offered twice it goes 5, 2, 0.
                    item->count = static_cast<std::uint8_t>(item->count - std::min(item->count, offer.count));
                    out.push_back({0x0206, {offer.bag, offer.slot, item->type, item->typeId, item->count}});
                }
        // Runs after the offers have left, so a cell of bag 1 that was just emptied can take the
        // sword. The first cell with count 0 is used.
        for (std::size_t slot = 0; slot < 24; ++slot)
            if (RealmInventoryItem* free = inventory.cell(1, slot); free && free->count == 0)
            {
                *free = {1, 1, 1, 1200, {}};
                break;
            }
        money = money + kRealmTradePartnerMoney - ownMoney_;
        open_ = false;
        // Built last, so the frame shows both the lowered counts and the new sword.
        out.push_back(inventory.frame());
        events.push_back("trade-settled " + std::to_string(money));
        break;
    default:
        break;
    }
    return out;
}

// Overwrites the first three cells of bag 2 with identical swords, which is what RealmRemakeReply
// asks for.
void PutRemakeItems(RealmInventory& inventory)
{
    for (std::size_t slot = 0; slot < 3; ++slot)
        if (RealmInventoryItem* cell = inventory.cell(2, slot))
            *cell = {1, 1, 1, 1200, {}};
}

// Turns three equal items into one. Bytes 0 to 2 of the request name the bags and bytes 3 to 5 the
// slots, so 2 2 2 0 1 2 means the first three cells of bag 2. All checks come before the first
// change, so a refusal leaves the inventory as it was.
std::vector<native::WorldPacket> RealmRemakeReply(const std::vector<std::uint8_t>& request, RealmInventory& inventory)
{
    std::array<RealmInventoryItem*, 3> cells{};
    for (std::size_t i = 0; i < 3; ++i)
        cells[i] = inventory.cell(TradeByte(request, i), TradeByte(request, 3 + i));
    // A null cell or an empty one fails, as does an item whose type or typeId differs from the
    // first cell's.
    const bool same = std::all_of(cells.begin(), cells.end(), [&](const RealmInventoryItem* c) {
        return c && c->count != 0 && c->type == cells[0]->type && c->typeId == cells[0]->typeId;
    });
    // The same bag and slot give the same pointer, so comparing pointers stops one item from being
    // counted twice.
    const bool distinct = cells[0] != cells[1] && cells[1] != cells[2] && cells[0] != cells[2];
    if (!same || !distinct || request.size() != 10)
        return {{0x0807, {2}}};
    // Copied from the first cell before any cell changes; the durability of the other two is not
    // used.
    const RealmInventoryItem made{cells[0]->type, cells[0]->typeId, 1, cells[0]->durability, "REMADE"};
    std::vector<native::WorldPacket> out;
    // Starts at 1 because the first cell keeps the result, which the 0x0807 reply describes. Type
    // and typeId go into the packet before the cell is cleared, or they would be lost.
    for (std::size_t i = 1; i < 3; ++i)
    {
        out.push_back({0x0206, {TradeByte(request, i), TradeByte(request, 3 + i), cells[i]->type, cells[i]->typeId, 0}});
        *cells[i] = {};
    }
    *cells[0] = made;
    // Byte 0 stays 0 here, where a refusal sends 2.
    std::vector<std::uint8_t> reply(35, 0);
    reply[1] = TradeByte(request, 0);
    reply[2] = TradeByte(request, 3);
    reply[3] = made.type;
    reply[4] = made.typeId;
    reply[5] = static_cast<std::uint8_t>(made.durability);
    reply[6] = static_cast<std::uint8_t>(made.durability >> 8);
    reply[13] = 1;
    // The code starts at byte 14, which leaves 21 bytes; a longer craftCode would need a larger
    // reply.
    std::copy(made.craftCode.begin(), made.craftCode.end(), reply.begin() + 14);
    out.push_back({0x0807, reply});
    return out;
}

} // namespace realm
