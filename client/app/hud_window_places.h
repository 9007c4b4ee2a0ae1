#pragma once
// The heads-up windows' places (hud_window_places.cpp): read once a run on the first world entry
// (the sheets and docks, the status and target windows, the menu block) and put into each
// frame's snapshot, and saved with the party bar, the map board, the quick-slot bars and the
// revolver when the world is left and at an orderly shutdown. They reach the world, the routing
// and the windows that keep places through the links below, never the application.

#include <filesystem>
#include <functional>
#include <memory>

namespace native
{

class SkillBarsWiring;
class WorldEntryFlow;
struct ApplicationFeatures;
struct HudWindowPositions;
struct UiFrameSnapshot;
struct WindowRouting;

// What the places reach of the client. The parts are owned by the application and outlive the
// places; each held by a pointer may still be empty when they look.
struct HudWindowPlaceLinks
{
    const std::unique_ptr<WorldEntryFlow>& world;
    const std::unique_ptr<SkillBarsWiring>& skillBars;
    const std::unique_ptr<ApplicationFeatures>& features;
    HudWindowPositions& positions;
    // The game folder's settings file, where the places are kept.
    const std::filesystem::path& configPath;
    std::function<WindowRouting&()> routing;
};

class HudWindowPlaces
{
  public:
    explicit HudWindowPlaces(HudWindowPlaceLinks links);
    HudWindowPlaces(const HudWindowPlaces&) = delete;
    HudWindowPlaces& operator=(const HudWindowPlaces&) = delete;

    // The HUD windows where their positions put them (loaded on the first world entry).
    void place(UiFrameSnapshot& snapshot);
    void save();

  private:
    HudWindowPlaceLinks links_;
    bool wasInWorld_ = false; // in the world at the last frame's places
};

} // namespace native
