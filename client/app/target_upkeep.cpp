/*
 * Judges when a monster target should no longer be kept and spaces its hand-overs by a minimum
 * interval.
 */
#include "client/app/target_upkeep.h"

#include "client/world/world_targets.h"

namespace native
{

bool TargetIsStale(std::int32_t kind, bool inMonsterTable, double distance)
{
    if (kind != kTargetMonster)
        return false;
    return !inMonsterTable || distance > kTargetKeepDistance;
}

bool MonsterHandOver::due(std::int64_t nowNs)
{
    if (last_ && nowNs - *last_ < kMonsterHandOverIntervalNs)
        return false;
    // Stored only when due, so refused calls postpone nothing.
    last_ = nowNs;
    return true;
}

} // namespace native
