/*
 * Checks how a window frame becomes a saved record and comes back as a rectangle, with exact
 * numbers for scaling, clamping, centring and rejection. The first two tests call the pure rules
 * on made-up monitors. The round-trip test keeps reusing one file, so its steps depend on their
 * order: the good record is loaded in several settings before damaged bytes replace it. The last
 * test spoils one field at a time in a valid record.
 */
#include "launcher/window_placement.h"

#include "platform/fs.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

namespace platform::webview
{
// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace of Rect.
void PrintTo(const Rect& r, std::ostream* out)
{
    *out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
} // namespace platform::webview

namespace launcher
{
namespace
{

TEST(WindowPlacement, PlacementFitsTheWorkAreaAtItsDpi)
{
    struct Case
    {
        Rect work;
        int dpi;
        int x, y, width, height;
        bool centre;
        Rect expected;
    };
    // In the first row 144 dpi scales by 1.5: 800 × 500 becomes 1200 × 750, and the offset 100, 20
    // becomes 150, 30 from the corner -1920, 40. In the second, 1300 units are 1625 pixels, past
    // the bottom, so the top is pulled back to 1080 - 625 = 455.
    const std::vector<Case> cases = {
        {{-1920, 40, 0, 1080}, 144, 100, 20, 800, 500, false, {-1770, 70, -570, 820}},
        {{40, 0, 1920, 1080}, 120, -500, 1300, 800, 500, false, {40, 455, 1040, 1080}},
        {{-800, -600, 0, 0}, 192, 900, 600, 800, 600, false, {-800, -600, 0, 0}},
        {{0, 0, 1600, 900}, 96, 7000, -7000, 800, 500, true, {400, 200, 1200, 700}},
        // A saved width of 300 units is at least 500, scaled; 1280 × 760 at 144 dpi is cut.
        {{0, 0, 3000, 2000}, 144, 0, 0, 300, 300, false, {0, 0, 750, 600}},
        {{0, 0, 1920, 1040}, 144, 0, 0, 1280, 760, false, {0, 0, 1920, 1040}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(PlaceInWorkArea(c.work, c.dpi, c.x, c.y, c.width, c.height, c.centre), c.expected);
    }
    // Integer truncation would give -1 and 1 here.
    EXPECT_EQ(MulDiv(-3, 1, 2), -2);
    EXPECT_EQ(MulDiv(3, 1, 2), 2);
}

// The minimum size follows the monitor the window opens on, never the first one listed, and a
// work area smaller than 500 × 400 units is the limit itself.
TEST(WindowPlacement, MinimumSizeIsOfTheWindowsOwnMonitor)
{
    using platform::webview::Monitor;
    // The primary is listed second, so falling back to the first entry would give 500 × 400 for
    // the frame that is off every monitor.
    const std::vector<Monitor> monitors = {
        {"left", {0, 0, 1920, 1040}, {0, 0, 1920, 1080}, 96, false},
        {"right", {1920, 0, 3840, 2120}, {1920, 0, 3840, 2160}, 192, true},
        {"small", {3840, 0, 4440, 300}, {3840, 0, 4440, 340}, 96, false},
    };
    EXPECT_EQ(MinimumWindowSize({100, 100, 900, 600}, monitors), (WindowSize{500, 400}));
    EXPECT_EQ(MinimumWindowSize({2000, 100, 3000, 900}, monitors), (WindowSize{1000, 800}));
    // The work area is 600 × 300, so the width stays 500 and the height is cut from 400.
    EXPECT_EQ(MinimumWindowSize({3900, 10, 4400, 290}, monitors), (WindowSize{500, 300}));
    // Off every monitor: the primary's.
    EXPECT_EQ(MinimumWindowSize({-5000, -5000, -4000, -4000}, monitors), (WindowSize{1000, 800}));
    EXPECT_EQ(MinimumWindowSize({0, 0, 10, 10}, {}), (WindowSize{500, 400}));
}

TEST(WindowPlacement, FilesRoundTripAndOnlyExactValidOnesCount)
{
    platform::TestTempFolder temp;
    const std::filesystem::path path = temp / "window-0000000000000000.bin";
    platform::webview::Monitor left;
    left.name = "HDMI-1";
    left.bounds = {-1920, 0, 0, 1080};
    left.workArea = {-1920, 40, 0, 1080};
    left.dpi = 144;
    platform::webview::Monitor primary;
    primary.name = "DP-1";
    primary.bounds = primary.workArea = {0, 0, 1600, 900};
    primary.primary = true;
    const std::vector<platform::webview::Monitor> monitors = {primary, left};

    const auto record = MakePlacement({-1770, 70, -570, 820}, left, true);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->x, 100);
    // 70 pixels at 144 dpi are 46.67 units, rounded to 47. On loading they scale to 70.5, rounded
    // to 71, which gives 111 below the work area's top of 40.
    EXPECT_EQ(record->y, 47);
    ASSERT_TRUE(SaveWindowPlacement(path, *record));
    EXPECT_EQ(std::filesystem::file_size(path), kPlacementFileSize);

    // The offset was measured from the monitor's corner and comes back from the work area's.
    InitialPlacement placement = LoadWindowPlacement(path, false, monitors);
    EXPECT_EQ(placement.frame, (Rect{-1770, 111, -570, 861}));
    EXPECT_TRUE(placement.maximized);
    // Safe mode never reads it.
    EXPECT_EQ(LoadWindowPlacement(path, true, monitors).frame, (Rect{160, 70, 1440, 830}));

    // The monitor is gone: the saved size, centred on the primary monitor.
    std::vector<platform::webview::Monitor> unplugged = {primary};
    EXPECT_EQ(LoadWindowPlacement(path, false, unplugged).frame, (Rect{400, 200, 1200, 700}));

    const std::string bytes = EncodePlacement(*record);
    // One byte short and one byte long: the size and the maximised state are both dropped for the
    // defaults.
    for (const std::string& damaged : {bytes.substr(0, 87), bytes + '\0'})
    {
        ASSERT_TRUE(platform::WriteFileAtomically(path, damaged));
        placement = LoadWindowPlacement(path, false, monitors);
        EXPECT_EQ(placement.frame, (Rect{160, 70, 1440, 830})) << damaged.size();
        EXPECT_FALSE(placement.maximized);
    }
}

TEST(WindowPlacement, RecordsOutOfRangeAreInvalid)
{
    PlacementRecord valid;
    valid.monitor[0] = u'X';
    valid.width = 800;
    valid.height = 600;
    ASSERT_TRUE(IsValidPlacement(valid));
    std::vector<PlacementRecord> invalid(7, valid);
    invalid[0].version = 2;
    invalid[1].monitor[0] = u'\0';
    // All 32 units are filled, so no terminator is left.
    invalid[2].monitor.fill(u'X');
    invalid[3].width = 0;
    invalid[4].height = 32769;
    invalid[5].x = -32769;
    invalid[6].maximized = 2;
    for (std::size_t i = 0; i < invalid.size(); ++i)
    {
        EXPECT_FALSE(IsValidPlacement(invalid[i])) << i;
        EXPECT_FALSE(SaveWindowPlacement("/nonexistent-folder/x.bin", invalid[i])) << i;
    }
}

} // namespace
} // namespace launcher
