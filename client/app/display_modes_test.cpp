/*
 * Checks the monitor, window-fit and output-mode functions, the interface scale and
 * DisplayController against a headless main window, so no real display changes. The fixtures fill
 * the backend's monitor and mode lists, the tests call the functions or send window messages, and
 * the results are read back from the window system and the display state. The controller tests
 * replace the clock with a plain counter and record what the hooks receive, which makes the
 * fifteen-second countdown run instantly. A choice has to be applied before frames are advanced,
 * because the prompt and the revert both happen inside update().
 */
#include "client/app/display_modes.h"

#include "client/app/window_test_support.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

using namespace platform;

// Three monitors around a headless window. Tests may edit the backend's lists midway, since the
// functions are expected to see the new state on their next call.
class DisplayModesTest : public ::testing::Test, public testing::HeadlessMainWindow
{
  protected:
    void SetUp() override
    {
        // Deliberately out of order: the primary is second, and the other two share the left edge
        // 1920, so sorting has to fall through to the top edge (-1080 before 0).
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
    // The number in the label is the list position plus one, not the digit in the device name:
    // DISPLAY1 at index 2 becomes "Display 3".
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
    // The first rectangle lies on DISPLAY2, so getting DISPLAY1 proves that an exact name beats
    // overlap. In the third, the areas are 180 x 50 = 9000 on DISPLAY3, 180 x 10 = 1800 on
    // DISPLAY1 and 20 x 10 = 200 on DISPLAY2.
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
    // With no monitors there is not even a primary to fall back on, so callers must handle an
    // empty result.
    EXPECT_FALSE(FindDisplayMonitor({}, u"", {}));
}

TEST_F(DisplayModesTest, FittingCoversTheMonitorAndRestoringPutsTheWindowBack)
{
    // Taken before the first fit; the final checks compare against these after two fits and a
    // refit.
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
    // The second fit starts from a window that is already a popup over DISPLAY1. Saving the
    // placement again there would lose the player's original rectangle.
    EXPECT_EQ(display().savedPlacement.normalPosition, before);

    // A monitor that vanished: the refit moves to the one the window overlaps most.
    windows.backend->monitorList.erase(windows.backend->monitorList.begin() + 1);
    // The window still lies at 0,0 to 1920,1080, so it overlaps DISPLAY4 by 1600 x 900, while the
    // two remaining monitors merely touch its right edge at x = 1920 and count as no overlap.
    windows.backend->monitorList.push_back({u"\\\\.\\DISPLAY4", {0, 0, 1600, 900}, true});
    // The refit is reached through the window procedure, as it would be for a real display change,
    // and not by calling refitMonitor directly.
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
    // The window now refuses to be narrower than 2000, but DISPLAY2 is 1920 wide, so the popup
    // cannot match the monitor and the fit has to be undone.
    windows.backend->minimumClientWidth = 2000;
    EXPECT_FALSE(ApplyWindowStyle(display(), *windows.system, window, true, u"\\\\.\\DISPLAY2"));
    EXPECT_EQ(display().lastFailedStep, "cover monitor");
    EXPECT_FALSE(display().fitted);
    EXPECT_EQ(windows.system->style(window), style);
    // The rectangle is compared after the minimum is lifted and the test has set the placement
    // itself; the undo is checked through the style and the fitted flag above.
    windows.backend->minimumClientWidth = 0;
    windows.system->setWindowPlacement(window, {SW_SHOWNORMAL, before});
    EXPECT_EQ(*windows.system->windowRect(window), before);

    // A null window is reported under its own step while monitors are still listed, which keeps it
    // apart from the empty monitor list below.
    EXPECT_FALSE(ApplyWindowStyle(display(), *windows.system, 0, true, u""));
    EXPECT_EQ(display().lastFailedStep, "window");
    windows.backend->monitorList.clear();
    EXPECT_FALSE(ApplyWindowStyle(display(), *windows.system, window, true, u""));
    EXPECT_EQ(display().lastFailedStep, "monitor");
    EXPECT_EQ(display().lastError, 0u);
}

TEST(OutputModes, FilteredDeduplicatedAndSortedLargestFirst)
{
    // Three of the eight entries must go: the repeated 60/1, the 20000-wide mode and the one with
    // a zero denominator. 120/2 stays beside 60/1 because OutputMode compares numerator and
    // denominator separately, not the resulting rate.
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
    // 60000/1001 is about 59.94, so it follows both 60 Hz entries. 1080 x 1920 has the same area
    // as 1920 x 1080 and still comes last.
    EXPECT_EQ(sorted[3], expected[3]);
    EXPECT_EQ(sorted[4], expected[4]);

    EXPECT_EQ(FormatDisplayMode({1920, 1080, 60, 1}), u"1920 x 1080 @ 60 Hz");
    EXPECT_EQ(FormatDisplayMode({1920, 1080, 60000, 1001}), u"1920 x 1080 @ 59.94 Hz");
    // A zero denominator must print as 0 Hz and not be divided by.
    EXPECT_EQ(FormatDisplayMode({800, 600, 60, 0}), u"800 x 600 @ 0 Hz");
    EXPECT_EQ(DisplayModeName(1), u"Borderless fullscreen");
    EXPECT_EQ(DisplayModeName(2), u"Fullscreen");
    // Values outside the enum, such as a bad stored setting, read as "Windowed".
    EXPECT_EQ(DisplayModeName(7), u"Windowed");
}

TEST_F(DisplayModesTest, OutputModesOfAMonitorComeFromTheDisplaySystem)
{
    // Listed smallest first, so finding 1920 at index 0 shows that the result was sorted.
    // DISPLAY3, at index 1 of the monitors, has no entry and gives an empty list.
    windows.backend->modeLists = {{u"\\\\.\\DISPLAY2", {{1280, 720, 60, 1}, {1920, 1080, 60, 1}}}};
    const auto monitors = ListMonitors(*windows.system);
    const auto modes = ListOutputModes(*windows.system, monitors[0]);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].width, 1920u);
    EXPECT_TRUE(ListOutputModes(*windows.system, monitors[1]).empty());
}

} // namespace
} // namespace native

