#pragma once
// Map-wide events besides moving actors: the relics of the two factions and the invasion
// portal of the map, notices given as message ids, the own character's blessing gauges and the
// relic window's status lines. The readers answer a malformed payload with nothing (the
// receive worker then drops the frame); "exact" readers also refuse bytes left over.

#include "client/net/frames.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace native
{

struct KillStatusTable;

// One relic of the map: its faction code (0-2) or portal code (100-103) and where the map
// board draws it.
struct RelicState
{
    std::uint8_t state = 0;
    float x = 0.0f, z = 0.0f;

    bool operator==(const RelicState&) const = default;
};
using RelicMap = std::map<std::uint32_t, RelicState>;

// Applies 0x2101 (the whole list; the first entry of an id wins) or 0x2102 (one relic's state).
// Throws "Unexpected portal packet opcode" for any other opcode.
void UpdateRelicMap(RelicMap& relics, const WorldPacket& packet);

struct BlessingFrame
{
    std::uint16_t opcode = 0;
    std::uint8_t index = 0;
    std::uint32_t value = 0;
    std::uint32_t remainingMs = 0; // 0x0211 only

    bool operator==(const BlessingFrame&) const = default;
};

struct EventList
{
    std::uint8_t a = 0, b = 0;
    std::uint16_t c = 0;
    std::vector<std::uint16_t> entries;
};

// Throws "Not an original Vedezud' Azavezuv frame" for another opcode.
BlessingFrame ParseBlessingFrame(const WorldPacket& packet);
bool IsBlessingFrameOpcode(std::uint16_t opcode);
bool IsDebuffFrameOpcode(std::uint16_t opcode);
// Updates the relic map and answers the portal open type (0-3) for a relic-event notice kind.
std::uint8_t ApplyRelicEvent(RelicMap& relics, const WorldPacket& packet, std::uint32_t noticeKind);
std::optional<std::array<std::uint8_t, 4>> ParseRelicNotice(const WorldPacket& packet);
std::optional<std::uint16_t> ParsePortalNotice(const WorldPacket& packet);
std::optional<std::uint16_t> ParseNoticeId(const WorldPacket& packet);
std::optional<EventList> ParseEventList(const WorldPacket& packet);
std::optional<std::pair<std::uint32_t, std::array<std::uint8_t, 4>>>
ParsePlayerEventPair(const WorldPacket& packet);
std::optional<std::array<std::uint8_t, 4>> ParseEventPair(const WorldPacket& packet);

bool IsRelicEventKind(std::uint32_t noticeKind);
std::uint16_t ChooseBroadcastOpcode(std::uint32_t noticeKind);
bool MatchesAudience(std::uint8_t audienceKind, std::uint8_t value);

struct RelicCounts
{
    // Codes 0, 1, 2, 100, 101, 102, 103 and any other code.
    std::array<std::uint32_t, 8> counts{};
    std::uint8_t portalStatus = 0; // 0 nothing listed, 1 closed, 2-4 open
};
RelicCounts CountRelics(const std::vector<std::uint8_t>& codes, std::uint8_t portalOpenType);

struct RelicStatusLine
{
    std::string label;
    std::string value;
    std::string explanation;

    bool operator==(const RelicStatusLine&) const = default;
};
std::vector<RelicStatusLine> RelicStatusText(const RelicCounts& counts, std::uint32_t windowId);

std::uint8_t NoticeAlpha(float fraction);
float NoticeFade(float seconds);
std::optional<std::pair<std::uint16_t, std::uint8_t>>
ChooseRelicMessage(std::array<std::uint8_t, 2> state, std::uint8_t flag, std::uint32_t kind);
std::pair<std::uint8_t, std::optional<std::uint16_t>> ChooseRelicReply(std::uint8_t current,
                                                                       std::uint8_t show,
                                                                       std::uint8_t overrideFlag,
                                                                       std::uint32_t noticeKind);
float CountdownStep(float& timer, float dt);

// The own character's two blessing gauges. `limits` are the kill-status top thresholds of the
// two gauges.
struct BlessingGauge
{
    std::array<std::uint32_t, 2> values{};
    std::array<std::uint32_t, 2> remainingMs{};
    float pulse = 0.0f;
    float flash = 0.0f;

    // True when a gauge has just filled (the HUD announces it).
    bool apply(const BlessingFrame& frame, const std::array<std::uint32_t, 2>& limits);
    float step(std::uint8_t index, std::uint32_t elapsedMs, float dt);
    std::pair<float, float> progress(std::uint8_t index, const std::array<std::uint32_t, 2>& limits);
    std::vector<std::uint32_t> activeBonuses(std::uint8_t index, const KillStatusTable& table) const;
};

} // namespace native
