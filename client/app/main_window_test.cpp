/*
 * Drives the main window on a headless window system, with a recording host in place of the
 * application. Tests post messages and run the pump, or call ClientWindowProc directly, and then
 * check the host's recorded calls and the routing state. A hook on the host makes chosen calls
 * throw, which exercises the split between dropped and rethrown failures. Tests that depend on
 * process-wide resources or on the session log run in a child process and report back through its
 * output.
 */
#include "client/app/main_window.h"

#include "client/app/window_test_support.h"
#include "client/foundation/child_process_for_tests.h"
#include "client/foundation/session_log.h"
#include "platform/errors.h"
#include "platform/fs.h"
#include "platform/test_temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <new>

namespace native
{
namespace
{

using namespace platform;
using ::testing::HasSubstr;
using testing::HeadlessMainWindow;

// GoogleTest builds a new fixture for each test, so window, host and routing state do not carry
// over from one to the next.
class MainWindowTest : public ::testing::Test, public HeadlessMainWindow
{
};

std::string QuitReasons(const testing::RecordingHost& host)
{
    // Joining the reasons in call order lets one comparison check their number, order and text.
    std::string reasons;
    for (const auto& call : host.calls)
    {
        if (call.call == InputCall::requestQuit)
        {
            reasons += std::string(call.args.text) + ";";
        }
    }
    return reasons;
}

TEST_F(MainWindowTest, CreatesTheHiddenGameWindowOnce)
{
    EXPECT_TRUE(windows.system->isWindow(window));
    EXPECT_EQ(windows.system->clientRect(window)->width(), kInitialClientWidth);
    EXPECT_EQ(windows.system->clientRect(window)->height(), kInitialClientHeight);
    // Shows that WM_NCCREATE stored the create parameter as the window's user data.
    EXPECT_EQ(windows.system->userData(window), main.get());
    EXPECT_EQ(windows.system->style(window) & WS_VISIBLE, 0u);
    // The inner handler checks the text and throws on, so that EXPECT_THROW sees the exception
    // too. Without any exception the inner check would be skipped, but EXPECT_THROW would fail.
    EXPECT_THROW(
        {
            try
            {
                main->create();
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_STREQ(e.what(), "Client window is already initialized");
                throw;
            }
        },
        std::runtime_error);

    main->destroy();
    main->destroy(); // safe twice
    EXPECT_FALSE(windows.system->isWindow(window));
    EXPECT_TRUE(
        windows.system->registerClass({kClientWindowClassName, 0, &ClientWindowProc, 0, 0})); // unregistered
}

TEST(ClientWindowCreation, MissingArtworkFailsWithTheWin32Code)
{
    // Resources are registered process-wide, so this runs where none are.
    const ChildResult child = RunInChild(
        []
        {
            std::string texts;
            ForgetWindowResourcesForTesting();
            HeadlessWindows windows = CreateHeadlessWindowSystem();
            // The first round has neither resource and fails on the cursor. The cursor is
            // registered at the end of that round, so the second gets past it and fails on the
            // icon.
            for (int round = 0; round < 2; ++round)
            {
                // A new object each round keeps the check for an earlier creation out of the way.
                SystemClientWindow window(*windows.system);
                try
                {
                    window.create(&ClientWindowProc, nullptr);
                }
                catch (const std::runtime_error& e)
                {
                    texts += std::string(e.what()) + "|";
                }
                RegisterCursorResource(kClientCursorResource, {2, 2, 0, 0, std::vector<std::uint8_t>(16, 0)});
            }
            return texts;
        });
    ASSERT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.output, "Cannot load original Korvan cursor resource 174; Win32=1814|"
                            "Cannot load original Korvan icon resource 185; Win32=1814|");
    // The last error is set by hand to show that ThrowWin32Failure takes its code from there.
    SetLastError(1400);
    try
    {
        ThrowWin32Failure("CreateWindowEx");
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "CreateWindowEx failed; Win32=1400");
    }
}

TEST_F(MainWindowTest, CloseOnlyAsksToQuitAndDestroyPostsTheQuit)
{
    windows.system->postMessage(window, WM_CLOSE, 0, 0);
    main->pumpMessages();
    EXPECT_TRUE(windows.system->isWindow(window)); // the window stays
    EXPECT_EQ(QuitReasons(host), "WM_CLOSE;");

    host.calls.clear();
    // Destroying the window runs the WM_DESTROY handler, which records the first reason and posts
    // WM_QUIT; the pump then records the second.
    main->destroy();
    main->pumpMessages();
    EXPECT_EQ(QuitReasons(host), "WM_DESTROY;WM_QUIT;");
}

