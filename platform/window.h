#pragma once
// Top-level windows and the thread's message queue in the shape the game's window code
// expects (RegisterClassExW, CreateWindowExW, PeekMessageW, TranslateMessage,
// DispatchMessageW, DefWindowProcW, capture, key state, placement and styles, the window
// menu, monitors and display modes). Messages carry Win32 ids, wParam and lParam with the
// bits callers read. Two backends feed the queue: SDL2 windows on a real display, and a
// headless backend whose input is injected (tests and headless runs). Window handles are
// plain numbers; 0 is no window.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{

using WindowHandle = std::uint32_t;

// Window error codes (the thread's last error after a failing call).
inline constexpr std::uint32_t kErrorInvalidWindowHandle = 1400;
inline constexpr std::uint32_t kErrorCannotFindWindowClass = 1407;
inline constexpr std::uint32_t kErrorClassAlreadyExists = 1410;
inline constexpr std::uint32_t kErrorClassHasWindows = 1412;
inline constexpr std::uint32_t kErrorResourceNameNotFound = 1814;
using WParam = std::uint64_t;
using LParam = std::int64_t;
using LResult = std::int64_t;

// Message ids.
inline constexpr std::uint32_t WM_CREATE = 0x0001;
inline constexpr std::uint32_t WM_DESTROY = 0x0002;
inline constexpr std::uint32_t WM_SIZE = 0x0005;
inline constexpr std::uint32_t WM_KILLFOCUS = 0x0008;
inline constexpr std::uint32_t WM_CLOSE = 0x0010;
inline constexpr std::uint32_t WM_QUIT = 0x0012;
inline constexpr std::uint32_t WM_ERASEBKGND = 0x0014;
inline constexpr std::uint32_t WM_ACTIVATEAPP = 0x001C;
inline constexpr std::uint32_t WM_SETCURSOR = 0x0020;
inline constexpr std::uint32_t WM_GETMINMAXINFO = 0x0024;
inline constexpr std::uint32_t WM_DISPLAYCHANGE = 0x007E;
inline constexpr std::uint32_t WM_NCCREATE = 0x0081;
inline constexpr std::uint32_t WM_KEYDOWN = 0x0100;
inline constexpr std::uint32_t WM_KEYUP = 0x0101;
inline constexpr std::uint32_t WM_CHAR = 0x0102;
inline constexpr std::uint32_t WM_SYSKEYDOWN = 0x0104;
inline constexpr std::uint32_t WM_SYSKEYUP = 0x0105;
inline constexpr std::uint32_t WM_SYSCHAR = 0x0106;
inline constexpr std::uint32_t WM_COMMAND = 0x0111;
inline constexpr std::uint32_t WM_SYSCOMMAND = 0x0112;
inline constexpr std::uint32_t WM_INITMENUPOPUP = 0x0117;
inline constexpr std::uint32_t WM_CTLCOLOREDIT = 0x0133;
inline constexpr std::uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr std::uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr std::uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr std::uint32_t WM_RBUTTONDBLCLK = 0x0206;
inline constexpr std::uint32_t WM_MBUTTONDOWN = 0x0207;
inline constexpr std::uint32_t WM_MBUTTONUP = 0x0208;
inline constexpr std::uint32_t WM_MBUTTONDBLCLK = 0x0209;
inline constexpr std::uint32_t WM_MOUSEWHEEL = 0x020A;
inline constexpr std::uint32_t WM_MOUSEHWHEEL = 0x020E;
inline constexpr std::uint32_t WM_CAPTURECHANGED = 0x0215;
inline constexpr std::uint32_t WM_MOUSELEAVE = 0x02A3;
inline constexpr std::uint32_t WM_WTSSESSION_CHANGE = 0x02B1;
inline constexpr std::uint32_t WM_DPICHANGED = 0x02E0;

