#include "client/app/display_modes.h"

#include "client/app/window_test_support.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

using namespace platform;

class DisplayModesTest : public ::testing::Test, public testing::HeadlessMainWindow
{
  protected:
    void SetUp() override
    {
        windows.backend->monitorList = {
            {u"\\\\.\\DISPLAY1", {1920, 0, 3840, 1080}, false},
            {u"\\\\.\\DISPLAY2", {0, 0, 1920, 1080}, true},
            {u"\\\\.\\DISPLAY3", {1920, -1080, 3840, 0}, false},
        };
    }
    ClientDisplay& display() { return main->display; }
};

TEST_F(DisplayModesTest, MonitorsSortPrimaryFirstThenByLeftThenTop)
{
    const auto monitors = ListMonitors(*windows.system);
    ASSERT_EQ(monitors.size(), 3u);
    EXPECT_EQ(monitors[0].deviceName, u"\\\\.\\DISPLAY2");
    EXPECT_EQ(monitors[1].deviceName, u"\\\\.\\DISPLAY3"); // same left edge, smaller top
    EXPECT_EQ(monitors[2].deviceName, u"\\\\.\\DISPLAY1");
    EXPECT_EQ(MonitorLabel(monitors[0], 0), u"Display 1 - 1920 x 1080 (primary)");
    EXPECT_EQ(MonitorLabel(monitors[2], 2), u"Display 3 - 1920 x 1080");
}

TEST_F(DisplayModesTest, FindsByNameThenByOverlapThenThePrimary)
{
    const auto monitors = ListMonitors(*windows.system);
    struct Case
    {
        std::u16string name;
        WindowRect rect;
        std::u16string expected;
    };
    const Case cases[] = {
        {u"\\\\.\\DISPLAY1", {0, 0, 10, 10}, u"\\\\.\\DISPLAY1"},
        {u"\\\\.\\display1", {2000, 100, 2100, 200}, u"\\\\.\\DISPLAY1"}, // case matters: by overlap
        {u"\\\\.\\GONE", {1900, -50, 2100, 10}, u"\\\\.\\DISPLAY3"},      // largest overlap wins
        {u"", {-500, -500, -100, -100}, u"\\\\.\\DISPLAY2"},              // no overlap: the primary
    };
    for (const Case& c : cases)
    {
        const auto found = FindDisplayMonitor(monitors, c.name, c.rect);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->deviceName, c.expected);
    }
    EXPECT_FALSE(FindDisplayMonitor({}, u"", {}));
}

TEST_F(DisplayModesTest, FittingCoversTheMonitorAndRestoringPutsTheWindowBack)
{
    const WindowRect before = *windows.system->windowRect(window);
    const std::uint32_t style = windows.system->style(window);
    EXPECT_TRUE(ApplyWindowStyle(display(), *windows.system, window, false, u"")); // not fitted: nothing
    ASSERT_TRUE(ApplyWindowStyle(display(), *windows.system, window, true, u"\\\\.\\DISPLAY1"));
    EXPECT_TRUE(display().fitted);
    EXPECT_EQ(display().coveredMonitor, u"\\\\.\\DISPLAY1");
    EXPECT_EQ(*windows.system->windowRect(window), (WindowRect{1920, 0, 3840, 1080}));
    EXPECT_EQ(windows.system->style(window) & WS_OVERLAPPEDWINDOW, 0u);
    EXPECT_NE(windows.system->style(window) & WS_POPUP, 0u);

    // Switching monitors keeps the saved placement.
    ASSERT_TRUE(ApplyWindowStyle(display(), *windows.system, window, true, u"\\\\.\\DISPLAY2"));
    EXPECT_EQ(display().savedPlacement.normalPosition, before);

    // A monitor that vanished: the refit moves to the one the window overlaps most.
    windows.backend->monitorList.erase(windows.backend->monitorList.begin() + 1);
    windows.backend->monitorList.push_back({u"\\\\.\\DISPLAY4", {0, 0, 1600, 900}, true});
    ClientWindowProc(window, WM_DISPLAYCHANGE, 32, 0);
    EXPECT_EQ(display().coveredMonitor, u"\\\\.\\DISPLAY4");

    ASSERT_TRUE(ApplyWindowStyle(display(), *windows.system, window, false, u""));
    EXPECT_FALSE(display().fitted);
    EXPECT_EQ(*windows.system->windowRect(window), before);
    EXPECT_EQ(windows.system->style(window), style);
}

