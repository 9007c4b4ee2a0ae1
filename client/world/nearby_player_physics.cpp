#include "client/world/nearby_player_physics.h"

#include <algorithm>

namespace native
{

void StepNearbyPlayersPhysics(NearbyPlayerTable& players, const Navigation& navigation, float dt,
                              NearbyPlayerPhysicsTable& physics)
{
    const float step = std::clamp(dt, 0.0f, 0.1f);
    // Both tables are in id order: one walk drops the entries of players gone and adds those of
    // players new.
    auto at = physics.begin();
    for (auto& [id, player] : players.characters)
    {
        auto gone = at;
        while (gone != physics.end() && gone->first < id)
            ++gone;
        if (gone != at)
            at = physics.erase(at, gone);
        const bool fresh = at == physics.end() || at->first != id;
        if (fresh)
            at = physics.insert(at, id, NearbyPlayerPhysics{});
        NearbyPlayerPhysics& p = (at++)->second;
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
        const PhysicsResult result =
            navigation.stepNearbyPlayer({player.x, player.y, player.z}, step, p.state, motion, &p.ground);
        player.y = result.position[1];
        if (before == 2 && p.state.riseMode == 0)
        {
            player.airborne = false;
        }
    }
    physics.erase(at, physics.end());
}

} // namespace native