// Virtual keys (letters and digits are their upper-case ASCII codes).
inline constexpr std::uint32_t VK_BACK = 0x08;
inline constexpr std::uint32_t VK_TAB = 0x09;
inline constexpr std::uint32_t VK_RETURN = 0x0D;
inline constexpr std::uint32_t VK_SHIFT = 0x10;
inline constexpr std::uint32_t VK_CONTROL = 0x11;
inline constexpr std::uint32_t VK_MENU = 0x12;
inline constexpr std::uint32_t VK_PAUSE = 0x13;
inline constexpr std::uint32_t VK_ESCAPE = 0x1B;
inline constexpr std::uint32_t VK_SPACE = 0x20;
inline constexpr std::uint32_t VK_PRIOR = 0x21;
inline constexpr std::uint32_t VK_NEXT = 0x22;
inline constexpr std::uint32_t VK_END = 0x23;
inline constexpr std::uint32_t VK_HOME = 0x24;
inline constexpr std::uint32_t VK_LEFT = 0x25;
inline constexpr std::uint32_t VK_UP = 0x26;
inline constexpr std::uint32_t VK_RIGHT = 0x27;
inline constexpr std::uint32_t VK_DOWN = 0x28;
inline constexpr std::uint32_t VK_SNAPSHOT = 0x2C;
inline constexpr std::uint32_t VK_INSERT = 0x2D;
inline constexpr std::uint32_t VK_DELETE = 0x2E;
inline constexpr std::uint32_t VK_NUMPAD0 = 0x60;
inline constexpr std::uint32_t VK_F1 = 0x70;
inline constexpr std::uint32_t VK_F4 = 0x73;
inline constexpr std::uint32_t VK_F9 = 0x78;
inline constexpr std::uint32_t VK_F10 = 0x79;
inline constexpr std::uint32_t VK_F11 = 0x7A;
inline constexpr std::uint32_t VK_F12 = 0x7B;
// The left and right modifier keys apart (keyState only): messages carry the generic key, with
// the extended bit for right Control and right Alt and scan code 0x36 for right Shift.
inline constexpr std::uint32_t VK_LSHIFT = 0xA0;
inline constexpr std::uint32_t VK_RSHIFT = 0xA1;
inline constexpr std::uint32_t VK_LCONTROL = 0xA2;
inline constexpr std::uint32_t VK_RCONTROL = 0xA3;
inline constexpr std::uint32_t VK_LMENU = 0xA4;
inline constexpr std::uint32_t VK_RMENU = 0xA5;

// Mouse button state in the wParam of mouse messages.
inline constexpr WParam MK_LBUTTON = 0x0001;
inline constexpr WParam MK_RBUTTON = 0x0002;
inline constexpr WParam MK_SHIFT = 0x0004;
inline constexpr WParam MK_CONTROL = 0x0008;
inline constexpr WParam MK_MBUTTON = 0x0010;

inline constexpr WParam SIZE_RESTORED = 0;
inline constexpr WParam SIZE_MINIMIZED = 1;
inline constexpr WParam SIZE_MAXIMIZED = 2;
inline constexpr LParam HTCLIENT = 1;
inline constexpr WParam SC_CLOSE = 0xF060;
inline constexpr WParam SC_KEYMENU = 0xF100;
inline constexpr std::uint32_t CS_DBLCLKS = 0x0008;

// Styles.
inline constexpr std::uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000;
inline constexpr std::uint32_t WS_CAPTION = 0x00C00000;
inline constexpr std::uint32_t WS_THICKFRAME = 0x00040000;
inline constexpr std::uint32_t WS_POPUP = 0x80000000;
inline constexpr std::uint32_t WS_VISIBLE = 0x10000000;
inline constexpr std::uint32_t WS_MINIMIZE = 0x20000000;
inline constexpr std::uint32_t WS_MAXIMIZE = 0x01000000;

// SetWindowPos flags.
inline constexpr std::uint32_t SWP_NOSIZE = 0x0001;
inline constexpr std::uint32_t SWP_NOMOVE = 0x0002;
inline constexpr std::uint32_t SWP_NOZORDER = 0x0004;
inline constexpr std::uint32_t SWP_NOACTIVATE = 0x0010;
inline constexpr std::uint32_t SWP_FRAMECHANGED = 0x0020;
inline constexpr std::uint32_t SWP_SHOWWINDOW = 0x0040;
inline constexpr std::uint32_t SWP_NOOWNERZORDER = 0x0200;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_RESTORE = 9;

// lParam of mouse messages: x in the low 16 bits, y in the next 16, both signed.
constexpr LParam MakeMouseLParam(int x, int y)
{
    return static_cast<LParam>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(x))) |
                               (static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16));
}
constexpr int MouseX(LParam lParam)
{
    return static_cast<std::int16_t>(lParam & 0xFFFF);
}
constexpr int MouseY(LParam lParam)
{
    return static_cast<std::int16_t>((lParam >> 16) & 0xFFFF);
}
constexpr std::uint16_t LowWord(std::uint64_t value)
{
    return static_cast<std::uint16_t>(value & 0xFFFF);
}
constexpr std::uint16_t HighWord(std::uint64_t value)
{
    return static_cast<std::uint16_t>((value >> 16) & 0xFFFF);
}
// wParam of WM_MOUSEWHEEL: key state low, signed delta high.
constexpr WParam MakeWheelWParam(int delta, WParam keys)
{
    return (keys & 0xFFFF) | (static_cast<WParam>(static_cast<std::uint16_t>(delta)) << 16);
}
constexpr int WheelDelta(WParam wParam)
{
    return static_cast<std::int16_t>(HighWord(wParam));
}