TEST_F(DisplayModesTest, AMonitorSmallerThanTheWindowCanBeFailsAndRestores)
{
    const WindowRect before = *windows.system->windowRect(window);
    const std::uint32_t style = windows.system->style(window);
    windows.backend->minimumClientWidth = 2000;
    EXPECT_FALSE(ApplyWindowStyle(display(), *windows.system, window, true, u"\\\\.\\DISPLAY2"));
    EXPECT_EQ(display().lastFailedStep, "cover monitor");
    EXPECT_FALSE(display().fitted);
    EXPECT_EQ(windows.system->style(window), style);
    windows.backend->minimumClientWidth = 0;
    windows.system->setWindowPlacement(window, {SW_SHOWNORMAL, before});
    EXPECT_EQ(*windows.system->windowRect(window), before);

    EXPECT_FALSE(ApplyWindowStyle(display(), *windows.system, 0, true, u""));
    EXPECT_EQ(display().lastFailedStep, "window");
    windows.backend->monitorList.clear();
    EXPECT_FALSE(ApplyWindowStyle(display(), *windows.system, window, true, u""));
    EXPECT_EQ(display().lastFailedStep, "monitor");
    EXPECT_EQ(display().lastError, 0u);
}

TEST(OutputModes, FilteredDeduplicatedAndSortedLargestFirst)
{
    const std::vector<RawDisplayMode> raw = {
        {1920, 1080, 60000, 1001}, {1920, 1080, 60, 1}, {1920, 1080, 120, 2}, {1920, 1080, 60, 1},
        {20000, 100, 60, 1},       {800, 600, 60, 0},   {2560, 1440, 60, 1},  {1080, 1920, 60, 1},
    };
    const std::vector<OutputMode> expected = {
        {2560, 1440, 60, 1},       {1920, 1080, 60, 1}, {1920, 1080, 120, 2},
        {1920, 1080, 60000, 1001}, {1080, 1920, 60, 1},
    };
    const auto sorted = SortOutputModes(raw);
    ASSERT_EQ(sorted.size(), expected.size());
    // 60/1 and 120/2 are the same rate; the unstable sort may order them either way.
    EXPECT_EQ(sorted[0], expected[0]);
    EXPECT_EQ(sorted[3], expected[3]);
    EXPECT_EQ(sorted[4], expected[4]);

    EXPECT_EQ(FormatDisplayMode({1920, 1080, 60, 1}), u"1920 x 1080 @ 60 Hz");
    EXPECT_EQ(FormatDisplayMode({1920, 1080, 60000, 1001}), u"1920 x 1080 @ 59.94 Hz");
    EXPECT_EQ(FormatDisplayMode({800, 600, 60, 0}), u"800 x 600 @ 0 Hz");
    EXPECT_EQ(DisplayModeName(1), u"Borderless fullscreen");
    EXPECT_EQ(DisplayModeName(2), u"Fullscreen");
    EXPECT_EQ(DisplayModeName(7), u"Windowed");
}

TEST_F(DisplayModesTest, OutputModesOfAMonitorComeFromTheDisplaySystem)
{
    windows.backend->modeLists = {{u"\\\\.\\DISPLAY2", {{1280, 720, 60, 1}, {1920, 1080, 60, 1}}}};
    const auto monitors = ListMonitors(*windows.system);
    const auto modes = ListOutputModes(*windows.system, monitors[0]);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].width, 1920u);
    EXPECT_TRUE(ListOutputModes(*windows.system, monitors[1]).empty());
}

} // namespace
} // namespace native
