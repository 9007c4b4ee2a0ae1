#pragma once
// The game's one top-level window: its class and creation, the window procedure that turns
// every message into state changes, and the message pump that routes keys before they are
// dispatched. No exception crosses the window procedure: the first one is kept and the pump
// rethrows it to its caller.

#include "client/app/client_window.h"
#include "client/app/display_modes.h"
#include "client/app/input_host.h"
#include "client/app/mouse_routing.h"
#include "platform/window.h"

#include <string>
#include <string_view>

namespace native
{

inline constexpr char16_t kClientWindowClassName[] = u"KorvanD3D12ClientWindow";
inline constexpr char16_t kClientWindowTitle[] = u"Korvan";
inline constexpr std::uint32_t kClientCursorResource = 174;
inline constexpr std::uint32_t kClientIconResource = 185;
inline constexpr std::uint32_t kRendererSettingsCommand = 0x1D10;
inline constexpr int kInitialClientWidth = 1280;
inline constexpr int kInitialClientHeight = 720;

// Reads the thread's last error and throws "<step> failed; Win32=<code>".
[[noreturn]] void ThrowWin32Failure(std::string_view step);

// Removes every WM_QUIT waiting in the queue; true when at least one was removed.
bool DiscardQuitMessages(platform::WindowSystem& windows);

class SystemClientWindow
{
  public:
    explicit SystemClientWindow(platform::WindowSystem& windows) : windows_(windows) {}
    ~SystemClientWindow() { destroy(); }
    SystemClientWindow(const SystemClientWindow&) = delete;
    SystemClientWindow& operator=(const SystemClientWindow&) = delete;

    // Registers the class and creates the (hidden) window; application is the create
    // parameter the window procedure keeps. Throws on failure.
    platform::WindowHandle create(platform::WindowProcedure procedure, void* application);
    void destroy() noexcept;

    platform::WindowHandle handle() const { return handle_; }
    bool classRegistered() const { return classRegistered_; }
    bool sessionNotifications() const { return sessionNotifications_; }

  private:
    platform::WindowSystem& windows_;
    platform::WindowHandle handle_ = 0;
    bool classRegistered_ = false;
    bool sessionNotifications_ = false;
};

class MainWindow;

// The registered window procedure: the user data of the window is the MainWindow.
platform::LResult ClientWindowProc(platform::WindowHandle window, std::uint32_t message,
                                   platform::WParam wParam, platform::LParam lParam);

// The application's side of the main window: routing state, display fit and the two entry
// points of the message flow. The application object owns one and implements InputHost.
class MainWindow
{
  public:
    MainWindow(platform::WindowSystem& windows, InputHost& host);

    platform::WindowHandle create();
    void destroy() noexcept { clientWindow_.destroy(); }
    platform::WindowHandle handle() const { return clientWindow_.handle(); }
    platform::WindowSystem& windows() const { return windows_; }

    // The body of the window procedure; may throw.
    platform::LResult handleWindowMessage(platform::WindowHandle window, std::uint32_t message,
                                          platform::WParam wParam, platform::LParam lParam);
    // Empties the queue through the keyboard routing and the window procedure; rethrows the
    // first window-procedure exception.
    void pumpMessages();

    // Keeps the first exception of the window procedure (later ones are dropped).
    void keepWindowException(std::exception_ptr exception);

    WindowRouting routing;
    ClientDisplay display;
    // Alt+Enter: the next display mode (see ToggleFullscreenTarget) on the current monitor.
    // False with the failure text when it could not be applied (the window is then back in
    // its previous mode, or windowed).
    bool toggleFullscreenMode(bool optionsChoiceIsFullscreen, std::string& error);

    // The current display state (the options code keeps it).
    DisplaySetting currentDisplay;

  private:
    std::optional<platform::LResult> noticeBoxMouse(std::uint32_t message, platform::LParam lParam);
    void refitStatusBars();

    platform::WindowSystem& windows_;
    InputHost& host_;
    SystemClientWindow clientWindow_;
};

// The main loop's window (ClientWindow) over a MainWindow on the given window system: the
// SDL2 one for a windowed run, the headless one in tests. Creates the window at once.
std::unique_ptr<ClientWindow> CreateRoutedWindow(platform::WindowSystem& windows, InputHost& host);

} // namespace native
