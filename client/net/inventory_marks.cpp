/*
 * Keeps four flags for each inventory slot (new, locked, favorite, junk) and makes them travel
 * with the items as the inventory changes. The inventory is reduced to one key per slot; comparing
 * the old keys with the new ones, helped by the last confirmed move, decides where the flags go.
 * Server replies are parsed into results and lists, and the lists replace the locks or the
 * favorite and junk flags as a whole. The rest turns results into player text and builds the
 * request payload.
 */
#include "client/net/inventory_marks.h"

#include "client/net/padded_reads.h"

#include <algorithm>

namespace native
{
namespace
{

// Gives the position of a slot in the flat arrays of flags and keys, or nothing for an invalid
// address, which callers treat as no slot. With 24 slots per group, group 2 slot 5 is 2 * 24 + 5 =
// 53.
std::optional<std::size_t> MarkIndex(InventoryAddress address)
{
    if (!InventoryAddressValid(address))
        return std::nullopt;
    return static_cast<std::size_t>(InventoryAddressGroup(address)) * AuthoritativeInventory::kSlotsPerGroup +
           InventoryAddressSlot(address);
}

// Reads two bytes without a length check, so callers must compare the payload size first.
InventoryAddress MarkAddressAt(const std::vector<std::uint8_t>& p, std::size_t at)
{
    return MakeInventoryAddress(p[at], p[at + 1]);
}

} // namespace

// Uses the same index formula as MarkIndex, so a key and the flags of its slot share one index.
// Empty slots keep the default key, whatever stale type the mirror still holds for them.
ItemKeys ItemKeysOf(const AuthoritativeInventory& inventory)
{
    ItemKeys keys{};
    for (std::size_t g = 0; g < AuthoritativeInventory::kGroupCount; ++g)
        for (std::size_t s = 0; s < AuthoritativeInventory::kSlotsPerGroup; ++s)
        {
            const InventoryItem& item = inventory.at(g, s);
            if (!item.occupied)
                continue;
            ItemKey& key = keys[g * AuthoritativeInventory::kSlotsPerGroup + s];
            key = {1, item.type, item.typeId, item.count, item.durability, item.gems};
        }
    return keys;
}

void InventoryMarks::setLocked(InventoryAddress address, bool value)
{
    if (const auto i = MarkIndex(address))
        locked[*i] = value;
}

void InventoryMarks::applyLockList(const std::vector<InventoryAddress>& addresses)
{
    // The list is the complete state: a slot it leaves out becomes unlocked, and an empty list
    // unlocks everything.
    locked.fill(false);
    for (InventoryAddress address : addresses)
        setLocked(address, true);
}

// Bit 0 is favorite and bit 1 is junk, so 3 sets both and 0 clears both. Locks and the new flag
// are not touched.
void InventoryMarks::setMarks(InventoryAddress address, std::uint8_t bits)
{
    if (const auto i = MarkIndex(address))
    {
        favorite[*i] = (bits & 1) != 0;
        junk[*i] = (bits & 2) != 0;
    }
}

void InventoryMarks::applyMarkList(const std::vector<std::pair<InventoryAddress, std::uint8_t>>& entries)
{
    favorite.fill(false);
    junk.fill(false);
    for (const auto& [address, bits] : entries)
        setMarks(address, bits);
}

// Carries the flags from the recorded keys over to newKeys. The confirmed move is settled first,
// because comparing keys alone cannot tell a split or a merge from a gain. The slots left over are
// then compared one by one, and an item that changed slots is searched for among the old keys.
void InventoryMarks::follow(const ItemKeys& newKeys, std::optional<std::array<std::uint8_t, 4>> lastMove,
                            bool snapshotChanged)
{
    const auto clear = [](std::array<bool, kCount>& a, std::array<bool, kCount>& b, std::array<bool, kCount>& c,
                          std::array<bool, kCount>& d, std::size_t i) { a[i] = b[i] = c[i] = d[i] = false; };
    // On the first call or a new snapshot nothing is marked as new, since the difference is not a
    // gain. Flags go only where a recorded item was replaced or vanished; a slot recorded as empty
    // keeps its flags, so those set ahead of its item survive.
    if (!tracking || snapshotChanged)
    {
        for (std::size_t i = 0; i < kCount; ++i)
            if (keys[i].present && !keys[i].sameItem(newKeys[i]))
                clear(isNew, locked, favorite, junk, i);
        tracking = true;
        keys = newKeys;
        return;
    }
    // The old keys are needed until the end of the call, while the member already takes the new
    // ones.
    const ItemKeys old = keys;
    keys = newKeys;
    std::array<bool, kCount> handled{};
    if (lastMove)
    {
        const auto source = MarkIndex(MakeInventoryAddress((*lastMove)[0], (*lastMove)[1]));
        const auto destination = MarkIndex(MakeInventoryAddress((*lastMove)[2], (*lastMove)[3]));
        if (source && destination && *source != *destination)
        {
            const std::size_t s = *source, d = *destination;
            // Handled slots are skipped below both as targets and as origins. Otherwise the
            // destination of a split would look like a fresh item and be marked as new.
            handled[s] = handled[d] = true;
            // sameItem holds even when the count differs, so the count is compared separately.
            // Without it a merge or a partial move could pass for an exchange.
            const auto sameWithCount = [](const ItemKey& a, const ItemKey& b)
            { return a.sameItem(b) && a.count == b.count; };
            if (sameWithCount(newKeys[s], old[d]) && sameWithCount(newKeys[d], old[s]))
            {
                // The two slots exchanged their contents, so the four flags change places with
                // them.
                std::swap(isNew[s], isNew[d]);
                std::swap(locked[s], locked[d]);
                std::swap(favorite[s], favorite[d]);
                std::swap(junk[s], junk[d]);
            }
            else if (!newKeys[s].present && old[s].present && old[d].sameItem(newKeys[d]) && old[d].present)
            {
                // A merge: the source is now empty and the destination still holds the same item.
                // The stack counts as new if either part was, but keeps its own lock, favorite and
                // junk flags.
                isNew[d] = isNew[d] || isNew[s];
                clear(isNew, locked, favorite, junk, s);
            }
            else if (newKeys[s].present && newKeys[s].type == old[s].type && newKeys[s].typeId == old[s].typeId &&
                     newKeys[s].count < old[s].count && newKeys[d].present && newKeys[d].type == old[s].type &&
                     newKeys[d].typeId == old[s].typeId)
            {
                // A split: both keep their marks.
            }
            else
            {
                // The keys do not fit the announced move, so both slots go back to the general
                // comparison.
                handled[s] = handled[d] = false;
            }
        }
    }
    // The pass writes to copies because it still reads the old flags of other slots. If slot 3
    // were cleared in place, an item that went from 3 to 7 would find its flags already gone.
    auto newMarks = isNew, newLocked = locked, newFavorite = favorite, newJunk = junk;
    std::array<bool, kCount> claimed{};
    for (std::size_t i = 0; i < kCount; ++i)
    {
        if (handled[i])
            continue;
        // The item stayed in its slot and keeps its flags; a larger count, such as 5 growing to 8,
        // also marks it as new.
        if (old[i].sameItem(newKeys[i]))
        {
            if (newKeys[i].present && newKeys[i].count > old[i].count)
                newMarks[i] = true;
            continue;
        }
        // The flags belonged to the item that left. The arriving one gets its own below, from its
        // old slot or as a new item.
        clear(newMarks, newLocked, newFavorite, newJunk, i);
        if (!newKeys[i].present)
            continue;
        bool found = false;
        for (std::size_t j = 0; j < kCount; ++j)
        {
            // An origin must equal the arriving item and must no longer hold it itself. Each
            // origin is claimed once, so of two equal arrivals with one origin, the lower slot
            // inherits the flags and the other counts as new.
            if (handled[j] || claimed[j] || !(old[j] == newKeys[i]) || old[j].sameItem(newKeys[j]))
                continue;
            claimed[j] = true;
            newMarks[i] = isNew[j];
            newLocked[i] = locked[j];
            newFavorite[i] = favorite[j];
            newJunk[i] = junk[j];
            found = true;
            break;
        }
        if (!found)
            newMarks[i] = true;
    }
    isNew = newMarks;
    locked = newLocked;
    favorite = newFavorite;
    junk = newJunk;
}

// Detects moves and snapshots by comparing the mirror's counters with those of the previous call.
// Only the last move is available, so if several were confirmed in between, the earlier ones are
// left to the general comparison in follow.
void InventoryMarks::followInventory(const AuthoritativeInventory& inventory)
{
    const bool moved = inventory.movesConfirmed != seenMovesConfirmed;
    const bool snapshotChanged = inventory.snapshots != seenSnapshots;
    follow(ItemKeysOf(inventory), moved ? std::optional(inventory.lastMove) : std::nullopt, snapshotChanged);
    seenMovesConfirmed = inventory.movesConfirmed;
    seenSnapshots = inventory.snapshots;
}

// Clears the new flag after 1.5 seconds on one slot. The call that first sees a slot starts at
// zero and its own seconds do not count: with steps of 0.5 the fourth call in a row clears it.
// Leaving the slot or changing to another restarts the time.
void InventoryMarks::trackHover(std::optional<InventoryAddress> hovered, float seconds)
{
    if (hovered && !InventoryAddressValid(*hovered))
        hovered.reset();
    if (hovered && hoverValid && hoverAddress == *hovered)
        hoverSeconds += seconds;
    else
        hoverSeconds = 0.0f;
    // The address falls back to 0 when nothing is hovered, so hoverValid is what tells that state
    // from a real address.
    hoverValid = hovered.has_value();
    hoverAddress = hovered.value_or(0);
    if (hovered && hoverSeconds >= 1.5f)
        ClearNewMark(*this, *hovered);
}

// Packs the flags into the same bits that setMarks reads; an invalid address gives 0, as an
// unmarked slot does.
std::uint8_t InventorySlotMarks(const InventoryMarks& marks, InventoryAddress address)
{
    const auto i = MarkIndex(address);
    if (!i)
        return 0;
    return static_cast<std::uint8_t>((marks.favorite[*i] ? 1 : 0) | (marks.junk[*i] ? 2 : 0));
}

void ClearNewMark(InventoryMarks& marks, InventoryAddress address)
{
    if (const auto i = MarkIndex(address))
        marks.isNew[*i] = false;
}

// Shift is tested first, so it wins over control and works on an empty slot too, but only in a
// bag. The other clicks need an item: 2 with control, 1 without, and 0 means no action.
int MarkClickAction(bool shift, bool control, bool occupied, bool inBag)
{
    if (shift)
        return inBag ? 3 : 0;
    if (!occupied)
        return 0;
    return control ? 2 : 1;
}

std::optional<LockResult> ParseLockResult(const WorldPacket& packet)
{
    const std::vector<std::uint8_t>& p = packet.payload;
    // The size is tested before the bytes are read, and the order of the conditions keeps it that
    // way. Group, slot and flag must lie below 6, 24 and 2.
    if (packet.opcode != 0xFE08 || p.size() != 4 || p[1] >= 6 || p[2] >= 24 || p[3] >= 2)
        return std::nullopt;
    return LockResult{p[0], MarkAddressAt(p, 1), p[3] != 0};
}

std::optional<std::vector<InventoryAddress>> ParseLockList(const WorldPacket& packet)
{
    const std::vector<std::uint8_t>& p = packet.payload;
    if (packet.opcode != 0xFE09 || p.size() < 2)
        return std::nullopt;
    const std::size_t n = PaddedU16(p, 0);
    // 144 is 6 groups of 24 slots. The size must match exactly, so three entries need 2 + 2 * 3 =
    // 8 bytes.
    if (n > 144 || p.size() != 2 + 2 * n)
        return std::nullopt;
    std::vector<InventoryAddress> addresses;
    for (std::size_t i = 0; i < n; ++i)
    {
        const InventoryAddress address = MarkAddressAt(p, 2 + 2 * i);
        // An invalid address drops only its own entry; the rest of the list still counts.
        if (InventoryAddressValid(address))
            addresses.push_back(address);
    }
    return addresses;
}

std::optional<MarkResult> ParseMarkResult(const WorldPacket& packet)
{
    const std::vector<std::uint8_t>& p = packet.payload;
    if (packet.opcode != 0xFE0D || p.size() != 4 || p[1] >= 6 || p[2] >= 24 || p[3] >= 4)
        return std::nullopt;
    return MarkResult{p[0], MarkAddressAt(p, 1), p[3]};
}

// Takes a two-byte count and three bytes per entry: group, slot and flag bits. A count of 0 gives
// an empty list, which is not the same as nothing: applied, it clears the favorite and junk flags.
std::optional<std::vector<std::pair<InventoryAddress, std::uint8_t>>> ParseMarkList(const WorldPacket& packet)
{
    const std::vector<std::uint8_t>& p = packet.payload;
    if (packet.opcode != 0xFE0E || p.size() <= 1)
        return std::nullopt;
    const std::size_t n = PaddedU16(p, 0);
    if (p.size() != 2 + 3 * n)
        return std::nullopt;
    std::vector<std::pair<InventoryAddress, std::uint8_t>> entries;
    for (std::size_t i = 0; i < n; ++i)
    {
        const std::size_t at = 2 + 3 * i;
        // Bits above 3 refuse the whole list, even if earlier entries were fine, while an invalid
        // address only skips its entry.
        if (p[at + 2] > 3)
            return std::nullopt;
        const InventoryAddress address = MarkAddressAt(p, at);
        if (InventoryAddressValid(address))
            entries.emplace_back(address, p[at + 2]);
    }
    return entries;
}

std::optional<OrganizeResult> ParseOrganizeResult(const WorldPacket& packet)
{
    const std::vector<std::uint8_t>& p = packet.payload;
    // One result byte and three two-byte numbers make 7 bytes. The status reply below has the same
    // size, so only the opcode tells them apart.
    if (packet.opcode != 0xFE10 || p.size() != 7)
        return std::nullopt;
    return OrganizeResult{p[0], PaddedU16(p, 1), PaddedU16(p, 3), PaddedU16(p, 5)};
}

std::optional<StatusReply> ParseStatusReply(const WorldPacket& packet)
{
    const std::vector<std::uint8_t>& p = packet.payload;
    if (packet.opcode != 0xFE12 || p.size() != 7)
        return std::nullopt;
    return StatusReply{p[0], PaddedU16(p, 1), PaddedU32(p, 3)};
}

std::string LockResultText(const LockResult& result)
{
    // Any status but 0 is a refusal, and the locked flag is then ignored.
    if (result.status != 0)
        return "That item cannot be locked.";
    return result.locked ? "Item locked." : "Item unlocked.";
}

std::string OrganizeResultText(const OrganizeResult& result)
{
    switch (result.result)
    {
    case 0:
        return "Inventory organized: " + std::to_string(result.merged) + " stacks merged, " +
               std::to_string(result.moved) + " items moved, " + std::to_string(result.closed) + " gaps closed.";
    case 1:
        return "Organize refused (1): stand idle, out of combat, trade and shop, then try again.";
    case 2:
        return "Organize is cooling down (2): wait two seconds.";
    default:
        // Unlisted codes appear in the text, so a player can report them.
        return "The inventory could not be organized (" + std::to_string(result.result) + ").";
    }
}

std::string SellJunkResultText(std::uint8_t result, std::uint16_t count, std::uint32_t gold)
{
    switch (result)
    {
    case 0:
        return "Sold " + std::to_string(count) + " junk item(s) for " + std::to_string(gold) + " gold.";
    case 1:
        return "Sell Junk refused: stand idle, out of trade, shop and market, then try again.";
    case 2:
        return "Sell Junk is cooling down: wait two seconds.";
    case 4:
        return "No junk to sell: locked, favorite and worthless items stay.";
    case 5:
        return "Sell Junk refused: the sale would pass the gold limit, so nothing was sold.";
    // Codes without a text of their own, 3 among them, end here, and the number is not shown.
    default:
        return "Sell Junk failed.";
    }
}

std::string SellJunkPromptText(std::uint16_t count, std::uint32_t gold)
{
    return "Sell " + std::to_string(count) + " junk item(s) for " + std::to_string(gold) + " gold?";
}

// Writes group, slot and value in the order in which the lock and mark results carry them after
// their status byte.
WorldPacket BuildSlotMarkPayload(std::uint16_t opcode, InventoryAddress address, std::uint8_t value)
{
    return WorldPacket{opcode, {InventoryAddressGroup(address), InventoryAddressSlot(address), value}};
}

} // namespace native
