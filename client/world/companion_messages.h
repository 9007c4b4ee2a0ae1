#pragma once
// The shoulder companions a server may offer (feature bit 0x40): the eight kinds and their
// abilities, the status line and result texts of the companion panel, bag menu and chat, the
// payload of the one request the client sends (0xFE40), and the checked readers of the five
// server messages about companions (0xFE41..0xFE45). The readers run on the world receive worker
// and touch only their input; a malformed payload gives no record.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace native
{

inline constexpr std::uint16_t kCompanionFeatureBit = 0x40;
inline constexpr std::uint16_t kCompanionRequestOpcode = 0xFE40;

struct CompanionKind
{
    std::uint16_t id = 0;
    std::u16string name;
    std::u16string ability;
    std::u16string description;
    std::uint64_t abilityNumber = 0; // 1..8, the row of the ability table
    std::u16string code;             // two letters
};

struct CompanionAbility
{
    std::uint8_t number = 0;
    std::uint8_t flightMode = 0; // 0 fly to the reported point, 1 circle above the owner, 2 hover in front
    std::string message;         // one "%s" for the companion's name; empty for none
    std::uint64_t bringsBack = 0;
};

// The application's record of the own character's companion.
struct CompanionStatus
{
    std::int16_t companion = 0; // 0 none
    std::uint8_t serverSupport = 0;
    std::uint8_t pending = 0;
    std::uint8_t lastResult = 0;
    std::uint8_t hasResult = 0;
    std::uint32_t restTotal = 0;  // ms
    std::uint64_t restUntil = 0;  // tick in ms; 0 none
};

struct CompanionStatusView
{
    std::uint8_t visible = 0;
    std::uint8_t ready = 0;
    std::uint8_t pending = 0;
    std::u16string name;
    std::u16string ability;
    std::u16string description;
    std::u16string status;
    std::uint32_t restRemaining = 0; // ms
    std::uint32_t restTotal = 0;     // ms
};

// Result codes of the server's answer.
enum CompanionResultCode : std::uint8_t
{
    kCompanionReady = 0,
    kCompanionNone = 1,
    kCompanionResting = 2,
    kCompanionNothingFound = 3,
    kCompanionCannotFly = 4,
    kCompanionTooFar = 5,
    kCompanionNotOnMap = 6,
};

// 0xFE41: the answer to a request.
struct CompanionResult
{
    std::uint8_t result = 0;
    std::uint16_t kind = 0; // the companion the answer is about; 0 when it names none
    std::uint32_t unused32 = 0;
    std::uint32_t restRemaining = 0; // ms
    std::uint32_t restTotal = 0;     // ms
    bool operator==(const CompanionResult&) const = default;
};

// 0xFE42: the companion of ownerId flies for a report.
struct CompanionFlightReport
{
    std::uint32_t ownerId = 0;
    std::uint16_t companion = 0;
    std::uint32_t reportId = 0;
    std::uint8_t ability = 0;
    std::uint32_t targetId = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool operator==(const CompanionFlightReport&) const = default;
};

// 0xFE43: the monsters a report marks, for durationMs.
struct CompanionMarks
{
    std::uint32_t reportId = 0;
    std::uint32_t durationMs = 0;
    std::vector<std::uint32_t> ids;
    bool operator==(const CompanionMarks&) const = default;
};

// 0xFE44: the Spirit Fox's answer about the item at (bag, slot).
struct CompanionAppraisal
{
    std::uint32_t id = 0;
    std::uint32_t sellPrice = 0;
    std::uint32_t newPrice = 0;
    std::uint8_t bag = 0;
    std::uint8_t slot = 0;
    std::uint8_t itemType = 0;
    std::uint8_t itemTypeId = 0;
    std::uint8_t stackSize = 0;
    std::uint8_t freeSockets = 0;
    std::uint16_t requiredLevel = 0;
    std::uint16_t dropGrade = 0;
    bool operator==(const CompanionAppraisal&) const = default;
};

// 0xFE45: how a fetch of item id ended (0 brought back, 3 gone before, other values failed).
struct CompanionFetch
{
    std::uint32_t id = 0;
    std::uint8_t result = 0;
    bool operator==(const CompanionFetch&) const = default;
};

const std::vector<CompanionKind>& CompanionKinds();
const CompanionKind* FindCompanionKind(std::int16_t id);
const CompanionAbility* FindCompanionAbility(std::uint8_t number);

CompanionStatusView CompanionStatusText(const CompanionStatus& status, std::uint64_t now);
std::u16string CompanionResultText(std::uint8_t code);
// The ability message with the companion's name put in for its "%s" (UTF-8); empty for none.
std::string CompanionAbilityMessage(const CompanionAbility& ability, const std::u16string& name);

// The request payload: the action, then the target (u32) when the action is not 0 and a target
// is given.
std::vector<std::uint8_t> CompanionRequestPayload(std::uint8_t action, std::optional<std::uint32_t> target);

std::optional<CompanionResult> ReadCompanionResult(std::span<const std::uint8_t> payload);
std::optional<CompanionFlightReport> ReadCompanionFlight(std::span<const std::uint8_t> payload);
std::optional<CompanionMarks> ReadCompanionMarks(std::span<const std::uint8_t> payload);
std::optional<CompanionAppraisal> ReadCompanionAppraisal(std::span<const std::uint8_t> payload);
std::optional<CompanionFetch> ReadCompanionFetch(std::span<const std::uint8_t> payload);

} // namespace native
