/*
 * Checks the pure helpers behind the preview models, without a renderer or game data. The record
 * test compares costume and cape records with an own record of known bytes, and the scale test
 * walks the branches of the vehicle scale.
 */
#include "client/render/shop_model_previews.h"

#include "client/world/character_assembly.h"
#include "client/world/entity_model.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// Fills each byte with its index plus one, so byte 107 holds 108 and a byte wrongly cleared or
// moved shows up in a comparison; from index 255 on the values wrap.
CharacterSlotRecord OwnRecord()
{
    CharacterSlotRecord record;
    for (std::size_t i = 0; i < record.bytes.size(); ++i)
        record.bytes[i] = static_cast<std::uint8_t>(i + 1);
    return record;
}

// The costume preview wears exactly the shop's 17 slots; everything else is the own record.
// The cape preview wears the cape in the cloak slot with the design's six bytes.
TEST(ShopModelPreviews, PreviewRecordsChangeOnlyWhatTheyShow)
{
    const CharacterSlotRecord own = OwnRecord();
    std::array<std::uint8_t, 17> types{}, ids{};
    // Only slot 5 gets an item; the other sixteen stay 0:0 and must replace the own record's
    // non-zero equipment.
    types[5] = 150;
    ids[5] = 1;
    const CharacterSlotRecord costume = CostumePreviewRecord(own, types, ids);
    for (std::size_t slot = 0; slot < 17; ++slot)
    {
        EXPECT_EQ(costume.itemType(slot), types[slot]) << slot;
        EXPECT_EQ(costume.itemId(slot), ids[slot]) << slot;
    }
    EXPECT_EQ(costume.appearance()[0], own.appearance()[0]);
    EXPECT_EQ(costume.name(), own.name());
    EXPECT_EQ(costume.emblem(), own.emblem());

    const CharacterSlotRecord cape = CapePreviewRecord(own, 33, 4, {2, 1, 3, 10, 11, 12});
    EXPECT_EQ(cape.itemType(kCloakEquipmentIndex), 33);
    EXPECT_EQ(cape.itemId(kCloakEquipmentIndex), 4);
    EXPECT_EQ(cape.emblem(), (std::array<std::uint8_t, 3>{2, 1, 3}));
    EXPECT_EQ(cape.emblemColours(), (std::array<std::uint8_t, 3>{10, 11, 12}));
    EXPECT_EQ(cape.itemType(0), own.itemType(0));
    EXPECT_EQ(cape.bytes[107], own.bytes[107]);
}

TEST(ShopModelPreviews, VehicleScaleFollowsThePetSizeSheet)
{
    EntityModel model;
    EXPECT_FLOAT_EQ(VehiclePreviewScale(model), 80.0f);
    model.monster.emplace();
    // A monster entry alone is not enough, the pet size must be flagged too; then 100 x 1.5 gives
    // 150.
    EXPECT_FLOAT_EQ(VehiclePreviewScale(model), 80.0f);
    model.monster->hasPetSize = true;
    model.monster->pointShopSize = 1.5f;
    EXPECT_FLOAT_EQ(VehiclePreviewScale(model), 150.0f);
}

} // namespace
} // namespace native
