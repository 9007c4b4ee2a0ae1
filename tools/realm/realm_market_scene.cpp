/*
 * Plays the auction house and the player stalls against one purse, the money reference the caller
 * passes in. answer sends stall opcodes to stall and everything else to auction; both log the
 * request, change the object's lists and return the reply frames. A lot bought in the auction
 * moves from lots_ to itemsToCollect_ and leaves that list when collected. Auction collections and
 * stall purchases share nextCollectSlot_, so the two halves hand out bag cells from one sequence.
 * The layout helpers at the top are shared by several replies.
 */
#include "tools/realm/realm_market_scene.h"

#include <algorithm>
#include <cstring>

namespace realm
{
namespace
{

void Put32(std::vector<std::uint8_t>& p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Bytes beyond the payload count as zero, so a truncated request gives small numbers instead of a
// read past the end. A one-byte payload of 05 read at 0 gives 5.
std::uint32_t Get32(const std::vector<std::uint8_t>& p, std::size_t at)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(at + i < p.size() ? p[at + i] : 0) << (8 * i);
    return v;
}

// The 32-byte item description: type, type id, quality, six gem bytes, count, craft name.
void PutItem(std::vector<std::uint8_t>& p, const RealmMarket::Lot& lot)
{
    // Eleven bytes here and 21 zeros for the name make the 32. The count comes last, after the
    // quality and gem bytes, unlike in the collect and stall replies, which write their items by
    // hand.
    p.insert(p.end(), {lot.type, lot.typeId, 100, 0, 0, 0, 0, 0, 0, 0, lot.count});
    p.insert(p.end(), 21, 0);
}

constexpr std::uint32_t kEndTime = 0; // the realm keeps no calendar

// A row is 48 bytes: four 32-bit fields and the item. The replies append their extra fields after
// it, so a change here shifts them all.
void PutListingRow(std::vector<std::uint8_t>& p, const RealmMarket::Lot& lot)
{
    Put32(p, lot.id);
    Put32(p, lot.price);
    Put32(p, lot.buyout);
    Put32(p, kEndTime);
    PutItem(p, lot);
}

void PutCollectItemRow(std::vector<std::uint8_t>& p, const RealmMarket::Lot& lot)
{
    Put32(p, lot.id);
    p.push_back(1);
    Put32(p, kEndTime);
    PutItem(p, lot);
}

// Shows at most count bytes of a request for the event log, high digit first: 1C 05 becomes 1c05.
// A shorter payload gives shorter text.
std::string Hex(const std::vector<std::uint8_t>& bytes, std::size_t count)
{
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count && i < bytes.size(); ++i)
    {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 15]);
    }
    return text;
}

constexpr std::size_t kPageRows = 5;

} // namespace

std::vector<RealmMarket::Lot> RealmMarket::DefaultLots()
{
    // Eight lots on two pages: swords, potions and charms at rising prices.
    std::vector<Lot> lots;
    for (std::uint32_t i = 0; i < 8; ++i)
    {
        static constexpr std::array<std::array<std::uint8_t, 2>, 3> kItems{{{1, 1}, {25, 1}, {42, 1}}};
        const auto& item = kItems[i % 3];
        // Lot 4, for example, has id 605, a stack of 5 of type 25, price 2000 and buyout 6000. Odd
        // lots have buyout 0, which the buy-now request treats as not for direct sale.
        lots.push_back({601 + i, item[0], item[1], static_cast<std::uint8_t>(item[0] == 25 ? 5 : 1),
                        1000 + 250 * i, i % 2 == 0 ? 4000 + 500 * i : 0});
    }
    return lots;
}

std::vector<native::WorldPacket> MarketWorldScene(float x, float y, float z, bool stallKeeper)
{
    // The id fills bytes 0 to 3, the position 7 to 18 and the value 90 byte 19; bytes 6 and 20
    // stay zero.
    std::vector<std::uint8_t> npc(21, 0);
    for (int i = 0; i < 4; ++i)
        npc[i] = static_cast<std::uint8_t>(kRealmAuctioneerId >> (8 * i));
    npc[4] = 1;
    npc[5] = 4;
    const float at[3] = {x, y, z};
    // The floats are copied in the machine's own byte order, while the id above is written byte by
    // byte. The two agree on a little-endian machine.
    std::memcpy(npc.data() + 7, at, 12);
    npc[19] = 90;
    std::vector<native::WorldPacket> frames{{0x0E01, std::move(npc)}};
    if (stallKeeper)
    {
        // The stall keeper's sign: open, "Swords and potions".
        const std::string title = "Swords and potions";
        std::vector<std::uint8_t> sign;
        Put32(sign, kRealmStallKeeperId);
        sign.push_back(1);
        // The length is a single byte, 18 for this title, and does not count the zero that follows
        // the text. A longer title must stay within 255 characters.
        sign.push_back(static_cast<std::uint8_t>(title.size()));
        sign.insert(sign.end(), title.begin(), title.end());
        sign.push_back(0);
        frames.push_back({0x0523, std::move(sign)});
    }
    return frames;
}

