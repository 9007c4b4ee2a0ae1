/*
 * Checks the record layout by building records from a hand-filled slot and reading them back,
 * through the accessors and as raw bytes. DistinctSlot supplies the input for both tests. The
 * first test follows one slot to its offsets and probes the index limits; the second covers a name
 * with no NUL and a roster where a single position is filled.
 */
#include "client/net/character_slot_record.h"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>

namespace native
{
namespace
{

// A slot whose every wire field has a value of its own, so that a misplaced offset shows.
CharacterSlot DistinctSlot()
{
    CharacterSlot slot;
    slot.slotIndex = 3;
    // The bytes come out as 1, 2, 3, 4 from offset 4, so a swapped byte order would change the id
    // read back.
    slot.characterId = 0x04030201;
    slot.kept = 0x08070605;
    slot.level = 0x0A09;
    slot.creation = {2, 1, 5, 6, 4, 3, 1}; // race, mode, hair, face, body size, class, sex
    slot.mapId = 0x1716;
    // Counting up makes the position readable from the value: the ninth entry is 0x2008, expected
    // at offset 40.
    std::iota(slot.values.begin(), slot.values.end(), std::uint16_t{0x2000});
    std::iota(slot.firstList.begin(), slot.firstList.end(), std::uint8_t{0x40});
    std::iota(slot.secondList.begin(), slot.secondList.end(), std::uint8_t{0x60});
    // The low byte belongs to index 5 and the high byte to index 6, so appearanceType(0) is 0x22
    // and appearanceType(1) is 0x23.
    slot.recordValueA = 0x2322; // appearance item types of equipment indices 5 and 6
    slot.recordValueB = 0x2524; // and their ids
    const std::string name = "Arwen";
    std::copy(name.begin(), name.end(), slot.nameAndFlags.begin());
    // Entries 19 and 20 land at 80 + 19 = 99 and 80 + 20 = 100, behind the name's own NUL.
    slot.nameAndFlags[19] = 1;
    slot.nameAndFlags[20] = 1;
    slot.extra = {7, 8, 9, 10, 11, 12};
    return slot;
}

TEST(CharacterSlotRecord, TheWireSlotLandsAtItsOffsets)
{
    const CharacterSlotRecord record = BuildCharacterSlotRecord(DistinctSlot());
    const auto& b = record.bytes;
    EXPECT_EQ(record.slot(), 3);
    EXPECT_EQ(record.characterId(), 0x04030201u);
    EXPECT_FALSE(record.empty());
    EXPECT_EQ((std::array<std::uint8_t, 6>{b[8], b[9], b[10], b[11], b[12], b[13]}),
              (std::array<std::uint8_t, 6>{5, 6, 7, 8, 9, 0x0A}));
    EXPECT_EQ(record.race(), 2);
    EXPECT_EQ(record.mode(), 1);
    EXPECT_EQ(record.hair(), 5);
    EXPECT_EQ(record.face(), 6);
    EXPECT_EQ(record.bodySize(), 4);
    EXPECT_EQ(record.classIndex(), 3);
    EXPECT_EQ(record.sex(), 1);
    EXPECT_EQ(record.appearance()[0], 2);
    EXPECT_EQ(record.appearance()[6], 1);
    // The seven appearance bytes end at 20 and the map starts at 22, so this gap must stay zero.
    EXPECT_EQ(b[21], 0);
    EXPECT_EQ(b[22] | b[23] << 8, 0x1716);
    EXPECT_EQ(b[24] | b[25] << 8, 0x2000);
    EXPECT_EQ(b[40] | b[41] << 8, 0x2008);
    EXPECT_EQ(record.itemType(0), 0x40);
    EXPECT_EQ(record.itemType(16), 0x50);
    EXPECT_EQ(record.itemId(0), 0x60);
    EXPECT_EQ(record.itemId(16), 0x70);
    EXPECT_EQ(record.appearanceType(0), 0x22);
    EXPECT_EQ(record.appearanceType(1), 0x23);
    EXPECT_EQ(record.appearanceId(0), 0x24);
    EXPECT_EQ(record.appearanceId(1), 0x25);
    EXPECT_EQ(record.name(), "Arwen");
    EXPECT_EQ(b[99], 1);
    EXPECT_EQ(b[100], 1);
    EXPECT_EQ(record.emblem(), (std::array<std::uint8_t, 3>{7, 8, 9}));
    EXPECT_EQ(record.emblemColours(), (std::array<std::uint8_t, 3>{10, 11, 12}));
    EXPECT_EQ(b[107], 0);
    // 17 and 2 are the first indices past the end; unchecked, itemType(17) would read byte 59,
    // which is the first item id.
    EXPECT_THROW((void)record.itemType(17), std::out_of_range);
    EXPECT_THROW((void)record.appearanceId(2), std::out_of_range);
}

TEST(CharacterSlotRecord, ANameWithoutItsNulIsCutAtTwentyOneBytesAndAnEmptySlotHasNoCharacter)
{
    CharacterSlot slot = DistinctSlot();
    // The fill covers the two flag bytes as well, leaving no NUL anywhere in the field.
    slot.nameAndFlags.fill('x');
    EXPECT_EQ(BuildCharacterSlotRecord(slot).name(), std::string(21, 'x'));

    CharacterRoster roster;
    roster.faction = 1;
    // The slot carries slotIndex 3 but sits at position 1, so the loop below fails if the index is
    // not written over it.
    roster.slots[1] = DistinctSlot();
    const CharacterSlotRoster records = BuildCharacterSlotRoster(roster);
    EXPECT_EQ(records.faction, 1);
    for (std::size_t i = 0; i < records.slots.size(); ++i)
    {
        EXPECT_EQ(records.slots[i].slot(), i) << "a record's slot is its index";
        EXPECT_EQ(records.slots[i].empty(), i != 1) << i;
    }
}

} // namespace
} // namespace native
