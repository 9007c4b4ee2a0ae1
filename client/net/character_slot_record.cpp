/*
 * Packs a roster slot into the fixed 108-byte record and decodes the fields that span several
 * bytes. BuildCharacterSlotRoster passes each slot through BuildCharacterSlotRecord, then replaces
 * byte 0 with the array index. Bytes that no write touches keep the zero from the record's
 * initializer. The two index checks run inside the header's item accessors, before the byte is
 * read.
 */
#include "client/net/character_slot_record.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace native
{
namespace
{

void PutSlotRecordU16(CharacterSlotRecord& record, std::size_t at, std::uint16_t value)
{
    // Shifting instead of copying memory fixes the order low byte first on any host: 0x1716 at 22
    // gives 0x16, then 0x17.
    record.bytes[at] = static_cast<std::uint8_t>(value);
    record.bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutSlotRecordU32(CharacterSlotRecord& record, std::size_t at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
    {
        record.bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

} // namespace

std::uint32_t CharacterSlotRecord::characterId() const
{
    // Each byte is widened to unsigned before its shift, so a high bit in bytes[7] never passes
    // through signed int.
    return static_cast<std::uint32_t>(bytes[4]) | static_cast<std::uint32_t>(bytes[5]) << 8 |
           static_cast<std::uint32_t>(bytes[6]) << 16 | static_cast<std::uint32_t>(bytes[7]) << 24;
}

std::string CharacterSlotRecord::name() const
{
    const auto first = bytes.begin() + 80;
    // Without a NUL, find returns the end of the range and the name takes all 21 bytes.
    const auto end = std::find(first, first + kSlotRecordNameBytes, std::uint8_t{0});
    return std::string(first, end);
}

std::size_t CharacterSlotRecord::Checked(std::size_t equipmentIndex)
{
    if (equipmentIndex >= kSlotRecordEquipmentSlots)
    {
        throw std::out_of_range("Equipment index outside the character slot record");
    }
    return equipmentIndex;
}

std::size_t CharacterSlotRecord::CheckedAppearance(std::size_t k)
{
    if (k >= 2)
    {
        throw std::out_of_range("Appearance item outside the character slot record");
    }
    return k;
}

CharacterSlotRecord BuildCharacterSlotRecord(const CharacterSlot& slot)
{
    CharacterSlotRecord record;
    record.bytes[0] = slot.slotIndex;
    PutSlotRecordU32(record, 4, slot.characterId);
    PutSlotRecordU32(record, 8, slot.kept);
    PutSlotRecordU16(record, 12, slot.level);
    std::copy(slot.creation.begin(), slot.creation.end(), record.bytes.begin() + 14);
    PutSlotRecordU16(record, 22, slot.mapId);
    for (std::size_t i = 0; i < slot.values.size(); ++i)
    {
        // Value i takes two bytes, so value 8 lands at 40 and 41, just below the item types at 42.
        PutSlotRecordU16(record, 24 + 2 * i, slot.values[i]);
    }
    std::copy(slot.firstList.begin(), slot.firstList.end(), record.bytes.begin() + 42);
    std::copy(slot.secondList.begin(), slot.secondList.end(), record.bytes.begin() + 59);
    PutSlotRecordU16(record, 76, slot.recordValueA);
    PutSlotRecordU16(record, 78, slot.recordValueB);
    std::copy(slot.nameAndFlags.begin(), slot.nameAndFlags.end(), record.bytes.begin() + 80);
    std::copy(slot.extra.begin(), slot.extra.end(), record.bytes.begin() + 101);
    return record;
}

CharacterSlotRoster BuildCharacterSlotRoster(const CharacterRoster& roster)
{
    CharacterSlotRoster records;
    records.faction = roster.faction;
    for (std::size_t i = 0; i < roster.slots.size(); ++i)
    {
        records.slots[i] = BuildCharacterSlotRecord(roster.slots[i]);
        // The position wins over the slot's own slotIndex: a slot holding 3 at position 1 yields a
        // record with byte 0 equal to 1.
        records.slots[i].bytes[0] = static_cast<std::uint8_t>(i);
    }
    return records;
}

} // namespace native
