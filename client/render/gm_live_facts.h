#pragma once
// The world session's figures behind a GM's live panel: what the world state knows (latency,
// frames received, the monsters, NPCs and players in view, the own character) joined with this
// frame's view of the map and the selected target.

#include "client/render/overlay_feeds.h"

namespace native
{

struct UiFrameSnapshot;
struct WorldState;

// Copies the figures into `facts` under both records' mutexes, the world state's first and
// released before `facts` is written.
void GatherLiveFacts(WorldOverlayState& facts, WorldState& world, const UiFrameSnapshot& snapshot);

// The performance overlay's share of the world state: the map the server has the character on,
// the number of nearby entities and the movement and keep-alive records sent, copied the same way.
void GatherPerfWorldFacts(WorldOverlayState& facts, WorldState& world);

} // namespace native
