#pragma once
// The item mall's packets and the client's model of the player's points, gift box and purchase
// history. Replies arrive on the world state's item mall queue; the application drains it once
// per world tick through ApplyItemMallReply and turns the result into chat lines, inventory
// slots and a window command for the point shop.

#include "client/data/cooked/table_records.h"
#include "client/net/authoritative_inventory.h"
#include "client/net/frames.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

inline constexpr std::size_t kGiftBoxCells = 240;

// Item type 0 marks an empty cell.
struct GiftBoxCell
{
    std::uint8_t type = 0;
    std::uint8_t id = 0;
    std::uint8_t count = 0;

    bool operator==(const GiftBoxCell&) const = default;
};

struct PurchaseRecord
{
    std::string code;        // the product code, at most 20 bytes shown
    std::uint32_t time = 0;  // packed date and time
    std::uint32_t points = 0;

    bool operator==(const PurchaseRecord&) const = default;
};

struct ItemMallModel
{
    std::int32_t balance = 0;
    std::array<GiftBoxCell, kGiftBoxCells> cells{};
    std::vector<PurchaseRecord> history;
};

// A chat line to add: message `number` of the message table on `channel` (18 or 31), with "<b>"
// replaced by text A and "<p>" by text B where given.
struct ItemMallMessage
{
    std::uint8_t channel = 18;
    std::uint32_t number = 0;
    std::optional<std::string> textA;
    std::optional<std::string> textB;

    bool operator==(const ItemMallMessage&) const = default;
};

struct ItemMallPlacement
{
    std::uint8_t group = 0;
    std::uint8_t slot = 0;
    std::uint8_t type = 0;
    std::uint8_t id = 0;
    std::uint8_t count = 0;
    std::array<std::uint32_t, 3> extra{}; // carried, not used

    bool operator==(const ItemMallPlacement&) const = default;
};

inline constexpr std::int32_t kPointShopOpenCommand = 18;
inline constexpr std::int32_t kPointShopClosedByServer = 31;

struct ItemMallReplyResult
{
    std::vector<ItemMallMessage> messages;
    std::vector<ItemMallPlacement> placements;
    std::optional<std::int32_t> windowCommand;
};

// Requests. A code or name is NUL-padded to 21 bytes (a longer code is cut to 21 bytes).
WorldPacket MakeItemMallPurchase(std::string_view code);
// Throws std::invalid_argument "Item mall gift field exceeds 20 bytes".
WorldPacket MakeItemMallGift(std::string_view code, std::string_view recipient);
WorldPacket MakeItemMallBalanceRequest();
WorldPacket MakeGiftBoxTake(std::uint8_t cell);

// 0x2601-0x2612 except 0x2608, 0x260A, 0x260B and 0x260F.
bool IsItemMallPacket(const WorldPacket& packet);

// Applies one reply to the model; an opcode outside the family gives an empty result.
ItemMallReplyResult ApplyItemMallReply(ItemMallModel& model, const CashTable& cash, const WorldPacket& packet);

// Codes 100, 101, 102 and 255 give messages 880, 881, 882 and 879 (channel 18); others nothing.
void ItemMallErrorMessage(std::uint32_t code, std::vector<ItemMallMessage>& out);

// Replaces every whole "<b>" by text A and "<p>" by text B (where given).
std::string FillMessagePlaceholders(std::string_view templateText, const std::optional<std::string>& textA,
                                    const std::optional<std::string>& textB);

// Writes a placement into the inventory (group below 6, slot below 24; false otherwise):
// type, id, count, the 16-bit seed value, the rest zero; item type 0 clears only the occupied
// flag. The revision counts the change.
bool WriteInventorySlot(AuthoritativeInventory& inventory, const ItemMallPlacement& placement, std::uint16_t value);

// The balance refresh on activation: only when active, in the world and the cooldown has run
// out; it then restarts at 60 seconds.
bool TryStartBalanceCooldown(float& cooldown, bool activated, bool inWorld);
void TickBalanceCooldown(float& cooldown, float seconds);

// The Cash row fields the shop reads from a product's four values (price, tab, icon number).
std::uint32_t CashProductPrice(const CashProduct& product);
std::int32_t CashProductTab(const CashProduct& product);
std::uint32_t CashProductIcon(const CashProduct& product);
// Item codes are item type * 1000 + item id (0 none).
std::uint32_t CashProductItemCode(const CashProduct& product, std::size_t index);

} // namespace native
