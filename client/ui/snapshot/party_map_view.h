#pragma once
// The party map as the frame shows it: the fold tab, the 192 x 192 map area with the other
// members' dots, the player's point and heading and the pulsing pings. Positions are absolute
// interface pixels; an `open` of false draws nothing.

#include <cstdint>
#include <vector>

namespace native
{

struct PartyMapRectView
{
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PartyMapRectView&) const = default;
};

struct PartyMapMarkerView
{
    std::int32_t kind = 0; // 1 the leader, 2 the union party's sub-leader, 0 another member
    std::int32_t x = 0, y = 0;
    bool operator==(const PartyMapMarkerView&) const = default;
};

struct PartyMapPingView
{
    std::int32_t x = 0, y = 0; // relative to the map area
    float phase = 0.0f;        // 0..1 of the pulse
    bool operator==(const PartyMapPingView&) const = default;
};

struct PartyMapView
{
    bool open = false;
    bool expanded = false;
    PartyMapRectView panel, tab, map;
    std::int32_t tabHover = 0; // 1 over the tab, 2 over it while pressed
    std::vector<PartyMapMarkerView> markers;
    std::int32_t ownX = 0, ownY = 0;
    bool ownValid = false;
    float heading = 0.0f;
    std::vector<PartyMapPingView> pings;
};

} // namespace native
