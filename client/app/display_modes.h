#pragma once
// The building blocks of the three window modes: the monitors, choosing one by name or by
// overlap, fitting the window over a monitor as a borderless popup and putting it back,
// refitting after display changes, the output modes of a monitor, and their labels.

#include "platform/window.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

enum class WindowMode : std::uint8_t
{
    Windowed = 0,
    BorderlessFullscreen = 1,
    Fullscreen = 2,
};

struct MonitorInfo
{
    std::u16string deviceName;
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool primary = false;
};

struct OutputMode
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t refreshNumerator = 0;
    std::uint32_t refreshDenominator = 0;
    bool operator==(const OutputMode&) const = default;
};

// The state of the window's fit over a monitor.
struct ClientDisplay
{
    bool fitted = false;
    std::u16string coveredMonitor;
    platform::WindowPlacement savedPlacement;
    std::uint32_t savedStyle = 0;
    std::uint32_t savedExStyle = 0;
    std::string lastFailedStep;
    std::uint32_t lastError = 0;

    bool refitMonitor(platform::WindowSystem& windows, platform::WindowHandle window);
};

std::vector<MonitorInfo> ListMonitors(const platform::WindowSystem& windows);
std::optional<MonitorInfo> FindDisplayMonitor(const std::vector<MonitorInfo>& monitors,
                                              std::u16string_view name,
                                              const platform::WindowRect& windowRect);
bool CoverMonitor(ClientDisplay& display, platform::WindowSystem& windows, platform::WindowHandle window,
                  const MonitorInfo& monitor);
bool ApplyWindowStyle(ClientDisplay& display, platform::WindowSystem& windows, platform::WindowHandle window,
                      bool fit, std::u16string_view monitorName);
// The modes of the monitor's output, filtered and sorted; empty when it has none.
std::vector<OutputMode> ListOutputModes(const platform::WindowSystem& windows, const MonitorInfo& monitor);
std::vector<OutputMode> SortOutputModes(const std::vector<platform::RawDisplayMode>& raw);
std::u16string MonitorLabel(const MonitorInfo& monitor, std::size_t index);
std::u16string FormatDisplayMode(const OutputMode& mode);
std::u16string DisplayModeName(std::uint8_t mode);

// A requested or current display state.
struct DisplaySetting
{
    WindowMode mode = WindowMode::Windowed;
    std::u16string monitor; // device name; empty for the monitor the window is on
    std::uint32_t fullscreenWidth = 0;
    std::uint32_t fullscreenHeight = 0;
    std::uint32_t refreshNumerator = 0;
    std::uint32_t refreshDenominator = 0;
};

// Applies a requested display state: leaves exclusive full screen, fits the window over the
// requested monitor (or restores it), and for "Fullscreen" switches to exclusive full screen
// with the chosen output mode (the largest one when none is chosen). On success the request
// becomes current. On failure the current state is applied again (unless this is already
// the fallback or the mode is the same), and when that fails too the window goes back to
// "Windowed"; error then holds the failure text.
bool ChangeDisplayMode(ClientDisplay& display, platform::WindowSystem& windows, platform::WindowHandle window,
                       DisplaySetting& current, const DisplaySetting& requested, bool noFallback,
                       std::string& error);

// Alt+Enter: from either full-screen mode to "Windowed"; from "Windowed" to "Fullscreen" when
// the options window's display choice is "Fullscreen", else to "Borderless fullscreen".
WindowMode ToggleFullscreenTarget(WindowMode current, bool optionsChoiceIsFullscreen);

} // namespace native
