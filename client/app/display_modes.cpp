/*
 * Lists monitors and their output modes, moves the client window between windowed, borderless and
 * exclusive fullscreen, and runs the timed question whether a new setting is kept.
 * ChangeDisplayMode is the central path: it leaves exclusive fullscreen, fits or restores the
 * window, and only then enters exclusive fullscreen if asked. ClientDisplay holds the style and
 * placement from before the window was fitted, which the way back depends on. DisplayController
 * adds saving, focus handling and the revert timer, and shares the current setting with its owner
 * by reference. Failures are passed on as a step name with a system code, or as an error text.
 */
#include "client/app/display_modes.h"

#include "client/settings/render_option_rules.h"
#include "platform/errors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace native
{
namespace
{

using namespace platform;

// Each char becomes one UTF-16 unit, which is right only for ASCII, such as the labels and numbers
// built here.
std::u16string Widen(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// Returns the shared area in pixels, or 0 when the two only touch or lie apart. Both sides must be
// positive before they are multiplied: gaps of -100 and -50 would otherwise give an area of 5000.
std::int64_t Overlap(const MonitorInfo& m, const WindowRect& r)
{
    const std::int64_t w = std::min<std::int64_t>(m.right, r.right) - std::max<std::int64_t>(m.left, r.left);
    const std::int64_t h = std::min<std::int64_t>(m.bottom, r.bottom) - std::max<std::int64_t>(m.top, r.top);
    return w > 0 && h > 0 ? w * h : 0;
}

// SetWindowLongPtrW with the "zero may be the old value" rule.
bool SetStyleChecked(WindowSystem& windows, WindowHandle window, std::uint32_t value, bool extended)
{
    // A returned 0 may be a failure or simply the old value, and only the error code tells which.
    // Without this reset, a code left by an earlier call could turn a success into a failure.
    SetLastError(0);
    const std::uint32_t previous =
        extended ? windows.setExStyle(window, value) : windows.setStyle(window, value);
    return previous != 0 || GetLastError() == 0;
}

// Runs after a step has already failed, so its own results are ignored. The final call moves and
// resizes nothing; SWP_FRAMECHANGED makes the system apply the restored styles to the frame.
void RollBackStyles(WindowSystem& windows, WindowHandle window, std::uint32_t style, std::uint32_t exStyle)
{
    windows.setStyle(window, style);
    windows.setExStyle(window, exStyle);
    windows.setWindowPos(window, 0, 0, 0, 0,
                         SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED |
                             SWP_NOOWNERZORDER);
}

// Must be called straight after the failing step and before any rollback, since further system
// calls may replace the code that GetLastError returns.
void Fail(ClientDisplay& display, const char* step)
{
    display.lastFailedStep = step;
    display.lastError = GetLastError();
}

} // namespace

std::vector<MonitorInfo> ListMonitors(const WindowSystem& windows)
{
    std::vector<MonitorInfo> monitors;
    for (const MonitorRecord& record : windows.monitors())
    {
        monitors.push_back({record.deviceName, record.rect.left, record.rect.top, record.rect.right,
                            record.rect.bottom, record.primary});
    }
    // The primary monitor comes first, the others from left to right and then from top to bottom.
    // With the primary at 0 and others at -1920 and 1920, the order is 0, -1920, 1920.
    std::stable_sort(monitors.begin(), monitors.end(),
                     [](const MonitorInfo& a, const MonitorInfo& b)
                     {
                         if (a.primary != b.primary)
                         {
                             return a.primary;
                         }
                         if (a.left != b.left)
                         {
                             return a.left < b.left;
                         }
                         return a.top < b.top;
                     });
    return monitors;
}

// Tries the name, then the largest overlap with the window, then the primary monitor, then the
// first in the list. An unknown name is no failure, so callers read deviceName from the result to
// learn which monitor they got. Only an empty list gives no result.
std::optional<MonitorInfo> FindDisplayMonitor(const std::vector<MonitorInfo>& monitors,
                                              std::u16string_view name, const WindowRect& windowRect)
{
    if (monitors.empty())
    {
        return std::nullopt;
    }
    if (!name.empty())
    {
        for (const MonitorInfo& monitor : monitors)
        {
            if (monitor.deviceName == name)
            {
                return monitor;
            }
        }
    }
    const MonitorInfo* best = nullptr;
    // Starting at 0 with a strict comparison leaves out monitors the window does not touch. On
    // equal areas the earlier one wins, which in the order of ListMonitors favours the primary.
    std::int64_t bestArea = 0;
    for (const MonitorInfo& monitor : monitors)
    {
        const std::int64_t area = Overlap(monitor, windowRect);
        if (area > bestArea)
        {
            best = &monitor;
            bestArea = area;
        }
    }
    if (best != nullptr)
    {
        return *best;
    }
    for (const MonitorInfo& monitor : monitors)
    {
        if (monitor.primary)
        {
            return monitor;
        }
    }
    return monitors.front();
}

bool CoverMonitor(ClientDisplay&, WindowSystem& windows, WindowHandle window, const MonitorInfo& monitor)
{
    const int width = monitor.right - monitor.left;
    const int height = monitor.bottom - monitor.top;
    if (!windows.setWindowPos(window, monitor.left, monitor.top, width, height,
                              SWP_NOOWNERZORDER | SWP_SHOWWINDOW | SWP_FRAMECHANGED))
    {
        return false;
    }
    // A successful move does not prove the size: a remaining border would make the client area
    // smaller than the monitor. The area is measured and must match exactly. On failure the window
    // may already have moved, so callers have to put it back.
    const auto client = windows.clientRect(window);
    return client && client->width() == width && client->height() == height;
}

// Handles three cases: restoring a fitted window, moving a fitted one to another monitor, and
// fitting a window for the first time. The saved state in display changes only when the whole case
// succeeds. A failure names its step in lastFailedStep; for "window" and "monitor" lastError stays
// 0, as no system code belongs to them.
bool ApplyWindowStyle(ClientDisplay& display, WindowSystem& windows, WindowHandle window, bool fit,
                      std::u16string_view monitorName)
{
    display.lastFailedStep.clear();
    display.lastError = 0;
    if (window == 0 || !windows.isWindow(window))
    {
        display.lastFailedStep = "window";
        return false;
    }
    if (!fit)
    {
        // A window that is not fitted has nothing to restore, and the saved values may never have
        // been filled.
        if (!display.fitted)
        {
            return true;
        }
        // These are the fitted window's styles, kept so that a failed restore can return to them
        // with display.fitted still true.
        const std::uint32_t style = windows.style(window);
        const std::uint32_t exStyle = windows.exStyle(window);
        // Stays null while the steps succeed. The chain below stops at the first failure, so step
        // names exactly the call whose error code is read afterwards.
        const char* step = nullptr;
        if (!SetStyleChecked(windows, window, display.savedStyle, false))
        {
            step = "restore style";
        }
        else if (!SetStyleChecked(windows, window, display.savedExStyle, true))
        {
            step = "restore extended style";
        }
        else if (!windows.setWindowPos(window, 0, 0, 0, 0,
                                       SWP_NOOWNERZORDER | SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE) ||
                 !windows.setWindowPlacement(window, display.savedPlacement))
        {
            step = "restore placement";
        }
        if (step == nullptr)
        {
            display.fitted = false;
            display.coveredMonitor.clear();
            return true;
        }
        Fail(display, step);
        RollBackStyles(windows, window, style, exStyle);
        return false;
    }
    const auto rect = windows.windowRect(window);
    if (!rect)
    {
        Fail(display, "window bounds");
        return false;
    }
    const std::vector<MonitorInfo> monitors = ListMonitors(windows);
    const auto target = FindDisplayMonitor(monitors, monitorName, *rect);
    if (!target)
    {
        display.lastFailedStep = "monitor";
        return false;
    }
    // Only the position changes here. Saving style and placement again would record the fitted
    // window as the one to return to.
    if (display.fitted)
    {
        // Found before the move, so that a failed move can go back to the monitor covered until
        // now.
        const auto current = FindDisplayMonitor(monitors, display.coveredMonitor, *rect);
        if (CoverMonitor(display, windows, window, *target))
        {
            display.coveredMonitor = target->deviceName;
            return true;
        }
        Fail(display, "cover monitor");
        if (current)
        {
            CoverMonitor(display, windows, window, *current);
        }
        return false;
    }
    // The placement and both styles are read before anything is changed. If they were read after
    // the SW_RESTORE below, a maximized window would not come back maximized.
    WindowPlacement placement;
    if (!windows.windowPlacement(window, placement))
    {
        Fail(display, "save placement");
        return false;
    }
    const std::uint32_t style = windows.style(window);
    const std::uint32_t exStyle = windows.exStyle(window);
    if (windows.isZoomed(window))
    {
        windows.showWindow(window, SW_RESTORE);
    }
    const char* step = nullptr;
    // Clears the masked bits of the old style, then adds the popup and visible bits; all other
    // bits survive. The styles are changed before the window is sized, because CoverMonitor
    // expects a client area as large as the monitor.
    if (!SetStyleChecked(windows, window, (style & ~0x21CF0000u) | WS_POPUP | WS_VISIBLE, false))
    {
        step = "popup style";
    }
    else if (!SetStyleChecked(windows, window, exStyle & ~0x20309u, true))
    {
        step = "popup extended style";
    }
    else if (!CoverMonitor(display, windows, window, *target))
    {
        step = "cover monitor";
    }
    if (step == nullptr)
    {
        // Stored only now that all steps have worked, so a failed attempt leaves display unfitted
        // and its earlier values untouched.
        display.savedPlacement = placement;
        display.savedStyle = style;
        display.savedExStyle = exStyle;
        display.fitted = true;
        display.coveredMonitor = target->deviceName;
        return true;
    }
    Fail(display, step);
    RollBackStyles(windows, window, style, exStyle);
    // The window may have been restored from maximized or already moved, which the styles alone
    // would not undo.
    windows.setWindowPlacement(window, placement);
    return false;
}

// Fits the window again to the present bounds of its monitor. If that monitor is no longer listed,
// FindDisplayMonitor picks another, and its name is remembered as the covered one. A window that
// is not fitted needs nothing and counts as success.
bool ClientDisplay::refitMonitor(WindowSystem& windows, WindowHandle window)
{
    if (!fitted)
    {
        return true;
    }
    const auto rect = windows.windowRect(window);
    if (!rect)
    {
        return false;
    }
    const auto monitor = FindDisplayMonitor(ListMonitors(windows), coveredMonitor, *rect);
    if (monitor && CoverMonitor(*this, windows, window, *monitor))
    {
        coveredMonitor = monitor->deviceName;
        return true;
    }
    lastFailedStep = "refit monitor";
    lastError = GetLastError();
    return false;
}

// Filters first, removes repeated modes next and sorts last: largest area first, then greater
// width, then higher refresh rate.
std::vector<OutputMode> SortOutputModes(const std::vector<RawDisplayMode>& raw)
{
    std::vector<OutputMode> modes;
    for (const RawDisplayMode& mode : raw)
    {
        // A zero denominator gives no usable rate and would break the comparison of fractions in
        // the sort.
        if (mode.refreshDenominator == 0 || mode.width < 1 || mode.width > 16384 || mode.height < 1 ||
            mode.height > 16384)
        {
            continue;
        }
        const OutputMode kept{mode.width, mode.height, mode.refreshNumerator, mode.refreshDenominator};
        if (std::find(modes.begin(), modes.end(), kept) == modes.end())
        {
            modes.push_back(kept);
        }
    }
    std::sort(modes.begin(), modes.end(),
              [](const OutputMode& a, const OutputMode& b)
              {
                  const std::uint64_t areaA = std::uint64_t{a.width} * a.height;
                  const std::uint64_t areaB = std::uint64_t{b.width} * b.height;
                  if (areaA != areaB)
                  {
                      return areaA > areaB;
                  }
                  if (a.width != b.width)
                  {
                      return a.width > b.width;
                  }
                  // Compares the rates as fractions without rounding. For 60/1 against 60000/1001
                  // the products are 60060 and 60000, so 60 Hz comes first. The operands are
                  // widened to 64 bits to keep the products from overflowing.
                  return std::uint64_t{a.refreshNumerator} * b.refreshDenominator >
                         std::uint64_t{b.refreshNumerator} * a.refreshDenominator;
              });
    return modes;
}

std::vector<OutputMode> ListOutputModes(const WindowSystem& windows, const MonitorInfo& monitor)
{
    const auto raw = windows.displayModes(monitor.deviceName);
    // A failed query, an empty list and an oversized one all give an empty result. The limit also
    // bounds the search for repeated modes, whose cost grows with the square of the count.
    if (!raw || raw->empty() || raw->size() > 65536)
    {
        return {};
    }
    return SortOutputModes(*raw);
}

// The index counts from 0 and the label from 1: index 0 on a primary monitor of 1920 x 1080 gives
// "Display 1 - 1920 x 1080 (primary)".
std::u16string MonitorLabel(const MonitorInfo& monitor, std::size_t index)
{
    std::string label = "Display " + std::to_string(index + 1) + " - " +
                        std::to_string(monitor.right - monitor.left) + " x " +
                        std::to_string(monitor.bottom - monitor.top);
    if (monitor.primary)
    {
        label += " (primary)";
    }
    return Widen(label);
}

std::u16string FormatDisplayMode(const OutputMode& mode)
{
    const double rate = mode.refreshDenominator == 0
                            ? 0.0
                            : static_cast<double>(mode.refreshNumerator) / mode.refreshDenominator;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", rate);
    std::string text = buffer;
    // Only a whole rate loses its decimals: 60/1 is shown as 60, 60000/1001 as 59.94, and 75.5
    // stays 75.50.
    if (text.size() > 3 && text.compare(text.size() - 3, 3, ".00") == 0)
    {
        text.resize(text.size() - 3);
    }
    return Widen(std::to_string(mode.width) + " x " + std::to_string(mode.height) + " @ " + text + " Hz");
}

// The numbers must agree with WindowMode, which DisplayRevertPrompt casts to get here. Any other
// value reads as windowed.
std::u16string DisplayModeName(std::uint8_t mode)
{
    switch (mode)
    {
    case 1:
        return u"Borderless fullscreen";
    case 2:
        return u"Fullscreen";
    default:
        return u"Windowed";
    }
}

namespace
{

// The window system calls are tested only for success, so each kind of failure gets a fixed code
// here for the error text.
constexpr std::uint32_t kOutputNotFound = 0x887A0002u;      // DXGI_ERROR_NOT_FOUND
constexpr std::uint32_t kSwapChainTooLarge = 0x8007000Eu;    // E_OUTOFMEMORY
constexpr std::uint32_t kFullscreenRefused = 0x887A0022u;    // DXGI_ERROR_NOT_CURRENTLY_AVAILABLE
constexpr std::uint32_t kLeaveFullscreenFailed = 0x887A0001u; // DXGI_ERROR_INVALID_CALL

// The result is always false, so a caller can report and leave in one statement.
bool ReportFullscreenFailure(std::string& error, const char* step, std::uint32_t code)
{
    char text[128];
    std::snprintf(text, sizeof text, "Fullscreen failed at %s; HRESULT=0x%08X", step, code);
    error = text;
    return false;
}

} // namespace

// The monitor name must match exactly; there is no fallback to another monitor as in
// FindDisplayMonitor. The request is also an output: on success it holds the mode really used, and
// on failure it is unchanged.
bool EnterExclusiveFullscreen(WindowSystem& windows, WindowHandle window, DisplaySetting& request,
                              std::string& error, const std::function<void()>& drainGpu)
{
    const std::vector<MonitorInfo> monitors = ListMonitors(windows);
    const auto monitor = std::find_if(monitors.begin(), monitors.end(),
                                      [&](const MonitorInfo& m) { return m.deviceName == request.monitor; });
    // A display without a mode list has no output to switch; its description never fails
    // on its own here, so "describe the output" is not reached.
    const auto listed = monitor == monitors.end() ? std::nullopt : windows.displayModes(monitor->deviceName);
    if (!listed)
        return ReportFullscreenFailure(error, "find the monitor's DXGI output", kOutputNotFound);
    // Points into listed, which therefore has to live until the mode has been copied into the
    // request.
    const RawDisplayMode* chosen = nullptr;
    for (const RawDisplayMode& mode : *listed)
    {
        if (mode.width == request.fullscreenWidth && mode.height == request.fullscreenHeight &&
            mode.refreshNumerator == request.refreshNumerator && mode.refreshDenominator == request.refreshDenominator)
            chosen = &mode; // the last equal one
    }
    // A width of 0 asks for the desktop's size, and the first listed mode of that size is taken. A
    // nonzero size that is not listed fails instead of being replaced.
    if (chosen == nullptr && request.fullscreenWidth == 0)
    {
        const auto desktopWidth = static_cast<std::uint32_t>(monitor->right - monitor->left);
        const auto desktopHeight = static_cast<std::uint32_t>(monitor->bottom - monitor->top);
        for (const RawDisplayMode& mode : *listed)
        {
            if (mode.width == desktopWidth && mode.height == desktopHeight)
            {
                chosen = &mode;
                break;
            }
        }
    }
    if (chosen == nullptr)
        return ReportFullscreenFailure(error, "find a listed output mode", kOutputNotFound);
    // The last check that can refuse the request on this side. It stands before the drain, so a
    // refused request leaves both the GPU's work and the display alone.
    if (!IsValidPixelBuffer(chosen->width, chosen->height, 4, 0x100000000ull))
        return ReportFullscreenFailure(error, "check the swap-chain size", kSwapChainTooLarge);
    if (drainGpu)
        drainGpu();
    // The display system sets the mode and the full-screen state in one step; the swap chain
    // takes the new size at its next present.
    if (!windows.enterExclusiveFullscreen(window, monitor->deviceName, *chosen))
        return ReportFullscreenFailure(error, "SetFullscreenState", kFullscreenRefused);
    // A request that came with a width of 0 leaves with real numbers, which the caller can show
    // and save.
    request.fullscreenWidth = chosen->width;
    request.fullscreenHeight = chosen->height;
    request.refreshNumerator = chosen->refreshNumerator;
    request.refreshDenominator = chosen->refreshDenominator;
    return true;
}

// Does nothing outside exclusive fullscreen, so callers need not test for it first. The error text
// is written only on failure, so a text already there survives a success.
void LeaveExclusiveFullscreen(WindowSystem& windows, WindowHandle window, std::string& error,
                              const std::function<void()>& drainGpu)
{
    if (!windows.isExclusiveFullscreen(window))
        return;
    if (drainGpu)
        drainGpu();
    // Written as a signed decimal, so this code reads -2005270527, while ReportFullscreenFailure
    // prints hexadecimal.
    if (!windows.leaveExclusiveFullscreen(window))
        error = "Leaving Fullscreen failed; HRESULT=" + std::to_string(static_cast<std::int32_t>(kLeaveFullscreenFailed));
}

// Tries the requested setting, then the previous one, then a plain window. The second try calls
// this function again with fallback set, which ends the recursion after one level. True means the
// setting passed in is in force; after false the display may still have changed, and current tells
// what it is now.
bool ChangeDisplayMode(ClientDisplay& display, WindowSystem& windows, WindowHandle window,
                       DisplaySetting& current, const DisplaySetting& requested, bool fallback,
                       std::string& error, const std::function<void()>& drainGpu)
{
    // A copy is needed, because the fallback call writes to current while it still reads this
    // setting.
    const DisplaySetting previous = current;
    LeaveExclusiveFullscreen(windows, window, error, drainGpu);
    DisplaySetting target = requested;
    if (ApplyWindowStyle(display, windows, window, target.mode != WindowMode::Windowed, target.monitor))
    {
        // The window may have ended on another monitor than the one named.
        // EnterExclusiveFullscreen looks for an exact name, so it gets the monitor really covered.
        if (target.mode != WindowMode::Windowed)
            target.monitor = display.coveredMonitor;
        if (target.mode != WindowMode::Fullscreen || EnterExclusiveFullscreen(windows, window, target, error, drainGpu))
        {
            current = target;
            return true;
        }
    }
    else
    {
        error = "Display mode change failed at " + display.lastFailedStep + "; Win32=" + std::to_string(display.lastError);
    }
    // The previous setting is tried only when its mode differs. A failed change of resolution
    // within Fullscreen goes on to the plain window below. A successful fallback still returns
    // false, since the request itself was not met.
    if (!fallback && requested.mode != previous.mode)
    {
        std::string ignored;
        if (ChangeDisplayMode(display, windows, window, current, previous, true, ignored, drainGpu))
            return false;
    }
    // Errors from here on are dropped, so that the caller sees why the request failed and not what
    // went wrong while recovering.
    std::string ignored;
    LeaveExclusiveFullscreen(windows, window, ignored, drainGpu);
    ApplyWindowStyle(display, windows, window, false, u"");
    // Restoring the window can fail as well, so the mode follows what display says and not what
    // was attempted.
    current.mode = display.fitted ? WindowMode::BorderlessFullscreen : WindowMode::Windowed;
    return false;
}

// Takes a percentage, or 0 for automatic, and returns a factor from 0.8 to 4. Both kinds pass
// through the same limit for the window's height.
float ComputeUiScale(std::int32_t setting, std::uint32_t clientHeight, std::uint32_t dpi)
{
    float scale = 1.0f;
    if (setting != 0)
    {
        static constexpr std::int32_t allowed[] = {80, 90, 100, 110, 125, 150, 175, 200};
        const bool listed = std::find(std::begin(allowed), std::end(allowed), setting) != std::end(allowed);
        // A percentage outside the list counts as 100.
        scale = listed ? static_cast<float>(setting) / 100.0f : 1.0f;
    }
    else
    {
        const float f = dpi == 0 ? 1.0f : static_cast<float>(dpi) / 96.0f;
        const float h = static_cast<float>(clientHeight) / 1080.0f;
        // Rounds the larger factor down to a quarter and never goes below 1. With 96 dpi and a
        // height of 1440, 1.33 becomes 1.25; with 144 dpi it is 1.5.
        scale = std::max(1.0f, std::floor(std::max(f, h) * 4.0f) / 4.0f);
    }
    // Keeps the interface from outgrowing a low window: 200 percent at a height of 1080 is cut to
    // 1.5. The limit itself is at least 1, so a height of 600 does not shrink the scale below 100
    // percent. A height of 0 sets no limit.
    if (clientHeight != 0)
        scale = std::min(scale, std::max(static_cast<float>(clientHeight) / 720.0f, 1.0f));
    return std::clamp(scale, 0.8f, 4.0f);
}

std::u16string DisplayRevertPrompt(const DisplaySetting& current, std::int64_t seconds)
{
    std::u16string text = u"Keep these display settings? " + DisplayModeName(static_cast<std::uint8_t>(current.mode));
    // Only exclusive fullscreen sets an output mode of its own, so only then are size and rate
    // named.
    if (current.mode == WindowMode::Fullscreen)
    {
        text += u" " + FormatDisplayMode({current.fullscreenWidth, current.fullscreenHeight, current.refreshNumerator,
                                          current.refreshDenominator});
    }
    return text + u". Reverting in " + Widen(std::to_string(seconds)) + u" s (OK keeps, Cancel reverts).";
}

// The display, the window system and the current setting are held by reference and must outlive
// the controller. The hooks window, now, save, showPrompt and closePrompt are called untested and
// must be set; drainGpu, reportError and reverted may be empty.
DisplayController::DisplayController(ClientDisplay& display, WindowSystem& windows, DisplaySetting& current,
                                     Hooks hooks)
    : display_(display), windows_(windows), current_(current), hooks_(std::move(hooks))
{
}

bool DisplayController::change(const DisplaySetting& request)
{
    std::string error;
    const bool changed =
        ChangeDisplayMode(display_, windows_, hooks_.window(), current_, request, false, error, hooks_.drainGpu);
    // Reported whatever the result: leaving exclusive fullscreen can fail and the change still
    // succeed.
    if (!error.empty() && hooks_.reportError)
        hooks_.reportError(error);
    return changed;
}

void DisplayController::applyChoice(const DisplaySetting& edited)
{
    // Copied before the change, which overwrites current_; this is what a revert goes back to.
    const DisplaySetting before = current_;
    if (!change(edited))
        return;
    // Entering, leaving or changing exclusive fullscreen has to be confirmed, so nothing is saved
    // yet; keep or revert does that. Other changes are saved at once.
    if (current_.mode == WindowMode::Fullscreen || before.mode == WindowMode::Fullscreen)
    {
        revertTo_ = before;
        revertActive_ = true;
        revertDeadline_ = hooks_.now() + kDisplayRevertNanoseconds;
        // No count of seconds equals -1, so the next update shows the prompt.
        shownSeconds_ = -1;
        return;
    }
    hooks_.save(current_);
}

// Only the mode is replaced, so the monitor and the fullscreen resolution carry over. The change
// is saved at once, without the timed question.
void DisplayController::toggleFullscreen(bool optionsChoiceIsFullscreen)
{
    DisplaySetting target = current_;
    target.mode = ToggleFullscreenTarget(current_.mode, optionsChoiceIsFullscreen);
    if (change(target))
        hooks_.save(current_);
}

// Handles a waiting focus change first and the revert timer second. It has to be called regularly,
// since the countdown and the automatic revert advance only here.
void DisplayController::update(std::int32_t& pendingFocusChange)
{
    if (pendingFocusChange != 0 && current_.mode == WindowMode::Fullscreen)
    {
        const WindowHandle window = hooks_.window();
        const bool exclusive = windows_.isExclusiveFullscreen(window);
        std::string error;
        // Value 2 gives up exclusive fullscreen and minimizes the window; value 1 takes it again.
        // The mode in current_ stays Fullscreen in between, which is how the later return is
        // recognized.
        if (pendingFocusChange == 2 && exclusive)
        {
            LeaveExclusiveFullscreen(windows_, window, error, hooks_.drainGpu);
            windows_.showWindow(window, SW_SHOWMINIMIZED);
        }
        else if (pendingFocusChange == 1 && !exclusive)
        {
            // Entering writes into its request, so a copy keeps current_ as it was. If entering
            // fails, a default DisplaySetting is applied, and the first error is the one reported.
            DisplaySetting again = current_;
            if (!EnterExclusiveFullscreen(windows_, window, again, error, hooks_.drainGpu))
            {
                std::string ignored;
                ChangeDisplayMode(display_, windows_, window, current_, DisplaySetting{}, false, ignored,
                                  hooks_.drainGpu);
            }
        }
        if (!error.empty() && hooks_.reportError)
            hooks_.reportError(error);
    }
    // Cleared even when nothing was done, so a focus change seen in windowed mode cannot act later
    // in fullscreen.
    pendingFocusChange = 0;
    if (!revertActive_)
        return;
    const std::int64_t remaining = revertDeadline_ - hooks_.now();
    if (remaining < 1)
    {
        revert();
        return;
    }
    // Rounds up to whole seconds: 14.2 s left shows 15, and the last fraction shows 1, so the
    // prompt never says 0.
    const std::int64_t seconds = (remaining + 999999999) / 1000000000;
    // The prompt is rebuilt only when the number changes, not on every update.
    if (seconds == shownSeconds_)
        return;
    shownSeconds_ = seconds;
    hooks_.showPrompt(DisplayRevertPrompt(current_, seconds));
}

void DisplayController::keep()
{
    revertActive_ = false;
    hooks_.save(current_);
}

// Does nothing unless a revert is pending, so a second call is harmless.
void DisplayController::revert()
{
    if (!revertActive_)
        return;
    const DisplaySetting target = revertTo_;
    // Cleared before closePrompt runs, so a hook that calls revert again finds nothing left to do.
    revertActive_ = false;
    hooks_.closePrompt();
    std::string error;
    ChangeDisplayMode(display_, windows_, hooks_.window(), current_, target, false, error, hooks_.drainGpu);
    if (!error.empty() && hooks_.reportError)
        hooks_.reportError(error);
    // Saved even if the change failed, because current_ then holds the mode the fallback settled
    // on.
    hooks_.save(current_);
    if (hooks_.reverted)
        hooks_.reverted();
}

// Both fullscreen modes lead back to a window; the choice in the options matters only on the way
// out of one.
WindowMode ToggleFullscreenTarget(WindowMode current, bool optionsChoiceIsFullscreen)
{
    if (current != WindowMode::Windowed)
    {
        return WindowMode::Windowed;
    }
    return optionsChoiceIsFullscreen ? WindowMode::Fullscreen : WindowMode::BorderlessFullscreen;
}

} // namespace native
