// The world session's quest tracker rows, as the quest tracker feature shows them.

#include "client/features/quests/world_quest_tracker.h"

#include "client/foundation/session_log.h"
#include "client/world/world_state.h"

#include <mutex>

namespace native
{

QuestTrackerView BuildWorldQuestTrackerView(const NpcQuestData* data, const QuestLog& log, WorldState& state,
                                            std::shared_ptr<const ItemDefinitionMap> items,
                                            std::shared_ptr<const std::vector<MonsterRecord>> monsters,
                                            bool folded)
{
    // This test comes before the lock, so a tracker with nothing to show never touches the state's
    // mutex.
    if (!log.loaded || log.active.empty())
        return {};
    // A private copy keeps the lock short: the mutex is released before the rows are built and the
    // name callbacks are used.
    AuthoritativeInventory bags;
    {
        std::lock_guard lock(state.mutex);
        bags = state.inventory;
    }
    QuestTrackerNames names;
    // Both callbacks capture their shared pointer by value, which keeps the table alive as long as
    // the callback exists.
    names.item = [items](std::uint32_t key) -> std::u16string
    {
        if (!items)
            return {};
        // The key is cut to 16 bits before the lookup.
        const auto found = items->find(static_cast<std::uint16_t>(key));
        return found == items->end() ? std::u16string() : found->second.displayName;
    };
    names.monster = [monsters](std::uint32_t index) -> std::u16string
    { return monsters && index < monsters->size() ? (*monsters)[index].name : std::u16string(); };
    return BuildQuestTrackerView(data, log, bags, names, folded);
}

} // namespace native
