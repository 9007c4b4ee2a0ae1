#pragma once
// The own character's slot record as the world has it now: the record it entered with (its
// appearance, name, cloak and appearance items), wearing what the server's equipment group
// holds. The own model is assembled again from it after each change of the worn items.

#include "client/net/authoritative_inventory.h"
#include "client/net/character_slot_record.h"

namespace native
{

// `entered` with its 17 equipment places taken from equipment group 0 of the inventory (an
// empty place: type and id 0). Before the server's complete inventory arrived the entered
// record is kept as it is.
CharacterSlotRecord WornCharacterRecord(const CharacterSlotRecord& entered, const AuthoritativeInventory& inventory);

// The record's worn places as "place P item 0xTTII" joined by ", " (none: "nothing worn"), for
// the session log.
std::string WornPlacesText(const CharacterSlotRecord& record);

} // namespace native