// Ask this before calling answer: an opcode outside these ranges would still go to auction, which
// logs it as an unknown request and returns no frames.
bool RealmMarket::Handles(std::uint16_t opcode)
{
    return (opcode >= 0x1C01 && opcode <= 0x1C17) || opcode == 0xFE13 || (opcode >= 0x2301 && opcode <= 0x230E);
}

std::vector<native::WorldPacket> RealmMarket::answer(const native::WorldPacket& request, std::uint32_t& money,
                                                     std::vector<std::string>& events)
{
    if (request.opcode >= 0x2301 && request.opcode <= 0x230E)
        return stall(request, money, events);
    return auction(request, money, events);
}

native::WorldPacket RealmMarket::page(std::uint16_t opcode, std::size_t first) const
{
    // The three leading bytes say whether rows come before, whether rows follow, and how many are
    // here. With 8 lots and first 5 they are 1, 0 and 3. If purchases have shrunk the list to
    // first or below, the count is 0 and no row is written.
    const std::size_t end = std::min(lots_.size(), first + kPageRows);
    std::vector<std::uint8_t> p{static_cast<std::uint8_t>(first > 0), static_cast<std::uint8_t>(end < lots_.size()),
                                static_cast<std::uint8_t>(end > first ? end - first : 0)};
    for (std::size_t i = first; i < end; ++i)
        PutListingRow(p, lots_[i]);
    return {opcode, std::move(p)};
}

