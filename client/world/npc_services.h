#pragma once
// The world session's share of the NPC dialogs: which frames go to the NPC dialog queue, the
// stat and skill reset results and what they change, the stages of the stat reset prompt, the
// small decision tables of NPC options, purchases, sales and quest hand-ins, the price helpers
// and the slot arithmetic of the paged item grids (30 slots a page: 5 rows of 6 columns).

#include "client/net/frames.h"

#include <array>
#include <cstdint>
#include <optional>

namespace native
{

struct PlayerStatus;

inline constexpr std::uint32_t kGridPageSlots = 30;

struct ResetResult
{
    bool statReset = false; // 0x0214; 0x0215 is the skill reset
    bool accepted = false;
    bool complete = false;
    std::uint32_t points = 0;
    std::array<std::uint32_t, 6> baseStats{};
    bool usesTicket = false;
};

struct ResetTickets
{
    std::uint8_t stat = 0;
    std::uint8_t skill = 0;
};

struct NpcOption
{
    std::uint8_t option = 0;
    std::uint16_t requestOpcode = 0;
    std::uint8_t secondKind = 0;
    bool unavailable = false;

    bool operator==(const NpcOption&) const = default;
};

bool IsNpcDialogPacket(std::uint16_t opcode);
// Throws "Expected a 0214/0215 reset result" for another opcode. `wide` values are 4 bytes, else 2.
ResetResult ParseResetResult(const WorldPacket& packet, bool wide);
std::uint32_t ResetResultMessage(const ResetResult& result);
// Ticket counts after an accepted reset, and the status block's new points and stats after a
// complete one (stored back with StoreCharacterStats). True when the status changed.
bool ApplyResetResult(const ResetResult& result, ResetTickets& tickets, PlayerStatus& status);
ResetTickets ParseResetTickets(const WorldPacket& packet);
std::optional<std::uint32_t> ParseLeadingValue(const WorldPacket& packet, bool wide);

// Throws "Stat reset stage has no box" for a stage other than 1-4.
std::uint32_t StatResetStageMessage(std::uint8_t stage);
std::uint8_t NextStatResetStage(std::uint8_t answer);

NpcOption ChooseNpcOption(std::uint8_t type, std::uint8_t kind, std::uint8_t mode, std::uint16_t map,
                          std::uint16_t level, std::uint8_t identity);
// 0 nothing, 1 stop, 2 show message 5174, 3 send the quest request.
std::uint8_t QuestApproachAction(bool hasQuest, std::uint8_t flagA, std::uint8_t flagB, bool rulesMet);
// 0 nothing, 1 ask for a quantity, 2 refused for the class, 3 buy, 4 buy without a class check.
std::uint8_t ShopBuyAction(bool found, std::uint16_t itemCode, std::uint8_t stackByte, std::uint8_t classKind,
                           std::uint8_t characterClass);
// `itemKind` is the item kind of the item's type (a character code or a number).
// 0 nothing, 1 ask for a quantity, 2 ask for confirmation, 3 sell.
std::uint8_t ShopSellAction(std::uint16_t address, std::uint8_t group, std::uint8_t count,
                            std::uint8_t itemKind, std::uint8_t sellByte);
std::uint32_t SellConfirmMessage(std::uint8_t itemKind);
bool CanAfford(std::uint32_t money, std::uint32_t price, bool allowed);
std::uint32_t DiscountedPrice(std::uint32_t price, std::uint8_t percent);
std::uint8_t DigitCodeRank(std::uint16_t value);
std::optional<std::uint32_t> InventorySlotIndex(std::int32_t page, std::uint32_t row, std::uint32_t column,
                                                std::uint32_t slotCount);
std::uint32_t InventoryPageOfSlot(std::uint32_t slot);

} // namespace native
