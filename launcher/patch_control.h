#pragma once
// Patch control between the page and the patch machinery: at most one patch run at a time on
// a worker thread, its progress and final result turned into page messages (with the release
// step when a release channel keeps the game current), the page's transfer commands, the
// rollback list, the deferred run and the auto-update thread that stages releases in the
// background. The page router decides the patch, rollback, developer-skip and update-restart
// commands and calls in here. Messages leave through the poster the window gives; the window
// clears the busy flag when a final message arrives.
//
// The run's flags are the launcher state's own: operationBusy (a run is claimed),
// stopRequested (the run's stop word), installationReady, updateWaiting, closePending,
// playBusy and runningGames. A job without settings uses State().

#include "launcher/patch_messages.h"
#include "launcher/patch_records.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace launcher
{

struct LauncherState;

using PagePoster = std::function<void(const PageMessage&)>;
using PageFields = std::map<std::string, std::string>;

// What the site said about the signed-in account: staff, and whether it gave a definite
// answer at all (status 200, 401 or 403).
struct StaffAnswer
{
    bool staff = false;
    bool answered = false;
};
using StaffCheck = std::function<StaffAnswer()>;

// The site's account check used by rollbacks and the developer skip. The sign-in installs it
// at start-up; until then every check answers "not staff, no answer".
void SetStaffCheck(StaffCheck check);
StaffAnswer CheckStaff();

// What one run works on, and how its messages leave.
struct PatchJob
{
    std::string site;
    std::filesystem::path gameFolder;
    std::string channel = "stable";
    std::int32_t rollback = 0;
    bool launcherOnly = false;
    PagePoster post;
    // The client facts of the final message (the window's client detection); "missing" when
    // not given.
    std::function<void(PatchResultFacts&)> describeClient;
    // A window run: the worker takes the developer skip, the patch source, the rollback hold,
    // the update channel and the release channel from these settings (site and game folder
    // stay as given). Without it the fields above are used as they stand.
    LauncherState* settings = nullptr;
    // The account check of this run; empty: CheckStaff().
    StaffCheck checkStaff;
    // A freshly saved launcher: the window starts its restart flow (its restart message).
    std::function<void()> restart;
};

// The launcher state whose flags a job's run uses: its settings, else State().
LauncherState& RunState(const PatchJob& job);

// Claims operationBusy and starts the run on a detached worker; false (nothing posted) while
// a game start is under way (playBusy) or another run is busy.
bool StartPatch(const PatchJob& job, PatchMode mode, bool resume);
// The run itself, on the calling thread: progress messages, then the final message.
void RunPatchWorker(const PatchJob& job, PatchMode mode, bool resume);
// The final message of a run (the release step first, when it applies), with
// installationReady set from it. For a saved launcher it is the restart message and job.restart is called.
PageMessage ShowPatchResult(const PatchResult& result, const PatchJob& job, PatchMode mode, bool developerSkip);

// What the window does when a final message arrives: the busy flag is cleared; close the
// window without delivering the message, or deliver it (and post the deferred-run message
// first when a staged update waits).
struct FinalMessageAction
{
    bool closeWindow = false;
    bool deferredRun = false;
};
FinalMessageAction PatchFinalMessageArrived(LauncherState& state);
// The deferred-run message on the window thread: true when the staged update is taken for an
// apply run (no game start and no run under way, and updateWaiting was set; it is cleared).
bool TakeDeferredUpdate(LauncherState& state);

// The restart timer of a saved launcher fired: true when the window closes (a close was asked
// for, or the new launcher was started); otherwise a release channel keeps this launcher and
// runs the release step, or the page hears that the launcher could not replace itself.
bool FinishLauncherRestart(const PatchJob& job, const std::function<bool()>& installLauncherUpdate);

// "patch.pause", "patch.cancel", "patch.bandwidth" (kib) and "patch.resume" from the page.
void HandleTransferCommand(LauncherState& state, const PatchJob& job, const std::string& command,
                           const PageFields& fields, bool noPatch, bool patchListEnabled);

// The rollback list of the page, on the calling thread (the caller gives it its own thread).
void ListRollbackPatches(const PatchJob& job);

// The auto-update thread's view of the launcher.
struct AutoUpdateContext
{
    LauncherState* settings = nullptr;
    std::function<bool()> setupOrExiting; // runs as Setup, or is closing for Setup or a restart
    PagePoster post;
    std::function<void()> postDeferredRun;
};
// Wakes the auto-update thread (the release step defers an update to it).
void SignalAutoUpdate();
// One pass of the loop after its wait: true when a staging run was started.
bool RunAutoUpdatePass(const AutoUpdateContext& context);
// Starts the background update worker once per process.
void StartAutoUpdateThread(AutoUpdateContext context);
// The window has closed: wakes the worker to end, ends a staging run it has under way and
// waits until the worker has ended. Also done at process exit for a worker still running.
void StopAutoUpdateThread();

} // namespace launcher
