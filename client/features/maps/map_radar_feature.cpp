// The map radar: the filter read once and saved after edits, the static markers of the map (NPC
// services and quest givers in view, the spawn areas of the server map) rebuilt when the world
// changes, the monsters in view each frame, their places on the minimap and the map board with
// the tooltip of the one under the mouse, and the filter panel's presses.

#include "client/features/maps/maps_feature.h"

#include "client/data/cooked/definition_records.h"
#include "client/data/cooked/table_records.h"
#include "client/features/quests/quest_services.h"
#include "client/foundation/session_log.h"
#include "client/settings/original_config.h"
#include "client/ui/layout_helpers.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/nearby_entities.h"
#include "client/world/server_map.h"
#include "client/world/world_state.h"

#include <mutex>

namespace native
{
namespace
{

// Keeps the radar's markers up to date and places them on the minimap and the map board. Each
// frame updateMapRadar handles the filter's loading, animation and saving, then copies the
// entities in view under a short lock and does the rest from that copy. Static markers lie at the
// front of radarMarkers_ and are rebuilt on a change or a timer; monsters in view are added behind
// them every frame. The snapshot's minimap and board must already be filled in, because their
// position and open state are read here. Presses on the filter panel come in separately through
// radarFilterPress and are saved by a later update.
constexpr std::uint32_t kRadarClickSound = 0;
constexpr float kRadarSaveDelay = 0.6f;
constexpr float kRadarRebuildSeconds = 0.5f;

// A moving entity is placed where it is heading, not where it stands between the two points;
// without a destination its spawn point is used.
std::pair<float, float> EntityPlace(const NearbyEntity& entity)
{
    return entity.hasDestination ? std::pair{entity.destinationX, entity.destinationZ}
                                 : std::pair{entity.spawnX, entity.spawnZ};
}

// The filter panel belongs to the board's local map.
bool BoardShowsFilter(const MapBoardState& board)
{
    return board.open && !board.folded && !board.regionMode;
}

// What the radar reads of the world in one short lock: the NPCs and the living monsters in view,
// into the lists kept from the last frame.
void ReadRadarWorld(WorldState& state, MapsFeature::RadarWorldView& view)
{
    // Clearing keeps the vectors' storage, so a steady number of entities needs no new allocation
    // each frame.
    view.npcs.clear();
    view.npcPlaces.clear();
    view.monsters.clear();
    std::lock_guard lock(state.mutex);
    view.map = state.installedMapId;
    view.level = state.ownStatus.level;
    for (const auto& [key, entity] : state.nearbyEntities.entities)
    {
        if (entity.kind == kEntityNpc)
        {
            view.npcs.push_back({entity.id, NpcTypeOfEntity(entity), NpcNumberOfEntity(entity)});
            // npcs and npcPlaces are parallel lists: both must get an entry for the same NPC,
            // since RadarNpcsOf pairs them by index.
            view.npcPlaces.push_back(EntityPlace(entity));
        }
        else if (entity.kind == kEntityMonster && !entity.dead)
        {
            // Dead monsters are left out above, so their markers go with the next frame's read.
            const auto [x, z] = EntityPlace(entity);
            view.monsters.push_back({entity.type, x, z});
        }
    }
}

// The NPCs in view with their table records and quest states; those without a record are left out.
std::vector<RadarNpc> RadarNpcsOf(QuestServices& quests, const MapsFeature::RadarWorldView& view)
{
    std::vector<RadarNpc> npcs;
    // The states are matched to the view by index, so one result for each NPC in the same order is
    // required. This runs on the copied lists, after the world's lock has been released.
    const std::vector<QuestServices::RadarNpc> states = quests.npcRadarStates(view.npcs);
    for (std::size_t i = 0; i < view.npcs.size(); ++i)
    {
        const NpcRecord* record = states[i].record;
        if (record == nullptr)
            continue;
        npcs.push_back({view.npcs[i].id, view.npcPlaces[i].first, view.npcPlaces[i].second, record->type,
                        record->kind, states[i].mark, states[i].questLevel});
    }
    return npcs;
}

// The minimap's own quest marks: a quest to hand in, or one offered unless the radar counts it
// as a low-level quest.
std::vector<MinimapQuestNpc> QuestGiversOf(const std::vector<RadarNpc>& npcs, const std::vector<RadarMarker>& markers,
                                           std::uint16_t map)
{
    std::vector<MinimapQuestNpc> givers;
    for (const RadarNpc& npc : npcs)
    {
        // Map 60 gets no quest marks at all. Elsewhere kinds 1 to 13 except 5 can have one, so
        // kind 4 passes while 5 and 14 are skipped.
        if (map == 60 || npc.kind < 1 || npc.kind > 13 || npc.kind == 5)
            continue;
        // The numbers swap on the way: quest state 1 gives a mark of kind 2, state 2 a mark of
        // kind 1. The low-level test looks into the radar's markers, so these must have been
        // rebuilt first.
        if (npc.questState == 1)
            givers.push_back({2, npc.x, npc.z});
        else if (npc.questState == 2 && !HasLowLevelQuestMarker(markers, npc.kind, npc.id))
            givers.push_back({1, npc.x, npc.z});
    }
    return givers;
}

} // namespace

void MapsFeature::updateMapRadar(UiFrameSnapshot& snapshot, float dt)
{
    WorldState* state = context_.worldState();
    if (!inWorld() || state == nullptr)
        return;
    // The loaded flag keeps the configuration from being read every frame. It comes before the
    // animation and the save, which both work on the filter's values.
    if (!mapFilter_.loaded)
        LoadMapFilter(mapFilter_, [this](std::u16string_view key)
                      { return ReadOriginalConfigValue(context_.configPath(), u"QUILLMERE", key); });
    // panelOpen can stay set while the board is closed, folded or in region mode, so the panel
    // counts as shown only if both hold.
    const bool panelShown = mapFilter_.panelOpen && BoardShowsFilter(mapBoard_);
    UpdateMapFilterAnimation(radarAnimation_, panelShown, mapFilter_, dt);
    if (mapFilter_.changed)
    {
        mapFilter_.saveTimer += dt;
        // Waiting gathers several quick edits into one write. With frames of 0.25 s the timer
        // reads 0.25, 0.5 and 0.75, so the third frame saves; a hidden panel saves at once.
        if (mapFilter_.saveTimer >= kRadarSaveDelay || !panelShown)
            SaveMapFilter(mapFilter_, [this](const std::vector<OriginalConfigEdit>& edits)
                          { WriteOriginalConfigValues(context_.configPath(), edits); });
    }
    // Placed after the saving, so an edit still reaches the configuration when the minimap and the
    // board are both hidden.
    if (!minimap_.shown && !mapBoard_.open)
        return;

    RadarWorldView& view = radarView_;
    ReadRadarWorld(*state, view);
    // Holding the shared pointer keeps the table alive for the whole call, as the lambdas below
    // refer to it.
    const std::shared_ptr<const std::vector<MonsterRecord>> table = link_.monsters();
    const auto monsterLevel = [&table](std::uint32_t index) -> std::optional<std::uint16_t>
    {
        // Without a table, or with an index past its end, the level is reported as unknown instead
        // of reading out of range.
        if (!table || index >= table->size())
            return std::nullopt;
        return MonsterLevelOf((*table)[index]);
    };
    const std::vector<ServerMapArea>* areas = link_.serverMapAreas();
    radarRebuildTimer_ += dt;
    // Holds counts, not identities: if one NPC leaves and another arrives in the same frame, the
    // key stays equal, and the half-second timer picks up the change.
    const std::array<std::uint64_t, 5> key{view.map, view.level, view.npcs.size(), areas ? areas->size() : 0,
                                           link_.quests().questLog().revision};
    // The first pass rebuilds because no key is stored yet. Afterwards either a differing key or
    // the timer is enough.
    if (!radarRebuiltFor_ || *radarRebuiltFor_ != key || radarRebuildTimer_ >= kRadarRebuildSeconds)
    {
        radarRebuiltFor_ = key;
        radarRebuildTimer_ = 0.0f;
        const std::vector<RadarNpc> npcs = RadarNpcsOf(link_.quests(), view);
        std::vector<RadarSpawnArea> spawns;
        // The areas may be absent; then there are no spawn markers, but the NPCs' markers are
        // still built.
        if (areas != nullptr)
            for (const ServerMapArea& area : *areas)
                spawns.push_back({static_cast<float>(area.centreX), static_cast<float>(area.centreZ), area.values});
        RebuildRadarMarkers(radarMarkers_, npcs, spawns, view.level, view.map, monsterLevel,
                            [this](std::uint32_t index) { return link_.quests().questWantsMonster(index); });
        // Taken before the monsters in view are added, so it marks where the static part ends.
        // Adding other markers ahead of this line would make them static too.
        radarStaticCount_ = radarMarkers_.size();
        questGivers_ = QuestGiversOf(npcs, radarMarkers_, view.map);
        // An empty list does not use up the map's one log line, so areas that arrive later are
        // still logged.
        if (spawnMarkersLoggedFor_ != view.map && !spawns.empty())
            logSpawnMarkers(view.map, view.level);
    }
    // Runs outside the rebuild because monsters move every frame, while the static part in front
    // is reused.
    AddMonsterInViewMarkers(radarMarkers_, radarStaticCount_, view.monsters, monsterLevel);

    const auto monsterName = [&table](std::uint32_t index)
    { return table && index < table->size() ? (*table)[index].name : std::u16string{}; };
    const auto npcName = [this, &view](std::uint8_t, std::uint32_t id)
    {
        // Static markers can be up to half a second older than the view, so the NPC may have left
        // it already; the name is then empty.
        for (const QuestServices::MarkedNpc& npc : view.npcs)
            if (npc.id == id)
                if (const NpcRecord* record = link_.quests().npcRadarStates({npc})[0].record)
                    return record->name;
        return std::u16string{};
    };
    const std::array<std::int32_t, 2> pointer = context_.pointer();
    const std::int32_t mouseX = pointer[0];
    const std::int32_t mouseY = pointer[1];
    const RadarTooltipOf tooltipOf = [&](const std::vector<RadarScreenMarker>& placed)
    {
        const std::int32_t hovered = NearestRadarMarker(placed, mouseX, mouseY);
        if (hovered < 0)
            return RadarTooltip{};
        // A placed marker carries an index into radarMarkers_, not a copy, so that list must not
        // change between placing and this lookup.
        return RadarMarkerTooltip(radarMarkers_[placed[static_cast<std::size_t>(hovered)].markerIndex], mouseX, mouseY,
                                  monsterName, npcName);
    };

    MinimapView& minimap = snapshot.minimap;
    // The right and bottom edges are exclusive: a board at x 100 covers 100 up to, but not
    // including, 100 plus its width. While the mouse is over the board, the minimap sets no
    // tooltip beneath it.
    const bool overBoard = mapBoard_.open && snapshot.mapBoard.open &&
                           mouseX >= mapBoard_.x && mouseX < mapBoard_.x + kMapBoardWidth && mouseY >= mapBoard_.y &&
                           mouseY < mapBoard_.y + kMapBoardHeight;
    // The scale is derived from the map size, so nothing is placed until a size above zero is
    // known.
    if (minimap_.shown && mapBoard_.mapSize > 0)
    {
        const std::optional<std::int32_t> boardImage =
            mapBoard_.customSize ? std::optional<std::int32_t>(mapBoard_.imageWidth) : std::nullopt;
        const float scale = MinimapScale(mapBoard_.mapSize, minimap_.zoom, boardImage);
        const std::vector<MinimapMarker> givers =
            BuildQuestNpcMarkers({minimap.x, minimap.y}, minimap.playerX, minimap.playerZ, scale, questGivers_);
        // Quest marks are appended to what the minimap already holds, whereas the radar's markers
        // replace their list.
        minimap.markers.insert(minimap.markers.end(), givers.begin(), givers.end());
        minimap.radarMarkers =
            PlaceMinimapMarkers(radarMarkers_, radarAnimation_, minimap.x, minimap.y, minimap.playerX, minimap.playerZ,
                                1.0f, scale);
        if (!overBoard)
            minimap.radarTooltip = tooltipOf(minimap.radarMarkers);
    }
    if (BoardShowsFilter(mapBoard_) && snapshot.mapBoard.open)
        placeMapBoardMarkers(snapshot.mapBoard, areas != nullptr && !areas->empty(), tooltipOf);
}

// The spawn areas' markers are logged once a map: those near the own level, above it and the
// quests' targets.
void MapsFeature::logSpawnMarkers(std::uint16_t map, std::uint16_t level)
{
    // Called between the rebuild and the adding of monsters in view, so the counts cover static
    // markers only. Each comparison adds 1 or 0.
    spawnMarkersLoggedFor_ = map;
    std::size_t near = 0, above = 0, targets = 0;
    for (const RadarMarker& marker : radarMarkers_)
    {
        near += marker.category == kRadarMonsterNearLevel;
        above += marker.category == kRadarMonsterAboveLevel;
        targets += marker.category == kRadarQuestTarget;
    }
    SessionLogPrintf(
        "map radar: map %u spawn areas marked: %zu near the level %u, %zu above it, %zu quest targets",
        unsigned(map), near, unsigned(level), above, targets);
}

// The filter button and panel are filled in before the check on markersShown, so the filter can
// still be used while the board's markers are switched off.
void MapsFeature::placeMapBoardMarkers(MapBoardView& board, bool spawnDataAvailable, const RadarTooltipOf& tooltipOf)
{
    const std::array<std::int32_t, 2> pointer = context_.pointer();
    const std::int32_t mouseX = pointer[0];
    const std::int32_t mouseY = pointer[1];
    const std::int32_t viewportWidth = context_.viewport().first;
    RadarFilterView& filter = board.radarFilter;
    filter.radarX = mapBoard_.x;
    filter.radarY = mapBoard_.y;
    filter.mouseX = mouseX;
    filter.mouseY = mouseY;
    filter.buttonShown = true;
    filter.mouseHeld = minimapLeftHeld_ || mapBoard_.pressedButton != 0;
    filter.windowOpen = mapFilter_.panelOpen;
    filter.openAmount = EaseOutCubic(radarAnimation_.panel);
    filter.windowX = RadarPanelLeft(mapBoard_.x, viewportWidth);
    filter.windowY = mapBoard_.y + 43;
    // The panel slides away from the board's side it lies on: with the board at 100, a panel at
    // 400 gives 1 and one at 20 gives -1.
    filter.slideDirection = filter.windowX > mapBoard_.x ? 1 : -1;
    filter.filters = mapFilter_.flags;
    filter.spawnDataAvailable = spawnDataAvailable;
    if (!board.markersShown)
        return;
    // At least 1, so a size of 0 is not passed on and a negative one does not wrap to a huge
    // unsigned number.
    const std::uint32_t size = static_cast<std::uint32_t>(std::max(mapBoard_.mapSize, 1));
    board.radarMarkers = ProjectBoardMarkers(
        radarMarkers_, radarAnimation_, mapBoard_.x, mapBoard_.y,
        [&](float x, float z)
        {
            const UiPoint point =
                MapToBoardPoint(x, z, size, mapBoard_.customSize, mapBoard_.imageWidth, mapBoard_.imageHeight);
            return std::pair{static_cast<float>(point.x), static_cast<float>(point.y)};
        });
    const RadarPanelHitResult hit =
        RadarPanelHit(mapBoard_.x, mapBoard_.y, viewportWidth, true, mapFilter_.panelOpen, mouseX, mouseY);
    // A hit on the filter's button or panel has another kind, and then no marker below it shows
    // its tooltip.
    if (hit.kind == 0)
        board.radarTooltip = tooltipOf(board.radarMarkers);
}

// The return value tells the caller whether the press was used up; false leaves it for others.
// Edits are not written here but by updateMapRadar.
bool MapsFeature::radarFilterPress(std::int32_t x, std::int32_t y)
{
    if (!inWorld())
        return false;
    // The click handler changes the filter in place, so the old values are copied first for the
    // comparison in the log.
    const bool wasOpen = mapFilter_.panelOpen;
    const std::array<bool, kMapFilterLayers> before = mapFilter_.flags;
    bool clicked = false;
    if (!HandleRadarPanelClick(mapFilter_, BoardShowsFilter(mapBoard_), mapBoard_.x, mapBoard_.y,
                               context_.viewport().first, x, y, clicked))
        return false;
    // Separate from the return value: a press can be used up by the panel without a click sound.
    if (clicked)
        playSound(kRadarClickSound);
    if (wasOpen != mapFilter_.panelOpen)
        SessionLogPrintf("map radar: filter panel %s", mapFilter_.panelOpen ? "opened" : "closed");
    for (std::size_t i = 0; i < kMapFilterLayers; ++i)
        if (before[i] != mapFilter_.flags[i])
            SessionLogPrintf("map radar: layer %zu %s", i, mapFilter_.flags[i] ? "on" : "off");
    return true;
}

} // namespace native
