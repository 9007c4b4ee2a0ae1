/*
 * Applies server packets about the warehouse to the local Warehouse and, for moves, to the
 * player's inventory. ApplyWarehouseFrame chooses the handler by opcode: contents, cell clearing
 * and page access change the Warehouse alone, and every other packet is offered to
 * ApplyWarehouseMove. A move fills in values that its reply lacks from the place the item left,
 * writes the destination, and only then clears the source. Revision counters rise with changes to
 * the items, and moves in or out also queue a notice.
 */
#include "client/world/warehouse_frames.h"

#include "client/net/inventory_updates.h"
#include "client/world/world_payloads.h"

#include <algorithm>

namespace native
{
namespace
{

constexpr std::uint8_t kWarehouseGroup = 100;
constexpr std::uint8_t kServerStoreGroup = 200;
constexpr std::uint8_t kNoPlaceGroup = 255;
// The cell, type and index take 3 bytes, the 16-bit field 2, the item bytes 6, the count 1 and the
// two values 8, which leaves 21 for the text.
constexpr std::size_t kWarehouseEntrySize = 41;
// Two item records of 34 bytes each, the second starting at byte 34. The longer form adds a 32-bit
// amount of money at byte 68.
constexpr std::size_t kWarehouseMoveItemsBytes = 68;
constexpr std::size_t kWarehouseMoveBytes = 72;

// One 41-byte entry of the contents, after its cell byte: type, index, the 16-bit field, six
// item bytes, the count, the two 32-bit values and the text.
InventoryItem ReadWarehouseEntry(PayloadCursor& c)
{
    InventoryItem item;
    item.type = c.readU8();
    item.typeId = c.readU8();
    item.durability = c.readU16();
    for (std::uint8_t& gem : item.gems)
        gem = c.readU8();
    item.count = c.readU8();
    item.periodStart = c.readU32();
    item.periodEnd = c.readU32();
    const std::string text = c.readText(item.craftCode.size());
    // At most size - 1 characters are copied, so the last byte of the array is never written here.
    std::copy_n(text.begin(), std::min(text.size(), item.craftCode.size() - 1), item.craftCode.begin());
    return item;
}

// The warehouse's write rule: a record without an item type only clears the occupied flag and
// leaves the old bytes behind it.
void PutWarehouseItem(InventoryItem& cell, const InventoryItem& incoming)
{
    if (incoming.type == 0)
    {
        cell.occupied = false;
        return;
    }
    // The whole record is replaced, including fields the packet did not carry, so moves call
    // TakeWarehouseValues on the incoming item first.
    cell = incoming;
    cell.occupied = true;
}

// The values a move reply does not carry travel with the item from the place it left.
void TakeWarehouseValues(InventoryItem& item, const InventoryItem* from)
{
    // A cleared cell still holds its old bytes; the flag keeps them from passing to another item.
    if (from && from->occupied)
    {
        item.periodStart = from->periodStart;
        item.periodEnd = from->periodEnd;
        item.requiredAmount = from->requiredAmount;
    }
}

InventoryItem* WarehouseInventorySlot(AuthoritativeInventory& inventory, std::uint8_t group, std::uint8_t slot)
{
    // Group and slot come from the packet, so callers must expect null for a place outside the
    // inventory.
    if (group >= AuthoritativeInventory::kGroupCount || slot >= AuthoritativeInventory::kSlotsPerGroup)
        return nullptr;
    return &inventory.at(group, slot);
}

void MarkInventoryChanged(AuthoritativeInventory& inventory, std::uint8_t group)
{
    ++inventory.revision;
    if (group == 0)
        ++inventory.equipmentChanges;
}

void PushWarehouseNotice(Warehouse& warehouse, std::optional<WarehouseNotice>& notice, std::uint32_t message,
                         const InventoryItem& item)
{
    notice = WarehouseNotice{message, item.key()};
    // The oldest notice makes room before the new one is added, which keeps the queue within its
    // bound.
    if (warehouse.notices.size() >= Warehouse::kNoticeBound)
        warehouse.notices.pop_front();
    warehouse.notices.push_back(*notice);
}

bool NamesWarehouse(std::uint8_t from, std::uint8_t to)
{
    return from == kWarehouseGroup || to == kWarehouseGroup || from == kServerStoreGroup || to == kServerStoreGroup;
}

} // namespace

void ApplyWarehouseList(Warehouse& warehouse, const WorldPacket& packet)
{
    PayloadCursor c(packet.payload);
    warehouse.storedValue = c.readU32();
    const std::uint32_t n = c.readU8();
    for (std::uint32_t i = 0; i < n; ++i)
    {
        // Each entry gets its own cursor at a fixed distance, so the reading of one text cannot
        // shift the next entry. The stored value and the count take 5 bytes; entry 2 starts at 5 +
        // 41 * 2 = 87.
        PayloadCursor entry(packet.payload, 5 + kWarehouseEntrySize * i);
        const std::uint8_t cell = entry.readU8();
        const InventoryItem item = ReadWarehouseEntry(entry);
        // An entry for a cell out of range is skipped and the rest still apply. Cells the list
        // does not name keep their contents.
        if (cell < Warehouse::kSlotCount)
            PutWarehouseItem(warehouse.items[cell], item);
    }
    ++warehouse.revision;
}

void ClearWarehouseCell(Warehouse& warehouse, const WorldPacket& packet)
{
    const std::uint8_t cell = PayloadByteAt(packet.payload, 0);
    if (cell >= Warehouse::kSlotCount)
        return;
    warehouse.items[cell].occupied = false;
    --warehouse.itemCount;
    ++warehouse.revision;
}

void SetWarehouseAccess(Warehouse& warehouse, const WorldPacket& packet)
{
    warehouse.pageAccess = PayloadByteAt(packet.payload, 0);
}

std::optional<std::uint32_t> InventoryCellIndex(std::uint32_t page, std::uint32_t row, std::uint32_t column)
{
    if (page < 1 || page > 6 || row > 4 || column > 7)
        return std::nullopt;
    // Pages count from 1, rows and columns from 0. Page 2, row 1, column 3 gives 80 + 8 + 3 - 40 =
    // 51, and the largest result is 239. Subtracting last is sound in unsigned arithmetic because
    // page * 40 is at least 40.
    return page * 40 + row * 8 + column - 40;
}

bool BagPageAvailable(const Warehouse& warehouse, std::uint32_t cell)
{
    // Cells below 120 are pages 1 to 3, open to everyone; pages 4 to 6 need access value 2 or 4.
    return warehouse.pageAccess == 2 || warehouse.pageAccess == 4 || cell < 120;
}

std::uint64_t WarehouseWithdrawalFee(std::uint32_t price)
{
    // The rate is the single-precision 0.05 widened to double, as the server charges it; a
    // double 0.05 falls short by a coin or two on large prices.
    const float rate = 0.05f;
    // The fraction is cut off, so a price of 19 costs nothing. A price of 4000000000 gives
    // 200000002, where a double 0.05 would give 200000000.
    return static_cast<std::uint64_t>(static_cast<double>(price) * static_cast<double>(rate));
}

// Returns true when the move names the warehouse or the server-side store, even if nothing was
// changed, and false for moves that belong to neither.
bool ApplyWarehouseMove(Warehouse& warehouse, AuthoritativeInventory& inventory, const WorldPacket& packet,
                        std::optional<std::uint32_t>& money, std::optional<WarehouseNotice>& notice)
{
    if (packet.opcode != kOpcodeInventoryMove)
        return false;
    const std::uint8_t from = PayloadByteAt(packet.payload, 0);
    const std::uint8_t to = PayloadByteAt(packet.payload, 34);
    // Unrelated moves return false here. A move from no place into the warehouse, or within the
    // store, returns true without being applied.
    if (!NamesWarehouse(from, to) || (from == kNoPlaceGroup && to == kWarehouseGroup) ||
        (from == kServerStoreGroup && to == kServerStoreGroup))
        return NamesWarehouse(from, to);
    if (packet.payload.size() < kWarehouseMoveItemsBytes)
        return true;
    InventoryMoveReply reply = ParseInventoryMoveReply(packet);
    // A packet that ends after the two records carries no amount, which is kept apart from an
    // amount of 0.
    const std::optional<std::uint32_t> amount =
        packet.payload.size() >= kWarehouseMoveBytes ? std::optional<std::uint32_t>(PayloadU32At(packet.payload, 68))
                                                      : std::nullopt;
    const std::uint8_t fromSlot = reply.firstSlot, toSlot = reply.secondSlot;
    InventoryItem* fromCell = from == kWarehouseGroup && fromSlot < Warehouse::kSlotCount ? &warehouse.items[fromSlot] : nullptr;
    InventoryItem* toCell = to == kWarehouseGroup && toSlot < Warehouse::kSlotCount ? &warehouse.items[toSlot] : nullptr;

    if (from == kWarehouseGroup && to == kWarehouseGroup)
    {
        // Both cells are copied before either is written, since the first write would destroy what
        // the second item needs. The copies are then crossed: the item arriving in the from cell
        // came out of the to cell, and the other way round.
        const InventoryItem oldFrom = fromCell ? *fromCell : InventoryItem{};
        const InventoryItem oldTo = toCell ? *toCell : InventoryItem{};
        TakeWarehouseValues(reply.first, &oldTo);
        TakeWarehouseValues(reply.second, &oldFrom);
        if (fromCell)
            PutWarehouseItem(*fromCell, reply.first);
        if (toCell)
            PutWarehouseItem(*toCell, reply.second);
        ++warehouse.revision;
        return true;
    }
    if (from == kWarehouseGroup || from == kServerStoreGroup)
    {
        // Taking out: the server says what the player's money is after the fee.
        money = amount;
        // This has to come before the source cell is cleared, because values are taken only from
        // an occupied cell. For the store fromCell is null and the reply's own values stay.
        TakeWarehouseValues(reply.second, fromCell);
        if (InventoryItem* slot = WarehouseInventorySlot(inventory, to, toSlot))
        {
            PutWarehouseItem(*slot, reply.second);
            MarkInventoryChanged(inventory, to);
        }
        if (from == kWarehouseGroup)
        {
            if (fromCell)
                fromCell->occupied = false;
            --warehouse.itemCount;
            ++warehouse.revision;
        }
        PushWarehouseNotice(warehouse, notice, 235, reply.second);
        return true;
    }
    // Putting in (to the warehouse or the server-side store).
    InventoryItem* source = WarehouseInventorySlot(inventory, from, fromSlot);
    // A move into the store leaves the warehouse cells, count and revision alone; only the
    // inventory side changes.
    if (to == kWarehouseGroup)
    {
        // The source is still marked occupied here; clearing it earlier would lose the values it
        // passes on.
        TakeWarehouseValues(reply.second, source);
        if (toCell)
            PutWarehouseItem(*toCell, reply.second);
        ++warehouse.itemCount;
        ++warehouse.revision;
    }
    if (source)
    {
        source->occupied = false;
        MarkInventoryChanged(inventory, from);
    }
    PushWarehouseNotice(warehouse, notice, 234, reply.second);
    return true;
}

// Only a move can return true. The three warehouse-only opcodes return false although they have
// been applied, so false does not mean that the packet was ignored.
bool ApplyWarehouseFrame(Warehouse& warehouse, AuthoritativeInventory& inventory, const WorldPacket& packet,
                         std::optional<std::uint32_t>& money)
{
    switch (packet.opcode)
    {
    case 0x0711: ApplyWarehouseList(warehouse, packet); return false;
    case 0x0714: ClearWarehouseCell(warehouse, packet); return false;
    case 0xB103: SetWarehouseAccess(warehouse, packet); return false;
    default:
    {
        // This copy is discarded on return; the notice remains available in the warehouse's queue.
        std::optional<WarehouseNotice> notice;
        return ApplyWarehouseMove(warehouse, inventory, packet, money, notice);
    }
    }
}

} // namespace native
