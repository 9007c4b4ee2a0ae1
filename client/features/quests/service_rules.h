#pragma once
// The rules of the NPC services beside the quests: blacksmith prices and the repair request
// and reply, the store's tabs and fee, gatekeeper prices and the announcement's text.

#include "client/data/cooked/definition_records.h"
#include "client/net/authoritative_inventory.h"
#include "client/net/frames.h"

#include <array>
#include <functional>
#include <string_view>
#include <utility>
#include <cstdint>
#include <optional>
#include <string>

namespace native
{

inline constexpr std::uint16_t kOpcodeRepair = 0x0554;
inline constexpr std::uint8_t kStoreGroup = 100;

std::int32_t RepairCost(std::int32_t repairValue, std::int32_t fullDurability, std::int32_t durability,
                        std::uint8_t discount);
bool RepairableItemType(std::uint8_t type);
// The item's full durability with its linked pieces; none without a definition.
std::optional<std::int32_t> ItemMaxDurability(const InventoryItem& item, const ItemDefinitionMap& items);
bool ItemNeedsRepair(const InventoryItem& item, const ItemDefinitionMap& items);
// Worn slots 0..9 of group 0.
bool RepairNeeded(const AuthoritativeInventory& inventory, const ItemDefinitionMap& items);
std::uint32_t RepairTotal(const AuthoritativeInventory& inventory, const ItemDefinitionMap& items, std::uint8_t discount);
// The price of repairing one item: none when it is not repairable here.
std::optional<std::int32_t> ItemRepairCost(const InventoryItem& item, std::uint8_t group, const ItemDefinitionMap& items);

// The corner of the 90-pixel price tooltip beside the pointer, kept inside the viewport.
std::pair<std::int32_t, std::int32_t> CostTooltipOrigin(std::int32_t cursorX, std::int32_t cursorY,
                                                        std::int32_t viewportWidth, std::int32_t viewportHeight);

// Throws "Repair request requires a world NPC identity" for npc 0.
WorldPacket BuildRepairRequest(std::uint8_t group, std::uint8_t slot, std::uint32_t npc);
struct RepairResult
{
    std::uint8_t group = 0;
    std::uint8_t slot = 0;
    std::uint32_t money = 0;
    bool operator==(const RepairResult&) const = default;
};
// Throws "Expected a 0554 repair result" for another opcode; missing bytes read as 0.
RepairResult ParseRepairResult(const WorldPacket& packet);
// Restores the durability the result names; false when its address is outside the bags.
bool ApplyRepairResult(AuthoritativeInventory& inventory, const RepairResult& result, const ItemDefinitionMap& items);

// Tab 1..6 under the point relative to the store window, 0 for none.
std::int32_t StoreTabAt(std::int32_t x, std::int32_t y);
// Beside the inventory sheet: left of it when it fits, else right of it.
std::array<std::int32_t, 2> StoreWindowOrigin(std::int32_t sheetX, std::int32_t sheetY);
std::array<std::int32_t, 2> RepairWindowOrigin(std::int32_t sheetX, std::int32_t sheetY);
// The store cell (0..239) of a point relative to the store window on a tab, none in a gap.
std::optional<std::uint32_t> StoreCellAt(std::int32_t tab, std::int32_t x, std::int32_t y);

// The guild storage window (333 x 380), left of the inventory sheet when it fits, else right
// of it; its page button 1..6 under a point relative to the window (0 for none) and the
// storage cell (0..239) of a grid cell on a page.
std::array<std::int32_t, 2> GuildStorageOrigin(std::int32_t sheetX, std::int32_t sheetY);
std::int32_t GuildStoragePageAt(std::int32_t x, std::int32_t y);
std::optional<std::uint32_t> GuildStorageCellAt(std::int32_t page, std::int32_t x, std::int32_t y);

// The guild registry's texts: with no code page (0) every byte is A-Z, a-z, 0-9, space, '-',
// '.' or '_'; with one, single-byte characters follow the same rule and the UTF-16 units of
// multi-byte ones must be letters, combining marks U+0300-U+036F (not U+034F) only right
// after an accepted letter, and U+115F, U+1160, U+3164, U+FF00-U+FFEF never.
bool IsAllowedRegistryText(std::string_view text, std::uint32_t codePage);
// The founding form's check: 0 when the texts may be sent, else the refusal message (5039
// empty or leading space, 5040 a character not allowed, 5042 a banned word, 5043 a name word
// with the word). The filter gives a text's match kind (1, 2 or 4; 0 none) and word.
struct RegistryTextCheck
{
    std::uint32_t message = 0;
    std::string word;
};
RegistryTextCheck ValidateGuildRegistryTexts(
    std::string_view name, std::string_view description, std::uint32_t codePage,
    const std::function<std::pair<int, std::string>(std::string_view)>& filter);

// The gatekeeper's discount: 10 percent on maps 51 and 52, else none.
std::uint8_t GatekeeperDiscount(std::uint16_t map);

// "\r\n" line ends become "\n"; colour tags stay.
std::string NormalizeLineEnds(const std::string& text);

} // namespace native
