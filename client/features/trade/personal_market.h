#pragma once
// The exchange between two players (the plain form 0x0A03-0x0A0A, and the form that goes with
// a duel, 0x2407-0x240D): the state both sides' offers build up, the reader that applies one
// server packet to it, the request builders and the price-text helpers of every amount field.
// Main thread only: the receive worker only queues the packets.

#include "client/net/authoritative_inventory.h"
#include "client/net/frames.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace native
{

inline constexpr std::uint32_t kNoExchangePeer = 0xFFFFFFFF;

struct PersonalMarketPeerItem
{
    InventoryItem item; // described by the server: type, id, count, quality, gems, name
    std::uint32_t valueA = 0;
    std::uint32_t valueB = 0;
    bool used = false;
};

struct PersonalMarketSource
{
    std::uint8_t bag = 0;
    std::uint8_t slot = 0;
    std::uint8_t count = 0;
};

struct PersonalMarketState
{
    std::uint32_t peerId = kNoExchangePeer;
    bool open = false;
    bool extended = false; // opened by the duel form: every request goes in that form
    std::array<InventoryItem, 8> ownOffer{};
    std::array<PersonalMarketSource, 8> ownOfferSource{};
    std::array<PersonalMarketPeerItem, 8> peerOffer{};
    std::uint32_t ownMoney = 0;
    std::uint32_t peerMoney = 0;
    // The accept marks (0x0A05) and the ready marks (0x0A0A).
    bool ownLocked = false;
    bool peerLocked = false;
    bool ownConfirmed = false;
    bool peerConfirmed = false;
};

struct PersonalMarketResult
{
    std::uint32_t messageId = 0;
    bool showMessage = false;
    bool opened = false;
    bool wasOpen = false;
    bool completed = false;
    bool extendedClose = false;
};

bool IsPersonalMarketOpcode(std::uint16_t opcode);
// Everything after `extended`: offers, sources, peer items, money and marks.
void ResetPersonalMarketState(PersonalMarketState& state);
// Applies one exchange packet; short payloads read zeros, indexes out of range change nothing.
PersonalMarketResult ApplyPersonalMarketPacket(PersonalMarketState& state, const WorldPacket& packet,
                                               const AuthoritativeInventory& inventory);
// Own money + the peer's offer - the own offer, kept within 0 .. 4,294,967,295.
std::uint32_t MarketMoneyAfterExchange(std::uint32_t ownMoney, const PersonalMarketState& state);
// 443 not tradeable, 231 for the item kinds 27 to 29, else 0.
std::uint32_t MarketOfferRefusal(bool notTradeable, std::uint8_t itemKind);
bool IsOfferedInMarket(const PersonalMarketState& state, std::uint8_t bag, std::uint8_t slot);

WorldPacket BuildMarketStateRequest(bool extended, std::uint8_t value);
WorldPacket BuildMarketStockRequest(bool extended, std::uint8_t bag, std::uint8_t slot, std::uint8_t count,
                                    std::uint8_t offerSlot);
WorldPacket BuildMarketWithdrawRequest(bool extended, std::uint8_t offerSlot);
WorldPacket BuildMarketMoneyRequest(bool extended, std::uint32_t amount);
WorldPacket BuildMarketConfirmRequest(std::uint8_t value);

// "4000000000" when the text's leading decimal number is above 4,000,000,000, else the text.
std::string ClampMarketPriceText(const std::string& text);
// The leading decimal number's low 32 bits when it lies below 2^32 (negatives included).
std::optional<std::uint32_t> ParseMarketPrice(const std::string& text);

} // namespace native
