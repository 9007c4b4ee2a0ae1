// The map board and the party map: the shown map's board data taken at each new map, the
// per-frame records, the M key and Escape, the mouse, the pings and the board's saved place.

#include "client/features/maps/maps_feature.h"

#include "client/audio/game_audio.h"
#include "client/features/chat/command_helpers.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/settings/window_layout.h"
#include "client/ui/front_end_flow.h"
#include "client/ui/front_end_notices.h"
#include "client/ui/hud/hud_positions.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/raid_roster.h"
#include "client/world/world_state.h"

#include <cmath>
#include <mutex>
#include <tuple>

namespace native
{

// The gate most of the handlers below ask first: outside the world they leave the event untaken
// and change nothing.
bool MapsFeature::inWorld() { return context_.inWorld(); }

void MapsFeature::playSound(std::uint32_t sound)
{
    if (GameAudio* audio = context_.audio())
        audio->playUiSound(sound, 1.0f);
}

// Closes both windows through the free functions, so unlike closeMapBoard this plays no sound and
// writes no log line.
void MapsFeature::enterWorld()
{
    CloseMapBoard(mapBoard_);
    CloseRelicStatus(relicStatus_);
}

// Answers the board's new state, so false means either that it was just closed or that the
// character is not in the world.
bool MapsFeature::toggleMapBoard()
{
    if (!inWorld())
        return false;
    const bool open = ToggleMapBoard(mapBoard_);
    playSound(kMapBoardSound);
    SessionLogPrintf("world: map board %s", open ? "opened" : "closed");
    return open;
}

bool MapsFeature::closeMapBoard()
{
    // False means there was nothing to close; the sound and the log line then stay out.
    if (!CloseMapBoard(mapBoard_))
        return false;
    playSound(kMapBoardSound);
    SessionLogPrintf("world: map board closed");
    return true;
}

// Runs in a fixed order: place the board once, take a new map's data, fill the party map, update
// the hover, and only then build the view, which a closed board skips.
void MapsFeature::fillMapBoard(UiFrameSnapshot& snapshot)
{
    if (!inWorld())
    {
        // Forgetting the map makes the next entry count as a new map even when it is the same one,
        // so the board data is taken afresh and the party map folds again.
        mapBoardMap_.reset();
        partyMapShown_ = false;
        return;
    }
    const std::array<std::int32_t, 2> pointer = context_.pointer();
    const auto [width, height] = context_.viewport();
    // The saved place is read once, and not before the viewport has a size, since the reading
    // depends on it. The flag also tells saveMapBoardPosition that the coordinates are worth
    // keeping.
    if (!mapBoardPlaced_ && width > 0 && height > 0)
    {
        std::tie(mapBoard_.x, mapBoard_.y) = ReadMapBoardPosition(context_.configPath(), width, height);
        mapBoardPlaced_ = true;
    }
    // A new world entry or map: the board takes the shown map's data.
    const std::uint16_t installed = link_.installedMap();
    bool newMap = false;
    // Keeps the current permission unless a new map's record replaces it below.
    bool partyMapAllowed = partyMap_.allowed;
    if (!mapBoardMap_ || *mapBoardMap_ != installed)
    {
        const MapBoardRecord record = link_.mapBoardRecord();
        // A record without board data leaves mapBoardMap_ as it was, so the next frame asks again.
        // Until the data comes, the board and the party map permission stay those of the previous
        // map.
        if (record.boardData)
        {
            ResetMapBoard(mapBoard_, record);
            mapBoardMap_ = installed;
            newMap = true;
            partyMapAllowed = record.partyMap;
            SessionLogPrintf("world: map board holds map %d (size %d, %zu regions, %zu dungeon maps)",
                             record.boardMapId, record.mapSize, record.regions.size(),
                             record.dungeonMaps.size());
        }
    }
    // Comes before the check for an open board, because the party map is shown and takes its pings
    // while the board is closed. It also needs the map size that ResetMapBoard has just been
    // given.
    fillPartyMap(snapshot, newMap, partyMapAllowed);
    UpdateMapBoardHover(mapBoard_, pointer[0], pointer[1]);
    if (!mapBoard_.open)
        return;

    MapBoardFacts facts;
    facts.cursorX = pointer[0];
    facts.cursorY = pointer[1];
    facts.leftDown = mapBoard_.pressedButton != 0;
    const std::array<float, 3> own = link_.ownPosition();
    facts.ownX = own[0];
    facts.ownZ = own[2];
    facts.yawSin = std::sin(link_.heading());
    facts.yawCos = std::cos(link_.heading());
    const MessageTable* messages = context_.frontEnd().messages();
    facts.message = [messages](std::uint32_t id) { return MessageMapText(messages, id); };
    // Cuts the name at its first NUL and at 21 bytes at most. A 30-byte name without a NUL gives
    // 21 bytes; "Abc" followed by a NUL gives 3; a 10-byte name without one gives all 10, as
    // substr stops at the end.
    facts.wideName = [](const std::string& name)
    { return GameTextToWide(std::string_view(name).substr(0, std::min<std::size_t>(name.find('\0'), 21))); };
    if (WorldState* state = context_.worldState())
    {
        // Relics and members are copied under the lock, which ends with this block, so
        // BuildMapBoardView works on the copies without holding up other users of the state.
        std::lock_guard lock(state->mutex);
        facts.currentMap = state->installedMapId;
        for (const auto& [id, relic] : state->relics)
            facts.relics.push_back({relic.state, relic.x, relic.z});
        for (const PartyMember& member : state->party.members)
        {
            // The own character is left out of the members; its place goes in through ownX and
            // ownZ instead.
            if (static_cast<std::uint32_t>(member.id) == state->ownCharacterId)
                continue;
            facts.members.push_back({static_cast<std::uint32_t>(member.id), member.name, member.map, member.x, member.z});
        }
    }
    snapshot.mapBoard = BuildMapBoardView(mapBoard_, facts);
}

bool MapsFeature::mapBoardMouseDown(std::int32_t x, std::int32_t y)
{
    if (!inWorld())
        return false;
    // The radar filter's button and panel lie on and beside the board.
    if (radarFilterPress(x, y))
        return true;
    MapBoardClickFacts facts;
    facts.gameMaster = link_.gameMaster();
    facts.faction = context_.ownFaction();
    WorldState* state = context_.worldState();
    // Without a world state there is no queue for a move request, so the click is told that moving
    // is not possible.
    facts.canMove = state != nullptr;
    if (state != nullptr)
    {
        std::lock_guard lock(state->mutex);
        facts.currentMap = state->installedMapId;
    }
    // Read before the click, which may switch the mode; comparing the two afterwards logs a switch
    // once and not every press.
    const bool wasRegionMode = mapBoard_.regionMode;
    const MapBoardClick click = ClickMapBoard(mapBoard_, facts, x, y);
    if (click.gmMove)
    {
        // Queued after the lock above is released. The request names the map read under that lock,
        // narrowed to 16 bits.
        QueueWorldPacket(state, BuildGmMapMoveRequest(click.gmMove->first, click.gmMove->second,
                                                      static_cast<std::uint16_t>(facts.currentMap)));
        SessionLogPrintf("world: map board move asked to %.1f, %.1f", click.gmMove->first, click.gmMove->second);
    }
    if (wasRegionMode != mapBoard_.regionMode)
        SessionLogPrintf("world: map board shows the %s map", mapBoard_.regionMode ? "region" : "local");
    return click.taken;
}

// The board can close on the release of the button. ReleaseMapBoard does the closing itself, so
// the sound and the log line are given here and not through closeMapBoard.
bool MapsFeature::mapBoardMouseUp(std::int32_t x, std::int32_t y)
{
    if (!inWorld())
        return false;
    const bool wasRegionMode = mapBoard_.regionMode;
    const MapBoardRelease release = ReleaseMapBoard(mapBoard_, x, y);
    if (release.closed)
    {
        playSound(kMapBoardSound);
        SessionLogPrintf("world: map board closed");
    }
    if (wasRegionMode != mapBoard_.regionMode)
        SessionLogPrintf("world: map board shows the %s map", mapBoard_.regionMode ? "region" : "local");
    return release.taken;
}

bool MapsFeature::mapBoardRightDown(std::int32_t x, std::int32_t y)
{
    if (!inWorld())
        return false;
    const bool taken = RightClickMapBoard(mapBoard_, x, y);
    if (taken)
        SessionLogPrintf("world: map board shows the %s map", mapBoard_.regionMode ? "region" : "local");
    return taken;
}

// The callbacks hold this feature's pointer and read its state when called, so the feature must
// outlive the window it hands out.
ManagedWindow MapsFeature::managedBoard(WindowId id)
{
    ManagedWindow board;
    board.id = id;
    board.name = "map board";
    board.isOpen = [this] { return inWorld() && context_.worldState() != nullptr && mapBoard_.open; };
    // This is the toggle, so it opens the board only when called while the board is closed.
    board.open = [this] { toggleMapBoard(); };
    board.close = [this] { closeMapBoard(); };
    // A board without its map's picture is not drawn and covers nothing.
    board.box = [this]
    {
        return mapBoard_.hasBoard ? std::optional<WindowBox>(WindowBox{mapBoard_.x, mapBoard_.y, 541, 580})
                                  : std::nullopt;
    };
    board.grips = [this](std::int32_t x, std::int32_t y) { return mapBoardGrips(x, y); };
    // Writes the same coordinates that saveMapBoardPosition later stores.
    board.moveTo = [this](std::int32_t x, std::int32_t y)
    {
        mapBoard_.x = x;
        mapBoard_.y = y;
    };
    return board;
}

// Answers whether a press here would drag the board. The point is relative to the board's corner:
// with the board at 100,50, the point 20,10 becomes 120,60 on the screen, which is what the click
// tests expect.
bool MapsFeature::mapBoardGrips(std::int32_t x, std::int32_t y)
{
    const std::int32_t px = mapBoard_.x + x, py = mapBoard_.y + y;
    // Asked on a copy: the press itself comes after. The filter belongs to the local map.
    MapFilter filter = mapFilter_;
    bool clicked = false;
    const bool filterShown = mapBoard_.open && !mapBoard_.folded && !mapBoard_.regionMode;
    // A press the filter panel would take must not start a drag, so it is ruled out before the
    // board itself is asked.
    if (HandleRadarPanelClick(filter, filterShown, mapBoard_.x, mapBoard_.y, context_.viewport().first, px, py,
                              clicked))
        return false;
    MapBoardClickFacts facts;
    facts.gameMaster = link_.gameMaster();
    facts.canMove = context_.worldState() != nullptr;
    return MapBoardGripsAt(mapBoard_, facts, px, py);
}

// Locks the world state's mutex itself, so a caller must have let go of it first. Without a world
// state the default roles come back.
PartyMapRoles MapsFeature::partyMapRoles()
{
    PartyMapRoles roles;
    WorldState* state = context_.worldState();
    if (state == nullptr)
        return roles;
    std::lock_guard lock(state->mutex);
    roles.inUnion = state->raidRoster.active != 0;
    // Being in a raid counts as being in a group, even when the party itself is not active.
    roles.inGroup = state->party.inParty || roles.inUnion;
    // A negative role means none is known and becomes 2. Cast directly, -1 would turn into
    // 4294967295.
    roles.unionRole = state->raidRoster.ownRole < 0 ? 2u : static_cast<std::uint32_t>(state->raidRoster.ownRole);
    roles.ownId = state->ownCharacterId;
    roles.partyLeaderId = state->party.leaderId;
    return roles;
}

// Called by fillMapBoard on each frame in the world. Old pings are cleared for a new map before
// the waiting notices are read, so a ping that arrives in the same frame is kept.
void MapsFeature::fillPartyMap(UiFrameSnapshot& snapshot, bool newMap, bool allowed)
{
    if (newMap)
    {
        // Folded at each entry and map; the pings belong to the old map.
        partyMap_.expanded = false;
        partyMap_.tabPressed = false;
        partyMap_.pings.clear();
        partyMap_.active.clear();
    }
    partyMap_.allowed = allowed;
    WorldState* state = context_.worldState();
    if (state == nullptr)
        return;
    const std::array<std::int32_t, 2> pointer = context_.pointer();
    PartyMapFacts facts;
    std::vector<RaidNotice> pings;
    {
        std::lock_guard lock(state->mutex);
        // Copied and cleared under one lock, so each notice is handled once and none slips in
        // between the two steps. They are taken even while the map is folded.
        pings.assign(state->raidNotices.begin(), state->raidNotices.end());
        state->raidNotices.clear();
        facts.currentMap = state->installedMapId;
        const std::uint32_t leader = state->party.leaderId;
        // The last value marks rank: 1 for the leader, 0 for the others. Unlike on the map board,
        // the own character is not left out.
        for (const PartyMember& member : state->party.members)
            facts.members.push_back({static_cast<std::uint32_t>(member.id), member.map, member.x, member.z,
                                     static_cast<std::uint32_t>(member.id) == leader ? 1 : 0});
        // The raid's members follow the party's, with 2 as a further mark for the sub-leader.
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
    // Asked only after the block above has released the mutex, since partyMapRoles takes it again.
    facts.roles = partyMapRoles();
    // Nanoseconds to milliseconds, so 2,500,000,000 becomes 2500. The 32-bit value wraps after
    // about 49.7 days.
    const std::uint32_t nowMs = static_cast<std::uint32_t>(context_.nowNanoseconds() / 1'000'000);
    for (const RaidNotice& ping : pings)
    {
        // A ping is recorded, sounded and logged whether or not the map is unfolded or even
        // allowed.
        AddPartyMapPing(partyMap_, static_cast<std::int32_t>(ping.a), static_cast<std::int32_t>(ping.b),
                        static_cast<std::int32_t>(ping.c), nowMs);
        playSound(kPartyMapPingSound);
        SessionLogPrintf("party: map ping at %u,%u (kind %u)", ping.a, ping.b, ping.c);
    }
    // Pings pulse only on a map that is allowed, unfolded and used in a group; otherwise the
    // active ones are dropped while the recorded pings stay.
    const bool shown = partyMap_.allowed && partyMap_.expanded && facts.roles.inGroup;
    if (shown)
        PulsePartyMapPings(partyMap_, nowMs);
    else
        partyMap_.active.clear();

    const auto [width, height] = context_.viewport();
    // The size comes from the map board's state, which fillMapBoard has already set for a new map.
    facts.mapSize = static_cast<float>(mapBoard_.mapSize);
    const std::array<float, 3> own = link_.ownPosition();
    facts.ownX = own[0];
    facts.ownZ = own[2];
    facts.yawSin = std::sin(link_.heading());
    facts.yawCos = std::cos(link_.heading());
    facts.cursorX = pointer[0];
    facts.cursorY = pointer[1];
    // The mouse handlers work out the origin in the same way, so presses are tested against the
    // place where the map is drawn.
    const WindowPoint origin = ClampedSheetPosition(link_.hudPositions(), kPartyMapDock, PartyMapDefaultOrigin(width, height),
                                                    kPartyMapWidth, kPartyMapHeight, width, height);
    snapshot.partyMap = BuildPartyMapView(partyMap_, facts, PartyMapRects(partyMap_.expanded, origin, width, height));
    // Logged only when the map goes from hidden to shown; the flag is kept for the next frame's
    // comparison.
    if (snapshot.partyMap.open && !partyMapShown_)
        SessionLogPrintf("party: party map shown (%s), its tab at %d,%d", partyMap_.expanded ? "open" : "folded",
                         snapshot.partyMap.tab.x, snapshot.partyMap.tab.y);
    partyMapShown_ = snapshot.partyMap.open;
}

bool MapsFeature::partyMapMouseDown(std::int32_t x, std::int32_t y)
{
    if (!inWorld() || context_.worldState() == nullptr)
        return false;
    const auto [width, height] = context_.viewport();
    const WindowPoint origin = ClampedSheetPosition(link_.hudPositions(), kPartyMapDock, PartyMapDefaultOrigin(width, height),
                                                    kPartyMapWidth, kPartyMapHeight, width, height);
    const PartyMapLayout rects = PartyMapRects(partyMap_.expanded, origin, width, height);
    // The tab's click is given the unfolded layout beside the current one, whichever state the map
    // is in.
    const PartyMapLayout expanded = PartyMapRects(true, origin, width, height);
    // The window manager carries the map from its panel before this press comes here.
    std::optional<std::pair<std::int32_t, std::int32_t>> dragFrom;
    return ClickPartyMapTab(partyMap_, partyMapRoles(), rects, expanded, x, y, dragFrom);
}

// The box is the whole sheet at its full size, while covers narrows it to the panel and the tab,
// so the empty rest of the sheet does not count as covered.
ManagedWindow MapsFeature::managedPartyMap(WindowId id)
{
    ManagedWindow map;
    map.id = id;
    map.name = "party map";
    map.isOpen = [this]
    { return inWorld() && context_.worldState() != nullptr && partyMap_.allowed && partyMapRoles().inGroup; };
    // The callbacks below take their own copy of this helper, so it stays usable after the method
    // returns and follows the dock and the viewport at each call.
    const auto origin = [this]
    {
        const auto [width, height] = context_.viewport();
        return ClampedSheetPosition(link_.hudPositions(), kPartyMapDock, PartyMapDefaultOrigin(width, height),
                                    kPartyMapWidth, kPartyMapHeight, width, height);
    };
    map.box = [origin]
    {
        const WindowPoint corner = origin();
        return std::optional<WindowBox>(WindowBox{corner.first, corner.second, kPartyMapWidth, kPartyMapHeight});
    };
    map.covers = [this, origin](std::int32_t x, std::int32_t y)
    {
        const auto [width, height] = context_.viewport();
        const PartyMapLayout rects = PartyMapRects(partyMap_.expanded, origin(), width, height);
        // Both edges count: a rectangle at x 10 with width 20 takes 10 up to and including 30.
        const auto on = [x, y](const PartyMapRectView& r)
        { return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h; };
        return on(rects.panel) || on(rects.tab);
    };
    map.grips = [this, origin](std::int32_t x, std::int32_t y)
    {
        const auto [width, height] = context_.viewport();
        const WindowPoint corner = origin();
        // Asked on a copy: the press itself comes after.
        PartyMapState probe = partyMap_;
        std::optional<std::pair<std::int32_t, std::int32_t>> dragFrom;
        ClickPartyMapTab(probe, partyMapRoles(), PartyMapRects(probe.expanded, corner, width, height),
                         PartyMapRects(true, corner, width, height), corner.first + x, corner.second + y, dragFrom);
        // The trial click sets dragFrom when the press would start a drag, and that alone decides
        // the grip.
        return dragFrom.has_value();
    };
    // The map's place is kept in the HUD positions under its dock, where the origin helper reads
    // it.
    KeepPlaceInDock(map, link_.hudPositions(), kPartyMapDock);
    return map;
}

bool MapsFeature::partyMapMouseUp(std::int32_t x, std::int32_t y)
{
    if (!inWorld() || context_.worldState() == nullptr)
        return false;
    const auto [width, height] = context_.viewport();
    const WindowPoint origin =
        ClampedSheetPosition(link_.hudPositions(), kPartyMapDock, PartyMapDefaultOrigin(width, height),
                             kPartyMapWidth, kPartyMapHeight, width, height);
    const PartyMapLayout rects = PartyMapRects(partyMap_.expanded, origin, width, height);
    // Kept to notice that the release folded or unfolded the map; the layout is then worked out
    // again for the log, as the old rectangles no longer fit.
    const bool wasExpanded = partyMap_.expanded;
    const bool taken = ReleasePartyMapTab(partyMap_, rects, x, y);
    if (wasExpanded != partyMap_.expanded)
    {
        const PartyMapLayout now = PartyMapRects(partyMap_.expanded, origin, width, height);
        SessionLogPrintf("party: party map %s, its map at %d,%d", partyMap_.expanded ? "opened" : "folded", now.map.x,
                         now.map.y);
    }
    return taken;
}

// Only asks the server for a ping and does not add it to the map here; pings are added in
// fillPartyMap from the raid notices. Whether the click was taken is answered separately from
// whether it made a ping.
bool MapsFeature::partyMapRightDown(std::int32_t x, std::int32_t y)
{
    WorldState* state = context_.worldState();
    if (!inWorld() || state == nullptr)
        return false;
    const auto [width, height] = context_.viewport();
    const WindowPoint origin =
        ClampedSheetPosition(link_.hudPositions(), kPartyMapDock, PartyMapDefaultOrigin(width, height),
                             kPartyMapWidth, kPartyMapHeight, width, height);
    const PartyMapLayout rects = PartyMapRects(partyMap_.expanded, origin, width, height);
    bool taken = false;
    if (const auto ping = PingPartyMap(partyMap_, partyMapRoles(), rects, x, y, taken))
    {
        QueueWorldPacket(state, BuildMapBoardPointRequest((*ping)[0], (*ping)[1], (*ping)[2]));
        SessionLogPrintf("party: map ping asked at %u,%u", (*ping)[0], (*ping)[1]);
    }
    return taken;
}

void MapsFeature::saveMapBoardPosition()
{
    const auto [width, height] = context_.viewport();
    // Before the first placement the coordinates were not read from the settings, and saving them
    // would overwrite the player's stored place. A viewport without a size gives nothing to save
    // against.
    if (mapBoardPlaced_ && width > 0 && height > 0)
        SaveMapBoardPosition(context_.configPath(), width, height, {mapBoard_.x, mapBoard_.y});
}

// Keeps to the same rule as the map board: nothing is written until the minimap has been placed
// and the viewport has a size.
void MapsFeature::saveMinimapPosition()
{
    const auto [width, height] = context_.viewport();
    if (minimapPlaced_ && width > 0 && height > 0)
        SaveMinimapPosition(context_.configPath(), width, height, {minimap_.x, minimap_.y});
}

} // namespace native
