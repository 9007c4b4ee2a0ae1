/*
 * Copies figures of the world session into the record that the overlays read. Both functions take
 * what needs the world's mutex into locals, let that lock end with its block and only then lock
 * the overlay record, so the two mutexes are never held together. The counters are loaded
 * afterwards and can be slightly newer than the counts.
 */
#include "client/render/gm_live_facts.h"

#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/world_state.h"

#include <cmath>

namespace native
{

void GatherLiveFacts(WorldOverlayState& facts, WorldState& world, const UiFrameSnapshot& snapshot)
{
    std::vector<bool> kinds;
    std::uint32_t players = 0;
    {
        std::lock_guard lock(world.mutex);
        kinds.reserve(world.nearbyEntities.entities.size());
        for (const auto& [key, entity] : world.nearbyEntities.entities)
            kinds.push_back(entity.kind == kEntityNpc);
        players = static_cast<std::uint32_t>(world.nearbyCharacters.characters.size());
    }
    // Stays empty without a selection, which also clears the target of an earlier refresh.
    std::optional<OverlayTarget> target;
    if (snapshot.targetSelected)
    {
        // Distance on the ground only: the height, index 1, is left out, so offsets of 3 and 4
        // give 5 at any height.
        const double dx = snapshot.targetPosition[0] - snapshot.playerPosition[0];
        const double dz = snapshot.targetPosition[2] - snapshot.playerPosition[2];
        target = OverlayTarget{static_cast<std::uint8_t>(snapshot.targetKind), snapshot.targetId,
                               std::sqrt(dx * dx + dz * dz)};
    }
    std::lock_guard lock(facts.mutex);
    facts.map = snapshot.mapId;
    facts.pingMicros = world.roundTripMicros.load();
    facts.packetsReceived = world.framesReceived.load();
    facts.movementPackets = world.movementRecordsSent.load();
    facts.keepAlivePackets = world.keepAlivesSent.load();
    facts.characterId = world.ownCharacterId;
    facts.nearbyEntityKindFlags = std::move(kinds);
    facts.nearbyPlayers = players;
    facts.target = target;
}

// Writes only four fields; the others, such as the target, keep their former contents.
void GatherPerfWorldFacts(WorldOverlayState& facts, WorldState& world)
{
    std::uint16_t map = 0;
    std::size_t nearby = 0;
    {
        std::lock_guard lock(world.mutex);
        map = world.serverMapId;
        nearby = world.nearbyEntities.entities.size();
    }
    std::lock_guard lock(facts.mutex);
    facts.map = map;
    // Only the count is read; the flags keep their storage from one refresh to the next.
    facts.nearbyEntityKindFlags.assign(nearby, false);
    facts.movementPackets = world.movementRecordsSent.load();
    facts.keepAlivePackets = world.keepAlivesSent.load();
}

} // namespace native
