/*
 * Lays current equipment and an optional preview pair over a copy of a character record, and lists
 * a record's worn places as text. The two overlays write separate bytes, so a preview shows even
 * while the inventory is not yet initialized.
 */
#include "client/world/world_entry_own_model.h"

#include <cstdio>

namespace native
{

CharacterSlotRecord WornCharacterRecord(const CharacterSlotRecord& entered,
                                        const AuthoritativeInventory& inventory,
                                        const std::optional<std::array<std::uint16_t, 2>>& previewPair)
{
    CharacterSlotRecord record = entered;
    if (previewPair)
        for (std::size_t k = 0; k < 2; ++k)
        {
            // Each id is stored low byte first: the pair 0x0C2A, 0x0E05 becomes 2A 0C 05 0E at
            // bytes 76 to 79.
            record.bytes[76 + 2 * k] = static_cast<std::uint8_t>((*previewPair)[k] & 0xFF);
            record.bytes[77 + 2 * k] = static_cast<std::uint8_t>((*previewPair)[k] >> 8);
        }
    if (!inventory.initialized)
        return record;
    // With 17 places the types fill bytes 42 to 58 and the ids 59 to 75, ending just before the
    // appearance pair.
    for (std::size_t place = 0; place < kSlotRecordEquipmentSlots; ++place)
    {
        const InventoryItem& item = inventory.groups[0][place];
        // An emptied slot keeps its old bytes: only the occupied flag says what is worn.
        record.bytes[42 + place] = item.occupied ? item.type : 0;
        record.bytes[59 + place] = item.occupied ? item.typeId : 0;
    }
    return record;
}

std::string WornPlacesText(const CharacterSlotRecord& record)
{
    std::string text;
    for (std::size_t place = 0; place < kSlotRecordEquipmentSlots; ++place)
    {
        if (record.itemType(place) == 0)
            continue;
        char entry[40];
        // The separator depends on the text so far, not on the place number, so skipped places
        // leave no stray comma.
        std::snprintf(entry, sizeof entry, "%splace %zu item 0x%02X%02X", text.empty() ? "" : ", ", place,
                      record.itemType(place), record.itemId(place));
        text += entry;
    }
    return text.empty() ? "nothing worn" : text;
}

} // namespace native
