// The shown map's board data as the world session's scene holds it, for the map board.

#include "client/features/maps/map_board_record.h"

#include "client/features/chat/command_helpers.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/settings/window_layout.h"
#include "client/ui/front_end_notices.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/raid_roster.h"
#include "client/world/scene_loader_support.h"
#include "client/world/world_scene.h"
#include "client/world/world_state.h"

#include <cmath>
#include <mutex>
#include <tuple>

namespace native
{

MapBoardRecord BuildMapBoardRecord(const WorldScene* scene, std::uint16_t shownMap)
{
    MapBoardRecord record;
    if (!scene || !scene->interfaceArtwork)
        return record;
    const WorldInterfaceArtwork& art = *scene->interfaceArtwork;
    record.boardData = true;
    record.hasBoard = true;
    record.partyMap = true;
    // The board shows the map the scene is of.
    record.boardMapId = shownMap;
    record.mapSize = static_cast<std::int32_t>(art.minimapExtent);
    // The maps with a dungeon minimap are the dungeons the map-name banner names.
    record.dungeonMaps.assign(art.dungeonMinimapMaps.begin(), art.dungeonMinimapMaps.end());
    for (std::size_t i = 0; i < art.worldMapRegions.size(); ++i)
    {
        const WorldMapRegion& r = art.worldMapRegions[i];
        record.regions.push_back(MapRegion{r.country, r.map, r.left, r.top, r.right, r.bottom, r.imageX, r.imageY});
        // A region can be chosen when its map has a picture to show.
        const bool picture = i < art.worldMapTextures.size() && art.worldMapTextures[i][2].has_value();
        record.regionEnabled.push_back(picture ? 1 : 0);
    }
    return record;
}

} // namespace native
