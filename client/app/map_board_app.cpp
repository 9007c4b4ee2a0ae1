// The map board and the party map inside the application: the shown map's board data taken at
// each new map, the per-frame records, the M key and Escape, the mouse, the pings and the
// board's saved place.

#include "client/app/client_application.h"

#include "client/app/mouse_routing.h"
#include "client/app/world_entry_flow.h"
#include "client/app/world_frame.h"
#include "client/features/chat/command_helpers.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/settings/window_layout.h"
#include "client/ui/front_end_notices.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/raid_roster.h"
#include "client/world/scene_loader_support.h"
#include "client/app/frame_clock.h"
#include "client/world/world_scene.h"
#include "client/world/world_state.h"

#include <cmath>
#include <mutex>
#include <tuple>

namespace native
{

// Builds the data that fillMapBoard hands to ResetMapBoard. Without a scene or its interface
// artwork the record goes back before boardData is set, and the caller tests that flag before it
// uses anything else in the record.
MapBoardRecord WorldEntryFlow::mapBoardRecord() const
{
    MapBoardRecord record;
    if (!scene_ || !scene_->interfaceArtwork)
        return record;
    const WorldInterfaceArtwork& art = *scene_->interfaceArtwork;
    record.boardData = true;
    record.hasBoard = true;
    record.partyMap = true;
    // The board shows the map the scene is of.
    record.boardMapId = installedMap();
    record.mapSize = static_cast<std::int32_t>(art.minimapExtent);
    for (std::size_t i = 0; i < art.worldMapRegions.size(); ++i)
    {
        const WorldMapRegion& r = art.worldMapRegions[i];
        record.regions.push_back(MapRegion{r.country, r.map, r.left, r.top, r.right, r.bottom, r.imageX, r.imageY});
        // A region can be chosen when its map has a picture to show.
        const bool picture = i < art.worldMapTextures.size() && art.worldMapTextures[i][2].has_value();
        // A region without a picture gets a 0 instead of being skipped, so index i names the same
        // region in regions and regionEnabled. The bounds test on worldMapTextures lets that list
        // be shorter than the region list: with 5 regions and 3 texture entries, regions 3 and 4
        // are simply disabled.
        record.regionEnabled.push_back(picture ? 1 : 0);
    }
    return record;
}

// The result is the board's new state, not whether the call was accepted: false means either that
// the board has just closed or that the player is not in the world.
bool ClientApplication::toggleMapBoard()
{
    if (!world_ || !world_->inWorld())
        return false;
    const bool open = ToggleMapBoard(mapBoard_);
    if (audio_)
        audio_->playUiSound(kMapBoardSound, 1.0f);
    SessionLogPrintf("world: map board %s", open ? "opened" : "closed");
    return open;
}

// The sound and the log line follow only when CloseMapBoard reports a change, and the same result
// tells the caller whether the request was used.
bool ClientApplication::closeMapBoard()
{
    if (!CloseMapBoard(mapBoard_))
        return false;
    if (audio_)
        audio_->playUiSound(kMapBoardSound, 1.0f);
    SessionLogPrintf("world: map board closed");
    return true;
}

// Runs once per frame. Board data is refreshed first, then the party map is filled, and the
// board's own view is built last and only while it is open.
void ClientApplication::fillMapBoard(UiFrameSnapshot& snapshot)
{
    if (!world_ || !world_->inWorld())
    {
        // Forgetting the map makes the next entry count as a new map even when its number is the
        // same, so the board is reset and the party map folded again.
        mapBoardMap_.reset();
        partyMapShown_ = false;
        return;
    }
    const WindowRouting& pointer = routing();
    const std::int32_t width = pointer.viewportWidth;
    const std::int32_t height = pointer.viewportHeight;
    // The saved place is read against the viewport size, so reading waits for a frame where both
    // sides are above zero. The flag then keeps later frames from overwriting a place the player
    // has dragged the board to.
    if (!mapBoardPlaced_ && width > 0 && height > 0)
    {
        std::tie(mapBoard_.x, mapBoard_.y) = ReadMapBoardPosition(configPath_, width, height);
        mapBoardPlaced_ = true;
    }
    // A new world entry or map: the board takes the shown map's data.
    const std::uint16_t installed = world_->installedMap();
    bool newMap = false;
    // Starts from the current permission, so a frame without a new map passes it through
    // fillPartyMap unchanged.
    bool partyMapAllowed = partyMap_.allowed;
    if (!mapBoardMap_ || *mapBoardMap_ != installed)
    {
        const MapBoardRecord record = world_->mapBoardRecord();
        // While the artwork is not there, mapBoardMap_ keeps its old value, so the comparison
        // above fails again and the record is asked for on the next frame.
        if (record.boardData)
        {
            ResetMapBoard(mapBoard_, record);
            mapBoardMap_ = installed;
            newMap = true;
            partyMapAllowed = record.partyMap;
            SessionLogPrintf("world: map board holds map %d (size %d, %zu regions)", record.boardMapId, record.mapSize,
                             record.regions.size());
        }
    }
    // Must come after ResetMapBoard, because it reads mapBoard_.mapSize, and before the open test
    // below, because the party map and its pings work while the board is closed.
    fillPartyMap(snapshot, newMap, partyMapAllowed);
    UpdateMapBoardHover(mapBoard_, pointer.pointer[0], pointer.pointer[1]);
    if (!mapBoard_.open)
        return;

    MapBoardFacts facts;
    facts.cursorX = pointer.pointer[0];
    facts.cursorY = pointer.pointer[1];
    // Taken from the press the board itself has recorded, not from the raw mouse button, so a
    // button held down elsewhere does not count.
    facts.leftDown = mapBoard_.pressedButton != 0;
    const std::array<float, 3>& own = world_->position();
    facts.ownX = own[0];
    facts.ownZ = own[2];
    // The heading is in radians, as std::sin and std::cos expect; a heading of 0 gives a sine of 0
    // and a cosine of 1.
    facts.yawSin = std::sin(world_->heading());
    facts.yawCos = std::cos(world_->heading());
    const MessageTable* messages = frontEnd_->messages();
    facts.message = [messages](std::uint32_t id) { return MessageMapText(messages, id); };
    // Cuts the name at its first NUL or at 21 bytes, whichever comes first. A name with a NUL at
    // index 3 keeps 3 bytes; a 30-byte name without one makes find return npos, so the minimum is
    // 21. A shorter name without a NUL is kept whole, since substr stops at the end.
    facts.wideName = [](const std::string& name)
    { return GameTextToWide(std::string_view(name).substr(0, std::min<std::size_t>(name.find('\0'), 21))); };
    if (WorldState* state = world_->worldState())
    {
        // Relics and members are copied under the lock, which ends with this block, so
        // BuildMapBoardView works on the copies without holding up other users of the state.
        std::lock_guard lock(state->mutex);
        facts.currentMap = state->installedMapId;
        for (const auto& [id, relic] : state->relics)
            facts.relics.push_back({relic.state, relic.x, relic.z});
        for (const PartyMember& member : state->party.members)
        {
            // The player's own place is already carried by ownX and ownZ, so the own entry is left
            // out to avoid a second mark for the same character.
            if (static_cast<std::uint32_t>(member.id) == state->ownCharacterId)
                continue;
            facts.members.push_back({static_cast<std::uint32_t>(member.id), member.name, member.map, member.x, member.z});
        }
    }
    snapshot.mapBoard = BuildMapBoardView(mapBoard_, facts);
}

// A true result means the board has used the event. Outside the world it uses none.
bool ClientApplication::mapBoardInput(InputCall which, const InputArgs& args)
{
    if (!world_ || !world_->inWorld())
        return false;
    switch (which)
    {
    case InputCall::mapBoardMouseDown:
    {
        // The radar filter's button and panel lie on and beside the board.
        if (radarFilterPress(args.x, args.y))
            return true;
        MapBoardClickFacts facts;
        facts.gameMaster = world_->gmPlayer();
        facts.faction = world_->ownFaction();
        WorldState* state = world_->worldState();
        // Records whether there is a world state, which is what the move request below is queued
        // on.
        facts.canMove = state != nullptr;
        if (state != nullptr)
        {
            std::lock_guard lock(state->mutex);
            facts.currentMap = state->installedMapId;
        }
        // ClickMapBoard may switch the mode, so the old value is kept to log only a real change.
        const bool wasRegionMode = mapBoard_.regionMode;
        const MapBoardClick click = ClickMapBoard(mapBoard_, facts, args.x, args.y);
        if (click.gmMove)
        {
            // Uses the map number copied into the facts before the click was judged, so the
            // request names the same map that the clicked point was worked out for.
            QueueWorldPacket(state, BuildGmMapMoveRequest(click.gmMove->first, click.gmMove->second,
                                                          static_cast<std::uint16_t>(facts.currentMap)));
            SessionLogPrintf("world: map board move asked to %.1f, %.1f", click.gmMove->first, click.gmMove->second);
        }
        if (wasRegionMode != mapBoard_.regionMode)
            SessionLogPrintf("world: map board shows the %s map", mapBoard_.regionMode ? "region" : "local");
        return click.taken;
    }
    case InputCall::mapBoardMouseUp:
    {
        const bool wasRegionMode = mapBoard_.regionMode;
        // The release can close the board or switch its mode. A close has already happened inside
        // ReleaseMapBoard, so only the sound and the log line are left to do here.
        const MapBoardRelease release = ReleaseMapBoard(mapBoard_, args.x, args.y);
        if (release.closed)
        {
            if (audio_)
                audio_->playUiSound(kMapBoardSound, 1.0f);
            SessionLogPrintf("world: map board closed");
        }
        if (wasRegionMode != mapBoard_.regionMode)
            SessionLogPrintf("world: map board shows the %s map", mapBoard_.regionMode ? "region" : "local");
        return release.taken;
    }
    // Moves are not used here because fillMapBoard updates the hover from the pointer each frame.
    case InputCall::mapBoardMouseMove:
        return false;
    case InputCall::mapBoardRightDown:
    {
        const bool taken = RightClickMapBoard(mapBoard_, args.x, args.y);
        if (taken)
            SessionLogPrintf("world: map board shows the %s map", mapBoard_.regionMode ? "region" : "local");
        return taken;
    }
    default:
        return false;
    }
}

// Locks the state's mutex itself, so it must be called with that mutex released. Without a world
// state it returns the roles as constructed.
PartyMapRoles ClientApplication::partyMapRoles() const
{
    PartyMapRoles roles;
    WorldState* state = world_ ? world_->worldState() : nullptr;
    if (state == nullptr)
        return roles;
    std::lock_guard lock(state->mutex);
    roles.inUnion = state->raidRoster.active != 0;
    // Being in a union counts as being in a group even when the party flag is not set.
    roles.inGroup = state->party.inParty || roles.inUnion;
    // A negative own role becomes 2 before the cast, which would otherwise turn -1 into
    // 4294967295. Roles of 0 and above pass through as they are.
    roles.unionRole = state->raidRoster.ownRole < 0 ? 2u : static_cast<std::uint32_t>(state->raidRoster.ownRole);
    roles.ownId = state->ownCharacterId;
    roles.partyLeaderId = state->party.leaderId;
    return roles;
}

// Called by fillMapBoard on each frame in the world. It takes over the waiting ping notices,
// gathers the group's places and builds the view.
void ClientApplication::fillPartyMap(UiFrameSnapshot& snapshot, bool newMap, bool allowed)
{
    if (newMap)
    {
        // Folded at each entry and map; the pings belong to the old map.
        partyMap_.expanded = false;
        partyMap_.tabPressed = false;
        partyMap_.pings.clear();
        partyMap_.active.clear();
    }
    // Stored because the next frame's fillMapBoard starts from this value when the map has not
    // changed.
    partyMap_.allowed = allowed;
    WorldState* state = world_->worldState();
    if (state == nullptr)
        return;
    const WindowRouting& pointer = routing();
    PartyMapFacts facts;
    std::vector<RaidNotice> pings;
    {
        std::lock_guard lock(state->mutex);
        // Copying and clearing under one lock means each notice is handled once and none that
        // arrives in between is lost. The sounds and log lines follow after the lock is released.
        pings.assign(state->raidNotices.begin(), state->raidNotices.end());
        state->raidNotices.clear();
        facts.currentMap = state->installedMapId;
        const std::uint32_t leader = state->party.leaderId;
        for (const PartyMember& member : state->party.members)
            facts.members.push_back({static_cast<std::uint32_t>(member.id), member.map, member.x, member.z,
                                     static_cast<std::uint32_t>(member.id) == leader ? 1 : 0});
        // Union members are added after the party members. The last field marks the rank: 1 for
        // the leader, 2 for the sub-leader, 0 for the rest; the party loop above uses only 1 and
        // 0. Unlike the board's list, the player's own entry is not left out.
        if (state->raidRoster.active != 0)
            for (const auto& [slot, member] : state->raidRoster.roster)
            {
                const std::uint32_t id = static_cast<std::uint32_t>(member.id);
                facts.members.push_back({id, member.map, member.x, member.z,
                                         id == state->raidRoster.leaderId      ? 1
                                         : id == state->raidRoster.subLeaderId ? 2
                                                                               : 0});
            }
    }
    // Called after the locked block has ended, since partyMapRoles locks the same mutex.
    facts.roles = partyMapRoles();
    // Nanoseconds divided by 1,000,000 give milliseconds. The 32-bit value wraps after about 49.7
    // days of clock time. One reading serves both adding and pulsing, so the pings of a frame
    // share the same time.
    const std::uint32_t nowMs = static_cast<std::uint32_t>(MonotonicNanoseconds() / 1'000'000);
    for (const RaidNotice& ping : pings)
    {
        AddPartyMapPing(partyMap_, static_cast<std::int32_t>(ping.a), static_cast<std::int32_t>(ping.b),
                        static_cast<std::int32_t>(ping.c), nowMs);
        if (audio_)
            audio_->playUiSound(kPartyMapPingSound, 1.0f);
        SessionLogPrintf("party: map ping at %u,%u (kind %u)", ping.a, ping.b, ping.c);
    }
    // Pings pulse only while the panel is allowed, expanded and the player is in a group.
    // Otherwise the active ones are dropped, so none stays lit on a hidden map, while the pings
    // list itself is not cleared here.
    const bool shown = partyMap_.allowed && partyMap_.expanded && facts.roles.inGroup;
    if (shown)
        PulsePartyMapPings(partyMap_, nowMs);
    else
        partyMap_.active.clear();

    const std::int32_t width = pointer.viewportWidth;
    const std::int32_t height = pointer.viewportHeight;
    facts.mapSize = static_cast<float>(mapBoard_.mapSize);
    const std::array<float, 3>& own = world_->position();
    facts.ownX = own[0];
    facts.ownZ = own[2];
    facts.yawSin = std::sin(world_->heading());
    facts.yawCos = std::cos(world_->heading());
    facts.cursorX = pointer.pointer[0];
    facts.cursorY = pointer.pointer[1];
    // Worked out with the same arguments as in partyMapInput, so clicks are tested against the
    // rectangles that were drawn. Change both together.
    const WindowPoint origin = ClampedSheetPosition(hudPositions_, kPartyMapDock, PartyMapDefaultOrigin(width, height),
                                                    kPartyMapWidth, kPartyMapHeight, width, height);
    snapshot.partyMap = BuildPartyMapView(partyMap_, facts, PartyMapRects(partyMap_.expanded, origin, width, height));
    // Compares with the last frame, so the line is logged when the map appears and not on each
    // frame.
    if (snapshot.partyMap.open && !partyMapShown_)
        SessionLogPrintf("party: party map shown (%s), its tab at %d,%d", partyMap_.expanded ? "open" : "folded",
                         snapshot.partyMap.tab.x, snapshot.partyMap.tab.y);
    partyMapShown_ = snapshot.partyMap.open;
}

// The layout is rebuilt from the current viewport and saved place before each event is judged, so
// it follows a resize or a drag at once.
bool ClientApplication::partyMapInput(InputCall which, const InputArgs& args)
{
    if (!world_ || !world_->inWorld() || world_->worldState() == nullptr)
        return false;
    const WindowRouting& pointer = routing();
    const std::int32_t width = pointer.viewportWidth;
    const std::int32_t height = pointer.viewportHeight;
    const WindowPoint origin = ClampedSheetPosition(hudPositions_, kPartyMapDock, PartyMapDefaultOrigin(width, height),
                                                    kPartyMapWidth, kPartyMapHeight, width, height);
    const PartyMapLayout rects = PartyMapRects(partyMap_.expanded, origin, width, height);
    switch (which)
    {
    case InputCall::unionPartyBarMouseDown:
    {
        // ClickPartyMapTab fills this when the press starts a drag; a press can be taken without
        // one.
        std::optional<std::pair<std::int32_t, std::int32_t>> dragFrom;
        const PartyMapLayout expanded = PartyMapRects(true, origin, width, height);
        const bool taken = ClickPartyMapTab(partyMap_, partyMapRoles(), rects, expanded, args.x, args.y, dragFrom);
        if (dragFrom)
        {
            // The grab is taken from the expanded panel's place, saved or not.
            HudDockEntry& entry = hudPositions_.docks[kPartyMapDock];
            // The place must be written before BeginDockDrag, which is handed the positions, the
            // dock's index, the cursor and the size, but no origin of its own.
            entry.x = dragFrom->first;
            entry.y = dragFrom->second;
            BeginDockDrag(hudPositions_, static_cast<std::uint8_t>(kPartyMapDock), args.x, args.y, kPartyMapWidth,
                          kPartyMapHeight);
        }
        return taken;
    }
    case InputCall::unionPartyBarMouseUp:
    {
        const bool wasExpanded = partyMap_.expanded;
        const bool taken = ReleasePartyMapTab(partyMap_, rects, args.x, args.y);
        if (wasExpanded != partyMap_.expanded)
        {
            // The rects above were made before the release and describe the former state, so the
            // layout is made again to log where the map now lies.
            const PartyMapLayout now = PartyMapRects(partyMap_.expanded, origin, width, height);
            SessionLogPrintf("party: party map %s, its map at %d,%d", partyMap_.expanded ? "opened" : "folded",
                             now.map.x, now.map.y);
        }
        return taken;
    }
    case InputCall::unionPartyBarRightDown:
    {
        bool taken = false;
        // The ping and taken are separate results: a press may be used up without giving a point
        // to send.
        if (const auto ping = PingPartyMap(partyMap_, partyMapRoles(), rects, args.x, args.y, taken))
        {
            QueueWorldPacket(world_->worldState(), BuildMapBoardPointRequest((*ping)[0], (*ping)[1], (*ping)[2]));
            SessionLogPrintf("party: map ping asked at %u,%u", (*ping)[0], (*ping)[1]);
        }
        return taken;
    }
    case InputCall::dragHudSheet:
        return DragDockWindow(hudPositions_, args.x, args.y, args.flag, width, height);
    case InputCall::endHudSheetDrags:
        return endDockDrag();
    default:
        return false;
    }
}

// Does nothing until fillMapBoard has read the saved place, since saving earlier would replace it
// with the board's starting values. The viewport must be above zero because the place is stored
// along with its size.
void ClientApplication::saveMapBoardPosition()
{
    const WindowRouting& state = routing();
    if (mapBoardPlaced_ && state.viewportWidth > 0 && state.viewportHeight > 0)
        SaveMapBoardPosition(configPath_, state.viewportWidth, state.viewportHeight, {mapBoard_.x, mapBoard_.y});
}

} // namespace native
