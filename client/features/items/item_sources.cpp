/*
 * Builds the popup rows and texts that tell a player about an item: its sources, the parts of a
 * stat, and other items of the same kind. BuildItemSourceRequest makes the question to the server,
 * and BuildItemSourceRows joins the reply with what the client knows itself. FindAlternatives
 * yields addresses that BuildAlternativeRows turns into rows, each carrying its index in that
 * list. Both must be given the same snapshot, since an address means nothing without the inventory
 * it came from.
 */
#include "client/features/items/item_sources.h"

#include "client/features/items/item_kinds.h"
#include "client/features/items/item_services.h"
#include "client/features/items/recreate_window.h"
#include "client/foundation/game_text.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace native
{
namespace
{

// Widens byte by byte, which is right for ASCII alone; the callers here pass digits and fixed
// English words.
std::u16string SourceAscii(std::string_view text)
{
    return std::u16string(text.begin(), text.end());
}

// The order must match the order of StatBreakdown's stats, because names and values are paired by
// index.
constexpr std::array<std::u16string_view, kStatBreakdownStats> kStatNames{
    u"STR",    u"DEX",           u"REC",          u"INT",     u"WIS",          u"LUC",
    u"Max HP", u"Max MP",        u"Max SP",       u"Attack",  u"Ranged attack", u"Magic attack",
    u"Defense", u"Magic resist", u"Attack speed", u"Move speed"};

void AddMore(std::vector<PopupMenuEntry>& rows, std::size_t more)
{
    AddPopupNoteRow(rows, SourceAscii("and " + std::to_string(more) + " more"));
}

} // namespace

std::vector<PopupMenuEntry> BuildItemSourceRows(std::uint8_t type, std::uint8_t typeId,
                                                const std::optional<ItemSourceReply>& reply,
                                                const ItemSourceKnowledge& knowledge)
{
    std::vector<PopupMenuEntry> rows;
    // A missing reply and an empty one both skip this section; the difference matters at the end,
    // when no rows were made.
    if (reply && !reply->monsters.empty())
    {
        AddPopupHeader(rows, u"Dropped by");
        std::size_t names = 0;
        for (const std::uint16_t monster : reply->monsters)
        {
            // Counts the names shown and not the ids tried, so a monster without a known name does
            // not use up one of the six rows.
            if (names >= 6)
                break;
            if (!knowledge.monsterName)
                break;
            if (std::optional<std::u16string> name = knowledge.monsterName(monster))
            {
                AddPopupNoteRow(rows, std::move(*name));
                ++names;
            }
        }
        if (reply->dropTotal > 6)
            AddMore(rows, reply->dropTotal - 6u);
    }
    if (knowledge.npcData != nullptr)
    {
        const auto code = static_cast<std::uint16_t>(type << 8 | typeId);
        std::vector<std::u16string> sellers;
        // Several NPCs may share a name, so a seller already listed is not added again.
        for (const auto& [key, npc] : knowledge.npcData->npcs)
            if (std::find(npc.merchantItems.begin(), npc.merchantItems.end(), code) != npc.merchantItems.end() &&
                std::find(sellers.begin(), sellers.end(), npc.name) == sellers.end())
                sellers.push_back(npc.name);
        if (!sellers.empty())
        {
            AddPopupHeader(rows, u"Sold by");
            for (std::size_t i = 0; i < sellers.size() && i < 6; ++i)
                AddPopupNoteRow(rows, sellers[i]);
            // Eight sellers give six names and "and 2 more"; exactly six give no such row.
            if (sellers.size() >= 7)
                AddMore(rows, sellers.size() - 6);
        }
        if (knowledge.npcData->itemQuestLinks.contains(code))
        {
            AddPopupHeader(rows, u"Quests");
            AddPopupNoteRow(rows, u"Named by a quest");
        }
    }
    // The callback may be unset, so it is tested before it is called.
    if (knowledge.crafted && knowledge.crafted(type, typeId))
    {
        AddPopupHeader(rows, u"Crafted");
        AddPopupNoteRow(rows, u"Rizudiv Adaduv recipe");
    }
    // Tells a reply that brought nothing from no reply at all. If the client's own data gave a
    // row, the missing answer is not mentioned.
    if (rows.empty())
        AddPopupNoteRow(rows, reply ? u"No known source." : u"No source here. The server did not answer.");
    return rows;
}

WorldPacket BuildItemSourceRequest(std::uint8_t type, std::uint8_t typeId)
{
    // The payload is two bytes, the type first and then the type id.
    return WorldPacket{kItemSourceRequestOpcode, {type, typeId}};
}

std::u16string_view StatBreakdownName(std::size_t index)
{
    // An index past the table gives an empty name instead of reading outside it.
    return index < kStatNames.size() ? kStatNames[index] : std::u16string_view();
}

void AppendStatContribution(std::u16string& text, std::int32_t value, std::u16string_view label)
{
    // Parts that add nothing are left out of the line.
    if (value == 0)
        return;
    // Widened before taking the magnitude, because the lowest 32-bit value has no positive
    // counterpart in 32 bits.
    const std::int64_t magnitude = std::llabs(static_cast<std::int64_t>(value));
    text += value > 0 ? u" + " : u" - ";
    text += SourceAscii(std::to_string(magnitude));
    text += u' ';
    text += label;
}

std::u16string FormatStatBreakdownLine(std::u16string_view name, std::int32_t base, std::int32_t gear,
                                       std::int32_t set, std::int32_t skills)
{
    // Casting the first term makes the whole sum 64-bit, so large parts cannot overflow. Base 100,
    // gear 20, set 0 and skills -5 for STR read "STR 115 = 100 base + 20 gear - 5 skills/effects".
    const std::int64_t total = static_cast<std::int64_t>(base) + gear + set + skills;
    std::u16string text(name);
    text += u' ';
    text += SourceAscii(std::to_string(total));
    text += u" = ";
    text += SourceAscii(std::to_string(base));
    text += u" base";
    AppendStatContribution(text, gear, u"gear");
    AppendStatContribution(text, set, u"set");
    AppendStatContribution(text, skills, u"skills/effects");
    return text;
}

std::vector<PopupMenuEntry> BuildStatBreakdownRows(const StatBreakdown& breakdown)
{
    std::vector<PopupMenuEntry> rows;
    for (std::size_t i = 0; i < kStatBreakdownStats; ++i)
    {
        // The four values are taken in the order base, gear, set, skills.
        const auto& v = breakdown.stats[i];
        AddPopupNoteRow(rows, FormatStatBreakdownLine(StatBreakdownName(i), v[0], v[1], v[2], v[3]));
    }
    return rows;
}

std::vector<InventoryAddress> FindAlternatives(const AuthoritativeInventory& snapshot,
                                               const ItemDefinitionMap& definitions, InventoryAddress address,
                                               std::uint32_t playerLevel)
{
    std::vector<InventoryAddress> found;
    // Must come before the snapshot is read with the address.
    if (!InventoryAddressValid(address))
        return found;
    const InventoryItem& item = snapshot.at(InventoryAddressGroup(address), InventoryAddressSlot(address));
    // The use kind is asked of the chosen item alone; the candidates below are matched by their
    // item kind.
    if (!item.occupied || ItemUseKind(item.type, item.typeId, 0) != 1)
        return found;
    const std::uint8_t kind = ItemKindOfType(item.type);
    // Starts at group 0, so worn items are offered too. The limit of 10 stands in both loops, as
    // the inner one alone would not end the outer.
    for (std::uint8_t group = 0; group < 6 && found.size() < 10; ++group)
        for (std::uint8_t slot = 0; slot < 24 && found.size() < 10; ++slot)
        {
            const InventoryAddress here = MakeInventoryAddress(group, slot);
            const InventoryItem& other = snapshot.at(group, slot);
            // Kinds are compared and not types, so items of different types match when they share
            // a kind.
            if (!other.occupied || here == address || ItemKindOfType(other.type) != kind)
                continue;
            const auto definition = definitions.find(other.key());
            // Without a definition the required level is unknown, so the item is left out; a level
            // equal to the player's is accepted.
            if (definition == definitions.end() || ReadItemRecordFields(definition->second).requiredLevel > playerLevel)
                continue;
            found.push_back(here);
        }
    return found;
}

std::u16string ItemMenuTitle(const InventoryItem& item, const ItemDefinitionMap* definitions)
{
    std::u16string title = u"Item";
    if (definitions != nullptr)
        if (const auto definition = definitions->find(item.key()); definition != definitions->end())
            title = definition->second.displayName;
    // Level 0 adds no suffix; a craft code ending in 70 adds " +20".
    if (const std::uint8_t step = EnchantLevelFromCraftCode(item.craftCode); step > 0)
        title += u" +" + SourceAscii(std::to_string(step));
    return title;
}

std::vector<PopupMenuEntry> BuildAlternativeRows(const AuthoritativeInventory& snapshot,
                                                 const ItemDefinitionMap& definitions,
                                                 const std::vector<InventoryAddress>& alternatives)
{
    std::vector<PopupMenuEntry> rows;
    for (std::size_t i = 0; i < alternatives.size(); ++i)
    {
        const InventoryAddress address = alternatives[i];
        const InventoryItem& item = snapshot.at(InventoryAddressGroup(address), InventoryAddressSlot(address));
        PopupMenuEntry row;
        row.label = ItemMenuTitle(item, &definitions);
        if (InventoryAddressGroup(address) == 0)
            row.label += u" (worn)";
        row.enabled = true;
        // The row's value is the position in alternatives, not an address, so the choice must be
        // looked up in the same unchanged list.
        row.value = static_cast<std::int32_t>(i);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string ItemChatLinkText(const InventoryItem& item, const ItemDefinition& definition)
{
    // Parts without content are skipped: an item named Blade at level 20 with no stats text and
    // two gems gives "[Blade +20 Tessera:2]".
    std::string link = "[" + WideToGameText(definition.displayName);
    if (const std::uint8_t step = EnchantLevelFromCraftCode(item.craftCode); step > 0)
        link += " +" + std::to_string(step);
    // The stats are plain ASCII, the same bytes in the game text as in UTF-8.
    if (const std::u16string stats = CraftCodeStatsText(item.craftCode); !stats.empty())
        link += " " + std::string(stats.begin(), stats.end());
    // A gem byte of 0 is an empty place and is not counted.
    const auto gems = static_cast<std::size_t>(std::count_if(item.gems.begin(), item.gems.end(),
                                                             [](std::uint8_t gem) { return gem != 0; }));
    if (gems > 0)
        link += " Tessera:" + std::to_string(gems);
    return link + "]";
}

} // namespace native
