#pragma once
// The diagnostic feeds of every frame (diagnostic_feeds.cpp): the performance overlay's and the
// world statistics overlay's inputs with the GM's live panel rows, and the world and frame
// heartbeats with the graphics line every five seconds in the world. They keep the overlays'
// state and reach the presenter, the world session, the options and the run's figures through
// the links below, never the application.

#include "client/foundation/perf_recorder.h"
#include "client/render/overlay_feeds.h"
#include "client/settings/d3d12_settings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace native
{

class ApplicationScenes;
class FramePresenter;
class OptionsWiring;
class RunMeasures;
class WindowManager;
class WorldEntryFlow;
struct OverlaySources;
struct RunReport;
struct StatusLineState;
struct UiFrameSnapshot;
struct WindowRouting;

// What the feeds read of the client. The parts are owned by the application and outlive the
// feeds; each held by a pointer may still be empty when they look.
struct DiagnosticFeedLinks
{
    const std::unique_ptr<WorldEntryFlow>& world;
    const std::unique_ptr<FramePresenter>& presenter;
    const std::unique_ptr<ApplicationScenes>& scenes;
    const std::unique_ptr<OptionsWiring>& options;
    const std::unique_ptr<RunMeasures>& measures;
    const RunReport& report;
    const OverlaySources& sources;
    const RendererSettings& renderer;
    const SceneQualitySettings& sceneQuality;
    const bool& tearingSupported;
    const bool& worldEntered;
    const bool& authority;
    const std::uint8_t& authorityLevel;
    const double& paceWaitMs;
    // The lighting mode and modern settings last logged (-1: none yet).
    const std::int32_t& lightingMode;
    const ModernSettings& modernSettings;
    const WindowManager& windowManager;
    StatusLineState& statusLines;

    std::function<const WindowRouting&()> routing;
    std::function<bool()> foreground;
    // The message table's text in game text.
    std::function<std::string(std::uint32_t)> messageText;
};

class DiagnosticFeeds
{
  public:
    explicit DiagnosticFeeds(DiagnosticFeedLinks links);
    DiagnosticFeeds(const DiagnosticFeeds&) = delete;
    DiagnosticFeeds& operator=(const DiagnosticFeeds&) = delete;

    OverlayFeedState& state() { return overlays_; }
    const OverlayFeedState& state() const { return overlays_; }
    // Called when the performance page is closed for want of the authority: drops its edits.
    void setDiscardOptionsEdits(std::function<void()> discard)
    {
        perfFeed_.discardOptionsEdits = std::move(discard);
    }

    // The two overlay steps of every frame, the performance feed first.
    void feedPerfOverlay();
    void feedWorldOverlay(UiFrameSnapshot& snapshot);
    // The world and frame heartbeats and the graphics line, every five seconds in the world.
    void logWorldStatus();
    // The presentation limits and sampling settings both the status lines and the measurement
    // file's preamble name.
    void fillDisplayLimits(PerfPreambleInput& input) const;

  private:
    template <class Input> void fillLimits(Input& input) const;

    DiagnosticFeedLinks links_;
    OverlayFeedState overlays_;
    // What a GM's live panel reads of the world, taken from the frame's snapshot.
    WorldOverlayState liveFacts_;
    // What the performance page reads of the world.
    WorldOverlayState perfFacts_;
    // The feeds' inputs, refreshed every frame; kept so that their texts keep their storage.
    PerfFeedInput perfFeed_;
    WorldFeedInput worldFeed_;
    // The performance page's lines were said since the page was last shown.
    bool perfPageLogged_ = false;
};

} // namespace native
