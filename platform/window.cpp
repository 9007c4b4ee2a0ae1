/*
 * Keeps a set of Win32-style windows as records keyed by handle and leaves the native work to a
 * WindowBackend. Events travel from the backend's poll into postInputEvent, which queues input as
 * messages but sends size, activation and display changes straight to the window procedure. A
 * program takes queued messages with peekMessage, may pass them through translateMessage, and
 * hands them to dispatchMessage, with defWindowProc as the fallback. A class must be registered
 * before a window is created from it. Procedures run inside these calls and may destroy windows,
 * so record pointers have to be looked up again after a send.
 */
#include "platform/window.h"

#include "platform/errors.h"

#include <algorithm>
#include <bitset>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>

namespace platform
{
namespace
{

// GetDoubleClickTime and SM_CXDOUBLECLK / SM_CYDOUBLECLK defaults.
constexpr std::uint64_t kDoubleClickMs = 500;
// Full width of the box around the first press; half of it, 2 pixels, is allowed in each
// direction.
constexpr int kDoubleClickDistance = 4;

// Images registered by resource number, shared by the whole process. The mutex is needed because
// window systems are per thread while this store is not; loadCursor and loadIcon copy entries out
// under the lock.
struct ResourceImages
{
    std::mutex mutex;
    std::map<std::uint32_t, CursorImage> cursors;
    std::map<std::uint32_t, CursorImage> icons;
};

ResourceImages& Resources()
{
    // Built on first use, so a registration made during static initialization finds the maps and
    // the mutex already constructed.
    static ResourceImages resources;
    return resources;
}

// One shared bit with either style is enough. The answer decides whether frame insets separate the
// outer rectangle from the client area.
bool Bordered(std::uint32_t style)
{
    return (style & (WS_CAPTION | WS_THICKFRAME)) != 0;
}

// One entry of a window's system menu, kept in the order of appending. Since no menu is drawn, the
// order matters to defWindowProc, which searches from the end.
struct MenuEntry
{
    std::uint32_t command = 0;
    std::u16string text;
    bool separator = false;
    bool enabled = true;
};

// State of one window. The class fields are copied in at creation, so sending a message or testing
// for double clicks needs no class lookup; className stays so that unregisterClass can find
// windows still using the class.
struct WindowRecord
{
    std::u16string className;
    WindowProcedure procedure = nullptr;
    std::uint32_t classStyle = 0;
    CursorHandle classCursor = 0;
    void* userData = nullptr;
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    WindowRect outer;       // screen coordinates
    // Not updated while the window is maximized or minimized, which is how SW_RESTORE still knows
    // the earlier place.
    WindowRect normalOuter; // the restored rectangle
    bool visible = false;
    bool minimized = false;
    // Can be set together with minimized: minimizing a maximized window leaves this flag alone,
    // and code that has to choose tests minimized first.
    bool maximized = false;
    // While set, clientOf takes the outer rectangle as the client area, whatever the style says.
    bool exclusive = false;
    // A one-shot request: the next MouseLeft event clears it and queues a single WM_MOUSELEAVE.
    bool trackingLeave = false;
    std::vector<MenuEntry> menu;
};

// The last button press that could still become the first half of a double click. The default
// window of 0 matches no real window, because handles start at 1, so an empty Click never pairs.
struct Click
{
    WindowHandle window = 0;
    int button = -1;
    int x = 0;
    int y = 0;
    std::uint64_t timeMs = 0;
};

} // namespace

struct WindowSystem::Impl
{
    std::unique_ptr<WindowBackend> backend;
    std::map<std::u16string, WindowClass> classes;
    std::map<WindowHandle, WindowRecord> windows;
    // Starts at 1 because 0 stands for no window and for failure. It only counts up, so a stale
    // handle finds nothing instead of a newer window.
    WindowHandle nextHandle = 1;
    // Posted messages join at the back, while translateMessage puts characters at the front, ahead
    // of what already waits.
    std::deque<WindowMessage> queue;
    WindowHandle captureWindow = 0;
    WindowHandle focusWindow = 0;
    // Changes as key messages are taken out with peekMessage, so it lags behind keysAtEvent while
    // messages wait. If Shift goes down, A goes down and Shift goes up before the program reads,
    // keysAtEvent already shows Shift up, yet keyState still reports it down when the program has
    // just taken the A.
    std::bitset<256> keysAtRemoval; // GetKeyState
    std::bitset<256> keysAtEvent;   // while turning events into messages
    bool buttons[3] = {false, false, false};
    Click lastClick;
    std::vector<CursorImage> loadedCursors; // handle = index + 1
    std::vector<CursorImage> loadedIcons;
    CursorHandle cursor = 0;

    // The pointer stays good while other windows are added or removed, since map nodes do not
    // move, but it dangles once this window is erased. A sendMessage can cause that.
    WindowRecord* find(WindowHandle window)
    {
        const auto it = windows.find(window);
        return it == windows.end() ? nullptr : &it->second;
    }
    const WindowRecord* find(WindowHandle window) const
    {
        const auto it = windows.find(window);
        return it == windows.end() ? nullptr : &it->second;
    }

    // Derives the client area in screen coordinates; only the outer rectangle is stored. The
    // insets are four edge widths held in a rectangle: with insets {8, 31, 8, 8}, an outer {100,
    // 100, 500, 400} gives the client {108, 131, 492, 392}.
    WindowRect clientOf(const WindowRecord& record) const
    {
        if (!Bordered(record.style) || record.exclusive)
        {
            return record.outer;
        }
        const WindowRect insets = backend->frameInsets();
        return {record.outer.left + insets.left, record.outer.top + insets.top,
                record.outer.right - insets.right, record.outer.bottom - insets.bottom};
    }

    // The reverse of clientOf for a window that is not exclusive. It takes a style instead of a
    // record so that adjustWindowRect can ask about a window that does not exist yet.
    WindowRect outerOf(const WindowRect& client, std::uint32_t style) const
    {
        if (!Bordered(style))
        {
            return client;
        }
        const WindowRect insets = backend->frameInsets();
        return {client.left - insets.left, client.top - insets.top, client.right + insets.right,
                client.bottom + insets.bottom};
    }