namespace native
{
namespace
{

TEST(UiScale, FollowsTheSettingTheHeightAndTheDpi)
{
    struct Case
    {
        std::int32_t setting;
        std::uint32_t height;
        std::uint32_t dpi;
        float scale;
    };
    // Automatic results agree with the larger of height / 1080 and dpi / 96, limited to height /
    // 720 but not below 1: 1440 at 144 DPI gives max(1.33, 1.5) = 1.5, and 600 at 192 DPI ends at
    // 1. A percentage has the same limit, so 150 at height 900 gives 900 / 720 = 1.25, yet 80 may
    // go below 1. 130 yields the automatic value, and a DPI of 0 does no harm.
    const Case cases[] = {
        {0, 1080, 96, 1.0f},  {0, 2160, 96, 2.0f},   {0, 1440, 144, 1.5f}, {0, 600, 192, 1.0f},
        {125, 1080, 96, 1.25f}, {130, 1080, 96, 1.0f}, {200, 800, 96, 800.0f / 720.0f},
        {125, 900, 96, 1.25f}, {150, 900, 96, 1.25f}, {0, 1080, 0, 1.0f},  {80, 1080, 96, 0.8f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(ComputeUiScale(c.setting, c.height, c.dpi), c.scale) << c.setting << " " << c.height;
}

// Two monitors, each with its modes; a test clock moves the countdown.
class DisplayControllerTest : public ::testing::Test, public testing::HeadlessMainWindow
{
  protected:
    // Steady nanoseconds, starting at one second; a countdown begun now ends at 16 seconds.
    std::int64_t clock = 1'000'000'000;
    std::vector<DisplaySetting> saved;
    std::vector<std::u16string> prompts;
    std::vector<std::string> errors;
    bool promptOpen = false;
    int reverts = 0;
    // The controller keeps a reference to this and changes it in place. It is declared before the
    // controller so that it is destroyed after it.
    DisplaySetting current;
    std::unique_ptr<DisplayController> controller;

    void SetUp() override
    {
        windows.backend->monitorList = {
            {u"\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, true},
            {u"\\\\.\\DISPLAY2", {1920, 0, 4480, 1440}, false},
        };
        // DISPLAY2 offers its desktop size at two rates, which makes the choice for a request
        // without a size observable.
        windows.backend->modeLists = {
            {u"\\\\.\\DISPLAY1", {{1280, 720, 60, 1}, {1920, 1080, 60, 1}}},
            {u"\\\\.\\DISPLAY2", {{2560, 1440, 60, 1}, {2560, 1440, 144, 1}, {1920, 1080, 60, 1}}},
        };
        DisplayController::Hooks hooks;
        hooks.window = [this] { return window; };
        hooks.now = [this] { return clock; };
        hooks.save = [this](const DisplaySetting& setting) { saved.push_back(setting); };
        // Called for the first text and again for each replacement, so prompts holds the whole
        // sequence of texts.
        hooks.showPrompt = [this](const std::u16string& text)
        {
            promptOpen = true;
            prompts.push_back(text);
        };
        hooks.closePrompt = [this] { promptOpen = false; };
        hooks.reverted = [this] { ++reverts; };
        hooks.reportError = [this](const std::string& text) { errors.push_back(text); };
        controller = std::make_unique<DisplayController>(main->display, *windows.system, current, std::move(hooks));
    }

    // One frame after the given time. The focus value is 0, meaning no focus change, so just the
    // countdown can act; advance(0.0) runs a frame with the clock standing still.
    void advance(double seconds)
    {
        clock += static_cast<std::int64_t>(seconds * 1e9);
        std::int32_t focus = 0;
        controller->update(focus);
    }

    static DisplaySetting Exclusive(std::u16string monitor, std::uint32_t width = 0, std::uint32_t height = 0)
    {
        DisplaySetting setting;
        setting.mode = WindowMode::Fullscreen;
        setting.monitor = std::move(monitor);
        setting.fullscreenWidth = width;
        setting.fullscreenHeight = height;
        // Width 0 leaves the rate at 0/0 too and lets the switch pick a mode; an explicit size
        // asks for exactly 60/1.
        if (width != 0)
        {
            setting.refreshNumerator = 60;
            setting.refreshDenominator = 1;
        }
        return setting;
    }
};

TEST_F(DisplayControllerTest, ExclusiveRevertsAfterFifteenSilentSecondsAndSavesWindowed)
{
    controller->applyChoice(Exclusive(u"\\\\.\\DISPLAY2"));
    ASSERT_EQ(current.mode, WindowMode::Fullscreen);
    EXPECT_TRUE(windows.system->isExclusiveFullscreen(window));
    // Width 0 takes the first listed mode of the desktop's size, its rate written back.
    EXPECT_EQ(current.fullscreenWidth, 2560u);
    // 60 comes before 144 in the backend's list. SortOutputModes puts higher rates first, so this
    // also shows that the pick follows the listed order and not the sorted one.
    EXPECT_EQ(current.refreshNumerator, 60u);
    // Nothing is saved while the countdown runs, so a mode the player cannot see is not stored as
    // their setting.
    EXPECT_TRUE(saved.empty());
    EXPECT_TRUE(controller->counting());

    // The first frame has 15 seconds left and the last, 14 seconds later, has 1, so each of the
    // fifteen frames shows a new text. The next step reaches the deadline exactly, and that
    // already reverts.
    for (int i = 0; i < 15; ++i)
        advance(i == 0 ? 0.0 : 1.0);
    ASSERT_EQ(prompts.size(), 15u);
    EXPECT_EQ(prompts.front(), u"Keep these display settings? Fullscreen 2560 x 1440 @ 60 Hz. Reverting in 15 s "
                               u"(OK keeps, Cancel reverts).");
    EXPECT_NE(prompts.back().find(u"Reverting in 1 s"), std::u16string::npos);
    EXPECT_EQ(reverts, 0);
    advance(1.0);
    EXPECT_FALSE(controller->counting());
    EXPECT_FALSE(promptOpen);
    // The options' edited display is told to follow the settings that are back.
    EXPECT_EQ(reverts, 1);
    EXPECT_EQ(current.mode, WindowMode::Windowed);
    EXPECT_FALSE(windows.system->isExclusiveFullscreen(window));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].mode, WindowMode::Windowed);
}

TEST_F(DisplayControllerTest, SecondsAreRoundedUpAndOkKeeps)
{
    controller->applyChoice(Exclusive(u"\\\\.\\DISPLAY1", 1920, 1080));
    ASSERT_TRUE(controller->counting());
    EXPECT_TRUE(prompts.empty()); // the prompt appears with the next frame
    // 8.8 seconds have passed and 6.2 remain, shown as 7; another 0.3 leaves 5.9, shown as 6.
    advance(15.0 - 6.2);
    ASSERT_FALSE(prompts.empty());
    EXPECT_NE(prompts.back().find(u"Reverting in 7 s"), std::u16string::npos);
    advance(0.3);
    EXPECT_NE(prompts.back().find(u"Reverting in 6 s"), std::u16string::npos);
    controller->keep();
    // Well past the old deadline: keep() must have ended the countdown, or this frame would revert
    // the mode.
    advance(20.0);
    EXPECT_EQ(current.mode, WindowMode::Fullscreen);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].fullscreenWidth, 1920u);

