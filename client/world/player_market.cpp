/*
 * Applies the player market frames to the own stall, the browsed listings and the inventory, and
 * builds the matching requests. ApplyPlayerMarketPacket is the entry point: it changes the state
 * it is given and returns what remains for the caller, such as the new money balance and chat
 * notices. Stall slots and bag cells that come from the wire are compared with the table sizes
 * before they index anything. The price and placement helpers at the end only compute and change
 * nothing.
 */
#include "client/world/player_market.h"

#include "client/world/world_payloads.h"

#include <algorithm>
#include <cstring>

namespace native
{
namespace
{

void StallPutU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void CopyName(std::array<char, 21>& name, const Payload& p, std::size_t offset, std::size_t size)
{
    // Clearing first and copying at most 20 characters leaves byte 20 as the terminating NUL, even
    // when the field on the wire is full.
    name.fill(0);
    const std::string text = PayloadTextAt(p, offset, size);
    std::memcpy(name.data(), text.data(), std::min<std::size_t>(text.size(), 20));
}

// Called once an inventory cell has been written. Bag 0 is the equipment, which has a change
// counter of its own.
void AdvanceRevisions(AuthoritativeInventory& inventory, std::uint8_t bag)
{
    ++inventory.revision;
    ++inventory.updates;
    if (bag == 0)
        ++inventory.equipmentChanges;
}

void ApplySale(PlayerMarketState& state, const Payload& p, AuthoritativeInventory& inventory, std::uint16_t mapId,
               PlayerMarketEffects& effects)
{
    const std::uint8_t stallSlot = PayloadByteAt(p, 0);
    const std::uint8_t remaining = PayloadByteAt(p, 1);
    // The balance is taken before the slot checks, so the caller gets it even when the sale names
    // a slot that cannot be applied.
    effects.money = PayloadU32At(p, 2);
    effects.hasMoney = true;
    if (stallSlot >= kStallSlots)
        return;
    StallSlot& slot = state.stall[stallSlot];
    if (slot.bag >= AuthoritativeInventory::kGroupCount || slot.slot >= AuthoritativeInventory::kSlotsPerGroup)
        return;
    InventoryItem& item = inventory.at(slot.bag, slot.slot);
    // Read before the cell is emptied below, because the notices still have to name the item that
    // was sold.
    const std::uint8_t type = item.occupied ? item.type : 0;
    const std::uint8_t typeId = item.occupied ? item.typeId : 0;
    const std::uint8_t count = item.occupied ? item.count : 0;
    std::uint32_t earned = static_cast<std::uint32_t>(count - remaining) * slot.unitPrice;
    if (mapId == kLevyMap)
    {
        // The levy is 5 percent with the fraction dropped: 3 items at 50 earn 150, the levy of 7.5
        // becomes 7, and the sale notice shows 143. Earnings below 20 pay nothing.
        const auto levy = static_cast<std::uint32_t>(static_cast<double>(earned) * 0.05);
        earned -= levy;
        effects.notices.push_back({5357, 18, type, typeId, true, 0, false});
    }
    effects.notices.push_back({412, 18, type, typeId, true, earned, true});
    // A sold-out stack frees both the bag cell and the stall slot. A partial sale only lowers the
    // count, and the stall slot stays in use.
    if (remaining == 0)
    {
        item.occupied = false;
        slot.used = false;
    }
    else if (item.occupied)
        item.count = remaining;
    else
        return;
    AdvanceRevisions(inventory, slot.bag);
}

void ApplyPurchase(PlayerMarketState& state, const Payload& p, AuthoritativeInventory& inventory,
                   PlayerMarketEffects& effects)
{
    // Byte 0 is the result. Only 1 goes on; 0, 2 and 3 each leave a notice and return before
    // money, listings or inventory are touched.
    switch (PayloadByteAt(p, 0))
    {
    case 0: effects.notices.push_back({413, 31}); return;
    case 2: effects.notices.push_back({303, 31}); return;
    case 3: effects.notices.push_back({469, 31}); return;
    case 1: break;
    default: return; // no meaning: nothing changes
    }
    effects.money = PayloadU32At(p, 1);
    effects.hasMoney = true;
    const std::uint8_t listingSlot = PayloadByteAt(p, 5);
    const std::uint8_t remaining = PayloadByteAt(p, 6);
    const std::uint8_t bag = PayloadByteAt(p, 7);
    const std::uint8_t cell = PayloadByteAt(p, 8);
    InventoryItem bought;
    bought.type = PayloadByteAt(p, 9);
    bought.typeId = PayloadByteAt(p, 10);
    bought.count = PayloadByteAt(p, 11);
    bought.durability = PayloadU16At(p, 12);
    for (std::size_t i = 0; i < 6; ++i)
        bought.gems[i] = PayloadByteAt(p, 14 + i);
    bought.craftCode.fill(0);
    const std::string name = PayloadTextAt(p, 20, 21);
    std::memcpy(bought.craftCode.data(), name.data(), std::min<std::size_t>(name.size(), 20));
    // No price is read from this frame, so the notice takes the unit price from the listing being
    // browsed. A listing slot out of range gives a total of 0.
    const std::uint32_t unit = listingSlot < kStallSlots ? state.listings[listingSlot].unitPrice : 0;
    effects.notices.push_back(
        {415, 18, bought.type, bought.typeId, true, listingSlot < kStallSlots ? ListingTotalPrice(bought.count, unit) : 0,
         true});
    if (listingSlot < kStallSlots)
    {
        state.listings[listingSlot].count = remaining;
        // Type 0 is what marks a listing as empty, so a count of 0 alone would not be enough.
        if (remaining == 0)
            state.listings[listingSlot].type = 0;
    }
    if (bag < AuthoritativeInventory::kGroupCount && cell < AuthoritativeInventory::kSlotsPerGroup)
    {
        // The cell is replaced as a whole; a type or count of 0 stores it as unoccupied.
        bought.occupied = bought.type != 0 && bought.count != 0;
        inventory.at(bag, cell) = bought;
        AdvanceRevisions(inventory, bag);
    }
}

} // namespace

std::optional<PriceHistoryRecord> ParsePriceHistoryReply(const WorldPacket& packet)
{
    const Payload& p = packet.payload;
    // Unlike the stall frames, a short reply is refused and not filled with zeros. The size check
    // is also what allows p[0] and p[1] to be indexed directly.
    if (packet.opcode != 0xFE14 || p.size() != 14)
        return std::nullopt;
    return PriceHistoryRecord{p[0], p[1], PayloadU32At(p, 2), PayloadU32At(p, 6), PayloadU32At(p, 10)};
}

bool IsPlayerMarketOpcode(std::uint16_t opcode)
{
    return opcode >= 0x2301 && opcode <= 0x230E;
}

PlayerMarketEffects ApplyPlayerMarketPacket(PlayerMarketState& state, const WorldPacket& packet,
                                            AuthoritativeInventory& inventory, std::uint16_t mapId)
{
    PlayerMarketEffects effects;
    const Payload& p = packet.payload;
    switch (packet.opcode)
    {
    case 0x2301:
        // A new setup starts from an empty stall and drops the flags left by the previous one.
        state.stall.fill(StallSlot{});
        state.stallPhase = 2;
        state.stallCancelled = state.stallOpened = state.stallClosed = false;
        effects.clearTitle = true;
        break;
    case 0x2302: state.stallCancelled = true; break;
    case 0x2303:
        state.stallOpened = true;
        state.stallClosed = false;
        effects.notices.push_back({409, 22});
        break;
    case 0x2304:
        state.stallOpened = false;
        state.stallClosed = true;
        effects.notices.push_back({410, 22});
        break;
    case 0x2305:
        if (const std::uint8_t s = PayloadByteAt(p, 2); s < kStallSlots)
            state.stall[s] = {true, PayloadByteAt(p, 0), PayloadByteAt(p, 1), PayloadU32At(p, 3)};
        // The frame has the field order of BuildStallPlaceRequest: bag, bag slot, stall slot, unit
        // price.
        break;
    case 0x2306:
        if (const std::uint8_t s = PayloadByteAt(p, 0); s < kStallSlots)
            state.stall[s].used = false;
        break;
    case 0x2307:
        if (const std::uint8_t s = PayloadByteAt(p, 0); s < kStallSlots)
            state.stall[s].unitPrice = PayloadU32At(p, 1);
        break;
    case 0x2308: ApplySale(state, p, inventory, mapId, effects); break;
    case 0x2309:
        state.sellerId = PayloadU32At(p, 1);
        state.browseClosed = false;
        effects.browseOpened = true;
        break;
    case 0x230A: state.browseClosed = true; break;
    case 0x230B:
    {
        // The frame is the full list, so slots it does not mention must end up empty.
        state.listings.fill(MarketListing{});
        const std::uint8_t count = PayloadByteAt(p, 0);
        for (std::size_t r = 0; r < count; ++r)
        {
            // Records are 45 bytes: 24 of fields and a 21-byte name. The start is computed from r,
            // so skipping a record with a bad slot does not shift the next; the third one begins
            // at byte 91.
            const std::size_t at = 1 + r * 45;
            const std::uint8_t s = PayloadByteAt(p, at);
            if (s >= kStallSlots)
                continue;
            MarketListing& l = state.listings[s];
            l.unitPrice = PayloadU32At(p, at + 1);
            l.type = PayloadByteAt(p, at + 5);
            l.typeId = PayloadByteAt(p, at + 6);
            l.count = PayloadByteAt(p, at + 7);
            l.quality = PayloadU16At(p, at + 8);
            l.valueA = PayloadU32At(p, at + 10);
            l.valueB = PayloadU32At(p, at + 14);
            for (std::size_t i = 0; i < 6; ++i)
                l.gems[i] = PayloadByteAt(p, at + 18 + i);
            CopyName(l.name, p, at + 24, 21);
        }
        break;
    }
    case 0x230C: state.sellerGone = true; break;
    case 0x230D: ApplyPurchase(state, p, inventory, effects); break;
    case 0x230E:
        if (const std::uint8_t s = PayloadByteAt(p, 0); s < kStallSlots)
        {
            state.listings[s].count = PayloadByteAt(p, 1);
            if (state.listings[s].count == 0)
                state.listings[s].type = 0;
        }
        break;
    default: break;
    }
    return effects;
}

StallTitle ParseStallTitlePacket(const WorldPacket& packet)
{
    const Payload& p = packet.payload;
    StallTitle title;
    title.characterId = PayloadU32At(p, 0);
    title.open = PayloadByteAt(p, 4) != 0;
    if (title.open)
        title.title = PayloadTextAt(p, 6, std::min<std::size_t>(PayloadByteAt(p, 5), 127));
    return title;
}

WorldPacket BuildStallSetupRequest() { return {0x2301, {}}; }
WorldPacket BuildStallCloseRequest() { return {0x2302, {}}; }

WorldPacket BuildStallOpenRequest(const std::string& title)
{
    // The length byte also counts the terminating zero, so 254 characters are the most that fit:
    // 254 + 1 = 255. The title Shop is sent as 5, its four letters and 0.
    const std::size_t length = std::min<std::size_t>(title.size(), 254);
    std::vector<std::uint8_t> bytes;
    bytes.push_back(static_cast<std::uint8_t>(length + 1));
    bytes.insert(bytes.end(), title.begin(), title.begin() + static_cast<std::ptrdiff_t>(length));
    bytes.push_back(0);
    return {0x2303, std::move(bytes)};
}

WorldPacket BuildStallStopRequest() { return {0x2304, {}}; }

WorldPacket BuildStallPlaceRequest(std::uint8_t bag, std::uint8_t slot, std::uint8_t stallSlot, std::uint32_t unitPrice)
{
    std::vector<std::uint8_t> bytes{bag, slot, stallSlot};
    StallPutU32(bytes, unitPrice);
    return {0x2305, std::move(bytes)};
}

WorldPacket BuildStallTakeBackRequest(std::uint8_t stallSlot) { return {0x2306, {stallSlot}}; }

WorldPacket BuildMarketViewRequest(std::uint32_t characterId)
{
    std::vector<std::uint8_t> bytes;
    StallPutU32(bytes, characterId);
    return {0x2309, std::move(bytes)};
}

WorldPacket BuildStallLeaveRequest() { return {0x230A, {}}; }
WorldPacket BuildStallBuyRequest(std::uint8_t listingSlot, std::uint8_t count) { return {0x230D, {listingSlot, count}}; }

// The first rule that applies decides the message, so equipment that is not tradeable gives 443
// and not 444.
std::uint32_t StallPlacementRefusal(const std::array<StallSlot, kStallSlots>& stall, std::uint8_t stallSlot,
                                    bool notTradeable, std::uint8_t bag, std::uint8_t slot)
{
    if (notTradeable)
        return 443;
    if (bag == 0)
        return 444;
    // An index past the stall skips this check and is not refused by it; the comparison keeps the
    // array read in range.
    if (stallSlot < kStallSlots && stall[stallSlot].used)
        return 445;
    for (const StallSlot& s : stall)
    {
        // The used flag has to be tested, because a slot that was taken back still holds its old
        // bag and cell.
        if (s.used && s.bag == bag && s.slot == slot)
            return 446;
    }
    return 0;
}

bool ListingHasStack(const MarketListing& listing) { return listing.count > 1; }

std::uint32_t ListingTotalPrice(std::uint8_t count, std::uint32_t unitPrice)
{
    // The product is 32 bits wide and wraps; StallTotalFits tells beforehand whether it will.
    return static_cast<std::uint32_t>(count) * unitPrice;
}

bool StallTotalFits(std::uint8_t count, std::uint32_t unitPrice)
{
    // Widened to 64 bits before multiplying, or the overflow would be lost. With a count of 255, a
    // price of 16843009 gives 4294967295 and fits, while 16843010 gives 4294967550 and does not.
    return static_cast<std::uint64_t>(count) * unitPrice < (std::uint64_t{1} << 32);
}

InventoryItem MarketListingToItem(const MarketListing& listing)
{
    InventoryItem item;
    item.type = listing.type;
    item.typeId = listing.typeId;
    item.count = listing.count;
    item.durability = listing.quality;
    item.gems = listing.gems;
    item.craftCode = listing.name;
    // Keeps the text terminated whatever the last byte of the listing's name holds.
    item.craftCode[20] = 0;
    return item;
}

} // namespace native