TEST(RoutedWindow, TheMainLoopSeesQuitMinimisingAndForeground)
{
    // Has to come first, because creating the window throws when the cursor or the icon is
    // missing.
    testing::RegisterTestWindowResources();
    testing::RecordingHost host;
    HeadlessWindows windows = CreateHeadlessWindowSystem();
    std::unique_ptr<ClientWindow> window = CreateRoutedWindow(*windows.system, host);
    // Shown maximised; with no window manager to enlarge it, the client area keeps its size.
    const WindowHandle handle = window->mainWindow()->handle();
    const auto client = windows.system->clientRect(handle);
    window->show();
    EXPECT_TRUE(windows.system->isZoomed(handle));
    EXPECT_EQ(windows.system->clientRect(handle), client);
    EXPECT_FALSE(window->pumpMessages());
    EXPECT_TRUE(window->ownsForeground());

    // The events enter at the backend, so the window system's own translation into size and
    // activation messages is tested along with the handlers.
    InputEvent event;
    event.window = 1;
    event.kind = InputEvent::Kind::Minimized;
    windows.backend->pending.push_back(event);
    event.kind = InputEvent::Kind::FocusLost;
    windows.backend->pending.push_back(event);
    EXPECT_FALSE(window->pumpMessages());
    EXPECT_TRUE(window->minimised());
    EXPECT_FALSE(window->ownsForeground());

    window->destroy(); // WM_DESTROY posts the quit
    // The first call meets the posted WM_QUIT. The second returns false because the flag is
    // cleared at the start of each call.
    EXPECT_TRUE(window->pumpMessages());
    EXPECT_FALSE(window->pumpMessages());
}

TEST(DiscardQuitMessagesTest, RemovesOnlyQuits)
{
    HeadlessWindows windows = CreateHeadlessWindowSystem();
    EXPECT_FALSE(DiscardQuitMessages(*windows.system));
    // A key message between two quits shows that the search reaches past other messages and leaves
    // them in the queue.
    windows.system->postQuitMessage(0);
    windows.system->postMessage(0, WM_KEYDOWN, 'A', 0);
    windows.system->postQuitMessage(0);
    EXPECT_TRUE(DiscardQuitMessages(*windows.system));
    WindowMessage message;
    ASSERT_TRUE(windows.system->peekMessage(message, 0, 0, true));
    EXPECT_EQ(message.message, WM_KEYDOWN);
    EXPECT_FALSE(windows.system->peekMessage(message, 0, 0, true));
}

TEST_F(MainWindowTest, FirstWindowProcedureExceptionIsRethrownOnceByThePump)
{
    // A failure outside input handling (here the viewport refit of a resize) still ends the
    // run through the pump.
    int thrown = 0;
    // The two posted sizes wait in the queue while the direct ClientWindowProc call below runs at
    // once, so that call throws the first failure.
    host.hook = [&](InputCall which, const InputArgs&)
    {
        if (which == InputCall::updateUiViewport)
        {
            throw std::runtime_error(++thrown == 1 ? "first failure" : "second failure");
        }
    };
    const LParam size = MakeMouseLParam(800, 600);
    windows.system->postMessage(window, WM_SIZE, 0, size);
    windows.system->postMessage(window, WM_SIZE, 0, size);
    // A failure delivered outside the pump (a sent message) is kept as well, and loses to
    // the first one.
    EXPECT_EQ(ClientWindowProc(window, WM_SIZE, 0, size), 0);
    try
    {
        // This dispatches one posted size, whose second failure is dropped because the slot is
        // taken, and then throws the first one.
        main->pumpMessages();
        ADD_FAILURE() << "no rethrow";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "first failure");
    }
    EXPECT_FALSE(main->routing.pendingWindowException);
    // The pump left at the first failing dispatch; the rest of the queue is still there.
    EXPECT_THROW(main->pumpMessages(), std::runtime_error);
    // The call before this one dispatched the last posted size and threw its failure, so nothing
    // is left. That makes three throws: one from the direct call and one from each posted size.
    EXPECT_NO_THROW(main->pumpMessages());
    EXPECT_EQ(thrown, 3);
}

