#include "client/app/frame_presenter.h"

#include "client/foundation/run_report.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace native
