// The quest tracker and the search box of the world: their views for the frame, and the
// tracker's presses (fold and drag) with its folded state kept in the settings.

#include "client/features/quests/quest_tracker_feature.h"

#include "client/features/quests/quest_tracker.h"
#include "client/foundation/session_log.h"
#include "client/settings/original_config.h"
#include "client/ui/hud/hud_positions.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"

namespace native
{

void QuestTrackerFeature::fill(UiFrameSnapshot& snapshot)
{
    if (!context_.inWorld())
        return;
    const auto [width, height] = context_.viewport();
    const std::array<std::int32_t, 2> pointer = context_.pointer();
    snapshot.hudSearch = link_.searchView();
    QuestTrackerView view = link_.trackerView(folded_);
    if (!view.shown || width <= 0 || height <= 0)
        return;
    const std::int32_t trackerHeight = QuestTrackerHeight(view);
    const std::array<std::int32_t, 2> fallback = QuestTrackerDefaultPosition(width, height, trackerHeight);
    const WindowPoint place = ClampedSheetPosition(link_.hudPositions(), kQuestTrackerDock, {fallback[0], fallback[1]},
                                                   kQuestTrackerWidth, trackerHeight, width, height);
    view.x = place.first;
    view.y = place.second;
    view.mouseX = pointer[0];
    view.mouseY = pointer[1];
    snapshot.questTracker = std::move(view);
}

void QuestTrackerFeature::enterWorld()
{
    try
    {
        folded_ = LoadQuestTrackerFold([this](std::u16string_view section, std::u16string_view key)
                                       { return ReadOriginalConfigValue(context_.configPath(), section, key); });
    }
    catch (const std::exception& error)
    {
        folded_ = false;
        SessionLogPrintf("quest tracker: the folded state was not read (%s); it starts open", error.what());
    }
}

bool QuestTrackerFeature::mouseDown(std::int32_t x, std::int32_t y)
{
    if (!context_.inWorld())
        return false;
    UiFrameSnapshot probe;
    fill(probe);
    const QuestTrackerView& view = probe.questTracker;
    switch (QuestTrackerPressAt(view, x, y))
    {
    case QuestTrackerPress::Outside:
        return false;
    case QuestTrackerPress::Fold:
        folded_ = !folded_;
        try
        {
            WriteOriginalConfigValues(context_.configPath(),
                                      {{u"QUILLMERE", u"QUESTMINI_FOLD", std::u16string(folded_ ? u"TRUE" : u"FALSE")}});
        }
        catch (const std::exception& error)
        {
            SessionLogPrintf("quest tracker: the folded state was not saved (%s)", error.what());
        }
        SessionLogPrintf("quests: tracker %s", folded_ ? "folded" : "unfolded");
        return true;
    case QuestTrackerPress::Drag:
    {
        // The drag starts from where the tracker is drawn (its default place until one is saved).
        HudWindowPositions& positions = link_.hudPositions();
        HudDockEntry& entry = positions.docks[kQuestTrackerDock];
        entry.x = view.x;
        entry.y = view.y;
        BeginDockDrag(positions, static_cast<std::uint8_t>(kQuestTrackerDock), x, y, kQuestTrackerWidth,
                      QuestTrackerHeight(view));
        SessionLogPrintf("quests: tracker drag started at %d,%d (press %d,%d)", view.x, view.y, x, y);
        return true;
    }
    }
    return false;
}

} // namespace native
