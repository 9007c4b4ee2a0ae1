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

} // namespace
} // namespace native
