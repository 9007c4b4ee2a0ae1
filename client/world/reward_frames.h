#pragma once
// The reward frames of the updated server: the loot wheel's state and spin answers (0xFE1E,
// 0xFE20), the rewards it put into the gift bank to be shown (0xFE22), and the gift bank itself
// (0xB101 lists cells, 0xB102 answers a claim). The receive worker parses them into the world
// state's slots; the reward windows take them out each frame. A frame whose form is not exact
// changes nothing.

#include "client/net/frames.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace native
{

struct AuthoritativeInventory;

inline constexpr std::uint16_t kOpcodeWheelRequest = 0xFE1D;
inline constexpr std::uint16_t kOpcodeWheelDefinition = 0xFE1E;
inline constexpr std::uint16_t kOpcodeWheelSpin = 0xFE1F;
inline constexpr std::uint16_t kOpcodeSpinResult = 0xFE20;
inline constexpr std::uint16_t kOpcodePrizeOpened = 0xFE21;
inline constexpr std::uint16_t kOpcodeRewardDelivery = 0xFE22;
inline constexpr std::uint16_t kOpcodeSkinPreview = 0xFE28;

// The server's feature bits this family reads.
inline constexpr std::uint16_t kLootWheelFeatureBit = 0x0008;
inline constexpr std::uint16_t kSkinPreviewFeatureBit = 0x0020;

// One reward: the same four bytes in memory and on the wire.
struct RewardItem
{
    std::uint8_t type = 0; // 0: an empty gift-bank cell
    std::uint8_t id = 0;
    std::uint8_t count = 0;
    std::uint8_t tier = 0; // how long its card takes to turn; a claim state in the RaraViv rows

    std::uint16_t key() const { return static_cast<std::uint16_t>(type << 8 | id); }
    bool operator==(const RewardItem&) const = default;
};
static_assert(sizeof(RewardItem) == 4);

struct WheelPrize
{
    std::uint32_t prizeId = 0; // never 0 for a real prize
    std::uint8_t segment = 0;
    RewardItem item;
    bool operator==(const WheelPrize&) const = default;
};

struct WheelDefinition
{
    std::uint16_t spins = 0;
    std::vector<RewardItem> segments;      // at most 12, in wheel order
    std::vector<WheelPrize> unopenedPrizes; // at most 8
};

struct SpinResult
{
    std::uint32_t nonce = 0;
    std::uint8_t code = 0; // 0 won, 1 no spins, 2 no rewards, 3 gift bank full, other: failed
    WheelPrize prize;
    std::uint16_t spinsLeft = 0;
};

struct RewardDelivery
{
    std::vector<RewardItem> items; // at most 16
};

inline constexpr std::size_t kWheelSegmentLimit = 12;
inline constexpr std::size_t kWheelPrizeLimit = 8;
inline constexpr std::size_t kDeliveryItemLimit = 16;

std::optional<WheelDefinition> ParseWheelDefinition(const WorldPacket& packet);
std::optional<SpinResult> ParseSpinResult(const WorldPacket& packet);
std::optional<RewardDelivery> ParseRewardDelivery(const WorldPacket& packet);

// The writers of the same forms (the test realm and the fuzz seeds speak them).
WorldPacket MakeWheelDefinitionFrame(const WheelDefinition& definition);
WorldPacket MakeSpinResultFrame(const SpinResult& result);
WorldPacket MakeRewardDeliveryFrame(const RewardDelivery& delivery);

} // namespace native
