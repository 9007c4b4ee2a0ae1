#pragma once
// The page window: one undecorated top-level window whose whole face is a web page served by
// the program itself under its own origin (WebView2 on Windows; WebKitGTK 4.1 in GTK 3 here),
// the tray icon beside it (Shell_NotifyIcon; Ayatana AppIndicator here) and the window
// thread's loop (the Win32 message loop; the GTK main loop here). Everything but
// PostToWindowThread runs on the window thread, the thread that called Initialize.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::webview
{

// The page engine (WebKitGTK 4.1 with GTK 3) is opened at run time, the first time anything
// here needs it. False when it or a function of it is missing, with the loader's reason in
// *failure; every call below then does nothing (or reports no window, no monitor, no field).
bool LoadPageEngine(std::string* failure = nullptr);
// Tests only: the engine library is taken to be this one (a name that cannot be opened hides
// the engine) until reset with nullopt; the engine this process already holds stays.
void SetPageEngineLibraryForTesting(std::optional<std::string> library);

// Opens the page engine and the display. False when either is missing or the toolkit cannot
// start.
bool Initialize();

// Runs the window thread's loop until Quit; returns Quit's code.
int RunLoop();
void Quit(int code);
// Any thread: runs work on the window thread's loop. Work posted before the loop runs waits.
void PostToWindowThread(std::function<void()> work);
// Window thread: runs work once after the delay (a one-shot timer). The timer's number, 0
// when none was set; a timer not cancelled outlives the loop it was set in and fires in the
// next one.
using TimerId = std::uint32_t;
TimerId RunAfter(std::uint32_t milliseconds, std::function<void()> work);
// Window thread: drops a timer that has not fired yet (its work is destroyed unrun); a timer
// already fired, or 0, is left alone.
void CancelTimer(TimerId timer);

// Window thread: puts a secret text (UTF-8) on the desktop's clipboard (SetClipboardData
// CF_UNICODETEXT with the format "ExcludeClipboardContentFromMonitorProcessing"): offered as
// text, and with "x-kde-passwordManagerHint" "secret", which clipboard histories and
// managers take as "do not keep". This process owns the clipboard until another program takes
// it; its copy of the text is overwritten with zeros then. False without a display or when the
// clipboard refused the text.
bool SetSecretClipboardText(std::string_view text);
// Window thread, tests: the clipboard's bytes in one format ("UTF8_STRING",
// "x-kde-passwordManagerHint"); nullopt when the clipboard has none in it.
std::optional<std::string> ClipboardBytesForTesting(const std::string& format);

// Opens an address in the user's default browser (ShellExecuteW "open").
void OpenInBrowser(const std::string& url);
// Opens a folder in the file manager.
void OpenFolder(const std::filesystem::path& folder);

// One request of the page to its own origin. Answered once, on the window thread, at once or
// later (the request stays open until then: a deferral).
class ResourceRequest
{
public:
    virtual ~ResourceRequest() = default;
    virtual const std::string& uri() const = 0;
    virtual const std::string& method() const = 0;
    // headers: "Name: value" lines joined by CR LF.
    virtual void respond(std::uint32_t status, std::string_view reason, std::string body, std::string_view headers) = 0;
};

struct Rect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const Rect&) const = default;
};

struct Monitor
{
    std::string name; // the monitor's connector name
    Rect workArea;    // screen pixels
    Rect bounds;
    int dpi = 96;
    bool primary = false;
};
std::vector<Monitor> Monitors();

// One display mode: its size in device pixels and the bits of one pixel.
struct DisplayMode
{
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    bool operator==(const DisplayMode&) const = default;
};
// The modes the primary display offers (EnumDisplaySettingsW of the current display device):
// the primary output's XRandR modes on an X display (its first connected output with a CRTC
// when none is primary; the screen's own size without RandR), with the bits per pixel of the
// screen's depth. Without an X connection, the current size of the primary GDK monitor (a
// Wayland compositor offers no mode list to its clients). Empty without a display.
std::vector<DisplayMode> PrimaryDisplayModes();

struct PageWindowOptions
{
    std::string title = "Lumaris";
    std::string scheme;       // the page's own URI scheme, registered secure and CORS-enabled
    std::string indexUrl;     // the only address the top frame shows, and the only message source
    std::filesystem::path dataFolder;
    bool developerTools = false; // context menu, inspector, and the remote inspector on loopback
    std::uint16_t inspectorPort = 0;
    bool softwareOnly = false;   // no GPU compositing (safe mode)
    std::uint8_t background[3] = {0, 0, 0};
    Rect frame;                  // initial placement in screen pixels
    bool maximized = false;
    int minWidth = 0;
    int minHeight = 0;
};

struct PageWindowEvents
{
    std::function<void(std::shared_ptr<ResourceRequest>)> resource;
    // A top-frame navigation to any address but the index, or a new window: refused; the
    // address goes here.
    std::function<void(const std::string& uri)> refusedNavigation;
    // The index (re)loads.
    std::function<void()> indexLoading;
    // A message the page's top frame at the index address posted: its JSON text.
    std::function<void(std::string json)> message;
    std::function<void()> closeRequested;
    std::function<void(bool maximized)> maximizedChanged;
    std::function<void()> moveEnded;
    std::function<void()> resumed;
    // The window lost the keyboard focus to another program.
    std::function<void()> deactivated;
    // The page's area changed size (client pixels).
    std::function<void(int width, int height)> resized;
    std::function<void()> destroyed;
};

enum class TextFieldKey
{
    Enter,
    Tab,
};

