#pragma once
// The map board as the frame shows it: the board's state, its header buttons, the title and the
// markers placed on its image (own arrow, relics, party members) or, in region mode, the marker
// of the player's region. Positions are absolute interface pixels; an `open` of false draws
// nothing.

#include "client/ui/snapshot/minimap_view.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace native
{

// A region of the country overview: its country, the map it shows (-1 none), its clickable
// rectangle relative to the image origin and where its own picture sits.
struct MapRegion
{
    std::int32_t country = 0;
    std::int32_t mapNum = 0;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::int32_t imageX = 0, imageY = 0;

    bool operator==(const MapRegion&) const = default;
};

struct MapRelicMarker
{
    std::int32_t x = 0, y = 0;
    std::int32_t kind = 0; // 0..2 the owner's obelisk, 3 a portal

    bool operator==(const MapRelicMarker&) const = default;
};

struct MapMemberMarker
{
    std::int32_t x = 0, y = 0;
    std::u16string name;
    std::uint64_t nameLength = 0; // bytes of the narrow name
    bool hovered = false;
};

// The pieces of the board's state the drawing reads.
struct MapBoardViewState
{
    bool open = false;
    std::int32_t x = 0, y = 0;
    bool folded = false;
    bool regionMode = false;
    std::int32_t hoveredRegion = -1;
    std::int32_t selectedRegion = -1;
    bool notice = false;
    std::int32_t pressedButton = 0;
};

struct MapBoardView
{
    bool open = false;
    MapBoardViewState state;
    std::array<std::int32_t, 4> buttonState{}; // buttons 1..4: 0 idle or hidden, 1 hovered, 2 pressed
    std::array<bool, 4> buttonShown{};
    std::u16string title;
    bool markersShown = false;
    bool ownValid = false;
    std::int32_t ownX = 0, ownY = 0;
    float heading = 0.0f;
    std::vector<MapRelicMarker> relics;
    std::vector<MapMemberMarker> members;
    std::int32_t hereX = 0, hereY = 0;
    bool hereValid = false;
    std::int32_t cursorX = 0, cursorY = 0;
    // The regions in view (region mode), with their image offsets, for the hover pictures.
    std::vector<MapRegion> regions;
    std::int32_t boardMapId = 0;
    // The radar layer: its markers, the tooltip of the one under the mouse and the filter.
    std::vector<RadarScreenMarker> radarMarkers;
    RadarTooltip radarTooltip;
    RadarFilterView radarFilter;
};

} // namespace native
