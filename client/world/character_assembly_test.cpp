#include "client/world/character_assembly.h"

#include "client/world/character_attachments.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace native
{
namespace
{

CharacterPart SelectionPart(std::uint32_t role, std::uint8_t equipment = kNoEquipmentIndex)
{
    CharacterPart part;
    part.role = role;
    part.equipmentIndex = equipment;
    return part;
}

// Parts: 0 body, 1 hair, 2 helmet (index 0), 3 cloak, 4 main-hand weapon (index 5), 5 off-hand
// item (index 6).
CharacterAssembly SelectionCharacter()
{
    CharacterAssembly character;
    character.parts = {SelectionPart(kPartRoleBody),       SelectionPart(kPartRoleHair),
                       SelectionPart(kPartRoleHelmet, 0),  SelectionPart(kPartRoleCloak, 7),
                       SelectionPart(kPartRoleMainHand, 5), SelectionPart(kPartRoleOffHand, 6)};
    return character;
}

TEST(CharacterPartSelection, HelmetsHideHairAndCloaksFollowTheirSwitch)
{
    CharacterAssembly character = SelectionCharacter();
    EXPECT_EQ(SelectCharacterParts(character, false, true, false).drawn, (std::vector<std::uint64_t>{0, 2, 4, 5}));
    EXPECT_EQ(SelectCharacterParts(character, true, false, false).drawn,
              (std::vector<std::uint64_t>{0, 1, 3, 4, 5}));
    // A costume headpiece shows without the helmet switch, and still hides the hair with it.
    character.parts[2].equipmentIndex = kCostumeEquipmentIndex;
    EXPECT_EQ(SelectCharacterParts(character, false, false, false).drawn,
              (std::vector<std::uint64_t>{0, 1, 2, 4, 5}));
    // Without a helmet part, the hair shows with the switch on.
    character.parts.erase(character.parts.begin() + 2);
    EXPECT_EQ(SelectCharacterParts(character, false, true, false).drawn, (std::vector<std::uint64_t>{0, 1, 3, 4}));
}

TEST(CharacterPartSelection, WeaponEffectsAndTheCloakIdentityComeFromTheSlotRecord)
{
    CharacterAssembly character = SelectionCharacter();
    auto& bytes = character.slotRecord.bytes;
    bytes[42 + 5] = 1;  // a sword in the main hand
    bytes[59 + 5] = 33;
    bytes[42 + 7] = 20; // a cloak
    bytes[59 + 7] = 4;
    for (std::size_t i = 0; i < 6; ++i)
        bytes[101 + i] = static_cast<std::uint8_t>(10 + i);
    // The off hand holds an item of category 19: drawn, no effect.
    std::uint8_t effectless = 0;
    for (std::uint16_t type = 1; type < 256 && effectless == 0; ++type)
        if (ItemAttachmentCategory(static_cast<std::uint8_t>(type)) == 19)
            effectless = static_cast<std::uint8_t>(type);
    ASSERT_NE(effectless, 0);
    bytes[42 + 6] = effectless;

    const PartSelection selection = SelectCharacterParts(character, true, false, true);
    EXPECT_EQ(selection.weaponEffects, (std::vector<WeaponEffectEntry>{{4, 5, 1, 33}}));
    EXPECT_EQ(selection.drawn.back(), 5u);
    ASSERT_TRUE(selection.cloak);
    EXPECT_EQ(*selection.cloak, (CloakIdentity{20, 4, {10, 11, 12}, {13, 14, 15}}));
    EXPECT_FALSE(SelectCharacterParts(character, false, false, true).cloak);
    EXPECT_TRUE(SelectCharacterParts(character, true, false, false).weaponEffects.empty());

    character.parts[4].equipmentIndex = 17;
    EXPECT_THROW(SelectCharacterParts(character, false, false, true), std::runtime_error);
    EXPECT_NO_THROW(SelectCharacterParts(character, false, false, false));
}

} // namespace
} // namespace native
