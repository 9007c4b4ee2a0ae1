// The minimap: its record each frame with the relic markers, the held zoom buttons, its buttons
// and drag, the invasion alert and the relic status window with their mouse input and Escape.

#include "client/features/maps/maps_feature.h"

#include "client/audio/game_audio.h"
#include "client/foundation/session_log.h"
#include "client/settings/window_layout.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/world_events.h"
#include "client/world/world_state.h"
#include "platform/clock.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <string>
#include <tuple>

namespace native
{

// The division drops the part below a millisecond: 1,999,999 ns gives 1. The relic status calls
// take their time from here.
std::uint64_t MapsFeature::nowMs() const
{
    return static_cast<std::uint64_t>(context_.nowNanoseconds() / 1'000'000);
}

// Copies what it needs of the shared world state under the lock, then builds the views from the
// copies alone. The zoom is stepped before the view is filled, so the frame shows the zoom it has
// just reached.
void MapsFeature::fillMinimap(UiFrameSnapshot& snapshot)
{
    WorldState* state = context_.worldState();
    // Outside the world the snapshot's minimap is left as it came. Clearing the held button and
    // the step time keeps an old press or a long absence from moving the zoom at the next entry.
    if (!inWorld() || state == nullptr)
    {
        CloseRelicStatus(relicStatus_);
        minimapLeftHeld_ = false;
        minimapStepAt_ = 0;
        return;
    }
    const std::array<std::int32_t, 2> pointer = context_.pointer();
    const auto [width, height] = context_.viewport();
    // The read waits for a real client size, because the first place is measured from the right
    // edge.
    if (!minimapPlaced_ && width > 0 && height > 0)
    {
        // Once a run, on the first world entry: where the player left it, pulled inside a
        // smaller client. Its first place stays unplaced, so that it keeps to the right edge
        // of a client that is resized later.
        const WindowPoint stored = ReadMinimapPosition(context_.configPath(), width, height);
        if (stored != WindowPoint{width - kMinimapSize, 128})
            std::tie(minimap_.x, minimap_.y) = stored;
        // Set even when the stored place was the first place, so the file is not read again on the
        // next frame.
        minimapPlaced_ = true;
    }
    const std::int64_t now = context_.nowNanoseconds();
    // Seconds since the last frame, zero on the first one and at most 0.1: a 16 ms frame gives
    // 0.016, while a two second stall gives 0.1 and cannot make the held zoom jump.
    const float step = minimapStepAt_ == 0 ? 0.0f
                                           : std::clamp(static_cast<float>(now - minimapStepAt_) / 1e9f, 0.0f, 0.1f);
    minimapStepAt_ = now;
    StepMinimapZoom(minimap_, step, minimapLeftHeld_, pointer[0], pointer[1], width);

    std::int32_t map = 0;
    std::uint8_t portal = 0;
    std::uint8_t alertShown = 0;
    std::vector<MinimapRelic> relics;
    std::vector<std::uint8_t> owners;
    {
        std::lock_guard lock(state->mutex);
        map = state->installedMapId;
        // With no portal open the alert is dropped in the shared state itself, so an old flag
        // cannot bring it back when a portal opens later.
        if (state->portalOpenType == 0)
            state->alertShown = 0;
        portal = state->portalOpenType;
        alertShown = state->alertShown;
        for (const auto& [id, relic] : state->relics)
        {
            // Each relic's owner is kept even where its marker kind is empty, so the counts of the
            // status window do not depend on which maps draw markers.
            owners.push_back(relic.state);
            relics.push_back({MapHasNoRelicMarkers(map) ? std::nullopt : RelicMarkerKind(relic.state, map), relic.x,
                              relic.z});
        }
    }
    // The relic status window lives on the relic maps only.
    if (relicStatus_.open && !IsRelicEventKind(static_cast<std::uint32_t>(map)))
    {
        CloseRelicStatus(relicStatus_);
        SessionLogPrintf("world: relic status closed (not a relic map)");
    }

    MinimapView& view = snapshot.minimap;
    view.shown = minimap_.shown;
    std::tie(view.x, view.y) = MinimapOrigin(minimap_, width);
    view.zoom = minimap_.zoom;
    view.mapSize = mapBoard_.mapSize;
    const std::array<float, 3> own = link_.ownPosition();
    view.playerX = own[0];
    view.playerZ = own[2];
    // Folds the heading into the range from minus pi to pi, however often the player has turned:
    // three halves of pi becomes minus one half.
    view.heading = static_cast<float>(std::remainder(link_.heading(), 2.0 * std::numbers::pi));
    view.mouseX = pointer[0];
    view.mouseY = pointer[1];
    view.leftButtonDown = minimapLeftHeld_;
    view.clockOpen = minimap_.clock;
    snapshot.clockShown = minimap_.clock;
    if (minimap_.clock)
    {
        // The clock box shows the server's time; until the realm tells its offset, this machine's.
        const platform::LocalTime server = platform::GetLocalTimeShiftedBy(context_.serverClockOffset());
        view.clockText = ServerClockText(server.month, server.day, server.hour, server.minute);
        snapshot.clockText = view.clockText;
    }
    // The image width is handed on only for a map with a custom size; in the other case the empty
    // value leaves the scale to the map size and the zoom.
    const std::optional<std::int32_t> boardImage =
        mapBoard_.customSize ? std::optional<std::int32_t>(mapBoard_.imageWidth) : std::nullopt;
    view.markers = BuildRelicMarkers({view.x, view.y}, own[0], own[2],
                                     MinimapScale(mapBoard_.mapSize, minimap_.zoom, boardImage), relics);

    const std::uint8_t faction = context_.ownFaction();
    // Runs before the alert's view is built, so the view is made from the state this call leaves.
    // The last argument is true only after a drag, in minimapMouseMove.
    KeepInvasionAlertInLayout(invasionAlert_, link_.hudPositions(), false);
    snapshot.invasionAlert = BuildInvasionAlertView(invasionAlert_, alertShown != 0, portal, faction,
                                                    pointer[0], pointer[1]);
    if (relicStatus_.open)
    {
        // The text may have fewer lines than the summary has rows, so the copy stops at the
        // shorter of the two. The detail comes from the fourth line and needs at least four.
        const std::vector<RelicStatusLine> lines = RelicStatusText(CountRelics(owners, portal), 0);
        RelicSummaryText summary;
        for (std::size_t i = 0; i < summary.rows.size() && i < lines.size(); ++i)
            summary.rows[i] = {lines[i].label, lines[i].value};
        if (lines.size() >= 4)
            summary.detail = lines[3].explanation;
        snapshot.relicStatus = BuildRelicStatusView(relicStatus_, summary, IsPortalOpenForFaction(portal, faction),
                                                    pointer[0], pointer[1], nowMs());
    }
    // The radar gets the same capped step as the zoom.
    updateMapRadar(snapshot, step);
    if (view.shown && !minimapLogged_)
        SessionLogPrintf("world: minimap at %d,%d (zoom %.2f, %zu relic markers)", view.x, view.y, view.zoom,
                         view.markers.size());
    // Following the shown state makes the log line appear once when the minimap comes up, not on
    // each frame.
    minimapLogged_ = view.shown;
}

// Needs a world state: minimapMouseDown has already returned when there is none. The lock ends
// with the inner block, because toggleRelicStatusWindow takes the same mutex again and would hang
// on one that is not recursive.
void MapsFeature::pressInvasionButton()
{
    WorldState* state = context_.worldState();
    std::int32_t map = 0;
    std::uint8_t portal = 0;
    std::optional<std::uint32_t> message;
    {
        std::lock_guard lock(state->mutex);
        map = state->installedMapId;
        portal = state->portalOpenType;
        // With a portal open the alert follows the press; without one it stays hidden and a
        // request to show it is answered with a message.
        const auto [shown, reply] = ChooseRelicReply(state->alertShown, state->alertShown == 0 ? 1 : 0,
                                                     portal != 0 ? 1 : 0, static_cast<std::uint32_t>(map));
        state->alertShown = shown;
        message = reply;
        SessionLogPrintf("world: invasion button (portal %u, alert %s)", portal,
                         state->alertShown != 0 ? "shown" : "hidden");
    }
    if (message)
        link_.addChatLine(31, *message);
    toggleRelicStatusWindow();
}

// Returns true only when the window really changed; a refused toggle makes no sound and no log
// line. The map and portal are copied first so that the lock is not held during the toggle.
bool MapsFeature::toggleRelicStatusWindow()
{
    WorldState* state = context_.worldState();
    if (state == nullptr)
        return false;
    std::int32_t map = 0;
    std::uint8_t portal = 0;
    {
        std::lock_guard lock(state->mutex);
        map = state->installedMapId;
        portal = state->portalOpenType;
    }
    const auto [width, height] = context_.viewport();
    if (!ToggleRelicStatus(relicStatus_, map, portal, width, height, nowMs()))
        return false;
    playSound(kRelicStatusSound);
    SessionLogPrintf("world: relic status %s", relicStatus_.open ? "opened" : "closed");
    return true;
}

// The sound belongs to this path. When fillMinimap closes the window itself, it calls
// CloseRelicStatus directly and stays silent.
bool MapsFeature::closeRelicStatusWindow()
{
    if (!CloseRelicStatus(relicStatus_))
        return false;
    playSound(kRelicStatusSound);
    SessionLogPrintf("world: relic status closed");
    return true;
}

// Offers the press to the relic status window, then the alert, then the minimap. The first to take
// it ends the search, so a window lying over the minimap gets the press.
bool MapsFeature::minimapMouseDown(std::int32_t x, std::int32_t y)
{
    WorldState* state = context_.worldState();
    if (!inWorld() || state == nullptr)
        return false;
    if (PressRelicStatus(relicStatus_, x, y))
        return true;
    bool alertShown = false;
    {
        std::lock_guard lock(state->mutex);
        // The portal is tested too, because the flag may still be set until the next fillMinimap
        // clears it.
        alertShown = state->alertShown != 0 && state->portalOpenType != 0;
    }
    if (PressInvasionAlert(invasionAlert_, alertShown, x, y))
        return true;
    // PressMinimap changes the clock flag itself, so the old value is kept to notice the change
    // for the log.
    const bool clock = minimap_.clock;
    const MinimapPress press = PressMinimap(minimap_, x, y, context_.viewport().first);
    if (clock != minimap_.clock)
    {
        const platform::LocalTime server = platform::GetLocalTimeShiftedBy(context_.serverClockOffset());
        const std::u16string text = ServerClockText(server.month, server.day, server.hour, server.minute);
        SessionLogPrintf("world: minimap clock box %s (server %s)", minimap_.clock ? "opened" : "closed",
                         std::string(text.begin(), text.end()).c_str());
    }
    switch (press)
    {
    case MinimapPress::None:
        return false;
    case MinimapPress::Taken:
        // Only this result starts a hold, which StepMinimapZoom reads on each frame. The presses
        // that open the board or the invasion window start none.
        minimapLeftHeld_ = true;
        return true;
    case MinimapPress::Invasion:
        pressInvasionButton();
        return true;
    case MinimapPress::MapBoard:
        toggleMapBoard();
        return true;
    }
    return false;
}

// All three releases run, whichever of them takes the event, so that none is left in a drag. The
// result is true if one of them had a use for it.
bool MapsFeature::minimapMouseUp(std::int32_t x, std::int32_t y)
{
    WorldState* state = context_.worldState();
    if (!inWorld() || state == nullptr)
        return false;
    minimapLeftHeld_ = false;
    const RelicStatusRelease relic = ReleaseRelicStatus(relicStatus_, x, y);
    if (relic.closed)
    {
        playSound(kRelicStatusSound);
        SessionLogPrintf("world: relic status closed");
    }
    const InvasionAlertRelease alert = ReleaseInvasionAlert(invasionAlert_, x, y);
    if (alert.hide)
    {
        std::lock_guard lock(state->mutex);
        state->alertShown = 0;
        SessionLogPrintf("world: invasion alert hidden");
    }
    const bool dragged = ReleaseMinimap(minimap_);
    if (dragged)
        SessionLogPrintf("world: minimap placed at %d,%d", minimap_.x, minimap_.y);
    return relic.taken || alert.taken || dragged;
}

bool MapsFeature::minimapMouseMove(std::int32_t x, std::int32_t y, bool held)
{
    if (!inWorld() || context_.worldState() == nullptr)
        return false;
    const auto [width, height] = context_.viewport();
    // Ends the hold even when the button was released somewhere that never reached minimapMouseUp.
    if (!held)
        minimapLeftHeld_ = false;
    if (DragRelicStatus(relicStatus_, x, y, width, height))
        return true;
    if (DragInvasionAlert(invasionAlert_, x, y, width, height))
    {
        // Passes true because the player has just moved the alert; the call in fillMinimap passes
        // false.
        KeepInvasionAlertInLayout(invasionAlert_, link_.hudPositions(), true);
        return true;
    }
    return MoveMinimap(minimap_, x, y, held, width, height);
}

void MapsFeature::toggleMinimap()
{
    minimap_.shown = !minimap_.shown;
    // Hiding ends a drag in progress, so the minimap does not follow the pointer when it is shown
    // again.
    if (!minimap_.shown)
        minimap_.dragging = false;
    SessionLogPrintf("world: minimap %s", minimap_.shown ? "shown" : "hidden");
}

} // namespace native
