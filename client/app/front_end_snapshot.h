#pragma once
// The front-end screens' part of the frame's interface snapshot (front_end_snapshot.cpp): the
// splash and the login panel's reveal, the login fields, the server list, the roster's slots and
// buttons, and the front end's draw state, which the scene renderers are given for the frame. It
// reaches the front end, the run's options and the scenes through the links below, never the
// application.

#include "client/render/front_end_draw_state.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace native
{

class ApplicationScenes;
class FrontEnd;
struct LaunchOptions;
struct RunReport;
struct UiFrameSnapshot;
struct WindowRouting;

// What the front end's snapshot reads of the client. The parts are owned by the application and
// outlive the view; each held by a pointer may still be empty when it looks.
struct FrontEndSnapshotLinks
{
    const std::unique_ptr<FrontEnd>& frontEnd;
    const std::unique_ptr<ApplicationScenes>& scenes;
    const LaunchOptions& options;
    const RunReport& report;
    const bool& ostrelArtwork;
    const bool& splashPending;
    const std::int64_t& splashStart;
    std::function<const WindowRouting&()> routing;
};

class FrontEndSnapshotView
{
  public:
    explicit FrontEndSnapshotView(FrontEndSnapshotLinks links);
    FrontEndSnapshotView(const FrontEndSnapshotView&) = delete;
    FrontEndSnapshotView& operator=(const FrontEndSnapshotView&) = delete;

    // Fills the front end's members after the interface core's and captures the draw state.
    void fill(UiFrameSnapshot& snapshot);
    // What the front-end drawing reads this frame besides the snapshot.
    const FrontEndDrawState& drawState() const { return drawState_; }

  private:
    FrontEndSnapshotLinks links_;
    FrontEndDrawState drawState_;
};

} // namespace native
