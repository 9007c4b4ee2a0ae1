/*
 * Creates the game's window and turns its messages into changes of the shared routing state and
 * calls on the InputHost. The pump offers each message to the keyboard routing first and
 * dispatches the rest to ClientWindowProc, which finds the MainWindow in the window's user data
 * and calls handleWindowMessage. There the notice box and then the gambling house may take a
 * message before the main switch, and leftover mouse messages go to the mouse routing. Failed
 * input is dropped where that is possible; other failures leave through pumpMessages. create()
 * must run before messages can reach the object.
 */
#include "client/app/main_window.h"

#include "client/app/keyboard_routing.h"
#include "client/foundation/session_log.h"
#include "client/settings/character_option_state.h"
#include "client/ui/status_minibar.h"
#include "platform/errors.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace native
{
namespace
{

using namespace platform;

// The largest width and the largest height of the Character Options resolution table.
std::pair<int, int> LargestOptionResolution()
{
    // Width and height are maximised separately, so the result may be a size no entry has:
    // 1920x1080 and 1600x1200 would give 1920x1200. An empty table gives 0x0.
    int width = 0, height = 0;
    for (const OriginalResolution& entry : OriginalResolutionTable())
    {
        width = std::max(width, entry.width);
        height = std::max(height, entry.height);
    }
    return {width, height};
}

// Session-change codes of WM_WTSSESSION_CHANGE.
constexpr WParam kConsoleConnect = 1;
constexpr WParam kConsoleDisconnect = 2;
constexpr WParam kRemoteConnect = 3;
constexpr WParam kRemoteDisconnect = 4;
constexpr WParam kSessionLock = 7;
constexpr WParam kSessionUnlock = 8;

bool IsMouseMessage(std::uint32_t message)
{
    // Relies on the Win32 mouse messages being numbered in one run from WM_MOUSEMOVE (0x0200) to
    // WM_MOUSEHWHEEL (0x020E).
    return message >= WM_MOUSEMOVE && message <= WM_MOUSEHWHEEL;
}

// Key, character and mouse messages: what a player does. A failure while handling one is the
// failure of that one press, not of the game.
bool IsInputMessage(std::uint32_t message)
{
    // The key range also takes in key-up, character and dead-character messages and their Alt
    // variants. WM_MOUSELEAVE is numbered outside the mouse range, so it needs its own test.
    return (message >= WM_KEYDOWN && message <= WM_SYSCHAR) || IsMouseMessage(message) ||
           message == WM_MOUSELEAVE;
}

// Whether the game can go on after an input handler threw: an ordinary failure of the handler
// can, but running out of memory, or something that is no std::exception at all, leaves the
// program in a state nobody can vouch for.
bool InputFailureIsRecoverable(const std::exception_ptr& exception)
{
    // An exception_ptr can be sorted by type only by rethrowing it. The bad_alloc handler has to
    // stand before the std::exception one, its base class, or running out of memory would count as
    // recoverable.
    try
    {
        std::rethrow_exception(exception);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    catch (const std::exception&)
    {
        return true;
    }
    catch (...)
    {
        return false;
    }
}

std::string DescribeException(const std::exception_ptr& exception)
{
    // The text is copied into the returned string, so it outlives the exception object.
    try
    {
        std::rethrow_exception(exception);
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    catch (...)
    {
        return "unknown exception";
    }
}

} // namespace

void ThrowWin32Failure(std::string_view step)
{
    // The last error is read before the text is built. Callers must come here straight after the
    // failing call, since another system call in between may replace the code.
    throw std::runtime_error(Win32FailureText(step, GetLastError()));
}

bool DiscardQuitMessages(WindowSystem& windows)
{
    bool removed = false;
    WindowMessage message;
    // WM_QUIT as both ends of the filter leaves other messages in the queue; the final true
    // removes each match, so the loop ends when none is left.
    while (windows.peekMessage(message, WM_QUIT, WM_QUIT, true))
    {
        removed = true;
    }
    return removed;
}

WindowHandle SystemClientWindow::create(WindowProcedure procedure, void* application)
{
    // Either field being set blocks a second creation. A failure after the class was registered
    // leaves classRegistered_ true, so destroy() has to run before create() can be tried again.
    if (handle_ != 0 || classRegistered_)
    {
        throw std::runtime_error("Client window is already initialized");
    }
    // Per-monitor DPI awareness: positions here are already in physical pixels.
    const CursorHandle cursor = windows_.loadCursor(kClientCursorResource);
    if (cursor == 0)
    {
        throw std::runtime_error("Cannot load original Korvan cursor resource 174; Win32=" +
                                 std::to_string(GetLastError()));
    }
    const IconHandle icon = windows_.loadIcon(kClientIconResource);
    if (icon == 0)
    {
        throw std::runtime_error("Cannot load original Korvan icon resource 185; Win32=" +
                                 std::to_string(GetLastError()));
    }
    if (!windows_.registerClass({kClientWindowClassName, CS_DBLCLKS, procedure, cursor, icon}))
    {
        ThrowWin32Failure("RegisterClassEx");
    }
    // Recorded at once, so that destroy() unregisters the class even when one of the later steps
    // throws.
    classRegistered_ = true;
    // 1280x720 is the size of the client area. The frame of the window style is added here, and
    // the window is created with the larger outer size.
    const auto outer =
        windows_.adjustWindowRect({0, 0, kInitialClientWidth, kInitialClientHeight}, WS_OVERLAPPEDWINDOW, 0);
    if (!outer)
    {
        ThrowWin32Failure("AdjustWindowRectEx");
    }
    // application travels as the create parameter and comes back in WM_NCCREATE, where
    // ClientWindowProc stores it as the window's user data.
    handle_ = windows_.createWindow(kClientWindowClassName, kClientWindowTitle, WS_OVERLAPPEDWINDOW, 0, -1,
                                    -1, outer->width(), outer->height(), application);
    if (handle_ == 0)
    {
        // The display system's reason, when it gave one, follows the code: a bare "Win32=8"
        // says only that the native window was refused.
        const std::string reason = windows_.nativeWindowFailure();
        const std::string text = Win32FailureText("CreateWindowEx", GetLastError());
        throw std::runtime_error(reason.empty() ? text : text + " (" + reason + ")");
    }
    // The result is only remembered: a window without session notifications still counts as
    // created.
    sessionNotifications_ = windows_.registerSessionNotification(handle_);
    return handle_;
}

void SystemClientWindow::destroy() noexcept
{
    sessionNotifications_ = false;
    // The window may already be gone, so the handle is checked before it is used. The window goes
    // before its class, because Win32 does not unregister a class that still has windows. Each
    // field is reset on the way, which makes a second call do nothing and lets create() run again.
    if (handle_ != 0 && windows_.isWindow(handle_))
    {
        windows_.destroyWindow(handle_);
    }
    handle_ = 0;
    if (classRegistered_)
    {
        windows_.unregisterClass(kClientWindowClassName);
        classRegistered_ = false;
    }
}

LResult ClientWindowProc(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam)
{
    WindowSystem* windows = WindowSystem::forThread();
    if (windows == nullptr)
    {
        return 0;
    }
    try
    {
        // The create parameter arrives only with this message. Messages that come before it find
        // no user data and get the default handling below.
        if (message == WM_NCCREATE)
        {
            windows->setUserData(window, reinterpret_cast<const CreateStruct*>(lParam)->createParams);
        }
        // The cast holds only because MainWindow::create passes its own this as the create
        // parameter; a pointer to another type would be misread here.
        auto* application = static_cast<MainWindow*>(windows->userData(window));
        if (application == nullptr)
        {
            return windows->defWindowProc(window, message, wParam, lParam);
        }
        return application->handleWindowMessage(window, message, wParam, lParam);
    }
    catch (...)
    {
        // Looked up again because the pointer in the try block is out of scope. Without a
        // MainWindow there is nowhere to keep the exception, so the program ends.
        auto* application = static_cast<MainWindow*>(windows->userData(window));
        if (application == nullptr)
        {
            std::terminate();
        }
        const std::exception_ptr exception = std::current_exception();
        // Both conditions must hold. A runtime_error during WM_MOUSEMOVE is dropped, while the
        // same error during WM_SIZE, or a bad_alloc during WM_MOUSEMOVE, is kept for the pump.
        if (IsInputMessage(message) && InputFailureIsRecoverable(exception))
        {
            // One press that could not be carried out costs the player that press, never the
            // game: the failure is logged and the game goes on with the next message.
            LogPrintf("Window procedure failed on message 0x%04X: %s; the input was dropped", message,
                      DescribeException(exception).c_str());
            return windows->defWindowProc(window, message, wParam, lParam);
        }
        LogPrintf("Window procedure failed on message 0x%04X: %s", message,
                  DescribeException(exception).c_str());
        // The exception is stored instead of thrown on, because it must not unwind through the
        // window system that called this procedure. pumpMessages throws it again once the dispatch
        // has returned.
        application->keepWindowException(exception);
        return windows->defWindowProc(window, message, wParam, lParam);
    }
}

MainWindow::MainWindow(WindowSystem& windows, InputHost& host)
    : windows_(windows), host_(host), clientWindow_(windows)
{
}

WindowHandle MainWindow::create()
{
    // The window stores the address of this object, so the object has to stay in place for as long
    // as the window exists.
    const WindowHandle window = clientWindow_.create(&ClientWindowProc, this);
    // This is the starting value; WM_WTSSESSION_CHANGE reads it again on each connect.
    routing.remoteSession = windows_.isRemoteSession();
    return window;
}

bool MainWindow::toggleFullscreenMode(bool optionsChoiceIsFullscreen, std::string& error)
{
    // The request is a copy of the current setting in which only the mode differs, so every other
    // field carries over.
    DisplaySetting requested = currentDisplay;
    requested.mode = ToggleFullscreenTarget(currentDisplay.mode, optionsChoiceIsFullscreen);
    return ChangeDisplayMode(display, windows_, clientWindow_.handle(), currentDisplay, requested, false,
                             error);
}

void MainWindow::keepWindowException(std::exception_ptr exception)
{
    // The slot stays taken until pumpMessages empties it, so a follow-on failure cannot hide the
    // one that came first.
    if (!routing.pendingWindowException)
    {
        routing.pendingWindowException = std::move(exception);
    }
}

void MainWindow::refitStatusBars()
{
    // Each coordinate is checked with the bar's size and the viewport's size along the same axis.
    // WM_SIZE runs this only in the world, after the host's viewport update.
    routing.miniBar.x = CheckStatusMinibarViewport(routing.miniBar.x, kMiniBarWidth, routing.viewportWidth);
    routing.miniBar.y = CheckStatusMinibarViewport(routing.miniBar.y, kMiniBarHeight, routing.viewportHeight);
    routing.infoBar.x = CheckStatusMinibarViewport(routing.infoBar.x, kInfoBarWidth, routing.viewportWidth);
    routing.infoBar.y = CheckStatusMinibarViewport(routing.infoBar.y, kInfoBarHeight, routing.viewportHeight);
}

std::optional<LResult> MainWindow::noticeBoxMouse(std::uint32_t message, LParam lParam)
{
    const int x = MouseX(lParam);
    const int y = MouseY(lParam);
    const WindowHandle window = clientWindow_.handle();
    switch (message)
    {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // Moves and presses both refresh the hovered action; only a press goes on to remember it.
        // The window class has CS_DBLCLKS, so the second press of a quick pair arrives as
        // WM_LBUTTONDBLCLK and has to count as a press too.
        routing.hoverAction = host_.HitTestLoginScreen(x, y);
        if (message != WM_MOUSEMOVE)
        {
            routing.pressedAction = routing.hoverAction;
            // Capture is taken only for a press on an action, so that its release arrives here
            // even when the pointer has left the window.
            if (routing.pressedAction != 0 && windows_.capture() != window)
            {
                windows_.setCapture(window);
            }
        }
        return 0;
    case WM_LBUTTONUP:
    {
        // The pressed action is copied first: it is cleared here, and releasing the capture also
        // raises WM_CAPTURECHANGED, whose handler clears it again.
        const std::int32_t pressed = routing.pressedAction;
        routing.hoverAction = host_.HitTestLoginScreen(x, y);
        routing.pressedAction = 0;
        if (windows_.capture() == window)
        {
            windows_.releaseCapture();
        }
        // Press and release must land on the same action. Pressing 17 and releasing over nothing
        // (0) applies nothing; releasing over 17 passes 17 to the host.
        if (pressed != 0 && pressed == routing.hoverAction)
        {
            InputArgs args;
            args.value = pressed;
            host_.call(InputCall::ApplyDialogResult, args);
        }
        return 0;
    }
    default:
        return 0; // the right and middle buttons and the wheel are swallowed
    }
}

LResult MainWindow::handleWindowMessage(WindowHandle window, std::uint32_t message, WParam wParam,
                                        LParam lParam)
{
    // Pointer positions are turned into interface units before any later step reads them. Wheel
    // messages are left out because their lParam holds screen coordinates. Rounding goes down, not
    // towards zero: at scale 2.0, -3 becomes -2, where a plain cast would give -1.
    if (IsMouseMessage(message) && message != WM_MOUSEWHEEL && message != WM_MOUSEHWHEEL &&
        routing.uiScale != 1.0)
    {
        const int x = static_cast<int>(std::floor(static_cast<double>(MouseX(lParam)) / routing.uiScale));
        const int y = static_cast<int>(std::floor(static_cast<double>(MouseY(lParam)) / routing.uiScale));
        lParam = MakeMouseLParam(x, y);
    }
    // Stored before the notice box or the gambling house can take the message, so the pointer
    // position stays current under both.
    if (message == WM_MOUSEMOVE)
    {
        routing.pointer = {MouseX(lParam), MouseY(lParam)};
    }
    ScreenState state = host_.state();
    // The range stops at WM_MOUSEWHEEL, so the X buttons and the horizontal wheel, which are
    // numbered above it, go on to the code below. The result can be dereferenced because each path
    // of noticeBoxMouse returns a value.
    if (state.noticeBoxKind != 0 && message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL)
    {
        return *noticeBoxMouse(message, lParam);
    }
    if (state.gamblingHouseRunning)
    {
        InputArgs args;
        // The record carries the already scaled lParam. A true answer from the host ends the
        // handling of the message.
        WindowMessage record{window, message, wParam, lParam, {}};
        args.message = &record;
        if (host_.call(InputCall::gamblingHouseWindowMessage, args))
        {
            return 0;
        }
        // state is a snapshot, so it is taken again in case the host's handler changed the screen.
        state = host_.state();
    }
    // Hiding the interface in the middle of a drag ends the drag of both bars. The capture is kept
    // when a right-button drag is still using it.
    if (state.worldActive && !state.interfaceShown && (routing.miniBar.dragging || routing.infoBar.dragging))
    {
        routing.miniBar.dragging = false;
        routing.infoBar.dragging = false;
        if (windows_.capture() == window && !routing.rightDragActive)
        {
            windows_.releaseCapture();
        }
    }
    auto call = [this](InputCall which, bool flag = false)
    {
        InputArgs args;
        args.flag = flag;
        return host_.call(which, args);
    };
    auto requestQuit = [this](const char* reason)
    {
        InputArgs args;
        args.text = reason;
        host_.call(InputCall::requestQuit, args);
    };
    auto defaultResult = [&] { return windows_.defWindowProc(window, message, wParam, lParam); };

    switch (message)
    {
    case WM_DESTROY:
        requestQuit("WM_DESTROY");
        // The WM_QUIT posted here reaches pumpMessages, which sets quitReceived and asks the host
        // to quit a second time, now with the reason WM_QUIT.
        windows_.postQuitMessage(0);
        return 0;
    case WM_CLOSE:
        // Returning without the default handling keeps the window alive, since the default for
        // WM_CLOSE destroys it. The host decides when to end.
        requestQuit("WM_CLOSE");
        return 0;
    case WM_SIZE:
    {
        // The mouse helpers return signed values, so the mask restores large sizes: 40000 would
        // read as -25536 and becomes 40000 again.
        const int width = MouseX(lParam) & 0xFFFF;
        const int height = MouseY(lParam) & 0xFFFF;
        // A client area without width or height, such as 800x0, is treated as minimised. It
        // returns early, so the last usable pending size stays and no resize is requested.
        routing.minimised = wParam == SIZE_MINIMIZED || width == 0 || height == 0;
        call(InputCall::ReleaseMouseCapture);
        if (routing.minimised)
        {
            call(InputCall::ResetWorldInput);
            return 0;
        }
        routing.pendingClientWidth = static_cast<std::uint32_t>(width);
        routing.pendingClientHeight = static_cast<std::uint32_t>(height);
        InputArgs size;
        size.x = width;
        size.y = height;
        host_.call(InputCall::updateUiViewport, size);
        // The state is read afresh because the host calls above may have changed it.
        if (host_.state().worldActive)
        {
            refitStatusBars();
        }
        // Set after the pending size is stored and the host has its new viewport. If that update
        // throws, no resize is flagged.
        routing.resizePending = true;
        return 0;
    }
    case WM_KILLFOCUS:
        call(InputCall::ResetWorldInput);
        call(InputCall::ReleaseMouseCapture);
        return defaultResult();
    case WM_ERASEBKGND:
        // A nonzero answer tells Windows that the background is done, so it does not paint over
        // the picture.
        return 1;
    case WM_ACTIVATEAPP:
    {
        const bool active = wParam != 0;
        // Only full screen records the activation: 1 for gained, 2 for lost. In the other modes
        // the field is left alone.
        if (currentDisplay.mode == WindowMode::Fullscreen)
        {
            routing.exclusiveActivation = active ? 1 : 2;
        }
        call(InputCall::requestMallRefreshOnActivate, active);
        routing.active = active;
        routing.pacingScheduleCleared = true;
        if (!active)
        {
            call(InputCall::ResetWorldInput);
            call(InputCall::ReleaseMouseCapture);
        }
        return defaultResult();
    }
    case WM_SETCURSOR:
    {
        // The low word of lParam is the hit-test code. Over the frame the default handling picks
        // the cursor, such as the resize arrows.
        if (LowWord(static_cast<std::uint64_t>(lParam)) != HTCLIENT)
        {
            return defaultResult();
        }
        const std::uint32_t number = state.worldActive ? state.worldCursorNumber : kClientCursorResource;
        const CursorHandle cursor = windows_.loadCursor(number);
        // WM_SETCURSOR is no input message, so this failure is not dropped: it is kept and comes
        // out of pumpMessages.
        if (cursor == 0)
        {
            throw std::runtime_error("Cannot apply original Korvan cursor");
        }
        windows_.setCursor(cursor);
        return 1;
    }
    case WM_GETMINMAXINFO:
    {
        // The default handling fills in the limits first; below they are only raised. A limit of
        // 640 grows to the framed option width, while one of 5000 stays.
        const LResult result = defaultResult();
        if (!display.fitted && lParam != 0)
        {
            auto* info = reinterpret_cast<MinMaxInfo*>(lParam);
            const auto [largestWidth, largestHeight] = LargestOptionResolution();
            const auto outer = windows_.adjustWindowRect({0, 0, largestWidth, largestHeight},
                                                         windows_.style(window), windows_.exStyle(window));
            if (outer)
            {
                info->maxTrackWidth = std::max(info->maxTrackWidth, outer->width());
                info->maxTrackHeight = std::max(info->maxTrackHeight, outer->height());
            }
            else
            {
                InputArgs args;
                args.text = "Cannot calculate the original resolution tracking bounds";
                host_.call(InputCall::reportOptionsError, args);
            }
        }
        return result;
    }
    case WM_DISPLAYCHANGE:
    case WM_DPICHANGED:
        if (display.fitted)
        {
            // When the window cannot be fitted to its monitor again, the host is asked to fall
            // back to windowed mode.
            if (!display.refitMonitor(windows_, window))
            {
                call(InputCall::changeDisplayModeToWindowed);
            }
            if (message == WM_DPICHANGED)
            {
                return 0;
            }
        }
        return defaultResult();
    case WM_KEYDOWN:
        // Only key presses that the keyboard routing left alone get here. They are swallowed while
        // character creation, a faction choice, a character change or a notice box is in progress.
        if (state.creationHallActive || state.running(FrontEndRequest::CharacterCreation) ||
            state.factionChoiceShown || state.running(FrontEndRequest::FactionChoice) ||
            state.noticeBoxKind != 0 || state.running(FrontEndRequest::CharacterChange))
        {
            return 0;
        }
        return defaultResult();
    case WM_SYSCOMMAND:
        if (wParam == kRendererSettingsCommand)
        {
            call(InputCall::openRendererOptions);
            return 0;
        }
        // Windows uses the low four bits of wParam itself, so they are masked off before the
        // comparison. In the world this keeps Alt from opening the window menu.
        if ((wParam & 0xFFF0) == SC_KEYMENU && state.worldActive)
        {
            return 0;
        }
        return defaultResult();
    case WM_INITMENUPOPUP:
        // A nonzero high word means the window menu is opening and not an ordinary popup.
        if (HighWord(static_cast<std::uint64_t>(lParam)) != 0)
        {
            const bool busy = state.splashOrLoading || state.factionChoiceShown || state.creationHallActive ||
                              state.running(FrontEndRequest::CharacterChange) ||
                              state.running(FrontEndRequest::CharacterCreation) ||
                              state.running(FrontEndRequest::FactionChoice) ||
                              state.running(FrontEndRequest::WorldEntry) || state.noticeBoxKind != 0;
            const bool enabled = state.characterStage && !busy;
            windows_.enableSystemMenuItem(window, kRendererSettingsCommand, enabled);
            // No menu is drawn here (Alt+Space picks the entry when it is enabled): the log says
            // what the menu would have offered.
            SessionLogPrintf("window menu: the renderer settings entry is %s", enabled ? "enabled" : "greyed");
        }
        return defaultResult();
    case WM_CAPTURECHANGED:
        // This also runs inside the program's own releaseCapture calls, so a caller must copy any
        // press or drag value it still needs beforehand. Ending every drag and press here keeps
        // none of them alive without its button-up.
        call(InputCall::endOptionsDrag);
        routing.rightDragActive = false;
        routing.miniBar.dragging = false;
        routing.infoBar.dragging = false;
        call(InputCall::endMovableWindowDrag);
        routing.serverThumbDragging = false;
        routing.pressedAction = 0;
        routing.slotDoubleClick = false;
        routing.modelDoubleClick = false;
        call(InputCall::clearChatDrag);
        call(InputCall::consumeDyeClicks);
        return defaultResult();
    case WM_MOUSELEAVE:
        // No further moves arrive once the pointer is outside, so the hover marks have to be
        // cleared here.
        call(InputCall::clearOptionsHover);
        routing.hoverAction = 0;
        call(InputCall::clearCreationHallHover);
        return defaultResult();
    case WM_WTSSESSION_CHANGE:
        // A connect may switch between console and remote, so the remote flag is read again then.
        // Locking is tracked apart from disconnecting: code 7 sets it, 8 clears it, and neither
        // touches the other flag.
        if (wParam == kConsoleConnect || wParam == kRemoteConnect)
        {
            routing.sessionDisconnected = false;
            routing.remoteSession = windows_.isRemoteSession();
        }
        else if (wParam == kConsoleDisconnect || wParam == kRemoteDisconnect)
        {
            routing.sessionDisconnected = true;
        }
        else if (wParam == kSessionLock || wParam == kSessionUnlock)
        {
            routing.sessionLocked = wParam == kSessionLock;
        }
        routing.pacingScheduleCleared = true;
        return defaultResult();
    default:
        break;
    }
    if (IsMouseMessage(message))
    {
        MouseRouteContext context{routing, host_, windows_, window};
        // An empty result means the routing did not take the message, which then gets the default
        // handling.
        if (const auto result = RouteMouseMessage(context, message, wParam, lParam))
        {
            return *result;
        }
    }
    return defaultResult();
}

void MainWindow::pumpMessages()
{
    WindowMessage message;
    KeyRouteContext context{routing, host_, windows_};
    while (windows_.peekMessage(message, 0, 0, true))
    {
        host_.call(InputCall::syncOpenWindowOrder, {});
        // WM_QUIT does not end the loop: the flag is set, the host is told, and the messages
        // behind it are still handled.
        if (message.message == WM_QUIT)
        {
            routing.quitReceived = true;
            InputArgs args;
            args.text = "WM_QUIT";
            host_.call(InputCall::requestQuit, args);
        }
        // Keys routed here never reach the window procedure, so their handlers' failures are
        // weighed here the same way.
        bool routed = false;
        try
        {
            routed = RouteKeyboardMessage(context, message);
        }
        catch (...)
        {
            const std::exception_ptr exception = std::current_exception();
            // No window-system callback lies between here and the caller, so a failure that cannot
            // be dropped is thrown on at once without using pendingWindowException.
            if (!IsInputMessage(message.message) || !InputFailureIsRecoverable(exception))
            {
                throw;
            }
            LogPrintf("Key routing failed on message 0x%04X: %s; the input was dropped", message.message,
                      DescribeException(exception).c_str());
            // A key whose handler failed counts as routed; otherwise it would be dispatched and
            // handled a second time.
            routed = true;
        }
        if (routed)
        {
            continue;
        }
        windows_.translateMessage(message);
        windows_.dispatchMessage(message);
        // The loop stops at the first kept failure. Messages still in the queue wait for the next
        // call.
        if (routing.pendingWindowException)
        {
            break;
        }
    }
    if (routing.pendingWindowException)
    {
        std::exception_ptr exception;
        // The slot is emptied before the rethrow, so the next call does not throw the same
        // exception again. The check stands after the loop, so it also finds a failure kept
        // outside the pump when the queue is empty.
        exception.swap(routing.pendingWindowException);
        std::rethrow_exception(exception);
    }
}

namespace
{

// The main loop's view of the routed main window.
class RoutedClientWindow final : public ClientWindow
{
  public:
    // The window exists once the constructor returns. If create() throws, main_ is already built
    // and its destructor cleans up.
    RoutedClientWindow(WindowSystem& windows, InputHost& host) : main_(windows, host) { main_.create(); }

    bool pumpMessages() override
    {
        // Cleared on each call, so the result tells whether WM_QUIT came during this call and not
        // at some earlier time.
        main_.routing.quitReceived = false;
        main_.pumpMessages();
        return main_.routing.quitReceived;
    }
    bool minimised() const override { return main_.routing.minimised; }
    // Follows the last WM_ACTIVATEAPP.
    bool ownsForeground() const override { return main_.routing.active; }
    int inputDescriptor() const override { return -1; }
    void show() override { main_.windows().showWindow(main_.handle(), SW_SHOWMAXIMIZED); }
    void destroy() override { main_.destroy(); }
    MainWindow* mainWindow() override { return &main_; }
    void* nativeSurface() const override { return main_.windows().nativeWindow(main_.handle()); }

  private:
    MainWindow main_;
};

} // namespace

std::unique_ptr<ClientWindow> CreateRoutedWindow(WindowSystem& windows, InputHost& host)
{
    return std::make_unique<RoutedClientWindow>(windows, host);
}

} // namespace native
