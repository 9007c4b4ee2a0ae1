#include "client/world/world_entry_own_model.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// A skin preview's pair takes the place of the worn pair of appearance ids, type bytes at 76
// and 77 and id bytes at 78 and 79 as the record keeps them; without one the entered pair stays.
// The text names each worn place once, in place order.
TEST(WornCharacterRecord, APreviewPairReplacesTheWornAppearancePair)
{
    CharacterSlotRecord entered;
    entered.bytes[4] = 7; // a character id
    entered.bytes[76] = 0x21;
    entered.bytes[78] = 0x03;
    AuthoritativeInventory inventory;
    inventory.initialized = true;
    inventory.groups[0][5] = InventoryItem{.type = 1, .typeId = 1, .count = 1, .occupied = true};

    const CharacterSlotRecord worn = WornCharacterRecord(entered, inventory);
    EXPECT_EQ(worn.appearanceType(0), 0x21);
    EXPECT_EQ(worn.appearanceId(0), 0x03);

    const CharacterSlotRecord previewed =
        WornCharacterRecord(entered, inventory, std::array<std::uint16_t, 2>{0x0C2A, 0x0E05});
    EXPECT_EQ(previewed.appearanceType(0), 0x2A);
    EXPECT_EQ(previewed.appearanceType(1), 0x0C);
    EXPECT_EQ(previewed.appearanceId(0), 0x05);
    EXPECT_EQ(previewed.appearanceId(1), 0x0E);
    EXPECT_EQ(previewed.itemType(5), 1);
    EXPECT_EQ(WornPlacesText(previewed), "place 5 item 0x0101");
    EXPECT_EQ(WornPlacesText(CharacterSlotRecord{}), "nothing worn");
}

} // namespace
} // namespace native
