#pragma once
// The minimap, the invasion alert and the relic status window as the frame shows them. The
// application fills the records from its own state and the world state; the drawing reads
// nothing else. Positions are absolute interface pixels.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace native
{

struct MinimapMarker
{
    std::int32_t x = 0, y = 0; // top-left of the marker picture
    std::int32_t relicKind = 0; // 0..2 an owner's obelisk, 3 a portal (relic markers)
    std::int32_t questMark = 0; // 0 a relic, 1 a new quest offered, 2 a quest ready to hand in

    bool operator==(const MinimapMarker&) const = default;
};

// A radar marker placed for the frame: its centre, its category (0..10) and its fade.
struct RadarScreenMarker
{
    std::int32_t x = 0, y = 0;
    std::uint8_t category = 0;
    float alpha = 1.0f;
    std::uint32_t markerIndex = 0; // the entry of the radar's marker list

    bool operator==(const RadarScreenMarker&) const = default;
};

// The tooltip of the radar marker under the mouse.
struct RadarTooltip
{
    bool shown = false;
    std::int32_t x = 0, y = 0; // the mouse
    std::u16string name;
    std::u16string detail;

    bool operator==(const RadarTooltip&) const = default;
};

// The map board's radar filter: its button and the sliding window of the nine layers.
struct RadarFilterView
{
    std::int32_t radarX = 0, radarY = 0; // the map board's origin
    std::int32_t mouseX = -1, mouseY = -1;
    bool buttonShown = false;
    bool mouseHeld = false;
    bool windowOpen = false;
    float openAmount = 0.0f; // eased, 0..1
    std::int32_t windowX = 0, windowY = 0;
    std::int32_t slideDirection = 1; // 1 right of the board, -1 left of it
    std::array<bool, 9> filters{};
    bool spawnDataAvailable = false;
};

struct MinimapView
{
    bool shown = false;
    std::int32_t x = 0, y = 0; // the minimap's origin
    float zoom = 1.0f;
    std::int32_t mapSize = 0; // world units per picture edge; 0 none
    float playerX = 0.0f, playerZ = 0.0f;
    float heading = 0.0f;
    std::int32_t mouseX = -1, mouseY = -1;
    bool leftButtonDown = false;
    bool clockOpen = false;
    std::u16string clockText; // "%m.%d %H:%M" while the clock box is open
    std::vector<MinimapMarker> markers;
    std::vector<RadarScreenMarker> radarMarkers;
    RadarTooltip radarTooltip;
};

struct InvasionAlertView
{
    bool shown = false;
    std::int32_t x = 0, y = 0;
    std::uint8_t portalState = 0;
    bool hover = false;
    std::int32_t closeState = 0; // 0 normal, 1 under the mouse, 2 pressed
    bool openForFaction = false;
};

struct RelicStatusView
{
    bool visible = false;
    std::array<std::int32_t, 2> position{};
    std::array<std::int32_t, 2> mouse{-1, -1};
    std::uint32_t openedMs = 0; // 0..60000
    bool closePressed = false;
    std::array<std::pair<std::u16string, std::u16string>, 4> rows;
    std::u16string detail;
    bool forPlayer = false;
};

} // namespace native
