#pragma once
// The own character's slot record as the world has it now: the record it entered with (its
// appearance, name, cloak and appearance items), wearing what the server's equipment group
// holds. The own model is assembled again from it after each change of the worn items.

#include "client/net/authoritative_inventory.h"
#include "client/net/character_slot_record.h"

#include <array>
#include <optional>
#include <string>

namespace native
{

// `entered` with its 17 equipment places taken from equipment group 0 of the inventory (an
// empty place: type and id 0) and, while a skin preview is in force, its pair of appearance
// ids (the record's two u16 at 76 and 78) in place of the worn pair. Before the server's
// complete inventory arrived the equipment places stay as entered.
CharacterSlotRecord
WornCharacterRecord(const CharacterSlotRecord& entered, const AuthoritativeInventory& inventory,
                    const std::optional<std::array<std::uint16_t, 2>>& previewPair = std::nullopt);

// The record's worn places as "place P item 0xTTII" joined by ", " (none: "nothing worn"), for
// the session log.
std::string WornPlacesText(const CharacterSlotRecord& record);

} // namespace native
