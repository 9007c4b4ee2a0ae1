/*
 * Decides what of a character is drawn from two sources: the parts list gives roles and equipment
 * indices, the slot record gives what is worn there. One pass tests each part against the
 * switches, then looks up weapon effects for the hand parts that passed. The cloak identity comes
 * from the slot record alone, whether or not the parts include a cloak.
 */
#include "client/world/character_assembly.h"

#include "client/world/character_attachments.h"

#include <algorithm>
#include <stdexcept>

namespace native
{
namespace
{

// Category 19 items are held without weapon effects.
constexpr std::uint8_t kEffectlessAttachmentCategory = 19;

bool PartIsDrawn(const CharacterPart& part, bool showCloak, bool showHelmets, bool helmetPresent)
{
    switch (part.role)
    {
    case kPartRoleHelmet:
        return showHelmets || part.equipmentIndex == kCostumeEquipmentIndex;
    case kPartRoleCloak:
        return showCloak;
    case kPartRoleHair:
        return !(showHelmets && helmetPresent);
    default:
        return true;
    }
}

} // namespace

PartSelection SelectCharacterParts(const CharacterAssembly& character, bool showCloak, bool showHelmets,
                                   bool collectWeaponEffects)
{
    PartSelection selection;
    const CharacterSlotRecord& slot = character.slotRecord;
    if (showCloak && slot.itemType(kCloakEquipmentIndex) != 0)
        selection.cloak = CloakIdentity{slot.itemType(kCloakEquipmentIndex), slot.itemId(kCloakEquipmentIndex),
                                        slot.emblem(), slot.emblemColours()};
    // Any helmet part counts, drawn or not, but hair gives way only while showHelmets is on: a
    // costume headpiece shown with the switch off leaves the hair visible.
    const bool helmetPresent = std::any_of(character.parts.begin(), character.parts.end(),
                                           [](const CharacterPart& part) { return part.role == kPartRoleHelmet; });
    for (std::size_t i = 0; i < character.parts.size(); ++i)
    {
        const CharacterPart& part = character.parts[i];
        if (!PartIsDrawn(part, showCloak, showHelmets, helmetPresent))
            continue;
        selection.drawn.push_back(i);
        if (!collectWeaponEffects || (part.role != kPartRoleMainHand && part.role != kPartRoleOffHand))
            continue;
        const std::uint8_t equipment = part.equipmentIndex;
        // Tested only for hand parts when effects are collected, because the slot lookups below
        // need an index inside the record.
        if (equipment >= kSlotRecordEquipmentSlots)
            throw std::runtime_error("Weapon effect part has an invalid equipment slot");
        const std::uint8_t type = slot.itemType(equipment);
        if (type != 0 && ItemAttachmentCategory(type) != kEffectlessAttachmentCategory)
            selection.weaponEffects.push_back({i, equipment, type, slot.itemId(equipment)});
    }
    return selection;
}

} // namespace native
