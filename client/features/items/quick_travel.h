#pragma once
// Quick travel and flight: the destinations reachable from here listed in the popup menu with
// the player's favourites and recent destinations first, the timed cast of a quick travel and
// the flight the server leads in segments while the client glides the character toward each
// point. The requests are 0xFE2B and 0xFE2E; the worker queues the replies 0xFE2C, 0xFE2D and
// 0xFE2F with a kind byte (0, 1, 2) in front.

#include "client/features/items/popup_menu.h"
#include "client/net/frames.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

inline constexpr std::uint16_t kTravelRequestOpcode = 0xFE2B;
inline constexpr std::uint16_t kFlightRequestOpcode = 0xFE2E;
inline constexpr std::size_t kTravelListLimit = 64;
inline constexpr std::size_t kTravelRecentLimit = 5;

struct TravelState
{
    std::vector<std::uint16_t> destinations;
    std::vector<std::uint16_t> favorites;
    std::vector<std::uint16_t> recents; // newest first
    bool listsLoaded = false;
    std::uint32_t requestTarget = 0; // bits 0-15 a map, bits 16-23 the preset flag
    std::u16string chosenName;
    std::uint64_t quickTravelDeadline = 0;
    std::array<float, 3> flightTarget{};
    bool flying = false;
    std::uint16_t flightHeading = 360;
    std::uint64_t lastFlightUpdate = 0;
    std::uint8_t flightSegment = 0;
    std::uint8_t flightSegmentCount = 0;
    std::uint8_t flightPercent = 0;
    std::vector<std::uint8_t> flightRefusals;
    std::vector<std::uint8_t> travelRefusals;
    std::vector<std::u16string> destinationNames;
    std::int32_t chosenDestination = -1;
};

struct TravelDestination
{
    std::uint16_t destination = 0;
    std::uint16_t map = 0;
    std::uint8_t travelRefusal = 0;
    std::uint8_t flightRefusal = 0;
};

// Decimal numbers joined by ","; a token with anything but digits, or whose value is 0 or above
// 65535, is skipped; at most 64 numbers are kept.
std::vector<std::uint16_t> ParseTravelIdList(std::u16string_view text);
std::u16string FormatTravelIdList(const std::vector<std::uint16_t>& list);
// 0 for a favourite, 1 + its place among the recents, else the recents' count + 1.
std::size_t TravelSortKey(const TravelState& state, std::uint16_t destination);
// The text of a refusal code (its low 8 bits); none for 0.
std::optional<std::u16string_view> TravelRefusalText(std::uint32_t code);

// The replies' readers: none for a payload of the wrong length.
std::optional<std::vector<TravelDestination>> ParseTravelDestinations(std::span<const std::uint8_t> payload);
struct QuickTravelReply
{
    std::uint8_t state = 0;
    std::uint8_t refusal = 0;
    std::uint32_t castMs = 0;
};
std::optional<QuickTravelReply> ParseQuickTravelReply(std::span<const std::uint8_t> payload);
struct FlightReply
{
    std::uint8_t status = 0;
    std::uint8_t refusal = 0;
    std::uint8_t segment = 0;
    std::uint8_t segmentCount = 0;
    std::uint8_t percent = 0;
    std::array<float, 3> point{};
    std::uint16_t heading = 0;
};
std::optional<FlightReply> ParseFlightReply(std::span<const std::uint8_t> payload);

WorldPacket BuildTravelRequest(std::uint8_t action, std::optional<std::uint16_t> destination = std::nullopt);
WorldPacket BuildFlightRequest(std::uint8_t action, std::optional<std::uint16_t> destination = std::nullopt);

// What the travel code asks of its caller after a step.
struct TravelEffects
{
    std::vector<WorldPacket> packets;
    bool saveLists = false;
    std::optional<std::uint32_t> requestAgain; // ask for the destinations again with this target
};

using TravelMapName = std::function<std::u16string(std::uint16_t map)>;

// One queued reply (kind byte first); a malformed one changes nothing.
void ApplyTravelMessage(TravelState& state, PopupMenu& menu, std::array<std::int32_t, 2> anchor,
                        std::span<const std::uint8_t> message, std::uint64_t nowMs, const TravelMapName& mapName);
// After the replies, each frame: the flight's end without updates (not while a map transfer
// runs) and the progress and countdown rows.
void StepTravelTimers(TravelState& state, PopupMenu& menu, std::uint64_t nowMs, bool transferActive);
// A row of a travel menu chosen (value >= 0); control: Ctrl was held.
TravelEffects ChooseTravelRow(TravelState& state, PopupMenu& menu, std::array<std::int32_t, 2> anchor,
                              std::int32_t value, bool control);

// The glide toward the flight's point for one frame: the step to add to the position
// (a tenth of the way at 60 frames a second).
std::array<float, 3> FlightGlideDelta(const std::array<float, 3>& target, const std::array<float, 3>& position,
                                      float seconds);

} // namespace native
