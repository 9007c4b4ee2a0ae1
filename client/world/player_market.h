#pragma once
// The player market stall (0x2301-0x230E): the own stall of up to twenty priced bag items,
// the browsed stall of another player, and the application of every stall packet. The
// receive worker applies the packets itself, under the world state's mutex, and carries out
// the returned effects (money, chat notices, the browse window trigger) under the same lock.

#include "client/net/authoritative_inventory.h"
#include "client/net/frames.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

inline constexpr std::size_t kStallSlots = 20;
inline constexpr std::uint16_t kLevyMap = 42;

struct StallSlot
{
    bool used = false;
    std::uint8_t bag = 0;
    std::uint8_t slot = 0;
    std::uint32_t unitPrice = 0;
};

struct MarketListing
{
    std::uint8_t type = 0; // 0: empty
    std::uint8_t typeId = 0;
    std::uint8_t count = 0;
    std::uint16_t quality = 0;
    std::array<std::uint8_t, 6> gems{};
    std::uint32_t valueA = 0;
    std::uint32_t valueB = 0;
    std::uint32_t unitPrice = 0;
    std::array<char, 21> name{};
};

struct PlayerMarketState
{
    std::array<StallSlot, kStallSlots> stall{};
    std::uint32_t stallPhase = 0; // 0 idle, 1 stall requested, 2 stall set up
    bool stallCancelled = false;
    bool stallOpened = false;
    bool stallClosed = false;
    std::array<MarketListing, kStallSlots> listings{};
    std::uint32_t sellerId = 0;
    bool browseClosed = false;
    bool sellerGone = false;
};

struct MarketNotice
{
    std::uint32_t messageId = 0;
    std::uint8_t chatKind = 0; // 18 sale or purchase, 22 stall open or close, 31 system
    std::uint8_t itemType = 0;
    std::uint8_t itemTypeId = 0;
    bool hasItem = false;
    std::uint32_t number = 0;
    bool hasNumber = false;
};

struct PlayerMarketEffects
{
    bool clearTitle = false;
    bool browseOpened = false;
    std::uint32_t money = 0;
    bool hasMoney = false;
    std::vector<MarketNotice> notices;
};

// The parsed 0x0523: a character's stall sign.
struct StallTitle
{
    std::uint32_t characterId = 0;
    bool open = false;
    std::optional<std::string> title; // at most 127 bytes
};

// The 30-day sales of one item (0xFE14, exactly 14 bytes), for the auction house.
struct PriceHistoryRecord
{
    std::uint8_t itemType = 0;
    std::uint8_t itemTypeId = 0;
    std::uint32_t soldCount = 0;
    std::uint32_t averagePrice = 0;
    std::uint32_t lowestPrice = 0;
};
// None unless the payload is exactly 14 bytes.
std::optional<PriceHistoryRecord> ParsePriceHistoryReply(const WorldPacket& packet);

bool IsPlayerMarketOpcode(std::uint16_t opcode);
// Applies one stall packet to the state and the inventory; the rest is returned.
PlayerMarketEffects ApplyPlayerMarketPacket(PlayerMarketState& state, const WorldPacket& packet,
                                            AuthoritativeInventory& inventory, std::uint16_t mapId);
StallTitle ParseStallTitlePacket(const WorldPacket& packet);

WorldPacket BuildStallSetupRequest();
WorldPacket BuildStallCloseRequest();
// The title (at most 255 bytes are sent) and a terminating zero, after a length byte.
WorldPacket BuildStallOpenRequest(const std::string& title);
WorldPacket BuildStallStopRequest();
WorldPacket BuildStallPlaceRequest(std::uint8_t bag, std::uint8_t slot, std::uint8_t stallSlot, std::uint32_t unitPrice);
WorldPacket BuildStallTakeBackRequest(std::uint8_t stallSlot);
WorldPacket BuildMarketViewRequest(std::uint32_t characterId);
WorldPacket BuildStallLeaveRequest();
WorldPacket BuildStallBuyRequest(std::uint8_t listingSlot, std::uint8_t count);

// 443 not tradeable, 444 equipment, 445 stall slot taken, 446 item already on the stall, else 0.
std::uint32_t StallPlacementRefusal(const std::array<StallSlot, kStallSlots>& stall, std::uint8_t stallSlot,
                                    bool notTradeable, std::uint8_t bag, std::uint8_t slot);
bool ListingHasStack(const MarketListing& listing);
std::uint32_t ListingTotalPrice(std::uint8_t count, std::uint32_t unitPrice);
bool StallTotalFits(std::uint8_t count, std::uint32_t unitPrice);
InventoryItem MarketListingToItem(const MarketListing& listing);

} // namespace native
