/*
 * Keeps the client's copy of the character's bank in step with the server's replies. A list reply
 * overwrites the places it names, and a withdrawal reply is first parsed into a claim, which then
 * moves one place's item into a bag cell. Both paths raise the store's revision, and the move
 * raises the inventory's as well.
 */
#include "client/features/items/bank_store.h"

namespace native
{

std::size_t BankStoredItems::occupiedCount() const
{
    std::size_t n = 0;
    for (const BankPlace& place : places)
        n += place.type != 0 ? 1 : 0;
    return n;
}

std::optional<std::uint8_t> BagCellIndex(std::int32_t tab, std::int32_t row, std::int32_t column)
{
    // Tabs count from 1, rows and columns from 0: tab 2, row 0, column 0 gives 80 + 0 + 0 - 40 =
    // 40. Only the result is checked, so column 8 of row 0 lands on the same place as column 0 of
    // row 1.
    const std::int64_t index = static_cast<std::int64_t>(tab) * kBankTabPlaces + row * 8 + column - kBankTabPlaces;
    if (index < 0 || index >= static_cast<std::int64_t>(kBankPlaces))
        return std::nullopt;
    return static_cast<std::uint8_t>(index);
}

bool ApplyBankList(BankStoredItems& store, const WorldPacket& packet)
{
    const std::vector<std::uint8_t>& p = packet.payload;
    if (p.empty() || p.size() < 1 + 4u * p[0])
        return false;
    bool changed = false;
    for (std::size_t i = 0; i < p[0]; ++i)
    {
        const std::uint8_t* entry = p.data() + 1 + 4 * i;
        if (entry[0] >= kBankPlaces)
            continue;
        store.places[entry[0]] = BankPlace{entry[1], entry[2], entry[3]};
        changed = true;
    }
    // One step per packet however many places it wrote, even when the values were the same as
    // before.
    if (changed)
        ++store.revision;
    return changed;
}

RewardClaim ParseBankWithdrawReply(const WorldPacket& packet)
{
    const std::vector<std::uint8_t>& p = packet.payload;
    // The default claim is not valid, so MoveBankItemToBag refuses it and a short reply moves
    // nothing.
    if (p.size() < 3)
        return {};
    return RewardClaim{p[0], p[1], p[2], true};
}

bool MoveBankItemToBag(BankStoredItems& store, AuthoritativeInventory& inventory, const RewardClaim& claim,
                       std::uint16_t durability)
{
    if (!claim.valid || claim.cell >= kBankPlaces || claim.group < 1 || claim.group > 5 ||
        claim.slot >= AuthoritativeInventory::kSlotsPerGroup)
        return false;
    BankPlace& place = store.places[claim.cell];
    InventoryItem& cell = inventory.at(claim.group, claim.slot);
    if (place.type != 0)
    {
        // Resetting the whole record keeps fields the bank does not hold, such as the craft code,
        // from passing to the new item.
        cell = InventoryItem{};
        cell.type = place.type;
        cell.typeId = place.typeId;
        cell.count = place.count;
        cell.durability = durability;
        cell.occupied = true;
    }
    else
        cell.occupied = false;
    place = BankPlace{};
    ++store.revision;
    ++inventory.revision;
    return true;
}

WorldPacket BuildRewardChoiceRequest(std::uint8_t place, std::uint32_t value)
{
    return WorldPacket{kOpcodeBankWithdraw,
                       {place, static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)}};
}

} // namespace native