TEST_F(MainWindowTest, AFailingInputHandlerCostsOnlyItsOwnInput)
{
    struct Case
    {
        const char* name;
        std::function<void()> failure;
        // True when the pump must pass the failure on instead of dropping the input.
        bool fatal;
    };
    const Case cases[] = {
        {"runtime error", [] { throw std::runtime_error("creation refused"); }, false},
        {"logic error", [] { throw std::invalid_argument("bad control"); }, false},
        {"out of memory", [] { throw std::bad_alloc(); }, true},
        {"not an exception object", [] { throw 7; }, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        host.calls.clear();
        int clicks = 0;
        host.hook = [&](InputCall which, const InputArgs&)
        {
            // Only the first matching call fails, so the count tells whether the second input
            // still arrived.
            if (which == InputCall::clickCreationHallChoice && ++clicks == 1)
            {
                c.failure();
            }
        };
        // Two presses: the first one's handler fails, the second one must still arrive.
        windows.system->postMessage(window, WM_MOUSEMOVE, 0, MakeMouseLParam(1, 1));
        windows.system->postMessage(window, WM_MOUSEMOVE, 0, MakeMouseLParam(2, 2));
        if (c.fatal)
        {
            // The pump leaves after the first move with one click counted, and the second move
            // stays queued for the next pump. EXPECT_ANY_THROW is needed because one case throws a
            // plain int.
            EXPECT_ANY_THROW(main->pumpMessages());
            EXPECT_EQ(clicks, 1);
            EXPECT_NO_THROW(main->pumpMessages());
        }
        else
        {
            // A dropped failure does not stop the loop, so one pump delivers both moves.
            EXPECT_NO_THROW(main->pumpMessages());
            EXPECT_FALSE(main->routing.pendingWindowException);
        }
        EXPECT_EQ(clicks, 2);
    }
}

TEST_F(MainWindowTest, AFailingKeyHandlerCostsOnlyItsOwnKey)
{
    // With the login scene shown, the keyboard routing passes Backspace to loginKeyInput, so these
    // failures arise in the pump's own handler and not in the window procedure.
    host.screen.showsLoginScene = true;
    int keys = 0;
    host.hook = [&](InputCall which, const InputArgs&)
    {
        if (which == InputCall::loginKeyInput && ++keys == 1)
        {
            throw std::runtime_error("entry went away");
        }
    };
    press(VK_BACK, 0x0E);
    press(VK_BACK, 0x0E);
    EXPECT_NO_THROW(main->pumpMessages());
    // The second key arrived in the same pump although the first one's handler threw.
    EXPECT_EQ(keys, 2);

    keys = 0;
    host.hook = [&](InputCall which, const InputArgs&)
    {
        if (which == InputCall::loginKeyInput && ++keys == 1)
        {
            throw std::bad_alloc();
        }
    };
    press(VK_BACK, 0x0E);
    // Running out of memory is not recoverable, so the pump throws it on directly with its type
    // unchanged.
    EXPECT_THROW(main->pumpMessages(), std::bad_alloc);
}

TEST(WindowProcedureLog, ACaughtExceptionIsLogged)
{
    TestTempFolder temp;
    const ChildResult child = RunInChild(
        [&]
        {
            // The log is opened inside the child, so the test process itself does not start one.
            OpenSessionLogFile(temp.path());
            HeadlessMainWindow fixture;
            fixture.host.hook = [](InputCall which, const InputArgs&)
            {
                if (which == InputCall::optionsMouseMove)
                {
                    throw std::runtime_error("options went away");
                }
            };
            fixture.mouse(WM_MOUSEMOVE, 3, 4);
            // An ordinary failure on a mouse move must be logged without being kept for the pump,
            // hence the expected word "dropped".
            return std::string(fixture.main->routing.pendingWindowException ? "kept" : "dropped");
        });
    ASSERT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.output, "dropped");
    std::string log;
    // No log file name is assumed: the text of each entry below the folder is joined, and an entry
    // that cannot be read adds nothing.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.path()))
    {
        log += ReadWholeFileText(entry.path()).value_or("");
    }
    EXPECT_THAT(
        log,
        HasSubstr("Window procedure failed on message 0x0200: options went away; the input was dropped"));
}

