#pragma once
// The maps in the running game: the map board with the shown map's data taken at each new map,
// the party map beside it with its pings, the map radar (its filter read once and saved after
// edits, its markers rebuilt when the world changes) placed on the minimap and the board, and the
// minimap with its zoom, clock, drag, the invasion alert and the relic status window.

#include "client/features/options/map_radar.h"
#include "client/features/quests/quest_services.h"
#include "client/features/world_feature.h"
#include "client/ui/hud/map_board.h"
#include "client/ui/hud/minimap_controls.h"
#include "client/ui/hud/party_map.h"
#include "client/ui/window_manager.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace native
{

class QuestServices;
struct HudWindowPositions;
struct MonsterRecord;
struct ServerMapArea;
struct MapBoardView;

// What the maps read of the world session and the HUD's docked windows; the application
// implements it over its world flow.
class MapsLink
{
  public:
    virtual ~MapsLink() = default;
    virtual std::uint16_t installedMap() = 0;
    // The shown map's board data (boardData false while the scene has none).
    virtual MapBoardRecord mapBoardRecord() = 0;
    virtual std::array<float, 3> ownPosition() = 0;
    virtual float heading() = 0;
    virtual bool gameMaster() = 0;
    virtual void addChatLine(std::uint32_t channel, std::uint32_t messageId) = 0;
    // The server map's spawn areas (null without a scene).
    virtual const std::vector<ServerMapArea>* serverMapAreas() = 0;
    virtual QuestServices& quests() = 0;
    virtual std::shared_ptr<const std::vector<MonsterRecord>> monsters() = 0;
    // The docked windows' places, whose docks the party map's drag moves.
    virtual HudWindowPositions& hudPositions() = 0;
};

class MapsFeature final : public WorldFeature
{
  public:
    MapsFeature(FeatureContext& context, MapsLink& link) : context_(context), link_(link) {}

    // Each entry follows a stay on the character screen: the board and the relic status start closed.
    void enterWorld() override;

    MapBoardState& board() { return mapBoard_; }
    MinimapState& minimap() { return minimap_; }

    // The board's frame, then the minimap's.
    void fill(UiFrameSnapshot& snapshot) override
    {
        fillMapBoard(snapshot);
        fillMinimap(snapshot);
    }
    // The board's and the party map's frame (the board's data at a new map first).
    void fillMapBoard(UiFrameSnapshot& snapshot);
    // The minimap with its relic markers, the alert and the relic status, then the radar.
    void fillMinimap(UiFrameSnapshot& snapshot);

    // The M key and the minimap's button; the close by Escape or the manager.
    bool toggleMapBoard();
    bool closeMapBoard();
    // The board's presses (the radar filter's first), release and right press.
    bool mapBoardMouseDown(std::int32_t x, std::int32_t y);
    bool mapBoardMouseUp(std::int32_t x, std::int32_t y);
    bool mapBoardRightDown(std::int32_t x, std::int32_t y);
    // The board as the window manager keeps it: dragged by any part that is none of its controls
    // nor the radar filter's button and panel on it; it keeps its own place (read at the world
    // entry, written at the shutdown).
    ManagedWindow managedBoard(WindowId id);

    // The party map's tab, panel and pings.
    bool partyMapMouseDown(std::int32_t x, std::int32_t y);
    bool partyMapMouseUp(std::int32_t x, std::int32_t y);
    bool partyMapRightDown(std::int32_t x, std::int32_t y);
    // The party map as the window manager keeps it: on it are its panel and its tab; the part of
    // the panel the open map covers grips it, and its place (the open map's corner) is the
    // layout's PARTYMAP dock entry.
    ManagedWindow managedPartyMap(WindowId id);

    // The minimap's mouse (held: the left button is down while it moves).
    bool minimapMouseDown(std::int32_t x, std::int32_t y);
    bool minimapMouseUp(std::int32_t x, std::int32_t y);
    bool minimapMouseMove(std::int32_t x, std::int32_t y, bool held);
    // The minimap key: shown or hidden.
    void toggleMinimap();
    // The relic status window's close by Escape.
    bool closeRelicStatusWindow();

    // At shutdown: the board's and the minimap's places, once they were read.
    void saveMapBoardPosition();
    void saveMinimapPosition();

    // What the radar reads of the world each frame: the NPCs and the living monsters in view.
    struct RadarWorldView
    {
        std::vector<QuestServices::MarkedNpc> npcs;
        std::vector<std::pair<float, float>> npcPlaces;
        std::vector<RadarMonster> monsters;
        std::uint16_t map = 0;
        std::uint16_t level = 0;
    };

  private:
    using RadarTooltipOf = std::function<RadarTooltip(const std::vector<RadarScreenMarker>& placed)>;
    bool inWorld();
    void fillPartyMap(UiFrameSnapshot& snapshot, bool newMap, bool allowed);
    PartyMapRoles partyMapRoles();
    void updateMapRadar(UiFrameSnapshot& snapshot, float dt);
    void logSpawnMarkers(std::uint16_t map, std::uint16_t level);
    void placeMapBoardMarkers(MapBoardView& board, bool spawnDataAvailable, const RadarTooltipOf& tooltipOf);
    bool radarFilterPress(std::int32_t x, std::int32_t y);
    bool mapBoardGrips(std::int32_t x, std::int32_t y);
    void pressInvasionButton();
    bool toggleRelicStatusWindow();
    void playSound(std::uint32_t sound);
    std::uint64_t nowMs() const;

    FeatureContext& context_;
    MapsLink& link_;
    MapBoardState mapBoard_;
    bool mapBoardPlaced_ = false;              // read on the first world entry, saved at shutdown
    std::optional<std::uint16_t> mapBoardMap_; // the map whose data the board holds
    PartyMapState partyMap_;
    bool partyMapShown_ = false; // for the log
    MinimapState minimap_;
    bool minimapPlaced_ = false;     // read on the first world entry, saved at shutdown
    bool minimapLeftHeld_ = false;   // a press on the minimap holds the left button
    std::int64_t minimapStepAt_ = 0; // the last frame's time, for the held zoom
    bool minimapLogged_ = false;
    InvasionAlertState invasionAlert_;
    RelicStatusState relicStatus_;
    MapFilter mapFilter_;
    RadarFilterAnimation radarAnimation_;
    std::vector<RadarMarker> radarMarkers_;
    std::size_t radarStaticCount_ = 0;
    RadarWorldView radarView_; // its lists keep their room from frame to frame
    float radarRebuildTimer_ = 0.0f;
    std::optional<std::array<std::uint64_t, 5>> radarRebuiltFor_; // map, level, NPCs, spawn areas, quest log
    std::vector<MinimapQuestNpc> questGivers_;                     // the minimap's quest marks, with the radar
    std::optional<std::uint16_t> spawnMarkersLoggedFor_;           // the map whose spawn markers were logged
};

} // namespace native