// lParam of key messages: repeat count 1, scan code in bits 16-23, extended key bit 24,
// context (Alt held) bit 29, previous state (a repeat) bit 30, transition (release) bit 31.
struct KeyBits
{
    std::uint8_t scanCode = 0;
    bool extended = false;
    bool altHeld = false;
    bool repeat = false;
    bool release = false;
};
constexpr LParam MakeKeyLParam(const KeyBits& bits)
{
    std::uint32_t value = 1u | (static_cast<std::uint32_t>(bits.scanCode) << 16);
    value |= bits.extended ? (1u << 24) : 0u;
    value |= bits.altHeld ? (1u << 29) : 0u;
    value |= (bits.repeat || bits.release) ? (1u << 30) : 0u;
    value |= bits.release ? (1u << 31) : 0u;
    return static_cast<LParam>(value);
}
constexpr bool KeyIsRepeat(LParam lParam)
{
    return (lParam & (LParam{1} << 30)) != 0;
}
constexpr bool KeyAltContext(LParam lParam)
{
    return (lParam & (LParam{1} << 29)) != 0;
}

struct WindowMessage
{
    WindowHandle window = 0;
    std::uint32_t message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
    // For key-downs: the UTF-16 characters that TranslateMessage turns into WM_CHAR.
    std::u16string characters;
    // For key messages: when the key went down or up, in milliseconds (GetMessageTime); 0 where
    // it is not known.
    std::uint32_t time = 0;
};

struct WindowRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const WindowRect&) const = default;
};

// GetWindowPlacement / SetWindowPlacement: the show state and the restored rectangle.
struct WindowPlacement
{
    int showCommand = SW_SHOWNORMAL;
    WindowRect normalPosition;
};

// The lParam of WM_NCCREATE points at this (CREATESTRUCTW, as far as callers read it).
struct CreateStruct
{
    void* createParams = nullptr;
};

// WM_GETMINMAXINFO's lParam points at this.
struct MinMaxInfo
{
    int maxTrackWidth = 0;
    int maxTrackHeight = 0;
    int minTrackWidth = 0;
    int minTrackHeight = 0;
};

using WindowProcedure = LResult (*)(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam);

// A cursor or icon image carried by the program (a resource of the executable on Windows):
// 32-bit RGBA pixels, row after row, and the hot spot for cursors.
struct CursorImage
{
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<std::uint8_t> rgba;
};
using CursorHandle = std::uint32_t; // 0 = none
using IconHandle = std::uint32_t;   // 0 = none

// Registers the image of a numbered cursor or icon resource for LoadCursor/LoadIcon.
void RegisterCursorResource(std::uint32_t number, CursorImage image);
void RegisterIconResource(std::uint32_t number, CursorImage image);
// Test seam: forgets every registered cursor and icon image.
void ForgetWindowResourcesForTesting();

struct WindowClass
{
    std::u16string name;
    std::uint32_t style = 0;
    WindowProcedure procedure = nullptr;
    CursorHandle cursor = 0;
    IconHandle icon = 0;
};

// One display monitor. deviceName has the form Windows gives display devices
// ("\\.\DISPLAY1", numbered from 1 in the display system's order).
struct MonitorRecord
{
    std::u16string deviceName;
    WindowRect rect;
    bool primary = false;
    // The part of rect that windows may take (SPI_GETWORKAREA: without panels and docks);
    // empty: all of rect.
    WindowRect workArea{};
};

// One mode of a monitor's output as the display system lists it.
struct RawDisplayMode
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t refreshNumerator = 0;
    std::uint32_t refreshDenominator = 0;
};

