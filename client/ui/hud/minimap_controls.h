#pragma once
// The minimap's own controls and the two relic windows around it: the minimap's drag, zoom,
// clock box and buttons, the small invasion alert shown while a portal stands open, and the
// relic status window that sums up the relics and the portal on the relic maps. Plain state
// and functions; the application plays the sounds, sends nothing and fills the frame records.

#include "client/ui/snapshot/minimap_view.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace native
{

struct HudWindowPositions;

inline constexpr std::int32_t kMinimapSize = 256;
inline constexpr std::int32_t kMinimapDragArea = 150;
inline constexpr std::int32_t kMinimapButtonSize = 22;
inline constexpr float kMinimapZoomLeast = 0.5f;
inline constexpr float kMinimapZoomMost = 1.5f;
inline constexpr std::int32_t kInvasionAlertWidth = 124;
inline constexpr std::int32_t kInvasionAlertHeight = 78;
inline constexpr std::int32_t kRelicStatusWidth = 300;
inline constexpr std::int32_t kRelicStatusHeight = 216;
inline constexpr std::uint32_t kRelicStatusSound = 1;
inline constexpr std::uint32_t kRelicStatusMaxMs = 60000;

// The minimap's buttons, numbered as the frame draws them.
enum class MinimapButton : std::int32_t
{
    ZoomDown = 0,
    ZoomUp = 1,
    MapBoard = 2,
    Invasion = 3,
    ClockClose = 4,
    ClockOpen = 5,
};

struct MinimapState
{
    bool shown = true;
    std::int32_t x = -1, y = -1; // a negative x: the default place
    bool dragging = false;
    std::int32_t grabX = 0, grabY = 0;
    float zoom = 1.0f;
    bool clock = false; // the server clock box opens with its "T" button
};

// The server clock box's text, "%m.%d %H:%M" of a local time.
std::u16string ServerClockText(std::uint16_t month, std::uint16_t day, std::uint16_t hour,
                               std::uint16_t minute);

// (width - 256, 128) until the minimap is placed.
std::pair<std::int32_t, std::int32_t> MinimapOrigin(const MinimapState& state, std::int32_t uiWidth);
// Whether the point (relative to the minimap's origin) lies on the button's 22 x 22 square,
// right and bottom edges included.
bool MinimapButtonAt(MinimapButton button, std::int32_t x, std::int32_t y);

enum class MinimapPress : std::uint8_t
{
    None,
    Taken,
    Invasion, // the caller toggles the alert and the relic status window
    MapBoard, // the caller toggles the map board
};
// A left press (only while shown). The clock box and the drag are handled here.
MinimapPress PressMinimap(MinimapState& state, std::int32_t x, std::int32_t y, std::int32_t uiWidth);
// Ends the drag with the button up; while dragging keeps the origin in 0 .. screen - 150.
bool MoveMinimap(MinimapState& state, std::int32_t x, std::int32_t y, bool leftDown, std::int32_t uiWidth,
                 std::int32_t uiHeight);
// Answers and clears the drag.
bool ReleaseMinimap(MinimapState& state);
// Each frame: a held zoom button moves the zoom by the time step within 0.5 .. 1.5.
void StepMinimapZoom(MinimapState& state, float seconds, bool leftDown, std::int32_t mouseX, std::int32_t mouseY,
                     std::int32_t uiWidth);

// State 3, or 1 for faction code 1, or 2 for faction code 0.
bool IsPortalOpenForFaction(std::uint8_t portalState, std::uint8_t factionCode);

struct InvasionAlertState
{
    std::int32_t x = 400, y = 200;
    bool dragging = false;
    std::int32_t grabX = 0, grabY = 0;
    bool closePressed = false;
};
// Only while shown: the close box presses, the rest starts the drag.
bool PressInvasionAlert(InvasionAlertState& alert, bool shown, std::int32_t x, std::int32_t y);
struct InvasionAlertRelease
{
    bool taken = false;
    bool hide = false; // released on the close box
};
InvasionAlertRelease ReleaseInvasionAlert(InvasionAlertState& alert, std::int32_t x, std::int32_t y);
bool DragInvasionAlert(InvasionAlertState& alert, std::int32_t x, std::int32_t y, std::int32_t uiWidth,
                       std::int32_t uiHeight);
bool IsOverInvasionAlert(const InvasionAlertState& alert, std::int32_t x, std::int32_t y);
// The alert's place is the layout's attack alert entry: once the layout was read the alert
// stands there (unless it is being dragged), and a drag (`moved`) moves the entry with it, which
// the shutdown saves.
void KeepInvasionAlertInLayout(InvasionAlertState& alert, HudWindowPositions& places, bool moved);
InvasionAlertView BuildInvasionAlertView(const InvasionAlertState& alert, bool shown, std::uint8_t portalState,
                                         std::uint8_t factionCode, std::int32_t mouseX, std::int32_t mouseY);

struct RelicStatusState
{
    bool open = false;
    bool placed = false;
    std::int32_t x = 0, y = 0;
    bool dragging = false;
    bool closePressed = false;
    std::int32_t grabX = 0, grabY = 0;
    std::uint64_t openedAtMs = 0;
};
// Answers whether it changed (the caller plays kRelicStatusSound). It opens only on a relic map
// with no portal open; the first opening centres it, every opening keeps it on screen.
bool ToggleRelicStatus(RelicStatusState& status, std::int32_t map, std::uint8_t portalState, std::int32_t uiWidth,
                       std::int32_t uiHeight, std::uint64_t nowMs);
bool CloseRelicStatus(RelicStatusState& status); // true when it was open
bool PressRelicStatus(RelicStatusState& status, std::int32_t x, std::int32_t y);
struct RelicStatusRelease
{
    bool taken = false;
    bool closed = false; // the close box: play kRelicStatusSound
};
RelicStatusRelease ReleaseRelicStatus(RelicStatusState& status, std::int32_t x, std::int32_t y);
bool DragRelicStatus(RelicStatusState& status, std::int32_t x, std::int32_t y, std::int32_t uiWidth,
                     std::int32_t uiHeight);

// The summary the view shows: four (label, value) rows and the sentence (as the relic summary
// gives them, in UTF-8).
struct RelicSummaryText
{
    std::array<std::pair<std::string, std::string>, 4> rows;
    std::string detail;
};
RelicStatusView BuildRelicStatusView(const RelicStatusState& status, const RelicSummaryText& summary,
                                     bool forPlayer, std::int32_t mouseX, std::int32_t mouseY, std::uint64_t nowMs);

// The markers of the relics near the player. `scale` turns world units into minimap pixels;
// `kinds` are the relics' marker kinds (none: skipped) with their world places.
struct MinimapRelic
{
    std::optional<std::int32_t> kind;
    float x = 0.0f, z = 0.0f;
};
std::vector<MinimapMarker> BuildRelicMarkers(std::pair<std::int32_t, std::int32_t> origin, float ownX, float ownZ,
                                             float scale, const std::vector<MinimapRelic>& relics);
// The quest givers near the player: `mark` 1 a new quest offered, 2 a quest ready to hand in
// (others skipped), within 60 minimap pixels.
struct MinimapQuestNpc
{
    std::int32_t mark = 0;
    float x = 0.0f, z = 0.0f;
};
std::vector<MinimapMarker> BuildQuestNpcMarkers(std::pair<std::int32_t, std::int32_t> origin, float ownX, float ownZ,
                                                float scale, const std::vector<MinimapQuestNpc>& npcs);
// World units to minimap pixels: the board image's size over the map size on maps with a picture
// of their own size, else 512 / zoom over it; 0 without a map size.
float MinimapScale(std::int32_t mapSize, float zoom, std::optional<std::int32_t> boardImageSize);

} // namespace native
