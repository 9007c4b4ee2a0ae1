#pragma once
// LumarisLauncher's entry: the console modes that print one result and end the process, and
// the window options that a window run takes from its command line.

#include "launcher/patch_records.h"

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
// The build identifier alone: revision, "-tree" (or "-dirty-tree" for a changed tree), tree.
std::string LauncherBuildId();

// The view id 1..7 of an exact, case-sensitive view name; 0 for anything else.
std::int32_t ParseViewName(std::u16string_view name);

// True when text is a process id (1 to 4294967295, digits only, not this process) and that
// process has ended, within 30 seconds of waiting.
bool WaitForPreviousLauncher(std::u16string_view text);

// The arguments of a headless patch run.
struct HeadlessPatchOptions
{
    std::u16string site;
    std::u16string gameFolder;
    PatchMode mode = PatchMode::Apply;
    bool resume = false;
    std::string channel = "stable";
    std::optional<std::int32_t> limitKiB;
    std::int32_t rollbackTo = 0;
    bool launcherOnly = false;
    // pause-after or cancel-after, whichever came later: the request and its byte count.
    std::int32_t stopRequest = 0;
    std::uint64_t stopAfterBytes = 0;
};

// The arguments after --patch-headless (site, game folder, [mode [channel]], key=value ...);
// nullopt for a malformed option, which ends the run with exit code 2.
std::optional<HeadlessPatchOptions> ParseHeadlessPatchArguments(const std::vector<std::u16string>& arguments);

using ConsoleWriter = std::function<void(std::string_view)>;

// Scans the arguments (without the program name) in order: the first console mode runs,
// writing its whole result through write, and its exit code is returned; every other
// argument is a window option for the state. 2 for a refused --previous-launcher. nullopt
// when the line holds no console mode: a window run follows.
std::optional<int> RunConsoleModes(const std::vector<std::u16string>& arguments, LauncherState& state,
                                   const ConsoleWriter& write);

// The window option at arguments[i] (i moves past a value it takes). False for a refused
// --previous-launcher, which ends the process with exit code 2 and no output.
bool ApplyWindowOption(const std::vector<std::u16string>& arguments, std::size_t& i, LauncherState& state);
// Every window option of the arguments, as the scan applies them.
bool ApplyWindowOptions(const std::vector<std::u16string>& arguments, LauncherState& state);

// The setup decision after the command line: a launcher started with --uninstall (the
// installed-apps entry's command) is the removal's setup run when it is the registered
// installation's own launcher. Otherwise, unless --portable, a launcher that runs as a Setup
// download inspects the installation it would set up (the full system's when it carries the
// payload and --native was given or no launcher is installed): none is an install run, an
// older one an update run, a damaged one a repair run; a current one is started instead, and
// the result is false: this process ends.
bool DecideSetupRun(LauncherState& state);

// The window run's first steps, once it holds its single-instance name: the file a
// self-update left beside the running launcher goes (on a thread of its own), and outside a
// setup run a launcher in a launcher slot brings its installation's legacy names to the
// current ones.
void PrepareWindowStart(const LauncherState& state);

// The program: console modes through the process's console, else the window run.

int LauncherMain(const std::vector<std::u16string>& arguments);

} // namespace launcher
