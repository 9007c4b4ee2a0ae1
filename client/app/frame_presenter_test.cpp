#include "client/app/frame_presenter.h"

#include "client/foundation/run_report.h"
#include "client/render/frame_captures.h"
#include "client/render/scene_frame_targets.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/ui/ui_snapshot_build.h"
#include "platform/gpu/gpu.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace native
{
namespace
{

// Each snapshot counts into exactly the counters its screen shows; a world frame never counts
// the front end's buttons.
TEST(SnapshotFrameCounts, EachSnapshotCountsWhatItShows)
{
    struct Case
    {
        const char* what;
        bool world, inventory, splash;
        std::int32_t hovered, pressed;
        std::uint64_t inventoryFrames, splashFrames, hoverFrames, pressedFrames;
    };
    const Case cases[] = {
        {"world with the bag", true, true, false, 0, 0, 1, 0, 0, 0},
        {"world without the bag", true, false, false, 0, 0, 0, 0, 0, 0},
        {"bag left open on the front end", false, true, false, 0, 0, 0, 0, 0, 0},
        {"splash", false, false, true, 0, 0, 0, 1, 0, 0},
        {"hovered login button", false, false, false, 1, 0, 0, 0, 1, 0},
        {"pressed login button", false, false, false, 1, 1, 0, 0, 1, 1},
        {"button numbers in a world frame", true, false, false, 3, 3, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        UiFrameSnapshot snapshot;
        snapshot.worldFrame = c.world;
        snapshot.inventoryShown = c.inventory;
        snapshot.splashShown = c.splash;
        snapshot.hoveredButton = c.hovered;
        snapshot.pressedButton = c.pressed;
        RunReport report;
        CountSnapshotFrame(report, snapshot);
        CountSnapshotFrame(report, snapshot);
        EXPECT_EQ(report.inventory.inventory_frames, 2 * c.inventoryFrames) << c.what;
        EXPECT_EQ(report.run.startup_splash_frames, 2 * c.splashFrames) << c.what;
        EXPECT_EQ(report.frontEnd.ui_hover_frames, 2 * c.hoverFrames) << c.what;
        EXPECT_EQ(report.frontEnd.ui_pressed_frames, 2 * c.pressedFrames) << c.what;
    }
}

// The world's HUD counts its status window, the stat window over it and the target window when
// the interface would draw it (its health when the bar shows one); the login's reveal counts only
// while the start-up runs past its splash.
TEST(SnapshotFrameCounts, HudTargetWindowAndStartupRevealFrames)
{
    struct Case
    {
        const char* what;
        bool world, hud, staged, sheet, selected;
        float distance;
        bool hpKnown;
        bool splash, startup;
        std::uint64_t hudFrames, sheetFrames, targetFrames, healthFrames, revealFrames, splashFrames;
    };
    const Case cases[] = {
        {"HUD alone", true, true, false, false, false, 10.0f, true, false, false, 1, 0, 0, 0, 0, 0},
        {"HUD with the stat window", true, true, false, true, false, 10.0f, true, false, false, 1, 1, 0, 0, 0, 0},
        {"monster with its health", true, true, false, false, true, 10.0f, true, false, false, 1, 0, 1, 1, 0, 0},
        {"monster of unknown health", true, true, false, false, true, 10.0f, false, false, false, 1, 0, 1, 0, 0, 0},
        {"monster out of the window's reach", true, true, false, false, true, 150.0f, true, false, false, 1, 0, 0, 0,
         0, 0},
        {"world without its HUD", true, false, false, true, true, 10.0f, true, false, false, 0, 0, 0, 0, 0, 0},
        {"staged presentation over the HUD", true, true, true, true, true, 10.0f, true, false, false, 0, 0, 0, 0, 0,
         0},
        {"HUD left over on the front end", false, true, false, true, true, 10.0f, true, false, false, 0, 0, 0, 0, 0,
         0},
        {"start-up behind its splash", false, false, false, false, false, 0.0f, false, true, true, 0, 0, 0, 0, 0, 1},
        {"start-up revealing the login", false, false, false, false, false, 0.0f, false, false, true, 0, 0, 0, 0, 1,
         0},
    };
    for (const Case& c : cases)
    {
        UiFrameSnapshot snapshot;
        snapshot.worldFrame = c.world;
        snapshot.originalHudShown = c.hud;
        snapshot.stagedPresentationActive = c.staged;
        snapshot.statWindow.shown = c.sheet;
        snapshot.targetSelected = c.selected;
        snapshot.targetKind = 1;
        snapshot.targetId = 80;
        snapshot.targetPosition = {c.distance, 0.0f, 0.0f};
        snapshot.targetHpKnown = c.hpKnown;
        snapshot.targetMaxHpKnown = c.hpKnown;
        snapshot.targetHp = 40;
        snapshot.targetMaxHp = 100;
        snapshot.splashShown = c.splash;
        snapshot.startupRunning = c.startup;
        RunReport report;
        CountSnapshotFrame(report, snapshot);
        // The frame verification captures the same panels the counters count.
        snapshot.statWindow.x = 300;
        snapshot.statWindow.y = 90;
        snapshot.targetBarPosition = {256, 4};
        MarkShownWorldPanels(snapshot);
        EXPECT_EQ(snapshot.playerStatusPanelShown, c.hudFrames == 1) << c.what;
        EXPECT_EQ(snapshot.characterSheetShown, c.sheetFrames == 1) << c.what;
        EXPECT_EQ(snapshot.targetPanelShown, c.targetFrames == 1) << c.what;
        EXPECT_EQ(snapshot.characterSheetPosition, (std::array<std::int32_t, 2>{300, 90})) << c.what;
        EXPECT_EQ(snapshot.targetPanelPosition, (std::array<std::int32_t, 2>{256, 4})) << c.what;
        EXPECT_EQ(report.player.player_hud_frames, c.hudFrames) << c.what;
        EXPECT_EQ(report.player.player_sheet_frames, c.sheetFrames) << c.what;
        EXPECT_EQ(report.player.target_frames, c.targetFrames) << c.what;
        EXPECT_EQ(report.player.target_health_frames, c.healthFrames) << c.what;
        EXPECT_EQ(report.run.startup_login_reveal_frames, c.revealFrames) << c.what;
        EXPECT_EQ(report.run.startup_splash_frames, c.splashFrames) << c.what;
    }
}

// The game's renderer on the software adapter with --verify-preview (and --login-scene), 640 x 600
// and offscreen, whose scene is a flat colour at depth 0.5: what its frames verify follows what
// the application says of each frame's screen.
class VerifiedFrames : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        PresenterSetup setup;
        setup.warp = true;
        setup.verifyPreview = true;
        setup.loginScene = true;
        setup.width = 640;
        setup.height = 600;
        setup.frameInterface = [this](UiFrameSnapshot& snapshot)
        {
            ResetUiFrameSnapshot(snapshot);
            snapshot.splashShown = splash;
            if (world)
                ShowWorldPanels(snapshot);
        };
        setup.worldEntered = [this] { return world; };
        setup.previewExpectations = [this] { return expected; };
        setup.recordScene = [](platform::gpu::CommandList& list, std::uint32_t, std::uint32_t, std::uint32_t,
                               SceneFrameTargets& targets, const UiFrameSnapshot&)
        {
            const std::array<float, 4> colour = {0.5f, 0.25f, 0.125f, 1.0f};
            list.clearRenderTargetView(targets.outputTarget, colour);
            list.clearDepthStencilView(targets.depthView, 0.5f);
        };
        presenter = CreateRendererPresenter(setup, report);
    }

    // The HUD's status window, the stat window over it, the bag on its second page and a chosen
    // monster in reach.
    static void ShowWorldPanels(UiFrameSnapshot& snapshot)
    {
        snapshot.worldFrame = true;
        snapshot.originalHudShown = true;
        snapshot.playerStatusPanelPosition = {10, 20};
        snapshot.statWindow.shown = true;
        snapshot.statWindow.x = 100;
        snapshot.statWindow.y = 100;
        snapshot.inventoryShown = true;
        snapshot.inventoryContentShown = true;
        snapshot.inventoryContentPage = 1;
        snapshot.targetSelected = true;
        snapshot.targetKind = 1;
        snapshot.targetId = 80;
        snapshot.targetPosition = {10.0f, 0.0f, 0.0f};
        snapshot.targetBarPosition = {300, 4};
    }

    RunReport report;
    std::unique_ptr<FramePresenter> presenter;
    bool splash = false;
    bool world = false;
    PreviewExpectations expected;
};

// A world frame's panels are copied as the frame shows them, each region once, and read at the
// end: the status window (14), the stat window (15), the bag's second page (17, not 16) and the
// target window (18), the stat window clamped to the render size.
TEST_F(VerifiedFrames, TheWorldPanelsShownAreCapturedFromTheFrame)
{
    world = true;
    presenter->renderFrame(report);
    presenter->renderFrame(report);
    presenter->drainGpuQueue();
    presenter->readUiSnapshotRegions(report);
    std::array<std::uint64_t, kUiSnapshotRegionCount> visible{};
    visible[14] = 256 * 128;
    visible[15] = (640 - 100) * (600 - 100);
    visible[17] = 496 * 256;
    visible[18] = 256 * 64;
    EXPECT_EQ(report.render.ui_snapshot_visible_pixels, visible);
    for (std::uint32_t id = 0; id < kUiSnapshotRegionCount; ++id)
        EXPECT_EQ(report.render.ui_snapshot_hashes[id] != 0, visible[id] != 0) << id;
}

// A screen change checks the frame captured on the last screen and lets the next screen's frame
// be captured: none while the splash is shown or a world loads, and the depth counts go to the
// screen the frame showed.
TEST_F(VerifiedFrames, EachScreenChangeChecksTheFrameTheLastScreenShowed)
{
    constexpr std::uint64_t kPixels = 640 * 600;
    splash = true;
    presenter->renderFrame(report);
    presenter->verifyScreenChange(report); // nothing captured under the splash
    EXPECT_FALSE(report.render.preview_raster_verified);

    splash = false;
    expected.worldLoading = true;
    presenter->renderFrame(report);
    presenter->verifyScreenChange(report); // nor while the world loads
    EXPECT_EQ(report.render.preview_nonbackground_pixels, 0u);

    expected = {};
    presenter->renderFrame(report);
    presenter->verifyScreenChange(report);
    EXPECT_TRUE(report.render.preview_raster_verified);
    EXPECT_EQ(report.render.preview_nonbackground_pixels, kPixels);
    EXPECT_EQ(report.render.login_depth_verified_geometry_pixels, kPixels);

    expected.characterBackground = true;
    presenter->renderFrame(report);
    presenter->renderFrame(report); // the first frame of the screen is the one checked
    presenter->verifyScreenChange(report);
    EXPECT_EQ(report.render.character_depth_verified_geometry_pixels, kPixels);

    world = true;
    presenter->renderFrame(report);
    presenter->verifyScreenChange(report);
    EXPECT_EQ(report.render.world_depth_verified_geometry_pixels, kPixels);
    EXPECT_EQ(report.render.preview_nonbackground_pixels, 3 * kPixels);
    presenter->verifyScreenChange(report); // released: nothing left to check
    EXPECT_EQ(report.render.preview_nonbackground_pixels, 3 * kPixels);
}

} // namespace
} // namespace native
