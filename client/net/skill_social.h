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
    std::uint32_t requesterId = 0;
    std::uint32_t targetId = 0;
    std::optional<std::string> name;
};

struct SocialRequestSettings
{
    bool refuseDuels = false;
    bool refuseParties = false;
    bool refuseTrades = false;
};

// Throws "Unsupported original social request opcode" for other opcodes.
SocialRequest ParseSocialRequest(const WorldPacket& packet);
// The automatic refusal the settings call for, if any.
std::optional<WorldPacket> SocialAutoRefusal(const SocialRequest& request,
                                             const SocialRequestSettings& settings,
                                             std::uint32_t ownCharacterId, bool flag);

} // namespace native
