#include "client/app/display_modes.h"

#include "client/settings/render_option_rules.h"
#include "platform/errors.h"

#include <algorithm>
#include <cstdio>

namespace native
{
namespace
{

using namespace platform;

std::u16string Widen(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

std::int64_t Overlap(const MonitorInfo& m, const WindowRect& r)
{
    const std::int64_t w = std::min<std::int64_t>(m.right, r.right) - std::max<std::int64_t>(m.left, r.left);
    const std::int64_t h = std::min<std::int64_t>(m.bottom, r.bottom) - std::max<std::int64_t>(m.top, r.top);
    return w > 0 && h > 0 ? w * h : 0;
}

// SetWindowLongPtrW with the "zero may be the old value" rule.
bool SetStyleChecked(WindowSystem& windows, WindowHandle window, std::uint32_t value, bool extended)
{
    SetLastError(0);
    const std::uint32_t previous =
        extended ? windows.setExStyle(window, value) : windows.setStyle(window, value);
    return previous != 0 || GetLastError() == 0;
}

void RollBackStyles(WindowSystem& windows, WindowHandle window, std::uint32_t style, std::uint32_t exStyle)
{
    windows.setStyle(window, style);
    windows.setExStyle(window, exStyle);
    windows.setWindowPos(window, 0, 0, 0, 0,
                         SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED |
                             SWP_NOOWNERZORDER);
}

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
    const auto client = windows.clientRect(window);
    return client && client->width() == width && client->height() == height;
}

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
        if (!display.fitted)
        {
            return true;
        }
        const std::uint32_t style = windows.style(window);
        const std::uint32_t exStyle = windows.exStyle(window);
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
    if (display.fitted)
    {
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
        display.savedPlacement = placement;
        display.savedStyle = style;
        display.savedExStyle = exStyle;
        display.fitted = true;
        display.coveredMonitor = target->deviceName;
        return true;
    }
    Fail(display, step);
    RollBackStyles(windows, window, style, exStyle);
    windows.setWindowPlacement(window, placement);
    return false;
}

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

std::vector<OutputMode> SortOutputModes(const std::vector<RawDisplayMode>& raw)
{
    std::vector<OutputMode> modes;
    for (const RawDisplayMode& mode : raw)
    {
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
                  return std::uint64_t{a.refreshNumerator} * b.refreshDenominator >
                         std::uint64_t{b.refreshNumerator} * a.refreshDenominator;
              });
    return modes;
}

std::vector<OutputMode> ListOutputModes(const WindowSystem& windows, const MonitorInfo& monitor)
{
    const auto raw = windows.displayModes(monitor.deviceName);
    if (!raw || raw->empty() || raw->size() > 65536)
    {
        return {};
    }
    return SortOutputModes(*raw);
}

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
    if (text.size() > 3 && text.compare(text.size() - 3, 3, ".00") == 0)
    {
        text.resize(text.size() - 3);
    }
    return Widen(std::to_string(mode.width) + " x " + std::to_string(mode.height) + " @ " + text + " Hz");
}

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

std::optional<RawDisplayMode> ChosenOutputMode(const WindowSystem& windows, const MonitorInfo& monitor,
                                               const DisplaySetting& requested)
{
    const std::vector<OutputMode> modes = ListOutputModes(windows, monitor);
    if (modes.empty())
    {
        return std::nullopt;
    }
    const bool chosen = requested.fullscreenWidth != 0 || requested.fullscreenHeight != 0;
    for (const OutputMode& mode : modes)
    {
        if (!chosen ||
            (mode.width == requested.fullscreenWidth && mode.height == requested.fullscreenHeight &&
             mode.refreshNumerator == requested.refreshNumerator &&
             mode.refreshDenominator == requested.refreshDenominator))
        {
            return RawDisplayMode{mode.width, mode.height, mode.refreshNumerator, mode.refreshDenominator};
        }
    }
    return std::nullopt;
}

} // namespace

bool ChangeDisplayMode(ClientDisplay& display, WindowSystem& windows, WindowHandle window,
                       DisplaySetting& current, const DisplaySetting& requested, bool noFallback,
                       std::string& error)
{
    windows.leaveExclusiveFullscreen(window);
    DisplaySetting applied = requested;
    bool ok =
        ApplyWindowStyle(display, windows, window, requested.mode != WindowMode::Windowed, requested.monitor);
    if (!ok)
    {
        error = "Display mode change failed at " + display.lastFailedStep +
                "; Win32=" + std::to_string(display.lastError);
    }
    else
    {
        applied.monitor = display.coveredMonitor;
        if (requested.mode == WindowMode::Fullscreen)
        {
            const auto monitors = ListMonitors(windows);
            const auto rect = windows.windowRect(window);
            const auto monitor = rect ? FindDisplayMonitor(monitors, applied.monitor, *rect) : std::nullopt;
            const auto mode = monitor ? ChosenOutputMode(windows, *monitor, requested) : std::nullopt;
            ok = mode && IsValidPixelBuffer(mode->width, mode->height, 4, 0x100000000ull) &&
                 windows.enterExclusiveFullscreen(window, monitor->deviceName, *mode);
            if (ok)
            {
                applied.fullscreenWidth = mode->width;
                applied.fullscreenHeight = mode->height;
                applied.refreshNumerator = mode->refreshNumerator;
                applied.refreshDenominator = mode->refreshDenominator;
            }
            else
            {
                error = "Exclusive fullscreen could not be entered";
            }
        }
    }
    if (ok)
    {
        current = applied;
        return true;
    }
    bool restored = false;
    if (!noFallback && requested.mode != current.mode)
    {
        std::string ignored;
        DisplaySetting again = current;
        restored = ChangeDisplayMode(display, windows, window, again, current, true, ignored);
    }
    if (!restored)
    {
        windows.leaveExclusiveFullscreen(window);
        ApplyWindowStyle(display, windows, window, false, u"");
        current.mode = WindowMode::Windowed;
    }
    return false;
}

WindowMode ToggleFullscreenTarget(WindowMode current, bool optionsChoiceIsFullscreen)
{
    if (current != WindowMode::Windowed)
    {
        return WindowMode::Windowed;
    }
    return optionsChoiceIsFullscreen ? WindowMode::Fullscreen : WindowMode::BorderlessFullscreen;
}

} // namespace native
