#pragma once
// The group's map markers: ground points, hostile targets and friendly players that party and
// union party leaders mark for their members. Two groups of three slots; the server relays
// each accepted change to the group, and the receive worker applies the relayed ones from the
// player or a member of the player's party or union party.

#include "client/net/frames.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace native
{

struct MapMarker
{
    std::uint32_t placerId = 0;
    std::uint16_t mapId = 0;
    std::uint8_t anchor = 0; // 0 ground, 1 player, 2 monster
    std::uint32_t entityId = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool active = false;

    bool operator==(const MapMarker&) const = default;
};

inline constexpr std::size_t kMapMarkerGroups = 2;
inline constexpr std::size_t kMapMarkerSlots = 3;

// Marker 3g + s is group g, slot s.
struct MapMarkerTable
{
    std::array<MapMarker, kMapMarkerGroups * kMapMarkerSlots> markers{};

    MapMarker& at(std::uint8_t group, std::uint8_t slot) { return markers[group * kMapMarkerSlots + slot]; }
    const MapMarker& at(std::uint8_t group, std::uint8_t slot) const { return markers[group * kMapMarkerSlots + slot]; }
};

struct MapMarkerUpdate
{
    std::uint8_t action = 0; // 1 set, 2 clear one, 3 clear a group
    std::uint8_t group = 0;  // 0 or 1
    std::uint8_t slot = 0;   // 0 ground, 1 hostile target, 2 friendly player
    std::uint16_t mapId = 0;
    std::uint8_t anchor = 0;
    std::uint32_t entityId = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    bool operator==(const MapMarkerUpdate&) const = default;
};

struct MapMarkerNotice
{
    std::uint32_t placerId = 0;
    MapMarkerUpdate update;
};

// What the player is in the party and union party, read under the world state's mutex.
struct MarkerRoles
{
    bool inUnion = false;
    bool unionLeader = false;
    bool unionSubLeader = false;
    bool inParty = false;
    bool partyLeader = false;
};

inline constexpr std::uint16_t kOpcodeMapMarkerRequest = 0xFE70;
inline constexpr std::uint16_t kOpcodeMapMarkerNotice = 0xFE71;
inline constexpr float kMapMarkerCoordinateLimit = 4096.0f;

bool IsValidMarkerUpdate(const MapMarkerUpdate& update);
// A repeated placement (same marker, map and anchor; the same entity, or a ground point within
// 1.5 units) becomes the removal of that marker.
MapMarkerUpdate MarkerToggleOff(const MapMarkerTable& table, const MapMarkerUpdate& update);
// 22, 3 or 2 bytes for actions 1, 2 and 3.
std::vector<std::uint8_t> WriteMapMarkerRequest(const MapMarkerUpdate& update);
WorldPacket BuildMapMarkerRequest(const MapMarkerUpdate& update);
// None for a frame that is not a well-formed, valid notice.
std::optional<MapMarkerNotice> ParseMapMarkerNotice(const WorldPacket& packet);
// Invalid updates change nothing.
void ApplyMapMarker(MapMarkerTable& table, std::uint32_t placerId, const MapMarkerUpdate& update);
bool MarkerOnEntity(const MapMarkerTable& table, std::uint8_t anchor, std::uint32_t entityId, std::uint16_t mapId);
// The group the player may mark in: union leader 0, sub-leader 1, party leader 0, alone the
// given group; none for a plain member.
std::optional<std::uint8_t> MarkerGroupForRoles(const MarkerRoles& roles, std::uint8_t aloneGroup);
bool MarkerVisibleToPlayer(std::uint32_t playerId, std::uint8_t group, std::uint32_t placerId,
                           const MarkerRoles& roles, bool otherwise);

} // namespace native
