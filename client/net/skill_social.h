#pragma once
// The skill lists of the world's first burst and the automatic answers to social requests,
// as far as the session uses them.

#include "client/net/frames.h"
#include "client/net/skill_packets.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

inline constexpr std::uint16_t kOpcodeBurstList0108 = 0x0108;
inline constexpr std::uint16_t kOpcodeBurstList010A = 0x010A;
inline constexpr std::uint16_t kOpcodeBurstList010B = 0x010B;
inline constexpr std::uint16_t kOpcodeTradeRequest = 0x0A01;
inline constexpr std::uint16_t kOpcodePartyRequest = 0x0B02;
inline constexpr std::uint16_t kOpcodeDuelRequest = 0x2401;

// Each throws "Unexpected skill packet opcode" for another opcode. The debuff and quick-slot
// lists are a count byte, then entries of 11 and 5 bytes.
std::vector<LoginDebuffRecord> ParseBurstList010A(const WorldPacket& packet);
std::optional<std::vector<std::uint8_t>> ParseBurstList0108(const WorldPacket& packet);
std::vector<QuickSlotEntry> ParseBurstList010B(const WorldPacket& packet);

enum class SocialRequestKind
{
    Duel,
    Party,
    Trade,
};

struct SocialRequest
{
    SocialRequestKind kind = SocialRequestKind::Trade;
    std::uint32_t requesterId = 0; // 0 when the request names the asking player only by name
    std::uint32_t targetId = 0;    // duels only
    bool unionForm = false;        // a union party invitation: answered with 0x0B15
    std::optional<std::string> name;
};

inline constexpr std::size_t kSocialUserFlagCount = 16;
inline constexpr std::size_t kRejectFightUserFlag = 8;
inline constexpr std::size_t kRejectPartyUserFlag = 9;
inline constexpr std::size_t kRejectTradeUserFlag = 11;

// The player's user option flags as they were when the character entered the world; later
// changes count from the next world entry.
struct SocialRequestSettings
{
    std::array<bool, kSocialUserFlagCount> userFlags{};

    // Throws "Unsupported original social request kind" for a kind outside the three.
    bool refuses(SocialRequestKind kind) const;
};

// Throws "Unsupported original social request opcode" for other opcodes.
SocialRequest ParseSocialRequest(const WorldPacket& packet);
// The answer the client gives on the player's behalf, if any: the options refuse the kind, or
// the own market stall is open (marketFlag). A duel between two other players is never
// answered. Throws for a party or duel refusal without the own character's id.
std::optional<WorldPacket> SocialAutoRefusal(const SocialRequest& request,
                                             const SocialRequestSettings& settings,
                                             std::uint32_t ownCharacterId, bool marketFlag);

} // namespace native