TEST_F(MainWindowTest, InterfaceScaleFloorsPointerPositions)
{
    struct Case
    {
        double scale;
        int x;
        int y;
        int expectedX;
        int expectedY;
    };
    // 10 / 1.25 is 8 and 99 / 1.25 is 79.2, which gives 79. At 2.0, -3 becomes -1.5 and then -2,
    // while 5 becomes 2.5 and then 2. Scale 1.0 skips the conversion, so -3 stays.
    const Case cases[] = {{1.0, 7, -3, 7, -3}, {1.25, 10, 99, 8, 79}, {2.0, -3, 5, -2, 2}};
    for (const Case& c : cases)
    {
        host.calls.clear();
        main->routing.uiScale = c.scale;
        mouse(WM_MOUSEMOVE, c.x, c.y);
        // An assertion and not an expectation, because front() on an empty list is undefined.
        ASSERT_FALSE(host.calls.empty());
        EXPECT_EQ(host.calls.front().args.x, c.expectedX) << c.scale;
        EXPECT_EQ(host.calls.front().args.y, c.expectedY) << c.scale;
    }
}

TEST_F(MainWindowTest, NoticeBoxTakesEveryButtonAndAppliesOnlyAMatchingClick)
{
    host.screen.worldActive = true;
    host.screen.noticeBoxKind = 3;
    // The host answers each hit test with this value, so changing it between press and release
    // stands for moving the pointer to another action.
    host.loginHit = 17;
    EXPECT_EQ(mouse(WM_RBUTTONDOWN, 1, 1), 0);
    EXPECT_EQ(ClientWindowProc(window, WM_MOUSEWHEEL, MakeWheelWParam(120, 0), 0), 0);
    // The notice box took both messages, so neither the right drag nor the camera zoom of the
    // world saw them.
    EXPECT_FALSE(main->routing.rightDragActive);
    EXPECT_EQ(main->routing.cameraZoomInput, 0);
    mouse(WM_LBUTTONDOWN, 1, 1);
    EXPECT_EQ(windows.system->capture(), window);
    // The release now lands on no action, so the press on 17 must not be applied.
    host.loginHit = 0;
    mouse(WM_LBUTTONUP, 1, 1);
    EXPECT_TRUE(host.values(InputCall::ApplyDialogResult).empty());
    host.loginHit = 17;
    mouse(WM_LBUTTONDOWN, 1, 1);
    mouse(WM_LBUTTONUP, 1, 1);
    EXPECT_EQ(host.values(InputCall::ApplyDialogResult), std::vector<int>{17});
    // The release must also give back the capture that the press took.
    EXPECT_EQ(windows.system->capture(), 0u);
}

TEST_F(MainWindowTest, SizeActivationSessionAndCaptureHousekeeping)
{
    // The low word holds the width and the high word the height, so this is a client area of
    // 800x0.
    ClientWindowProc(window, WM_SIZE, SIZE_RESTORED, MakeMouseLParam(800, 0));
    EXPECT_TRUE(main->routing.minimised); // a zero height counts as minimised
    EXPECT_FALSE(main->routing.resizePending);
    EXPECT_TRUE(host.called(InputCall::ResetWorldInput));

    main->currentDisplay.mode = WindowMode::Fullscreen;
    ClientWindowProc(window, WM_ACTIVATEAPP, 0, 0);
    EXPECT_FALSE(main->routing.active);
    // 2 stands for activation lost and is recorded only because the mode was set to full screen
    // above.
    EXPECT_EQ(main->routing.exclusiveActivation, 2);
    EXPECT_TRUE(main->routing.pacingScheduleCleared);

    // 7 locks the session, 4 is a remote disconnect and 3 a remote connect, which clears the
    // disconnected flag.
    ClientWindowProc(window, WM_WTSSESSION_CHANGE, 7, 0);
    EXPECT_TRUE(main->routing.sessionLocked);
    ClientWindowProc(window, WM_WTSSESSION_CHANGE, 4, 0);
    EXPECT_TRUE(main->routing.sessionDisconnected);
    ClientWindowProc(window, WM_WTSSESSION_CHANGE, 3, 0);
    EXPECT_FALSE(main->routing.sessionDisconnected);

    main->routing.rightDragActive = true;
    main->routing.pressedAction = 4;
    // The window must hold the capture first: it is the release that raises WM_CAPTURECHANGED,
    // whose handler clears the drag and the pressed action.
    windows.system->setCapture(window);
    windows.system->releaseCapture();
    EXPECT_FALSE(main->routing.rightDragActive);
    EXPECT_EQ(main->routing.pressedAction, 0);
    EXPECT_TRUE(host.called(InputCall::consumeDyeClicks));
}

