/*
 * Decides whether the current target may stay: a monster by table presence and distance, a player
 * by what the world state holds for that id. IsRefreshableCharacter locks the state's mutex
 * itself, so a caller must not already hold it.
 */
#include "client/features/skills_party/target_upkeep.h"

#include "client/world/character_attachments.h"
#include "client/world/world_state.h"
#include "client/world/world_targets.h"

#include <mutex>

namespace native
{

bool TargetIsStale(std::int32_t kind, bool inMonsterTable, double distance)
{
    if (kind != kTargetMonster)
        return false;
    return !inMonsterTable || distance > kTargetKeepDistance;
}

bool IsRefreshableCharacter(WorldState& state, const TargetCandidate& candidate)
{
    std::lock_guard<std::mutex> lock(state.mutex);
    const auto found = state.nearbyCharacters.characters.find(candidate.id);
    if (found == state.nearbyCharacters.characters.end())
        return false;
    const NearbyPlayer& player = found->second;
    // The looks record begins three bytes into the appearance data.
    const CharacterAppearanceBytes looks(player.appearance.data() + 3, kSlotRecordAppearanceBytes);
    return !player.name.empty() && player.revision != candidate.instanceTag && AppearanceInRange(looks);
}

bool MonsterHandOver::due(std::int64_t nowNs)
{
    // A refused call leaves last_ alone, so the interval runs from the last accepted one; an empty
    // last_ is due at once.
    if (last_ && nowNs - *last_ < kMonsterHandOverIntervalNs)
        return false;
    last_ = nowNs;
    return true;
}

} // namespace native
