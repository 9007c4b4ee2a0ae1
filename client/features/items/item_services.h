#pragma once
// The parts the item-service windows share: the watchdog of a request the server has not
// answered, the refusal of a service opened from the bags, and the item helpers they call.

#include "client/data/cooked/definition_records.h"
#include "client/features/items/item_kinds.h"
#include "client/net/authoritative_inventory.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace native
{

// One request at a time waits for its answer; 5000 ms without one fires it once.
struct PendingItemRequest
{
    std::uint16_t opcode = 0;
    std::uint32_t sentTick = 0;
    bool armed = false;

    void start(std::uint16_t requestOpcode, std::uint32_t now);
    // The opcode and whether it timed out now.
    std::pair<std::uint16_t, bool> poll(std::uint32_t now);
    void answer(std::uint16_t replyOpcode);
};

std::string PendingRequestTimeoutText(std::uint16_t opcode);
// kind 0 Enhance, 1 Link, 2 Recreate; code 1-6 the reason; empty for other codes.
std::string RemoteServiceRefusalText(std::uint8_t kind, std::uint8_t code);
const ItemDefinition* FindItemDefinition(const ItemDefinitionMap& definitions, std::uint8_t type, std::uint8_t typeId);
// The item's name as game text for message texts and chat lines (key = type << 8 | type id): the
// stored game text, else the wide name converted to the game's code page; none for a key no item has.
std::optional<std::string> ItemNameByKey(const ItemDefinitionMap& definitions, std::uint16_t key);
std::string ReplaceFirstPlaceholder(const std::string& text, const std::string& placeholder, const std::string& value);
bool IsEnchantableCategory(std::uint8_t kind);
std::uint8_t EnchantLevelFromCraftCode(const std::array<char, 21>& craftCode);
// The five-digit item code: its first two digits the type, the last three the type id.
std::pair<std::uint8_t, std::uint8_t> ItemCodeToTypeId(std::uint32_t code);
std::optional<InventoryAddress> FindItemInBags(const AuthoritativeInventory& inventory, InventoryAddress preferred,
                                               std::uint8_t type, std::uint8_t typeId);
bool HasFreeBagCell(const AuthoritativeInventory& inventory);
bool BagsHoldSpecialItem(const AuthoritativeInventory& inventory, const ItemDefinitionMap& definitions, std::uint8_t code);
// Whether a Tessera or Varudez fits items of a kind; weapon is set for the weapon kinds.
bool ItemFitsKind(const ItemDefinition& definition, std::uint8_t kind, bool& weapon);
// The interface sound slot played when an item of the type is placed into a service window.
std::uint32_t ItemPlaceSoundSlot(std::uint8_t type);

// The 144 bag cells an open item window holds (group * 24 + slot); non-zero means held.
struct BusyBagCells
{
    std::array<std::uint8_t, AuthoritativeInventory::kRecordCount> cells{};
    void mark(std::uint8_t group, std::uint8_t slot, std::uint8_t value);
    void clear() { cells.fill(0); }
};

} // namespace native