    // Builds the MK_ flags from the state at event time, not at removal, so a mouse message
    // carries the modifiers that were held when it happened. Callers must update buttons first if
    // the message concerns a button.
    WParam mouseKeys() const
    {
        WParam keys = 0;
        keys |= buttons[0] ? MK_LBUTTON : 0;
        keys |= buttons[1] ? MK_RBUTTON : 0;
        keys |= buttons[2] ? MK_MBUTTON : 0;
        keys |= keysAtEvent[VK_SHIFT] ? MK_SHIFT : 0;
        keys |= keysAtEvent[VK_CONTROL] ? MK_CONTROL : 0;
        return keys;
    }
};

namespace
{
// The system constructed last on this thread, not owned here. Other threads see their own pointer,
// null until they construct one.
thread_local WindowSystem* tThreadSystem = nullptr;
}

WindowSystem::WindowSystem(std::unique_ptr<WindowBackend> backend) : impl_(std::make_unique<Impl>())
{
    impl_->backend = std::move(backend);
    tThreadSystem = this;
}

WindowSystem* WindowSystem::forThread()
{
    return tThreadSystem;
}

WindowSystem::~WindowSystem()
{
    // A later system on this thread may have taken the slot, and its pointer must survive the end
    // of this one.
    if (tThreadSystem == this)
    {
        tThreadSystem = nullptr;
    }
    // Handles are gathered first so that the map is not being walked while the backend runs.
    // Native windows go away without WM_DESTROY, so the procedures do not hear of this teardown.
    std::vector<WindowHandle> live;
    for (const auto& [handle, record] : impl_->windows)
    {
        live.push_back(handle);
    }
    for (const WindowHandle handle : live)
    {
        impl_->backend->destroyNative(handle);
    }
}

std::string WindowSystem::nativeWindowFailure() const
{
    return impl_->backend->nativeFailure();
}

std::uint32_t WindowSystem::dpiForWindow(WindowHandle window) const
{
    // An unknown window gets 96, the DPI of unscaled display, so a caller dividing by 96 arrives
    // at a factor of 1.
    if (impl_->find(window) == nullptr)
        return 96;
    return impl_->backend->dpi(window);
}

void* WindowSystem::nativeWindow(WindowHandle window) const
{
    return impl_->backend->nativeWindow(window);
}

bool WindowSystem::setClipboardText(std::u16string_view text)
{
    return impl_->backend->setClipboardText(text);
}

std::optional<std::u16string> WindowSystem::clipboardText() const
{
    return impl_->backend->clipboardText();
}

bool WindowSystem::isHeadless() const
{
    return impl_->backend->headless();
}

// Needs a name and a procedure. A second registration under the same name fails and leaves the
// first untouched, because emplace does not overwrite.
bool WindowSystem::registerClass(const WindowClass& windowClass)
{
    if (windowClass.name.empty() || windowClass.procedure == nullptr)
    {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    if (!impl_->classes.emplace(windowClass.name, windowClass).second)
    {
        SetLastError(kErrorClassAlreadyExists);
        return false;
    }
    return true;
}

bool WindowSystem::unregisterClass(std::u16string_view name)
{
    const auto it = impl_->classes.find(std::u16string(name));
    if (it == impl_->classes.end())
    {
        SetLastError(kErrorCannotFindWindowClass);
        return false;
    }
    // A class stays registered while a window made from it exists, even though the records hold
    // copies of its procedure and style.
    for (const auto& [handle, record] : impl_->windows)
    {
        if (record.className == name)
        {
            SetLastError(kErrorClassHasWindows);
            return false;
        }
    }
    impl_->classes.erase(it);
    return true;
}

// Chooses the place for a window created without a position: on the primary monitor, or on the
// first one listed if none is marked primary. With no monitors at all it uses the origin and the
// requested size.
WindowRect FirstPlace(const std::vector<MonitorRecord>& monitors, int width, int height)
{
    if (monitors.empty())
    {
        return {0, 0, width, height};
    }
    const MonitorRecord* screen = &monitors.front();
    for (const MonitorRecord& monitor : monitors)
    {
        if (monitor.primary)
        {
            screen = &monitor;
            break;
        }
    }
    // An empty work area is taken as unknown, and the whole monitor is used in its place.
    const WindowRect area =
        screen->workArea.width() > 0 && screen->workArea.height() > 0 ? screen->workArea : screen->rect;
    // A little in from the corner, as a cascade starts; a window that does not fit so is moved
    // in, and one larger than the area is made the area's size.
    constexpr int kCascade = 64;
    // Works on one axis and returns the start and the size. In a span of 1920 from 0, a width of
    // 1280 leaves 640 free and starts at 64; a width of 1900 leaves 20 and is centred at 10; a
    // width of 2500 is cut to 1920 and starts at 0.
    const auto fit = [](int start, int span, int size)
    {
        size = std::min(size, span);
        const int free = span - size;
        return std::pair{start + (free >= kCascade ? kCascade : free / 2), size};
    };
    const auto [left, fittedWidth] = fit(area.left, area.width(), width);
    const auto [top, fittedHeight] = fit(area.top, area.height(), height);
    return {left, top, left + fittedWidth, top + fittedHeight};
}

// Records the window, creates the native one, then sends WM_NCCREATE and WM_CREATE before the
// handle is returned, so a procedure sees messages for a handle its creator does not have yet.
// Returns 0 on failure with the last error set.
WindowHandle WindowSystem::createWindow(std::u16string_view className, std::u16string_view title,
                                        std::uint32_t style, std::uint32_t exStyle, int x, int y, int width,
                                        int height, void* createParams)
{
    const auto cls = impl_->classes.find(std::u16string(className));
    if (cls == impl_->classes.end())
    {
        SetLastError(kErrorCannotFindWindowClass);
        return 0;
    }
    if (width <= 0 || height <= 0)
    {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    // A negative value in either coordinate asks for automatic placement of both, and the size may
    // shrink to fit the monitor.
    if (x < 0 || y < 0)
    {
        const WindowRect place = FirstPlace(impl_->backend->monitors(), width, height);
        x = place.left;
        y = place.top;
        width = place.width();
        height = place.height();
    }
    const WindowHandle handle = impl_->nextHandle++;
    WindowRecord record;
    record.className = cls->second.name;
    record.procedure = cls->second.procedure;
    record.classStyle = cls->second.style;
    record.classCursor = cls->second.cursor;
    // The window starts hidden. WS_VISIBLE comes back through showWindow at the end, after the
    // creation messages have been handled.
    record.style = style & ~WS_VISIBLE;
    record.exStyle = exStyle;
    record.outer = {x, y, x + width, y + height};
    record.normalOuter = record.outer;
    // The record has to be in the map before the messages below, since sendMessage finds the
    // procedure through it. A failure further down must take it out again.
    impl_->windows.emplace(handle, record);
    if (!impl_->backend->createNative(handle, title, impl_->clientOf(impl_->windows.at(handle)),
                                      Bordered(style)))
    {
        impl_->windows.erase(handle);
        SetLastError(kErrorNotEnoughMemory);
        return 0;
    }
    // Icon handles are an index plus one, so 0 means no icon. The class's icon must have been
    // loaded through this same system.
    if (cls->second.icon != 0 && cls->second.icon <= impl_->loadedIcons.size())
    {
        impl_->backend->setIconNative(handle, &impl_->loadedIcons[cls->second.icon - 1]);
    }
    // Lives on this stack frame, so a procedure may read it during the two creation messages but
    // must not keep the pointer.
    CreateStruct create{createParams};
    // A zero result refuses the window. A procedure that has no interest in WM_NCCREATE has to
    // pass it to defWindowProc, which answers 1.
    if (sendMessage(handle, WM_NCCREATE, 0, reinterpret_cast<LParam>(&create)) == 0)
    {
        impl_->backend->destroyNative(handle);
        impl_->windows.erase(handle);
        SetLastError(kErrorInvalidWindowHandle);
        return 0;
    }
    sendMessage(handle, WM_CREATE, 0, reinterpret_cast<LParam>(&create));
    if ((style & WS_VISIBLE) != 0)
    {
        showWindow(handle, SW_SHOW);
    }
    return handle;
}

// Tears down in an order that lets the procedure still use the window: capture is released and
// WM_DESTROY sent while the record exists, and only then do the native window, the record and the
// queued messages go.
bool WindowSystem::destroyWindow(WindowHandle window)
{
    if (impl_->find(window) == nullptr)
    {
        SetLastError(kErrorInvalidWindowHandle);
        return false;
    }
    // Goes through releaseCapture so that the backend lets go of the mouse and the window receives
    // WM_CAPTURECHANGED while it can still be found.
    if (impl_->captureWindow == window)
    {
        releaseCapture();
    }
    sendMessage(window, WM_DESTROY, 0, 0);
    if (impl_->focusWindow == window)
    {
        impl_->focusWindow = 0;
    }
    impl_->backend->destroyNative(window);
    impl_->windows.erase(window);
    // Messages of a destroyed window are never delivered.
    std::erase_if(impl_->queue, [window](const WindowMessage& m) { return m.window == window; });
    return true;
}

bool WindowSystem::isWindow(WindowHandle window) const
{
    return impl_->find(window) != nullptr;
}

void* WindowSystem::userData(WindowHandle window) const
{
    const WindowRecord* record = impl_->find(window);
    return record == nullptr ? nullptr : record->userData;
}

void WindowSystem::setUserData(WindowHandle window, void* data)
{
    if (WindowRecord* record = impl_->find(window))
    {
        record->userData = data;
    }
}

// Polls the backend first, which may run window procedures, then copies out the oldest message
// that fits the filter. It does not wait: an empty queue or no match gives false. Two zeros as the
// filter accept any message; otherwise both bounds are inclusive.
bool WindowSystem::peekMessage(WindowMessage& message, std::uint32_t filterMin, std::uint32_t filterMax,
                               bool remove)
{
    impl_->backend->poll(*this);
    const bool filtered = filterMin != 0 || filterMax != 0;
    for (auto it = impl_->queue.begin(); it != impl_->queue.end(); ++it)
    {
        if (filtered && (it->message < filterMin || it->message > filterMax))
        {
            continue;
        }
        message = *it;
        if (remove)
        {
            // The iterator is dead after this, so the key tracking below reads the copy in
            // message.
            impl_->queue.erase(it);
            const bool down = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
            const bool up = message.message == WM_KEYUP || message.message == WM_SYSKEYUP;
            // Key state moves only when the message is removed; peeking without removal leaves
            // keyState as it was. The limit of 256 keeps the index inside the bitset.
            if ((down || up) && message.wParam < 256)
            {
                impl_->keysAtRemoval[message.wParam] = down;
                // Bit 24 of lParam marks right Control and right Alt; right Shift has its own scan code.
                const bool extended = ((message.lParam >> 24) & 1) != 0;
                // Key messages carry the general code for Control, Alt and Shift, so the left or
                // right code is worked out here and tracked beside it. A right Control press sets
                // both VK_CONTROL and VK_RCONTROL.
                if (message.wParam == VK_CONTROL)
                {
                    impl_->keysAtRemoval[extended ? VK_RCONTROL : VK_LCONTROL] = down;
                }
                else if (message.wParam == VK_MENU)
                {
                    impl_->keysAtRemoval[extended ? VK_RMENU : VK_LMENU] = down;
                }
                else if (message.wParam == VK_SHIFT)
                {
                    impl_->keysAtRemoval[((message.lParam >> 16) & 0xFF) == 0x36 ? VK_RSHIFT : VK_LSHIFT] = down;
                }
            }
        }
        return true;
    }
    return false;
}

// Queues the message and returns without running the procedure. Window 0 is accepted and makes a
// message for the thread, which dispatchMessage ignores; an unknown nonzero window is an error.
bool WindowSystem::postMessage(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam)
{
    if (window != 0 && impl_->find(window) == nullptr)
    {
        SetLastError(kErrorInvalidWindowHandle);
        return false;
    }
    impl_->queue.push_back({window, message, wParam, lParam, {}});
    return true;
}

void WindowSystem::postQuitMessage(int exitCode)
{
    // Cast through 32 unsigned bits so that a negative code is not sign-extended: -1 travels as
    // 0xFFFFFFFF. The message belongs to no window, so destroying a window does not remove it from
    // the queue.
    impl_->queue.push_back({0, WM_QUIT, static_cast<WParam>(static_cast<std::uint32_t>(exitCode)), 0, {}});
}

// Runs the procedure at once on the caller's stack, bypassing the queue. The record is not touched
// after the call, because the procedure may have destroyed the window. An unknown window gives 0
// without setting an error.
LResult WindowSystem::sendMessage(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam)
{
    const WindowRecord* record = impl_->find(window);
    if (record == nullptr || record->procedure == nullptr)
    {
        return 0;
    }
    return record->procedure(window, message, wParam, lParam);
}

// Turns a key-down into the characters it typed, which postInputEvent attached to the message. The
// result is true for any key-down, even one that yields no character.
bool WindowSystem::translateMessage(const WindowMessage& message)
{
    if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN)
    {
        return false;
    }
    std::u16string characters = message.characters;
    if (characters.empty())
    {
        // Keys that type control characters; SDL reports no text for them.
        switch (message.wParam)
        {
        case VK_RETURN:
            characters = u"\r";
            break;
        case VK_TAB:
            characters = u"\t";
            break;
        case VK_ESCAPE:
            characters = u"\x1b";
            break;
        case VK_BACK:
            characters = u"\b";
            break;
        default:
            break;
        }
    }
    const std::uint32_t charMessage = message.message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    // Pushed to the front in reverse so that they come out in order: for "ab", b goes in first and
    // then a, leaving a, b ahead of the rest of the queue. The characters are therefore read
    // before the key's own release.
    for (auto it = characters.rbegin(); it != characters.rend(); ++it)
    {
        impl_->queue.push_front({message.window, charMessage, *it, message.lParam, {}});
    }
    return true;
}

LResult WindowSystem::dispatchMessage(const WindowMessage& message)
{
    if (message.window == 0)
    {
        return 0;
    }
    return sendMessage(message.window, message.message, message.wParam, message.lParam);
}

// The fallback for messages a procedure does not handle. It works by sending further messages
// through the window's own procedure, so a program can step in at each stage: Alt+F4 becomes
// SC_CLOSE, that becomes WM_CLOSE, and only an unhandled WM_CLOSE destroys the window.
LResult WindowSystem::defWindowProc(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam)
{
    WindowRecord* record = impl_->find(window);
    if (record == nullptr)
    {
        return 0;
    }
    switch (message)
    {
    case WM_NCCREATE:
        return 1;
    case WM_CLOSE:
        destroyWindow(window);
        return 0;
    case WM_SYSKEYDOWN:
        if (KeyAltContext(lParam) && wParam == VK_F4)
        {
            sendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        else if (KeyAltContext(lParam) && wParam == VK_SPACE && !KeyIsRepeat(lParam))
        {
            sendMessage(window, WM_SYSCOMMAND, SC_KEYMENU, ' ');
        }
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are reserved in Win32, so they are masked off
        // before comparing: 0xF063 counts as 0xF060.
        if ((wParam & 0xFFF0) == SC_CLOSE)
        {
            sendMessage(window, WM_CLOSE, 0, 0);
        }
        else if ((wParam & 0xFFF0) == SC_KEYMENU)
        {
            // No window menu is drawn: the menu is "opened" (WM_INITMENUPOPUP for the window
            // menu) and its last enabled entry is chosen.
            sendMessage(window, WM_INITMENUPOPUP, 0, static_cast<LParam>(1) << 16);
            // Handling WM_INITMENUPOPUP may have destroyed the window or changed its menu, so the
            // old pointer cannot be used.
            record = impl_->find(window);
            if (record == nullptr)
            {
                return 0;
            }
            for (auto it = record->menu.rbegin(); it != record->menu.rend(); ++it)
            {
                if (!it->separator && it->enabled)
                {
                    sendMessage(window, WM_SYSCOMMAND, it->command, 0);
                    // Leaving at once is required as well as sufficient: the command may have
                    // changed the menu or destroyed the window, which would make the iterator
                    // invalid.
                    break;
                }
            }
        }
        return 0;
    case WM_SETCURSOR:
        // Applies the class cursor only over the client area. Returning 1 says the cursor has been
        // set; 0 leaves it undecided.
        if (LowWord(static_cast<std::uint64_t>(lParam)) == HTCLIENT && record->classCursor != 0)
        {
            setCursor(record->classCursor);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

// An unknown window, 0 included, changes nothing; letting go is the job of releaseCapture. The
// return value is the previous owner, or 0.
WindowHandle WindowSystem::setCapture(WindowHandle window)
{
    const WindowHandle previous = impl_->captureWindow;
    if (impl_->find(window) == nullptr)
    {
        return previous;
    }
    impl_->captureWindow = window;
    impl_->backend->setCaptureNative(true);
    // Sent after captureWindow has changed, so a handler that asks capture() sees the new owner.
    // Capturing again for the same window sends nothing.
    if (previous != 0 && previous != window)
    {
        sendMessage(previous, WM_CAPTURECHANGED, 0, static_cast<LParam>(window));
    }
    return previous;
}

bool WindowSystem::releaseCapture()
{
    const WindowHandle previous = impl_->captureWindow;
    if (previous == 0)
    {
        return true;
    }
    // Cleared before the message goes out, so a handler that calls releaseCapture itself returns
    // early and does not notify twice.
    impl_->captureWindow = 0;
    impl_->backend->setCaptureNative(false);
    sendMessage(previous, WM_CAPTURECHANGED, 0, 0);
    return true;
}

WindowHandle WindowSystem::capture() const
{
    return impl_->captureWindow;
}

bool WindowSystem::trackMouseLeave(WindowHandle window)
{
    WindowRecord* record = impl_->find(window);
    if (record == nullptr)
    {
        SetLastError(kErrorInvalidWindowHandle);
        return false;
    }
    record->trackingLeave = true;
    return true;
}

// Reports the key as of the last key message removed from the queue. Down is -32768, the 16-bit
// value with just its top bit set, so callers can test for a negative result. Codes of 256 and
// above read as up.
std::int16_t WindowSystem::keyState(std::uint32_t virtualKey) const
{
    return virtualKey < 256 && impl_->keysAtRemoval[virtualKey] ? static_cast<std::int16_t>(-32768) : 0;
}

// Asks the backend for the key's present state, ahead of any queued messages, and falls back to
// keyState when the backend cannot tell.
std::int16_t WindowSystem::asyncKeyState(std::uint32_t virtualKey) const
{
    const std::optional<bool> held = impl_->backend ? impl_->backend->keyHeldNow(virtualKey) : std::nullopt;
    if (!held)
        return keyState(virtualKey);
    return *held ? static_cast<std::int16_t>(-32768) : 0;
}

WindowHandle WindowSystem::focus() const
{
    return impl_->focusWindow;
}

// Only moves the target of key and wheel messages; no focus message is sent. Passing 0 clears the
// focus, and an unknown window leaves it unchanged.
WindowHandle WindowSystem::setFocus(WindowHandle window)
{
    const WindowHandle previous = impl_->focusWindow;
    if (window == 0 || impl_->find(window) != nullptr)
    {
        impl_->focusWindow = window;
    }
    return previous;
}

std::optional<WindowRect> WindowSystem::windowRect(WindowHandle window) const
{
    const WindowRecord* record = impl_->find(window);
    if (record == nullptr)
    {
        SetLastError(kErrorInvalidWindowHandle);
        return std::nullopt;
    }
    return record->outer;
}

std::optional<WindowRect> WindowSystem::clientRect(WindowHandle window) const
{
    const WindowRecord* record = impl_->find(window);
    if (record == nullptr)
    {
        SetLastError(kErrorInvalidWindowHandle);
        return std::nullopt;
    }
    // A minimized window has an empty client area, though its record keeps the full rectangle for
    // restoring.
    if (record->minimized)
    {
        return WindowRect{};
    }
    const WindowRect client = impl_->clientOf(*record);
    return WindowRect{0, 0, client.width(), client.height()};
}

// Returns a point as a rectangle without area, with left equal to right and top equal to bottom.
// With the client area starting at x = 108, a screen x of 150 gives 42; points left of or above
// the client area come out negative.
std::optional<WindowRect> WindowSystem::screenToClient(WindowHandle window, int x, int y) const
{
    const WindowRecord* record = impl_->find(window);
    if (record == nullptr)
    {
        SetLastError(kErrorInvalidWindowHandle);
        return std::nullopt;
    }
    const WindowRect client = impl_->clientOf(*record);
    return WindowRect{x - client.left, y - client.top, x - client.left, y - client.top};
}

// Width and height are outer sizes, frame included. A negative size is refused before the record
// is touched, so a failed call leaves the window as it was.
bool WindowSystem::setWindowPos(WindowHandle window, int x, int y, int width, int height, std::uint32_t flags)
{
    WindowRecord* record = impl_->find(window);
    if (record == nullptr)
    {
        SetLastError(kErrorInvalidWindowHandle);
        return false;
    }
    // Taken before any change, to decide at the end whether the client size differs and WM_SIZE is
    // due.
    const WindowRect before = impl_->clientOf(*record);
    WindowRect outer = record->outer;
    if ((flags & SWP_NOMOVE) == 0)
    {
        // Moving keeps the size, and the size step below builds on the moved corner. From {10, 10,
        // 110, 60}, a move to 50, 50 gives {50, 50, 150, 100}; a size of 200 by 100 then makes it
        // {50, 50, 250, 150}.
        outer = {x, y, x + outer.width(), y + outer.height()};
    }
    if ((flags & SWP_NOSIZE) == 0)
    {
        if (width < 0 || height < 0)
        {
            SetLastError(kErrorInvalidParameter);
            return false;
        }
        outer.right = outer.left + width;
        outer.bottom = outer.top + height;
    }
    record->outer = outer;
    // The backend may insist on another client size. Its answer is in client terms, so the frame
    // is added back before it is stored.
    if (const auto clamped = impl_->backend->clampClient(impl_->clientOf(*record)))
    {
        record->outer = impl_->outerOf(*clamped, record->style);
    }
    if ((flags & SWP_SHOWWINDOW) != 0)
    {
        record->visible = true;
        record->style |= WS_VISIBLE;
        impl_->backend->showNative(window, SW_SHOW);
    }
    // A maximized or minimized window keeps its old normal rectangle, so this call does not
    // overwrite the place to restore to.
    if (!record->maximized && !record->minimized)
    {
        record->normalOuter = record->outer;
    }
    const WindowRect after = impl_->clientOf(*record);
    impl_->backend->placeNative(window, after, Bordered(record->style));
    // A pure move sends no WM_SIZE. The message is the last step because its handler may destroy
    // the window and invalidate record.
    if (after.width() != before.width() || after.height() != before.height())
    {
        sendMessage(window, WM_SIZE, SIZE_RESTORED, MakeMouseLParam(after.width(), after.height()));
    }
    return true;
}

std::uint32_t WindowSystem::style(WindowHandle window) const
{
    const WindowRecord* record = impl_->find(window);
    return record == nullptr ? 0 : record->style;
}

std::uint32_t WindowSystem::exStyle(WindowHandle window) const
{
    const WindowRecord* record = impl_->find(window);
    return record == nullptr ? 0 : record->exStyle;
}

// Replaces the whole style, visibility included, and returns the old one. The outer rectangle
// stays, so the client area absorbs the change: with insets {8, 31, 8, 8}, a 400 by 300 window
// losing its frame goes from a client of 384 by 261 to 400 by 300.
std::uint32_t WindowSystem::setStyle(WindowHandle window, std::uint32_t style)
{
    WindowRecord* record = impl_->find(window);
    if (record == nullptr)
    {
        SetLastError(kErrorInvalidWindowHandle);
        return 0;
    }
    const std::uint32_t previous = record->style;
    record->style = style;
    record->visible = (style & WS_VISIBLE) != 0;
    impl_->backend->placeNative(window, impl_->clientOf(*record), Bordered(style));
    return previous;
}

std::uint32_t WindowSystem::setExStyle(WindowHandle window, std::uint32_t exStyle)
{
    WindowRecord* record = impl_->find(window);
    if (record == nullptr)
    {
        SetLastError(kErrorInvalidWindowHandle);
        return 0;
    }
    const std::uint32_t previous = record->exStyle;
    record->exStyle = exStyle;
    return previous;
}

bool WindowSystem::windowPlacement(WindowHandle window, WindowPlacement& placement) const
{
    const WindowRecord* record = impl_->find(window);
    if (record == nullptr)
    {
        SetLastError(kErrorInvalidWindowHandle);
        return false;
    }
    // Minimized is tested first, because a window minimized from the maximized state has both
    // flags set.
    placement.showCommand =
        record->minimized ? SW_SHOWMINIMIZED : (record->maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    placement.normalPosition = record->normalOuter;
    return true;
}

bool WindowSystem::setWindowPlacement(WindowHandle window, const WindowPlacement& placement)
{
    WindowRecord* record = impl_->find(window);
    if (record == nullptr)
    {
        SetLastError(kErrorInvalidWindowHandle);
        return false;
    }
    // Cleared first so that setWindowPos accepts the given rectangle as the normal one. The show
    // command comes afterwards and can maximize or minimize from there, with that rectangle kept
    // for restoring.
    record->maximized = false;
    record->minimized = false;
    const WindowRect& normal = placement.normalPosition;
    if (!setWindowPos(window, normal.left, normal.top, normal.width(), normal.height(), SWP_NOZORDER))
    {
        return false;
    }
    if (placement.showCommand != SW_SHOWNORMAL)
    {
        return showWindow(window, placement.showCommand);
    }
    return true;
}

bool WindowSystem::isZoomed(WindowHandle window) const
{
    const WindowRecord* record = impl_->find(window);
    return record != nullptr && record->maximized;
}

bool WindowSystem::isIconic(WindowHandle window) const
{
    const WindowRecord* record = impl_->find(window);
    return record != nullptr && record->minimized;
}

// Returns whether the window was visible before, not whether the call worked. An unknown window
// also gives false. Where WM_SIZE is sent, the record and the native window are updated first, and
// the record is not used after the send.
bool WindowSystem::showWindow(WindowHandle window, int command)
{
    WindowRecord* record = impl_->find(window);
    if (record == nullptr)
    {
        return false;
    }
    const bool wasVisible = record->visible;
    switch (command)
    {
    case SW_HIDE:
        record->visible = false;
        record->style &= ~WS_VISIBLE;
        break;
    // The maximized flag and the rectangles stay as they are, so the record still knows what lay
    // behind the minimized state.
    case SW_SHOWMINIMIZED:
        record->visible = true;
        record->minimized = true;
        record->style |= WS_VISIBLE | WS_MINIMIZE;
        impl_->backend->showNative(window, command);
        sendMessage(window, WM_SIZE, SIZE_MINIMIZED, 0);
        return wasVisible;
    case SW_SHOWMAXIMIZED:
    {
        record->visible = true;
        record->minimized = false;
        record->maximized = true;
        record->style = (record->style | WS_VISIBLE | WS_MAXIMIZE) & ~WS_MINIMIZE;
        impl_->backend->showNative(window, command);
        const WindowRect client = impl_->clientOf(*record);
        sendMessage(window, WM_SIZE, SIZE_MAXIMIZED, MakeMouseLParam(client.width(), client.height()));
        return wasVisible;
    }
    case SW_RESTORE:
    {
        // Remembered before the flags are cleared, so restoring a window already in its normal
        // state sends no WM_SIZE.
        const bool changed = record->minimized || record->maximized;
        record->minimized = false;
        record->maximized = false;
        record->visible = true;
        record->style = (record->style | WS_VISIBLE) & ~(WS_MINIMIZE | WS_MAXIMIZE);
        record->outer = record->normalOuter;
        impl_->backend->showNative(window, command);
        impl_->backend->placeNative(window, impl_->clientOf(*record), Bordered(record->style));
        if (changed)
        {
            const WindowRect client = impl_->clientOf(*record);
            sendMessage(window, WM_SIZE, SIZE_RESTORED, MakeMouseLParam(client.width(), client.height()));
        }
        return wasVisible;
    }
    default:
        record->visible = true;
        record->style |= WS_VISIBLE;
        break;
    }
    impl_->backend->showNative(window, command);
    return wasVisible;
}

// Gives the outer rectangle a client area would need. With insets {8, 31, 8, 8}, a bordered client
// {0, 0, 800, 600} becomes {-8, -31, 808, 608}; a negative corner is normal here. The extended
// style has no influence.
std::optional<WindowRect> WindowSystem::adjustWindowRect(const WindowRect& client, std::uint32_t style,
                                                         std::uint32_t) const
{
    return impl_->outerOf(client, style);
}

bool WindowSystem::appendSystemMenuSeparator(WindowHandle window)
{
    WindowRecord* record = impl_->find(window);
    if (record == nullptr)
    {
        SetLastError(kErrorInvalidWindowHandle);
        return false;
    }
    // Marked as a separator and disabled, so SC_KEYMENU passes over it and its command of 0 cannot
    // be matched by enableSystemMenuItem.
    record->menu.push_back({0, {}, true, false});
    return true;
}

bool WindowSystem::appendSystemMenuItem(WindowHandle window, std::uint32_t command, std::u16string_view text)
{
    WindowRecord* record = impl_->find(window);
    if (record == nullptr)
    {
        SetLastError(kErrorInvalidWindowHandle);
        return false;
    }
    record->menu.push_back({command, std::u16string(text), false, true});
    return true;
}

// Changes the first entry with this command and stops. False means that the window or the command
// was not found. Disabling the last item makes SC_KEYMENU choose the nearest enabled one before
// it.
bool WindowSystem::enableSystemMenuItem(WindowHandle window, std::uint32_t command, bool enabled)
{
    WindowRecord* record = impl_->find(window);
    if (record == nullptr)
    {
        return false;
    }
    for (MenuEntry& entry : record->menu)
    {
        if (!entry.separator && entry.command == command)
        {
            entry.enabled = enabled;
            return true;
        }
    }
    return false;
}

// Copies the registered image into this system and returns its position plus one, so 0 can mean
// failure. Loading the same number twice gives two handles, and registering a new image later does
// not alter those already loaded.
CursorHandle WindowSystem::loadCursor(std::uint32_t resourceNumber)
{
    std::lock_guard lock(Resources().mutex);
    const auto it = Resources().cursors.find(resourceNumber);
    if (it == Resources().cursors.end())
    {
        SetLastError(kErrorResourceNameNotFound);
        return 0;
    }
    impl_->loadedCursors.push_back(it->second);
    return static_cast<CursorHandle>(impl_->loadedCursors.size());
}

IconHandle WindowSystem::loadIcon(std::uint32_t resourceNumber)
{
    std::lock_guard lock(Resources().mutex);
    const auto it = Resources().icons.find(resourceNumber);
    if (it == Resources().icons.end())
    {
        SetLastError(kErrorResourceNameNotFound);
        return 0;
    }
    impl_->loadedIcons.push_back(it->second);
    return static_cast<IconHandle>(impl_->loadedIcons.size());
}

// A handle of 0, or one beyond the loaded images, passes null to the backend, while currentCursor
// still returns the value given. The image pointer leads into a vector that the next loadCursor
// may reallocate.
void WindowSystem::setCursor(CursorHandle cursor)
{
    impl_->cursor = cursor;
    const CursorImage* image =
        cursor != 0 && cursor <= impl_->loadedCursors.size() ? &impl_->loadedCursors[cursor - 1] : nullptr;
    impl_->backend->setCursorNative(image);
}

CursorHandle WindowSystem::currentCursor() const
{
    return impl_->cursor;
}

std::vector<MonitorRecord> WindowSystem::monitors() const
{
    return impl_->backend->monitors();
}

std::optional<std::vector<RawDisplayMode>> WindowSystem::displayModes(std::u16string_view deviceName) const
{
    return impl_->backend->displayModes(deviceName);
}

bool WindowSystem::enterExclusiveFullscreen(WindowHandle window, std::u16string_view deviceName,
                                            const RawDisplayMode& mode)
{
    WindowRecord* record = impl_->find(window);
    if (record == nullptr)
    {
        SetLastError(kErrorInvalidWindowHandle);
        return false;
    }
    if (!impl_->backend->setExclusiveFullscreen(window, deviceName, &mode))
    {
        SetLastError(kErrorNotSupported);
        return false;
    }
    // Set only after the backend has agreed, so a refused mode leaves the client area calculated
    // as before.
    record->exclusive = true;
    return true;
}

bool WindowSystem::leaveExclusiveFullscreen(WindowHandle window)
{
    WindowRecord* record = impl_->find(window);
    if (record == nullptr)
    {
        SetLastError(kErrorInvalidWindowHandle);
        return false;
    }
    if (record->exclusive)
    {
        impl_->backend->setExclusiveFullscreen(window, {}, nullptr);
        // Has to be cleared before clientOf is called, or the frame would be left out of the
        // client rectangle handed to the backend.
        record->exclusive = false;
        impl_->backend->placeNative(window, impl_->clientOf(*record), Bordered(record->style));
    }
    return true;
}

bool WindowSystem::isExclusiveFullscreen(WindowHandle window) const
{
    const WindowRecord* record = impl_->find(window);
    return record != nullptr && record->exclusive;
}

bool WindowSystem::registerSessionNotification(WindowHandle window)
{
    // There are no Remote Desktop sessions to hear about.
    (void)window;
    SetLastError(kErrorNotSupported);
    return false;
}

// Called by the backend while it polls. Events for unknown windows are dropped, which covers
// windows destroyed between the event and its delivery. Branches that call sendMessage run the
// procedure immediately, inside the caller's peekMessage.
void WindowSystem::postInputEvent(const InputEvent& event)
{
    Impl& impl = *impl_;
    WindowRecord* record = impl.find(event.window);
    if (record == nullptr)
    {
        return;
    }
    const WindowHandle window = event.window;
    switch (event.kind)
    {
    case InputEvent::Kind::Key:
    {
        if (event.virtualKey >= 256)
        {
            return;
        }
        // Read before the new state is stored; a press of a key that was already down is a repeat.
        const bool wasDown = impl.keysAtEvent[event.virtualKey];
        impl.keysAtEvent[event.virtualKey] = event.down;
        // When Alt itself is released, its bit is already clear, so the second test still counts
        // it as held and the release becomes WM_SYSKEYUP. Alt together with Control, which is how
        // AltGr arrives, is treated as ordinary typing, and F10 is a system key even on its own.
        const bool alt = impl.keysAtEvent[VK_MENU] || (event.virtualKey == VK_MENU && !event.down);
        const bool ctrl = impl.keysAtEvent[VK_CONTROL];
        const bool system = (alt && !ctrl) || event.virtualKey == VK_F10;
        KeyBits bits;
        bits.scanCode = event.scanCode;
        bits.extended = event.extended;
        bits.altHeld = alt && !ctrl;
        bits.repeat = event.down && wasDown;
        bits.release = !event.down;
        const std::uint32_t message =
            event.down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
        // Keys go to the focused window even if the backend named another; the event's own window
        // serves only when nothing has the focus.
        const WindowHandle target = impl.focusWindow != 0 ? impl.focusWindow : window;
        impl.queue.push_back({target, message, event.virtualKey, MakeKeyLParam(bits), event.text});
        impl.queue.back().time = static_cast<std::uint32_t>(event.timeMs);
        return;
    }
    case InputEvent::Kind::Text:
    {
        // Characters belong to the key that typed them while it waits in the queue.
        for (auto it = impl.queue.rbegin(); it != impl.queue.rend(); ++it)
        {
            if (it->message == WM_KEYDOWN || it->message == WM_SYSKEYDOWN)
            {
                it->characters += event.text;
                return;
            }
            if (it->message == WM_KEYUP || it->message == WM_SYSKEYUP)
            {
                break;
            }
        }
        for (const char16_t unit : event.text)
        {
            // An lParam of 1 is a repeat count of one with no scan code, since no key is known.
            impl.queue.push_back({window, WM_CHAR, unit, 1, {}});
        }
        return;
    }
    case InputEvent::Kind::MouseMove:
    {
        const WindowHandle target = impl.captureWindow != 0 ? impl.captureWindow : window;
        impl.queue.push_back({target, WM_MOUSEMOVE, impl.mouseKeys(), MakeMouseLParam(event.x, event.y), {}});
        return;
    }
    case InputEvent::Kind::MouseButton:
    {
        if (event.button < 0 || event.button > 2)
        {
            return;
        }
        static constexpr std::uint32_t kDown[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
        static constexpr std::uint32_t kUp[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
        static constexpr std::uint32_t kDouble[3] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};
        // Stored before mouseKeys is called, so a press includes its own button flag and a release
        // does not.
        impl.buttons[event.button] = event.down;
        const WindowHandle target = impl.captureWindow != 0 ? impl.captureWindow : window;
        std::uint32_t message = event.down ? kDown[event.button] : kUp[event.button];
        if (event.down)
        {
            const Click& last = impl.lastClick;
            // The time order is checked before subtracting because the times are unsigned and an
            // earlier event would wrap to a huge gap. Presses at 1000 and 1400 ms, 2 pixels apart,
            // make a double click; a gap of 501 ms or a shift of 3 pixels does not.
            const bool isDouble = (record->classStyle & CS_DBLCLKS) != 0 && last.window == target &&
                                  last.button == event.button && event.timeMs >= last.timeMs &&
                                  event.timeMs - last.timeMs <= kDoubleClickMs &&
                                  std::abs(event.x - last.x) <= kDoubleClickDistance / 2 &&
                                  std::abs(event.y - last.y) <= kDoubleClickDistance / 2;
            if (isDouble)
            {
                message = kDouble[event.button];
                // Forgets the pair, so a third quick press starts a new count instead of making a
                // second double click.
                impl.lastClick = {};
            }
            else
            {
                impl.lastClick = {target, event.button, event.x, event.y, event.timeMs};
            }
        }
        impl.queue.push_back({target, message, impl.mouseKeys(), MakeMouseLParam(event.x, event.y), {}});
        return;
    }
    case InputEvent::Kind::Wheel:
    {
        const WindowRect client = impl.clientOf(*record);
        const WindowHandle target = impl.focusWindow != 0 ? impl.focusWindow : window;
        impl.queue.push_back({target,
                              WM_MOUSEWHEEL,
                              MakeWheelWParam(event.wheelDelta, impl.mouseKeys()),
                              MakeMouseLParam(client.left + event.x, client.top + event.y),
                              {}});
        return;
    }
    case InputEvent::Kind::Close:
        // Queued as a system command, so the program can refuse at WM_SYSCOMMAND or at WM_CLOSE
        // before defWindowProc destroys the window.
        impl.queue.push_back({window, WM_SYSCOMMAND, SC_CLOSE, 0, {}});
        return;
    case InputEvent::Kind::Resized:
    {
        const WindowRect client = impl.clientOf(*record);
        // Skips the echo of a size the record already has, such as one set through setWindowPos,
        // which has sent its own WM_SIZE. A minimized window continues even at the same size,
        // since it is coming back.
        if (client.width() == event.width && client.height() == event.height && !record->minimized)
        {
            return;
        }
        const WindowRect resized{client.left, client.top, client.left + event.width,
                                 client.top + event.height};
        record->outer = impl.outerOf(resized, record->style);
        record->minimized = false;
        if (!record->maximized)
        {
            record->normalOuter = record->outer;
        }
        sendMessage(window, WM_SIZE, record->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
                    MakeMouseLParam(event.width, event.height));
        return;
    }
    case InputEvent::Kind::Minimized:
        record->minimized = true;
        sendMessage(window, WM_SIZE, SIZE_MINIMIZED, 0);
        return;
    case InputEvent::Kind::Maximized:
        // The new size follows as its own event; the place to restore to stays.
        record->minimized = false;
        record->maximized = true;
        record->style = (record->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
        return;
    case InputEvent::Kind::Restored:
    {
        record->minimized = false;
        record->maximized = false;
        record->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        const WindowRect client = impl.clientOf(*record);
        sendMessage(window, WM_SIZE, SIZE_RESTORED, MakeMouseLParam(client.width(), client.height()));
        return;
    }
    case InputEvent::Kind::FocusGained:
        impl.focusWindow = window;
        sendMessage(window, WM_ACTIVATEAPP, 1, 0);
        return;
    case InputEvent::Kind::FocusLost:
        // Keys held when the focus leaves are let go without key-up messages.
        impl.keysAtEvent.reset();
        impl.keysAtRemoval.reset();
        sendMessage(window, WM_ACTIVATEAPP, 0, 0);
        sendMessage(window, WM_KILLFOCUS, 0, 0);
        // Checked again after the sends, because a handler may have given the focus to another
        // window, and that choice must stand.
        if (impl.focusWindow == window)
        {
            impl.focusWindow = 0;
        }
        return;
    case InputEvent::Kind::MouseLeft:
        if (record->trackingLeave)
        {
            record->trackingLeave = false;
            impl.queue.push_back({window, WM_MOUSELEAVE, 0, 0, {}});
        }
        return;
    case InputEvent::Kind::DisplayChanged:
        // The 32 is the color depth in bits per pixel that WM_DISPLAYCHANGE carries in wParam.
        sendMessage(window, WM_DISPLAYCHANGE, 32, 0);
        return;
    }
}

// Registering a number again replaces its image for later loads. The image must be registered
// before loadCursor asks for it.
void RegisterCursorResource(std::uint32_t number, CursorImage image)
{
    std::lock_guard lock(Resources().mutex);
    Resources().cursors[number] = std::move(image);
}

void RegisterIconResource(std::uint32_t number, CursorImage image)
{
    std::lock_guard lock(Resources().mutex);
    Resources().icons[number] = std::move(image);
}

void ForgetWindowResourcesForTesting()
{
    std::lock_guard lock(Resources().mutex);
    Resources().cursors.clear();
    Resources().icons.clear();
}

// Starts with a single primary monitor whose work area is not given here.
HeadlessBackend::HeadlessBackend()
{
    monitorList.push_back({u"\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, true});
}

// An unknown device gives no value, while a known device without modes gives an empty list.
std::optional<std::vector<RawDisplayMode>> HeadlessBackend::displayModes(std::u16string_view deviceName) const
{
    for (const auto& [name, modes] : modeLists)
    {
        if (name == deviceName)
        {
            return modes;
        }
    }
    return std::nullopt;
}

// A null mode means leaving fullscreen, which always succeeds. Otherwise the mode must be listed
// for the device with the same size and refresh fraction; the two parts are compared separately,
// so 60/1 does not match 60000/1000.
bool HeadlessBackend::setExclusiveFullscreen(WindowHandle, std::u16string_view deviceName,
                                             const RawDisplayMode* mode)
{
    if (mode == nullptr)
    {
        return true;
    }
    const auto modes = displayModes(deviceName);
    return modes && std::any_of(modes->begin(), modes->end(),
                                [mode](const RawDisplayMode& m)
                                {
                                    return m.width == mode->width && m.height == mode->height &&
                                           m.refreshNumerator == mode->refreshNumerator &&
                                           m.refreshDenominator == mode->refreshDenominator;
                                });
}

void HeadlessBackend::poll(WindowSystem& system)
{
    std::vector<InputEvent> events;
    // Takes the events out before delivering them. A procedure run by postInputEvent may add
    // events or poll again, which would disturb a loop over pending itself; added events wait for
    // the next poll.
    events.swap(pending);
    for (const InputEvent& event : events)
    {
        if (event.kind == InputEvent::Kind::Key && event.virtualKey < heldKeys.size())
        {
            // Updated before delivery, so a handler run for a later event finds this key's new
            // state already recorded.
            heldKeys[event.virtualKey] = event.down;
        }
        system.postInputEvent(event);
    }
}

// No value means the size is acceptable. Otherwise the short side is widened from the same top
// left corner: with a minimum of 120 by 40, a client of 100 by 50 becomes 120 by 50.
std::optional<WindowRect> HeadlessBackend::clampClient(const WindowRect& client) const
{
    if (client.width() >= minimumClientWidth && client.height() >= minimumClientHeight)
    {
        return std::nullopt;
    }
    return WindowRect{client.left, client.top, client.left + std::max(client.width(), minimumClientWidth),
                      client.top + std::max(client.height(), minimumClientHeight)};
}

HeadlessWindows CreateHeadlessWindowSystem()
{
    auto backend = std::make_unique<HeadlessBackend>();
    HeadlessWindows windows;
    // Taken before the move, which hands ownership to the system and empties the local pointer.
    // This plain pointer is good only as long as the system lives.
    windows.backend = backend.get();
    windows.system = std::make_unique<WindowSystem>(std::move(backend));
    return windows;
}

} // namespace platform