struct TextFieldOptions
{
    std::string accessibleName;
    int maxLength = 0; // characters; 0: no limit
    std::uint8_t textColor[3] = {0, 0, 0};
    std::uint8_t backgroundColor[3] = {255, 255, 255};
    std::string fontFamily;
};

struct TextFieldEvents
{
    std::function<void()> focusIn;
    std::function<void()> focusOut;
    // The text changed (typed, pasted, deleted or cleared).
    std::function<void()> changed;
    std::function<void()> capsLockReleased;
    // Enter or Tab pressed in the field; repeat: the key is held. The key never reaches the field.
    std::function<void(TextFieldKey key, bool shift, bool repeat)> key;
};

// A native single-line text field laid over the page (an EDIT control, child of the page's
// window, on Windows). Created hidden; positions are the page window's client pixels.
class TextField
{
public:
    virtual ~TextField() = default;
    // Places and shows the field above the page without moving the focus to it.
    virtual void place(int x, int y, int width, int height) = 0;
    virtual void hide() = 0;
    virtual bool visible() const = 0;
    virtual void setReadOnly(bool readOnly) = 0;
    virtual bool readOnly() const = 0;
    // The character shown for each typed one; 0 shows the text as typed.
    virtual void setMaskCharacter(char32_t mask) = 0;
    // The font's character height in client pixels.
    virtual void setFontHeight(int pixels) = 0;
    // The text as UTF-8; the caller wipes its copy when it is a secret.
    virtual std::string text() const = 0;
    // Empties the field, overwriting the characters it held first.
    virtual void clear() = 0;
    virtual void focus() = 0;
};

// Whether Caps Lock is on now.
bool CapsLockOn();

class PageWindow
{
public:
    virtual ~PageWindow() = default;
    // Delivers one JSON object to the page (an argument of the page's receiver, never text
    // of a script).
    virtual void postJson(const std::string& json) = 0;
    virtual void navigateToIndex() = 0;
    virtual void minimize() = 0;
    virtual void toggleMaximize() = 0;
    virtual bool maximized() const = 0;
    virtual bool minimized() const = 0;
    virtual bool visible() const = 0;
    virtual void hide() = 0;
    // Shows a hidden or minimised window; activate brings it to the front.
    virtual void restore(bool activate) = 0;
    virtual void beginDrag() = 0;
    virtual void showWindowMenu(bool atPointer) = 0;
    // The restored (normal) frame in screen pixels and the monitor it is on.
    virtual Rect normalFrame() const = 0;
    virtual std::string monitorName() const = 0;
    virtual void destroy() = 0;
    // A PNG picture of the page as it is drawn now; empty when none could be made.
    virtual void snapshotPng(std::function<void(std::string png)> done) = 0;

    // The page's area in client pixels (the resized event tells of changes).
    virtual int clientWidth() const = 0;
    virtual int clientHeight() const = 0;
    // Moves the keyboard focus to the page.
    virtual void focusPage() = 0;
    // A text field laid over the page; nullptr when it cannot be made. It must go before the window.
    virtual std::unique_ptr<TextField> createTextField(const TextFieldOptions& options, TextFieldEvents events) = 0;
};

// Tests only: types text into the focused text field of the active page window, or presses a
// key there, as the keyboard would. False when no text field has the focus.
bool TypeIntoFocusedFieldForTesting(const std::string& text);
bool PressKeyInFocusedFieldForTesting(TextFieldKey key, bool shift);
// Tests only: what the text fields of the page windows show now, in creation order.
struct TextFieldProbe
{
    Rect frame;          // client pixels, as GTK allocated it
    bool placed = false; // GTK has allocated the field inside the window: frame is where it is
    bool visible = false;
    bool focused = false;
    bool readOnly = false;
    bool masked = false;
    bool selected = false; // part of the text is selected (a key typed now replaces it)
    std::string text;
};
std::vector<TextFieldProbe> TextFieldsForTesting();

std::unique_ptr<PageWindow> CreatePageWindow(const PageWindowOptions& options, PageWindowEvents events);

// A later start of the program hands its request (one number) to the running one over a
// socket of the user's own (FindWindowW and a posted WM_APP message on Windows). Only the same
// user's processes are heard.
class StartListener
{
public:
    virtual ~StartListener() = default;
};
// Window thread: serves the socket until the listener goes; nullptr when it cannot.
std::unique_ptr<StartListener> ListenForLaterStarts(const std::filesystem::path& socket,
                                                    std::function<void(std::int32_t value)> started);
// Any thread, no display needed: false when no running program took the request.
bool TellRunningInstance(const std::filesystem::path& socket, std::int32_t value);

struct TrayMenuItem
{
    std::string text;
    int command = -1; // -1: a separator
    bool enabled = true;
    // The menu's default item, also chosen by activating the icon itself.
    bool isDefault = false;
};

// The tray icon. Create fails (nullptr) where no tray host runs: nothing is shown then.
class TrayIcon
{
public:
    virtual ~TrayIcon() = default;
    virtual void setTooltip(const std::string& text) = 0;
    // The menu is asked for each time it opens.
    virtual void refreshMenu() = 0;
};

struct TrayEvents
{
    std::function<std::vector<TrayMenuItem>()> menu;
    std::function<void(int command)> chosen;
    // The tray host went away (the desktop's panel ended): the icon no longer shows anywhere.
    std::function<void()> lost;
};

std::unique_ptr<TrayIcon> CreateTrayIcon(const std::string& id, const std::string& tooltip, TrayEvents events);

} // namespace platform::webview