// A device event as a backend reports it; the window system turns it into messages.
struct InputEvent
{
    enum class Kind
    {
        Key,
        MouseMove,
        MouseButton,
        Wheel,
        Close,
        Resized,
        Minimized,
        // Maximised or restored by the window manager (a restore also ends a minimise).
        Maximized,
        Restored,
        FocusGained,
        FocusLost,
        MouseLeft,
        DisplayChanged,
        Text, // characters typed by the last key (SDL reports them apart from the key)
    };
    Kind kind = Kind::MouseMove;
    WindowHandle window = 0;
    // Key: virtual key, scan code, extended bit, pressed, and the text the key types.
    std::uint32_t virtualKey = 0;
    std::uint8_t scanCode = 0;
    bool extended = false;
    bool down = false;
    std::u16string text;
    // Mouse: client position; button 0 left, 1 right, 2 middle; wheel delta (120 a notch).
    int x = 0;
    int y = 0;
    int button = 0;
    int wheelDelta = 0;
    // Resized: new client size.
    int width = 0;
    int height = 0;
    // Milliseconds of the event, for double-click detection.
    std::uint64_t timeMs = 0;
};

class WindowBackend;

// The thread's windows and message queue. Create one per thread that owns windows.
class WindowSystem
{
  public:
    explicit WindowSystem(std::unique_ptr<WindowBackend> backend);
    ~WindowSystem();
    WindowSystem(const WindowSystem&) = delete;
    WindowSystem& operator=(const WindowSystem&) = delete;

    bool isHeadless() const;
    // The window system of the calling thread (the last one created on it), for window
    // procedures, which get only a handle; null when there is none.
    static WindowSystem* forThread();

    // Classes (RegisterClassExW / UnregisterClassW). False and last error on failure.
    bool registerClass(const WindowClass& windowClass);
    bool unregisterClass(std::u16string_view name);

    // CreateWindowExW: sends WM_NCCREATE (a zero result refuses the window) and WM_CREATE.
    // x or y below 0 means the default position. 0 and last error on failure.
    WindowHandle createWindow(std::u16string_view className, std::u16string_view title, std::uint32_t style,
                              std::uint32_t exStyle, int x, int y, int width, int height, void* createParams);
    bool destroyWindow(WindowHandle window);
    bool isWindow(WindowHandle window) const;

    // GWLP_USERDATA.
    void* userData(WindowHandle window) const;
    void setUserData(WindowHandle window, void* data);

    // The queue.
    bool peekMessage(WindowMessage& message, std::uint32_t filterMin, std::uint32_t filterMax, bool remove);
    bool postMessage(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam);
    void postQuitMessage(int exitCode);
    LResult sendMessage(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam);
    // Queues WM_CHAR (WM_SYSCHAR for system keys) for the characters of a key-down.
    bool translateMessage(const WindowMessage& message);
    LResult dispatchMessage(const WindowMessage& message);
    LResult defWindowProc(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam);

    // Capture, leave tracking and key state.
    WindowHandle setCapture(WindowHandle window);
    bool releaseCapture();
    WindowHandle capture() const;
    bool trackMouseLeave(WindowHandle window);
    // Negative while the key is down (GetKeyState), as of the last message removed.
    std::int16_t keyState(std::uint32_t virtualKey) const;
    // Negative while the keyboard holds the key now (GetAsyncKeyState), whatever the queue holds.
    std::int16_t asyncKeyState(std::uint32_t virtualKey) const;
    WindowHandle focus() const;
    WindowHandle setFocus(WindowHandle window);

    // Geometry, placement and styles.
    std::optional<WindowRect> windowRect(WindowHandle window) const;
    std::optional<WindowRect> clientRect(WindowHandle window) const;
    std::optional<WindowRect> screenToClient(WindowHandle window, int x, int y) const;
    bool setWindowPos(WindowHandle window, int x, int y, int width, int height, std::uint32_t flags);
    // SetWindowLongPtrW(GWL_STYLE / GWL_EXSTYLE): the previous value, 0 with a last error on
    // failure (a previous value of 0 leaves the last error at 0).
    std::uint32_t style(WindowHandle window) const;
    std::uint32_t exStyle(WindowHandle window) const;
    std::uint32_t setStyle(WindowHandle window, std::uint32_t style);
    std::uint32_t setExStyle(WindowHandle window, std::uint32_t exStyle);
    bool windowPlacement(WindowHandle window, WindowPlacement& placement) const;
    bool setWindowPlacement(WindowHandle window, const WindowPlacement& placement);
    bool isZoomed(WindowHandle window) const;
    bool isIconic(WindowHandle window) const;
    bool showWindow(WindowHandle window, int command);
    // AdjustWindowRectEx: the outer rectangle of a client rectangle for the style.
    std::optional<WindowRect> adjustWindowRect(const WindowRect& client, std::uint32_t style,
                                               std::uint32_t exStyle) const;