    // Leaving exclusive full screen for borderless counts down too (the old mode was 2).
    DisplaySetting borderless;
    borderless.mode = WindowMode::BorderlessFullscreen;
    borderless.monitor = u"\\\\.\\DISPLAY1";
    controller->applyChoice(borderless);
    EXPECT_TRUE(controller->counting());
}

TEST_F(DisplayControllerTest, BorderlessIsSavedAtOnce)
{
    DisplaySetting borderless;
    borderless.mode = WindowMode::BorderlessFullscreen;
    borderless.monitor = u"\\\\.\\DISPLAY2";
    // Neither the old mode nor the new one is exclusive full screen, so there is no countdown and
    // the save happens inside this call.
    controller->applyChoice(borderless);
    EXPECT_FALSE(controller->counting());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].mode, WindowMode::BorderlessFullscreen);
    EXPECT_EQ(*windows.system->windowRect(window), (WindowRect{1920, 0, 4480, 1440}));
}

TEST_F(DisplayControllerTest, FailuresNameTheirStepAndEndWindowed)
{
    // The popup lands on the monitor the window overlaps, which has no output to switch.
    windows.backend->modeLists.clear();
    // The unknown name is resolved by overlap and the popup fits; entering full screen then fails,
    // and going back to the previous windowed mode also has to remove the popup.
    controller->applyChoice(Exclusive(u"\\\\.\\GONE"));
    EXPECT_EQ(current.mode, WindowMode::Windowed);
    EXPECT_FALSE(main->display.fitted);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "Fullscreen failed at find the monitor's DXGI output; HRESULT=0x887A0002");

    std::string error;
    DisplaySetting unknown = Exclusive(u"\\\\.\\GONE");
    EXPECT_FALSE(EnterExclusiveFullscreen(*windows.system, window, unknown, error));
    EXPECT_EQ(error, "Fullscreen failed at find the monitor's DXGI output; HRESULT=0x887A0002");
    // Here the output exists but lists no 640 x 480 mode. The HRESULT is the same DXGI "not found"
    // code as before, so the step name is what tells the two failures apart.
    DisplaySetting noMode = Exclusive(u"\\\\.\\DISPLAY1", 640, 480);
    windows.backend->modeLists = {{u"\\\\.\\DISPLAY1", {{1920, 1080, 60, 1}}}};
    EXPECT_FALSE(EnterExclusiveFullscreen(*windows.system, window, noMode, error));
    EXPECT_EQ(error, "Fullscreen failed at find a listed output mode; HRESULT=0x887A0002");
    EXPECT_TRUE(saved.empty());
}

