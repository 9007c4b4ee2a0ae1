#pragma once
// The launcher's page needs its page engine (WebKitGTK 4.1), opened at run time. When it is
// missing or does not start, the player is told in a message box that names the package to
// install (an ordinary start from the desktop menu shows no standard error). The repair step
// of a system whose engine the launcher can put in place itself is kept, once per chain of
// launcher processes; here the engine is a package of the system, which the launcher cannot
// install, so the box follows at once.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace launcher
{

inline constexpr std::string_view kPageEnginePackage = "libwebkit2gtk-4.1-0";
// Set in the environment once a repair was tried; restarted launchers inherit it.
inline constexpr const char* kPageEngineRepairedVariable = "LUMARIS_WEBVIEW_REPAIRED";

// The three failures of the page engine.
inline constexpr std::string_view kPageEngineNotInstalled = "The page engine is not installed";
inline constexpr std::string_view kPageEngineNotStarted = "The page engine could not start";
inline constexpr std::string_view kPageEngineNoWindow = "The page engine could not open its window";

struct PageEngineFailureSteps
{
    // Puts a working page engine in place; true when one is present now.
    std::function<bool()> installRuntime;
    // Starts the launcher again (through the bootstrap, in the same safe mode); true when started.
    std::function<bool()> restart;
    // The error box over the launcher; false when none could be shown (no display).
    std::function<bool(std::u16string_view caption, std::u16string_view text)> showBox;
    // Where the text goes when no box could be shown.
    std::function<void(std::string_view text)> log;
};

// The box's text: what failed, the reason in parentheses, and the package to install; at most
// 511 characters.
std::string PageEngineFailureText(std::string_view what, std::string_view reason);

// The failure path: a repair and restart once per chain of launchers (0: the restarted launcher
// takes over), else the box; 1 then.
int ReportPageEngineFailure(std::string_view what, std::string_view reason, const PageEngineFailureSteps& steps);

// Nothing can be installed from here (a system package needs the administrator): false.
bool InstallPageEngineRuntime();

// Before the window opens: nothing when the engine loads and starts; otherwise the failure path
// ran and its exit code is returned.
std::optional<int> CheckPageEngine(const PageEngineFailureSteps& steps);

} // namespace launcher
