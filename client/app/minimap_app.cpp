// The minimap inside the application: its record each frame with the relic markers, the held
// zoom buttons, its buttons and drag, the invasion alert and the relic status window with their
// mouse input and Escape.

#include "client/app/client_application.h"

#include "client/app/mouse_routing.h"

#include "client/app/frame_clock.h"
#include "client/app/world_entry_flow.h"
#include "client/audio/game_audio.h"
#include "client/foundation/session_log.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/world_events.h"
#include "client/world/world_state.h"
#include "platform/clock.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <tuple>

namespace native
{
namespace
{

// Whole milliseconds, with the rest cut off: 2,500,000 ns gives 2. The clock is monotonic, so
// differences between two readings are not upset by a change of the system time.
std::uint64_t NowMs()
{
    return static_cast<std::uint64_t>(MonotonicNanoseconds() / 1'000'000);
}

} // namespace

// Runs once per frame: it steps the held zoom, copies what it needs from the world state, then
// fills the minimap, the alert and the relic status window from those copies.
void ClientApplication::fillMinimap(UiFrameSnapshot& snapshot)
{
    WorldState* state = world_ ? world_->worldState() : nullptr;
    if (!world_ || !world_->inWorld() || state == nullptr)
    {
        // Leaving the world ends a held button and sets the step time to 0, so the next entry
        // starts with a zero step and not with the time spent outside.
        CloseRelicStatus(relicStatus_);
        minimapLeftHeld_ = false;
        minimapStepAt_ = 0;
        return;
    }
    const WindowRouting& pointer = routing();
    const std::int32_t width = pointer.viewportWidth;
    const std::int64_t now = MonotonicNanoseconds();
    // Seconds since the last frame, 0 on the first one and at most 0.1. A gap of 16,000,000 ns
    // gives 0.016; a stall of 2 seconds gives 0.1, so a held zoom button does not jump after it.
    const float step = minimapStepAt_ == 0 ? 0.0f
                                           : std::clamp(static_cast<float>(now - minimapStepAt_) / 1e9f, 0.0f, 0.1f);
    minimapStepAt_ = now;
    StepMinimapZoom(minimap_, step, minimapLeftHeld_, pointer.pointer[0], pointer.pointer[1], width);

    std::int32_t map = 0;
    std::uint8_t portal = 0;
    std::uint8_t alertShown = 0;
    std::vector<MinimapRelic> relics;
    std::vector<std::uint8_t> owners;
    {
        std::lock_guard lock(state->mutex);
        map = state->installedMapId;
        // Without an open portal the alert is switched off in the state itself, so an old request
        // does not bring it back when a portal opens later.
        if (state->portalOpenType == 0)
            state->alertShown = 0;
        portal = state->portalOpenType;
        alertShown = state->alertShown;
        // The clock box shows the server's time; until the realm tells its offset, this machine's.
        if (state->serverClockKnown)
            minimapClockOffset_ = state->serverClockOffset;
        // A relic is listed even on a map without markers, with an empty kind. The owners list
        // therefore stays complete for CountRelics, whatever the minimap draws.
        for (const auto& [id, relic] : state->relics)
        {
            owners.push_back(relic.state);
            relics.push_back({MapHasNoRelicMarkers(map) ? std::nullopt : RelicMarkerKind(relic.state, map), relic.x,
                              relic.z});
        }
    }
    // The relic status window lives on the relic maps only.
    if (relicStatus_.open && !IsRelicEventKind(static_cast<std::uint32_t>(map)))
    {
        // Closed without the sound that closeRelicStatusWindow plays, as the map change and not
        // the player has caused it.
        CloseRelicStatus(relicStatus_);
        SessionLogPrintf("world: relic status closed (not a relic map)");
    }

    MinimapView& view = snapshot.minimap;
    view.shown = minimap_.shown;
    std::tie(view.x, view.y) = MinimapOrigin(minimap_, width);
    view.zoom = minimap_.zoom;
    view.mapSize = mapBoard_.mapSize;
    const std::array<float, 3>& own = world_->position();
    view.playerX = own[0];
    view.playerZ = own[2];
    // Brings the heading into the range from -pi to pi, however far it has turned: 3/2 pi, about
    // 4.712, becomes about -1.571.
    view.heading = static_cast<float>(std::remainder(world_->heading(), 2.0 * std::numbers::pi));
    view.mouseX = pointer.pointer[0];
    view.mouseY = pointer.pointer[1];
    view.leftButtonDown = minimapLeftHeld_;
    view.clockOpen = minimap_.clock;
    snapshot.clockShown = minimap_.clock;
    if (minimap_.clock)
    {
        // The offset keeps its last known value when the state does not know the server's clock,
        // so the box still has a time to show.
        const platform::LocalTime server = platform::GetLocalTimeShiftedBy(minimapClockOffset_);
        view.clockText = ServerClockText(server.month, server.day, server.hour, server.minute);
        snapshot.clockText = view.clockText;
    }
    // The board picture's width goes into the scale only for a board of custom size; otherwise the
    // empty value leaves the choice to MinimapScale.
    const std::optional<std::int32_t> boardImage =
        mapBoard_.customSize ? std::optional<std::int32_t>(mapBoard_.imageWidth) : std::nullopt;
    view.markers = BuildRelicMarkers({view.x, view.y}, own[0], own[2],
                                     MinimapScale(mapBoard_.mapSize, minimap_.zoom, boardImage), relics);

    const std::uint8_t faction = world_->ownFaction();
    snapshot.invasionAlert = BuildInvasionAlertView(invasionAlert_, alertShown != 0, portal, faction,
                                                    pointer.pointer[0], pointer.pointer[1]);
    if (relicStatus_.open)
    {
        const std::vector<RelicStatusLine> lines = RelicStatusText(CountRelics(owners, portal), 0);
        RelicSummaryText summary;
        // Stops at the shorter of the two lists, so missing lines leave their rows as constructed.
        for (std::size_t i = 0; i < summary.rows.size() && i < lines.size(); ++i)
            summary.rows[i] = {lines[i].label, lines[i].value};
        // The detail comes from the fourth line, index 3, so at least four lines are needed before
        // it is read.
        if (lines.size() >= 4)
            summary.detail = lines[3].explanation;
        snapshot.relicStatus = BuildRelicStatusView(relicStatus_, summary, IsPortalOpenForFaction(portal, faction),
                                                    pointer.pointer[0], pointer.pointer[1], NowMs());
    }
    // Gets the same limited step as the zoom, so a stall does not make the radar jump either.
    updateMapRadar(snapshot, step);
    if (view.shown && !minimapLogged_)
        SessionLogPrintf("world: minimap at %d,%d (zoom %.2f, %zu relic markers)", view.x, view.y, view.zoom,
                         view.markers.size());
    // Remembering the shown state logs the minimap once each time it appears.
    minimapLogged_ = view.shown;
}

// Needs a world and its state, which minimapInput has checked before calling. The press does two
// things: it switches the alert and then toggles the relic status window.
void ClientApplication::pressInvasionButton()
{
    WorldState* state = world_->worldState();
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
        // The request passed above is the opposite of the current value: 0 asks for 1, and
        // anything else asks for 0. Reading and writing back under one lock keeps another thread
        // from changing the value in between.
        state->alertShown = shown;
        message = reply;
        SessionLogPrintf("world: invasion button (portal %u, alert %s)", portal,
                         state->alertShown != 0 ? "shown" : "hidden");
    }
    // The reply is carried out of the locked block so that the chat line is added with the mutex
    // released.
    if (message)
        world_->addChatLine(31, *message);
    // Has to stay outside the block above, because it locks the same mutex. It runs whether or not
    // a message was given.
    toggleRelicStatusWindow();
}

