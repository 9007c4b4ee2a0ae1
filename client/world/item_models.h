#pragma once
// Items shown apart from a character: an item model from the item table of its model type
// (Item\<type>.ITM with its 3DO mesh and DDS texture) and a dropped item's model from its base
// name (Item\3DO\<name>.3DO, Item\DDS\<name>.DDS). Each is a one-part, one-texture EntityModel
// without clips, dye masks or budget.

#include "client/world/entity_model.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace native
{

class GameData;

// "Item\" + the model type in decimal (a leading "0" below 10) + ".ITM".
std::u16string ItemPartTablePath(std::uint8_t modelType);

// Entry `entry` of the model type's item table; nothing when the table, the entry, its mesh
// name or the mesh file is missing. A missing or unnamed texture gives the white placeholder.
// The readers' and the texture decoder's texts pass through for files that exist.
std::optional<EntityModel> LoadItemModel(const GameData& data, std::uint8_t modelType, std::uint8_t entry);

// Throws "Drop model reference must be an original basename" for an empty name or one with
// '\', '/', ':' or '.', and the reads', mesh reader's and decoder's texts.
EntityModel LoadItemDropModel(const GameData& data, std::string_view baseName);

} // namespace native