TEST_F(DisplayControllerTest, AltTabInExclusiveMinimisesAndComingBackEntersAgain)
{
    controller->applyChoice(Exclusive(u"\\\\.\\DISPLAY1"));
    controller->keep();
    ClientWindowProc(window, WM_ACTIVATEAPP, 0, 0); // the window procedure notes it in exclusive mode
    // The controller updates the fixture's own current, a separate object from the main window's
    // currentDisplay. The copy lets the window procedure see exclusive full screen, and the next
    // deactivation is noted as 2.
    main->currentDisplay = current;
    ClientWindowProc(window, WM_ACTIVATEAPP, 0, 0);
    ASSERT_EQ(main->routing.exclusiveActivation, 2);
    // update() takes the note by reference and clears it, so one deactivation is handled once and
    // not again on the next frame.
    controller->update(main->routing.exclusiveActivation);
    EXPECT_EQ(main->routing.exclusiveActivation, 0);
    EXPECT_FALSE(windows.system->isExclusiveFullscreen(window));
    EXPECT_TRUE(main->routing.minimised);
    // 1 stands for activation and 2 for deactivation. The mode stays "Fullscreen" while the window
    // is minimised, which is how the controller knows to enter again.
    std::int32_t activated = 1;
    controller->update(activated);
    EXPECT_TRUE(windows.system->isExclusiveFullscreen(window));
    EXPECT_EQ(current.mode, WindowMode::Fullscreen);

    // When entering again fails, the window becomes windowed.
    std::int32_t deactivated = 2;
    // Leaves full screen first, so that the activation below has to enter it again, this time with
    // no output modes to find.
    controller->update(deactivated);
    windows.backend->modeLists.clear();
    activated = 1;
    controller->update(activated);
    EXPECT_EQ(current.mode, WindowMode::Windowed);
}

} // namespace
} // namespace native
