#pragma once
// The items the world server keeps for the character in its bank: 240 places in six tabs of
// forty (five rows of eight). The list reply 0xB101 fills places, the withdrawal request
// 0xB102 asks for one place's item, and its answer moves the item into the bag cell the server
// chose. The bank window and the reward features share this one store: the reward features
// count its occupied places and send their own withdrawals (with NPC 0).

#include "client/net/authoritative_inventory.h"
#include "client/net/frames.h"

#include <array>
#include <cstdint>
#include <optional>

namespace native
{

inline constexpr std::uint16_t kOpcodeBankList = 0xB101;
inline constexpr std::uint16_t kOpcodeBankWithdraw = 0xB102;
inline constexpr std::size_t kBankPlaces = 240;
inline constexpr std::int32_t kBankTabs = 6;
inline constexpr std::int32_t kBankTabPlaces = 40;

struct BankPlace
{
    std::uint8_t type = 0; // 0 empty
    std::uint8_t typeId = 0;
    std::uint8_t count = 0;
};

struct BankStoredItems
{
    std::array<BankPlace, kBankPlaces> places{};
    std::uint64_t revision = 0; // one step per change

    std::size_t occupiedCount() const;
};

// The answer to a withdrawal: the place and the bag cell (group 1..5, slot below 24) it went to.
struct RewardClaim
{
    std::uint8_t cell = 0;
    std::uint8_t group = 0;
    std::uint8_t slot = 0;
    bool valid = false;
};

// The place of (tab 1..6, row, column): tab x 40 + row x 8 + column - 40, none outside 0..239.
std::optional<std::uint8_t> BagCellIndex(std::int32_t tab, std::int32_t row, std::int32_t column);
// 0xB101: u8 n, then n entries (place, type, id, count). Ignored whole when empty or shorter
// than 1 + 4n; entries for places from 240 on are skipped. True when a place changed.
bool ApplyBankList(BankStoredItems& store, const WorldPacket& packet);
// 0xB102 answer: place, bag, cell; valid with at least three bytes.
RewardClaim ParseBankWithdrawReply(const WorldPacket& packet);
// Moves the place's item into the named bag cell (an empty place empties the cell), empties
// the place and counts an inventory change. Nothing changes, and false, for a place from 240
// on, the equipment group or a group above 5, or a slot above 23. The caller holds the world
// state's mutex; `durability` is the item definition's largest durability (0 without one).
bool MoveBankItemToBag(BankStoredItems& store, AuthoritativeInventory& inventory, const RewardClaim& claim,
                       std::uint16_t durability);
// 0xB102 request: the place and a u32 (the bank window's NPC, or 0 from the reward features).
WorldPacket BuildRewardChoiceRequest(std::uint8_t place, std::uint32_t value);

} // namespace native
