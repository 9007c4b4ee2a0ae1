/*
 * Tests the window system at two levels. The headless fixture puts input events into a fake
 * backend's queue and checks the messages that come out, either by draining them or by looking at
 * what the window procedure recorded in gSeen; that procedure reaches the system through gSystem,
 * which has to be set before a window is created. The SDL tests open real windows and are skipped
 * without a display. Checks that depend on the environment, on signals or on what is loaded run as
 * named roles in a fresh process, which answer with a string for the test to compare.
 */
#include "platform/window.h"

#include "platform/close_request.h"
#include "platform/errors.h"
#include "platform/notice_window.h"
#include "platform/sdl_library.h"
#include "platform/test_fresh_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform
{
namespace
{

// One call of the window procedure, as RecordingProcedure received it.
struct Seen
{
    std::uint32_t message;
    WParam wParam;
    LParam lParam;
};

// Whether SDL2 is mapped into this process: it is opened only when a window is made.
bool SdlLoaded()
{
    // The kernel lists every file mapped into the process here, one mapping per line, so a loaded
    // library shows up by its path. If the list cannot be opened, the answer is false.
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
    {
        if (line.find("/libSDL2") != std::string::npos)
        {
            return true;
        }
    }
    return false;
}

// Without a display, everything that would open a window answers that it cannot, and SDL2
// is never loaded. In a fresh process, so that no earlier test has loaded it.
const bool kNoDisplayRole = RegisterFreshProcessRole(
    "window-no-display",
    []
    {
        // Both variables must go, since either one alone names a display.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        std::string answers;
        answers += SdlLoaded() ? "loaded at start;" : "";
        // These three calls are the ways to a window or a display that are tried here. The load
        // check is repeated after them, so it covers them all; the first check, before them, adds
        // to the answer only if SDL was there from the start.
        answers += CreateSdlWindowSystem() == nullptr ? "no window system;" : "window system;";
        answers += ShowSystemMessageBox(u"caption", u"text") ? "box shown;" : "no box;";
        const NoticeRect area = PrimaryWorkArea();
        answers += area.right == 1920 && area.bottom == 1080 ? "fallback area;" : "display area;";
        answers += SdlLoaded() ? "SDL loaded" : "SDL not loaded";
        return answers;
    });

// Answers 1 to WM_NCCREATE because 0 would refuse the creation. A refused window in the role below
// is therefore the backend's doing and not the procedure's.
LResult PlainProcedure(WindowHandle, std::uint32_t message, WParam, LParam)
{
    return message == WM_NCCREATE ? 1 : 0;
}

// A display that is named but cannot be opened: the window is refused with a reason that names
// the display, and SDL is never left on its offscreen driver.
const bool kUnopenedDisplayRole = RegisterFreshProcessRole(
    "window-unopened-display",
    []
    {
        // An X display number on which no server is expected to listen. The other two variables
        // are removed so that neither another display nor a requested driver can take its place.
        setenv("DISPLAY", ":4093", 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        std::unique_ptr<WindowSystem> system = CreateSdlWindowSystem();
        // A null system would mean that SDL itself could not be loaded. That is a different
        // outcome from a refused window, so it has an answer of its own.
        if (system == nullptr)
        {
            return std::string("no window system");
        }
        system->registerClass({u"Unopened", 0, &PlainProcedure, 0, 0});
        const WindowHandle window =
            system->createWindow(u"Unopened", u"Korvan", WS_OVERLAPPEDWINDOW, 0, -1, -1, 320, 200, nullptr);
        return std::string(window == 0 ? "refused: " : "made: ") + system->nativeWindowFailure();
    });

// A notice box that nobody answers, on a real display, while SIGTERM arrives: the box closes as
// its close button would, and the process goes on to end. alarm() ends a deaf process.
const bool kNoticeCloseRequestRole = RegisterFreshProcessRole(
    "notice-close-request",
    []
    {
        struct Waiting final : NoticeWindowProcedure
        {
            bool closed = false;
            NoticeHit hitTest(int, int) const override { return NoticeHit::Client; }
            void paint(NoticeCanvas&) const override {}
            // Ends the box on a Close and on nothing else, and remembers that one came. The answer
            // can then tell a box that was closed through its procedure from one that went away
            // without asking it.
            Outcome handle(const NoticeInput& input) override
            {
                closed = closed || input.kind == NoticeInput::Kind::Close;
                return {input.kind == NoticeInput::Kind::Close, std::nullopt};
            }
        } procedure;
        alarm(20);
        // The handlers must be in place before the thread starts. SIGTERM would otherwise end the
        // process by default, and no answer would be written.
        if (!InstallCloseRequestSignals())
            return std::string("no signals");
        std::thread signaller(
            []
            {
                // Gives the box time to open and start waiting, so that the signal meets a box
                // that is already running.
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                kill(getpid(), SIGTERM);
            });
        const NoticeWindowResult result =
            RunNoticeWindow({u"Korvan startup error", 40, 40, 200, 100}, procedure, nullptr);
        // A thread that is still joinable when its object is destroyed terminates the program, so
        // it is joined on the way out whatever the result was.
        signaller.join();
        return std::string(result == NoticeWindowResult::Closed ? "closed" : "not created") +
               (procedure.closed ? " by a close; " : "; ") + CloseRequestName(PendingCloseRequest());
    });

// The procedure is a plain function without a context of its own, so it finds the system under
// test here. Set it before createWindow, which already calls the procedure, and clear it before
// the system goes.
WindowSystem* gSystem = nullptr;
std::vector<Seen> gSeen;

LResult RecordingProcedure(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam)
{
    if (message == WM_NCCREATE)
    {
        // The creation parameter is stored as user data at the first message, so that the test can
        // find it again with userData.
        gSystem->setUserData(window, reinterpret_cast<CreateStruct*>(lParam)->createParams);
    }
    // Recorded before the default procedure runs. Messages that the default handling sends in turn
    // are therefore listed after the one that caused them, which the order check in the Alt+Space
    // test relies on.
    gSeen.push_back({message, wParam, lParam});
    return gSystem->defWindowProc(window, message, wParam, lParam);
}

// One headless window of class TestClass for each test, with outer size 656 x 519 and client area
// 640 x 480. Tests feed it with inject and read it with drain or from gSeen.
class HeadlessWindow : public testing::Test
{
  protected:
    void SetUp() override
    {
        windows = CreateHeadlessWindowSystem();
        gSystem = windows.system.get();
        gSeen.clear();
        ASSERT_TRUE(system().registerClass({u"TestClass", CS_DBLCLKS, &RecordingProcedure, 0, 0}));
        window =
            system().createWindow(u"TestClass", u"Test", WS_OVERLAPPEDWINDOW, 0, 100, 100, 656, 519, &marker);
        ASSERT_NE(window, 0u);
        // Drops the messages of the creation, so that a test sees only what it causes itself.
        gSeen.clear();
    }
    // Runs before the fixture's members are destroyed, so gSystem never points to a system that is
    // gone.
    void TearDown() override { gSystem = nullptr; }

    WindowSystem& system() { return *windows.system; }
    // Takes the event by value and fills in the window, so one event can be injected several times
    // or changed in between. Nothing is processed until the next peekMessage.
    void inject(InputEvent event)
    {
        event.window = window;
        windows.backend->pending.push_back(event);
    }
    // Leaves the extended flag off. A test that needs a right-hand or cursor key sets it on the
    // result.
    InputEvent key(std::uint32_t vk, std::uint8_t scan, bool down, std::u16string text = {})
    {
        InputEvent e;
        e.kind = InputEvent::Kind::Key;
        e.virtualKey = vk;
        e.scanCode = scan;
        e.down = down;
        e.text = std::move(text);
        return e;
    }
    InputEvent button(int which, bool down, int x, int y, std::uint64_t time)
    {
        InputEvent e;
        e.kind = InputEvent::Kind::MouseButton;
        e.button = which;
        e.down = down;
        e.x = x;
        e.y = y;
        e.timeMs = time;
        return e;
    }
    // Takes messages out of the queue without dispatching them, so posted messages do not reach
    // the window procedure this way. What turns up in gSeen during a drain was sent to the
    // procedure directly.
    std::vector<WindowMessage> drain()
    {
        std::vector<WindowMessage> out;
        WindowMessage message;
        while (system().peekMessage(message, 0, 0, true))
        {
            out.push_back(message);
        }
        return out;
    }

    int marker = 0;
    HeadlessWindows windows;
    WindowHandle window = 0;
};

TEST_F(HeadlessWindow, CreationHandsTheCreateParameterAndTheClientArea)
{
    EXPECT_EQ(system().userData(window), &marker);
    const auto client = system().clientRect(window);
    ASSERT_TRUE(client);
    // The frame takes 16 pixels of the width and 39 of the height: 656 - 16 = 640 and 519 - 39 =
    // 480. adjustWindowRect must give the same frame in the other direction.
    EXPECT_EQ(client->width(), 640);
    EXPECT_EQ(client->height(), 480);
    const auto outer = system().adjustWindowRect({0, 0, 640, 480}, WS_OVERLAPPEDWINDOW, 0);
    EXPECT_EQ(outer->width(), 656);

    EXPECT_FALSE(system().registerClass({u"TestClass", 0, &RecordingProcedure, 0, 0}));
    EXPECT_EQ(GetLastError(), kErrorClassAlreadyExists);
    EXPECT_EQ(system().createWindow(u"Missing", u"", 0, 0, 0, 0, 10, 10, nullptr), 0u);
    EXPECT_EQ(GetLastError(), kErrorCannotFindWindowClass);
    // A class cannot go while a window of it exists, and the fixture's window does.
    EXPECT_FALSE(system().unregisterClass(u"TestClass"));
    EXPECT_EQ(GetLastError(), kErrorClassHasWindows);
}

TEST_F(HeadlessWindow, KeysCarryScanCodeRepeatContextAndExtendedBits)
{
    // Two presses without a release between them are what a held key looks like; the second must
    // come out marked as a repeat.
    inject(key('A', 0x1E, true, u"a"));
    inject(key('A', 0x1E, true, u"a"));
    inject(key('A', 0x1E, false));
    inject(key(VK_MENU, 0x38, true));
    inject(key(VK_RETURN, 0x1C, true));
    InputEvent right = key(VK_RIGHT, 0x4D, true);
    right.extended = true;
    inject(right);
    inject(key(VK_F10, 0x44, true));
    const auto messages = drain();
    ASSERT_EQ(messages.size(), 7u);
    EXPECT_EQ(messages[0].message, WM_KEYDOWN);
    // The scan code is in bits 16 to 23 of lParam, the extended flag in bit 24, and bit 31 is set
    // on a release.
    EXPECT_EQ((messages[0].lParam >> 16) & 0xFF, 0x1E);
    EXPECT_FALSE(KeyIsRepeat(messages[0].lParam));
    EXPECT_TRUE(KeyIsRepeat(messages[1].lParam));
    EXPECT_EQ(messages[2].message, WM_KEYUP);
    EXPECT_NE(messages[2].lParam & (LParam{1} << 31), 0);
    EXPECT_EQ(messages[3].message, WM_SYSKEYDOWN);
    EXPECT_EQ(messages[4].message, WM_SYSKEYDOWN); // Alt+Enter
    EXPECT_TRUE(KeyAltContext(messages[4].lParam));
    EXPECT_EQ(messages[4].wParam, VK_RETURN);
    EXPECT_NE(messages[5].lParam & (LParam{1} << 24), 0);
    EXPECT_EQ(messages[6].message, WM_SYSKEYDOWN); // F10 is a system key even without Alt
    // A negative state means that the key is down. Alt was never released here, while A was.
    EXPECT_LT(system().keyState(VK_MENU), 0);
    EXPECT_EQ(system().keyState('A'), 0);
}

TEST_F(HeadlessWindow, TheTwoControlKeysAreKeptApart)
{
    // Both Control keys arrive as VK_CONTROL. The press has no extended flag, which makes it the
    // left key; the general code and the left one must both read as down.
    inject(key(VK_CONTROL, 0x1D, true));
    drain();
    EXPECT_LT(system().keyState(VK_CONTROL), 0);
    EXPECT_LT(system().keyState(VK_LCONTROL), 0);
    EXPECT_EQ(system().keyState(VK_RCONTROL), 0);
    inject(key(VK_CONTROL, 0x1D, false));
    drain();
    EXPECT_EQ(system().keyState(VK_LCONTROL), 0);
}

TEST_F(HeadlessWindow, TheLeftAndRightShiftAndAltKeysAreKeptApart)
{
    // The sides are told apart in two ways: the Shift keys by scan code, 0x2A on the left and 0x36
    // on the right, and the Alt keys by the extended flag, as both have 0x38.
    inject(key(VK_SHIFT, 0x36, true)); // right Shift
    InputEvent rightAlt = key(VK_MENU, 0x38, true);
    rightAlt.extended = true;
    inject(rightAlt);
    drain();
    EXPECT_LT(system().keyState(VK_SHIFT), 0);
    EXPECT_LT(system().keyState(VK_RSHIFT), 0);
    EXPECT_EQ(system().keyState(VK_LSHIFT), 0);
    EXPECT_LT(system().keyState(VK_RMENU), 0);
    EXPECT_EQ(system().keyState(VK_LMENU), 0);
    inject(key(VK_SHIFT, 0x2A, true)); // left Shift
    inject(key(VK_MENU, 0x38, true));  // left Alt
    drain();
    EXPECT_LT(system().keyState(VK_LSHIFT), 0);
    EXPECT_LT(system().keyState(VK_LMENU), 0);
    // Releasing one Shift key must not release the other: each side keeps a state of its own.
    inject(key(VK_SHIFT, 0x36, false));
    drain();
    EXPECT_EQ(system().keyState(VK_RSHIFT), 0);
    EXPECT_LT(system().keyState(VK_LSHIFT), 0);
}

TEST_F(HeadlessWindow, TranslateTurnsTheKeysTextIntoCharactersBeforeLaterInput)
{
    inject(key('A', 0x1E, true));
    InputEvent text;
    text.kind = InputEvent::Kind::Text;
    text.text = u"\U0001F600"; // a surrogate pair
    inject(text);
    inject(key('A', 0x1E, false));
    WindowMessage down;
    ASSERT_TRUE(system().peekMessage(down, 0, 0, true));
    // Taking the key press out also took the Text event behind it, so its two UTF-16 units are
    // attached to the press.
    EXPECT_EQ(down.characters.size(), 2u);
    // The characters go in ahead of the release that was injected before this call. Each half of
    // the pair becomes a WM_CHAR of its own, the high one first.
    system().translateMessage(down);
    const auto rest = drain();
    ASSERT_EQ(rest.size(), 3u);
    EXPECT_EQ(rest[0].message, WM_CHAR);
    EXPECT_EQ(rest[0].wParam, 0xD83Du);
    EXPECT_EQ(rest[1].wParam, 0xDE00u);
    EXPECT_EQ(rest[2].message, WM_KEYUP);

    // A key that is not translated types nothing; Enter types a carriage return.
    inject(key(VK_RETURN, 0x1C, true));
    ASSERT_TRUE(system().peekMessage(down, 0, 0, true));
    system().translateMessage(down);
    const auto enter = drain();
    ASSERT_EQ(enter.size(), 1u);
    EXPECT_EQ(enter[0].wParam, u'\r');
}

TEST_F(HeadlessWindow, MouseButtonsDoubleClicksAndTheWheel)
{
    inject(button(0, true, 10, 20, 1000));
    inject(button(0, false, 10, 20, 1050));
    // 400 ms after the first press and one pixel away in each direction, so it counts as a double
    // click. The class has to ask for that with CS_DBLCLKS, which the fixture's does.
    inject(button(0, true, 11, 21, 1400)); // within 500 ms and 2 pixels
    inject(button(0, false, 11, 21, 1450));
    // 600 ms after the press before it, so it is a plain press again.
    inject(button(0, true, 11, 21, 2000)); // too late
    InputEvent wheel;
    wheel.kind = InputEvent::Kind::Wheel;
    wheel.wheelDelta = -120;
    wheel.x = 5;
    wheel.y = 6;
    inject(wheel);
    const auto messages = drain();
    ASSERT_EQ(messages.size(), 6u);
    EXPECT_EQ(messages[0].message, WM_LBUTTONDOWN);
    EXPECT_EQ(messages[0].wParam & MK_LBUTTON, MK_LBUTTON);
    EXPECT_EQ(MouseX(messages[0].lParam), 10);
    EXPECT_EQ(MouseY(messages[0].lParam), 20);
    // The releases are messages 1 and 3, which leaves 0, 2 and 4 for the three presses.
    EXPECT_EQ(messages[2].message, WM_LBUTTONDBLCLK);
    EXPECT_EQ(messages[4].message, WM_LBUTTONDOWN);
    EXPECT_EQ(messages[5].message, WM_MOUSEWHEEL);
    EXPECT_EQ(WheelDelta(messages[5].wParam), -120);
    // The wheel carries screen coordinates: the client area starts inside the frame.
    EXPECT_EQ(MouseX(messages[5].lParam), 100 + 8 + 5);
    // Turning the screen position back must give the client position that was injected, 5 and 6.
    const auto client =
        system().screenToClient(window, MouseX(messages[5].lParam), MouseY(messages[5].lParam));
    EXPECT_EQ(client->left, 5);
    EXPECT_EQ(client->top, 6);
}

TEST_F(HeadlessWindow, CaptureChangesAndLeaveTrackingAreReported)
{
    system().setCapture(window);
    EXPECT_EQ(system().capture(), window);
    system().releaseCapture();
    // The notice is sent straight to the procedure, so it is in gSeen without any peek. There is
    // just one, from the release; taking the capture sends none.
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].message, WM_CAPTURECHANGED);

    InputEvent left;
    left.kind = InputEvent::Kind::MouseLeft;
    inject(left);
    EXPECT_TRUE(drain().empty()); // nobody asked
    system().trackMouseLeave(window);
    inject(left);
    inject(left);
    const auto messages = drain();
    ASSERT_EQ(messages.size(), 1u); // one notice per request
    EXPECT_EQ(messages[0].message, WM_MOUSELEAVE);
}

TEST_F(HeadlessWindow, DefaultProcedureClosesOnAltF4AndOffersTheWindowMenuOnAltSpace)
{
    ASSERT_TRUE(system().appendSystemMenuSeparator(window));
    ASSERT_TRUE(system().appendSystemMenuItem(window, 7440, u"Settings..."));
    // Alt is pressed here and not released in this test, so the Space and the later F4 both arrive
    // as system keys.
    inject(key(VK_MENU, 0x38, true));
    inject(key(VK_SPACE, 0x39, true));
    for (const WindowMessage& message : drain())
    {
        system().dispatchMessage(message);
    }
    std::vector<std::uint32_t> order;
    for (const Seen& seen : gSeen)
    {
        order.push_back(seen.message);
    }
    // The two key presses come first. The default procedure turns Alt+Space into a system command,
    // which opens the menu, and the last command is the choice made in it: the added item, 7440.
    EXPECT_EQ(order, (std::vector<std::uint32_t>{WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_SYSCOMMAND,
                                                 WM_INITMENUPOPUP, WM_SYSCOMMAND}));
    EXPECT_EQ(gSeen.back().wParam, 7440u);

    gSeen.clear();
    // With the item disabled, the menu must not produce its command again. The loop below checks
    // that for every message that follows.
    system().enableSystemMenuItem(window, 7440, false);
    inject(key(VK_SPACE, 0x39, false));
    inject(key(VK_F4, 0x3E, true));
    for (const WindowMessage& message : drain())
    {
        system().dispatchMessage(message);
    }
    EXPECT_FALSE(system().isWindow(window)); // WM_CLOSE reached the default: destroyed
    bool destroyed = false;
    for (const Seen& seen : gSeen)
    {
        destroyed |= seen.message == WM_DESTROY;
        EXPECT_NE(seen.message == WM_SYSCOMMAND && seen.wParam == 7440, true);
    }
    EXPECT_TRUE(destroyed);
}

TEST_F(HeadlessWindow, StylesPlacementAndTheSmallestClientArea)
{
    WindowPlacement placement;
    ASSERT_TRUE(system().windowPlacement(window, placement));
    const std::uint32_t old = system().setStyle(window, WS_POPUP | WS_VISIBLE);
    // The old style has no WS_VISIBLE, because the fixture never shows its window.
    EXPECT_EQ(old, WS_OVERLAPPEDWINDOW);
    ASSERT_TRUE(system().setWindowPos(window, 0, 0, 800, 600, SWP_FRAMECHANGED));
    EXPECT_EQ(system().clientRect(window)->width(), 800); // no frame on a popup
    EXPECT_EQ(gSeen.back().message, WM_SIZE);

    windows.backend->minimumClientWidth = 1000;
    ASSERT_TRUE(system().setWindowPos(window, 0, 0, 800, 600, 0));
    // The backend can grant more than was asked for, and the window system has to report the size
    // it got: 1000 instead of 800.
    EXPECT_EQ(system().clientRect(window)->width(), 1000);

    windows.backend->minimumClientWidth = 0;
    system().setStyle(window, old);
    // The placement was taken while the window still had its frame, so the old style is put back
    // first and the outer rectangle then matches again.
    ASSERT_TRUE(system().setWindowPlacement(window, placement));
    EXPECT_EQ(system().windowRect(window), placement.normalPosition);

    // A return of 0 could also be a real old style, so the error code is what tells an unknown
    // window.
    EXPECT_EQ(system().setStyle(999, 0), 0u);
    EXPECT_EQ(GetLastError(), kErrorInvalidWindowHandle);
}

// Without a window manager a maximised window keeps its size; the manager's maximise and
// restore reach the window as sizes and states, and the place to restore to stays the one from
// before.
TEST_F(HeadlessWindow, MaximisingKeepsTheSizeUntilTheWindowManagerChangesIt)
{
    const WindowRect normal = *system().windowRect(window);
    // Looks from the end for the newest WM_SIZE, as other messages may follow it. No value means
    // that none was recorded.
    const auto lastSize = [&]() -> std::optional<Seen>
    {
        for (auto it = gSeen.rbegin(); it != gSeen.rend(); ++it)
            if (it->message == WM_SIZE)
                return *it;
        return std::nullopt;
    };
    const auto sizeIs = [](const Seen& seen, WParam kind, int width, int height)
    { return seen.wParam == kind && seen.lParam == MakeMouseLParam(width, height); };

    // The state changes at once, while the size stays 640 x 480, and the WM_SIZE already carries
    // the maximised kind.
    system().showWindow(window, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(system().isZoomed(window));
    EXPECT_NE(system().style(window) & WS_MAXIMIZE, 0u);
    EXPECT_EQ(system().clientRect(window)->width(), 640);
    ASSERT_TRUE(lastSize());
    EXPECT_TRUE(sizeIs(*lastSize(), SIZE_MAXIMIZED, 640, 480));

    InputEvent resized;
    resized.kind = InputEvent::Kind::Resized;
    resized.width = 1920;
    resized.height = 1050;
    inject(resized);
    drain();
    EXPECT_TRUE(sizeIs(*lastSize(), SIZE_MAXIMIZED, 1920, 1050));
    WindowPlacement placement;
    ASSERT_TRUE(system().windowPlacement(window, placement));
    EXPECT_EQ(placement.showCommand, SW_SHOWMAXIMIZED);
    // The size from the window manager must not be taken for the normal position, or a later
    // restore would bring the window back at 1920 x 1050.
    EXPECT_EQ(placement.normalPosition, normal);

    InputEvent state;
    // The state comes before the size, so the size that follows is reported as a restored one.
    state.kind = InputEvent::Kind::Restored;
    inject(state);
    resized.width = 640;
    resized.height = 480;
    inject(resized);
    drain();
    EXPECT_FALSE(system().isZoomed(window));
    EXPECT_EQ(system().style(window) & WS_MAXIMIZE, 0u);
    EXPECT_TRUE(sizeIs(*lastSize(), SIZE_RESTORED, 640, 480));
    ASSERT_TRUE(system().windowPlacement(window, placement));
    EXPECT_EQ(placement.showCommand, SW_SHOWNORMAL);

    state.kind = InputEvent::Kind::Maximized;
    inject(state);
    drain();
    EXPECT_TRUE(system().isZoomed(window));
    ASSERT_TRUE(system().windowPlacement(window, placement));
    EXPECT_EQ(placement.showCommand, SW_SHOWMAXIMIZED);
    EXPECT_EQ(placement.normalPosition, normal);
}

TEST_F(HeadlessWindow, CursorsAndIconsComeFromRegisteredResources)
{
    // Must come before the registration, since it checks that an unknown number is refused.
    EXPECT_EQ(system().loadCursor(9001), 0u);
    EXPECT_EQ(GetLastError(), kErrorResourceNameNotFound);
    // A 2 x 2 image with its hot spot at 0, 0. Four bytes per pixel make 16 bytes.
    RegisterCursorResource(9001, {2, 2, 0, 0, std::vector<std::uint8_t>(16, 0xFF)});
    const CursorHandle cursor = system().loadCursor(9001);
    EXPECT_NE(cursor, 0u);
    system().setCursor(cursor);
    EXPECT_EQ(system().currentCursor(), cursor);
}

// Runs only on a display (the ctest "platform_sdl_window" starts Xvfb for it).
TEST(SdlWindow, OpensAWindowAndDeliversItsMessages)
{
    // The display variable can be set and the run still count as headless, so both are asked.
    if (std::getenv("DISPLAY") == nullptr || IsHeadless())
    {
        GTEST_SKIP() << "no display";
    }
    std::unique_ptr<WindowSystem> system = CreateSdlWindowSystem();
    ASSERT_NE(system, nullptr);
    EXPECT_TRUE(SdlLoaded());
    gSystem = system.get();
    gSeen.clear();
    ASSERT_TRUE(system->registerClass({u"SdlTestClass", CS_DBLCLKS, &RecordingProcedure, 0, 0}));
    const WindowHandle window =
        system->createWindow(u"SdlTestClass", u"Korvan", WS_OVERLAPPEDWINDOW, 0, -1, -1, 320, 200, nullptr);
    ASSERT_NE(window, 0u);
    system->showWindow(window, SW_SHOW);
    EXPECT_FALSE(system->monitors().empty());
    EXPECT_EQ(system->monitors().front().deviceName, u"\\\\.\\DISPLAY1");
    ASSERT_TRUE(system->setWindowPos(window, 10, 10, 400, 300, 0));
    // The 400 is the outer width, and how much of it the frame takes depends on the window
    // manager. Only the limits can be checked.
    EXPECT_GT(system->clientRect(window)->width(), 0);
    EXPECT_LE(system->clientRect(window)->width(), 400);
    system->postMessage(window, WM_CLOSE, 0, 0);
    WindowMessage message;
    int dispatched = 0;
    // The limit on the count ends the loop if dispatching keeps producing new messages.
    while (system->peekMessage(message, 0, 0, true) && dispatched < 1000)
    {
        system->dispatchMessage(message);
        ++dispatched;
    }
    EXPECT_FALSE(system->isWindow(window));
    gSystem = nullptr;
}

// A window shown maximised is mapped: SDL's maximise alone leaves a hidden window unmapped. On
// the test's X server, which has no window manager, it keeps the size it was made with.
TEST(SdlWindow, AWindowShownMaximisedIsMappedAtItsOwnSizeWithoutAWindowManager)
{
    if (std::getenv("DISPLAY") == nullptr || IsHeadless())
    {
        GTEST_SKIP() << "no display";
    }
    std::unique_ptr<WindowSystem> system = CreateSdlWindowSystem();
    ASSERT_NE(system, nullptr);
    gSystem = system.get();
    ASSERT_TRUE(system->registerClass({u"SdlMaximisedClass", 0, &RecordingProcedure, 0, 0}));
    const WindowHandle window = system->createWindow(u"SdlMaximisedClass", u"Korvan", WS_OVERLAPPEDWINDOW, 0,
                                                     -1, -1, 320, 200, nullptr);
    ASSERT_NE(window, 0u);
    const WindowRect client = *system->clientRect(window);
    system->showWindow(window, SW_SHOWMAXIMIZED);
    auto* native = static_cast<SDL_Window*>(system->nativeWindow(window));
    ASSERT_NE(native, nullptr);
    // SDL itself is asked, because the window system's own record of the state would say maximised
    // even if the window had never been mapped.
    const Uint32 flags = sdl::Sdl().GetWindowFlags(native);
    EXPECT_NE(flags & SDL_WINDOW_SHOWN, 0u);
    EXPECT_NE(flags & SDL_WINDOW_MAXIMIZED, 0u);
    EXPECT_TRUE(system->isZoomed(window));
    WindowMessage message;
    // Handles everything the server has reported so far, so that a change of size would show in
    // the client area compared below.
    while (system->peekMessage(message, 0, 0, true))
        system->dispatchMessage(message);
    EXPECT_EQ(system->clientRect(window)->width(), client.width());
    EXPECT_EQ(system->clientRect(window)->height(), client.height());
    EXPECT_TRUE(system->destroyWindow(window));
    gSystem = nullptr;
}

// A maximised window that another client destroys (xdotool windowclose) is closed and destroyed
// the normal way: SDL, which takes it to be shown again once its deleted _NET_WM_STATE is read,
// used to wait for ever for its unmap.
TEST(SdlWindow, AMaximisedWindowAnotherClientDestroysIsDestroyedWithoutWaiting)
{
    if (std::getenv("DISPLAY") == nullptr || IsHeadless() ||
        std::system("command -v xdotool >/dev/null") != 0)
    {
        GTEST_SKIP() << "no display or no xdotool";
    }
    std::unique_ptr<WindowSystem> system = CreateSdlWindowSystem();
    ASSERT_NE(system, nullptr);
    gSystem = system.get();
    ASSERT_TRUE(system->registerClass({u"SdlGoneClass", 0, &RecordingProcedure, 0, 0}));
    const WindowHandle window = system->createWindow(u"SdlGoneClass", u"KorvanGone", WS_OVERLAPPEDWINDOW, 0,
                                                     -1, -1, 320, 200, nullptr);
    ASSERT_NE(window, 0u);
    system->showWindow(window, SW_SHOWMAXIMIZED);
    // The window is found by its title, which is unlike the titles in the other tests, and the
    // pattern is anchored at both ends so that no other window can match.
    ASSERT_EQ(std::system("xdotool windowclose $(xdotool search --name '^KorvanGone$')"), 0);
    // Cleared after the window was destroyed from outside and before messages are handled, so that
    // the WM_CLOSE found below belongs to that event.
    gSeen.clear();
    WindowMessage message;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The notice from the server arrives at some later time, so messages are polled with short
    // pauses until the window is gone. The deadline of 20 seconds applies between rounds.
    while (system->isWindow(window) && std::chrono::steady_clock::now() < end)
    {
        while (system->peekMessage(message, 0, 0, true))
            system->dispatchMessage(message);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(system->isWindow(window));
    EXPECT_NE(
        std::find_if(gSeen.begin(), gSeen.end(), [](const Seen& seen) { return seen.message == WM_CLOSE; }),
        gSeen.end());
    gSystem = nullptr;
}

TEST(SdlWindow, ARunWithoutADisplayNeverLoadsSdl)
{
    const FreshProcessResult run = RunFreshProcess("window-no-display", {});
    EXPECT_EQ(run.exitCode, 0);
    // The whole answer is compared. If SDL had been loaded at the start, the text would begin with
    // a further part and the comparison would fail.
    EXPECT_EQ(run.output, "no window system;no box;fallback area;SDL not loaded");
}

TEST(SdlWindow, ADisplayThatCannotBeOpenedIsReportedByNameNeverDrawnOffscreen)
{
    const FreshProcessResult run = RunFreshProcess("window-unopened-display", {});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(
        run.output.rfind("refused: the display :4093 could not be opened by SDL's \"x11\" video driver", 0),
        0u)
        << run.output;
    EXPECT_EQ(run.output.find("offscreen"), std::string::npos) << run.output;
}

TEST(FirstPlace, AWindowThatDoesNotFitIsPlacedAndSizedToFitTheScreen)
{
    // Not the primary display, though it is listed first in the case that uses it and would have
    // room for the window. The expected place shows that the primary one is chosen by its flag and
    // not by its position in the list.
    const MonitorRecord side{u"\\\\.\\DISPLAY2", {1280, 0, 3200, 1080}, false};
    const MonitorRecord small{u"\\\\.\\DISPLAY1", {0, 0, 1280, 720}, true};
    // Its work area begins 32 pixels down. The inset of 64 is counted from there, which gives y =
    // 96; the records without a work area use the full bounds.
    const MonitorRecord panel{u"\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, true, {0, 32, 1920, 1080}};
    struct Case
    {
        std::vector<MonitorRecord> monitors;
        int width;
        int height;
        WindowRect expected;
    };
    // In the last case 30 pixels of width and 20 of height are left over, less than 64 on each
    // side, and the window gets half of them on each side: 15 and 10.
    const Case cases[] = {
        {{}, 1296, 759, {0, 0, 1296, 759}},
        // Room to spare: 64 pixels in from the corner, as before.
        {{panel}, 1296, 759, {64, 96, 1360, 855}},
        // The frame of a 1280 x 720 client on a 1280 x 720 screen: the screen's size, at its corner.
        {{side, small}, 1296, 759, {0, 0, 1280, 720}},
        // Fits, but not 64 in: moved in so that all of it shows.
        {{small}, 1250, 700, {15, 10, 1265, 710}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(FirstPlace(c.monitors, c.width, c.height), c.expected) << c.width << "x" << c.height;
    }
}

TEST(SdlWindow, ANoticeBoxClosesOnACloseRequest)
{
    if (std::getenv("DISPLAY") == nullptr || IsHeadless())
    {
        GTEST_SKIP() << "no display";
    }
    const FreshProcessResult run = RunFreshProcess("notice-close-request", {});
    EXPECT_EQ(run.exitCode, 0);
    // The first part shows that the box ended normally, the second that its procedure was told to
    // close, and the third that the signal is still on record afterwards.
    EXPECT_EQ(run.output, "closed by a close; SIGTERM");
}

TEST(VideoDriverChoice, TheDisplayInTheEnvironmentNamesTheDriver)
{
    struct Case
    {
        const char* requested;
        const char* x11;
        const char* wayland;
        VideoDriverChoice expected;
    };
    // Each row gives the requested driver, the X display, the Wayland display and the expected
    // choice. Null and empty values appear in separate rows because both have to count as not set.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, {}},
        {"", "", "", {}},
        {nullptr, ":1", nullptr, {"x11", ":1"}},
        {nullptr, nullptr, "wayland-0", {"wayland", "wayland-0"}},
        {"", "", "wayland-0", {"wayland", "wayland-0"}},
        // XWayland: SDL's own order takes X first, and so does the choice.
        {nullptr, ":0", "wayland-0", {"x11", ":0"}},
        // The user's own choice stands, even one that draws nowhere.
        {"wayland", ":0", "wayland-1", {"wayland", "wayland-1"}},
        {"x11", ":2", "wayland-1", {"x11", ":2"}},
        {"offscreen", ":2", nullptr, {"offscreen", ":2"}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ChooseVideoDriver(c.requested, c.x11, c.wayland), c.expected)
            << (c.requested ? c.requested : "-") << " " << (c.x11 ? c.x11 : "-") << " "
            << (c.wayland ? c.wayland : "-");
    }
}

TEST(KeyboardTable, KeyCodesGiveTheVirtualKeysOfTheTable)
{
    // Key code = set-1 scan code, 0x80 for the 0xE0 prefix: the same scan code names two keys.
    const std::pair<std::uint8_t, std::uint32_t> cases[] = {
        {0x1E, 'A'}, {0x02, '1'}, {0x0B, '0'}, {0x48, VK_NUMPAD0 + 8}, {0xC8, VK_UP},
        {0x1D, VK_CONTROL}, {0x9D, VK_CONTROL}, {0x00, 0}, {0xFF, 0},
    };
    for (const auto& [code, virtualKey] : cases)
    {
        EXPECT_EQ(VirtualKeyForScanCode(code), virtualKey) << static_cast<int>(code);
    }
}

TEST(WindowClipboard, HeadlessClipboardKeepsTextForTheProcess)
{
    HeadlessWindows headless = CreateHeadlessWindowSystem();
    // A new headless system has no clipboard text at all, which is not the same as having an empty
    // one.
    EXPECT_FALSE(headless.system->clipboardText().has_value());
    // The character outside ASCII shows that the text comes back unit for unit.
    EXPECT_TRUE(headless.system->setClipboardText(u"pass\u00e9"));
    EXPECT_EQ(headless.system->clipboardText(), std::optional<std::u16string>(u"pass\u00e9"));
}

} // namespace
} // namespace platform
