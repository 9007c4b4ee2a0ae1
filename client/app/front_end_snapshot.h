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
struct PreviewExpectations;
struct RunReport;
struct UiFrameSnapshot;
struct UiRegionLayout;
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
    // What the frame's screen means to the --verify-preview check: the newer artwork draws its
    // login screens and an empty character screen flat, over no scene geometry; character
    // creation (whose preview character is not built yet) is flat in either artwork, and so is
    // the world's loading screen in either look, which the preview waits out unless the run asked
    // for the loading screen's picture (--loading-preview, or a scripted sign-in that stops there).
    PreviewExpectations previewExpectations(bool worldEntered, bool worldLoading,
                                            bool loadingScreenWanted) const;
    // The layout the frame verification chooses the front-end screens' UI-only regions by: the
    // login artwork, the character screen's artwork, which buttons act now and where the newer
    // character screen puts its buttons.
    UiRegionLayout regionLayout() const;

  private:
    FrontEndSnapshotLinks links_;
    FrontEndDrawState drawState_;
};

} // namespace native
