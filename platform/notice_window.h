#pragma once
// A small modal window for the client's own notice box: one borderless, always-on-top
// window run in its own event loop (CreateWindowExW, the modal GetMessageW loop, GDI
// painting). SDL2 with a software renderer and FreeType text underneath; a test seam feeds
// input in place of a display, and a process-wide headless switch keeps unattended runs
// from ever opening a window.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{

class Event;

struct NoticeRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const NoticeRect&) const = default;
};

struct NoticeColor
{
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const NoticeColor&) const = default;
};

struct NoticeFontSpec
{
    int height = 0;   // character height in pixels
    int weight = 400; // 400 normal, 600 semibold, 700 bold
};

// What the window procedure paints with (a memory bitmap shown in one copy).
class NoticeCanvas
{
  public:
    virtual ~NoticeCanvas() = default;
    virtual void fillRect(const NoticeRect& rect, NoticeColor color) = 0;
    // A 1-pixel outline inside the rectangle.
    virtual void frameRect(const NoticeRect& rect, NoticeColor color) = 0;
    // Text with its cell's top-left corner at (x, y), transparent background.
    virtual void drawText(const NoticeFontSpec& font, NoticeColor color, int x, int y,
                          std::u16string_view text) = 0;
    // One line centred in the rectangle both ways.
    virtual void drawTextCentered(const NoticeFontSpec& font, NoticeColor color, const NoticeRect& rect,
                                  std::u16string_view text) = 0;
};

enum class NoticeHit
{
    Client,  // HTCLIENT
    Caption, // HTCAPTION: dragging moves the window
};

enum class NoticeKey
{
    Enter,
    Escape,
    Space,
    Other,
};

struct NoticeInput
{
    enum class Kind
    {
        MouseMove,    // WM_MOUSEMOVE, client coordinates
        LeftButtonUp, // WM_LBUTTONUP, client coordinates
        KeyDown,      // WM_KEYDOWN
        Close,        // WM_CLOSE
    };
    Kind kind = Kind::MouseMove;
    int x = 0;
    int y = 0;
    NoticeKey key = NoticeKey::Other;
};

// What the window does with the messages it gets (the window procedure).
class NoticeWindowProcedure
{
  public:
    struct Outcome
    {
        bool destroy = false;                 // DestroyWindow: ends the modal loop
        std::optional<NoticeRect> invalidate; // InvalidateRect without erasing
    };
    virtual ~NoticeWindowProcedure() = default;
    virtual NoticeHit hitTest(int x, int y) const = 0;
    virtual void paint(NoticeCanvas& canvas) const = 0;
    virtual Outcome handle(const NoticeInput& input) = 0;
};

// The owner window of a notice (the main window of the program, when there is one).
class NoticeOwner
{
  public:
    virtual ~NoticeOwner() = default;
    // GetWindowRect; nullopt when it cannot be read.
    virtual std::optional<NoticeRect> windowRect() const = 0;
    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual void bringToForeground() = 0;
};

struct NoticeWindowSpec
{
    std::u16string title;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

enum class NoticeWindowResult
{
    Closed,     // the window was shown and its procedure destroyed it
    NotCreated, // no window could be made (no display, headless, or the system refused)
};

// Shows the window, sets shown (when given) once it is visible, and runs the modal loop
// until the procedure asks to destroy the window. Never opens a window when headless.
NoticeWindowResult RunNoticeWindow(const NoticeWindowSpec& spec, NoticeWindowProcedure& procedure,
                                   Event* shown);

// The work area of the primary display (SPI_GETWORKAREA); a 1920 x 1080 area at the origin
// when there is no display.
NoticeRect PrimaryWorkArea();

// MessageBoxW with MB_OK (and MB_ICONERROR for the error icon) as the system draws it; false
// when it could not be shown.
enum class SystemMessageBoxIcon
{
    Information,
    Error,
};
bool ShowSystemMessageBox(std::u16string_view caption, std::u16string_view text,
                          SystemMessageBoxIcon icon = SystemMessageBoxIcon::Information);

// The process-wide headless switch: no window is ever opened while it is on. It is on by
// default when neither DISPLAY nor WAYLAND_DISPLAY is set.
bool IsHeadless();
void SetHeadless(bool headless);

// Test seam: while a script is set, RunNoticeWindow opens no window; it paints once into
// the script's recorder, feeds the inputs in order until the procedure destroys the
// window (or the inputs run out) and reports what happened.
struct NoticeScript
{
    NoticeRect workArea{0, 0, 1920, 1080};
    std::vector<NoticeInput> inputs;
    // Filled by RunNoticeWindow.
    std::optional<NoticeWindowSpec> shownSpec;
    std::size_t consumed = 0;
    bool destroyed = false;
};
void SetNoticeScriptForTesting(NoticeScript* script);

} // namespace platform