    // The window menu. The SDL windows have none: the entries answer Alt+Space, which
    // opens the menu on Windows, by offering the last enabled entry (see defWindowProc).
    bool appendSystemMenuSeparator(WindowHandle window);
    bool appendSystemMenuItem(WindowHandle window, std::uint32_t command, std::u16string_view text);
    bool enableSystemMenuItem(WindowHandle window, std::uint32_t command, bool enabled);

    // Cursors and icons from the registered resources; 0 with ERROR_RESOURCE_NAME_NOT_FOUND.
    CursorHandle loadCursor(std::uint32_t resourceNumber);
    IconHandle loadIcon(std::uint32_t resourceNumber);
    void setCursor(CursorHandle cursor);
    CursorHandle currentCursor() const;

    // Monitors (EnumDisplayMonitors + GetMonitorInfoW) in the display system's order, and
    // the modes of a monitor's output.
    std::vector<MonitorRecord> monitors() const;
    std::optional<std::vector<RawDisplayMode>> displayModes(std::u16string_view deviceName) const;
    // Exclusive full screen on a monitor with a mode, and leaving it.
    bool enterExclusiveFullscreen(WindowHandle window, std::u16string_view deviceName,
                                  const RawDisplayMode& mode);
    bool leaveExclusiveFullscreen(WindowHandle window);
    bool isExclusiveFullscreen(WindowHandle window) const;
    // GetDpiForWindow: the horizontal DPI of the display the window is on; 96 for a headless
    // window, an unknown handle or a display that does not say.
    std::uint32_t dpiForWindow(WindowHandle window) const;

    // Remote Desktop: no remote sessions and no notifications here.
    bool registerSessionNotification(WindowHandle window);
    bool isRemoteSession() const { return false; }

    // Turns a device event into messages (the backends call this; tests too).
    void postInputEvent(const InputEvent& event);

    // The clipboard's text (OpenClipboard, SetClipboardData/GetClipboardData CF_UNICODETEXT):
    // the desktop's clipboard on SDL, a clipboard of the process when headless. nullopt
    // when it holds no text.
    bool setClipboardText(std::u16string_view text);
    std::optional<std::u16string> clipboardText() const;

    // The backend's own window behind a handle (an SDL_Window* here), on which a GPU swap
    // chain can present; null for a headless window or an unknown handle.
    void* nativeWindow(WindowHandle window) const;
    // Why the display system refused the last native window, in its own words; empty when it
    // gave none (a failed createWindow sets ERROR_NOT_ENOUGH_MEMORY either way).
    std::string nativeWindowFailure() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

// What a backend does for the window system.
class WindowBackend
{
  public:
    virtual ~WindowBackend() = default;
    virtual bool headless() const = 0;
    // Native window operations; ids are the window system's handles.
    virtual bool createNative(WindowHandle window, std::u16string_view title, const WindowRect& client,
                              bool bordered) = 0;
    virtual void destroyNative(WindowHandle window) = 0;
    virtual void placeNative(WindowHandle window, const WindowRect& client, bool bordered) = 0;
    virtual void showNative(WindowHandle window, int command) = 0;
    // Frame thickness around the client area of a bordered window (left, top, right, bottom).
    virtual WindowRect frameInsets() const = 0;
    virtual void setCaptureNative(bool captured) = 0;
    virtual void setCursorNative(const CursorImage* image) = 0;
    virtual void setIconNative(WindowHandle window, const CursorImage* image) = 0;
    virtual std::vector<MonitorRecord> monitors() const = 0;
    virtual std::optional<std::vector<RawDisplayMode>> displayModes(std::u16string_view deviceName) const = 0;
    virtual bool setExclusiveFullscreen(WindowHandle window, std::u16string_view deviceName,
                                        const RawDisplayMode* mode) = 0;
    // Moves pending device events into the window system.
    virtual void poll(WindowSystem& system) = 0;
    // The native window behind a handle, for a GPU swap chain; null when there is none.
    virtual void* nativeWindow(WindowHandle window) const
    {
        (void)window;
        return nullptr;
    }
    // The DPI of the display a window is on (GetDpiForWindow); 96 without one.
    virtual std::uint32_t dpi(WindowHandle window) const
    {
        (void)window;
        return 96;
    }
    // The display system's own text for the last createNative that failed.
    virtual std::string nativeFailure() const { return {}; }
    // Whether the keyboard holds a virtual key now; nothing when the backend cannot tell.
    virtual std::optional<bool> keyHeldNow(std::uint32_t virtualKey) const
    {
        (void)virtualKey;
        return std::nullopt;
    }
    // The clipboard; by default one kept in the process.
    virtual bool setClipboardText(std::u16string_view text)
    {
        clipboard_ = std::u16string(text);
        return true;
    }
    virtual std::optional<std::u16string> clipboardText() const { return clipboard_; }

