#pragma once
// The item questions answered in the popup menu: where an item comes from ("Find Source: "),
// what else of its kind the player could wear ("Compare Alternatives"), how each character
// stat is made up ("Explain My Stats"), and the text of an item linked into the chat.

#include "client/data/cooked/table_records.h"
#include "client/features/items/popup_menu.h"
#include "client/world/item_panel_messages.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

// What the client itself knows about an item's sources.
struct ItemSourceKnowledge
{
    // The name of a monster number of the world's list; none beyond the list.
    std::function<std::optional<std::u16string>(std::uint16_t monster)> monsterName;
    // The NPC shop and quest data, when loaded.
    const NpcQuestData* npcData = nullptr;
    // Whether the Rizudiv Adaduv's recipes make the item.
    std::function<bool(std::uint8_t type, std::uint8_t typeId)> crafted;
};
// The rows of the "Find Source: " popup: drops from the reply, shops and quests, crafting, or
// one note saying that nothing is known.
std::vector<PopupMenuEntry> BuildItemSourceRows(std::uint8_t type, std::uint8_t typeId,
                                                const std::optional<ItemSourceReply>& reply,
                                                const ItemSourceKnowledge& knowledge);
WorldPacket BuildItemSourceRequest(std::uint8_t type, std::uint8_t typeId);

// The names of the 16 stats of the breakdown, in reply order.
std::u16string_view StatBreakdownName(std::size_t index);
// "STR 49 = 40 base + 12 gear - 3 skills/effects".
std::u16string FormatStatBreakdownLine(std::u16string_view name, std::int32_t base, std::int32_t gear,
                                       std::int32_t set, std::int32_t skills);
void AppendStatContribution(std::u16string& text, std::int32_t value, std::u16string_view label);
std::vector<PopupMenuEntry> BuildStatBreakdownRows(const StatBreakdown& breakdown);

// Up to 10 other equipment items of the same kind (worn and in the bags, groups 0 to 5) that
// have a definition the player's level allows.
std::vector<InventoryAddress> FindAlternatives(const AuthoritativeInventory& snapshot,
                                               const ItemDefinitionMap& definitions, InventoryAddress address,
                                               std::uint32_t playerLevel);
// A row per alternative: its name, " +" and its step, " (worn)".
std::vector<PopupMenuEntry> BuildAlternativeRows(const AuthoritativeInventory& snapshot,
                                                 const ItemDefinitionMap& definitions,
                                                 const std::vector<InventoryAddress>& alternatives);
// The title an item menu shows: the item's name (or "Item") and its enhancement step.
std::u16string ItemMenuTitle(const InventoryItem& item, const ItemDefinitionMap* definitions);

// The chat link of an item (game text): "[" name, " +" step, " " stats, " Tessera:" gems "]".
std::string ItemChatLinkText(const InventoryItem& item, const ItemDefinition& definition);

} // namespace native
