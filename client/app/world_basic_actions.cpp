// The basic actions a quick slot (and the basic actions window) carries out with the world
// frame's own moves: sitting, walking or running, auto-run, picking up, attacking and the
// character's motions.

#include "client/app/world_frame.h"

#include "client/features/skills_party/skill_use.h"
#include "client/foundation/session_log.h"
#include "client/world/world_state.h"

#include <mutex>

namespace native
{
namespace
{

// The receive worker sends the waiting toggles within one pass; more than this many waiting
// means the key is being hammered, and the extra ones are dropped.
constexpr std::uint16_t kMotionOpcode = 0x0506;
constexpr std::uint8_t kSitMotion = 1;
constexpr std::uint8_t kRefusalSoundChannel = 31;

// Markets may be set up in the shared town and in the town of the own side.
bool MarketAllowedOn(std::uint16_t map, std::uint8_t faction)
{
    return map == 42 || (map == 35 && faction == 0) || (map == 36 && faction == 1);
}

} // namespace

void WorldFrame::RunBasicAction(WorldState& state, std::uint16_t action)
{
    switch (action)
    {
    case 1:
        ToggleSitStand(state);
        break;
    case 2:
    {
        std::lock_guard lock(state.mutex);
        if (state.ownBlockFlags[0] == 0 && state.walkRunTogglesPending < kWalkRunTogglesBound)
            ++state.walkRunTogglesPending;
        break;
    }
    case 3:
        autoRun = true;
        break;
    case 4:
        approachNearestDrop();
        break;
    case 5:
    {
        // A chosen character other than the own one is attacked as it is when it may be
        // attacked; one that may not (the own side, no duel) is let go first. Without a
        // character to attack the next target is chosen.
        bool otherCharacter = false;
        if (targets.current && targets.current->kind == kTargetPlayer)
        {
            bool mayAttack = false;
            {
                std::lock_guard lock(state.mutex);
                const std::uint32_t id = targets.current->id;
                otherCharacter = id != state.ownCharacterId;
                const auto found = state.nearbyCharacters.characters.find(id);
                // A character whose side is not known yet counts as one of the own side.
                const std::uint8_t side = found != state.nearbyCharacters.characters.end()
                                              ? found->second.faction.value_or(ownFaction)
                                              : ownFaction;
                mayAttack = IsHostileTarget(ownFaction, side, id, state.duelChallenge, state.duelState);
            }
            if (otherCharacter && !mayAttack)
            {
                otherCharacter = false;
                if (clearTarget())
                    SessionLogPrintf("world: basic attack lets go of a character it may not attack");
            }
        }
        if (!otherCharacter && (!targets.current || targets.current->kind != kTargetMonster))
            TargetNearestForAttack(state);
        AttackCurrentTarget(state);
        break;
    }
    default:
        if (action >= 6 && action <= 15)
        {
            QueueWorldPacket(&state, {kMotionOpcode, {static_cast<std::uint8_t>(action + 110)}});
            SessionLogPrintf("world: basic action %u, motion %u", static_cast<unsigned>(action),
                             static_cast<unsigned>(action + 110));
        }
        else if (action == 16)
        {
            openOwnMarket(state);
        }
        break;
    }
}

void WorldFrame::openOwnMarket(WorldState& state)
{
    std::uint16_t map = 0;
    {
        std::lock_guard lock(state.mutex);
        map = state.serverMapId;
    }
    if (!MarketAllowedOn(map, ownFaction))
    {
        ++ownSkills.failureSounds;
        ownSkills.chatLines.push_back({ownFaction == 0 ? 459u : 460u, kRefusalSoundChannel, {}});
        SessionLogPrintf("world: own market refused on map %u", static_cast<unsigned>(map));
        return;
    }
    const std::uint8_t pose = ownPose(state);
    if (pose != 5 && pose != kPoseSitting)
        QueueWorldPacket(&state, {kMotionOpcode, {kSitMotion}});
    // The stall window takes over once the character sits.
    const bool started = startOwnStall && startOwnStall();
    SessionLogPrintf("world: own market on map %u %s", static_cast<unsigned>(map), started ? "started" : "refused");
}

} // namespace native
