// The quest tracker and the search box of the world: their views for the frame, and the
// tracker's presses (fold and drag) with its folded state kept in the settings.

#include "client/app/client_application.h"

#include "client/app/world_entry_flow.h"
#include "client/app/world_frame.h"
#include "client/app/world_trade_host.h"
#include "client/features/quests/quest_tracker.h"
#include "client/foundation/session_log.h"
#include "client/settings/original_config.h"
#include "client/ui/hud/hud_positions.h"
#include "client/world/world_state.h"

#include <mutex>

namespace native
{

QuestTrackerView WorldEntryFlow::questTrackerView(bool folded)
{
    if (!inWorld_ || !worldState_ || !tradeHost_)
        return {};
    const QuestLog& log = quests().questLog();
    if (!log.loaded || log.active.empty())
        return {};
    AuthoritativeInventory bags;
    {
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
    const std::shared_ptr<const std::vector<MonsterRecord>> monsters = frame_ ? frame_->monsters : nullptr;
    names.monster = [monsters](std::uint32_t index) -> std::u16string
    { return monsters && index < monsters->size() ? (*monsters)[index].name : std::u16string(); };
    return BuildQuestTrackerView(tradeHost_->npcQuestData(), log, bags, names, folded);
}

HudSearchView WorldEntryFlow::hudSearchView()
{
    return BuildHudSearchView(search_, inWorld_ && worldState_ != nullptr,
                              [this](std::uint16_t key) { return findBagItemByKey(key).has_value(); });
}

void ClientApplication::fillQuestTracker(UiFrameSnapshot& snapshot)
{
    if (!world_ || !world_->inWorld())
        return;
    const WindowRouting& pointer = routing();
    snapshot.hudSearch = world_->hudSearchView();
    QuestTrackerView view = world_->questTrackerView(questTrackerFolded_);
    if (!view.shown || pointer.viewportWidth <= 0 || pointer.viewportHeight <= 0)
        return;
    const std::int32_t height = QuestTrackerHeight(view);
    const std::array<std::int32_t, 2> fallback =
        QuestTrackerDefaultPosition(pointer.viewportWidth, pointer.viewportHeight, height);
    const WindowPoint place =
        ClampedSheetPosition(hudPositions_, kQuestTrackerDock, {fallback[0], fallback[1]}, kQuestTrackerWidth, height,
                             pointer.viewportWidth, pointer.viewportHeight);
    view.x = place.first;
    view.y = place.second;
    view.mouseX = pointer.pointer[0];
    view.mouseY = pointer.pointer[1];
    snapshot.questTracker = std::move(view);
}

void ClientApplication::loadQuestTrackerFold()
{
    try
    {
        questTrackerFolded_ = LoadQuestTrackerFold([this](std::u16string_view section, std::u16string_view key)
                                                   { return ReadOriginalConfigValue(configPath_, section, key); });
    }
    catch (const std::exception& error)
    {
        questTrackerFolded_ = false;
        SessionLogPrintf("quest tracker: the folded state was not read (%s); it starts open", error.what());
    }
}

bool ClientApplication::questTrackerMouseDown(std::int32_t x, std::int32_t y)
{
    if (!world_ || !world_->inWorld())
        return false;
    UiFrameSnapshot probe;
    fillQuestTracker(probe);
    const QuestTrackerView& view = probe.questTracker;
    switch (QuestTrackerPressAt(view, x, y))
    {
    case QuestTrackerPress::Outside:
        return false;
    case QuestTrackerPress::Fold:
        questTrackerFolded_ = !questTrackerFolded_;
        try
        {
            WriteOriginalConfigValues(configPath_, {{u"QUILLMERE", u"QUESTMINI_FOLD",
                                                     std::u16string(questTrackerFolded_ ? u"TRUE" : u"FALSE")}});
        }
        catch (const std::exception& error)
        {
            SessionLogPrintf("quest tracker: the folded state was not saved (%s)", error.what());
        }
        SessionLogPrintf("quests: tracker %s", questTrackerFolded_ ? "folded" : "unfolded");
        return true;
    case QuestTrackerPress::Drag:
    {
        // The drag starts from where the tracker is drawn (its default place until one is saved).
        HudDockEntry& entry = hudPositions_.docks[kQuestTrackerDock];
        entry.x = view.x;
        entry.y = view.y;
        BeginDockDrag(hudPositions_, static_cast<std::uint8_t>(kQuestTrackerDock), x, y, kQuestTrackerWidth,
                      QuestTrackerHeight(view));
        SessionLogPrintf("quests: tracker drag started at %d,%d (press %d,%d)", view.x, view.y, x, y);
        return true;
    }
    }
    return false;
}

} // namespace native
