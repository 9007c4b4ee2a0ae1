/*
 * Turns the server's inventory frames into changes of the mirrored slot records and builds the
 * client's move and drop requests. A frame enters through one of the Apply functions, which check
 * its length and addresses before a record is touched; most item writes then pass through one
 * shared write rule. Along the way the counters in the mirror go up, and other code can compare
 * them to notice a change. Requests go the other way: their addresses are checked first, and a bad
 * one throws before a packet exists.
 */
#include "client/net/inventory_updates.h"

#include "client/net/padded_reads.h"

#include <algorithm>
#include <stdexcept>

namespace native
{
namespace
{

constexpr const char* kInventoryAddressText = "DO5 inventory address exceeds six groups of 24 slots";
constexpr std::size_t kInventoryCompleteEntryBytes = 34;
// Two halves of 34 bytes each: group, slot and the 32-byte item form.
constexpr std::size_t kInventoryMoveReplyBytes = 68; // the trailing u32 is not used
constexpr std::size_t kInventoryPlacedBytes = 34;
constexpr std::size_t kInventoryCountBytes = 5;
constexpr std::size_t kItemPeriodBytes = 14;

// Has to pass before at() is called with bytes from a frame, since those can hold up to 255.
bool InventorySlotInRange(std::uint8_t group, std::uint8_t slot)
{
    return group < AuthoritativeInventory::kGroupCount && slot < AuthoritativeInventory::kSlotsPerGroup;
}

bool ContainerNotMirrored(std::uint8_t group)
{
    return group == 100 || group == 200 || group == 255;
}

// The one write rule: an item with a type and a count fills the record; anything else only
// clears the occupied flag and leaves the old bytes behind it.
void WriteInventoryRecord(InventoryItem& record, const InventoryItem& incoming)
{
    if (incoming.type != 0 && incoming.count != 0)
    {
        // The whole record is replaced, period fields included, so a caller that wants to keep
        // those must put them into incoming first.
        record = incoming;
        record.occupied = true;
    }
    else
    {
        record.occupied = false;
    }
}

// Clears leftovers behind the end of the text, so that two equal codes also have equal bytes.
// Without a nul, find returns the end and nothing is filled.
void ZeroBehindFirstNul(std::array<char, 21>& text)
{
    auto nul = std::find(text.begin(), text.end(), '\0');
    std::fill(nul, text.end(), '\0');
}

// Takes 21 bytes, and a code that uses all of them has no terminating nul.
void ReadCraftCodeAt(const std::vector<std::uint8_t>& payload, std::size_t at, std::array<char, 21>& code)
{
    for (std::size_t i = 0; i < code.size(); ++i)
    {
        code[i] = static_cast<char>(PaddedU8(payload, at + i));
    }
    ZeroBehindFirstNul(code);
}

void ApplyInventoryComplete(AuthoritativeInventory& inventory, const WorldPacket& packet)
{
    const std::vector<std::uint8_t>& p = packet.payload;
    // The count byte can say up to 255, but there are 144 records to fill.
    const std::size_t count = std::min<std::size_t>(PaddedU8(p, 0), AuthoritativeInventory::kRecordCount);
    for (std::size_t i = 0; i < count; ++i)
    {
        // Entries follow the count byte without gaps: entry 0 starts at 1, entry 2 at 69.
        const std::size_t at = 1 + i * kInventoryCompleteEntryBytes;
        // An entry cut off by the end of the frame would read as zeros and empty its slot.
        if (at + kInventoryCompleteEntryBytes > p.size())
        {
            break;
        }
        const std::uint8_t group = p[at];
        const std::uint8_t slot = p[at + 1];
        if (!InventorySlotInRange(group, slot))
        {
            // One bad address skips its own entry; the entries behind it are still applied.
            continue;
        }
        InventoryItem item;
        item.type = p[at + 2];
        item.typeId = p[at + 3];
        item.durability = PaddedU16(p, at + 4);
        std::copy_n(p.begin() + static_cast<std::ptrdiff_t>(at + 6), 6, item.gems.begin());
        // In this form the count comes after the gems, not after the id as in the item form of the
        // move and placement frames, so ItemRecordReader cannot read it.
        item.count = p[at + 12];
        ReadCraftCodeAt(p, at + 13, item.craftCode);
        WriteInventoryRecord(inventory.at(group, slot), item);
    }
    // Slots the frame did not list keep their records. The equipment counter goes up without a
    // comparison, and known becomes true again after a move that had cleared it.
    ++inventory.revision;
    ++inventory.snapshots;
    ++inventory.equipmentChanges;
    // The last move no longer explains the difference between the old and the new records.
    inventory.lastMove = {};
    inventory.initialized = true;
    inventory.known = true;
}

// Gives the record only if the address is in range and the slot is occupied, else null. The range
// test has to come first because at() is called right behind it.
const InventoryItem* MirroredRecord(const AuthoritativeInventory& inventory, std::uint8_t group, std::uint8_t slot)
{
    if (!InventorySlotInRange(group, slot) || !inventory.at(group, slot).occupied)
    {
        return nullptr;
    }
    return &inventory.at(group, slot);
}

// The move frame carries no period fields, so they come from the mirrored record, or become 0 when
// there is none.
void TakePeriodFields(InventoryItem& item, const InventoryItem* from)
{
    item.periodStart = from ? from->periodStart : 0;
    item.periodEnd = from ? from->periodEnd : 0;
    item.requiredAmount = from ? from->requiredAmount : 0;
}

void ApplyInventoryMoveReply(AuthoritativeInventory& inventory, const WorldPacket& packet)
{
    InventoryMoveReply reply = ParseInventoryMoveReply(packet);
    // Changes go into a copy, so the old records stay available for the period fields and the
    // comparisons below, and the mirror is replaced in one step at the end.
    AuthoritativeInventory work = inventory;
    if (ContainerNotMirrored(reply.firstGroup) || ContainerNotMirrored(reply.secondGroup))
    {
        // One end lies in a container without records here, so neither slot is written. The mirror
        // counts as not known, and ValidateInventoryMove refuses further moves until a complete
        // inventory arrives.
        ++work.unsupportedUpdates;
        work.lastUnsupportedOpcode = kOpcodeInventoryMove;
        work.known = false;
    }
    else
    {
        // The reply is an exchange of the two slots: each item brings the period fields of the
        // slot it came from.
        TakePeriodFields(reply.first, MirroredRecord(inventory, reply.secondGroup, reply.secondSlot));
        TakePeriodFields(reply.second, MirroredRecord(inventory, reply.firstGroup, reply.firstSlot));
        if (InventorySlotInRange(reply.firstGroup, reply.firstSlot))
        {
            WriteInventoryRecord(work.at(reply.firstGroup, reply.firstSlot), reply.first);
        }
        if (InventorySlotInRange(reply.secondGroup, reply.secondSlot))
        {
            WriteInventoryRecord(work.at(reply.secondGroup, reply.secondSlot), reply.second);
        }
        ++work.movesConfirmed;
        work.lastMove = {reply.firstGroup, reply.firstSlot, reply.secondGroup, reply.secondSlot};
        bool allEqual = true;
        // The group comparison stands before the running result, so no group is skipped.
        for (std::size_t g = 0; g < AuthoritativeInventory::kGroupCount; ++g)
        {
            allEqual = InventoryGroupEquals(work.groups[g], inventory.groups[g]) && allEqual;
        }
        // A reply that leaves all groups equal counts as rejected as well as confirmed.
        if (allEqual)
        {
            ++work.movesRejected;
        }
        if (!InventoryGroupEquals(work.groups[0], inventory.groups[0]))
        {
            ++work.equipmentChanges;
        }
    }
    ++work.revision;
    ++work.updates;
    inventory = work;
}

// Reads p[0] to p[2] directly, so the caller must have checked the length of 34 bytes.
void ApplyInventoryPlaced(AuthoritativeInventory& inventory, const WorldPacket& packet)
{
    const std::vector<std::uint8_t>& p = packet.payload;
    const std::uint8_t group = p[0];
    // p[2] is the item's type. Group 0 and type 26 write no record, yet the revision and update
    // counters below still go up.
    if (group != 0 && p[2] != 26)
    {
        const std::uint8_t slot = p[1];
        if (InventorySlotInRange(group, slot))
        {
            ItemRecordReader reader(p, 2);
            WriteInventoryRecord(inventory.at(group, slot), reader.readItem());
        }
    }
    ++inventory.revision;
    ++inventory.updates;
}

// Needs the five bytes its caller checks for: group, slot, type, id, count.
void ApplyInventoryCount(AuthoritativeInventory& inventory, const WorldPacket& packet)
{
    const std::vector<std::uint8_t>& p = packet.payload;
    const std::uint8_t group = p[0];
    const std::uint8_t slot = p[1];
    if (!InventorySlotInRange(group, slot))
    {
        return;
    }
    InventoryItem& record = inventory.at(group, slot);
    const std::uint8_t count = p[4];
    if (count != 0)
    {
        if (!record.occupied)
        {
            // An emptied record still holds its old bytes, so it is reset here; otherwise the new
            // item would inherit the durability, gems and craft code of the previous one. An
            // occupied record keeps them, as this frame does not carry them.
            record = InventoryItem{};
            record.occupied = true;
        }
        record.type = p[2];
        record.typeId = p[3];
        record.count = count;
    }
    else
    {
        record.occupied = false;
    }
    if (group == 0)
    {
        ++inventory.equipmentChanges;
    }
    ++inventory.revision;
    ++inventory.updates;
}

// Throws unless both ends lie within groups 0 to 5 and slots 0 to 23 and differ from each other.
void CheckMoveAddresses(const InventoryMoveRequest& request)
{
    if (request.sourceGroup > 5 || request.sourceSlot > 23 || request.destinationGroup >= 6 ||
        request.destinationSlot >= 24)
    {
        throw std::runtime_error(kInventoryAddressText);
    }
    if (request.sourceGroup == request.destinationGroup && request.sourceSlot == request.destinationSlot)
    {
        throw std::runtime_error("Choose a different destination inventory slot");
    }
}

} // namespace

// Moves the read position 32 bytes on: 3 here, 8 for durability and gems, 21 for the craft code.
// The two helpers start where the previous step stopped, so their order is the order of the bytes.
InventoryItem ItemRecordReader::readItem()
{
    InventoryItem item;
    item.type = PaddedU8(payload_, at_);
    item.typeId = PaddedU8(payload_, at_ + 1);
    item.count = PaddedU8(payload_, at_ + 2);
    at_ += 3;
    readDurabilityAndGems(item);
    readCraftCode(item);
    return item;
}

void ItemRecordReader::readDurabilityAndGems(InventoryItem& item)
{
    item.durability = PaddedU16(payload_, at_);
    for (std::size_t i = 0; i < item.gems.size(); ++i)
    {
        item.gems[i] = PaddedU8(payload_, at_ + 2 + i);
    }
    at_ += 8;
}

void ItemRecordReader::readCraftCode(InventoryItem& item)
{
    ReadCraftCodeAt(payload_, at_, item.craftCode);
    at_ += item.craftCode.size();
}

InventoryMoveReply ParseInventoryMoveReply(const WorldPacket& packet)
{
    const std::vector<std::uint8_t>& p = packet.payload;
    InventoryMoveReply reply;
    reply.firstGroup = PaddedU8(p, 0);
    reply.firstSlot = PaddedU8(p, 1);
    // The first item fills bytes 2 to 33, which puts the second address at 34 and its item at 36.
    reply.first = ItemRecordReader(p, 2).readItem();
    reply.secondGroup = PaddedU8(p, 34);
    reply.secondSlot = PaddedU8(p, 35);
    reply.second = ItemRecordReader(p, 36).readItem();
    return reply;
}

ItemPeriodUpdate ParseItemPeriodUpdate(const WorldPacket& packet)
{
    const std::vector<std::uint8_t>& p = packet.payload;
    ItemPeriodUpdate update;
    update.group = PaddedU8(p, 0);
    update.slot = PaddedU8(p, 1);
    update.periodStart = PaddedU32(p, 2);
    update.periodEnd = PaddedU32(p, 6);
    update.requiredAmount = PaddedU32(p, 10);
    // The fields are filled even from a short frame, with zeros for what is lacking, so valid has
    // to be checked before they are used.
    update.valid = packet.opcode == kOpcodeItemPeriod && p.size() >= kItemPeriodBytes;
    return update;
}

// True says that the opcode belongs here, not that something changed: a frame that is too short is
// dropped and still answers true.
bool ApplyInventoryUpdate(AuthoritativeInventory& inventory, const WorldPacket& packet)
{
    const std::size_t size = packet.payload.size();
    switch (packet.opcode)
    {
    case kOpcodeInventoryComplete:
        ApplyInventoryComplete(inventory, packet);
        return true;
    case kOpcodeInventoryMove:
        // A cut-short frame would read as empty items: it would empty both slots.
        if (size >= kInventoryMoveReplyBytes)
        {
            ApplyInventoryMoveReply(inventory, packet);
        }
        return true;
    case kOpcodeInventoryPlaced:
        if (size >= kInventoryPlacedBytes)
        {
            ApplyInventoryPlaced(inventory, packet);
        }
        return true;
    case kOpcodeInventoryCount:
        if (size >= kInventoryCountBytes)
        {
            ApplyInventoryCount(inventory, packet);
        }
        return true;
    default:
        return false;
    }
}

bool ApplyBagLevelPacket(AuthoritativeInventory& inventory, const WorldPacket& packet)
{
    const std::vector<std::uint8_t>& p = packet.payload;
    if (packet.opcode == 0x0209)
    {
        // The 16-bit entry number sits at offset 2 and its value at offset 4; other entries are
        // passed over.
        if (PaddedU8(p, 0) == 0 && PaddedU16(p, 2) == 4)
        {
            inventory.bagLevel = PaddedU8(p, 4);
        }
        return true;
    }
    if (packet.opcode == kOpcodeCharacterValues)
    {
        const std::size_t count = PaddedU8(p, 0);
        for (std::size_t i = 0; i < count; ++i)
        {
            // Entries are 8 bytes long: number in the first two, value from the third. If entry 4
            // appears twice, the later one stays.
            const std::size_t at = 1 + i * 8;
            if (at + 3 > p.size())
            {
                break; // an entry cut off before its value byte
            }
            if (PaddedU16(p, at) == 4)
            {
                inventory.bagLevel = p[at + 2];
            }
        }
        return true;
    }
    return false;
}

void ApplyItemPeriodUpdate(AuthoritativeInventory& inventory, Warehouse& warehouse, const ItemPeriodUpdate& update)
{
    if (!update.valid)
    {
        return;
    }
    if (update.group == 100)
    {
        // Warehouse records take the two period values but not the required amount, and an empty
        // slot takes nothing.
        if (update.slot < Warehouse::kSlotCount && warehouse.items[update.slot].occupied)
        {
            InventoryItem& record = warehouse.items[update.slot];
            record.periodStart = update.periodStart;
            record.periodEnd = update.periodEnd;
            ++warehouse.updates;
        }
        return;
    }
    if (update.group == 200 || update.group == 250 || update.group == 255)
    {
        return;
    }
    const std::size_t index = static_cast<std::size_t>(update.group) * AuthoritativeInventory::kSlotsPerGroup + update.slot;
    // Tested before at() is used: group 6, slot 0 gives 144, one past the last record, and is
    // dropped.
    if (index >= AuthoritativeInventory::kRecordCount)
    {
        return;
    }
    InventoryItem& record = inventory.at(index / AuthoritativeInventory::kSlotsPerGroup,
                                         index % AuthoritativeInventory::kSlotsPerGroup);
    if (!record.occupied)
    {
        return;
    }
    record.periodStart = update.periodStart;
    record.periodEnd = update.periodEnd;
    record.requiredAmount = update.requiredAmount;
    ++inventory.revision;
}

WorldPacket BuildInventoryMoveRequest(const InventoryMoveRequest& request)
{
    CheckMoveAddresses(request);
    WorldPacket packet{kOpcodeInventoryMove, std::vector<std::uint8_t>(8, 0)};
    packet.payload[0] = request.sourceGroup;
    packet.payload[1] = request.sourceSlot;
    packet.payload[2] = request.destinationGroup;
    packet.payload[3] = request.destinationSlot;
    for (std::size_t i = 0; i < 4; ++i)
    {
        // Writes the NPC id low byte first: 0x01020304 becomes 04 03 02 01.
        packet.payload[4 + i] = static_cast<std::uint8_t>(request.npcId >> (8 * i));
    }
    return packet;
}

void ValidateInventoryMove(const AuthoritativeInventory& inventory, const InventoryMoveRequest& request)
{
    // Comes first because at() below relies on addresses in range.
    CheckMoveAddresses(request);
    if (!inventory.initialized || !inventory.known)
    {
        throw std::runtime_error("Inventory move requires a complete authoritative inventory");
    }
    if (!inventory.at(request.sourceGroup, request.sourceSlot).occupied)
    {
        throw std::runtime_error("The selected source inventory slot is empty");
    }
    // Group 0 accepts slots 0 to 17 as a destination, although the mirror keeps 24 records for it.
    if (request.destinationGroup == 0 && request.destinationSlot >= 18)
    {
        throw std::runtime_error("The destination is not an equipment slot");
    }
}

WorldPacket BuildInventoryDropRequest(InventoryAddress address, std::uint8_t quantity)
{
    if (!InventoryAddressValid(address))
    {
        throw std::runtime_error(kInventoryAddressText);
    }
    if (quantity == 0)
    {
        throw std::runtime_error("An inventory drop needs a quantity");
    }
    return WorldPacket{kOpcodeInventoryCount,
                       {InventoryAddressGroup(address), InventoryAddressSlot(address), quantity}};
}

} // namespace native
