#include "client/world/nearby_player_physics.h"

#include <algorithm>

namespace native
{

void StepNearbyPlayersPhysics(NearbyPlayerTable& players, const Navigation& navigation, float dt,
                              std::map<std::uint32_t, NearbyPlayerPhysics>& physics)
{
    for (auto it = physics.begin(); it != physics.end();)
    {
        it = players.characters.count(it->first) == 0 ? physics.erase(it) : std::next(it);
    }
    const float step = std::clamp(dt, 0.0f, 0.1f);
    for (auto& [id, player] : players.characters)
    {
        auto [entry, fresh] = physics.try_emplace(id);
        NearbyPlayerPhysics& p = entry->second;
        if (fresh)
        {
            p.seenJumpRevision = player.jumpRevision;
        }
        if (player.jumpRevision != p.seenJumpRevision)
        {
            // A jump the server announced: it waits for its rise, which the airborne motion gives.
            p.seenJumpRevision = player.jumpRevision;
            p.state.riseMode = 1;
        }
        // A player on a ladder climbs by its own step.
        if (player.onLadder || !IsSafeVector({player.x, player.y, player.z}))
        {
            continue;
        }
        NearbyPlayerMotion motion;
        motion.airborne = player.airborne ? 1 : 0;
        motion.motionKind = player.airborne ? 8 : 0;
        motion.motionValue = player.airborne ? 1.0f : 0.0f;
        const std::uint8_t before = p.state.riseMode;
        const PhysicsResult result = navigation.stepNearbyPlayer({player.x, player.y, player.z}, step, p.state, motion);
        player.y = result.position[1];
        if (before == 2 && p.state.riseMode == 0)
        {
            player.airborne = false;
        }
    }
}

} // namespace native
