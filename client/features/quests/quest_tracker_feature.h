#pragma once
// The quest tracker and the search box of the world in the running game: their views for the
// frame, the tracker's fold button with its folded state kept in the settings, and the tracker as
// a window the window manager carries (its place the layout's QUESTMINI dock entry).

#include "client/features/world_feature.h"
#include "client/ui/snapshot/hud_windows_view.h"
#include "client/ui/window_manager.h"

#include <cstdint>

namespace native
{

struct HudWindowPositions;

// What the tracker reads of the world session; the application implements it over its world flow.
class QuestTrackerLink
{
  public:
    virtual ~QuestTrackerLink() = default;
    // The tracker's rows (folded or not) and the search box, as the world session builds them.
    virtual QuestTrackerView trackerView(bool folded) = 0;
    virtual HudSearchView searchView() = 0;
    // The HUD windows' places, whose docks the tracker's drag moves.
    virtual HudWindowPositions& hudPositions() = 0;
};

class QuestTrackerFeature final : public WorldFeature
{
  public:
    QuestTrackerFeature(FeatureContext& context, QuestTrackerLink& link) : context_(context), link_(link) {}

    // The folded state (QUESTMINI_FOLD) is read at each world entry.
    void enterWorld() override;
    void fill(UiFrameSnapshot& snapshot) override;
    // A press on the tracker: its fold button; a press on its body is the tracker's (the window
    // manager carries it from there).
    bool mouseDown(std::int32_t x, std::int32_t y);
    // The tracker for the window manager: shown while it lists quests, gripped by its body.
    ManagedWindow managedWindow(WindowId id);

  private:
    // The tracker as it is drawn this frame: its rows where its dock entry puts it (not shown off
    // the world or without a viewport).
    QuestTrackerView placedView();

    FeatureContext& context_;
    QuestTrackerLink& link_;
    bool folded_ = false;
};

} // namespace native
