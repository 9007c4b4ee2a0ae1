#pragma once
// The map board's data of the shown map as the world's scene holds it.

#include "client/ui/hud/map_board.h"

#include <cstdint>

namespace native
{

struct WorldScene;

// The board's picture (the map's minimap) and world size, and the country overview's regions
// with those that have a picture to show; no board data without a scene or its artwork.
MapBoardRecord BuildMapBoardRecord(const WorldScene* scene, std::uint16_t shownMap);

} // namespace native
