#pragma once
// The launcher's one window: an undecorated window whose face is the page, its tray icon, the
// status text, closing (never while an operation runs: it waits for the operation's last
// message), the placement it comes back with, and the messages that worker threads and the
// page router send to the window thread.

#include "launcher/page_host.h"
#include "launcher/page_router.h"
#include "launcher/patch_messages.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace platform::webview
{
class PageWindow;
}

namespace launcher
{

struct LauncherState;

// What worker threads ask of the window thread (posted, never waited for).
enum class WindowRequest
{
    UpdateWaitingToSwap, // a launcher update waits: close now when closing, else swap shortly
    GameStarted,         // close-on-play
    ShowView,            // a second start asked for the window (and a view)
    ReleaseConfirmDone,  // close a window hidden by close-on-play
    DeferredUpdate,      // install the staged update when nothing runs
    Close,               // close as asked by the page (a restart or Setup handing over)
    TrayLost,            // the tray's host went away: the window comes back
};
void PostWindowRequest(WindowRequest request, std::int32_t value = 0);

struct LauncherWindowOptions
{
    PageResourceLookup resources = FindPageResource;
    // The parts of other launcher areas; the window fills in what it owns.
    PageCommandActions actions;
    SiteHeaderAdder siteHeaders;
    SiteErrorFormatter siteErrors;
    // Where later starts of the launcher find this window (empty: nowhere).
    std::filesystem::path instanceSocket;
    // Called on the window thread once the window and page exist.
    std::function<void(platform::webview::PageWindow& window)> started;
};

// The status text of the tray tooltip and menu.
std::u16string CurrentStatusText(const LauncherState& state, bool operationBusy);
// "Lumaris • " and the status, cut to 127 characters.
std::u16string TrayTooltip(std::u16string_view status);

// A window run: creates the window and page and runs until the window closes. 1 when no
// window can be opened (no display, or the page engine does not start).
int RunLauncherWindow(LauncherState& state, LauncherWindowOptions options);

} // namespace launcher