std::vector<native::WorldPacket> RealmMarket::auction(const native::WorldPacket& request, std::uint32_t& money,
                                                      std::vector<std::string>& events)
{
    const std::vector<std::uint8_t>& p = request.payload;
    const std::uint16_t op = request.opcode;
    const auto find = [&](std::vector<Lot>& list, std::uint32_t id)
    { return std::find_if(list.begin(), list.end(), [&](const Lot& lot) { return lot.id == id; }); };
    switch (op)
    {
    case 0x1C01:
        // The search terms are only logged, not applied: the reply is the first page of all lots.
        // Resetting pageStart_ makes the next page request count from there.
        events.push_back("auction-search " + std::to_string(p.size()) + " " + Hex(p, 5));
        pageStart_ = 0;
        return {page(op, 0)};
    case 0x1C02:
        events.push_back("auction-same-item " + Hex(p, 2));
        pageStart_ = 0;
        return {page(op, 0)};
    case 0x1C03:
    {
        const std::uint8_t direction = p.empty() ? 0 : p[0];
        events.push_back("auction-page " + std::to_string(direction));
        // Moves on only when a row exists there: with 8 lots the start goes from 0 to 5, and a
        // further request stays at 5 because 10 is past the end. A direction other than 1 or 2
        // sends the current page again.
        if (direction == 2 && pageStart_ + kPageRows < lots_.size())
            pageStart_ += kPageRows;
        else if (direction == 1)
            pageStart_ = pageStart_ >= kPageRows ? pageStart_ - kPageRows : 0;
        return {page(op, pageStart_)};
    }
    case 0x1C04: // one own listing (a listing row and its extra u32)
    {
        events.push_back("auction-fetch 1c04");
        std::vector<std::uint8_t> reply{1};
        // This listing is made up for the reply and is not in lots_, so buying or bidding looks
        // only at the house's own lots. The values are id, type, type id, count, price and buyout.
        PutListingRow(reply, {901, 1, 1, 1, 5000, 9000});
        Put32(reply, 0);
        return {{op, std::move(reply)}};
    }
    case 0x1C05:
    case 0x1C14:
    {
        events.push_back(op == 0x1C05 ? "auction-fetch 1c05" : "auction-fetch 1c14");
        std::vector<std::uint8_t> reply{1};
        PutListingRow(reply, lots_.front());
        return {{op, std::move(reply)}};
    }
    case 0x1C06:
    {
        events.push_back("auction-fetch 1c06");
        std::vector<std::uint8_t> reply{static_cast<std::uint8_t>(itemsToCollect_.size())};
        for (const Lot& lot : itemsToCollect_)
            PutCollectItemRow(reply, lot);
        return {{op, std::move(reply)}};
    }
    case 0x1C07:
    {
        events.push_back("auction-fetch 1c07");
        std::vector<std::uint8_t> reply{static_cast<std::uint8_t>(moneyToCollect_.size())};
        for (const Lot& lot : moneyToCollect_)
        {
            Put32(reply, lot.id);
            Put32(reply, lot.id - 100);
            reply.push_back(1);
            Put32(reply, lot.price);
            // The fee shown is a fiftieth of the price, rounded down. The collect-money request
            // withholds the same amount, so the two divisions must stay alike.
            Put32(reply, lot.price / 50);
            Put32(reply, kEndTime);
            PutItem(reply, lot);
        }
        return {{op, std::move(reply)}};
    }
    case 0x1C08: // a listing: the deposit paid, the stack taken from the bag, a new own listing
    {
        const std::uint8_t group = p.size() > 0 ? p[0] : 0, slot = p.size() > 1 ? p[1] : 0;
        const std::uint8_t count = p.size() > 2 ? p[2] : 0, duration = p.size() > 3 ? p[3] : 0;
        const std::uint32_t start = Get32(p, 4), buyout = Get32(p, 8);
        events.push_back("auction-register " + std::to_string(group) + " " + std::to_string(slot) + " " +
                         std::to_string(count) + " " + std::to_string(duration) + " " + std::to_string(start) + " " +
                         std::to_string(buyout));
        static constexpr std::uint32_t kHours[] = {7, 24, 72};
        // Each started 500000 of the start price counts once, times the hours, times 5. A start of
        // 1000 for 24 hours costs 1 * 24 * 5 = 120, and 500001 costs 240. The index is capped at 2
        // because this runs before the duration is checked; without the cap a larger value would
        // read past the table.
        const std::uint32_t deposit =
            static_cast<std::uint32_t>((start + 499999u) / 500000u) * kHours[duration > 2 ? 2 : duration] * 5u;
        // One status covers every refusal. As start must be above 0 and buyout at least start, a
        // listing without a buyout is refused here.
        if (duration > 2 || count == 0 || start == 0 || buyout < start || deposit > money)
            return {{op, {1}}};
        money -= deposit;
        // Type and type id are 0 because the request names only a bag cell, which the reply
        // repeats. The listing exists only in this reply; it is not added to lots_, so later
        // searches do not show it.
        const Lot listed{nextListingId_++, 0, 0, count, start, buyout};
        std::vector<std::uint8_t> reply{0, group, slot, count};
        Put32(reply, money);
        PutListingRow(reply, listed);
        Put32(reply, 0);
        return {{op, std::move(reply)}};
    }
    case 0x1C0A: // buy now: the lot leaves the house and waits in the collection
    {
        const std::uint32_t id = Get32(p, 0);
        events.push_back("auction-buy-now " + std::to_string(id));
        const auto lot = find(lots_, id);
        // The end test comes first, since lot may not be read when the id was not found. Unknown
        // lot, no buyout and too little money all answer 3.
        if (lot == lots_.end() || lot->buyout == 0 || lot->buyout > money)
            return {{op, {3}}};
        money -= lot->buyout;
        std::vector<std::uint8_t> reply{0};
        Put32(reply, money);
        // The row and the copy are made before the erase, which invalidates the iterator lot.
        PutCollectItemRow(reply, *lot);
        itemsToCollect_.push_back(*lot);
        lots_.erase(lot);
        return {{op, std::move(reply)}};
    }
    case 0x1C0B:
    {
        const std::uint32_t id = Get32(p, 0), amount = Get32(p, 4);
        events.push_back("auction-bid " + std::to_string(id) + " " + std::to_string(amount));
        // The id comes before the status here, on success and on refusal alike, whereas the
        // buy-now reply starts with the status.
        std::vector<std::uint8_t> reply;
        Put32(reply, id);
        const auto lot = find(lots_, id);
        if (lot == lots_.end() || amount > money)
        {
            reply.push_back(4);
            return {{op, std::move(reply)}};
        }
        // The full amount leaves the purse at once and becomes the lot's price, which later pages
        // show. The lot stays in the house.
        money -= amount;
        lot->price = amount;
        reply.push_back(0);
        Put32(reply, money);
        PutListingRow(reply, *lot);
        return {{op, std::move(reply)}};
    }
    case 0x1C0C: // an item collected into the second bag's last free cells
    {
        const std::uint32_t id = Get32(p, 0);
        events.push_back("auction-collect-item " + std::to_string(id));
        const auto lot = find(itemsToCollect_, id);
        if (lot == itemsToCollect_.end())
            return {{op, {1}}};
        std::vector<std::uint8_t> reply{0};
        Put32(reply, id);
        reply.push_back(2);
        // The cell counter runs up to 23 and then keeps naming 23, so the reply never holds a slot
        // outside a 24-cell bag.
        reply.push_back(nextCollectSlot_ < 24 ? nextCollectSlot_++ : 23);
        // The count comes third here, before the 100, not last as in PutItem, so that helper
        // cannot be used. The length is still 32 bytes.
        reply.insert(reply.end(), {lot->type, lot->typeId, lot->count, 100, 0, 0, 0, 0, 0, 0, 0});
        reply.insert(reply.end(), 21, 0);
        // The erase stays behind the last use of lot; a second request for the same id then
        // answers 1.
        itemsToCollect_.erase(lot);
        return {{op, std::move(reply)}};
    }
    case 0x1C0D:
    {
        const std::uint32_t id = Get32(p, 0);
        events.push_back("auction-collect-money " + std::to_string(id));
        const auto lot = find(moneyToCollect_, id);
        if (lot == moneyToCollect_.end())
            return {{op, {1}}};
        // A lot at 2600 pays 2600 - 52 = 2548. Dropping the lot from the list afterwards keeps it
        // from being paid twice.
        money += lot->price - lot->price / 50;
        std::vector<std::uint8_t> reply{0};
        Put32(reply, id);
        Put32(reply, money);
        moneyToCollect_.erase(lot);
        return {{op, std::move(reply)}};
    }
    case 0x1C15:
    {
        events.push_back("auction-watch " + std::to_string(Get32(p, 0)));
        // No watch list is kept: a watch only checks that the lot is still in the house and
        // returns its row. Unwatch and clear therefore succeed without looking anything up.
        const auto lot = find(lots_, Get32(p, 0));
        if (lot == lots_.end())
            return {{op, {1}}};
        std::vector<std::uint8_t> reply{0};
        PutListingRow(reply, *lot);
        return {{op, std::move(reply)}};
    }
    case 0x1C16:
    {
        events.push_back("auction-unwatch " + std::to_string(Get32(p, 0)));
        std::vector<std::uint8_t> reply;
        Put32(reply, Get32(p, 0));
        reply.push_back(0);
        return {{op, std::move(reply)}};
    }
    case 0x1C17:
        events.push_back("auction-clear-watch");
        return {{op, {0}}};
    case 0xFE13:
    {
        // Fifteen demo swords sold in 30 days; nothing else sold.
        const std::uint8_t type = p.size() > 0 ? p[0] : 0, typeId = p.size() > 1 ? p[1] : 0;
        events.push_back("price-history " + std::to_string(type) + " " + std::to_string(typeId));
        const bool sword = type == 1 && typeId == 1;
        std::vector<std::uint8_t> reply{type, typeId};
        Put32(reply, sword ? 15 : 0);
        Put32(reply, sword ? 1200 : 0);
        Put32(reply, sword ? 900 : 0);
        // The answer has its own opcode, 0xFE14, while the other auction replies repeat the
        // request's.
        return {{0xFE14, std::move(reply)}};
    }
    default:
        // The opcode is logged in decimal, so 0x1C09 appears as auction-request 7177.
        events.push_back("auction-request " + std::to_string(op));
        return {};
    }
}

