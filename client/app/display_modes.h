#pragma once
// The building blocks of the three window modes: the monitors, choosing one by name or by
// overlap, fitting the window over a monitor as a borderless popup and putting it back,
// refitting after display changes, the output modes of a monitor, and their labels.

#include "platform/window.h"

#include <cstdint>
#include <functional>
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

// Switches to the requested mode: leaves exclusive full screen, fits the window over the
// named monitor as a popup (or puts it back), and for "Fullscreen" enters exclusive full
// screen on a listed mode of that monitor. On success the request (with the monitor actually
// covered and the mode chosen) becomes current. On failure the previous mode is applied again
// (unless this already is the fallback or the mode is the same); when that fails too the
// window ends windowed, or borderless while the popup stays. error then holds the text.
bool ChangeDisplayMode(ClientDisplay& display, platform::WindowSystem& windows, platform::WindowHandle window,
                       DisplaySetting& current, const DisplaySetting& requested, bool fallback,
                       std::string& error, const std::function<void()>& drainGpu = {});
// Exclusive full screen on the request's monitor: the last listed mode equal to the request,
// or for width 0 the first one of the desktop's size. False with "Fullscreen failed at
// <step>; HRESULT=0x........" in error; on success the chosen mode is written back.
bool EnterExclusiveFullscreen(platform::WindowSystem& windows, platform::WindowHandle window,
                              DisplaySetting& request, std::string& error, const std::function<void()>& drainGpu = {});
void LeaveExclusiveFullscreen(platform::WindowSystem& windows, platform::WindowHandle window, std::string& error,
                              const std::function<void()>& drainGpu = {});

// The interface scale for the UI_SCALE setting (percent, 0 automatic), the client height and
// the window's DPI.
float ComputeUiScale(std::int32_t setting, std::uint32_t clientHeight, std::uint32_t dpi);

inline constexpr std::int64_t kDisplayRevertNanoseconds = 15'000'000'000;
std::u16string DisplayRevertPrompt(const DisplaySetting& current, std::int64_t seconds);

// The display choice of the options and the fullscreen key, with the countdown that takes
// back a change into or out of exclusive full screen unless the player keeps it, and the
// focus handling of exclusive full screen (leave and minimise on deactivation, enter again
// on activation).
class DisplayController
{
  public:
    struct Hooks
    {
        std::function<platform::WindowHandle()> window;
        std::function<std::int64_t()> now; // steady nanoseconds
        std::function<void(const DisplaySetting&)> save;
        std::function<void(const std::u16string&)> showPrompt; // opens the prompt or replaces its text
        std::function<void()> closePrompt;
        // The previous settings are back (and saved), by Cancel or at the deadline.
        std::function<void()> reverted;
        std::function<void(const std::string&)> reportError;
        std::function<void()> drainGpu;
    };
    DisplayController(ClientDisplay& display, platform::WindowSystem& windows, DisplaySetting& current, Hooks hooks);

    // A plain change (start-up, the refit's fallback); the failure text goes to the report.
    bool change(const DisplaySetting& request);
    // The options' OK: a change into or out of exclusive full screen starts the countdown,
    // any other is saved at once.
    void applyChoice(const DisplaySetting& edited);
    void toggleFullscreen(bool optionsChoiceIsFullscreen);
    // Once a frame: the focus change the window procedure noted (cleared here), then the
    // countdown's prompt text or, at the deadline, the revert.
    void update(std::int32_t& pendingFocusChange);
    void keep();
    void revert();
    bool counting() const { return revertActive_; }
    const DisplaySetting& current() const { return current_; }

  private:
    ClientDisplay& display_;
    platform::WindowSystem& windows_;
    DisplaySetting& current_;
    Hooks hooks_;
    bool revertActive_ = false;
    DisplaySetting revertTo_;
    std::int64_t revertDeadline_ = 0;
    std::int64_t shownSeconds_ = -1;
};

// Alt+Enter: from either full-screen mode to "Windowed"; from "Windowed" to "Fullscreen" when
// the options window's display choice is "Fullscreen", else to "Borderless fullscreen".
WindowMode ToggleFullscreenTarget(WindowMode current, bool optionsChoiceIsFullscreen);

} // namespace native
