#pragma once
// The party map: a small square map docked at the right edge that shows where the other members
// of the party or union party stand on the current map, the player's point and heading, and the
// pings members place on it with the right button. It folds to a 28 x 84 tab; its place is the
// PARTYMAP dock entry.

#include "client/ui/snapshot/party_map_view.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace native
{

inline constexpr std::size_t kPartyMapDock = 5;
inline constexpr std::int32_t kPartyMapWidth = 227;
inline constexpr std::int32_t kPartyMapHeight = 192;
inline constexpr std::int32_t kPartyMapSide = 192;
inline constexpr std::int32_t kPartyMapPingSound = 14;
inline constexpr std::uint32_t kPartyMapPingLifeMs = 5000;
inline constexpr std::uint32_t kPartyMapPulseMs = 1800;

struct PartyMapPing
{
    std::int32_t x = 0, y = 0, kind = 0;
    float phase = 0.0f;
    std::uint32_t lastMs = 0, endMs = 0;
};

struct PartyMapState
{
    bool allowed = false;
    bool expanded = false;
    bool tabPressed = false;
    std::vector<PartyMapPing> pings;
    std::vector<PartyMapPingView> active;
};

struct PartyMapLayout
{
    PartyMapRectView panel, tab, map;
};
// The layout of the fold state in a W x H interface before the saved place moves it.
PartyMapLayout PartyMapLayoutFor(bool expanded, std::int32_t width, std::int32_t height);
// The rectangles of the fold state moved by the dock's place (`origin`, clamped with the expanded
// size) less the expanded panel's own origin.
PartyMapLayout PartyMapRects(bool expanded, std::pair<std::int32_t, std::int32_t> origin, std::int32_t width,
                             std::int32_t height);
// The default dock place: the expanded panel's origin.
std::pair<std::int32_t, std::int32_t> PartyMapDefaultOrigin(std::int32_t width, std::int32_t height);

// A world point on the 192-pixel map (0 stays 0 on each axis).
std::pair<float, float> MapPoint192(float worldX, float worldZ, float mapSize);

// What the player is in the party and union party, read under the world state's mutex.
struct PartyMapRoles
{
    bool inGroup = false;   // in a party or a union party
    bool inUnion = false;
    std::uint32_t unionRole = 0; // 0 leader, 1 sub-leader, 2 member
    std::uint32_t ownId = 0;
    std::uint32_t partyLeaderId = 0;
};

// Left press: on the tab arms the fold; on the panel (true) it may start the dock drag
// (`dragFrom` gets the expanded panel's origin to grab from).
bool ClickPartyMapTab(PartyMapState& map, const PartyMapRoles& roles, const PartyMapLayout& rects,
                      const PartyMapLayout& expanded, std::int32_t x, std::int32_t y,
                      std::optional<std::pair<std::int32_t, std::int32_t>>& dragFrom);
// Left release: a press on the tab released on it folds or unfolds the map.
bool ReleasePartyMapTab(PartyMapState& map, const PartyMapLayout& rects, std::int32_t x, std::int32_t y);
// Whether the ping limit lets the player ping now.
bool PartyMapPingAllowed(const PartyMapState& map, const PartyMapRoles& roles);
// Right press on the expanded map: the ping request's payload (x, y relative to the map area,
// the kind) when allowed; taken is set when the click is the map's.
std::optional<std::array<std::uint32_t, 3>> PingPartyMap(const PartyMapState& map, const PartyMapRoles& roles,
                                                         const PartyMapLayout& rects, std::int32_t x, std::int32_t y,
                                                         bool& taken);
// A ping the server relays: kept 5 s.
void AddPartyMapPing(PartyMapState& map, std::int32_t x, std::int32_t y, std::int32_t kind, std::uint32_t nowMs);
// Drops the pings whose time is over and lists the others, each pulse advanced.
void PulsePartyMapPings(PartyMapState& map, std::uint32_t nowMs);

struct PartyMapMember
{
    std::uint32_t id = 0;
    std::int32_t map = 0;
    float x = 0.0f, z = 0.0f;
    std::int32_t kind = 0; // 1 leader, 2 sub-leader, 0 other
};
struct PartyMapFacts
{
    PartyMapRoles roles;
    std::int32_t currentMap = 0;
    float mapSize = 0.0f;
    float ownX = 0.0f, ownZ = 0.0f;
    float yawSin = 0.0f, yawCos = 1.0f;
    std::vector<PartyMapMember> members; // party first, then the union party's, others only
    std::int32_t cursorX = 0, cursorY = 0;
};
PartyMapView BuildPartyMapView(const PartyMapState& map, const PartyMapFacts& facts, const PartyMapLayout& rects);

} // namespace native