TEST_F(MainWindowTest, CursorComesFromTheWorldOrTheDefaultResource)
{
    EXPECT_EQ(ClientWindowProc(window, WM_SETCURSOR, window, HTCLIENT), 1);
    host.screen.worldActive = true;
    host.screen.worldCursorNumber = 3;
    EXPECT_EQ(ClientWindowProc(window, WM_SETCURSOR, window, HTCLIENT), 1);
    host.screen.worldCursorNumber = 4321; // no such artwork
    // The failure does not come out of this direct call. The window procedure keeps it, and the
    // pump below throws it.
    ClientWindowProc(window, WM_SETCURSOR, window, HTCLIENT);
    try
    {
        main->pumpMessages();
        ADD_FAILURE();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Cannot apply original Korvan cursor");
    }
}

// A window not fitted to a monitor can be dragged as large as the largest resolution of the
// Character Options (1920 wide, 1200 high) with its frame; a larger default is kept.
TEST_F(MainWindowTest, TheTrackingSizeReachesTheLargestOptionsResolution)
{
    const auto outer = windows.system->adjustWindowRect({0, 0, 1920, 1200}, windows.system->style(window),
                                                        windows.system->exStyle(window));
    ASSERT_TRUE(outer);
    MinMaxInfo info;
    // One limit lies below the needed size and one above it, so the test sees both a raised and an
    // untouched value.
    info.maxTrackWidth = 640;
    info.maxTrackHeight = 5000;
    EXPECT_EQ(ClientWindowProc(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LParam>(&info)), 0);
    EXPECT_EQ(info.maxTrackWidth, outer->width());
    EXPECT_EQ(info.maxTrackHeight, 5000);
}

TEST_F(MainWindowTest, RendererSettingsEntryOpensThroughTheWindowMenu)
{
    // MainWindow::create does not add this entry, so the test puts it into the window menu itself.
    ASSERT_TRUE(windows.system->appendSystemMenuSeparator(window));
    ASSERT_TRUE(
        windows.system->appendSystemMenuItem(window, kRendererSettingsCommand, u"Renderer settings..."));
    // The entry is enabled only in the character stage while nothing else is in progress.
    host.screen.characterStage = true;
    key(VK_MENU, 0x38, true);
    key(VK_SPACE, 0x39, true);
    main->pumpMessages();
    EXPECT_TRUE(host.called(InputCall::openRendererOptions));

    // Greyed while a request runs; in the world Alt opens no menu at all.
    host.calls.clear();
    // A running world entry counts as busy, so the entry is disabled when the menu opens and
    // picking it sends no command.
    host.screen.requestRunning[static_cast<std::size_t>(FrontEndRequest::WorldEntry)] = true;
    // Space is released before it is pressed again, while Alt has been down since the first part.
    key(VK_SPACE, 0x39, false);
    key(VK_SPACE, 0x39, true);
    main->pumpMessages();
    EXPECT_FALSE(host.called(InputCall::openRendererOptions));
    host.screen.requestRunning = {};
    host.screen.worldActive = true;
    // Sent directly to the window procedure; the 0 comes from the branch that refuses the key menu
    // while the world is active.
    EXPECT_EQ(ClientWindowProc(window, WM_SYSCOMMAND, SC_KEYMENU, ' '), 0);
    EXPECT_FALSE(host.called(InputCall::openRendererOptions));
}

TEST_F(MainWindowTest, KeysAreSwallowedWhileAFrontEndRequestRuns)
{
    host.screen.requestRunning[static_cast<std::size_t>(FrontEndRequest::CharacterChange)] = true;
    EXPECT_EQ(ClientWindowProc(window, WM_KEYDOWN, VK_F4, 0), 0);
    // The running request is cleared before the notice box is set, so each of the two conditions
    // is shown to swallow the key alone.
    host.screen.requestRunning = {};
    host.screen.noticeBoxKind = 4;
    EXPECT_EQ(ClientWindowProc(window, WM_KEYDOWN, VK_F4, 0), 0);
}

} // namespace
} // namespace native
