#pragma once
// The launcher's page needs its page engine. On this system the engine comes with the
// desktop's own packages, so nothing is downloaded or run: the runtime step is whether the
// engine loads, and when it does not the player is told which package to install.

#include <functional>
#include <string>
#include <string_view>

namespace launcher
{

struct PageEngineProbe
{
    // The version of the page engine that loads; empty when none does.
    std::function<std::string()> version;
    // Shows an error box over the launcher window.
    std::function<void(std::string_view message)> showError;
};

inline constexpr std::string_view kPageEngineMissing =
    "The page engine could not be loaded. Install the WebKitGTK 4.1 package of your system (libwebkit2gtk-4.1-0), "
    "then start Lumaris again.";

// True when the page engine loads; otherwise InstallPageEngineRuntime decides.
bool EnsurePageEngineRuntime(const PageEngineProbe& probe);
// Nothing can be installed from here: true when the engine loads now, else the error is shown.
bool InstallPageEngineRuntime(const PageEngineProbe& probe);

} // namespace launcher
