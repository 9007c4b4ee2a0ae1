/*
 * Serves the item windows with a request watchdog, message texts, definition look-ups and scans
 * over the bags. The watchdog is driven by ticks the caller passes in: start arms it, a matching
 * answer disarms it, and the opcode that poll returns feeds PendingRequestTimeoutText. Definitions
 * are keyed by 16 bits, type in the high byte and type id in the low one. The bag scans begin at
 * group 1 and so pass over group 0. Apart from the watchdog and the busy-cell array, nothing here
 * keeps state between calls.
 */
#include "client/features/items/item_services.h"

#include "client/foundation/game_text.h"

#include <algorithm>
#include <string_view>

namespace native
{

// Starting again while armed replaces both opcode and tick, so the earlier request is no longer
// watched.
void PendingItemRequest::start(std::uint16_t requestOpcode, std::uint32_t now)
{
    opcode = requestOpcode;
    sentTick = now;
    armed = true;
}

std::pair<std::uint16_t, bool> PendingItemRequest::poll(std::uint32_t now)
{
    // Unsigned subtraction keeps the elapsed time right across the tick's wrap: sent at 0xFFFFFF00
    // and polled at 0x00001288 gives 5000, which fires.
    if (armed && now - sentTick > 4999u)
    {
        // Disarming here makes the timeout show once. The opcode stays set, so the first half of
        // the pair means a timeout just when the flag is true.
        armed = false;
        return {opcode, true};
    }
    return {opcode, false};
}

void PendingItemRequest::answer(std::uint16_t replyOpcode)
{
    // A reply to some other opcode must not stop the wait, and a reply that comes after the
    // timeout changes nothing.
    if (armed && replyOpcode == opcode)
        armed = false;
}

std::string PendingRequestTimeoutText(std::uint16_t opcode)
{
    // Stays in use for an opcode the switch does not list.
    const char* name = "item service";
    switch (opcode)
    {
    case 0x0809: name = "Link rate"; break;
    case 0x080A: name = "Extract rate"; break;
    case 0x0801: name = "Link"; break;
    case 0x0802: name = "Extract"; break;
    case 0x0805: name = "Enhance"; break;
    default: break;
    }
    return std::string("The server did not answer the ") + name +
           " request (refused or lost). Check gold, materials and item locks, then try again.";
}

std::string RemoteServiceRefusalText(std::uint8_t kind, std::uint8_t code)
{
    static constexpr std::array<const char*, 6> kReasons{
        "remote item services are turned off in the D3D12 options (Items tab).",
        "close the NPC window first.",
        "finish the trade first.",
        "close your market first.",
        "you are dead.",
        "put down the item you are holding first.",
    };
    // Keeps the index code - 1 within 0 to 5; code 5 reads entry 4, "you are dead."
    if (code < 1 || code > 6)
        return {};
    // A kind other than 0 and 1 is named Recreate, without a range check.
    const char* service = kind == 0 ? "Enhance" : kind == 1 ? "Link" : "Recreate";
    return std::string(service) + " cannot open: " + kReasons[code - 1];
}

const ItemDefinition* FindItemDefinition(const ItemDefinitionMap& definitions, std::uint8_t type, std::uint8_t typeId)
{
    // Type 30 with id 1 becomes 0x1E01. The returned pointer refers to the entry inside the map,
    // so it must not outlive that entry.
    const auto found = definitions.find(static_cast<std::uint16_t>(type << 8 | typeId));
    return found == definitions.end() ? nullptr : &found->second;
}

std::optional<std::string> ItemNameByKey(const ItemDefinitionMap& definitions, std::uint16_t key)
{
    const auto found = definitions.find(key);
    if (found == definitions.end())
        return std::nullopt;
    if (!found->second.nameText.empty())
        return found->second.nameText;
    return WideToGameText(found->second.displayName);
}

std::string ReplaceFirstPlaceholder(const std::string& text, const std::string& placeholder, const std::string& value)
{
    // find would report an empty placeholder at position 0 and put the value in front of the text,
    // so it is treated as not found.
    const std::size_t at = placeholder.empty() ? std::string::npos : text.find(placeholder);
    if (at == std::string::npos)
        return text;
    // The inserted value is not searched again, so a placeholder inside it stays as plain text.
    return text.substr(0, at) + value + text.substr(at + placeholder.size());
}

bool IsEnchantableCategory(std::uint8_t kind)
{
    // A list of exclusions: a kind not named here, such as 26, counts as enchantable.
    return !((kind >= 22 && kind <= 25) || (kind >= 27 && kind <= 30) || kind == 39 || kind == 40 || kind == 95 ||
             kind == 100);
}

std::uint8_t EnchantLevelFromCraftCode(const std::array<char, 21>& craftCode)
{
    // The text ends at the first NUL; an array without one gives 21 characters and fails the
    // length check below.
    const std::string_view code(craftCode.data(), std::find(craftCode.begin(), craftCode.end(), '\0') - craftCode.begin());
    if (code.size() != 20 || code[18] < '0' || code[18] > '9' || code[19] < '0' || code[19] > '9')
        return 0;
    const int v = (code[18] - '0') * 10 + (code[19] - '0');
    // The last two digits give the level directly up to 49 and less 50 from 51 on: "49" is 49,
    // "70" is 20, and both "00" and "50" are 0.
    return static_cast<std::uint8_t>(v < 50 ? v : v == 50 ? 0 : v - 50);
}

std::pair<std::uint8_t, std::uint8_t> ItemCodeToTypeId(std::uint32_t code)
{
    const std::string text = std::to_string(code);
    if (text.size() != 5)
        return {0, 0};
    // stoi reads decimal despite leading zeros, so 30012 splits into "30" and "012" and gives 30
    // and 12.
    return {static_cast<std::uint8_t>(std::stoi(text.substr(0, 2))), static_cast<std::uint8_t>(std::stoi(text.substr(2)))};
}

std::optional<InventoryAddress> FindItemInBags(const AuthoritativeInventory& inventory, InventoryAddress preferred,
                                               std::uint8_t type, std::uint8_t typeId)
{
    const auto holds = [&](std::uint8_t group, std::uint8_t slot)
    {
        const InventoryItem& item = inventory.at(group, slot);
        return item.occupied && item.type == type && item.typeId == typeId;
    };
    const std::uint8_t group = InventoryAddressGroup(preferred), slot = InventoryAddressSlot(preferred);
    // The preferred cell wins over an equal item earlier in the bags. Its range is checked before
    // the cell is read, and group 0 is turned down.
    if (group >= 1 && group <= 5 && slot < 24 && holds(group, slot))
        return preferred;
    for (std::uint8_t g = 1; g <= 5; ++g)
        for (std::uint8_t s = 0; s < 24; ++s)
            if (holds(g, s))
                return MakeInventoryAddress(g, s);
    return std::nullopt;
}

bool HasFreeBagCell(const AuthoritativeInventory& inventory)
{
    // Groups past the bag count are left out, so their empty cells do not pass for free space.
    const unsigned bags = InventoryBagCount(inventory);
    for (unsigned g = 1; g <= bags; ++g)
        for (const InventoryItem& item : inventory.groups[g])
            if (!item.occupied || (item.type == 0 && item.typeId == 0))
                return true;
    return false;
}

bool BagsHoldSpecialItem(const AuthoritativeInventory& inventory, const ItemDefinitionMap& definitions, std::uint8_t code)
{
    // Looks through groups 1 to 5 whatever the bag count is; items without a definition are passed
    // over.
    for (std::size_t g = 1; g <= 5; ++g)
        for (const InventoryItem& item : inventory.groups[g])
            if (item.occupied)
                if (const ItemDefinition* definition = FindItemDefinition(definitions, item.type, item.typeId))
                    if (ReadItemRecordFields(*definition).specialCode == code)
                        return true;
    return false;
}

bool ItemFitsKind(const ItemDefinition& definition, std::uint8_t kind, bool& weapon)
{
    const ItemRecordFields f = ReadItemRecordFields(definition);
    // Written before any return, so a caller may reuse one variable for several kinds.
    weapon = kind >= 1 && kind <= 15;
    if (weapon)
        return f.requiredLevel != 0;
    if (kind == 16 || kind == 31)
        return f.raceCode != 0;
    // Kinds 17 to 21 and 32 to 36 share class flags 0 to 4: kinds 19 and 34 both read flag 2.
    if (kind >= 17 && kind <= 21)
        return f.classFlags[kind - 17] != 0;
    if (kind >= 32 && kind <= 36)
        return f.classFlags[kind - 32] != 0;
    switch (kind)
    {
    case 22: return f.classFlags[5] != 0;
    case 23: return f.minMode != 0;
    case 40: return f.tesseraExtra != 0;
    case 121: return false;
    default: return true;
    }
}

std::uint32_t ItemPlaceSoundSlot(std::uint8_t type)
{
    // Kinds missing from the switch keep 23 and so return slot 39.
    std::uint32_t n = 23;
    switch (ItemKindOfType(type))
    {
    case 1: n = 14; break;
    case 2: n = 15; break;
    case 3: n = 12; break;
    case 4: n = 13; break;
    case 5: n = 6; break;
    case 6: case 11: n = 8; break;
    case 7: n = 10; break;
    case 8: n = 11; break;
    case 9: case 10: n = 16; break;
    case 12: n = 7; break;
    case 13: n = 17; break;
    case 14: n = 18; break;
    case 15: n = 9; break;
    case 16: case 31: n = 2; break;
    case 17: case 32: n = 0; break;
    case 18: case 33: n = 1; break;
    case 19: case 34: n = 5; break;
    case 20: case 35: n = 3; break;
    case 21: case 36: n = 4; break;
    case 22: case 94: n = 19; break;
    case 23: n = 20; break;
    case 24: case 39: n = 22; break;
    case 26: n = 24; break;
    case 40: n = 21; break;
    default: break;
    }
    return 16 + n;
}

void BusyBagCells::mark(std::uint8_t group, std::uint8_t slot, std::uint8_t value)
{
    // Out-of-range cells are dropped, as they would write outside the array or into another
    // group's cells. Group 1, slot 3 is cell 27.
    if (group < 6 && slot < 24)
        cells[group * 24u + slot] = value;
}

} // namespace native
