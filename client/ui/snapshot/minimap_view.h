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
