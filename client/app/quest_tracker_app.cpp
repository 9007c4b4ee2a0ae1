// The world session's quest tracker rows and search box, as the quest tracker feature shows them.

#include "client/app/world_entry_flow.h"
#include "client/app/world_frame.h"
#include "client/app/world_trade_host.h"
#include "client/features/quests/quest_tracker.h"
#include "client/foundation/session_log.h"
#include "client/world/world_state.h"

#include <mutex>

namespace native
{

// Builds the view afresh on each call from the quest log, a copy of the bags and two name lookups.
// Outside the world, before the log has loaded or with no active quest the view is a default one.
QuestTrackerView WorldEntryFlow::questTrackerView(bool folded)
{
    if (!inWorld_ || !worldState_ || !tradeHost_)
        return {};
    const QuestLog& log = quests().questLog();
    if (!log.loaded || log.active.empty())
        return {};
    AuthoritativeInventory bags;
    {
        // The bags are copied under the lock, so the mutex is not held while the view is built.
        std::lock_guard lock(worldState_->mutex);
        bags = worldState_->inventory;
    }
    QuestTrackerNames names;
    names.item = [this](std::uint32_t key) -> std::u16string
    {
        if (!itemDefinitions_)
            return {};
        const auto found = itemDefinitions_->find(static_cast<std::uint16_t>(key));
        return found == itemDefinitions_->end() ? std::u16string() : found->second.displayName;
    };
    // The monster lookup holds its own reference to the table, and an index past its end, or no
    // table at all, gives an empty name.
    const std::shared_ptr<const std::vector<MonsterRecord>> monsters = frame_ ? frame_->monsters : nullptr;
    names.monster = [monsters](std::uint32_t index) -> std::u16string
    { return monsters && index < monsters->size() ? (*monsters)[index].name : std::u16string(); };
    return BuildQuestTrackerView(tradeHost_->npcQuestData(), log, bags, names, folded);
}

HudSearchView WorldEntryFlow::hudSearchView()
{
    // The callback leaves the bag lookup to the view builder, which gets a yes or no for a key
    // instead of the item.
    return BuildHudSearchView(search_, inWorld_ && worldState_ != nullptr,
                              [this](std::uint16_t key) { return findBagItemByKey(key).has_value(); });
}

} // namespace native
