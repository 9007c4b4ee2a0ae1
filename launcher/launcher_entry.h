#pragma once
// LumarisLauncher's entry: the console modes that print one result and end the process, and
// the window options that a window run takes from its command line.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher
{

struct LauncherState;

inline constexpr std::string_view kLauncherVersion = "1.0.20";

// "LumarisLauncherBuildId=<build id>;WebView2Sdk=<page-engine kit version>".
std::string BuildIdentityText();

// The view id 1..7 of an exact, case-sensitive view name; 0 for anything else.
std::int32_t ParseViewName(std::u16string_view name);

using ConsoleWriter = std::function<void(std::string_view)>;

// Scans the arguments (without the program name) for the first console mode and runs it,
// writing its whole result through write; returns its exit code. nullopt when the line
// holds no console mode: a window run follows.
std::optional<int> RunConsoleModes(const std::vector<std::u16string>& arguments, LauncherState& state,
                                   const ConsoleWriter& write);

// The window options of the command line, into the launcher state.
void ApplyWindowOptions(const std::vector<std::u16string>& arguments, LauncherState& state);

// The program: console modes through the process's console, else the window run.
int LauncherMain(const std::vector<std::u16string>& arguments);

} // namespace launcher
