#pragma once
// The fall, jump and ground rule of the nearby players' characters, once per world frame over
// the map's navigation: a player the server places in the air falls to the ground, a jump it
// announces rises and lands. Without collision: only the ground and the floor limit hold them.

#include "client/world/key_ordered_table.h"
#include "client/world/navigation.h"
#include "client/world/nearby_players.h"

#include <cstdint>

namespace native
{

// What the frame keeps of one nearby player between frames.
struct NearbyPlayerPhysics
{
    NearbyPlayerState state;
    std::uint64_t seenJumpRevision = 0;
    KeptGroundHeight ground; // the ground last found under it
};

// By player id, in the players' table's order: the two are walked together.
using NearbyPlayerPhysicsTable = KeyOrderedTable<std::uint32_t, NearbyPlayerPhysics>;

// Steps every player of the table by dt (at most 0.1 s): a new jump waits for its rise and
// rises, a landing ends the player's airborne flag. Entries of players gone are dropped. The
// caller holds the world state's mutex.
void StepNearbyPlayersPhysics(NearbyPlayerTable& players, const Navigation& navigation, float dt,
                              NearbyPlayerPhysicsTable& physics);

} // namespace native
