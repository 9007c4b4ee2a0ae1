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

// Built anew on each call and shared by drawing, the window manager's callbacks and the press
// test, so they work from the same rules for rows and place.
QuestTrackerView QuestTrackerFeature::placedView()
{
    if (!context_.inWorld())
        return {};
    const auto [width, height] = context_.viewport();
    QuestTrackerView view = link_.trackerView(folded_);
    if (!view.shown || width <= 0 || height <= 0)
        return {};
    const std::int32_t trackerHeight = QuestTrackerHeight(view);
    const std::array<std::int32_t, 2> fallback = QuestTrackerDefaultPosition(width, height, trackerHeight);
    // The height of the current rows goes into both the default place and this call, so a fold or
    // a new objective line changes the box that is placed.
    const WindowPoint place = ClampedSheetPosition(link_.hudPositions(), kQuestTrackerDock, {fallback[0], fallback[1]},
                                                   kQuestTrackerWidth, trackerHeight, width, height);
    const std::array<std::int32_t, 2> pointer = context_.pointer();
    view.x = place.first;
    view.y = place.second;
    // The pointer is passed on as it is, not made relative to the tracker's corner.
    view.mouseX = pointer[0];
    view.mouseY = pointer[1];
    return view;
}

void QuestTrackerFeature::fill(UiFrameSnapshot& snapshot)
{
    if (!context_.inWorld())
        return;
    // Set before the tracker is looked at, so the search box does not depend on there being quests
    // to list.
    snapshot.hudSearch = link_.searchView();
    QuestTrackerView view = placedView();
    if (view.shown)
        snapshot.questTracker = std::move(view);
}

// The callbacks capture this feature by pointer, so it must outlive the returned window. Each one
// asks placedView again instead of keeping a box that a fold or a quest change would make stale.
ManagedWindow QuestTrackerFeature::managedWindow(WindowId id)
{
    ManagedWindow tracker;
    tracker.id = id;
    tracker.name = "quest tracker";
    tracker.isOpen = [this] { return placedView().shown; };
    tracker.box = [this]
    {
        const QuestTrackerView view = placedView();
        return std::optional<WindowBox>(WindowBox{view.x, view.y, kQuestTrackerWidth, QuestTrackerHeight(view)});
    };
    tracker.grips = [this](std::int32_t x, std::int32_t y)
    {
        const QuestTrackerView view = placedView();
        // The grip point comes relative to the window, while QuestTrackerPressAt subtracts the
        // corner itself, so the corner is added first. The fold button answers Fold and is
        // therefore no grip.
        return QuestTrackerPressAt(view, view.x + x, view.y + y) == QuestTrackerPress::Drag;
    };
    tracker.dragStarted = [this]
    {
        const QuestTrackerView view = placedView();
        SessionLogPrintf("quests: tracker drag started at %d,%d", view.x, view.y);
    };
    // Uses the same dock entry that placedView reads, so a place stored by a drag is the one drawn
    // next.
    KeepPlaceInDock(tracker, link_.hudPositions(), kQuestTrackerDock);
    return tracker;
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
        // Reset explicitly, since the feature may still hold the state of an earlier world entry.
        folded_ = false;
        SessionLogPrintf("quest tracker: the folded state was not read (%s); it starts open", error.what());
    }
}

bool QuestTrackerFeature::mouseDown(std::int32_t x, std::int32_t y)
{
    if (!context_.inWorld())
        return false;
    const QuestTrackerView view = placedView();
    // A tracker that is not shown answers Outside, so the press is left for others.
    switch (QuestTrackerPressAt(view, x, y))
    {
    case QuestTrackerPress::Outside:
        return false;
    case QuestTrackerPress::Fold:
        // Flipped before the write. If saving fails, the new state still holds until the next
        // world entry reads the setting again.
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
        // The window manager carries the tracker by its body before this press comes here.
        return true;
    }
    // The three press values return inside the switch; this covers the path the compiler still
    // sees after it.
    return false;
}

} // namespace native
