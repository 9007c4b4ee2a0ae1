#pragma once
// The quest tracker's rows of the world's active quests.

#include "client/data/cooked/definition_records.h"
#include "client/features/quests/quest_tracker.h"

#include <memory>
#include <vector>

namespace native
{

struct WorldState;

// The tracker's rows (folded or not) of the log's active quests: the bags read under the world
// state's lock, items named by the item definitions and monsters by the monster table (either
// may be null); nothing while the log is not loaded or lists no quest under way.
QuestTrackerView BuildWorldQuestTrackerView(const NpcQuestData* data, const QuestLog& log, WorldState& state,
                                            std::shared_ptr<const ItemDefinitionMap> items,
                                            std::shared_ptr<const std::vector<MonsterRecord>> monsters,
                                            bool folded);

} // namespace native
