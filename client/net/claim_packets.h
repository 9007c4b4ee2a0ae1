#pragma once
// The welcome-back and Ascension messages: the records their replies decode into, the exact
// length checks that drop anything else, and the payloads of the requests. The receive worker
// decodes; the claim windows read the slots and queues the worker fills.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace native
{

inline constexpr std::uint16_t kOpcodeWelcomeBack = 0xFE15;
inline constexpr std::uint16_t kOpcodeRewardClaim = 0xFE16;
inline constexpr std::uint16_t kOpcodeRewardClaimResult = 0xFE17;
inline constexpr std::uint16_t kOpcodeAscensionRecord = 0xFE50;
inline constexpr std::uint16_t kOpcodeAscend = 0xFE51;
inline constexpr std::uint16_t kOpcodeAscensionResult = 0xFE52;
inline constexpr std::uint16_t kOpcodeAscensionQuery = 0xFE53;
inline constexpr std::uint16_t kOpcodeModeBadge = 0xFE54;
inline constexpr std::uint16_t kOpcodeAscensionLevels = 0xFE56;

struct WelcomeBackRecord
{
    std::uint16_t streak = 0;
    std::uint16_t totalDays = 0;
    std::uint16_t daysAway = 0; // non-zero: daysAway + 1 days since the last visit
    bool greet = false;
    std::uint16_t rewardDay = 0; // 0: no reward ready
    std::uint16_t nextMilestone = 0;
    bool operator==(const WelcomeBackRecord&) const = default;
};

struct RewardClaimResult
{
    std::uint16_t day = 0;
    std::uint8_t code = 0; // 0 claimed, 1 already, 2 not yet, 3 gift bank full, 255 timed out here
    std::uint16_t nextRewardDay = 0;
    bool operator==(const RewardClaimResult&) const = default;
};

struct AscensionRecord
{
    bool ultimate = false;
    std::uint16_t level = 0;
    std::uint32_t tokens = 0;
    std::uint8_t status = 0; // 0 available; see AscensionStatusText
    std::uint16_t bonus = 0; // percent of experience below level 80
    bool operator==(const AscensionRecord&) const = default;
};

struct AscensionResult
{
    std::uint8_t code = 0; // 0 success, 1 refused (status), 2 changed, 4 not allowed, 3 timed out here
    std::uint8_t status = 0;
    std::uint16_t level = 0;
    std::uint32_t tokens = 0;
    bool operator==(const AscensionResult&) const = default;
};

struct ModeBadge
{
    bool present = false;
    std::uint16_t level = 0;  // 0 shows "Ultimate"
    std::uint16_t colour = 0; // badge colour index
    bool operator==(const ModeBadge&) const = default;
};

struct ModeBadgeFrame
{
    std::uint32_t characterId = 0;
    std::uint16_t level = 0;
    std::uint16_t colour = 0;
};

using AscensionLevelTable = std::map<std::uint32_t, std::uint16_t>;

// Each decoder answers nothing for a payload of any other length (and for a wrong mode or kind).
std::optional<WelcomeBackRecord> ParseWelcomeBack(const std::vector<std::uint8_t>& payload);
std::optional<RewardClaimResult> ParseRewardClaimResult(const std::vector<std::uint8_t>& payload);
std::optional<AscensionRecord> ParseAscensionRecord(const std::vector<std::uint8_t>& payload);
std::optional<AscensionResult> ParseAscensionResult(const std::vector<std::uint8_t>& payload);
std::optional<ModeBadgeFrame> ParseModeBadge(const std::vector<std::uint8_t>& payload);
std::optional<AscensionLevelTable> ParseAscensionLevels(const std::vector<std::uint8_t>& payload);

std::vector<std::uint8_t> MakeRewardClaimPayload(std::uint16_t rewardDay);
// The ascend request's token: low and high halves of the tick XORed, then OR 1 (never 0).
std::uint32_t AscendRequestToken(std::uint64_t tickMs);
std::vector<std::uint8_t> MakeAscendPayload(std::uint32_t token, std::uint16_t level);

// The writers the test realm and the fuzz seeds use.
std::vector<std::uint8_t> WelcomeBackPayload(const WelcomeBackRecord& record);
std::vector<std::uint8_t> RewardClaimResultPayload(const RewardClaimResult& result);
std::vector<std::uint8_t> AscensionRecordPayload(const AscensionRecord& record);
std::vector<std::uint8_t> AscensionResultPayload(const AscensionResult& result);
std::vector<std::uint8_t> ModeBadgePayload(const ModeBadgeFrame& badge);
std::vector<std::uint8_t> AscensionLevelsPayload(const AscensionLevelTable& table);

} // namespace native
