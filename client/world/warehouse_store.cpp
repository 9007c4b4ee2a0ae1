/*
 * Keeps the client's copy of the warehouse in step with the server's frames. ApplyWarehouseFrame
 * picks the handler by opcode; item data is first read into a 48-byte record laid out like the
 * start of an InventoryItem, then copied over a cell or an inventory slot. Emptying a place clears
 * its occupied flag and leaves the old bytes, so code that reads a cell must look at the flag
 * first. Nothing here locks, so the caller has to hold the mutex that guards the store and the
 * inventory.
 */
#include "client/world/warehouse_store.h"

#include "client/world/world_payloads.h"

#include <algorithm>
#include <cstring>

namespace native
{
namespace
{

constexpr std::uint8_t kWarehouseGroup = 100;
constexpr std::uint8_t kServerStoreGroup = 200;
constexpr std::uint8_t kNoPlaceGroup = 255;
// The cell byte plus the 40 bytes ReadWarehouseRecord takes: 1 + 1 + 2 + 6 + 1 + 8 + 21.
constexpr std::size_t kWarehouseEntrySize = 41;
// Where the two 32-bit item values sit in a record: after the text of the first 32 bytes.
constexpr std::size_t kWarehouseValuesOffset = 32;

// One 41-byte item entry (the list's entries and the reply's item records share it).
struct WarehouseItemRecord
{
    // Memory layout: type 0, index 1, count 2, 16-bit field 4-5, six item bytes 6-11, text 12-31,
    // the two 32-bit values 32-39. Bytes that no reader fills stay 0.
    std::array<std::uint8_t, 48> fields{};
};

// The wire order differs from the memory order: the count follows the six item bytes and the
// values precede the text. The reads must keep the wire order, because each one advances the
// cursor.
WarehouseItemRecord ReadWarehouseRecord(PayloadCursor& c)
{
    WarehouseItemRecord r;
    auto& f = r.fields;
    f[0] = c.readU8();         // type
    f[1] = c.readU8();         // index
    // Read here because of its place on the wire, stored further down with the low byte first:
    // 0x1234 becomes 0x34 at 4 and 0x12 at 5.
    const std::uint16_t word = c.readU16();
    for (std::size_t i = 0; i < 6; ++i)
        f[6 + i] = c.readU8();
    f[2] = c.readU8();         // count
    f[4] = static_cast<std::uint8_t>(word);
    f[5] = static_cast<std::uint8_t>(word >> 8);
    for (std::size_t i = 0; i < 8; ++i)
        f[kWarehouseValuesOffset + i] = c.readU8();
    const std::string text = c.readText(21);
    // At most 20 of the 21 text bytes are kept, so the text ends at byte 31 and cannot overwrite
    // the values at 32.
    std::memcpy(f.data() + 12, text.data(), std::min<std::size_t>(text.size(), 20));
    return r;
}

// The item record of a 0x0204 reply (32 bytes): type, index, count, the 16-bit field, six
// item bytes and the text; it carries no 32-bit values, those stay with the items.
WarehouseItemRecord ReadWarehouseMoveRecord(PayloadCursor& c)
{
    // Bytes 32-39 stay 0 here until TakeWarehouseValues fills them from the cell the item came
    // from.
    WarehouseItemRecord r;
    auto& f = r.fields;
    f[0] = c.readU8();
    f[1] = c.readU8();
    f[2] = c.readU8();
    const std::uint16_t word = c.readU16();
    f[4] = static_cast<std::uint8_t>(word);
    f[5] = static_cast<std::uint8_t>(word >> 8);
    for (std::size_t i = 0; i < 6; ++i)
        f[6 + i] = c.readU8();
    const std::string text = c.readText(21);
    std::memcpy(f.data() + 12, text.data(), std::min<std::size_t>(text.size(), 20));
    return r;
}

void PutWarehouseRecord(InventoryItem& cell, const WarehouseItemRecord& r)
{
    // Type 0 means no item: the flag is cleared and the rest of the cell is left as it was.
    if (r.fields[0] == 0)
    {
        cell.bytes[InventoryItem::kOccupiedFlagOffset] = 0;
        return;
    }
    std::copy(r.fields.begin(), r.fields.end(), cell.bytes.begin());
    // Set after the copy, so the record's bytes cannot undo it.
    cell.bytes[InventoryItem::kOccupiedFlagOffset] = 1;
}

void TakeWarehouseValues(WarehouseItemRecord& r, const InventoryItem& from)
{
    // An empty cell still holds the bytes of its last item. Without this check a new item could
    // inherit the values of an old one.
    if (from.occupied())
        std::copy_n(from.bytes.begin() + kWarehouseValuesOffset, 8, r.fields.begin() + kWarehouseValuesOffset);
}

// Null for a group or slot outside the inventory; the callers then skip the inventory side and
// still treat the move as handled.
InventoryItem* WarehouseInventorySlot(AuthoritativeInventory& inventory, std::uint8_t group, std::uint8_t slot)
{
    if (group >= AuthoritativeInventory::kGroupCount || slot >= AuthoritativeInventory::kSlotsPerGroup)
        return nullptr;
    return &inventory.groups[group][slot];
}

// The notice goes both to the caller and into the store's queue. Type 4 with index 3 gives item 4
// x 256 + 3 = 1027. At the bound the oldest entry is dropped first, so the queue stays bounded
// even if nobody drains it.
void PushWarehouseNotice(WarehouseStore& store, std::optional<WarehouseNotice>& notice, std::uint32_t message,
                         const WarehouseItemRecord& r)
{
    notice = WarehouseNotice{message, static_cast<std::uint16_t>(r.fields[0] * 256 + r.fields[1])};
    if (store.notices.size() >= kWarehouseNoticeBound)
        store.notices.pop_front();
    store.notices.push_back(*notice);
}

} // namespace

std::uint64_t WarehouseStore::occupiedCount() const
{
    // Counts the flags cell by cell; itemCount is a separate running number that this does not
    // consult.
    return static_cast<std::uint64_t>(
        std::count_if(cells.begin(), cells.end(), [](const InventoryItem& item) { return item.occupied(); }));
}

void ApplyWarehouseList(WarehouseStore& store, const WorldPacket& packet)
{
    PayloadCursor c(packet.payload);
    store.storedValue = c.readU32();
    const std::uint32_t n = c.readU8();
    for (std::uint32_t i = 0; i < n; ++i)
    {
        // Each entry gets its own cursor at a computed offset, 5 for the first and 46 for the
        // second, after the 4-byte value and the count byte. However much is read from one entry,
        // the next still starts in the right place.
        PayloadCursor entry(packet.payload, 5 + kWarehouseEntrySize * i);
        const std::uint8_t cell = entry.readU8();
        const WarehouseItemRecord record = ReadWarehouseRecord(entry);
        // The cell byte can be as high as 255 while the array ends at 239.
        if (cell < kWarehouseCells)
            PutWarehouseRecord(store.cells[cell], record);
    }
    ++store.revision;
}

void ClearWarehouseCell(WarehouseStore& store, const WorldPacket& packet)
{
    const std::uint8_t cell = PayloadByteAt(packet.payload, 0);
    if (cell >= kWarehouseCells)
        return;
    store.cells[cell].bytes[InventoryItem::kOccupiedFlagOffset] = 0;
    --store.itemCount;
    ++store.revision;
}

void SetWarehouseAccess(WarehouseStore& store, const WorldPacket& packet)
{
    store.pageAccess = PayloadByteAt(packet.payload, 0);
}

std::optional<std::uint32_t> InventoryCellIndex(std::uint32_t page, std::uint32_t row, std::uint32_t column)
{
    if (page < 1 || page > 6 || row > 4 || column > 7)
        return std::nullopt;
    // Pages count from 1, hence the 40 taken off: page 1, row 0, column 0 is cell 0, and page 2,
    // row 1, column 3 is 80 + 8 + 3 - 40 = 51.
    return page * 40 + row * 8 + column - 40;
}

bool BagPageAvailable(const WarehouseStore& store, std::uint32_t cell)
{
    // Cells 0-119 are pages 1-3 and need no access mode.
    return store.pageAccess == 2 || store.pageAccess == 4 || cell < 120;
}

std::uint64_t WarehouseWithdrawalFee(std::uint32_t price)
{
    return static_cast<std::uint64_t>(static_cast<double>(price) * 0.05);
}

// The reply names a place and its record twice, source then target, followed by the money. Each
// record says what its place holds after the move. The warehouse-to-warehouse case must come
// first, since the later tests look at one side only.
bool ApplyWarehouseMove(WarehouseStore& store, AuthoritativeInventory& inventory, const WorldPacket& packet,
                        std::optional<std::uint32_t>& money, std::optional<WarehouseNotice>& notice)
{
    if (packet.opcode != 0x0204)
        return false;
    PayloadCursor c(packet.payload);
    // Separate declarators are evaluated left to right, so the group byte is read before the slot
    // byte.
    const std::uint8_t from = c.readU8(), fromSlot = c.readU8();
    WarehouseItemRecord source = ReadWarehouseMoveRecord(c);
    const std::uint8_t to = c.readU8(), toSlot = c.readU8();
    WarehouseItemRecord target = ReadWarehouseMoveRecord(c);
    const std::uint32_t amount = c.readU32();
    // A slot of 240 or more gives null: that side is skipped, but the move still counts as the
    // warehouse's.
    InventoryItem* fromCell = from == kWarehouseGroup && fromSlot < kWarehouseCells ? &store.cells[fromSlot] : nullptr;
    InventoryItem* toCell = to == kWarehouseGroup && toSlot < kWarehouseCells ? &store.cells[toSlot] : nullptr;

    if (from == kWarehouseGroup && to == kWarehouseGroup)
    {
        // Both cells are copied before either is written, because each record needs the values of
        // the other cell. The values cross over: what now lies in the source cell came from the
        // target cell, and the reverse. With an empty target, source has type 0 and simply clears
        // its cell.
        const InventoryItem oldFrom = fromCell ? *fromCell : InventoryItem{};
        const InventoryItem oldTo = toCell ? *toCell : InventoryItem{};
        TakeWarehouseValues(source, oldTo);
        TakeWarehouseValues(target, oldFrom);
        if (fromCell)
            PutWarehouseRecord(*fromCell, source);
        if (toCell)
            PutWarehouseRecord(*toCell, target);
        ++store.revision;
        return true;
    }
    if (from == kWarehouseGroup)
    {
        money = amount;
        // Must run before the cell's flag is cleared below, as values are taken from occupied
        // cells only.
        if (fromCell)
            TakeWarehouseValues(target, *fromCell);
        if (InventoryItem* slot = WarehouseInventorySlot(inventory, to, toSlot))
            PutWarehouseRecord(*slot, target);
        if (fromCell)
            fromCell->bytes[InventoryItem::kOccupiedFlagOffset] = 0;
        --store.itemCount;
        PushWarehouseNotice(store, notice, 235, target);
        ++store.revision;
        return true;
    }
    if (from == kServerStoreGroup)
    {
        // A move within the unmirrored store touches nothing here, yet it is claimed so that the
        // inventory's applier does not see it.
        if (to == kServerStoreGroup)
            return true;
        money = amount;
        if (InventoryItem* slot = WarehouseInventorySlot(inventory, to, toSlot))
            PutWarehouseRecord(*slot, target);
        PushWarehouseNotice(store, notice, 235, target);
        return true;
    }
    if (to == kServerStoreGroup)
    {
        if (InventoryItem* slot = WarehouseInventorySlot(inventory, from, fromSlot))
            slot->bytes[InventoryItem::kOccupiedFlagOffset] = 0;
        PushWarehouseNotice(store, notice, 234, target);
        return true;
    }
    if (to == kWarehouseGroup)
    {
        // A source of 255 is claimed without any change or notice.
        if (from == kNoPlaceGroup)
            return true;
        if (toCell)
            PutWarehouseRecord(*toCell, target);
        if (InventoryItem* slot = WarehouseInventorySlot(inventory, from, fromSlot))
            slot->bytes[InventoryItem::kOccupiedFlagOffset] = 0;
        ++store.itemCount;
        PushWarehouseNotice(store, notice, 234, target);
        ++store.revision;
        return true;
    }
    // Neither side is a warehouse or store place. Nothing has been changed, so the inventory's
    // applier can take the frame.
    return false;
}

bool ApplyWarehouseFrame(WarehouseStore& store, AuthoritativeInventory& inventory, const WorldPacket& packet,
                         std::optional<std::uint32_t>& money)
{
    switch (packet.opcode)
    {
    case 0x0711: ApplyWarehouseList(store, packet); return false;
    case 0x0714: ClearWarehouseCell(store, packet); return false;
    case 0xB103: SetWarehouseAccess(store, packet); return false;
    default:
    {
        // The local notice may be dropped, since PushWarehouseNotice has already queued a copy in
        // the store.
        std::optional<WarehouseNotice> notice;
        return ApplyWarehouseMove(store, inventory, packet, money, notice);
    }
    }
}

} // namespace native
