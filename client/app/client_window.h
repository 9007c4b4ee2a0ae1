#pragma once
// What the main loop needs of the main window: the message pump and the window's state.
// The windowed implementation comes with the window procedure; a headless run has no window
// and no input.

#include <memory>

namespace native
{

class MainWindow;

class ClientWindow
{
  public:
    virtual ~ClientWindow() = default;
    // Dispatches the waiting messages; true when a quit message was among them.
    virtual bool pumpMessages() = 0;
    // Minimised or with a zero-sized client area: no frame is drawn.
    virtual bool minimised() const = 0;
    // The main window is the root owner of the foreground window.
    virtual bool ownsForeground() const = 0;
    // A descriptor that becomes readable when input waits, or -1.
    virtual int inputDescriptor() const = 0;
    // Shows the window maximised. The window manager maximises it; where there is none (a bare
    // X server) it keeps the size it was made with.
    virtual void show() = 0;
    virtual void destroy() = 0;
    // The routed main window behind this one, whose routing state the application reads;
    // null for a window without one.
    virtual MainWindow* mainWindow() { return nullptr; }
    // The native window a swap chain presents on; null when frames present offscreen.
    virtual void* nativeSurface() const { return nullptr; }
};

// No window: nothing to pump, never minimised, and counted as the foreground so that a
// bounded run is paced by the foreground cap.
std::unique_ptr<ClientWindow> CreateHeadlessWindow();

} // namespace native