// True means the window changed, either way; relicStatus_.open tells which. False means there is
// no world state or ToggleRelicStatus refused, and then there is no sound.
bool ClientApplication::toggleRelicStatusWindow()
{
    WorldState* state = world_ ? world_->worldState() : nullptr;
    if (state == nullptr)
        return false;
    std::int32_t map = 0;
    std::uint8_t portal = 0;
    {
        std::lock_guard lock(state->mutex);
        map = state->installedMapId;
        portal = state->portalOpenType;
    }
    const WindowRouting& pointer = routing();
    if (!ToggleRelicStatus(relicStatus_, map, portal, pointer.viewportWidth, pointer.viewportHeight, NowMs()))
        return false;
    if (audio_)
        audio_->playUiSound(kRelicStatusSound, 1.0f);
    SessionLogPrintf("world: relic status %s", relicStatus_.open ? "opened" : "closed");
    return true;
}

// Returns false without a sound when CloseRelicStatus had nothing to close, so the caller can pass
// the key on.
bool ClientApplication::closeRelicStatusWindow()
{
    if (!CloseRelicStatus(relicStatus_))
        return false;
    if (audio_)
        audio_->playUiSound(kRelicStatusSound, 1.0f);
    SessionLogPrintf("world: relic status closed");
    return true;
}