  private:
    std::optional<std::u16string> clipboard_;

  public:
    // The client size Windows would allow (the minimum window size); nothing means any.
    virtual std::optional<WindowRect> clampClient(const WindowRect& client) const
    {
        (void)client;
        return std::nullopt;
    }
};

// The headless backend: monitors and modes are configured, input is injected.
class HeadlessBackend final : public WindowBackend
{
  public:
    HeadlessBackend();
    std::vector<MonitorRecord> monitorList;
    std::vector<std::pair<std::u16string, std::vector<RawDisplayMode>>> modeLists;
    // The smallest client area the system allows (a window cannot be made smaller).
    int minimumClientWidth = 0;
    int minimumClientHeight = 0;
    // Events handed to the window system at the next poll.
    std::vector<InputEvent> pending;
    // The keys the keyboard holds now, by virtual key (GetAsyncKeyState).
    std::array<bool, 256> heldKeys{};
    std::optional<bool> keyHeldNow(std::uint32_t virtualKey) const override
    {
        return virtualKey < 256 && heldKeys[virtualKey];
    }

    bool headless() const override { return true; }
    bool createNative(WindowHandle, std::u16string_view, const WindowRect&, bool) override { return true; }
    void destroyNative(WindowHandle) override {}
    void placeNative(WindowHandle, const WindowRect&, bool) override {}
    void showNative(WindowHandle, int) override {}
    WindowRect frameInsets() const override { return {8, 31, 8, 8}; }
    void setCaptureNative(bool) override {}
    void setCursorNative(const CursorImage*) override {}
    void setIconNative(WindowHandle, const CursorImage*) override {}
    std::vector<MonitorRecord> monitors() const override { return monitorList; }
    std::optional<std::vector<RawDisplayMode>> displayModes(std::u16string_view deviceName) const override;
    bool setExclusiveFullscreen(WindowHandle, std::u16string_view deviceName,
                                const RawDisplayMode* mode) override;
    void poll(WindowSystem& system) override;
    std::optional<WindowRect> clampClient(const WindowRect& client) const override;
};

// MapVirtualKeyW(MAPVK_VSC_TO_VK_EX) for a key code (set-1 scan code, 0x80 for the 0xE0 prefix):
// the virtual key of the keyboard table the SDL backend uses; 0 for a code it does not know.
std::uint32_t VirtualKeyForScanCode(std::uint8_t keyCode);

// A window system over a headless backend (returned so that tests can inject input).
struct HeadlessWindows
{
    HeadlessBackend* backend = nullptr;
    std::unique_ptr<WindowSystem> system;
};
HeadlessWindows CreateHeadlessWindowSystem();

// Where a window given no place of its own (x or y below zero, CW_USEDEFAULT) opens: on the
// primary monitor's work area, 64 pixels in from its corner, moved in and made smaller where
// width x height (the outer size) would not fit there.
WindowRect FirstPlace(const std::vector<MonitorRecord>& monitors, int width, int height);

// A window system over SDL2; nothing when there is no display (or headless is on). A display
// that is named but cannot be opened gives a window system whose windows are refused with the
// reason (nativeWindowFailure), so that the start reports it rather than drawing unseen.
std::unique_ptr<WindowSystem> CreateSdlWindowSystem();

// The SDL video driver a window is made with, chosen from the environment: a driver the user
// names in SDL_VIDEODRIVER stands; otherwise "x11" where DISPLAY is set, else "wayland" where
// WAYLAND_DISPLAY is, else none (no display: driver empty). SDL left to choose by itself goes
// on to its offscreen driver when the X connection fails, which makes windows nobody sees and
// no Vulkan surface can be made on; named, SDL tries that driver alone.
struct VideoDriverChoice
{
    std::string driver;  // SDL's name for it; empty: none
    std::string display; // what it connects to, for messages (":1", "wayland-0"); may be empty
    bool operator==(const VideoDriverChoice&) const = default;
};
VideoDriverChoice ChooseVideoDriver(const char* requestedDriver, const char* x11Display,
                                    const char* waylandDisplay);

} // namespace platform
