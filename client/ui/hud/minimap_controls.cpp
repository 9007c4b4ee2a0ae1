/*
 * Turns mouse input into changes of three pieces of state: the minimap, the invasion alert and the
 * relic status window, and builds what the frame draws from them. A press records the grab point
 * inside the window, a move or drag call subtracts it from the pointer and clamps the result to
 * the screen, and a release clears the flags. Close boxes act on the release, so a press slid off
 * the box is cancelled. The marker builders at the end share the factor from MinimapScale, and a
 * factor of 0 gives an empty list.
 */
#include "client/ui/hud/minimap_controls.h"

#include "client/foundation/game_text.h"
#include "client/ui/hud/hud_positions.h"
#include "client/world/world_events.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

namespace native
{

// Every field is padded to at least two digits, so 3, 7, 9, 5 gives "03.07 09:05". The values are
// not checked against a calendar.
std::u16string ServerClockText(std::uint16_t month, std::uint16_t day, std::uint16_t hour,
                               std::uint16_t minute)
{
    // Four 16-bit values take at most five digits each, 23 characters with the separators, so the
    // text fits with its terminator. A longer format needs a larger buffer, because snprintf
    // returns the full length even when it cuts the text, and that length bounds the copy below.
    char buffer[32];
    const int n =
        std::snprintf(buffer, sizeof buffer, "%02u.%02u %02u:%02u", static_cast<unsigned>(month),
                      static_cast<unsigned>(day), static_cast<unsigned>(hour), static_cast<unsigned>(minute));
    return n > 0 ? std::u16string(buffer, buffer + n) : std::u16string();
}
namespace
{

// Top left corner of a button relative to the minimap's origin; the side is kMinimapButtonSize for
// all of them.
struct Square
{
    std::int32_t x, y;
};

Square ButtonSquare(MinimapButton button)
{
    switch (button)
    {
    case MinimapButton::ZoomDown:
        return {118, 9};
    case MinimapButton::ZoomUp:
        return {134, 27};
    case MinimapButton::MapBoard:
        return {130, 108};
    case MinimapButton::Invasion:
        return {1, 108};
    // Both clock buttons share this square, since one box opens and closes the clock.
    default:
        return {115, 126};
    }
}

// Corner = point - grab, kept so that the whole window stays on screen.
std::int32_t KeepInside(std::int32_t value, std::int32_t size, std::int32_t screen)
{
    // The outer max wins when the screen is smaller than the window: the corner then stays at 0
    // instead of going negative.
    return std::max(0, std::min(value, screen - size));
}

} // namespace

// The default place is worked out anew from the current width on each call, so an unplaced minimap
// follows a resize. The stored y is ignored while x is negative.
std::pair<std::int32_t, std::int32_t> MinimapOrigin(const MinimapState& state, std::int32_t uiWidth)
{
    if (state.x < 0)
        return {uiWidth - kMinimapSize, 128};
    return {state.x, state.y};
}

bool MinimapButtonAt(MinimapButton button, std::int32_t x, std::int32_t y)
{
    const Square s = ButtonSquare(button);
    return x >= s.x && x <= s.x + kMinimapButtonSize && y >= s.y && y <= s.y + kMinimapButtonSize;
}

// Tests the buttons that the caller must act on first, then the clock box, then the drag area. The
// zoom buttons are not tested here; StepMinimapZoom polls them while the mouse button is held.
MinimapPress PressMinimap(MinimapState& state, std::int32_t x, std::int32_t y, std::int32_t uiWidth)
{
    if (!state.shown)
        return MinimapPress::None;
    const auto [ox, oy] = MinimapOrigin(state, uiWidth);
    const std::int32_t dx = x - ox;
    const std::int32_t dy = y - oy;
    if (MinimapButtonAt(MinimapButton::Invasion, dx, dy))
        return MinimapPress::Invasion;
    // This square overlaps the clock square at x 130 to 137 and y 126 to 130. The test order gives
    // that corner to the map board, and the early return keeps the clock unchanged.
    if (MinimapButtonAt(MinimapButton::MapBoard, dx, dy))
        return MinimapPress::MapBoard;
    const bool clock = MinimapButtonAt(MinimapButton::ClockOpen, dx, dy);
    if (clock)
        state.clock = !state.clock;
    if (dx < 0 || dy < 0 || dx > kMinimapDragArea || dy > kMinimapDragArea)
        return clock ? MinimapPress::Taken : MinimapPress::None;
    // A second press without a release keeps the first grab point, so the minimap does not jump.
    if (!state.dragging)
    {
        state.dragging = true;
        state.grabX = dx;
        state.grabY = dy;
    }
    // Writing the origin back turns the default place into an explicit one, which MoveMinimap then
    // changes. From here on the minimap no longer follows the screen width.
    state.x = ox;
    state.y = oy;
    return MinimapPress::Taken;
}

bool MoveMinimap(MinimapState& state, std::int32_t x, std::int32_t y, bool leftDown, std::int32_t uiWidth,
                 std::int32_t uiHeight)
{
    // Checked before the move, so a release that never reached ReleaseMinimap still ends the drag
    // here.
    if (!leftDown)
        state.dragging = false;
    if (!state.dragging)
        return false;
    // The clamp uses the 150 pixel drag area and not the 256 pixel size, so on a 1280 wide screen
    // x can reach 1130. KeepInside never answers below 0, so a drag cannot bring back the negative
    // x that means the default place.
    state.x = KeepInside(x - state.grabX, kMinimapDragArea, uiWidth);
    state.y = KeepInside(y - state.grabY, kMinimapDragArea, uiHeight);
    return true;
}

bool ReleaseMinimap(MinimapState& state)
{
    const bool was = state.dragging;
    state.dragging = false;
    return was;
}

// The zoom moves by one unit per second of holding, so going from 1.0 to either limit takes half a
// second. A lower zoom value enlarges the map, because MinimapScale divides by it.
void StepMinimapZoom(MinimapState& state, float seconds, bool leftDown, std::int32_t mouseX, std::int32_t mouseY,
                     std::int32_t uiWidth)
{
    if (!state.shown || !leftDown)
        return;
    const auto [ox, oy] = MinimapOrigin(state, uiWidth);
    const std::int32_t dx = mouseX - ox;
    const std::int32_t dy = mouseY - oy;
    if (dx < 0 || dy < 0 || dx > kMinimapSize || dy > kMinimapSize)
        return;
    // The two zoom squares overlap at x 134 to 140 and y 27 to 31; the first test wins there.
    if (MinimapButtonAt(MinimapButton::ZoomDown, dx, dy))
        state.zoom = std::max(kMinimapZoomLeast, state.zoom - seconds);
    else if (MinimapButtonAt(MinimapButton::ZoomUp, dx, dy))
        state.zoom = std::min(kMinimapZoomMost, state.zoom + seconds);
}

bool IsPortalOpenForFaction(std::uint8_t portalState, std::uint8_t factionCode)
{
    // State 0 and states above 3 are closed to both factions.
    return portalState == 3 || (portalState == 1 && factionCode == 1) || (portalState == 2 && factionCode == 0);
}

bool PressInvasionAlert(InvasionAlertState& alert, bool shown, std::int32_t x, std::int32_t y)
{
    if (!shown)
        return false;
    const std::int32_t dx = x - alert.x;
    const std::int32_t dy = y - alert.y;
    // The close box comes before the body test for two reasons: a press on it must not start a
    // drag, and its last column, 124, already lies outside the body, whose right edge is excluded.
    // The same bounds appear in the release and in the view and must change together.
    if (dx >= 108 && dx <= 124 && dy >= 3 && dy <= 19)
    {
        alert.closePressed = true;
        return true;
    }
    if (!IsOverInvasionAlert(alert, x, y))
        return false;
    alert.dragging = true;
    alert.grabX = dx;
    alert.grabY = dy;
    return true;
}

InvasionAlertRelease ReleaseInvasionAlert(InvasionAlertState& alert, std::int32_t x, std::int32_t y)
{
    InvasionAlertRelease out;
    if (alert.dragging)
    {
        alert.dragging = false;
        out.taken = true;
    }
    // A press sets either the drag or the close flag, so a release that only ends a drag leaves
    // here with hide still false.
    if (!alert.closePressed)
        return out;
    alert.closePressed = false;
    const std::int32_t dx = x - alert.x;
    const std::int32_t dy = y - alert.y;
    out.taken = true;
    out.hide = dx >= 108 && dx <= 124 && dy >= 3 && dy <= 19;
    return out;
}

bool DragInvasionAlert(InvasionAlertState& alert, std::int32_t x, std::int32_t y, std::int32_t uiWidth,
                       std::int32_t uiHeight)
{
    if (!alert.dragging)
        return false;
    alert.x = KeepInside(x - alert.grabX, kInvasionAlertWidth, uiWidth);
    alert.y = KeepInside(y - alert.grabY, kInvasionAlertHeight, uiHeight);
    return true;
}

// Call it with `moved` after a successful DragInvasionAlert. Without that write the entry keeps
// the old place, and the next call after the drag would pull the alert back to it.
void KeepInvasionAlertInLayout(InvasionAlertState& alert, HudWindowPositions& places, bool moved)
{
    WindowPoint& entry = places.sheets[kAttackAlert].position;
    if (moved)
        entry = {alert.x, alert.y};
    else if (places.loaded && !alert.dragging)
        std::tie(alert.x, alert.y) = entry;
}

bool IsOverInvasionAlert(const InvasionAlertState& alert, std::int32_t x, std::int32_t y)
{
    return x >= alert.x && x < alert.x + kInvasionAlertWidth && y >= alert.y && y < alert.y + kInvasionAlertHeight;
}

InvasionAlertView BuildInvasionAlertView(const InvasionAlertState& alert, bool shown, std::uint8_t portalState,
                                         std::uint8_t factionCode, std::int32_t mouseX, std::int32_t mouseY)
{
    InvasionAlertView view;
    view.shown = shown && portalState != 0;
    view.x = alert.x;
    view.y = alert.y;
    view.portalState = portalState;
    view.hover = IsOverInvasionAlert(alert, mouseX, mouseY);
    const std::int32_t dx = mouseX - alert.x;
    const std::int32_t dy = mouseY - alert.y;
    const bool overClose = dx >= 108 && dx <= 124 && dy >= 3 && dy <= 19;
    // 2 is pressed with the pointer on the box, 1 is only hovered, 0 is neither. A pressed box
    // looks idle again while the pointer is away from it, which matches the release that would not
    // hide the alert.
    view.closeState = overClose ? (alert.closePressed ? 2 : 1) : 0;
    view.openForFaction = IsPortalOpenForFaction(portalState, factionCode);
    return view;
}

// Closing is tried first and has no conditions, so an open window can be closed on any map and in
// any portal state.
bool ToggleRelicStatus(RelicStatusState& status, std::int32_t map, std::uint8_t portalState, std::int32_t uiWidth,
                       std::int32_t uiHeight, std::uint64_t nowMs)
{
    if (status.open)
    {
        status.open = false;
        status.dragging = false;
        status.closePressed = false;
        return true;
    }
    if (!IsRelicEventKind(static_cast<std::uint32_t>(map)) || portalState != 0)
        return false;
    status.open = true;
    status.openedAtMs = nowMs;
    // Only the first opening centres: on 1280 x 720 that is (490, 252). Closing keeps `placed` and
    // the position, so later openings reuse them.
    if (!status.placed)
    {
        status.x = (uiWidth - kRelicStatusWidth) / 2;
        status.y = (uiHeight - kRelicStatusHeight) / 2;
        status.placed = true;
    }
    // The screen may have shrunk since the last opening: a stored x of 1200 on a 1280 wide screen
    // becomes 980.
    status.x = status.x + kRelicStatusWidth > uiWidth ? uiWidth - kRelicStatusWidth : std::max(0, status.x);
    status.y = status.y + kRelicStatusHeight > uiHeight ? uiHeight - kRelicStatusHeight : std::max(0, status.y);
    return true;
}

bool CloseRelicStatus(RelicStatusState& status)
{
    if (!status.open)
        return false;
    // Both press flags go with the window, so a reopened one does not carry on an old drag or
    // close press.
    status.open = false;
    status.dragging = false;
    status.closePressed = false;
    return true;
}

namespace
{
// Shared by press and release, so both use the same box, edges included.
bool OnRelicClose(const RelicStatusState& status, std::int32_t x, std::int32_t y)
{
    const std::int32_t dx = x - status.x;
    const std::int32_t dy = y - status.y;
    return dx >= 266 && dx <= 287 && dy >= 11 && dy <= 32;
}
} // namespace

bool PressRelicStatus(RelicStatusState& status, std::int32_t x, std::int32_t y)
{
    if (!status.open)
        return false;
    const std::int32_t dx = x - status.x;
    const std::int32_t dy = y - status.y;
    if (dx < 0 || dy < 0 || dx >= kRelicStatusWidth || dy >= kRelicStatusHeight)
        return false;
    if (OnRelicClose(status, x, y))
    {
        status.closePressed = true;
        return true;
    }
    status.dragging = true;
    status.grabX = dx;
    status.grabY = dy;
    return true;
}

RelicStatusRelease ReleaseRelicStatus(RelicStatusState& status, std::int32_t x, std::int32_t y)
{
    RelicStatusRelease out;
    if (!status.open)
        return out;
    // Must be read before the flags are cleared below.
    out.taken = status.dragging || status.closePressed;
    status.dragging = false;
    if (status.closePressed)
    {
        status.closePressed = false;
        if (OnRelicClose(status, x, y))
        {
            CloseRelicStatus(status);
            out.closed = true;
        }
    }
    return out;
}

bool DragRelicStatus(RelicStatusState& status, std::int32_t x, std::int32_t y, std::int32_t uiWidth,
                     std::int32_t uiHeight)
{
    if (!status.open || !status.dragging)
        return false;
    const std::int32_t nx = x - status.grabX;
    const std::int32_t ny = y - status.grabY;
    status.x = nx + kRelicStatusWidth > uiWidth ? uiWidth - kRelicStatusWidth : std::max(0, nx);
    status.y = ny + kRelicStatusHeight > uiHeight ? uiHeight - kRelicStatusHeight : std::max(0, ny);
    return true;
}

RelicStatusView BuildRelicStatusView(const RelicStatusState& status, const RelicSummaryText& summary,
                                     bool forPlayer, std::int32_t mouseX, std::int32_t mouseY, std::uint64_t nowMs)
{
    RelicStatusView view;
    if (!status.open)
        return view;
    view.visible = true;
    view.position = {status.x, status.y};
    view.mouse = {mouseX, mouseY};
    // A clock reading before the opening time counts as 0; the unsigned subtraction would
    // otherwise wrap to a huge value. The cap on the next line also makes the narrowing to 32 bits
    // lossless.
    const std::uint64_t elapsed = nowMs >= status.openedAtMs ? nowMs - status.openedAtMs : 0;
    view.openedMs = static_cast<std::uint32_t>(std::min<std::uint64_t>(elapsed, kRelicStatusMaxMs));
    view.closePressed = status.closePressed;
    // Indexes both arrays by the view's row count, so the view may not have more rows than the
    // summary's four.
    for (std::size_t i = 0; i < view.rows.size(); ++i)
        view.rows[i] = {Utf8ToWideText(summary.rows[i].first), Utf8ToWideText(summary.rows[i].second)};
    view.detail = Utf8ToWideText(summary.detail);
    view.forPlayer = forPlayer;
    return view;
}

std::vector<MinimapMarker> BuildRelicMarkers(std::pair<std::int32_t, std::int32_t> origin, float ownX, float ownZ,
                                             float scale, const std::vector<MinimapRelic>& relics)
{
    std::vector<MinimapMarker> markers;
    if (scale <= 0.0f)
        return markers;
    for (const MinimapRelic& relic : relics)
    {
        // Tests whether a kind is present, not its value: kind 0 is a valid marker.
        if (!relic.kind)
            continue;
        // The offset is rounded before the distance test, so 54.4 pixels becomes 54 and is kept,
        // while 54.5 becomes 55 and is dropped.
        const float dx = std::round((relic.x - ownX) * scale);
        const float dz = std::round((relic.z - ownZ) * scale);
        if (std::sqrt(dx * dx + dz * dz) >= 55.0f)
            continue;
        // World z grows upwards on the minimap and screen y grows downwards, hence the minus sign.
        markers.push_back({origin.first + 54 + static_cast<std::int32_t>(dx),
                           origin.second + 62 - static_cast<std::int32_t>(dz), *relic.kind, 0});
    }
    return markers;
}

std::vector<MinimapMarker> BuildQuestNpcMarkers(std::pair<std::int32_t, std::int32_t> origin, float ownX, float ownZ,
                                                float scale, const std::vector<MinimapQuestNpc>& npcs)
{
    std::vector<MinimapMarker> markers;
    if (scale <= 0.0f)
        return markers;
    for (const MinimapQuestNpc& npc : npcs)
    {
        // Only these two marks are drawn. The mark goes into the marker's last value, which
        // BuildRelicMarkers leaves at 0.
        if (npc.mark != 1 && npc.mark != 2)
            continue;
        const float dx = std::round((npc.x - ownX) * scale);
        const float dz = std::round((npc.z - ownZ) * scale);
        if (std::sqrt(dx * dx + dz * dz) >= 60.0f)
            continue;
        markers.push_back({origin.first + 62 + static_cast<std::int32_t>(dx),
                           origin.second + 70 - static_cast<std::int32_t>(dz), 0, npc.mark});
    }
    return markers;
}

float MinimapScale(std::int32_t mapSize, float zoom, std::optional<std::int32_t> boardImageSize)
{
    if (mapSize <= 0)
        return 0.0f;
    // With a board image the zoom has no effect: a 256 pixel image over a map of 512 gives 0.5 at
    // any zoom.
    if (boardImageSize)
        return static_cast<float>(*boardImageSize) / static_cast<float>(mapSize);
    // The lower bound keeps the division away from 0. Zoom 1 on a map of 1024 gives 0.5 pixels per
    // world unit.
    return 512.0f / std::max(zoom, kMinimapZoomLeast) / static_cast<float>(mapSize);
}

} // namespace native