// The windows over the minimap are asked first, then the minimap itself, and the first one to take
// a press or a drag ends the search. Releases are different and go to all three.
bool ClientApplication::minimapInput(InputCall which, const InputArgs& args)
{
    WorldState* state = world_ ? world_->worldState() : nullptr;
    if (!world_ || !world_->inWorld() || state == nullptr)
        return false;
    const WindowRouting& pointer = routing();
    const std::int32_t width = pointer.viewportWidth;
    const std::int32_t height = pointer.viewportHeight;
    switch (which)
    {
    case InputCall::minimapMouseDown:
    {
        if (PressRelicStatus(relicStatus_, args.x, args.y))
            return true;
        bool alertShown = false;
        {
            std::lock_guard lock(state->mutex);
            // The portal is tested as well because fillMinimap clears alertShown only once per
            // frame, and a press may come before that.
            alertShown = state->alertShown != 0 && state->portalOpenType != 0;
        }
        if (PressInvasionAlert(invasionAlert_, alertShown, args.x, args.y))
            return true;
        // PressMinimap may flip the clock box, so the old value is kept to log only a real change.
        const bool clock = minimap_.clock;
        const MinimapPress press = PressMinimap(minimap_, args.x, args.y, width);
        if (clock != minimap_.clock)
        {
            const platform::LocalTime server = platform::GetLocalTimeShiftedBy(minimapClockOffset_);
            const std::u16string text = ServerClockText(server.month, server.day, server.hour, server.minute);
            SessionLogPrintf("world: minimap clock box %s (server %s)", minimap_.clock ? "opened" : "closed",
                             std::string(text.begin(), text.end()).c_str());
        }
        switch (press)
        {
        case MinimapPress::None:
            return false;
        case MinimapPress::Taken:
            // The press only marks the button as held; the zooming happens in fillMinimap, through
            // StepMinimapZoom, for as long as the mark stays.
            minimapLeftHeld_ = true;
            return true;
        case MinimapPress::Invasion:
            pressInvasionButton();
            return true;
        case MinimapPress::MapBoard:
            // The result is ignored because it tells open from closed, and the press is used in
            // both cases.
            toggleMapBoard();
            return true;
        }
        return false;
    }
    case InputCall::minimapMouseUp:
    {
        // Cleared before anything else, so the zoom stops wherever the pointer is when the button
        // comes up.
        minimapLeftHeld_ = false;
        // There is no early return among the three releases: each part must end its own press or
        // drag, or it would keep following the pointer. Their results are joined at the end.
        const RelicStatusRelease relic = ReleaseRelicStatus(relicStatus_, args.x, args.y);
        if (relic.closed)
        {
            if (audio_)
                audio_->playUiSound(kRelicStatusSound, 1.0f);
            SessionLogPrintf("world: relic status closed");
        }
        const InvasionAlertRelease alert = ReleaseInvasionAlert(invasionAlert_, args.x, args.y);
        if (alert.hide)
        {
            std::lock_guard lock(state->mutex);
            // Written to the state, which fillMinimap reads, so the alert is gone from the next
            // frame on.
            state->alertShown = 0;
            SessionLogPrintf("world: invasion alert hidden");
        }
        const bool dragged = ReleaseMinimap(minimap_);
        if (dragged)
            SessionLogPrintf("world: minimap placed at %d,%d", minimap_.x, minimap_.y);
        return relic.taken || alert.taken || dragged;
    }
    case InputCall::minimapMouseMove:
    {
        // A move with the flag unset also ends the hold, so a mouse-up that never arrived does not
        // leave the zoom running.
        if (!args.flag)
            minimapLeftHeld_ = false;
        if (DragRelicStatus(relicStatus_, args.x, args.y, width, height))
            return true;
        if (DragInvasionAlert(invasionAlert_, args.x, args.y, width, height))
            return true;
        return MoveMinimap(minimap_, args.x, args.y, args.flag, width, height);
    }
    default:
        return false;
    }
}

} // namespace native