std::vector<native::WorldPacket> RealmMarket::stall(const native::WorldPacket& request, std::uint32_t& money,
                                                    std::vector<std::string>& events)
{
    const std::vector<std::uint8_t>& p = request.payload;
    const std::uint16_t op = request.opcode;
    switch (op)
    {
    case 0x2301:
        events.push_back("stall-setup");
        // Setting up starts with an empty stall, so items placed before are forgotten. Closing and
        // stopping leave them in place.
        placed_ = {};
        return {{op, {}}};
    case 0x2302:
        events.push_back("stall-close");
        return {{op, {}}};
    case 0x2303:
    {
        const std::size_t length = p.empty() ? 0 : p[0];
        std::string title;
        // Byte 0 is the length, so the text runs from index 1 up to and including length. It also
        // ends at a zero or at the payload's end, so a length that is too large does no harm.
        for (std::size_t i = 1; i < p.size() && i <= length && p[i] != 0; ++i)
            title.push_back(static_cast<char>(p[i]));
        events.push_back("stall-open " + std::to_string(p.size()) + " " + title);
        std::vector<native::WorldPacket> replies{{op, {}}};
        // A buyer comes at once for the first placed item and takes the whole of it.
        for (std::uint8_t s = 0; s < placed_.size(); ++s)
            if (placed_[s].used)
            {
                // The price is for the whole stack and is not multiplied by a count. Opening
                // succeeds first in the reply list, then the sale follows.
                money += placed_[s].price;
                std::vector<std::uint8_t> sale{s, 0};
                Put32(sale, money);
                replies.push_back({0x2308, std::move(sale)});
                // Marks the cell as sold, so opening again sells the next placed item. The break
                // limits each opening to one sale.
                placed_[s].used = false;
                break;
            }
        return replies;
    }
    case 0x2304:
        events.push_back("stall-stop");
        return {{op, {}}};
    case 0x2305:
    {
        // A missing slot byte becomes 255 and fails the range test below, so p[0] and p[1] are
        // read only when all three bytes exist. This holds as long as placed_ has at most 255
        // cells.
        const std::uint8_t s = p.size() > 2 ? p[2] : 255;
        events.push_back("stall-place " + Hex(p, 3) + " " + std::to_string(Get32(p, 3)));
        if (s >= placed_.size())
            return {};
        placed_[s] = {true, p[0], p[1], Get32(p, 3)};
        return {{op, p}};
    }
    case 0x2306:
        events.push_back("stall-take-back " + std::to_string(p.empty() ? 255 : p[0]));
        if (!p.empty() && p[0] < placed_.size())
            placed_[p[0]].used = false;
        // The request is echoed even when the slot is missing or out of range; only a valid slot
        // is cleared.
        return {{op, p}};
    case 0x2309:
    {
        const std::uint32_t seller = Get32(p, 0);
        events.push_back("stall-view " + std::to_string(seller));
        // Only the stall keeper has a stall to look at; another seller's id gets an empty 0x230C.
        // For the keeper two frames go out, the opening and then the goods.
        if (seller != kRealmStallKeeperId)
            return {{0x230C, {}}};
        std::vector<std::uint8_t> opened{0};
        Put32(opened, seller);
        std::vector<std::uint8_t> list{static_cast<std::uint8_t>(keeperStall_.size())};
        for (const Lot& lot : keeperStall_)
        {
            // The id is cut to one byte, while a purchase uses its slot as an index into
            // keeperStall_. The two match only if each lot's id is its position in the list.
            list.push_back(static_cast<std::uint8_t>(lot.id));
            Put32(list, lot.price);
            list.insert(list.end(), {lot.type, lot.typeId, lot.count, 100, 0});
            Put32(list, 0);
            Put32(list, 0);
            list.insert(list.end(), 6, 0);
            list.insert(list.end(), 21, 0);
        }
        return {{0x2309, std::move(opened)}, {0x230B, std::move(list)}};
    }
    case 0x230A:
        events.push_back("stall-leave");
        return {{op, {}}};
    case 0x230D:
    {
        const std::uint8_t slot = p.size() > 0 ? p[0] : 255, count = p.size() > 1 ? p[1] : 0;
        events.push_back("stall-buy " + std::to_string(slot) + " " + std::to_string(count));
        // A missing slot byte becomes 255 and a missing count 0, so short requests are refused
        // here. In this reply 1 means success, 0 a bad slot or count and 2 too little money.
        if (slot >= keeperStall_.size() || count == 0 || count > keeperStall_[slot].count)
            return {{op, {0}}};
        Lot& lot = keeperStall_[slot];
        // The price is per piece here: three at 40 cost 120.
        const std::uint32_t price = lot.price * count;
        if (price > money)
            return {{op, {2}}};
        money -= price;
        // A sold-out lot stays in the list with count 0, so the other lots keep their slots;
        // buying it again fails the count test above.
        lot.count = static_cast<std::uint8_t>(lot.count - count);
        std::vector<std::uint8_t> bought{1};
        Put32(bought, money);
        // Slot, pieces left, then bag group 2 and the cell the goods go to.
        bought.insert(bought.end(), {slot, lot.count, 2, nextCollectSlot_ < 24 ? nextCollectSlot_++ : std::uint8_t{23}});
        bought.insert(bought.end(), {lot.type, lot.typeId, count, 100, 0, 0, 0, 0, 0, 0, 0});
        bought.insert(bought.end(), 21, 0);
        return {{op, std::move(bought)}};
    }
    default:
        events.push_back("stall-request " + std::to_string(op));
        return {};
    }
}

} // namespace realm
