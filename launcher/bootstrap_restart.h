#pragma once
// How a launcher started by the bootstrap confirms its slot once its page is ready, and how
// the launcher restarts: through the installation's bootstrap when it runs from a slot (so the
// slot is chosen anew), else by starting itself again.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace launcher
{

inline constexpr std::string_view kRestartBusyMessage =
    "Finish the active installation, sign-in or game session before restarting.";
inline constexpr std::string_view kRestartFailedMessage =
    "Lumaris could not be restarted. The current window is still open.";

// The installation's bootstrap for a launcher executable in <install>/Launcher/<slot>:
// <install>/Bootstrap/LumarisBootstrap, or the legacy QuillmereBootstrap when only it exists.
std::filesystem::path InstallBootstrapPath(const std::filesystem::path& launcherExecutable);

// The confirmation to send, or an empty vector when there is none: the slot must be exactly
// "A" or "B" and the generation only ASCII digits (a launcher not started by the bootstrap
// sends nothing).
std::vector<std::string> BootstrapConfirmationArguments(const std::filesystem::path& bootstrap,
                                                        std::u16string_view slot,
                                                        std::u16string_view generation);

// Sends the confirmation at most once per process (confirmed is the process's flag); does not
// wait for the bootstrap. Returns whether it was sent.
bool ConfirmBootstrapSlot(const std::filesystem::path& bootstrap, std::u16string_view slot,
                          std::u16string_view generation, std::atomic<bool>& confirmed);

struct RestartRequest
{
    std::filesystem::path runningExecutable;
    bool runsFromSlot = false;
    std::uint32_t processId = 0;
    std::u16string siteOverride; // the value of --site=, may be empty
    bool devTools = false;
    bool noPatch = false;
    bool safe = false;
};

// The program and arguments of a restart: the bootstrap with --after from a slot, else the
// running executable with --previous-launcher; then the site, --devtools, and --safe-mode for
// a safe restart or else --no-patch when it was given.
std::vector<std::string> RestartArguments(const RestartRequest& request);

enum class RestartOutcome
{
    Busy,    // post kRestartBusyMessage; nothing started
    Started, // the caller sets its restarting flag and closes its window
    Failed,  // post kRestartFailedMessage; the window stays
};

RestartOutcome RestartThroughBootstrap(const RestartRequest& request, bool busy);

} // namespace launcher
